// What every report writer is handed besides its filters: the report's cancel flag and a yield hook.
//
// A writer calls Yield() between its records (accounts, event blocks, events). The hook lets the
// caller keep its program usable while the report runs: a program with windows processes its
// pending events there, which is how a Cancel click reaches the flag. Calls are thinned out so that
// a report of millions of events does not spend its time in the hook: the hook runs at most once
// per interval (50 ms by default), and always on the first call.
//
// A writer also says how far it has gone (Progress: done of total, in its own units: accounts or
// events); the hook reads it (progress()) to show it. A report run off the window's thread hands it
// on to its page's panel there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace korv {

class ReportContext {
public:
    ReportContext() = default;
    explicit ReportContext(std::function<void()> yield, std::chrono::milliseconds interval = kDefaultInterval)
        : interval_(interval) {
        if (yield)
            yield_ = [yield = std::move(yield)](ReportContext&) { yield(); };
    }
    // A hook that reads the context: its progress, and cancels it from elsewhere (a page's Cancel).
    explicit ReportContext(std::function<void(ReportContext&)> yield,
                           std::chrono::milliseconds interval = kDefaultInterval)
        : yield_(std::move(yield)), interval_(interval) {}
    ReportContext(const ReportContext&) = delete;
    ReportContext& operator=(const ReportContext&) = delete;

    static constexpr std::chrono::milliseconds kDefaultInterval{50};

    // The flag the report file is opened with; set from the Cancel button (any thread).
    std::atomic<bool>& cancelFlag() { return cancelled_; }
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void Cancel() { cancelled_.store(true); }
    // A new report clears the flag before it starts.
    void Reset() { cancelled_.store(false); }

    // Runs the hook when its interval has passed; true when the report is to go on (not cancelled).
    bool Yield();

    // The writer's progress, read by the hook on the writer's thread.
    void Progress(int64_t done, int64_t total) {
        done_ = done;
        total_ = total;
    }
    int64_t done() const { return done_; }
    int64_t total() const { return total_; }

    // How many times the hook ran (the tests' and the benchmark's figure).
    long yields() const { return yields_; }

private:
    std::atomic<bool> cancelled_{false};
    std::function<void(ReportContext&)> yield_;
    std::chrono::milliseconds interval_ = kDefaultInterval;
    std::chrono::steady_clock::time_point last_{};
    bool started_ = false;
    long yields_ = 0;
    int64_t done_ = 0;
    int64_t total_ = 0;
};

// The hook of a report a page's job writes off the window's thread (console::TWorkControl, or anything
// with Progress(done, total) and Cancelled()): its progress goes to the job's panel, and the job's
// Cancel stops it. REQUIRES: `job` outlives the report.
template <class Job> std::function<void(ReportContext&)> FollowedBy(Job& job) {
    return [&job](ReportContext& report) {
        job.Progress(report.done(), report.total());
        if (job.Cancelled())
            report.Cancel();
    };
}

} // namespace korv
