// The two parts kvpeer plays on a line.
#pragma once

#include "tools/kvpeer/PeerLine.h"
#include "tools/kvpeer/PeerText.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korv::kvpeer {

struct ReceiverOptions {
    std::vector<std::string> frames;
    uint32_t baud = 1200;          // pacing: ten bit times a byte
    std::string ack = "\x06";      // what acknowledges a frame
    std::string terminator = "\r"; // appended to every frame
    int timeoutMs = 4000;          // wait for the acknowledgement
    int firstTimeoutMs = 0;        // after the very first send, which may only synchronise; 0: timeoutMs
    int retries = 3;               // sends after the first before a frame is lost
    int everyMs = 0;               // a frame's first send no sooner than this after the one before's
};

// Sends each frame paced at the baud rate and waits for its acknowledgement, sending it again on a
// time-out; reports each frame and a summary on `out`. Returns 0 when every frame was acknowledged,
// 1 when some were lost or the line closed.
int RunReceiver(PeerLine& line, const ReceiverOptions& options, std::FILE* out);

struct ModemOptions {
    std::vector<ScriptStep> steps;
    int lingerMs = 500;        // quiet time after the script before ending
    int deadlineMs = 30000;    // the whole run
    bool letGoOfSlave = false; // a pseudo-terminal: end when the program closes the line
};

// Follows the script, writing every byte of both directions to `transcript` ("> " from the
// program, "< " to it, escaped, one line a command or reply chunk) and what went wrong to stderr.
// Returns 0 when the script ran to its end, 1 otherwise.
int RunModem(PeerLine& line, const ModemOptions& options, std::FILE* transcript);

} // namespace korv::kvpeer
