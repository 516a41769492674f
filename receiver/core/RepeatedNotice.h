// Bounds what one fault that repeats writes to the logs: the first time in a minute a kind of fault
// comes, its text is said; the later ones of that minute are counted and said as one line when the
// next minute's first one comes (or at Flush). A flood of bad frames writes a few lines a minute,
// not one a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace korv {

class RepeatedNotice {
public:
    using Sink = std::function<void(const std::string& text)>;

    // REQUIRES: `sink` outlives this object.
    explicit RepeatedNotice(Sink sink) : sink_(std::move(sink)) {}

    // A fault of kind `kind` at `nowMillis` (the program's clock), told by `text` when it is said.
    // True when it was said now.
    bool Say(std::string_view kind, const std::string& text, int64_t nowMillis);
    // Says the counts still held.
    void Flush();

private:
    struct Kind {
        int64_t minute = 0;
        int64_t held = 0;
        std::string last;
    };
    void SayHeld(Kind& k);

    Sink sink_;
    std::map<std::string, Kind, std::less<>> kinds_;
};

} // namespace korv
