// A page's report written while the alarm screen is shown waits for the screen to go before it is
// handed to its viewer, so that no report comes in front of the alarm the operator is taking. The
// page's wait panel stays meanwhile; its Cancel hands over at once (the page then shows nothing).
#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace korv::ui {

class TAfterAlarmScreen final : public QObject {
public:
    // `alarmScreenShown` is asked each time (unset, or answering false: the screen is not in the way).
    TAfterAlarmScreen(QObject* parent, std::function<bool()> alarmScreenShown);

    // Runs `handOver` now, or once the alarm screen is not shown. One hand-over at a time: a page
    // starts no second report while the first waits (Waiting).
    void Run(std::function<void()> handOver);
    bool Waiting() const { return static_cast<bool>(pending_); }
    // The waiting hand-over runs now; nothing when none waits.
    void Now();

private:
    bool Shown() const;

    const std::function<bool()> shown_;
    QTimer* const timer_;
    std::function<void()> pending_;
};

} // namespace korv::ui
