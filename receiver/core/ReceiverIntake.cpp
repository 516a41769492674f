#include "receiver/core/ReceiverIntake.h"

#include "receiver/core/BoundedWaits.h"
#include "store/base/FileAccess.h"
#include "store/events/EventStack.h"

#include <cstdio>

namespace korv {

namespace {

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last CR is no line.
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', start)) {
        lines.emplace_back(text.substr(start, cr - start));
        start = cr + 1;
    }
    return lines;
}

} // namespace

ReceiverIntake::ReceiverIntake(const TSnapshot<TCompanyConfig>& config, const TPrinting& printing, Callbacks callbacks)
    : config_(config), printing_(printing), callbacks_(std::move(callbacks)) {}

ReceiverIntake::~ReceiverIntake() = default;

size_t ReceiverIntake::keptLines() const {
    size_t n = 0;
    for (const Batch& b : kept_)
        n += b.lines.size();
    return n;
}

void ReceiverIntake::Inject(int port, const TDateRec& date, const TTimeRec& time, std::string_view text,
                            std::string_view suffix) {
    Batch b;
    b.port = port;
    b.date = date;
    b.time = time;
    b.lines = SplitLines(text);
    b.suffix = std::string(suffix);
    if (b.lines.empty())
        return;
    const bool olderKept = HasKeptWork();
    kept_.push_back(std::move(b));
    if (!olderKept)
        (void)Drain(); // what does not go in stays kept, for Retry
}

bool ReceiverIntake::Retry() {
    if (!HasKeptWork())
        return true;
    return Drain();
}

void ReceiverIntake::Warn(int port, const std::string& text) {
    if (callbacks_.warn)
        callbacks_.warn(port, text);
}

bool ReceiverIntake::PushUnpushed() {
    if (unpushed_.empty())
        return true;
    // An entry the stack drops (a repetition) is judged as on its first push: nothing to keep.
    const Status s = PushStackEntries(unpushed_, *config_.Get());
    if (!s.ok()) {
        lastFailure_ = s.message();
        return false;
    }
    unpushed_.clear();
    return true;
}

bool ReceiverIntake::Drain() {
    BoundedStoreWaits waits(kIntakeBusyWaitMs);
    const std::shared_ptr<const TCompanyConfig> config = config_.Get();
    const TIntakeContext intake{*config, printing_, *this};
    bool ok = PushUnpushed();
    while (ok && !kept_.empty()) {
        Batch& b = kept_.front();
        const size_t n = std::min<size_t>(b.lines.size(), kIntakeBatchLines);
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += b.lines[i] + "\r";
        b.lines.erase(b.lines.begin(), b.lines.begin() + static_cast<std::ptrdiff_t>(n));
        failures_.clear();
        TIntakeReport report;
        running_ = &intake;
        InjectEvents(intake, b.date, b.time, text, b.suffix, &report);
        running_ = nullptr;

        std::vector<std::string> again;
        for (auto& [line, why] : failures_) {
            if (WorthRetrying(why)) {
                again.push_back(line);
                lastFailure_ = why.message();
            }
        }
        failures_.clear();
        if (!report.unpushed.empty()) {
            unpushed_.insert(unpushed_.end(), report.unpushed.begin(), report.unpushed.end());
            unpushedPort_ = b.port;
            if (lastFailure_.empty())
                lastFailure_ = "the event stack could not be updated";
            ok = false;
        }
        if (!again.empty()) {
            b.lines.insert(b.lines.begin(), again.begin(), again.end());
            ok = false;
        }
        if (b.lines.empty())
            kept_.pop_front();
        if (!ok) {
            if (!warned_) {
                warned_ = true;
                warnedPort_ = !kept_.empty() ? kept_.front().port : unpushedPort_;
                Warn(warnedPort_, "Events kept, trying again: " + lastFailure_);
            }
            return false;
        }
    }
    if (ok && warned_) {
        warned_ = false;
        lastFailure_.clear();
        Warn(warnedPort_, "Kept events stored");
    }
    return ok;
}

bool ReceiverIntake::HasWaitingEvents() {
    TEventStack stack;
    if (!ReadEventStack(stack))
        return false;
    auto waiting = [](const TEventStackEntry& e) {
        if (e.eventNumber < 0)
            return false;
        TDateRec date;
        TTimeRec time;
        UnpackDateTime(date, time, e.dateTime);
        return date.year != 1980;
    };
    for (const auto& e : stack.entries)
        if (waiting(e))
            return true;
    for (const auto& e : stack.kept)
        if (waiting(e))
            return true;
    return false;
}

void ReceiverIntake::ShowProgress(std::string_view text) {
    if (callbacks_.progress)
        callbacks_.progress(text);
}

void ReceiverIntake::EventStored(const TEventRecord& event, const TClientRecord& client, int32_t clientRecordNumber) {
    if (notice_ && running_)
        notice_->DispatchEventNotice(*running_, client, clientRecordNumber, event);
}

void ReceiverIntake::LineFailed(std::string_view line, const Status& why) {
    // The stack's own failure comes back in the report, with the entries to push again.
    if (line == "(stack)")
        return;
    failures_.emplace_back(std::string(line), why);
    TIntakeHooks::LineFailed(line, why);
}

} // namespace korv
