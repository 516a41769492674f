// The alarm screen's writes and the journal of its event.
//
// Every store write of the screen (the close, the park and the boxes' work, the follow-up and delay,
// the row's action, the comment written before the viewer shows the account) runs through the
// runner (the screen's page job), off the window's thread, on copies of what it writes: it may wait
// for a file another station holds or for another station's reindex. Meanwhile writing() is true:
// the account's key stays held, the poll takes nothing, the commands that write are refused and the
// event stays on the page until the write has ended; then its outcome is shown and the screen goes
// on as it would have at once.
//
// The event on screen is recorded in a stack journal of this program (store/events/StackJournal.h)
// from its take until it is written closed, is in its box or back on the stack: a program killed
// meanwhile (on screen, or while its write waits) leaves it to the next stack update, which queues it
// again unless its stored record shows the close written, or its follow-up file or a box holds it.
// An event taken out of turn comes with its journal, recorded before the take claimed it.
#pragma once

#include "platform/Status.h"
#include "store/events/EventRecord.h"
#include "store/events/EventStack.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korv {

class TStackJournal;
struct AlarmEventState;

// What a write of the event on screen works on, off the window's thread: copies.
struct TEventWrite {
    TEventRecord event;
    TCommentBlock comment;
    int32_t eventNumber = -1;
    int32_t clientRecord = -1;
    // The record of the event on screen.
    std::shared_ptr<TStackJournal> journal;
};

// The stack entry that queues the event of `w` again.
TEventStackEntry StackEntryOf(const TEventWrite& w);

// Where the parts of the session hand the event back once a write of theirs has ended.
class AlarmCourse {
public:
    // After a close was written: on failure `failed` and the message (the event stays, its key
    // held); otherwise the service ticket, the page emptied and the next event.
    virtual void Closed(const TEventWrite& w, const Status& s, const std::function<void()>& failed = {}) = 0;
    // The event left the screen (parked): the page emptied, then the next event or the manual page.
    virtual void Left() = 0;

protected:
    virtual ~AlarmCourse() = default;
};

class AlarmWrites {
public:
    // Runs a write off the window's thread (see AlarmSession::Hooks::runWrite); none: on the spot.
    using Runner = std::function<bool(std::string what, std::function<std::function<void()>()> write)>;

    explicit AlarmWrites(Runner runner) : runner_(std::move(runner)) {}

    // Marks a call of the session for its length (calls nest).
    class Guard {
    public:
        explicit Guard(AlarmWrites& w) : w_(w) { ++w_.working_; }
        ~Guard() { --w_.working_; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        AlarmWrites& w_;
    };

    bool working() const { return working_ > 0; }
    bool writing() const { return writing_; }
    bool ending() const { return ending_; }
    // The program ends: what a write's end has to say goes to the station's notices.
    void BeginEnd() { ending_ = true; }

    // Runs `write` through the runner (writing() meanwhile), then the closure it returns here under
    // a Guard. False when it could not start.
    bool Run(std::string what, std::function<std::function<void()>()> write);
    // A write's outcome for the operator: a box, or a notice once the program ends.
    void Tell(const std::string& message) const;

    // The event on screen with its comment block, and its journal (made on the first copy).
    TEventWrite Copy(const AlarmEventState& state);
    // The event's journal: null without one. While a write runs its worker alone uses it.
    void Adopt(std::shared_ptr<TStackJournal> journal) { journal_ = std::move(journal); }
    // Settled by the write that took the event away; one that was not is let go, for the next stack
    // update to queue.
    void Forget() { journal_.reset(); }

    // On the worker: the event and its comment written, its journal settled, then its account's
    // key released.
    static Status WriteClosed(TEventWrite& w);
    // On the worker, before a write: an event not recorded yet (taken out of turn, made by hand) is
    // recorded as it is stored.
    static void CoverStored(TEventWrite& w);
    // On the worker: the event written as one that stays this screen's (the comment before the
    // dossier, the park before the box, the write before the stack), its new image recorded first.
    static Status WriteKept(TEventWrite& w);
    // On the worker, before the closing delay of `partition` is written for the event of `w`: its
    // record says so, so that a screen killed before the close leaves the event queued, not put off.
    static Status RecordClosingDelay(TEventWrite& w, int partition);

private:
    Runner runner_;
    std::shared_ptr<TStackJournal> journal_;
    int working_ = 0;
    bool writing_ = false;
    bool ending_ = false;
};

} // namespace korv
