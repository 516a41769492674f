// The periodic tasks' store work off the window's thread: a supervision pass that raises thousands of
// late alarms works for a good part of a second, and one that meets a file another station holds
// waits as long as it is held; meanwhile the window serves alarms (its clock, its timers, the alarm
// screen). The job runs on a worker thread whose waits report to a TWorkControl (ui/PageWork.h), the
// control of the pages' actions off the window's thread, and are told to the program's reporter as
// its own long waits are; what the job hands back runs on the window's thread once it has ended.
//
// One job at a time: a turn that comes while one runs is not run beside it, nor lost: once the job
// has ended and its closure has run, `again` is called (once for any number of such turns). At the
// program's end EndNow lets the job finish: its waits are given up after a moment, so every store call
// either completes or fails with nothing written, and the caller goes on only once it has ended.
//
// The job touches no QObject and nothing of the windows: it gets copies of what it needs.
#pragma once

#include "ui/PageWork.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QThread;

namespace korv::app {

class PeriodicWork {
public:
    // What runs on the window's thread once the job has ended.
    using Finish = std::function<void()>;
    // The job, on the worker thread.
    using Job = std::function<Finish()>;

    // How long EndNow lets the job's waits go on before they give up (as the program's own end does).
    static constexpr int64_t kEndGraceMillis = 3000;

    // `program` keeps the reindex panel (REQUIRES: it outlives this). Made on the window's thread.
    PeriodicWork(platform::WaitReporter& program, std::function<void()> again);
    // EndNow.
    ~PeriodicWork();
    PeriodicWork(const PeriodicWork&) = delete;
    PeriodicWork& operator=(const PeriodicWork&) = delete;

    // Starts `job` on a worker thread; false when one runs (the turn is then remembered for `again`)
    // or after EndNow.
    bool Start(Job job);
    bool Running() const { return thread_ != nullptr; }
    // The program ends: no job starts any more; a running one is waited for, its waits given up once
    // kEndGraceMillis have gone by; its closure and `again` do not run.
    void EndNow();

private:
    class ToldWaits;

    void Ended();

    platform::WaitReporter& program_;
    const std::function<void()> again_;
    // The window's thread's end of the worker's signals.
    QObject receiver_;
    std::unique_ptr<console::TWorkControl> control_;
    QThread* thread_ = nullptr;
    // Set by the job's thread before it ends; read once it has.
    Finish finish_;
    bool turnMissed_ = false;
    bool ended_ = false;
};

} // namespace korv::app
