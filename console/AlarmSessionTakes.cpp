// The alarm session's events taken out of turn (boxes, selective list, follow-ups) and its closing
// with a due time (the delay panel).
#include "console/AlarmSession.h"

#include "platform/KillPoints.h"
#include "platform/Services.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"

#include <memory>

namespace korv {

namespace {

platform::Prompter& TakesPrompter() {
    return *platform::CurrentServices().prompter;
}

} // namespace

bool AlarmSession::ShowTakenEvent(TTakenEvent taken) {
    WorkGuard guard(*this);
    // An installer's login has no event page.
    // Refused, its journal is let go: the next stack update queues it again.
    if (eventOnScreen_ || !autoTabAllowed_ || taken.eventNumber < 0 || !taken.client) {
        ReleaseLock(kEventLockFile, EventStackKey(taken.clientRecordNumber));
        return false;
    }
    event_ = taken.event;
    eventNumber_ = taken.eventNumber;
    *client_ = *taken.client;
    clientRecordNumber_ = taken.clientRecordNumber;
    nextRow_ = taken.nextRow;
    journal_ = std::move(taken.journal);
    // Closed or parked, it leads back to the manual page it came from.
    takeNextAfterSave_ = false;
    justTaken_ = true;
    page_ = TAlarmPage::Auto;
    pollRunning_ = true;
    ShowEvent(false);
    // A row past the procedure's end (its codes changed since it was parked): from the top.
    if (taken.nextRow > procedure_.lastRow)
        currentRow_ = 0;
    Focus(TAlarmFocus::Grid);
    return true;
}

void AlarmSession::ShowDelayPanel() {
    if (!eventOnScreen_ || panel_ == TEventPanel::Row || FollowUpWaiting())
        return;
    panel_ = TEventPanel::Delay;
}

bool AlarmSession::FollowUpWaiting() const {
    if (!eventOnScreen_)
        return false;
    TTimeRec time;
    TDateRec date;
    TEventStackEntry entry;
    return ReadFollowUpFile(client_->Account.view(), time, date, kFollowUpExtension, entry);
}

bool AlarmSession::DeleteClosingDelay(DelayPanel& panel, std::function<void()> done) {
    WorkGuard guard(*this);
    if (writing_ || !eventOnScreen_)
        return false;
    const std::string account = client_->Account.str();
    const int partition = currentPartition();
    return RunWrite(CurrentLangue()->TxtDelete3.str(),
                    [this, account, partition, &panel, done = std::move(done)]() -> std::function<void()> {
                        const Status s = DelayPanel::EraseDelay(account, partition);
                        return [this, s, account, partition, &panel, done] {
                            panel.Deleted(account, partition);
                            if (!s.ok())
                                Tell(s.message());
                            if (done)
                                done();
                        };
                    });
}

bool AlarmSession::SaveWithDelay(const DelayPanel& panel) {
    WorkGuard guard(*this);
    if (writing_ || !eventOnScreen_ || eventNumber_ < 0 || event_.eventNumber < 0)
        return false;
    platform::Prompter& prompter = TakesPrompter();
    const auto texts = CurrentLangue();
    if (!panel.Complete()) {
        prompter.Beep();
        return false;
    }
    TDateRec today;
    ReadLocalDate(today);
    const std::string account = client_->Account.str();
    TEventStackEntry marker;
    std::string extension;
    std::string what;
    const uint8_t followUpMark = event_.followUpMark;
    const int partition = client_->CurrentPartition;
    if (scheduleShown_) {
        marker.eventNumber = -1;
        marker.delay = -1;
        // Not read by anyone else: they name the event the delay closes, for a screen killed before the close.
        marker.clientRecord = clientRecordNumber_;
        marker.dateTime = PackDateTime(event_.date, event_.time);
        extension = ClosingDelayExtension(partition);
        what = " " + texts->TxtClosingDelayUpTo.str();
    } else {
        extension = std::string(kFollowUpExtension);
        // It comes back as a follow-up, with the rows still to work.
        event_.followUpMark = 0;
        marker.eventNumber = eventNumber_;
        marker.clientRecord = clientRecordNumber_;
        marker.dateTime = PackDateTime(event_.date, event_.time);
        marker.delay = -1;
        marker.StackPriority = '0';
        std::string steps = steps_;
        CutText(steps, kEventProcedureCapacity);
        event_.procedure = steps;
        what = " " + texts->TxtFollowUpAt.str();
    }
    std::string text = FormatDate(today, 'I') + ":" + what + panel.timeText() + " " + panel.dateText();
    CutText(text, kActionTextCapacity);

    TTimeRec dueTime;
    HHMMToTime(panel.expiryTime(), dueTime);
    ClearAction(action_);
    action_.text = text;
    action_.operatorNumber = session_.op.Number;
    action_.account = event_.account;
    ReadLocalTime(action_.time);
    action_.eventNumber = event_.eventNumber;
    CommitComment();
    EventWrite close = EventCopy();
    // Back as it was when the event stays on screen.
    auto restore = [this, followUpMark] {
        event_.followUpMark = followUpMark;
        event_.procedure = "";
    };
    restore();
    const bool followUp = !scheduleShown_;
    auto closed = std::make_shared<bool>(false);
    const bool started =
        RunWrite(texts->TxtDelayFollowUp.str(),
                 [this, close, account, dueTime, date = panel.date(), extension, marker, action = action_,
                  period = period_, followUp, partition, restore, closed]() mutable -> std::function<void()> {
                     auto failed = [this, restore](const Status& s) -> std::function<void()> {
                         return [this, s, restore] {
                             restore();
                             Tell(s.message());
                         };
                     };
                     // A closing delay is written only once the journal says so: killed before the close,
                     // the stack update that takes the journal over erases it and queues the event.
                     struct {
                         bool found = false;
                         TTimeRec time;
                         TDateRec date;
                         TEventStackEntry entry;
                     } before;
                     if (!followUp) {
                         if (Status s = RecordClosingDelay(close, partition); !s.ok())
                             return failed(s);
                         platform::KillPoint("alarm.delay-recorded");
                         before.found = ReadFollowUpFile(account, before.time, before.date, extension, before.entry);
                     }
                     // The marker first: without it the event is not closed, and nothing says it would come back.
                     // Killed from now on, the follow-up brings it back: the stack update that takes this
                     // screen's journal over leaves an event its account's follow-up names where it is.
                     if (Status s = WriteFollowUpFile(account, dueTime, date, extension, marker); !s.ok())
                         return failed(s);
                     platform::KillPoint("alarm.delay-marked");
                     const Status written = WriteClosed(close);
                     // Still on screen: no follow-up may bring it back meanwhile, nor a delay put it off.
                     if (!written.ok()) {
                         if (before.found)
                             (void)WriteFollowUpFile(account, before.time, before.date, extension, before.entry);
                         else
                             (void)EraseAccountFile(account, extension);
                     }
                     // The action tells the due time once the event is closed with it.
                     Status logged;
                     if (written.ok())
                         logged = AddAction(action, period);
                     return [this, logged, written, close, restore, closed] {
                         if (!logged.ok())
                             Tell(logged.message());
                         *closed = written.ok();
                         Closed(close, written, restore);
                     };
                 });
    // Written on the spot (no runner), the outcome is known already.
    return started && (writing_ || *closed);
}

} // namespace korv
