// The lists of the alarm screen's manual page: the selective list (any waiting event picked out of
// turn), the follow-up list (an event whose follow-up is set, taken back before it falls due) and
// the armed and disarmed partitions.
//
// A take re-reads the shared data first (the stack under its update opening, the follow-up file by
// holding and erasing it), so a row another workstation took since the list was filled is refused
// with a message. Like every take, it takes the account's key in EVT.LCK and refuses an account on
// another workstation's screen; the event is read before its stack entry or follow-up file goes, so
// an event that cannot be read stays where it was. Main thread.
#pragma once

#include "console/TakenEvent.h"
#include "store/accounts/ArmedState.h"
#include "store/config/Session.h"
#include "store/events/EventSideFiles.h"
#include "store/events/EventStack.h"

#include <string>
#include <vector>

namespace korv {

// The colour of a selective row's priority cell (the other cells stay white).
enum class TPriorityCell { White, Red, Yellow, Green };

struct TSelectiveRow {
    TEventStackEntry entry; // the stack entry as listed
    std::string priority;   // empty for "0"
    TPriorityCell colour = TPriorityCell::White;
    std::string time;
    std::string account;
    std::string name;
    std::string text;
};

struct TSelectiveList {
    std::vector<TSelectiveRow> rows;
    // No entry of the stack holds an event: "(None)" in the name column. (Events all hidden from the
    // operator give no rows without "(None)".)
    bool none = true;
};

// Headings: "", "Time", "Number", "Name", "Events".
std::vector<std::string> SelectiveHeadings();
// The waiting events (the slots in stack order, then those kept aside while every slot was in use,
// oldest first) whose account `session` may see and whose event can be read.
TSelectiveList ListSelective(const Session& session);
// Takes the listed event out of the stack for `session`'s workstation.
TTakeOutcome TakeSelective(const TEventStackEntry& listed, const Session& session, TTakenEvent& taken,
                           std::string& message);

// Headings: "Time", "Number", "Name", "Events". Rows: ShowFollowUps (store/events/EventSideFiles.h).
std::vector<std::string> FollowUpHeadings();
// Takes back the follow-up of `account` (column 1 of its row): its file is erased, the event comes
// back on the screen.
TTakeOutcome TakeFollowUp(std::string_view account, const Session& session, TTakenEvent& taken, std::string& message);

// Headings of both armed lists: "Number", "Name", "Partition ", "Date", "Time".
std::vector<std::string> ArmedHeadings();
struct TArmedLists {
    TArmedListGrid armed;
    TArmedListGrid disarmed;
};
// The armed-state index rebuilt, then the armed and the disarmed partitions.
TArmedLists ListArmedAndDisarmed(const Session& session);

} // namespace korv
