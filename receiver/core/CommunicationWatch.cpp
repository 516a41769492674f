/*
 * Compares what the decoders noted since the last pass with what was already reported, and gives a
 * line only when a port changes between silent and talking.
 */
#include "receiver/core/CommunicationWatch.h"

#include "receiver/ReceiverModels.h"

namespace korv {

TWatchPass CommunicationWatchPass(std::array<TWatchPort, kReceiverPortCount>& ports, int minute, bool autoCheck,
                                  int& lastMinute) {
    TWatchPass pass;
    if (!autoCheck || minute == lastMinute)
        return pass;
    lastMinute = minute;
    pass.ran = true;
    for (int i = 0; i < kReceiverPortCount; ++i) {
        const TWatchPort& p = ports[i];
        const TReceiverModel* model = ReceiverModelInfo(p.model);
        if (p.state && model && model->Polled && RingUnread(*p.state) == 0 && !p.inputWaiting)
            pass.polled.push_back(i + 1);
    }
    for (int i = 0; i < kReceiverPortCount; ++i) {
        TReceiverPortState* s = ports[i].state;
        if (!s)
            continue;
        const std::string number = std::to_string(i + 1);
        if (s->ActivitySeen) {
            // Cleared so that the next pass needs a new frame.
            s->ActivitySeen = false;
            if (s->SilentReported) {
                s->SilentReported = false;
                pass.lines += "0000 RCOM" + number + "\r";
            }
        } else if (!s->SilentReported) {
            // Holds back repeats: port 3 silent for two passes gives "0000 ACOM3" once, then "0000
            // RCOM3" in the first pass after a frame.
            s->SilentReported = true;
            pass.lines += "0000 ACOM" + number + "\r";
        }
    }
    return pass;
}

} // namespace korv
