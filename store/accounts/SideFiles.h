// Account side files: small files of the data folder named after an account, the extension telling
// the kind, whose due time is the file's modification time rather than a field of the file.
//
//   file            size  content                                          modification time
//   <ACCOUNT>.FUP     14  TEventStackEntry (EventStack.h) of the event     when the follow-up falls due
//                         that comes back
//   <ACCOUNT>.R<p>    14  TEventStackEntry, event number -1 (closing       end of the closing delay
//                         delay of partition p)
//   <ACCOUNT>.Z<p>    21  short string of capacity 20: the deactivated     end of the deactivation
//                         codes; empty = the whole partition
//   <ACCOUNT>.BNC    731  TClientNote                                      ending date (time of day of the save)
//
// p is the partition in decimal without a leading zero (0..10). Names are built in upper case by the
// path builder, so there is one file per name whatever spelling a caller uses.
//
// TClientNote (731 bytes, little-endian; str[n] = short string, length byte + n bytes):
//   off  size    type          field
//   0    21      str[20]       OperatorName   operator who saved the note
//   21   10 x 71 str[70] x 10  Lines          at 21, 92, 163, ..., 660
//
// Accounts become file names only when they pass IsSideFileAccount. Due times are set with utimensat
// after the last write, while the writer still holds the file (other writers denied), and the
// supervision pass judges and erases a file only while holding it, so a marker rewritten at the moment
// it falls due is never erased unseen. Only the date, hour and minute of a due time count.
//
// The files that carry an event (follow-ups, closing delays), the follow-up list and the note's
// report are store/events/EventSideFiles.h.
//
// Callers: the alarm screen (delay panel, manual options, note page, follow-up and deactivation
// lists) on the main thread, the supervision pass, the accounts module and the code interpretation
// (a closing delay erased). Time comes from the process clock (platform::GetClock). The lists apply
// the logged-in operator's group filter; the note takes the saving operator's name from its caller.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"
#include "store/config/Session.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr std::string_view kFollowUpExtension = ".FUP";
inline constexpr std::string_view kClientNoteExtension = ".BNC";
inline constexpr int kSideFilePartitions = 11; // partitions 0..10
inline constexpr int kDeactivationCodesCapacity = 20;
inline constexpr int kDeactivationFileSize = kDeactivationCodesCapacity + 1;
inline constexpr int kClientNoteLineCount = 10;
inline constexpr int kClientNoteLineCapacity = 70;
inline constexpr int kClientNoteSize = 21 + kClientNoteLineCount * (kClientNoteLineCapacity + 1);
static_assert(kClientNoteSize == 731, "TClientNote is 731 bytes");

// A deactivation "without end" carries this year. It is kept as that far date (a 64-bit time_t holds
// it) and never falls due.
inline constexpr uint16_t kNoEndYear = 2299;

struct TClientNote {
    ShortString<20> OperatorName;
    std::array<ShortString<kClientNoteLineCapacity>, kClientNoteLineCount> Lines;
    bool operator==(const TClientNote&) const = default;
};

namespace codec {
inline constexpr int kNoteOperator = 0, kNoteLines = 21;
void EncodeClientNote(const TClientNote& note, uint8_t* out);
TClientNote DecodeClientNote(const uint8_t* in);
} // namespace codec

// --- Names ---

// The account-number rule for a name that becomes a file name: 1 to 10 bytes, none of them a blank,
// a control byte, '.', '/' or '\'. ('.' ends the account in a side file's name, and a blank would end
// it in the event line that the file's account goes into.)
bool IsSideFileAccount(std::string_view account);
// ".R<p>" and ".Z<p>" for p in 0..10; empty otherwise.
std::string ClosingDelayExtension(int partition);
std::string DeactivationExtension(int partition);

enum class TSideFileKind { FollowUp, ClosingDelay, Deactivation, Note };

// A side file's name taken apart.
struct TSideFileName {
    std::string fileName; // the whole name
    std::string account;  // as the name holds it
    TSideFileKind kind = TSideFileKind::FollowUp;
    int partition = -1;    // -1: a deactivation without partition digits (".Z"), or a kind without one
    std::string extension; // from the '.', as the name holds it
};
// True when `fileName` (no folder) is <account><extension> with an account that passes
// IsSideFileAccount and one of the extensions above (either case; ".Z" may have no digits). Anything
// else in the data folder ("1234.ZIP", "1234.FUP.BAK", "1234.R01") is not a side file.
std::optional<TSideFileName> ParseSideFileName(std::string_view fileName);

// The data folder's side files of one kind (regular files only), names sorted shorter first, then by byte.
std::vector<TSideFileName> ListSideFiles(TSideFileKind kind);

// --- Due times ---

// A due time falls due when its date is before today, or it is today and its hour and minute are
// before the current ones. A date of kNoEndYear or later never falls due.
bool IsSideFileDue(const TDateRec& dueDate, const TTimeRec& dueTime, const TDateRec& today, const TTimeRec& now);

// --- Writing and reading a side file ---

// Creates or rewrites <account><extension> with `bytes` and sets its modification time to `date`
// and `time`, all while holding the file (other writers denied). `noEndAllowed`: the date may carry
// kNoEndYear. Invalid arguments are refused before any file is touched; a file that cannot be
// written is an IOError naming it.
[[nodiscard]] Status WriteSideFile(std::string_view account, std::string_view extension, std::string_view bytes,
                                   const TDateRec& date, const TTimeRec& time, bool noEndAllowed = false);

// Reads <account><extension> without waiting for anybody: up to `max` bytes, its size and its due
// time (the day of week set). False when it cannot be opened or read.
bool ReadSideFile(std::string_view account, std::string_view extension, size_t max, std::string* bytes, int64_t* size,
                  TDateRec& date, TTimeRec& time);

// True when `extension` (with its '.') names a side file of `kind`; with `partitionRequired`, a
// closing delay or deactivation must carry its partition digits.
bool IsSideFileExtension(std::string_view extension, TSideFileKind kind, bool partitionRequired);

// --- Deactivations ---

// Creates or rewrites <account><extension> (".Z0".. ".Z10") with the codes (cut to 20 bytes; empty =
// the whole partition) and sets its end. `date` may carry kNoEndYear (no end) with the month and day
// of the day it is made (29 February is kept as the 28th).
[[nodiscard]] Status WriteDeactivationFile(std::string_view account, const TTimeRec& time, const TDateRec& date,
                                           std::string_view extension, std::string_view codes);

// False when the file cannot be opened or does not hold one 21-byte record; otherwise its codes.
bool ReadDeactivationFile(std::string_view account, std::string& codes, std::string_view extension);

// When <account>.Z<partition> exists: " Until yy/mm/dd At hh:mm" (TxtUntil, TxtAt; cut to 50 bytes);
// otherwise empty.
std::string DescribeDeactivation(std::string_view account, int partition);

// --- Erasing ---

// Erases <account><extension> (an extension of '.' and 1 to 4 letters or digits) when it exists,
// after any writer that holds it has finished. A missing file is no error. A failure (a permission
// error included) comes back at once: it is not waited out.
[[nodiscard]] Status EraseAccountFile(std::string_view account, std::string_view extension);

// --- Taking a due file (the supervision pass) ---

enum class TTakeResult {
    NotDue, // left as it is
    Taken,  // it was due: read and erased
    Gone,   // no longer there
    Failed, // could not be opened, read or erased (*problem says why); left for a later pass
};

// A side file taken by TakeDueSideFile: its first bytes (at most kClientNoteSize), its size and its due time.
struct TTakenSideFile {
    std::string bytes;
    int64_t size = 0;
    TDateRec date;
    TTimeRec time;
};

// Holds the data-folder file `fileName` (as a scan of the folder found it; other writers wait), judges its due time
// with `isDue` and, when due, reads and erases it while still holding it.
TTakeResult TakeDueSideFile(std::string_view fileName,
                            const std::function<bool(const TDateRec&, const TTimeRec&)>& isDue, TTakenSideFile* taken,
                            Status* problem);

// Writes a taken file back as it was (content and due time), when what it was taken for failed.
[[nodiscard]] Status RestoreSideFile(std::string_view fileName, const TTakenSideFile& taken);

// --- The deactivation list of the alarm screen ---

// What a grid shows: row 0's cells that the list sets (empty: the caller's headings stay), the rows
// from 1 on, and whether the grid is enabled. An empty list is one row with "(None)" in one column,
// and a disabled grid.
struct TSideFileGrid {
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
    bool enabled = false;
};

// Every deactivation marker (names sorted shorter first, then by byte) whose account exists and the
// session's operator may see: number, name, and "Test P<p>" for a whole partition or "Code P<p>
// (<codes>)". Headings: "Number", "Name". Empty: "(None)" in column 1. Every marker is listed,
// however many.
TSideFileGrid ShowDeactivations(const Session& session);

// --- Notes ---

// Operator name and the ten lines emptied.
void ClearClientNote(TClientNote& note);

// True when <account>.BNC exists, holds a whole note and its ending date is after today; then `note`
// and `endDate` are set. A note whose ending date is today or earlier is deleted here, `endDate`
// becomes today and the answer is false. Without a readable note `endDate` is the empty date.
bool ReadClientNote(std::string_view account, TClientNote& note, TDateRec& endDate);

// Puts `operatorName` into the note, creates or rewrites <account>.BNC and dates it `endDate` with
// the current time of day.
[[nodiscard]] Status WriteClientNote(std::string_view account, TClientNote& note, const TDateRec& endDate,
                                     std::string_view operatorName);

} // namespace korv
