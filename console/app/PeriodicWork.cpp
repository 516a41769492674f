/*
 * Runs one job at a time on a worker thread and brings its result back to the window's thread.
 * Start creates the thread, the job leaves a closure in finish_, and the queued finished signal
 * leads to Ended, which joins the thread and runs that closure. EndNow joins the thread itself and
 * drops the closure. finish_ needs no lock because the window's thread touches it only before the
 * start or after wait() has returned.
 */
#include "console/app/PeriodicWork.h"

#include "platform/Services.h"

#include <QDeadlineTimer>
#include <QThread>

#include <string>
#include <utility>

namespace korv::app {

// The worker's waits: given up as its control says (at the program's end), and told to the program's
// reporter at that reporter's own pace, as the program's long waits are (lines on standard error):
// nothing else shows that the periodic work waits for another station.
class PeriodicWork::ToldWaits final : public platform::WaitReporter {
public:
    ToldWaits(console::TWorkControl& control, platform::WaitReporter& program) : control_(control), program_(program) {}
    bool KeepWaiting(const platform::WaitInfo& w) override {
        const bool keep = control_.KeepWaiting(w);
        // A new start time, resource or key means another wait, so the threshold starts over
        // instead of keeping the late one of the wait before.
        if (w.sinceMillis != since_ || w.resource != resource_ || w.key != key_) {
            since_ = w.sinceMillis;
            resource_ = w.resource;
            key_ = w.key;
            nextTold_ = program_.FirstReportMillis(w.reason);
        }
        // The program's answer is discarded: the control alone decides. With thresholds of 2000
        // and then 5000, calls at 1900, 2100 and 3000 are told once, at 2100.
        if (keep && w.waitedMillis >= nextTold_) {
            (void)program_.KeepWaiting(w);
            nextTold_ = program_.NextReportMillis(nextTold_);
        }
        return keep;
    }
    int64_t FirstReportMillis(platform::WaitInfo::Reason reason) const override {
        return control_.FirstReportMillis(reason);
    }
    int64_t NextReportMillis(int64_t last) const override { return control_.NextReportMillis(last); }
    void ShowReindexPanel(int maximum, int position) override { control_.ShowReindexPanel(maximum, position); }
    void StepReindexPanel(int delta) override { control_.StepReindexPanel(delta); }
    void CloseReindexPanel() override { control_.CloseReindexPanel(); }

private:
    console::TWorkControl& control_;
    platform::WaitReporter& program_;
    int64_t since_ = -1;
    std::string resource_;
    std::string key_;
    int64_t nextTold_ = 0;
};

PeriodicWork::PeriodicWork(platform::WaitReporter& program, std::function<void()> again)
    : program_(program), again_(std::move(again)) {}

PeriodicWork::~PeriodicWork() {
    EndNow();
}

bool PeriodicWork::Start(Job job) {
    if (ended_)
        return false;
    if (thread_) {
        turnMissed_ = true;
        return false;
    }
    finish_ = nullptr;
    // Replaced only when no thread runs, so the raw pointer the job captures stays valid until it
    // ends.
    control_ = std::make_unique<console::TWorkControl>(program_);
    console::TWorkControl* control = control_.get();
    thread_ = QThread::create([this, control, job = std::move(job)] {
        ToldWaits waits(*control, program_);
        const platform::ScopedWaitReporter reports(waits);
        finish_ = job();
    });
    QObject::connect(
        thread_, &QThread::finished, &receiver_, [this] { Ended(); }, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void PeriodicWork::EndNow() {
    ended_ = true;
    if (!thread_)
        return;
    thread_->disconnect(&receiver_);
    if (!thread_->wait(QDeadlineTimer(kEndGraceMillis))) {
        control_->RequestCancel();
        thread_->wait();
    }
    delete thread_;
    thread_ = nullptr;
    finish_ = nullptr;
}

void PeriodicWork::Ended() {
    // Already ended by EndNow.
    if (!thread_)
        return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    // finish_ is emptied and thread_ is null before the closure runs, so the closure may itself
    // call Start.
    if (Finish finish = std::exchange(finish_, nullptr))
        finish();
    // Cleared before the call, so that a turn missed during again_ is kept.
    if (std::exchange(turnMissed_, false) && !ended_ && again_)
        again_();
}

} // namespace korv::app
