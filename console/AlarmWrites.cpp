/*
 * Moves the store writes of the event on screen off the window's thread and keeps its journal in
 * step with them. Copy makes a snapshot that shares the journal by pointer, Run hands the job to
 * the runner, and the closure the job returns ends the writing state before the outcome is
 * handled. The static functions work on the snapshot alone and differ in when they record, write
 * and settle.
 */
#include "console/AlarmWrites.h"

#include "console/AlarmEventState.h"
#include "platform/KillPoints.h"
#include "platform/Services.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "store/events/StackJournal.h"

#include <algorithm>

namespace korv {

namespace {

void NoticeJournal(const Status& s) {
    if (!s.ok())
        platform::CurrentServices().notices->Notice("the alarm screen's event is not recorded: " + s.message());
}

} // namespace

// The priority becomes one digit character, capped at 9: priority 3 gives '3' and priority 12
// gives '9'.
TEventStackEntry StackEntryOf(const TEventWrite& w) {
    TEventStackEntry entry;
    entry.eventNumber = w.eventNumber;
    entry.clientRecord = w.clientRecord;
    entry.dateTime = PackDateTime(w.event.date, w.event.time);
    entry.delay = 0;
    entry.StackPriority = static_cast<char>('0' + std::min<int>(w.event.priority, 9));
    return entry;
}

// The flag is set before the runner sees the job and cleared before `then` runs, so `then` may
// start another write of its own.
bool AlarmWrites::Run(std::string what, std::function<std::function<void()>()> write) {
    writing_ = true;
    auto job = [this, write = std::move(write)]() -> std::function<void()> {
        std::function<void()> then = write();
        return [this, then = std::move(then)] {
            writing_ = false;
            Guard guard(*this);
            if (then)
                then();
        };
    };
    if (runner_) {
        if (runner_(std::move(what), std::move(job)))
            return true;
        // The job was not started, so its closure will never clear the flag; left set, writing()
        // would stay true.
        writing_ = false;
        return false;
    }
    if (std::function<void()> done = job())
        done();
    return true;
}

void AlarmWrites::Tell(const std::string& message) const {
    if (ending_)
        platform::CurrentServices().notices->Notice("the alarm screen: " + message);
    else
        platform::CurrentServices().prompter->Show(message);
}

TEventWrite AlarmWrites::Copy(const AlarmEventState& state) {
    TEventWrite w;
    w.event = state.event;
    w.comment = state.comment;
    w.eventNumber = state.eventNumber;
    w.clientRecord = state.clientRecordNumber;
    if (!journal_)
        journal_ = std::make_shared<TStackJournal>();
    w.journal = journal_;
    return w;
}

// Only a journal without records is filled here. An event that cannot be read stays unrecorded,
// and the caller goes on with its write.
void AlarmWrites::CoverStored(TEventWrite& w) {
    if (!w.journal || w.journal->HasRecords())
        return;
    TEventRecord stored;
    if (ReadEvent(MakePeriodName(w.event.date), stored, w.eventNumber))
        NoticeJournal(w.journal->Record(StackEntryOf(w), StackDuplicates::Push, stored));
}

Status AlarmWrites::WriteKept(TEventWrite& w) {
    const TEventStackEntry entry = StackEntryOf(w);
    std::shared_ptr<TStackJournal> journal = w.journal;
    // Recorded under the event file's hold: killed before the write, the older image is recorded too.
    return WriteEvent(w.event, w.comment, w.event.account.view(), w.eventNumber,
                      [journal, entry](const TEventRecord& e) {
                          if (journal)
                              NoticeJournal(journal->Record(entry, StackDuplicates::Push, e));
                          // OK even when recording failed: that is told as a notice and does not
                          // hold back the event's write.
                          return Status::OK();
                      });
}

// Unlike WriteKept, a failed record is returned to the caller, and a null journal counts as a
// failure too.
Status AlarmWrites::RecordClosingDelay(TEventWrite& w, int partition) {
    TEventRecord stored;
    if (!w.journal || !ReadEvent(MakePeriodName(w.event.date), stored, w.eventNumber))
        return Status::IOError("the event of account " + w.event.account.str() + " cannot be read");
    return w.journal->Record(StackEntryOf(w), StackDuplicates::Push, stored, partition);
}

Status AlarmWrites::WriteClosed(TEventWrite& w) {
    CoverStored(w);
    // The key stays held until the event is written: no other station takes the account meanwhile.
    Status s = WriteEvent(w.event, w.comment, w.event.account.view(), w.eventNumber);
    // On a failed write the journal stays unsettled and the account's key held, so the event still
    // belongs to this screen.
    if (s.ok()) {
        platform::KillPoint("alarm.closed-written");
        // Killed between the write and this, the event is queued again only when the close left its
        // record as one recorded before (a close that changed nothing): twice rather than lost.
        if (w.journal)
            w.journal->Settle();
        ReleaseLock(kEventLockFile, EventStackKey(w.clientRecord));
    }
    return s;
}

} // namespace korv
