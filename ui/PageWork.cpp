/*
 * Holds the state that a worker running one action shares with the window's thread, under one
 * mutex. The worker records its waits, progress and milestones; the window takes a copy through
 * State() and sends back only a cancel flag, which takes effect when the worker next asks
 * Cancelled() or reports a wait. Reindex calls go to the program's reporter first, before the
 * mutex is taken.
 */
#include "ui/PageWork.h"

#include <chrono>

namespace korv::console {

namespace {

// Only to tell a wait that goes on from one that ended; no date is read from it.
int64_t SteadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A progress file left behind by a stopped station is not waited for longer than the program does.
constexpr int64_t kProgressFileGiveUpMs = 45000;

} // namespace

void TWorkControl::RequestCancel() {
    const std::lock_guard lock(mutex_);
    cancel_ = true;
}

TWorkState TWorkControl::State() const {
    const std::lock_guard lock(mutex_);
    TWorkState s;
    // KeepWaiting never clears wait_, so only its age ends a wait: one last reported 1000 ms ago
    // or more is left out.
    if (wait_ && SteadyMillis() - waitSeenMillis_ < kWaitStaleMillis)
        s.wait = wait_;
    s.done = done_;
    s.total = total_;
    s.cancelRequested = cancel_;
    s.committing = committing_;
    s.partKept = partKept_;
    return s;
}

bool TWorkControl::Cancelled() const {
    const std::lock_guard lock(mutex_);
    return cancel_ && !committing_;
}

void TWorkControl::Progress(int64_t done, int64_t total) {
    const std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
    reindexProgress_ = false;
}

void TWorkControl::Committing() {
    const std::lock_guard lock(mutex_);
    committing_ = true;
}

void TWorkControl::PartKept() {
    const std::lock_guard lock(mutex_);
    partKept_ = true;
}

bool TWorkControl::KeepWaiting(const platform::WaitInfo& w) {
    const std::lock_guard lock(mutex_);
    wait_ = w;
    waitSeenMillis_ = SteadyMillis();
    if (w.reason == platform::WaitInfo::Reason::ProgressFileLeft && w.waitedMillis >= kProgressFileGiveUpMs)
        return false;
    return !cancel_ || committing_;
}

void TWorkControl::ShowReindexPanel(int maximum, int position) {
    program_.ShowReindexPanel(maximum, position);
    const std::lock_guard lock(mutex_);
    // The reindex may use the counters only while they are free (total 0) or already its own. A
    // job standing at 3 of 70 keeps its count, and a later Progress() takes the counters back from
    // the reindex.
    if (total_ == 0 || reindexProgress_) {
        reindexProgress_ = true;
        done_ = position;
        total_ = maximum;
    }
}

void TWorkControl::StepReindexPanel(int delta) {
    program_.StepReindexPanel(delta);
    const std::lock_guard lock(mutex_);
    if (reindexProgress_)
        done_ += delta;
}

void TWorkControl::CloseReindexPanel() {
    program_.CloseReindexPanel();
    const std::lock_guard lock(mutex_);
    if (reindexProgress_)
        done_ = total_ = 0;
    reindexProgress_ = false;
}

int64_t TWorkControl::FirstReportMillis(platform::WaitInfo::Reason) const {
    // The panel names the wait at once.
    return 0;
}

int64_t TWorkControl::NextReportMillis(int64_t lastReportMillis) const {
    return lastReportMillis + kReportEveryMillis;
}

} // namespace korv::console
