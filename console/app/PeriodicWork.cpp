#include "console/app/PeriodicWork.h"

#include "platform/Services.h"

#include <QDeadlineTimer>
#include <QThread>

#include <utility>

namespace korv::app {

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
    control_ = std::make_unique<console::TWorkControl>(program_);
    console::TWorkControl* control = control_.get();
    thread_ = QThread::create([this, control, job = std::move(job)] {
        const platform::ScopedWaitReporter reports(*control);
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
    if (Finish finish = std::exchange(finish_, nullptr))
        finish();
    if (std::exchange(turnMissed_, false) && !ended_ && again_)
        again_();
}

} // namespace korv::app
