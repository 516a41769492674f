#include "console/AlarmDelays.h"

#include "console/AlarmEventState.h"
#include "console/DelayPanel.h"
#include "platform/KillPoints.h"
#include "platform/Services.h"
#include "store/base/TextHelpers.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"

#include <memory>

namespace korv {

namespace {

// What a close with a due time writes besides the event: the account's side file and its marker,
// the due time and the action that tells it.
struct DueClose {
    std::string account;
    int partition = 0;
    bool followUp = false;
    std::string extension;
    TEventStackEntry marker;
    TTimeRec dueTime;
    TDateRec dueDate;
    TActionRecord action;
    std::string period;
};

// On the worker: the marker, then the close, then the action. A marker or a close that fails
// leaves the side file as it was before; the event stays on screen.
struct DueCloseOutcome {
    bool marked = false; // the marker written: the close was tried
    Status written;
    Status logged;
};

DueCloseOutcome WriteDueClose(TEventWrite& close, const DueClose& due) {
    // A closing delay is written only once the journal says so: killed before the close, the stack
    // update that takes the journal over erases it and queues the event.
    struct {
        bool found = false;
        TTimeRec time;
        TDateRec date;
        TEventStackEntry entry;
    } before;
    if (!due.followUp) {
        if (Status s = AlarmWrites::RecordClosingDelay(close, due.partition); !s.ok())
            return {false, s, Status::OK()};
        platform::KillPoint("alarm.delay-recorded");
        before.found = ReadFollowUpFile(due.account, before.time, before.date, due.extension, before.entry);
    }
    // The marker first: without it the event is not closed, and nothing says it would come back.
    // Killed from now on, the follow-up brings it back: the stack update that takes this screen's
    // journal over leaves an event its account's follow-up names where it is.
    if (Status s = WriteFollowUpFile(due.account, due.dueTime, due.dueDate, due.extension, due.marker); !s.ok())
        return {false, s, Status::OK()};
    platform::KillPoint("alarm.delay-marked");
    DueCloseOutcome out;
    out.marked = true;
    out.written = AlarmWrites::WriteClosed(close);
    // Still on screen: no follow-up may bring it back meanwhile, nor a delay put it off.
    if (!out.written.ok()) {
        if (before.found)
            (void)WriteFollowUpFile(due.account, before.time, before.date, due.extension, before.entry);
        else
            (void)EraseAccountFile(due.account, due.extension);
    }
    // The action tells the due time once the event is closed with it.
    if (out.written.ok())
        out.logged = AddAction(due.action, due.period);
    return out;
}

} // namespace

bool AccountFollowUpWaiting(std::string_view account) {
    TTimeRec time;
    TDateRec date;
    TEventStackEntry entry;
    return ReadFollowUpFile(account, time, date, kFollowUpExtension, entry);
}

AlarmDelays::AlarmDelays(AlarmEventState& state, AlarmWrites& writes, AlarmCourse& course, const Session& session)
    : state_(state), writes_(writes), course_(course), session_(session) {}

void AlarmDelays::ShowDelayPanel() {
    if (!state_.eventOnScreen || state_.panel == TEventPanel::Row || FollowUpWaiting())
        return;
    state_.panel = TEventPanel::Delay;
}

bool AlarmDelays::FollowUpWaiting() const {
    return state_.eventOnScreen && AccountFollowUpWaiting(state_.client->Account.view());
}

bool AlarmDelays::DeleteClosingDelay(DelayPanel& panel, std::function<void()> done) {
    AlarmWrites::Guard guard(writes_);
    if (writes_.writing() || !state_.eventOnScreen)
        return false;
    const std::string account = state_.client->Account.str();
    const int partition = state_.currentPartition();
    return writes_.Run(CurrentLangue()->TxtDelete3.str(),
                       [this, account, partition, &panel, done = std::move(done)]() -> std::function<void()> {
                           const Status s = DelayPanel::EraseDelay(account, partition);
                           return [this, s, account, partition, &panel, done] {
                               panel.Deleted(account, partition);
                               if (!s.ok())
                                   writes_.Tell(s.message());
                               if (done)
                                   done();
                           };
                       });
}

bool AlarmDelays::SaveWithDelay(const DelayPanel& panel) {
    AlarmWrites::Guard guard(writes_);
    AlarmEventState& st = state_;
    if (writes_.writing() || !st.eventOnScreen || st.eventNumber < 0 || st.event.eventNumber < 0)
        return false;
    const auto texts = CurrentLangue();
    if (!panel.Complete()) {
        platform::CurrentServices().prompter->Beep();
        return false;
    }
    TDateRec today;
    ReadLocalDate(today);
    DueClose due;
    due.account = st.client->Account.str();
    due.partition = st.client->CurrentPartition;
    due.followUp = !st.scheduleShown;
    due.marker.clientRecord = st.clientRecordNumber;
    due.marker.dateTime = PackDateTime(st.event.date, st.event.time);
    due.marker.delay = -1;
    std::string what;
    const uint8_t followUpMark = st.event.followUpMark;
    if (!due.followUp) {
        // Not read by anyone else: they name the event the delay closes, for a screen killed before the close.
        due.marker.eventNumber = -1;
        due.extension = ClosingDelayExtension(due.partition);
        what = " " + texts->TxtClosingDelayUpTo.str();
    } else {
        due.extension = std::string(kFollowUpExtension);
        // It comes back as a follow-up, with the rows still to work.
        st.event.followUpMark = 0;
        due.marker.eventNumber = st.eventNumber;
        due.marker.StackPriority = '0';
        std::string steps = st.steps;
        CutText(steps, kEventProcedureCapacity);
        st.event.procedure = steps;
        what = " " + texts->TxtFollowUpAt.str();
    }
    std::string text = FormatDate(today, 'I') + ":" + what + panel.timeText() + " " + panel.dateText();
    CutText(text, kActionTextCapacity);
    HHMMToTime(panel.expiryTime(), due.dueTime);
    due.dueDate = panel.date();
    ClearAction(st.action);
    st.action.text = text;
    st.action.operatorNumber = session_.op.Number;
    st.action.account = st.event.account;
    ReadLocalTime(st.action.time);
    st.action.eventNumber = st.event.eventNumber;
    due.action = st.action;
    due.period = st.period;
    st.CommitComment();
    TEventWrite close = writes_.Copy(st);
    // Back as it was when the event stays on screen.
    auto restore = [this, followUpMark] {
        state_.event.followUpMark = followUpMark;
        state_.event.procedure = "";
    };
    restore();
    auto closed = std::make_shared<bool>(false);
    const bool started = writes_.Run(texts->TxtDelayFollowUp.str(),
                                     [this, close, due, restore, closed]() mutable -> std::function<void()> {
                                         const DueCloseOutcome out = WriteDueClose(close, due);
                                         return [this, out, close, restore, closed] {
                                             if (!out.marked) {
                                                 restore();
                                                 writes_.Tell(out.written.message());
                                                 return;
                                             }
                                             if (!out.logged.ok())
                                                 writes_.Tell(out.logged.message());
                                             *closed = out.written.ok();
                                             course_.Closed(close, out.written, restore);
                                         };
                                     });
    // Written on the spot (no runner), the outcome is known already.
    return started && (writes_.writing() || *closed);
}

} // namespace korv
