/*
 * Lists the events parked in a box, takes one back for the alarm screen, or removes one whose
 * stored record cannot be read. A change reads the box afresh, finds the row by event number and
 * month, edits the copy in memory and writes the whole box back, which is why the box key must be
 * held throughout. Taking back also claims the account's key and records the event in a journal
 * before the box is written; both then pass on with the taken event.
 */
#include "console/BoxPage.h"

#include "platform/Services.h"
#include "store/base/LockFiles.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"
#include "store/events/StackJournal.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace korv {

namespace {

// Takes key "3", trying again after a growing pause for at most `waitMs`.
LockTake TakeBoxKey(const Session& session, TLockEntry* holder, int waitMs) {
    LockTake t = TakeLock(kGeneralLockFile, kLockKeyBoxes, session.LockOwner(), holder);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Only a held key is tried again; other results return at once. The deadline is checked before
    // each pause, so the last one may overrun it: with `waitMs` 100 and instant tries, they fall
    // at about 0, 10, 30, 70 and 150 ms. With 0 there is a single try.
    for (int pause = 10; t == LockTake::Held && std::chrono::steady_clock::now() < until;
         pause = std::min(pause * 2, 200)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        t = TakeLock(kGeneralLockFile, kLockKeyBoxes, session.LockOwner(), holder);
    }
    return t;
}

// Removes item `at` of the `count` in use; the count stays in item 1.
void RemoveBoxItem(TPendingBox& box, int at, int count) {
    // Needs `count` of at least 1 and `at` below it. With 4 items and `at` 1, items 2 and 3 move
    // down to 1 and 2, place 3 is cleared and the count becomes 3.
    for (int i = at; i + 1 < count; ++i)
        box.items[static_cast<size_t>(i)] = box.items[static_cast<size_t>(i) + 1];
    TPendingItem& last = box.items[static_cast<size_t>(count - 1)];
    ClearEvent(last.event);
    last.eventNumber = -1;
    // The shift copies whole items, their count field included, so every count is zeroed before
    // the new one is set in the first item.
    for (TPendingItem& item : box.items)
        item.count = 0;
    box.items[0].count = static_cast<uint8_t>(count - 1);
}

// The place of `row`'s item among the items in use (the places after them hold nothing), or -1.
int FindBoxItem(const TPendingBox& box, const TBoxRow& row) {
    for (int i = 0; i < box.Count(); ++i) {
        const TPendingItem& item = box.items[static_cast<size_t>(i)];
        if (item.eventNumber == row.eventNumber && MakePeriodName(item.event.date) == row.period)
            return i;
    }
    return -1;
}

} // namespace

std::string BoxCaption(int kind) {
    // Any kind other than the work-order one gets the pending caption.
    const auto texts = CurrentLangue();
    return kind == kWorkOrderBoxKind ? texts->TxtWorkOrder.str() : texts->TxtPending.str();
}

std::string BoxBusyText(int kind, std::string_view computer) {
    return BoxCaption(kind) + ": busy on " + std::string(computer);
}

std::vector<std::string> BoxHeadings() {
    const auto texts = CurrentLangue();
    return {texts->TxtTime2.str(), texts->TxtNumber3.str(), texts->TxtName7.str(), texts->TxtEvents.str()};
}

// A box that cannot be read gives the same empty list as an empty box, without a message.
TBoxList ListBox(int kind, const Session& session) {
    TBoxList list;
    if (IsPendingBoxEmpty(kind))
        return list;
    TPendingBox box;
    if (!ReadPendingBox(box, kind).ok())
        return list;
    auto client = std::make_unique<TClientRecord>();
    for (int i = 0; i < box.Count(); ++i) {
        const TPendingItem& item = box.items[static_cast<size_t>(i)];
        TBoxRow row;
        row.time = FormatTimeHMS(item.event.time);
        row.account = item.event.account.str();
        int32_t recno = -1;
        LoadClient(row.account, recno, *client, session);
        // An account that is not found leaves the name blank, but its row is still listed.
        if (recno >= 0)
            row.name = client->ClientName.str();
        row.text = item.event.text.str();
        row.eventNumber = item.eventNumber;
        row.period = MakePeriodName(item.event.date);
        list.rows.push_back(std::move(row));
    }
    return list;
}

TTakeOutcome TakeFromBox(int kind, const TBoxRow& row, const Session& session, TTakenEvent& taken, std::string& message,
                         int waitMs) {
    message.clear();
    TLockEntry holder;
    const LockTake key = TakeBoxKey(session, &holder, waitMs);
    if (key != LockTake::Taken) {
        if (key == LockTake::Held)
            message = BoxBusyText(kind, holder.computerName);
        else if (key == LockTake::TableFull)
            message = LockTableFullMessage(kGeneralLockFile, kLockKeyBoxes);
        else
            message = BoxCaption(kind) + ": the box cannot be opened";
        return key == LockTake::Held ? TTakeOutcome::Busy : TTakeOutcome::Failed;
    }
    // The box key is given back whatever the outcome; on Taken the account's key stays held for
    // the event.
    const TTakeOutcome outcome = TakeFromBoxHoldingKey(kind, row, session, taken, message);
    ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
    return outcome;
}

// The checks run from the cheapest to undo: row, account, account key, stored event, and only then
// the journal and the box. Each failure after the account key is taken releases it before
// returning.
TTakeOutcome TakeFromBoxHoldingKey(int kind, const TBoxRow& row, const Session& session, TTakenEvent& taken,
                                   std::string& message) {
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    message.clear();
    if (!taken.client)
        taken.client = std::make_unique<TClientRecord>();
    TPendingBox box;
    if (Status s = ReadPendingBox(box, kind); !s.ok()) {
        message = s.message();
        return TTakeOutcome::Failed;
    }
    const int count = box.Count();
    const int at = FindBoxItem(box, row);
    // Gone meanwhile: a beep, and the box is shown again.
    if (at < 0) {
        prompter.Beep();
        return TTakeOutcome::Gone;
    }
    // A reference into `box`, not a copy: it is good only until RemoveBoxItem shifts the items.
    const TPendingItem& item = box.items[static_cast<size_t>(at)];
    const std::string account = item.event.account.str();
    int32_t recno = -1;
    LoadClient(account, recno, *taken.client, session);
    if (recno < 0) {
        message = account + ": account not found";
        return TTakeOutcome::Failed;
    }
    const std::string accountKey = EventStackKey(recno);
    TLockEntry accountHolder;
    const LockTake accountTake = TakeLock(kEventLockFile, accountKey, session.LockOwner(), &accountHolder);
    if (accountTake != LockTake::Taken) {
        message = accountTake == LockTake::Held ? account + ": busy on " + accountHolder.computerName
                                                : LockTableFullMessage(kEventLockFile, accountKey);
        return accountTake == LockTake::Held ? TTakeOutcome::Busy : TTakeOutcome::Failed;
    }
    TEventRecord event;
    Status why;
    // The event comes from its month's file, not from the copy in the box.
    if (!ReadEvent(row.period, event, item.eventNumber, &why)) {
        ReleaseLock(kEventLockFile, accountKey);
        prompter.Beep();
        message = account + ": " + (why.ok() ? std::string("the event cannot be read") : why.message());
        return TTakeOutcome::Unreadable;
    }
    // Copied now, because after the removal `item` would refer to the next event in the box or to
    // a cleared place.
    const int32_t eventNumber = item.eventNumber;
    // Recorded before it leaves the box: killed from then on, it is queued again.
    std::shared_ptr<TStackJournal> journal = RecordTakenEvent(event, eventNumber, recno);
    RemoveBoxItem(box, at, count);
    // Until this write succeeds, the removal exists only in the local copy of the box.
    if (Status s = WritePendingBox(box, kind); !s.ok()) {
        journal->Settle(); // still in the box
        ReleaseLock(kEventLockFile, accountKey);
        message = s.message();
        return TTakeOutcome::Failed;
    }
    // The row reached is the first step character (its code minus 1), the rest the steps to work.
    std::string steps = event.procedure.str();
    taken.nextRow = 0;
    if (!steps.empty()) {
        // A first character with code 6 gives row 5, and code 1 gives row 0. The cast through
        // uint8_t keeps codes above 127 from turning negative.
        taken.nextRow = std::max(0, static_cast<int>(static_cast<uint8_t>(steps[0])) - 1);
        steps.erase(0, 1);
    }
    event.procedure = steps;
    taken.event = event;
    taken.eventNumber = eventNumber;
    taken.clientRecordNumber = recno;
    // The journal goes along unsettled, so the event stays covered after it has left the box.
    taken.journal = std::move(journal);
    return TTakeOutcome::Taken;
}

Status RemoveUnreadableFromBox(int kind, const TBoxRow& row, const Session& session) {
    TPendingBox box;
    if (Status s = ReadPendingBox(box, kind); !s.ok())
        return s;
    const int at = FindBoxItem(box, row);
    // Gone meanwhile: refused without a message (a beep; the box is shown again).
    if (at < 0)
        return Status::Refused("");
    // A copy this time, since the action and the log text below still need the item after it is
    // removed from the box.
    const TPendingItem item = box.items[static_cast<size_t>(at)];
    // Only what cannot be read: an event its month gives back again is taken back, never dropped.
    TEventRecord event;
    // `row.period` equals the month of the item's own date, as FindBoxItem matched on it.
    if (ReadEvent(row.period, event, item.eventNumber))
        return Status::Refused(item.event.account.str() + CurrentLangue()->TxtStaysInTheBox);
    RemoveBoxItem(box, at, box.Count());
    // The box is written before the action is logged, so a failed write leaves no record of a
    // removal that did not happen.
    if (Status s = WritePendingBox(box, kind); !s.ok())
        return s;

    TActionRecord action;
    ClearAction(action);
    action.account = item.event.account;
    action.eventNumber = item.eventNumber;
    action.operatorNumber = session.op.Number;
    ReadLocalTime(action.time);
    TDateRec today;
    ReadLocalDate(today);
    action.text = FormatDate(today, 'I').substr(0, 10) + ": Removed from " + BoxCaption(kind) + ", unreadable";
    // The item is already out of the box here, so trouble with logging does not turn the result
    // into a failure.
    if (!AddAction(action, row.period).ok()) {
        // The month takes no action (its folder is gone or damaged): today's action log keeps it.
        AppendEventLog(std::string(action.text.view()) + " (event " + std::to_string(item.eventNumber) + " of " +
                           row.period + ", account " + item.event.account.str() + ", operator " +
                           std::to_string(session.op.Number) + ")",
                       kActionLogName);
    }
    return Status();
}

} // namespace korv
