// The modem back end of the paging library: a page read from the fourteen arguments, sent through
// a dial modem on a serial line.
//
// Alphanumeric: ATE0Q0V1, ATDT<number> until CONNECT, then the TAP exchange (TapSession.h), at the
// line speed with 7 data bits and even parity. Numeric: ATE0Q0V1, ATDT<number>; (the modem stays
// off-hook in command mode), the wait, then the digits as touch tones, ATDT<digits><key>; (in
// pieces of 20 keys), then ATH0. Each command has its time-out; closing the line drops DTR, which
// hangs up whatever happened.
#pragma once

#include "platform/SerialLine.h"
#include "platform/Status.h"
#include "senders/ModemDialogue.h"
#include "senders/powerpage/PageRecorder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korv::senders {

struct PageRequest {
    enum class Kind { Alphanumeric, Numeric };
    Kind kind = Kind::Alphanumeric;
    uint32_t baud = 1200;
    std::string number;   // dialled
    std::string pagerId;  // alphanumeric
    std::string message;  // alphanumeric: printable ASCII; numeric: digits, * and #
    int delaySeconds = 0; // numeric
    std::string endKey;   // numeric: "", "#" or "*"

    bool operator==(const PageRequest&) const = default;
};

inline constexpr int kMaxDialDigits = 20;
inline constexpr int kMaxPageDelaySeconds = 60;
inline constexpr int kToneKeysPerCommand = 20;
inline constexpr int kModemCommandMs = 5000;
inline constexpr int kDialMs = 60000;
inline constexpr int kToneMs = 30000;

// The page the arguments ask for. InvalidArgument with the reason when they make none. In an
// alphanumeric message, control characters are dropped and characters beyond 7-bit ASCII become
// "?", as TAP carries 7 bits.
Status ParsePageRequest(const PowerPageArgs& args, PageRequest* out);

// The modem commands of a numeric page after the dial.
std::vector<ModemStep> ToneSteps(const PageRequest& r);

// Sends the page through the modem on `port` (COMn or a device path). *answer gets the centre's
// last message (alphanumeric) or the modem's last report. IOError with the reason when it failed.
Status SendPageByModem(const std::string& port, const PageRequest& r, std::string* answer);

} // namespace korv::senders
