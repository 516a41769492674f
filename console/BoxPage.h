// The pending and work-order boxes on the alarm screen's manual page: the list of parked events
// and the take back of one of them (the parking itself is AlarmBoxes::Park).
//
// Every read-change-write of a box holds key "3" of GENERAL.LCK (the alarm screen waits for it
// without holding up its window: AlarmBoxes::RunWithBoxKey). The box is read again under the key
// and the chosen row is matched by event number and month among the items in use only, so a row
// another workstation took meanwhile is refused with a message. The taken event's account key is
// taken in EVT.LCK before the item leaves the box; an event that cannot be read again from its
// month stays in its box until the operator removes it (RemoveUnreadableFromBox). Main thread.
#pragma once

#include "console/TakenEvent.h"
#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/config/Session.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

// One row of a box's grid: the event's time, account, the client's name, the event's text, and what
// identifies the item (its event number and month).
struct TBoxRow {
    std::string time;
    std::string account;
    std::string name;
    std::string text;
    int32_t eventNumber = -1;
    std::string period;
};

// A box's grid. No rows: "(None)" in the name column and a disabled grid.
struct TBoxList {
    std::vector<TBoxRow> rows;
    bool enabled() const { return !rows.empty(); }
};

// The grid's headings: "Time", "Number", "Name", "Events".
std::vector<std::string> BoxHeadings();
// The box's name in messages: "Pending" or "Work order".
std::string BoxCaption(int kind);
// "<box>: busy on <computer>".
std::string BoxBusyText(int kind, std::string_view computer);

// The items of box `kind` (1 pending, 2 work order) in box order; names as `session` sees them.
TBoxList ListBox(int kind, const Session& session);

// Takes the event of `row` out of box `kind` for `session`'s workstation. REQUIRES: this station
// holds the box key. Taken: `taken` holds the event read again from its month, its account (its key
// held in EVT.LCK) and the procedure row it was parked at, and the item has left the box. Otherwise
// `message` says why and nothing changed.
TTakeOutcome TakeFromBoxHoldingKey(int kind, const TBoxRow& row, const Session& session, TTakenEvent& taken,
                                   std::string& message);
// The same, taking the box key first and waiting at most `waitMs` for it (sleeping: never on the GUI
// thread); Busy, with who holds it, when it stays held.
TTakeOutcome TakeFromBox(int kind, const TBoxRow& row, const Session& session, TTakenEvent& taken, std::string& message,
                         int waitMs);

// Removes the item of `row` from box `kind` when its event still cannot be read from its month,
// freeing its place, and logs the operator action "yyyy/mm/dd: Removed from <box>, unreadable" in
// the event's month (in today's ActionLog when that month takes no action). REQUIRES: this station
// holds the box key. Refused, the box untouched, when the item left the box or its event can be read.
[[nodiscard]] Status RemoveUnreadableFromBox(int kind, const TBoxRow& row, const Session& session);

} // namespace korv
