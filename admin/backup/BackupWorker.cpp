/*
 * Runs a backup job on its own thread; mutex_ orders Start, Wait and the thread's last step, and
 * whichever of Start or Wait comes next joins the ended thread.
 */
#include "admin/backup/BackupWorker.h"

#include <chrono>

namespace korv::backup {

TBackupWorker::~TBackupWorker() {
    Wait();
}

bool TBackupWorker::Start(TBackupJob job, BackupObserver* observer, Done done) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_.load())
        return false;
    // The thread of the run before has ended (running_ was cleared at its very end).
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    thread_ = std::thread([this, job = std::move(job), observer, done = std::move(done)]() mutable {
        TBackupRun run(std::move(job), observer);
        const TBackupResult result = run.Run();
        if (done)
            done(result);
        // Cleared under the mutex so that a waiter cannot miss the wake-up, and so that Wait can
        // join while holding the lock: the thread does not lock it again.
        std::lock_guard<std::mutex> endLock(mutex_);
        running_ = false;
        ended_.notify_all();
    });
    return true;
}

bool TBackupWorker::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ended = [this] { return !running_.load(); };
    if (timeoutMs < 0)
        ended_.wait(lock, ended);
    else if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended))
        return false;
    if (thread_.joinable())
        thread_.join();
    return true;
}

} // namespace korv::backup
