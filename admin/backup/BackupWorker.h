// The backup thread: one run at a time on a thread of its own (backup_thread). The program's main
// thread starts it and reads running() to refuse the exits; the run never waits on the main thread:
// its observer and its end are told from the run's thread, and a program with windows hands them
// over to its GUI thread with queued calls.
#pragma once

#include "admin/backup/BackupRun.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korv::backup {

class TBackupWorker {
public:
    using Done = std::function<void(const TBackupResult& result)>;

    TBackupWorker() = default;
    // Waits for a run that still goes on (the program ends only after its backup).
    ~TBackupWorker();
    TBackupWorker(const TBackupWorker&) = delete;
    TBackupWorker& operator=(const TBackupWorker&) = delete;

    // Starts a run of `job` and returns at once; false when a run is going on. `observer` (when
    // given) and `done` are called on the run's thread; `done` last, after the end event is stored.
    // REQUIRES: `observer` outlives the run.
    bool Start(TBackupJob job, BackupObserver* observer, Done done);

    // BackupRunning: from Start until the run's end (after `done`).
    bool running() const { return running_.load(); }

    // Waits up to `timeoutMs` (negative: without a bound) for the run to end; true when none runs.
    bool Wait(int timeoutMs = -1);

private:
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
};

} // namespace korv::backup
