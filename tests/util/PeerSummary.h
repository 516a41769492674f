// The summary line of `kvpeer receiver` ("sent S acknowledged A retried R lost L ..."), read back
// so that a test asserts what must hold (every frame acknowledged, none lost) and not how often a
// loaded machine made the peer send again.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace korv::test {

struct PeerSummary {
    int sent = 0;
    int acknowledged = 0;
    int retried = 0;
    int lost = 0;
};

// The first summary line of kvpeer's output; nullopt when there is none.
inline std::optional<PeerSummary> ParsePeerSummary(std::string_view out) {
    const size_t at = out.find("sent ");
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string line(out.substr(at, out.find('\n', at) - at));
    PeerSummary s;
    if (std::sscanf(line.c_str(), "sent %d acknowledged %d retried %d lost %d", &s.sent, &s.acknowledged, &s.retried,
                    &s.lost) != 4)
        return std::nullopt;
    return s;
}

} // namespace korv::test
