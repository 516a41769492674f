/*
 * Throttles repeating texts by remembering, for each kind, the minute last spoken in, a count of
 * held texts and the newest one.
 */
#include "receiver/core/RepeatedNotice.h"

namespace korv {

void RepeatedNotice::SayHeld(Kind& k) {
    if (k.held == 0)
        return;
    sink_(k.last + " (and " + std::to_string(k.held) + " more like it in that minute)");
    k.held = 0;
}

bool RepeatedNotice::Say(std::string_view kind, const std::string& text, int64_t nowMillis) {
    const int64_t minute = nowMillis / 60000;
    auto it = kinds_.find(kind);
    // A new kind starts one minute back, so its first text is said at once.
    if (it == kinds_.end())
        it = kinds_.emplace(std::string(kind), Kind{minute - 1, 0, {}}).first;
    Kind& k = it->second;
    if (minute != k.minute) {
        SayHeld(k);
        k.minute = minute;
        sink_(text);
        return true;
    }
    ++k.held;
    k.last = text;
    return false;
}

void RepeatedNotice::Flush() {
    for (auto& [name, k] : kinds_)
        SayHeld(k);
}

} // namespace korv
