// The supervision pass: raises the alarms that should have come but did not (late openings and
// closings, missing test signals) and the ones an operator put off (follow-ups, closing delays,
// deactivations) once their side file (store/accounts/SideFiles.h) falls due.
//
// It runs once per supervision slot for the whole installation, on the one workstation that took
// the slot (PeriodicTasks.h); in the main program on a worker thread, off the window's. Every alarm
// enters through the event intake (EventIntake.h) as an event line, or, for a follow-up, as its
// parked stack entry pushed back with priority "0":
//
//   late opening                 <account> @RE  [ri<p>]<CR>
//   late closing, delay run out  <account> @RS  [ri<p>]<CR>
//   deactivation of codes ended  <account> <0xFE><codes>  [ri<p>]<CR>   (a whole partition: no line)
//
// Accounts are read without the logged-in operator's group filter: this is the station's own work.
// Time comes from the program's clock (platform/Services.h); the slot length, the lines' judgement
// and the printing from the intake context the caller passes.
#pragma once

#include "platform/Status.h"
#include "store/intake/EventIntake.h"

#include "store/accounts/Schedules.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

// A late opening or closing whose event could not be stored: its line, and the judgement whose
// stamps are written once the line is.
struct TLateRetry {
    std::string line;
    int32_t recno = -1;
    TScheduleRecord before;
    TScheduleRecord judged;
    bool opening = false;
};

// The late checks of one slot: deadlines in [from, until), minutes from the midnight that begins
// `date` (`from` negative for a time of the day before), judged as at `until`.
struct TLateSlot {
    TDateRec date;
    int from = 0;
    int until = 0;
};

// The moment a pass runs, read once: the date and time its events carry and its side files are due
// against.
struct TPassTime {
    TDateRec date;
    TTimeRec time;
};

// What one pass did.
struct TSupervisionReport {
    int lateOpenings = 0;       // late-opening lines handed to the intake
    int lateClosings = 0;       // late-closing lines (schedules)
    int followUps = 0;          // follow-ups pushed back on the stack
    int closingDelays = 0;      // closing delays run out (late-closing lines)
    int deactivationsEnded = 0; // deactivation files ended (with or without a line)
    int testSignals = 0;        // missing test signals reported
    // Late openings and closings whose event could not be stored: their schedules keep their old
    // stamps; the caller retries them (RetryLateEvents).
    std::vector<TLateRetry> lateNotStored;
    // What could not be done: side files left for a later pass, schedules not written back, lines the
    // intake could not store. Nothing here is lost: a side file stays (or is put back) until handled.
    std::vector<Status> problems;
    // Alarms stored but not put on the stack (it could not be opened or written): the caller pushes
    // them again (PeriodicTasks does, once a minute).
    std::vector<TStackPush> unpushed;
};

// The slot length (hhmm) the supervision uses: the configured one, or 15 minutes for 0 or less.
int SupervisionSlotLength(int configured);

// CheckLateSchedules with the configured slot length, the follow-ups, the closing delays of
// partitions 0 to 10 in turn, the deactivations and the test-signal check, in that order.
TSupervisionReport RunSupervisionPass(const TIntakeContext& intake);
// The same at `at` with the late checks of `lateSlots`, in order, instead of one slot back from now:
// a pass that catches up slots that were missed judges each deadline once, as the slot that missed it
// would have (at that slot's time), so a late opening it reports still stamps that day's closing.
TSupervisionReport RunSupervisionPass(const TIntakeContext& intake, const std::vector<TLateSlot>& lateSlots,
                                      const TPassTime& at);

// Stores the lines of `retries` again; each one stored leaves the list, is counted in `report` and
// has its judgement's stamps laid over its schedule as it stands. Returns the number stored.
int RetryLateEvents(const TIntakeContext& intake, std::vector<TLateRetry>& retries, TSupervisionReport& report);

// Late openings and closings of every schedule of CEDULE.CTN (read in blocks of 10 records) whose
// deadline fell within the last `slotLength` (hhmm) before now. Each late one is evaluated and,
// unless a closing delay runs for the partition or the account is inactive, raised; a late opening
// also needs some tolerance or delay, and a partition that is not disarmed. Once every schedule is
// judged, the raised lines go to the intake, in order, in calls of a few hundred lines, and each
// schedule is written back with its new stamps once its last line is handled, without the stamps of
// a line that could not be stored (kept in lateNotStored). Nothing when there is no schedule file.
void CheckLateSchedules(const TIntakeContext& intake, int slotLength, TSupervisionReport& report);
// The same over the windows of `slots`, in order, each schedule judged at each slot's time.
void CheckLateSchedules(const TIntakeContext& intake, const std::vector<TLateSlot>& slots, TSupervisionReport& report);

// True when the schedule's account has a closing-delay file for `partition`.
bool HasClosingDelay(const TScheduleRecord& schedule, int partition);

// Every due side file with `extension` (".FUP", or ".R0".. ".R10") is erased and raised: a follow-up
// holding an event (event number 0 or more) goes back on the stack with priority "0", one of another
// size is erased without an event; a closing delay becomes a late closing of its partition. When
// the follow-up cannot be pushed, or the late closing cannot be stored, the file is put back.
void InjectDueFollowUps(const TIntakeContext& intake, std::string_view extension, TSupervisionReport& report);

// Every due deactivation file (one without partition digits from the day after its date) whose
// account is not open in a dossier on another computer (CLIENT.LCK) is erased; one that held codes
// raises the end of their deactivation, and is put back when that event could not be stored. A file of another size
// than 21 bytes counts as a whole partition.
void EndDueDeactivations(const TIntakeContext& intake, TSupervisionReport& report);

} // namespace korv
