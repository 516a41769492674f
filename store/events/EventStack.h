// The pending-event stack: the events that wait for an operator.
//
// "\KORV\EVT.STK" is a fixed table of 175 TEventStackEntry slots (2450 bytes) in slot order, read
// and written whole. Every read-modify-write (intake, pick, follow-up pages) holds it open with other
// writers denied from the read to the write. Each slot points at a stored event and carries what the
// pick needs without reading the event.
//
// No alarm is dropped: an entry that finds every slot in use is kept in "\KORV\EVTOVER.STK" (the same
// 14-byte entries, oldest first, any number), which is only touched while EVT.STK is held; its entries
// move onto the stack, oldest first, at the next update that finds free slots. A stack file of another
// size than 2450 bytes keeps the whole entries it holds (those past slot 175 are kept aside too).
//
// TEventStackEntry (14 bytes, little-endian):
//
//   offset size type    field          ClearStackEntry
//   0      4    int32   eventNumber    -1 = free slot (record in the period of the entry's date)
//   4      4    int32   clientRecord   -1 (record in CLIENT.MDC)
//   8      4    u32     dateTime       0xFFFFFFFF (-1): TPackedDateTime of the event; its date names the period
//   12     1    int8    delay          -1: 0 or less = takeable at once; n > 0 = once n minutes have passed
//   13     1    char    StackPriority  ' ': "0".."9"
//
// The same 14 bytes are the content of an account's follow-up and closing-delay files.
//
// Pick order of the priorities: "1" (highest) .. "9", then "0" (lowest). An account whose alarm is on
// one workstation's screen is held in "\KORV\EVT.LCK" (key: its client record number as decimal text),
// so that no other workstation takes an event of that account meanwhile.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/config/Session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TRecordFile;
struct TEventRecord;
struct TClientRecord;

inline constexpr std::string_view kEventStackFile = "\\KORV\\EVT.STK";
inline constexpr std::string_view kEventStackKeptFile = "\\KORV\\EVTOVER.STK";
inline constexpr int kStackEntrySize = 14;
inline constexpr int kEventStackSlots = 175;
inline constexpr int kEventStackFileSize = kEventStackSlots * kStackEntrySize;
static_assert(kEventStackFileSize == 2450);
// The priorities in the order the pick takes them.
inline constexpr std::string_view kStackPriorityOrder = "1234567890";

struct TEventStackEntry {
    int32_t eventNumber = -1;
    int32_t clientRecord = -1;
    TPackedDateTime dateTime = 0xFFFFFFFFu;
    int8_t delay = -1;
    char StackPriority = ' ';

    bool IsFree() const { return eventNumber == -1; }
    bool operator==(const TEventStackEntry&) const = default;
};

// The stack as the routines below hold it in memory: the 175 slots, and the entries kept aside
// while every slot was in use (oldest first).
struct TEventStack {
    std::array<TEventStackEntry, kEventStackSlots> entries;
    std::vector<TEventStackEntry> kept;
};

namespace codec {

inline constexpr int kStkEventNumber = 0, kStkClientRecord = 4, kStkDateTime = 8, kStkDelay = 12, kStkPriority = 13;
static_assert(kStkPriority + 1 == kStackEntrySize);

void EncodeStackEntry(const TEventStackEntry& e, uint8_t* p);
TEventStackEntry DecodeStackEntry(const uint8_t* p);

} // namespace codec

// --- Entries and buffers ---

void ClearStackEntry(TEventStackEntry& entry);
// All slots free, nothing kept aside.
void ClearEventStack(TEventStack& stack);

// The EVT.LCK key of an account: its client record number as decimal text.
std::string EventStackKey(int32_t clientRecord);

// True when the entry is in use and its delay has run out at (nowDate, nowTime): a delay of 0 or less
// at once, n > 0 once n minutes have passed since its date-time (never for an entry dated later).
bool IsStackEntryTakeable(const TEventStackEntry& entry, const TDateRec& nowDate, const TTimeRec& nowTime);

// --- The file ---

// Clears the buffer, then reads EVT.STK: the whole entries it holds, the first 175 into the slots and
// any later ones in use into `kept`, followed by the entries of EVTOVER.STK. Takes no lock. False when
// EVT.STK cannot be opened or read (the buffer is then empty).
bool ReadEventStack(TEventStack& stack);

// Clears the buffer and opens EVT.STK for update (other writers denied; waits while another station
// holds it; creates it when missing); reads it as ReadEventStack does, then moves kept entries into
// free slots, oldest first. The file stays open for WriteEventStack. On failure (the file cannot be
// opened, or read: shown as an I/O error) the file is closed and nothing may be written back.
[[nodiscard]] Status OpenEventStack(TRecordFile& file, TEventStack& stack);

// Writes the 175 slots at the start of the file opened by OpenEventStack (cutting it to 2450 bytes),
// rewrites EVTOVER.STK with the kept entries (removes it when none are kept), and closes the file.
// Does nothing but fail when the file is not open.
[[nodiscard]] Status WriteEventStack(TRecordFile& file, const TEventStack& stack);

// --- Adding, picking, counting ---

enum class StackAdd {
    Stacked, // in the first free slot
    Kept,    // every slot in use: kept aside (and reported) until a slot frees
    Dropped, // a duplicate while "Automatic save event if account has same priority" is set
};

// Adds an entry to the buffer. With `duplicateCheck`, an entry whose account already waits with the same
// priority is dropped when the configuration's AutoSaveSamePriority is set, else stacked with priority "0".
StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, bool duplicateCheck,
                       const TCompanyConfig& config);

// Takes the next entry out of the buffer: the first priority in pick order that has a takeable entry
// whose account is not held by another computer in EVT.LCK; within it the oldest (the lower event number
// within one month, else the lower packed date-time). Takes the account's key for `owner` (no message)
// and returns true. When the key cannot be taken the entry goes back and the result is false.
bool PickNextStackEntry(TEventStack& stack, TEventStackEntry& chosen, const TLockOwner& owner);

// Number of entries of `priority` (its first character) that are takeable now, without the account lock.
// Sets `waiting` to 1 when the number is not 0; never clears it.
int CountDueStackEntries(const TEventStack& stack, std::string_view priority, uint8_t& waiting);

// The alarm screen's poll: opens EVT.STK without waiting (false when another station holds it or it does
// not exist), picks the next entry and reads its event from the month of the entry's date. An entry whose
// event cannot be read is put back, its key released, and the next one is tried. On success the taken
// entry leaves the file, the account's key stays taken, `event` and `eventNumber` are the event,
// `clientRecordNumber` the entry's client record, and `client` that record as `session` reads it, with the
// event's account. The key is taken for the session's operator.
bool TakeNextEvent(TEventRecord& event, TClientRecord& client, int32_t& eventNumber, int32_t& clientRecordNumber,
                   const Session& session);

// Entries kept aside and a stack file of the wrong size are reported on the intake path, so never in
// a box: to the EventLog of the month and to the program's notice sink (platform/Services.h).

} // namespace korv
