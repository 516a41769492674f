/*
 * Holds back a callback while a predicate says the alarm screen is up, asking again on a repeating
 * timer until it is gone or Now is called.
 */
#include "ui/AfterAlarmScreen.h"

#include <QTimer>

#include <utility>

namespace korv::ui {

namespace {
// How often a waiting hand-over looks whether the alarm screen has gone.
constexpr int kLookEveryMs = 100;
} // namespace

TAfterAlarmScreen::TAfterAlarmScreen(QObject* parent, std::function<bool()> alarmScreenShown)
    : QObject(parent), shown_(std::move(alarmScreenShown)), timer_(new QTimer(this)) {
    timer_->setInterval(kLookEveryMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (!Shown())
            Now();
    });
}

bool TAfterAlarmScreen::Shown() const {
    return shown_ && shown_();
}

void TAfterAlarmScreen::Run(std::function<void()> handOver) {
    if (!Shown()) {
        handOver();
        return;
    }
    pending_ = std::move(handOver);
    timer_->start();
}

void TAfterAlarmScreen::Now() {
    timer_->stop();
    // Emptied before the call, so Waiting is already false inside the hand-over and it may start
    // another Run.
    if (std::function<void()> handOver = std::exchange(pending_, {}))
        handOver();
}

} // namespace korv::ui
