// Mutated receiver frames through every decoder, with the checks each decode must pass. Shared by
// the sanitizer test that CTest runs and by the libFuzzer target; the seed frames and the models
// come from SeedFrames.h.
#pragma once

#include "receiver/ReceiverPort.h"
#include "tests/util/SeedFrames.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace korv::fuzz {

// Feeds reads to one port the way the port's reads arrive, decoding every counted frame, and
// checks every decode: no decode takes more than a millisecond; every event line of the output
// ends with CR (nothing but blanks after the last CR; an output without CR holds no line), for
// every decode of a whole frame whose frame and lines stay below the capacity of 255 (past it the
// last line is cut, which the intake ignores); ReadPos and WritePos stay within 1..1024.
// Synchronised from the start.
class CheckedPort {
public:
    CheckedPort(int model, const TReceiverPortSetup& setup);

    // One read of `bytes` and the decodes it completes. False on the first failed check, whose
    // text is then in failure().
    bool Read(std::string_view bytes);

    const std::string& failure() const { return failure_; }
    int decodes() const { return decodes_; }
    int lines() const { return lines_; }
    const TReceiverPortState& state() const { return state_; }

private:
    bool Fail(const std::string& why);

    TReceiverPortSetup setup_;
    TReceiverPortState state_;
    std::string failure_;
    int decodes_ = 0;
    int lines_ = 0;
};

// The mutations of the sanitizer test: random bytes, NUL, 0xFD, 0xFE, high bytes, frames over
// 255 characters, no terminator, hundreds of terminators, fields one character short or long,
// two frames spliced, a frame split over several reads.
class FrameMutator {
public:
    explicit FrameMutator(uint32_t seed) : rng_(seed) {}

    std::string Mutate(const std::string& frame, uint8_t terminator, const std::vector<std::string>& others);
    // The frame cut into one to three reads.
    std::vector<std::string> SplitIntoReads(const std::string& frame);
    TReceiverPortSetup RandomSetup(int model);
    size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

// Bytes as printable text (\xNN for the others), for failure reports.
std::string Escaped(std::string_view bytes);

} // namespace korv::fuzz
