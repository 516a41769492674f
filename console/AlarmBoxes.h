// The alarm screen's boxes: parking the event on screen in the pending or work-order box, and the
// boxes' key (key "3" of GENERAL.LCK) that every change of a box holds. While another workstation
// holds the key the screen waits without holding up its window and tries again (boxKeyWait). GUI
// thread; the box work itself runs as a write of the screen (console/AlarmWrites.h).
#pragma once

#include "console/AlarmWrites.h"
#include "platform/Status.h"
#include "store/config/Session.h"

#include <functional>
#include <string>

namespace korv {

struct AlarmEventState;

// While another workstation holds the boxes' key, the screen tries again at this pace.
inline constexpr int kBoxKeyRetryMs = 500;

// The wait for the boxes' key while another workstation holds it.
struct TBoxKeyWait {
    bool waiting = false;
    std::string text; // "<box>: busy on <computer>"
};

// How a park under the boxes' key went: `parked` when the box holds the event (its action may still
// have failed: `status` says so); a full box is Refused.
struct TParkOutcome {
    Status status;
    bool parked = false;
};

class AlarmBoxes {
public:
    // `priorityChart` redraws the main window's chart and pending count. REQUIRES: the references
    // outlive this.
    AlarmBoxes(AlarmEventState& state, AlarmWrites& writes, AlarmCourse& course, const Session& session,
               std::function<void()> priorityChart);

    // Parks the event on screen in box `kind` (1 pending, 2 work order). False when it stays, or
    // (boxKeyWait().waiting) while the box key is awaited: parked once it is taken. True once the
    // park's write has started (the event leaves the page when it has ended).
    bool Park(int kind);
    // Runs `work` holding the boxes' key for box `kind` (off the window's thread, as a write: it
    // touches no widget and only what it was given), then `after` on the window's thread once the
    // key is free again. While another workstation holds the key nothing runs: the screen waits
    // (boxKeyWait()) and tries again with RetryBoxKey until the key is taken or the operator gives up
    // (CancelBoxKeyWait). False, said to the operator, when the key cannot be taken for another
    // reason; false too when a wait or a write is already on.
    bool RunWithBoxKey(int kind, std::function<void()> work, std::function<void()> after = {});
    // One more try while waiting; the work runs when the key is taken.
    void RetryBoxKey();
    // The operator gives up: nothing of the work was done; the key was never this station's.
    void CancelBoxKeyWait();
    const TBoxKeyWait& boxKeyWait() const { return wait_; }

    // On the worker, under the boxes' key: the event written with its resume row and put in the box.
    static TParkOutcome ParkHoldingKey(int kind, TEventWrite& w, int nextRow, const std::string& steps,
                                       const Session& session);

private:
    // One take of the key for the awaited work: runs it when taken, goes on waiting while held.
    bool TryBoxKey();

    AlarmEventState& state_;
    AlarmWrites& writes_;
    AlarmCourse& course_;
    const Session& session_;
    std::function<void()> priorityChart_;
    TBoxKeyWait wait_;
    int waitKind_ = 0;
    std::function<void()> work_;
    std::function<void()> after_;
};

} // namespace korv
