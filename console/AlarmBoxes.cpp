#include "console/AlarmBoxes.h"

#include "console/AlarmEventState.h"
#include "console/BoxPage.h"
#include "platform/KillPoints.h"
#include "platform/Services.h"
#include "store/base/LockFiles.h"
#include "store/events/EventBoxes.h"
#include "store/events/Periods.h"
#include "store/events/StackJournal.h"
#include "store/text/LangueTable.h"

#include <memory>

namespace korv {

namespace {

platform::Prompter& BoxPrompter() {
    return *platform::CurrentServices().prompter;
}

bool IsInBox(int kind, int32_t eventNumber, std::string_view period) {
    TPendingBox box;
    if (!ReadPendingBox(box, kind).ok())
        return false;
    for (int i = 0; i < box.Count(); ++i) {
        const TPendingItem& item = box.items[static_cast<size_t>(i)];
        if (item.eventNumber == eventNumber && MakePeriodName(item.event.date) == period)
            return true;
    }
    return false;
}

} // namespace

AlarmBoxes::AlarmBoxes(AlarmEventState& state, AlarmWrites& writes, AlarmCourse& course, const Session& session,
                       std::function<void()> priorityChart)
    : state_(state), writes_(writes), course_(course), session_(session), priorityChart_(std::move(priorityChart)) {}

bool AlarmBoxes::Park(int kind) {
    AlarmWrites::Guard guard(writes_);
    if (writes_.writing() || !state_.eventOnScreen || state_.eventNumber < 0 || wait_.waiting)
        return false;
    if (IsPendingBoxFull(kind)) {
        BoxPrompter().Beep();
        BoxPrompter().Show(CurrentLangue()->TxtPendingBoxIsFull.view());
        return false;
    }
    state_.CommitComment();
    struct Parked {
        TEventWrite write;
        TParkOutcome outcome;
    };
    auto parked = std::make_shared<Parked>();
    parked->write = writes_.Copy(state_);
    const bool started = RunWithBoxKey(
        kind,
        [kind, parked, nextRow = state_.nextRow, steps = state_.steps, &session = session_] {
            parked->outcome = ParkHoldingKey(kind, parked->write, nextRow, steps, session);
            // Parked, it is another station's to take from the box.
            if (parked->outcome.parked)
                ReleaseLock(kEventLockFile, EventStackKey(parked->write.clientRecord));
        },
        [this, parked] {
            if (parked->write.eventNumber == state_.eventNumber)
                state_.event.commentRecord = parked->write.event.commentRecord;
            const Status& s = parked->outcome.status;
            if (s.IsRefused())
                BoxPrompter().Beep(); // the box is full
            if (!s.ok() && !s.message().empty())
                writes_.Tell(s.message());
            if (!parked->outcome.parked)
                return; // the event stays on screen, its account's key held
            course_.Left();
        });
    // Parked on the spot (no runner), the outcome is known already.
    return started && (writes_.writing() || parked->outcome.parked);
}

TParkOutcome AlarmBoxes::ParkHoldingKey(int kind, TEventWrite& w, int nextRow, const std::string& steps,
                                        const Session& session) {
    // The row reached goes in front of the step codes, so that the procedure resumes there.
    std::string resume(1, static_cast<char>(nextRow + 1));
    resume += steps;
    w.event.procedure = resume;
    AlarmWrites::CoverStored(w);
    TParkOutcome out;
    out.status = AlarmWrites::WriteKept(w);
    if (out.status.ok()) {
        out.status = AddToPendingBox(w.event, w.eventNumber, kind, session);
        platform::KillPoint("alarm.parked");
    }
    // The box may hold the event although its action could not be logged: then it is parked.
    out.parked = out.status.ok() || IsInBox(kind, w.eventNumber, MakePeriodName(w.event.date));
    // In its box it needs no record (killed just before this, the next stack update finds it boxed).
    if (out.parked && w.journal)
        w.journal->Settle();
    w.event.procedure = "";
    return out;
}

bool AlarmBoxes::RunWithBoxKey(int kind, std::function<void()> work, std::function<void()> after) {
    AlarmWrites::Guard guard(writes_);
    if (wait_.waiting || writes_.writing())
        return false;
    waitKind_ = kind;
    work_ = std::move(work);
    after_ = std::move(after);
    return TryBoxKey();
}

void AlarmBoxes::RetryBoxKey() {
    if (!wait_.waiting)
        return;
    AlarmWrites::Guard guard(writes_);
    TryBoxKey();
}

void AlarmBoxes::CancelBoxKeyWait() {
    if (!wait_.waiting)
        return;
    wait_ = TBoxKeyWait();
    work_ = nullptr;
    after_ = nullptr;
    // Esc asked to leave after parking: the event stays, and so does the operator.
    state_.leaveAfterSave = false;
}

bool AlarmBoxes::TryBoxKey() {
    TLockEntry holder;
    const LockTake t = TakeLock(kGeneralLockFile, kLockKeyBoxes, session_.LockOwner(), &holder);
    if (t == LockTake::Held) {
        wait_.waiting = true;
        wait_.text = BoxBusyText(waitKind_, holder.computerName);
        return false;
    }
    wait_ = TBoxKeyWait();
    std::function<void()> work = std::move(work_);
    std::function<void()> after = std::move(after_);
    work_ = nullptr;
    after_ = nullptr;
    if (t != LockTake::Taken) {
        state_.leaveAfterSave = false;
        BoxPrompter().Beep();
        BoxPrompter().Show(t == LockTake::TableFull ? LockTableFullMessage(kGeneralLockFile, kLockKeyBoxes)
                                                    : BoxCaption(waitKind_) + ": the box cannot be opened");
        return false;
    }
    const bool started = writes_.Run(BoxCaption(waitKind_), [work = std::move(work), after = std::move(after), this]() {
        if (work)
            work();
        ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
        return std::function<void()>([this, after] {
            // The box may have changed: the main window's pending count reads it again now, not at
            // its next refresh (it showed the count from before the park or the take back until then).
            if (priorityChart_)
                priorityChart_();
            if (after)
                after();
        });
    });
    // Not started (another write of the screen runs): the key goes back at once.
    if (!started)
        ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
    return started;
}

} // namespace korv
