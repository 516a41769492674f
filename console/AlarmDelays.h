// The alarm screen's delays and follow-ups: the delay panel (console/DelayPanel.h) closes the event
// on screen with a due time. An event about the partition's schedule gets a closing delay, any other
// a follow-up file after which it comes back with its step codes. The marker is written before the
// close, under the event's journal, so that a screen killed between them loses nothing. GUI thread;
// the writes run as writes of the screen (console/AlarmWrites.h).
#pragma once

#include "console/AlarmWrites.h"
#include "store/config/Session.h"

#include <functional>
#include <string_view>

namespace korv {

struct AlarmEventState;
class DelayPanel;

// The account has a follow-up file (it reads the file).
bool AccountFollowUpWaiting(std::string_view account);

class AlarmDelays {
public:
    // REQUIRES: the references outlive this.
    AlarmDelays(AlarmEventState& state, AlarmWrites& writes, AlarmCourse& course, const Session& session);

    // F6: the delay panel takes the bottom place.
    void ShowDelayPanel();
    // The account on screen has a follow-up file: F6 is then disabled.
    bool FollowUpWaiting() const;
    // The delay panel's Ok: a closing delay (an event about the schedule) or a follow-up (any other,
    // which comes back with its step codes) is written with the panel's due time, the action is
    // logged and the event closed, off the window's thread. False when nothing was started; a marker
    // or an event that cannot be written is told, and the event stays on screen.
    bool SaveWithDelay(const DelayPanel& panel);
    // The delay panel's Delete: the partition's closing delay erased off the window's thread, then
    // the panel opened again and `done` run. False when nothing was started.
    bool DeleteClosingDelay(DelayPanel& panel, std::function<void()> done);

private:
    AlarmEventState& state_;
    AlarmWrites& writes_;
    AlarmCourse& course_;
    const Session& session_;
};

} // namespace korv
