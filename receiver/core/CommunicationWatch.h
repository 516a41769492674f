// The communication watch: once a minute it tells the operators which watched receivers fell
// silent ("0000 ACOM" + port) and which talk again ("0000 RCOM" + port), and keeps the polled
// models awake with an "S".
//
// A watched port has (ActivitySeen, SilentReported) = (0, 0) once opened; the decoders set
// ActivitySeen for every frame they extract. Ports of other models keep SilentReported at 1 and
// never give a watch line.
#pragma once

#include "receiver/ReceiverPort.h"

#include <array>
#include <string>
#include <vector>

namespace korv {

struct TWatchPort {
    TReceiverPortState* state = nullptr; // nullptr: the slot takes no part
    int model = 0;
    bool inputWaiting = false; // received bytes not yet in the ring
};

struct TWatchPass {
    bool ran = false;        // false: the check is off, or the minute was done already
    std::string lines;       // event lines for the intake, each ending with CR
    std::vector<int> polled; // ports (1..16) to send "S" to, in order
};

// Minute of the last pass; kNoWatchMinute before the first.
inline constexpr int kNoWatchMinute = 99;

// One pass at `minute` (0..59) of the local clock. Does nothing when `autoCheck` is off (the
// configuration's automatic late check) or when `lastMinute` equals `minute`; otherwise sets
// `lastMinute`, lists the polls (models 4 and 8 whose ring holds nothing unread and whose line has
// nothing waiting) and moves the watch states of ports 1..16 in order.
TWatchPass CommunicationWatchPass(std::array<TWatchPort, kReceiverPortCount>& ports, int minute, bool autoCheck,
                                  int& lastMinute);

} // namespace korv
