// The receiver program's build of the event intake.
//
// The core hands it the lines of its receive journal (ReceiveJournal.h), oldest first, a batch at a
// time; each batch goes through InjectEvents with the receiver's hooks: each step shows its progress
// text, each event's number reaches the journal before the event is written, each stored event
// (queued or not) goes to the notice hook once the batch's events are written, in line order. What became of each line
// comes back to the core, which keeps in the journal what could not be stored.
//
// Nothing waits: while a batch runs, a busy file or a key held by another computer is tried once
// (kIntakeBusyWaitMs), so that the ports are served and acknowledged between tries; the journal
// already holds the lines. What a held file kept from being done stays in the journal and is done on
// a later try, in arrival order:
//  - a line whose event could not be stored keeps the lines after it from being stored before it;
//  - a stored line whose last-100 entry or activity byte could not be written keeps its journal line
//    (no 'D'): the next try reads its event back and does only those, the last-100 entry put once
//    whatever a killed program wrote before, and before the entries of the lines after it.
// The stack entries of stored events that the stack did not take are kept and pushed again, ahead of
// the next batch's in the same update of the stack, or alone (PushUnpushed) when no line waits: a held
// stack keeps back only the entries, never the lines. Their own journal covers them if the program
// stops first; the journals that stopped programs left are pushed by the first update that succeeds.
#pragma once

#include "platform/Status.h"
#include "receiver/core/ReceiveJournal.h"
#include "receiver/core/RepeatedNotice.h"
#include "store/base/DateTime.h"
#include "store/base/Snapshot.h"
#include "store/config/Config.h"
#include "store/events/EventPrinter.h"
#include "store/intake/EventIntake.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

struct TClientRecord;
struct TEventRecord;

inline constexpr int kIntakeBatchLines = 40;
inline constexpr int kIntakeBusyWaitMs = 0;

// The text the receiver window shows for a step of the intake ("Add Event", ...).
std::string IntakeProgressText(const TIntakeProgress& progress);

// Where a later program part sends the notices of a stored event (e-mail, SMS queue, page). Called on
// the receiver's thread once the event is written (a batch's events are written together).
class EventNoticeHook {
public:
    virtual ~EventNoticeHook() = default;
    // `intake` is the context the event was stored in (the configuration it was judged by, this
    // computer's settings); `client` the account it was stored under; `event.eventNumber` its record
    // number.
    virtual void DispatchEventNotice(const TIntakeContext& intake, const TClientRecord& client,
                                     int32_t clientRecordNumber, const TEventRecord& event) = 0;
    // An event found stored by a program that stopped before its line left the journal: its notices
    // may never have been recorded.
    virtual void EventStoredBefore(const TIntakeContext& /*intake*/, const TEventRecord& /*event*/) {}
    // The end of a batch: what the notices recorded must be durable before the lines leave the
    // journal. A failure keeps the batch's stored lines in the journal (ListsLater) until a later
    // try makes them durable.
    virtual Status NoticesDurable() { return Status::OK(); }
};

// What became of a line of a batch.
enum class LineFate {
    Stored,     // stored, or nothing to store: it leaves the journal
    Again,      // not stored, for a cause that goes away (a busy or unreadable file): tried again soon
    Refused,    // not stored, for a cause that stays until someone mends it (no permission, a damaged
                // file): kept in the journal, told, tried again now and then and at the next start
    ListsLater, // stored, but a busy file kept its last-100 entry or activity byte back: the line
                // stays in the journal for those (its frame may be acknowledged: the event is there)
};

// The fate of a line whose event could not be stored for `why`.
LineFate FateOf(const Status& why);

class ReceiverIntake : public TIntakeHooks {
public:
    using ProgressSink = std::function<void(std::string_view)>;

    // Each batch is judged by the configuration current in `config` when it starts and spooled
    // through `printing`. REQUIRES: both outlive the intake; used on one thread.
    ReceiverIntake(const TSnapshot<TCompanyConfig>& config, const TPrinting& printing, ProgressSink progress = {});
    ~ReceiverIntake() override;
    ReceiverIntake(const ReceiverIntake&) = delete;
    ReceiverIntake& operator=(const ReceiverIntake&) = delete;

    // REQUIRES: the hook outlives its use; nullptr sends nothing.
    void SetNoticeHook(EventNoticeHook* hook) { notice_ = hook; }
    // The journal whose lines are stored: each event's 'N' record goes there. nullptr: none.
    void SetJournal(ReceiveJournal* journal) { journal_ = journal; }

    // Stores `lines` as one batch (a line already stored by a program that stopped is not stored
    // again); `fates` receives one fate a line, `why` the reason of the last one not stored.
    // A busy file is given up after `busyWaitMs`.
    void Store(std::span<const TJournalLine> lines, std::vector<LineFate>* fates, Status* why,
               int busyWaitMs = kIntakeBusyWaitMs);
    // Pushes the entries kept from a stack update that failed, the oldest first, at most about `most`
    // of them (whole batches: a batch's stack journal goes once all its entries are on the stack);
    // true when none are kept.
    bool PushUnpushed(Status* why = nullptr, int busyWaitMs = kIntakeBusyWaitMs, size_t most = SIZE_MAX);
    bool HasUnpushed() const { return !unpushed_.empty() || journalsOwed_; }
    size_t unpushedCount() const { return unpushed_.size(); }

    // True when the stack file holds an entry that waits for an operator (event number 0 or more,
    // date not in the empty year 1980).
    static bool HasWaitingEvents();

    // TIntakeHooks
    void Progress(const TIntakeProgress& progress) override;
    Status EventNumbered(size_t line, const TEventRecord& event) override;
    void EventStored(const TEventRecord& event, const TClientRecord& client, int32_t clientRecordNumber) override;
    void LineFailed(std::string_view line, const Status& why) override;
    // Told once a minute by kind (the spool line, the last-100 list, ...) with the count of the
    // others, not once an event: a held file fails the same step for every line.
    void StepFailed(std::string_view what, const Status& why) override;
    // Says the counts still held (at stop).
    void FlushNotices() { stepNotices_.Flush(); }

private:
    const TSnapshot<TCompanyConfig>& config_;
    const TPrinting& printing_;
    ProgressSink progress_;
    EventNoticeHook* notice_ = nullptr;
    ReceiveJournal* journal_ = nullptr;
    const TIntakeContext* running_ = nullptr; // the context of the InjectEvents call under way
    std::vector<uint64_t> runningSeqs_;       // the journal lines of that call, by place (0: stored before)
    bool waitingLine_ = false;                // a line of that call waits for a held file
    std::vector<TStackPush> unpushed_;
    // The journals that stopped programs let go of wait to be pushed: owed from the start until an
    // update of the stack succeeds.
    bool journalsOwed_ = true;
    RepeatedNotice stepNotices_;
};

} // namespace korv
