// The event intake: every event that an operator does not make enters through InjectEvents.
//
// Producers (the supervision pass, the guard-tour and test-signal checks, the receiver's decoders and
// its communication watch) hand over event lines, each ended by a carriage return:
//
//   account, blank, code[, blank, text][, "[ri" partition "]"], CR
//
// Codes with a meaning of their own: a code holding 0xFD is a receiver's message, "@RE"/"@RS" a
// late opening/closing, "@at" a missing test signal, "@rr" a missing guard round, a code holding
// 0xFE the end of a deactivation (the pattern follows the 0xFE) and "@xx" a caller's number. Any
// other code is interpreted through the account's code table.
//
// Each line becomes a stored event (month database, printer spool, last-100 list, activity map,
// EventLog) and, unless it needs no operator, an entry of the pending-event stack. The entries of one
// call are pushed in one update of the stack file. Each entry is first recorded in the call's journal
// (StackJournal.h), so that an alarm stored to be queued reaches the stack even when the program
// dies, or the stack cannot be written, before the push.
//
// The programs differ in what they add around this: the receiver shows a progress text for each
// step and sends each stored event's notice at once, the main program redraws its priority chart
// after each call.
// Each passes its own TIntakeHooks in the TIntakeContext of the call, with the configuration
// snapshot the lines are judged by and where stored events print. Accounts are read as the station
// reads them (Session::Station()), whoever is logged in on the workstation.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventPrinter.h"
#include "store/events/EventStack.h"
#include "store/events/StackJournal.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TClientRecord;

// What a line is, in the numbering of the receiver's progress texts.
enum class EventLineKind : uint8_t {
    AlarmCode = 0,
    LateOpening = 1,
    LateClosing = 2,
    DeactivationEnd = 3,
    TestSignalMissing = 4,
    UnknownAccount = 5,
    Message = 6,
    GuardRoundMissing = 7,
    CallerNumber = 8,
};

// The parts of one event line.
struct TEventLineParts {
    std::string account;   // before the first blank, cut to 20, leading zeros removed
    std::string code;      // up to the next blank, cut to 20, blanks removed
    std::string rest;      // after the blank that ends the code
    uint8_t partition = 0; // the "[ri" tag of the rest: 0..10, 0 without a tag or for a bad number
};

// Splits one line (without its carriage return).
TEventLineParts SplitEventLine(std::string_view line);
// The partition number of a "[ri" tag in `text`: 0 without one, for a text that is no number and
// for a number above 10.
uint8_t ReadPartitionTag(std::string_view text);
// The kind of a code of a known account (the unknown account is decided before).
EventLineKind ClassifyEventCode(std::string_view code);

// The steps of one call, in the order they come (per line: LineStart to Storing; once the call's
// events are written, a Notice for each stored event); a program that shows its progress (the
// receiver window) has a text of its own for each.
enum class IntakeStep : uint8_t {
    Start,       // the call begins
    LineStart,   // a line is taken (`line`)
    AccountRead, // its account and schedule are read
    Classified,  // its kind is known (`kind`)
    Storing,     // its event is numbered, to be written with the call's others
    Notice,      // the event is written; its notice is next
    Stacking,    // every line is done; the stack is next
    End,         // the call ends
};

struct TIntakeProgress {
    IntakeStep step = IntakeStep::Start;
    std::string_view line;                         // LineStart: the line, without its CR
    EventLineKind kind = EventLineKind::AlarmCode; // Classified
};

// What the calling program plugs in. Every operation does nothing by default.
class TIntakeHooks {
public:
    virtual ~TIntakeHooks() = default;
    // A step of the intake (the receiver window shows a text for each at once).
    virtual void Progress(const TIntakeProgress& /*progress*/) {}
    // The event of line `line` (its place in the call) is about to be written, its number final,
    // under its month's update open: what must be recorded before the event exists (the receiver's
    // journal of the lines it acknowledged). A failure keeps the event from being written: the line
    // fails with it.
    virtual Status EventNumbered(size_t /*line*/, const TEventRecord& /*event*/) { return Status::OK(); }
    // An event has been stored (written), queued or not: the receiver sends its notice here.
    // `client` is the account the event was stored under.
    virtual void EventStored(const TEventRecord& /*event*/, const TClientRecord& /*client*/,
                             int32_t /*clientRecordNumber*/) {}
    // The end of every InjectEvents call (the main window redraws its priority chart from the stack).
    virtual void StackNotification() {}
    // A line that could not be stored. The next lines are still taken. By default on standard error.
    virtual void LineFailed(std::string_view line, const Status& why);
    // A step after an event was stored failed (its spool line, the last-100 list, the armed state
    // of its partition): the event stands, this is told. By default to the program's notice sink.
    virtual void StepFailed(std::string_view what, const Status& why);
};

// What one call of the intake works with; the calling program holds them for the call.
struct TIntakeContext {
    const TCompanyConfig& config; // the configuration snapshot the lines are judged by
    const TPrinting& printing;    // where stored events are spooled and printed
    TIntakeHooks& hooks;          // what the calling program adds around the intake
};

// An entry to be pushed onto the stack, with its duplicate check, and the journal that records it
// (StackJournal.h; none for an entry a producer hands over): while a TStackPush holds the journal,
// its program is the one to push the entry; once none does, the next update of the stack does.
struct TStackPush {
    TEventStackEntry entry;
    bool duplicateCheck = false;
    std::shared_ptr<TStackJournal> journal;
};

// Pushes `pushes`, in order, in one update of the stack; once they are on it, the journals that
// record them are removed (still under the stack). *stacked (when given) receives the number not
// dropped as repeats. On failure nothing is pushed: the caller keeps `pushes` to try again, or lets
// them go, and with them their journals, for the next update of the stack to push.
[[nodiscard]] Status PushStackEntries(const std::vector<TStackPush>& pushes, const TCompanyConfig& config,
                                      int* stacked = nullptr);

enum class PrepareOutcome {
    Stored,  // the event is stored
    Skipped, // nothing to store (a missing test of an account that is not to be reported)
    Failed,  // the event could not be stored (told to the hooks and the EventLog)
};

// What became of one line of a call.
struct TLineResult {
    PrepareOutcome outcome = PrepareOutcome::Skipped;
    Status why;         // Failed: the reason
    std::string period; // Stored: the month of its event
    int32_t eventNumber = -1;
    // Stored: the last-100 list or the activity map could not take the event (told to the hooks as
    // well); a caller that keeps the line hands it in again with its event as `stored`.
    Status listsWhy;
};

// What one call did (for the store driver, the checks and the tests).
struct TIntakeReport {
    int lines = 0;                    // lines handled
    int stored = 0;                   // events stored
    int stacked = 0;                  // entries put on the stack (or kept aside while it is full)
    int failed = 0;                   // lines whose event could not be stored
    std::vector<TLineResult> results; // one per line, in order
    // The entries of stored events that the stack did not take (it could not be opened or written),
    // for a caller that must lose nothing to push again. Said in the month's EventLog. A caller that
    // lets them go leaves them to their journal: the next update of the stack pushes them.
    std::vector<TStackPush> unpushed;
};

// What a call of the intake does.
enum class IntakeMode : uint8_t {
    Lines,      // each line becomes an event; the entries of the lines to be queued are pushed, in
                // order, in one update of the stack
    GivenEntry, // the given stack entry is pushed as it is (no duplicate check); no line is read
};

// One call of the intake. The lines of a call are one batch: every data file they touch is opened,
// locked and closed once (TFileBatch), each account's record and code and user chains read once
// (the accounts' index entries, then records, then code chains read before the first line, each
// round's reads made together), each schedule and armed state that its openings and closings change
// written once, with its last value, after the last line (the lines read them back as changed),
// the journal's records written in one write, then each month's index entries and events in one
// write each (TEventAppends), after every line is numbered; then, line by line, what follows each
// stored event (spool line, log, notice: EventStored comes only once the event is written); the
// activity marks and the last-100 list written once, the EventLog appended once, with the same
// records as one call a line. An invalid date or time is replaced by
// the current ones. Ends with the hooks' stack notification.
void InjectEvents(const TIntakeContext& intake, IntakeMode mode, TDateRec date, TTimeRec time,
                  std::span<const std::string_view> lines, std::string_view suffix, const TEventStackEntry& entry,
                  TIntakeReport* report = nullptr);
// One line of a batch whose lines come with their own date, time and suffix (a receiver's frames).
struct TIntakeLine {
    std::string_view text; // without its CR
    TDateRec date;
    TTimeRec time;
    std::string_view suffix;
    // The line's event as an earlier try stored it: nothing is stored, spooled, told or queued
    // again; only its last-100 entry (unless the list holds it already) and its activity byte are
    // written, in the line's place among the others.
    const TEventRecord* stored = nullptr;
};
// Lines mode, each line with its own date, time and suffix; still one batch. `ahead` (entries an
// earlier call left unpushed) goes onto the stack before the call's own entries, in the same update;
// when that update fails, the report's `unpushed` holds them too, first.
void InjectEvents(const TIntakeContext& intake, std::span<const TIntakeLine> lines, TIntakeReport* report = nullptr,
                  std::span<const TStackPush> ahead = {});
// Lines mode.
void InjectEvents(const TIntakeContext& intake, const TDateRec& date, const TTimeRec& time,
                  std::span<const std::string_view> lines, std::string_view suffix = {},
                  TIntakeReport* report = nullptr);
// Lines mode for producers that write their lines as one text, each line ended by a carriage
// return (text after the last one is ignored).
void InjectEvents(const TIntakeContext& intake, const TDateRec& date, const TTimeRec& time, std::string_view text,
                  std::string_view suffix = {}, TIntakeReport* report = nullptr);
// Given-entry mode: pushes `entry` as it is.
void InjectStackEntry(const TIntakeContext& intake, const TEventStackEntry& entry, TIntakeReport* report = nullptr);

// One line: builds, stores and logs its event and fills `entry` (its event number stays -1 when
// nothing was stored). True when the entry is to be pushed: only for a stored event that needs an
// operator. `duplicateCheck` says whether the push checks for an account already waiting with the
// same priority. With a `journal`, the entry of an event to be pushed is recorded there before the
// event is written.
bool PrepareEvent(const TIntakeContext& intake, const TDateRec& date, const TTimeRec& time, std::string_view line,
                  std::string_view suffix, TEventRecord& event, bool& duplicateCheck, TEventStackEntry& entry,
                  PrepareOutcome* outcome = nullptr, TStackJournal* journal = nullptr);

} // namespace korv
