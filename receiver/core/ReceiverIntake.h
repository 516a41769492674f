// The receiver program's build of the event intake.
//
// Decoded lines go to InjectEvents with the receiver's hooks: each progress text goes to the
// observer, each stored event (queued or not) to the notice hook before the next line is taken.
// A frame's lines go in batches of at most kIntakeBatchLines, so a long output is never cut.
//
// Nothing acknowledged is lost and nothing waits without a bound: while the intake runs, a busy
// file is given up after kIntakeBusyWaitMs (and a held lock at its first report), and the lines
// whose events could not be stored, with the stack entries of stored events the stack did not take,
// are kept in order and tried again later (Retry), before any newer line. The caller is warned
// once when work is kept and once when it has all gone in.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/Snapshot.h"
#include "store/config/Config.h"
#include "store/events/EventPrinter.h"
#include "store/intake/EventIntake.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv {

struct TClientRecord;
struct TEventRecord;

inline constexpr int kIntakeBatchLines = 40;
inline constexpr int kIntakeBusyWaitMs = 300;

// Where a later program part sends the notices of a stored event (e-mail, SMS queue, page). Called on
// the receiver's thread right after the event is stored, before the next line is handled.
class EventNoticeHook {
public:
    virtual ~EventNoticeHook() = default;
    // `intake` is the context the event was stored in (the configuration it was judged by, this
    // computer's settings); `client` the account it was stored under; `event.eventNumber` its record
    // number.
    virtual void DispatchEventNotice(const TIntakeContext& intake, const TClientRecord& client,
                                     int32_t clientRecordNumber, const TEventRecord& event) = 0;
};

class ReceiverIntake : public TIntakeHooks {
public:
    struct Callbacks {
        std::function<void(std::string_view)> progress;       // the intake's progress texts
        std::function<void(int port, std::string_view)> warn; // a kept or recovered batch (port 0: the watch)
    };

    // Each call judges its lines by the configuration current in `config` when it starts and spools
    // them through `printing`. REQUIRES: both outlive the intake; used on one thread.
    ReceiverIntake(const TSnapshot<TCompanyConfig>& config, const TPrinting& printing, Callbacks callbacks = {});
    ~ReceiverIntake() override;
    ReceiverIntake(const ReceiverIntake&) = delete;
    ReceiverIntake& operator=(const ReceiverIntake&) = delete;

    // REQUIRES: the hook outlives its use; nullptr sends nothing.
    void SetNoticeHook(EventNoticeHook* hook) { notice_ = hook; }

    // Stores the events of `text` (event lines, each ending with CR) from port `port` (0: the watch).
    // While older work is kept, the lines wait behind it and go in with the next Retry.
    void Inject(int port, const TDateRec& date, const TTimeRec& time, std::string_view text, std::string_view suffix);
    // Tries the kept work again, oldest first; true when nothing is kept any more.
    bool Retry();
    bool HasKeptWork() const { return !kept_.empty() || !unpushed_.empty(); }
    // Lines kept whose events are not yet stored.
    size_t keptLines() const;

    // True when the stack file holds an entry that waits for an operator (event number 0 or more,
    // date not in the empty year 1980).
    static bool HasWaitingEvents();

    // TIntakeHooks
    void ShowProgress(std::string_view text) override;
    void EventStored(const TEventRecord& event, const TClientRecord& client, int32_t clientRecordNumber) override;
    void LineFailed(std::string_view line, const Status& why) override;

private:
    struct Batch {
        int port = 0;
        TDateRec date;
        TTimeRec time;
        std::vector<std::string> lines; // without their CR
        std::string suffix;
    };
    // Runs kept work; false when something had to be kept again.
    bool Drain();
    bool PushUnpushed();
    void Warn(int port, const std::string& text);

    const TSnapshot<TCompanyConfig>& config_;
    const TPrinting& printing_;
    Callbacks callbacks_;
    EventNoticeHook* notice_ = nullptr;
    const TIntakeContext* running_ = nullptr; // the context of the InjectEvents call under way
    // Lines of the running call whose event could not be stored, with why.
    std::vector<std::pair<std::string, Status>> failures_;
    std::deque<Batch> kept_;
    std::vector<TStackPush> unpushed_;
    int unpushedPort_ = 0;
    std::string lastFailure_;
    bool warned_ = false;
    int warnedPort_ = 0;
};

} // namespace korv
