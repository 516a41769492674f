/*
 * Renders a status as text: a fixed word for its code, then its message.
 */
#include "platform/Status.h"

namespace korv {

std::string Status::ToString() const {
    const char* kind = "OK";
    switch (code_) {
    // Success returns before the colon is added, so a message set on it is left out.
    case Code::kOk:
        return "OK";
    case Code::kNotFound:
        kind = "Not found";
        break;
    case Code::kCorruption:
        kind = "Corruption";
        break;
    case Code::kIOError:
        kind = "I/O error";
        break;
    case Code::kInvalidArgument:
        kind = "Invalid argument";
        break;
    case Code::kBusy:
        kind = "Busy";
        break;
    case Code::kRefused:
        kind = "Refused";
        break;
    case Code::kPermissionDenied:
        kind = "Permission denied";
        break;
    }
    // A kBusy status with the message "a.dat" gives "Busy: a.dat".
    return std::string(kind) + ": " + msg_;
}

} // namespace korv
