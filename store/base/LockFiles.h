// Lock files of the data folder: how workstations claim keys without sharing memory or a server.
//
// A lock file is a table of 52-byte entries, each naming the computer that wrote it and a key.
// A key is held while another computer's entry carries it; a computer is never blocked by its own
// entries (the main and receiver programs on one computer share its name). Each take is one
// read-modify-write under an update open that denies writing to others, so two stations cannot
// both find a key free and both write it.
//
// TLockEntry (52 bytes, little-endian):
//
//   offset size type                   meaning
//   0      8    bytes                  reserved: written as zeros
//   8      31   short string, cap. 30  computer name (compared exactly, case matters)
//   39     11   short string, cap. 10  key; empty = free slot
//   50     2    int16                  operator number (-1 in a freed USER.LCK slot)
//
// Only the first kLockTableEntries entries of a table are ever read; a take never writes beyond
// them (a full table refuses the take).
//
// A computer that stops without releasing (crash, power cut, network loss) must not block the
// others: a take or a test that finds a key carried by a computer that has shown a presence and no
// longer holds it (platform/Presence.h) frees all that computer's entries in that table, says so in
// the station's log (store/base/StationLog.h), and goes on. A computer that runs is never robbed,
// however long it holds a key; nor is one that never showed a presence.
#pragma once

#include "platform/Presence.h"
#include "platform/Status.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

// Lock tables, named as callers pass them to the record routines.
inline constexpr std::string_view kGeneralLockFile = "\\KORV\\GENERAL.LCK";
inline constexpr std::string_view kClientLockFile = "\\KORV\\CLIENT.LCK";
inline constexpr std::string_view kUserLockFile = "\\KORV\\USER.LCK";
inline constexpr std::string_view kEventLockFile = "\\KORV\\EVT.LCK";
inline constexpr std::string_view kNoteLockFile = "\\KORV\\BNOTE.LCK";
// Progress byte (0..70) of a running reindex; present while another station reindexes.
inline constexpr std::string_view kProgressLockFile = "\\KORV\\PROGRESS.LCK";
// The mark of the account reindex's commit of its index files (platform::CommitStagedFiles):
// left behind only by a reindex stopped while it put them in place.
inline constexpr std::string_view kReindexCommitMark = "\\KORV\\REINDEX.CMT";

// Keys of GENERAL.LCK.
inline constexpr std::string_view kLockKeyBoxes = "3";         // pending and work-order box updates
inline constexpr std::string_view kLockKeyStart = "6";         // the main program's start waits on it
inline constexpr std::string_view kLockKeySheetPrint = "8";    // consulted by the alarm-sheet printer
inline constexpr std::string_view kLockKeyArmedState = "11";   // armed-state update of an account
inline constexpr std::string_view kLockKeySupervision = "14";  // released after the supervision slot
inline constexpr std::string_view kLockKeyReindex = "15";      // a reindex runs
inline constexpr std::string_view kLockKeyIndexReaders = "16"; // the dossier's reindex button
inline constexpr std::string_view kLockKeyOwnHeld = "17";      // held even by our own entry (GENERAL.LCK only)
inline constexpr std::string_view kLockKeyPager = "PagerLock"; // one page being sent

inline constexpr int kLockEntrySize = 52;
inline constexpr int kLockTableEntries = 100;
inline constexpr int kLockComputerCapacity = 30;
inline constexpr int kLockKeyCapacity = 10;
// Bar maximum of the reindex progress panel (the progress byte runs 0..70).
inline constexpr int kReindexProgressMax = 70;

struct TLockEntry {
    std::array<uint8_t, 8> reserved{};
    std::string computerName; // station bytes, at most 30
    std::string key;          // at most 10
    int16_t operatorNumber = 0;

    bool IsFree() const { return key.empty(); }
};

// Field offsets of the on-disk entry.
inline constexpr int kLockEntryReservedOffset = 0;
inline constexpr int kLockEntryComputerOffset = 8;
inline constexpr int kLockEntryKeyOffset = 39;
inline constexpr int kLockEntryOperatorOffset = 50;
static_assert(kLockEntryOperatorOffset + 2 == kLockEntrySize, "TLockEntry is 52 bytes on disk");
static_assert(kLockEntryKeyOffset + 1 + kLockKeyCapacity == kLockEntryOperatorOffset);
static_assert(kLockEntryComputerOffset + 1 + kLockComputerCapacity == kLockEntryKeyOffset);

// Reads one entry from 52 bytes; short-string lengths are clamped to their capacity.
TLockEntry DecodeLockEntry(const uint8_t* p);
// Writes one entry into 52 bytes; texts are cut to their capacity and their tails zeroed.
void EncodeLockEntry(const TLockEntry& e, uint8_t* p);

// Whose entry a take writes, besides this computer's name: the operator logged in at this
// workstation (Session::LockOwner), 0 for what the station does on its own. A USER.LCK entry always
// carries the key's own number (the login takes the operator's number as its key).
struct TLockOwner {
    int16_t operatorNumber = 0;

    static TLockOwner Station() { return TLockOwner{}; }
};

// While one lives, this process runs a reindex (of the accounts or of a month): WaitForReindex
// then never waits, so that the process does not wait for its own progress file, nor free its own
// key "15" as a stale entry. Scopes nest; they are counted for the whole process.
class TOwnReindexScope {
public:
    TOwnReindexScope();
    ~TOwnReindexScope();
    TOwnReindexScope(const TOwnReindexScope&) = delete;
    TOwnReindexScope& operator=(const TOwnReindexScope&) = delete;
};
// True while a TOwnReindexScope lives.
bool OwnReindexRunning();

// This computer's name (platform::ComputerName()). An empty name, or one longer than the entry's
// field, is an error: a shared fallback or a cut name would make two stations "the same computer",
// whose locks never block each other. Programs call this at start and refuse to start on error.
[[nodiscard]] Status ReadComputerName(std::string* name);

// Holds this computer's presence (platform/Presence.h) in *out for as long as it lives: what every
// program that takes keys does where its main builds the services, before it takes any. Fails
// without a usable computer name (ReadComputerName) or when the presence cannot be held; the
// program then refuses to start, since its keys could be taken for a stopped computer's. The main
// program passes its start's ReleaseStationLocks as `whileFirst`: this computer's stale entries are
// freed only by its first program, never under another one of its programs that runs.
[[nodiscard]] Status HoldStationPresence(platform::PresenceHold* out, const std::function<void()>& whileFirst = {});

// Key names are cut to 10 bytes, as they are stored.
std::string LockKey(std::string_view key);

// Why a take ended.
enum class LockTake {
    Taken,
    Held,      // another computer's entry carries the key
    TableFull, // every one of the first 100 entries is in use
    Failed,    // the table could not be opened or written, or this computer has no valid name
};

// Takes `key` in `lockFile` ("\KORV\GENERAL.LCK", ...), waiting while the file is busy. A computer
// that takes a key it already carries adds another entry; a holder that no longer runs loses its
// entries there first. A refusal (held, table full) is only answered: *holder (when given) receives
// the entry that holds the key. A failure's Status (the 6234 message for a file) goes to *failure
// when given and to the notice sink in any case; nobody is asked anything. Programs that tell an
// operator who holds the key use TakeLockTold (store/text/LockMessages.h).
LockTake TakeLock(std::string_view lockFile, std::string_view key, const TLockOwner& owner,
                  TLockEntry* holder = nullptr, Status* failure = nullptr);
// True when the key was taken.
bool AcquireLock(std::string_view lockFile, std::string_view key, const TLockOwner& owner);

// Frees this computer's first entry that carries `key`; another computer's entry is never freed.
// When the table is there and cannot be opened or written (busy past the caller's bound), the
// release is owed: made at this program's next take or release in that table, or by
// SettleOwedLockReleases.
void ReleaseLock(std::string_view lockFile, std::string_view key);
// Makes the releases owed (see ReleaseLock) whose tables can be opened now; the others stay owed.
void SettleOwedLockReleases();

// True when another computer's entry carries `key`. Our own stale entry for the key is freed on
// the way, except for key "17" of GENERAL.LCK, which our own entry alone makes held there (in any
// other table "17" is a key like the others: an account's client record 17 in EVT.LCK). The entries
// of a computer that no longer runs are freed on the way too. A file that cannot be read answers
// false. When held and `holder` is given, it receives the holding entry.
bool IsLockHeld(std::string_view lockFile, std::string_view key, TLockEntry* holder = nullptr);

// Frees every key this computer's entries carry (the start of a program, after a stop without release).
void ReleaseStationLocks(std::string_view lockFile);

// Internal step of the take: true when an entry of a computer other than `ownComputer` carries the
// (non-empty) key; *holder (when given) receives that entry.
bool FindLockHolder(std::span<const TLockEntry> entries, std::string_view ownComputer, std::string_view key,
                    TLockEntry* holder = nullptr);

// The message of a full table, naming the table and the key.
std::string LockTableFullMessage(std::string_view lockFile, std::string_view key);

// Reads the first `max` entries of a table (all when max < 0). Result: 0, or the open result
// (2 when the table does not exist). For listings and tests.
int ReadLockTable(std::string_view lockFile, std::vector<TLockEntry>* entries, int max = kLockTableEntries);

// The waits below are reported to the program's wait reporter (platform/Services.h): a held key
// (KeyHeld, with its holder), a full table (TableFull) and a progress file left behind
// (ProgressFileLeft), first after the reporter's FirstReportMillis, then at doubling intervals; the
// reindex progress panel is the reporter's too.

// Takes `key`, trying again after a growing pause while it is held or the table is full; reports
// who holds it. False when the take failed or the reporter gave up.
bool AcquireLockWaiting(std::string_view lockFile, std::string_view key, const TLockOwner& owner);
// Waits while another computer holds `key`, reporting who does. False when the reporter gave up.
bool WaitWhileLockHeld(std::string_view lockFile, std::string_view key);

// Waits while another station reindexes: when PROGRESS.LCK exists (and this process runs no
// reindex itself), shows the progress panel while key "15" is held, then waits while the file is
// still held open by its reindex. A file that nobody holds, with key "15" free, was left by a
// reindex whose station stopped: it is not waited for, and a commit of the account indexes that
// reindex left half-way (kReindexCommitMark) is finished, under key "15" and that file. Within a
// file batch (FileAccess.h), whose files stay open from line to line, it looks once a batch;
// WaitForRunningReindex looks each time.
void WaitForReindex();
void WaitForRunningReindex();

} // namespace korv
