/*
 * Carries an event through the alarm screen: taken from the stack or created by hand, shown,
 * acknowledged, then closed, parked or put back. Pages, poll flags and the event itself live in
 * state_, which the parts share; writes_ holds the event's journal and runs the writes. An event
 * that leaves goes through Left, which empties the page before AfterEventLeft chooses between the
 * next event and the manual page. Operations hold an AlarmWrites::Guard, so that a poll tick
 * arriving inside a message box starts no second take.
 */
#include "console/AlarmSession.h"

#include "platform/NestedLoop.h"
#include "platform/Services.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"

#include <memory>

namespace korv {

namespace {

platform::Prompter& SessionPrompter() {
    return *platform::CurrentServices().prompter;
}

} // namespace

// Members are built in the order the class declares them, so hooks_ and config_ exist before the
// parts that read them, and state_ and writes_ before the parts that refer to them. The parts must
// get config_ and hooks_, not the parameters, which have been moved from by then.
AlarmSession::AlarmSession(const Session& session, std::function<std::shared_ptr<const TCompanyConfig>()> config,
                           const TPrinting& printing, Hooks hooks)
    : session_(session), config_(std::move(config)), printing_(printing), hooks_(std::move(hooks)),
      writes_(hooks_.runWrite), sounds_(state_, printing, config_, hooks_.soundEnabled),
      takes_(state_, writes_, session, config_, printing), rows_(state_, writes_, *this, sounds_, session),
      boxes_(state_, writes_, *this, session, hooks_.priorityChart), delays_(state_, writes_, *this, session) {}

AlarmSession::~AlarmSession() = default;

// Both copies of the pointer must agree: takes_ decides from its own which commands the page
// offers, and ShowAccount uses this one to carry them out.
void AlarmSession::SetAccountViewer(console::AccountViewer* viewer) {
    viewer_ = viewer;
    takes_.SetAccountViewer(viewer);
}

// --- The screen ---

void AlarmSession::Create() {
    state_.page = TAlarmPage::Manual;
    state_.takeNextAfterSave = state_.eventOnScreen = state_.alarmScreenOpen = state_.justTaken = false;
    sounds_.OpenSounds();
    CleanEventPage();
}

void AlarmSession::PrepareScreen() {
    AlarmWrites::Guard guard(writes_);
    // An installer's login sees neither the event page nor the lists of waiting events.
    state_.autoTabAllowed = session_.groupFilter.empty();
    if (!state_.eventOnScreen)
        ShowManualPage();
    PrepareManualPage();
}

void AlarmSession::ShowManualPage() {
    if (state_.eventOnScreen)
        return;
    // Only a change from the event page stops the poll; called on the manual page, this leaves
    // pollRunning and manualOption as they are.
    if (state_.page == TAlarmPage::Auto) {
        state_.pollRunning = false;
        state_.manualOption = -1;
    }
    state_.page = TAlarmPage::Manual;
    // The default for events that come from the stack. ShowTakenEvent and AdoptCreated turn it off
    // for events that must lead back to this page.
    state_.takeNextAfterSave = true;
    state_.Focus(TAlarmFocus::ManualPage);
}

void AlarmSession::ShowAutoPage() {
    if (!state_.autoTabAllowed)
        return;
    state_.page = TAlarmPage::Auto;
    state_.pollIntervalMs = kAlarmPollFirstMs;
    state_.pollRunning = true;
}

void AlarmSession::PrepareManualPage() {
    sounds_.OpenModem();
    sounds_.SetRepeat(false);
    state_.manualOption = -1;
    state_.alarmScreenOpen = true;
    if (hooks_.manualPagePrepared)
        hooks_.manualPagePrepared();
}

// The test comes before the Guard, because a Guard makes the session count as working and the tick
// would then refuse itself.
void AlarmSession::PollTick() {
    // Never underneath another call, a message box or the acknowledgement: one take at a time.
    if (writes_.working() || writes_.writing() || writes_.ending() || state_.awaitingAcknowledgement ||
        boxes_.boxKeyWait().waiting || platform::InNestedLoopHolding(screen_) || !state_.pollRunning)
        return;
    AlarmWrites::Guard guard(writes_);
    if (state_.eventOnScreen) {
        takes_.DrawStrip();
        return;
    }
    TakeNext();
}

void AlarmSession::Acknowledged() {
    if (!state_.awaitingAcknowledgement)
        return;
    AlarmWrites::Guard guard(writes_);
    state_.awaitingAcknowledgement = false;
    sounds_.SetRepeat(false);
    state_.Focus(TAlarmFocus::Grid);
    // Show(true) read the note but did not show it, so that its message does not come up together
    // with the acknowledgement.
    if (state_.noteExists && state_.eventOnScreen) {
        state_.commands.memo = true;
        SessionPrompter().Beep();
        SessionPrompter().Show(MemoNoteMessage(state_.note, state_.noteEndDate, *CurrentLangue()));
    }
}

void AlarmSession::ExitAutoPage() {
    AlarmWrites::Guard guard(writes_);
    if (writes_.writing())
        return;
    if (!state_.eventOnScreen) {
        ShowManualPage();
        return;
    }
    // Set before the park, because AfterEventLeft reads it once the event is gone and then goes to
    // the manual page even if takeNextAfterSave is true. Show clears it for the next event.
    state_.leaveAfterSave = true;
    // Every tab but the work order one leads to the pending box: with manualTab 3, for example,
    // the event is parked as pending.
    boxes_.Park(state_.manualTab == kWorkOrderBoxKind ? kWorkOrderBoxKind : kPendingBoxKind);
}

void AlarmSession::LeaveScreen() {
    AlarmWrites::Guard guard(writes_);
    sounds_.CloseModem();
    state_.alarmScreenOpen = false;
    state_.pollRunning = false;
}

void AlarmSession::ReturnEventToStack() {
    AlarmWrites::Guard guard(writes_);
    // First of all, so that AfterEventLeft takes no further event if a write finishes from here
    // on.
    writes_.BeginEnd();
    boxes_.CancelBoxKeyWait();
    if (!state_.eventOnScreen || state_.eventNumber < 0)
        return;
    platform::NoticeSink& notices = *platform::CurrentServices().notices;
    const std::string account = state_.event.account.str();
    if (writes_.writing()) {
        // The write's worker owns the event and its journal until it ends: the journal queues it.
        notices.Notice("the alarm screen ended while its write ran: account " + account +
                       " goes back to the stack at the next update");
        return;
    }
    state_.CommitComment();
    // Written with its procedure, so that whoever takes it finds its rows again.
    state_.event.procedure = state_.steps;
    // Copied after the comment and the procedure are put into the event, since the copy is what
    // gets written and what the stack entry is made from. A failed write is reported, and the push
    // is still tried.
    TEventWrite w = writes_.Copy(state_);
    AlarmWrites::CoverStored(w);
    if (Status s = AlarmWrites::WriteKept(w); !s.ok())
        notices.Notice("the event on the alarm screen could not be written back: " + s.message());
    TRecordFile file;
    TEventStack stack;
    Status s = OpenEventStack(file, stack);
    if (s.ok()) {
        AddStackEntry(StackEntryOf(w), stack, false /*duplicateCheck*/, *config_());
        // Its record goes with the push, under EVT.STK; let go, for the next update, when that fails.
        s = WriteEventStack(file, stack, {w.journal.get()});
    }
    if (!s.ok())
        notices.Notice("the event on the alarm screen (account " + account + ", event " +
                       std::to_string(state_.eventNumber) + " of " + state_.period +
                       ") could not go back on the stack: " + s.message());
    // Released after the attempt on the stack, whether it succeeded or not, and before the page is
    // emptied, because the key is worked out from the state.
    ReleaseLock(kEventLockFile, state_.EventKey());
    CleanEventPage();
}

// --- Taking ---

bool AlarmSession::TakeNext() {
    AlarmWrites::Guard guard(writes_);
    // The order of the tests matters: FromStack fills state_ in place and would overwrite an event
    // still on screen.
    if (state_.eventOnScreen || !takes_.FromStack())
        return false;
    TakeEvent();
    return true;
}

void AlarmSession::TakeEvent() {
    AlarmWrites::Guard guard(writes_);
    if (state_.event.eventNumber == -1)
        return;
    // Makes Show load the comment, schedule, city and installer through ReadTaken, as the stack
    // hands over the event and client alone.
    state_.justTaken = true;
    if (hooks_.priorityChart)
        hooks_.priorityChart();
    takes_.Show(true);
    // With the poll stopped, the event is shown without sound or acknowledgement, and the poll
    // starts from here.
    if (!state_.pollRunning) {
        state_.pollRunning = true;
        return;
    }
    sounds_.SetRepeat(true);
    // Set before the hook runs, since Acknowledged does nothing while it is false and the hook may
    // lead to it at once.
    state_.awaitingAcknowledgement = true;
    if (hooks_.acknowledge)
        hooks_.acknowledge();
}

void AlarmSession::OpenCreatedEvent(const TCreatedEvent& created) {
    AlarmWrites::Guard guard(writes_);
    if (state_.eventOnScreen || !created.client || created.eventNumber < 0)
        return;
    // Must come before AdoptCreated: emptying the page also forgets the journal, which would
    // otherwise be the new event's own.
    CleanEventPage();
    takes_.AdoptCreated(created);
    if (created.closeAtOnce) {
        // Show is skipped here, so the flag it would set is set by hand; if the write fails, the
        // event stays held and no take can replace it. On success takeNextAfterSave, cleared by
        // AdoptCreated, leads to the manual page.
        state_.eventOnScreen = true;
        SaveAlarme();
        return;
    }
    takes_.Show(false);
    ShowAutoPage();
}

void AlarmSession::CleanEventPage() {
    state_.Clean();
    writes_.Forget();
}

// --- Closing ---

void AlarmSession::Closed(const TEventWrite& w, const Status& s, const std::function<void()>& failed) {
    if (!s.ok()) {
        // Still on screen, its key held; the comment block written, if it was, is not written twice.
        if (w.eventNumber == state_.eventNumber)
            state_.event.commentRecord = w.event.commentRecord;
        if (failed)
            failed();
        writes_.Tell(s.message());
        return;
    }
    // The sheet needs the client and installer from state_, so it is printed before Left empties
    // the page. A print failure is only reported: the event is already closed.
    if (w.event.ticketKind >= 0) {
        const Status p = PrintAlarmSheet(printing_, session_, w.event.text.view(), w.comment, *state_.client,
                                         w.event.time, w.event.date, state_.installer.InstallerName.view());
        if (!p.ok())
            writes_.Tell(p.message());
    }
    Left();
}

void AlarmSession::Left() {
    // Emptied first, because TakeNext and ShowManualPage both refuse while an event is on screen.
    // AfterEventLeft still reads leaveAfterSave and takeNextAfterSave afterwards, so cleaning must
    // not disturb them.
    CleanEventPage();
    AfterEventLeft();
}

bool AlarmSession::SaveAlarme() {
    AlarmWrites::Guard guard(writes_);
    // A cleared event would be appended as a new one.
    if (writes_.writing() || state_.eventNumber < 0 || state_.event.eventNumber < 0)
        return false;
    state_.CommitComment();
    // Shared, not a local flag: with a runner, the closure that sets it runs after this method has
    // returned.
    auto closed = std::make_shared<bool>(false);
    const bool started = writes_.Run(CurrentLangue()->TxtSave.str(),
                                     [this, w = writes_.Copy(state_), closed]() mutable -> std::function<void()> {
                                         // Off the window's thread, so it works on the copy w and
                                         // not on state_. WriteClosed may change w, and the
                                         // changed copy goes on to Closed, which takes the
                                         // comment's record from it.
                                         const Status s = AlarmWrites::WriteClosed(w);
                                         return [this, w, s, closed] {
                                             *closed = s.ok();
                                             Closed(w, s);
                                         };
                                     });
    // Written on the spot (no runner), the outcome is known already.
    return started && (writes_.writing() || *closed);
}

void AlarmSession::AfterEventLeft() {
    if (writes_.ending())
        return;
    // A stack event normally has leaveAfterSave false and takeNextAfterSave true and leads to
    // TakeNext; if that finds nothing, the event page stays and the poll goes on.
    if (state_.leaveAfterSave || !state_.takeNextAfterSave) {
        state_.page = TAlarmPage::Auto; // so that ShowManualPage stops the poll
        ShowManualPage();
        PrepareManualPage();
        return;
    }
    TakeNext();
}

// --- Other commands of the event page ---

void AlarmSession::ShowAccount(console::AccountViewer::Page page) {
    AlarmWrites::Guard guard(writes_);
    if (writes_.writing() || !viewer_ || !state_.eventOnScreen)
        return;
    if (page == console::AccountViewer::Page::Quote && !state_.commands.pictures)
        return;
    state_.CommitComment();
    writes_.Run(CurrentLangue()->TxtAccountDisplay.str(),
                [this, w = writes_.Copy(state_), page]() mutable -> std::function<void()> {
                    AlarmWrites::CoverStored(w);
                    const Status s = AlarmWrites::WriteKept(w);
                    return [this, w, s, page] {
                        // Checked again because the page may have changed while the write ran; the
                        // viewer must not open for another event's client.
                        if (!state_.eventOnScreen || w.eventNumber != state_.eventNumber || writes_.ending())
                            return;
                        // A comment appended now is rewritten in place by the next write, not appended again.
                        state_.event.commentRecord = w.event.commentRecord;
                        // A failed write is told but does not keep the account from being shown.
                        if (!s.ok())
                            SessionPrompter().Show(s.message());
                        viewer_->ShowAccount(*state_.client,
                                             page == console::AccountViewer::Page::Events ? state_.eventNumber : -1);
                        if (page == console::AccountViewer::Page::Quote)
                            viewer_->ShowQuotePages();
                        if (hooks_.accountViewerShown)
                            hooks_.accountViewerShown();
                    };
                });
}

} // namespace korv
