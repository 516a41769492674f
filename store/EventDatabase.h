// Events and the month event database.
//
// Every alarm, supervision result, operator-made event and program event is one 200-byte
// TEventRecord, stored by calendar month in a period folder "\KORV\<yyyymm>.EVT":
//
//   EVENT.MDC    200  TEventRecord; the record number is the event number
//   EVENT.MDX     11  the account of the event with the same record number
//   COMMENT.MDC  730  TCommentBlock, addressed by the event's comment record
//   DEMA.MDC     147  operator actions (OperatorActions.h)
//   DEMA.MDX       4  event number of each action
//   EVENT.MOV      1  account activity map (ActivityMap.h)
//   EVENTLOG.TXT, ACTIONLOG.TXT  text logs
//
// "\KORV\PERIOD.INX" is a sorted list of the period names that have a folder; "\KORV\100EVT.DAT"
// holds the 100 most recent events, newest first.
//
// TEventRecord (200 bytes, little-endian):
//
//   offset size type                 field            ClearEvent
//   0      11   short string cap 10  account          empty ("0": no account)
//   11     101  short string cap 100 text             empty
//   112    41   short string cap 40  procedure steps  empty (one step code per row to call)
//   153    2    int16                reserved153      -1 (read by nothing)
//   155    1    u8                   notQueued        0 (1 = stored without a stack entry)
//   156    1    u8                   followUpMark     255 = none
//   157    1    u8                   dialled          0
//   158    4    int32                commentRecord    -1 (record in COMMENT.MDC)
//   162    1    int8                 ticketKind       -1 (1 service, 2 medical, 3 follow-up)
//   163    4    int32                codeNoteRecord   -1 (record in CO_NOTE.DAC)
//   167    1    u8                   priority         0 (0..9)
//   168    1    u8                   delay            0 (minutes before it may be taken)
//   169    1    u8                   type             255 (EventTypeCode)
//   170    1    u8                   reserved170      ' ' (read by nothing)
//   171    1    u8                   partition        0 (0..10)
//   172    8    TTimeRec             time             all 0
//   180    8    TDateRec             date             1980-01-01, day of week 2
//   188    4    int32                clientRecord     -1 (record in CLIENT.MDC)
//   192    4    int32                noticeOffset     -1 (byte offset in PAGER.DAT)
//   196    4    int32                eventNumber      -1 until stored
//
// TCommentBlock (730 bytes): ten lines, each a short string of capacity 72 (73 bytes).
// TLastEvents (20,000 bytes): 100 TEventRecord.
#pragma once

#include "platform/Status.h"
#include "store/DateTime.h"
#include "store/ShortString.h"
#include "store/TextHelpers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TRecordFile;

inline constexpr int kEventRecordSize = 200;
inline constexpr int kEventIndexRecordSize = 11;
inline constexpr int kEventTextCapacity = 100;
inline constexpr int kEventProcedureCapacity = 40;
inline constexpr int kCommentLineCount = 10;
inline constexpr int kCommentLineCapacity = 72;
inline constexpr int kCommentBlockSize = 730;
inline constexpr int kLastEventCount = 100;
inline constexpr int kLastEventsSize = kLastEventCount * kEventRecordSize;
static_assert(kCommentBlockSize == kCommentLineCount * (kCommentLineCapacity + 1));
static_assert(kLastEventsSize == 20000);

// The event type byte (offset 169).
enum EventTypeCode : uint8_t {
    kEventNoProcedure = 1,       // code of that type, caller number, unknown "R" code, page sent
    kEventTestSignal = 2,        // test signal received
    kEventGuardRound = 3,
    kEventOpening = 4,           // within the schedule
    kEventClosing = 5,           // within the schedule
    kEventPageNotSent = 10,
    kEventUnknownCode = 11,
    kEventOpeningOutside = 12,   // opening outside the schedule
    kEventClosingOutside = 13,   // closing outside the schedule
    kEventLateOpening = 14,
    kEventLateClosing = 15,
    kEventSpecial = 16,          // special event entered by hand
    kEventTestMode = 17,         // account or partition in test mode
    kEventInactiveAccount = 18,
    kEventDeactivatedCode = 19,
    kEventClosedForDay = 20,
    kEventAccountDisabledUntil = 21, // disabled with an ending time, or active again, by hand
    kEventCodesDisabled = 22,        // codes disabled or active again by hand
    kEventUnknownAccount = 23,
    kEventMessageLine = 24,
    kEventTestSignalMissing = 25,
    kEventAccountActiveAgain = 26,
    kEventCodesActiveAgain = 27,
    kEventHotUserOpening = 28,
    kEventHotUserClosing = 29,
    kEventGuardRoundMissing = 30,
    kEventUnauthorizedOpening = 32,
    kEventAccountDisabled = 33,  // disabled by hand without an ending time
    kEventNone = 255,            // program events: login, logout, exit, backup, renumbering
};

struct TEventRecord {
    TAccountNumber account;
    ShortString<kEventTextCapacity> text;
    ShortString<kEventProcedureCapacity> procedure;
    int16_t reserved153 = -1;
    uint8_t notQueued = 0;
    uint8_t followUpMark = 255;
    uint8_t dialled = 0;
    int32_t commentRecord = -1;
    int8_t ticketKind = -1;
    int32_t codeNoteRecord = -1;
    uint8_t priority = 0;
    uint8_t delay = 0;
    uint8_t type = kEventNone;
    uint8_t reserved170 = ' ';
    uint8_t partition = 0;
    TTimeRec time;
    TDateRec date{1980, 1, 1, 2};
    int32_t clientRecord = -1;
    int32_t noticeOffset = -1;
    int32_t eventNumber = -1;

    bool operator==(const TEventRecord&) const = default;
};

struct TCommentBlock {
    std::array<ShortString<kCommentLineCapacity>, kCommentLineCount> lines;

    // True when all ten lines are empty (such a block is never stored).
    bool IsEmpty() const;
    bool operator==(const TCommentBlock&) const = default;
};

using TLastEvents = std::array<TEventRecord, kLastEventCount>;

namespace codec {

// Field offsets of TEventRecord.
inline constexpr int kEvtAccount = 0, kEvtText = 11, kEvtProcedure = 112, kEvtReserved153 = 153,
                     kEvtNotQueued = 155, kEvtFollowUpMark = 156, kEvtDialled = 157, kEvtCommentRecord = 158,
                     kEvtTicketKind = 162, kEvtCodeNoteRecord = 163, kEvtPriority = 167, kEvtDelay = 168,
                     kEvtType = 169, kEvtReserved170 = 170, kEvtPartition = 171, kEvtTime = 172, kEvtDate = 180,
                     kEvtClientRecord = 188, kEvtNoticeOffset = 192, kEvtEventNumber = 196;
static_assert(kEvtEventNumber + 4 == kEventRecordSize);

void EncodeEvent(const TEventRecord& e, uint8_t* p);
TEventRecord DecodeEvent(const uint8_t* p);
void EncodeComment(const TCommentBlock& c, uint8_t* p);
TCommentBlock DecodeComment(const uint8_t* p);

} // namespace codec

// --- Records ---

void ClearEvent(TEventRecord& event);
void ClearComment(TCommentBlock& comment);

// --- Periods ---

inline constexpr std::string_view kPeriodIndexFile = "\\KORV\\PERIOD.INX";
inline constexpr std::string_view kLastEventsFile = "\\KORV\\100EVT.DAT";
inline constexpr std::string_view kEventLogName = "EventLog";
inline constexpr std::string_view kActionLogName = "ActionLog";

// The year in decimal without leading zeros, then the month in two digits (January 2006: 200601).
std::string MakePeriodName(const TDateRec& date);
// True for a name a period folder may carry: 1..10 decimal digits. Every routine that builds a
// path from a period checks it; a name that fails opens nothing.
bool IsPeriodName(std::string_view period);
// "\KORV\<period>.EVT" and "\KORV\<period>.EVT\<file>"; empty when the period name is not one.
std::string PeriodFolderName(std::string_view period);
std::string PeriodFileName(std::string_view period, std::string_view file);

// Opens a file of the event database for update without showing anything (these files are written
// on the intake path): waits while another station holds it; when it is missing and `create` is set
// it is created, never truncating one that another station made meanwhile (*created says whether
// this call made it). Result as the open routines: 0, 2, 3 or another number.
int OpenEventFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool create, bool* created);

// --- Storing and reading events ---

// Stores a new event: sets its account, sets the event number to -1 and stores it with an empty
// comment block (the event's comment link is left as it is). `eventNumber` receives the record number.
[[nodiscard]] Status AddEvent(TEventRecord& event, int32_t& eventNumber, std::string_view account);

// Stores the event in its date's period, creating the period when needed (after waiting while
// another station reindexes or creates it; an open error other than "missing" is returned, never
// taken for a missing period, and an existing file is never emptied). A negative event number
// appends (an empty account becomes "0", the event's own number and `eventNumber` become the record
// number, and the account goes into EVENT.MDX); otherwise that record is rewritten (it must exist).
// The comment block is stored through WriteComment. `account` is not used.
[[nodiscard]] Status WriteEvent(TEventRecord& event, const TCommentBlock& comment, std::string_view account,
                                int32_t& eventNumber);

// True and the record when the number lies in 0..count-1; otherwise false, the event cleared and
// LastIOResult -1.
bool ReadEvent(std::string_view period, TEventRecord& event, int32_t eventNumber);

// Up to ten events from record 10 x block; `count` = records read (0 past the end or when the file
// cannot be opened).
void ReadEventBlock(std::string_view period, std::array<TEventRecord, 10>& events, int16_t block, int& count);

// A cleared block, then the stored block when the record number is not -1 and lies within the file.
void ReadComment(TCommentBlock& comment, std::string_view period, int32_t recordNumber);

// Nothing when all ten lines are empty. Otherwise writes the block at `recordNumber`, appending when
// it is negative (record 0 when COMMENT.MDC is new); `recordNumber` receives the number used.
[[nodiscard]] Status WriteComment(const TCommentBlock& comment, std::string_view period, int32_t& recordNumber);

// Dates of the first and last event of the period and the last record number; both dates all zero
// and the number -1 when EVENT.MDC cannot be opened or holds no event.
void GetPeriodDateRange(std::string_view period, TDateRec& first, TDateRec& last, int32_t& lastNumber);

// The first event on or after `date`: its record number and, in `period`, its period. The search
// starts in the date's own period and goes on through the later listed periods; -1 (and an empty
// period) when none holds the date or a later one.
int32_t FindEventByDate(const TDateRec& date, std::string& period);

// Erases PERIOD.INX and lists every "*.EVT" folder of the data folder whose name reads as a decimal number.
void RebuildPeriodIndex();

// The period after `position` in PERIOD.INX (start with -1); false at the end.
bool NextPeriod(std::string& period, int32_t& position);

// --- Last 100 events ---

// Puts the event first in 100EVT.DAT (created with 100 cleared events when missing); the 100th drops off.
[[nodiscard]] Status AddLastEvent(const TEventRecord& event);
// False when 100EVT.DAT cannot be opened or read.
bool ReadLastEvents(TLastEvents& events);

// --- Text logs ---

// Appends "yyyy/mm/dd hh:mm:ss text" (bytes below 32 become "*") to <logName>.TXT in the period
// folder of today's date. Nothing is written, and nothing reported, when the file cannot be opened.
void AppendEventLog(std::string_view text, std::string_view logName);

// --- Renumbering ---

// Moves the old account's events of every period to the new account number (event and EVENT.MDX
// entry, where both carry the old account), moves the activity map byte from the old client record
// to the new one, and stores a renumbering event. `onPeriod`, when given, is told each period
// before it is worked on (the account form shows "Changing" and the month there).
[[nodiscard]] Status RenumberAccountEvents(std::string_view oldAccount, std::string_view newAccount,
                                           int32_t oldClientRecord, int32_t newClientRecord,
                                           const std::function<void(std::string_view period)>& onPeriod = {});

// --- Notices of the event writer ---

// Messages of the event writer (a damaged period saved aside, a file that could not be copied).
// They arise on the intake path, so they are never a modal box that would stop the receiver: they
// go to the period's EventLog and to this sink (standard error unless a program installs another).
using EventNoticeSink = std::function<void(std::string_view text)>;
void SetEventNoticeSink(EventNoticeSink sink);

} // namespace korv
