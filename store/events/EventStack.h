// The pending-event stack: the events that wait for an operator.
//
// "\KORV\EVT.STK" is a fixed table of 175 TEventStackEntry slots (2450 bytes) in slot order, read
// and written whole. Every read-modify-write (intake, pick, follow-up pages) holds it open with other
// writers denied from the read to the write. Each slot points at a stored event and carries what the
// pick needs without reading the event.
//
// No alarm is dropped: an entry that finds every slot in use is kept in "\KORV\EVTOVER.STK" (the same
// 14-byte entries, in the order they came, any number), which is only touched while EVT.STK is held.
// The pick and the count look at the slots and the kept entries as one: the most urgent takeable
// entry is taken wherever it waits, and the most urgent kept entries move into slots that free, so
// that an alarm kept aside never waits behind less urgent ones, nor one queued again behind later
// ones. Entries kept aside are appended to the file; it is rewritten only when entries leave it. A
// program keeps what it last read of the file and reads only what was appended since, so that a push
// onto a full stack costs the same however many entries wait aside. A stack file of another size
// than 2450 bytes keeps the whole entries it holds (those past slot 175 are kept aside too).
//
// A program may die at any moment of an update, and the two files cannot change in one step. So
// EVTOVER.STK is only ever replaced whole (a new file renamed into place) or appended to in one
// write, EVT.STK is written in one write, and an update writes in an order that leaves every entry on one of them at
// every moment: first the kept entries with every entry that stays or comes (when that differs from the file), then the
// slots, then the kept entries as they end. A crash in between leaves an entry in a slot and among the kept ones: a
// load drops such a kept copy (and a kept entry twice). An entry taken from a slot is gone from both once the slots are
// written, never before. Every update also takes over the journals of entries that programs stored and could not push
// (StackJournal.h).
//
// The entries' layout is in StackEntry.h.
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
#include "store/events/KeptEntries.h"
#include "store/events/StackEntry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TRecordFile;
class TStackJournal;
struct TEventRecord;
struct TClientRecord;

inline constexpr std::string_view kEventStackFile = "\\KORV\\EVT.STK";
inline constexpr std::string_view kEventStackKeptFile = "\\KORV\\EVTOVER.STK";
inline constexpr int kEventStackSlots = 175;
inline constexpr int kEventStackFileSize = kEventStackSlots * kStackEntrySize;
static_assert(kEventStackFileSize == 2450);
// The priorities in the order the pick takes them.
inline constexpr std::string_view kStackPriorityOrder = "1234567890";

// What the stack files held when a buffer last read or wrote them: the slots of EVT.STK (onStack),
// its whole entries past the slots (a file of the wrong size), and the entries of EVTOVER.STK.
struct TStackFiles {
    std::vector<TEventStackEntry> onStack;
    std::vector<TEventStackEntry> past;
    TKeptEntries kept;
    bool keptFileExists = false;
    int64_t keptFileSize = 0; // bytes: a size that is no whole number of entries is never appended to
};

// What the checks of a push need to know of a run of `count` entries kept aside, so that a push onto
// a full stack costs the same however many wait aside (EventStack.cpp).
struct TKeptIndex;

// The stack as the routines below hold it in memory: the 175 slots, and the entries kept aside
// while every slot was in use (oldest first). `files` is for WriteEventStack, which orders its
// writes by what the files hold.
struct TEventStack {
    std::array<TEventStackEntry, kEventStackSlots> entries;
    TKeptEntries kept;
    TStackFiles files;
    // Set by a read of the files; it answers for `kept` only while the entries it covers are still
    // there, first to last (checked at each use).
    std::shared_ptr<const TKeptIndex> keptIndex;
    // The same for the entries this buffer kept aside since (pushes onto a full stack), grown with
    // each, so that a push is never checked against the ones before it one by one. Copies of the
    // buffer share it until one of them grows it.
    std::shared_ptr<TKeptIndex> keptPushed;
    // Set by OpenEventStack: the entries that journals still held by their programs record. Such
    // an entry found on the stack is not taken yet (AwaitsItsJournal).
    std::vector<TEventStackEntry> unsettled;
};

// The priority the pick takes an entry at: its priority byte, or the lowest ("0") for a byte that
// is none of the pick's (a damaged entry, or a priority that came from outside unchecked), so that
// no entry waits for good. An update of the stack mends such a byte to "0" and tells it.
char StackPickPriority(const TEventStackEntry& entry);

// True when `entry` is one that a journal still held by its program records: it waits until the
// journal is settled or taken over.
bool AwaitsItsJournal(const TEventStack& stack, const TEventStackEntry& entry);

// The rule of a push with or without the duplicate check, under `config`.
StackDuplicates DuplicateRule(bool duplicateCheck, const TCompanyConfig& config);

// --- Entries and buffers ---

// All slots free, nothing kept aside.
void ClearEventStack(TEventStack& stack);

// The EVT.LCK key of an account: its client record number as decimal text.
std::string EventStackKey(int32_t clientRecord);

// True when the entry is in use and its delay has run out at (nowDate, nowTime): a delay of 0 or less
// at once, n > 0 once n minutes have passed since its date-time (never for an entry dated later).
bool IsStackEntryTakeable(const TEventStackEntry& entry, const TDateRec& nowDate, const TTimeRec& nowTime);

// --- The file ---

// Clears the buffer, then reads EVT.STK: the whole entries it holds, the first 175 into the slots and
// any later ones in use into `kept`, followed by the entries of EVTOVER.STK (but those already in a
// slot or kept once, left by an update that stopped halfway). Takes no lock. False when EVT.STK
// cannot be opened or read (the buffer is then empty).
bool ReadEventStack(TEventStack& stack);

// Clears the buffer and opens EVT.STK for update (other writers denied; waits while another station
// holds it; creates it when missing); reads it as ReadEventStack does, mends unreadable priority
// bytes (StackPickPriority), then moves kept entries into free slots, the most urgent first. Takes
// over the journals that programs let go of (StackJournal.h): their entries are pushed and written at
// once. The file stays open for WriteEventStack. On failure (the file cannot be opened, read or
// written; said in the month's EventLog and to the notice sink) the file is closed and nothing may be
// written back.
[[nodiscard]] Status OpenEventStack(TRecordFile& file, TEventStack& stack);

// Writes the buffer back to the file opened by OpenEventStack: the 175 slots at its start (cutting it
// to 2450 bytes) and the kept entries into EVTOVER.STK (removed when none are kept), in the order
// that keeps every entry at every moment (above). Then the journals of `settled`, whose entries are
// in the buffer, are removed, and the file is closed. A failure is said in the month's EventLog and
// to the notice sink, never in a box: this runs on the intake path. Does nothing but fail when the
// file is not open.
[[nodiscard]] Status WriteEventStack(TRecordFile& file, TEventStack& stack,
                                     const std::vector<TStackJournal*>& settled = {});

// Pushes the entries of the journals that programs let go of (a program stopped between storing
// alarms and queuing them, or could not write the stack): what a program does at start, as every
// update of the stack does on its way. Nothing is opened when there is no such journal.
[[nodiscard]] Status PushJournalEntries();

// --- Adding, picking, counting ---

enum class StackAdd {
    Stacked,        // in the first free slot
    Kept,           // every slot in use: kept aside (and reported) until a slot frees
    Dropped,        // a duplicate while "Automatic save event if account has same priority" is set
    AlreadyWaiting, // its event waits already (SameStackEvent): an event is never on the stack twice
};

// Adds an entry to the buffer. With `duplicateCheck`, an entry whose account already waits with the same
// priority is dropped when the configuration's AutoSaveSamePriority is set, else stacked with priority "0".
// An entry whose event waits already (pushed again from a journal, say) is not added: two operators
// would take one alarm.
StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, bool duplicateCheck,
                       const TCompanyConfig& config);
// The same under a rule of its own.
StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, StackDuplicates rule);

// Takes the next entry out of the buffer, from a slot or from the entries kept aside: the first
// priority in pick order (StackPickPriority) that has a takeable entry whose account is not held by
// another computer in EVT.LCK; within it the oldest (the lower event number within one month, else the
// lower packed date-time). Takes the account's key for `owner` (no message) and returns true. When the
// key cannot be taken the entry stays and the result is false.
bool PickNextStackEntry(TEventStack& stack, TEventStackEntry& chosen, const TLockOwner& owner);

// Every entry in use in the buffer: the slots in their order, then those kept aside, oldest first.
std::vector<TEventStackEntry> WaitingStackEntries(const TEventStack& stack);

// Takes the entry equal to `entry` out of the buffer wherever it waits: from its slot (the later
// slots move one place forward and the last is freed) or from among the entries kept aside. False
// when it waits in neither.
bool RemoveStackEntry(TEventStack& stack, const TEventStackEntry& entry);

// Number of entries of `priority` (its first character, as StackPickPriority gives it), in slots or kept
// aside, that are takeable now, without the account lock.
// Sets `waiting` to 1 when the number is not 0; never clears it.
int CountDueStackEntries(const TEventStack& stack, std::string_view priority, uint8_t& waiting);

// The alarm screen's poll: opens EVT.STK without waiting (false when another station holds it or it does
// not exist), picks the next entry and reads its event from the month of the entry's date. An entry whose
// event cannot be read is put back, its key released, and the next one is tried. On success the taken
// entry leaves the file, the account's key stays taken, `event` and `eventNumber` are the event,
// `clientRecordNumber` the entry's client record, and `client` that record as `session` reads it, with the
// event's account. The key is taken for the session's operator. Journals let go of are taken over, and
// written, before anything is picked. With `journal`, the taken entry is recorded there (with the
// event as read) before it leaves the file: the caller holds it until the event is written as closed,
// parked or put back, and a program killed meanwhile leaves it for the next stack update, which
// queues the event again unless its record was rewritten since.
bool TakeNextEvent(TEventRecord& event, TClientRecord& client, int32_t& eventNumber, int32_t& clientRecordNumber,
                   const Session& session, TStackJournal* journal = nullptr);

// Tells in the month's EventLog that `what` waits because the stack could not be updated (`why`): a
// busy stack once, until an update of the stack goes through again, not at every try while another
// station holds it; any other failure each time.
void TellStackNotUpdated(const std::string& what, const Status& why);

// Entries kept aside, a stack file of the wrong size, entries found twice after an update that
// stopped halfway, journals taken over and every read or write error are reported on the intake
// path, so never in a box: to the EventLog of the month and to the program's notice sink
// (platform/Services.h).

} // namespace korv
