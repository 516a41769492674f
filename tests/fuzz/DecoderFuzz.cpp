#include "tests/fuzz/DecoderFuzz.h"

#include "receiver/DecodeStep.h"
#include "receiver/ReceiverModels.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>
#include <time.h>

namespace korv::fuzz {

namespace {

// The decode's own processor time: what other work on a loaded machine does not lengthen.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    [[maybe_unused]] static constexpr bool is_steady = true;
    static time_point now() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    }
};

// Far above a decode's cost even under the sanitizers on a busy machine; a decode that grows with
// the ring's fill or loops goes past it.
constexpr auto kDecodeBudget = std::chrono::microseconds(5000);
// A decode over budget is timed again this many times on the same state, each after a pause that
// lets a busy machine run its other work; only a decode that is slow every time fails, not one
// that the scheduler interrupted.
constexpr int kTimingRetries = 5;
constexpr auto kRetryPause = std::chrono::milliseconds(5);

// The intake takes lines up to each CR and ignores what follows the last one: text after the last
// CR may only be blanks. An output without any CR holds no event line at all (the intake reads
// it as no event, as for a frame that gives none).
bool EveryLineEndsWithCr(const std::string& out) {
    const size_t last = out.rfind('\r');
    if (last == std::string::npos)
        return true;
    return out.find_first_not_of(' ', last + 1) == std::string::npos;
}

// The port holds a whole frame: its terminator is among the characters not yet extracted.
bool HoldsTerminator(const TReceiverPortState& s) {
    int p = s.ReadPos;
    for (int n = 0; n < kRingSize && p >= 1 && p <= kRingSize && p != s.WritePos; ++n, p = p == kRingSize ? 1 : p + 1)
        if (s.Ring[static_cast<size_t>(p - 1)] == s.Terminator)
            return true;
    return false;
}

} // namespace

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 32 || c > 126 || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

CheckedPort::CheckedPort(int model, const TReceiverPortSetup& setup) : setup_(setup) {
    setup_.ReceiverModel = static_cast<uint8_t>(model);
    ResetPortState(state_);
    SetPortFraming(state_, model);
    state_.Synchronised = true;
}

bool CheckedPort::Fail(const std::string& why) {
    failure_ = why;
    return false;
}

bool CheckedPort::Read(std::string_view bytes) {
    using Clock = ThreadCpuClock;
    for (char ch : bytes) {
        StoreReceivedCharacter(state_, static_cast<uint8_t>(ch));
        if (static_cast<uint8_t>(ch) == state_.Terminator)
            ++state_.FramesPending;
    }
    while (state_.FramesPending > 0) {
        const TReceiverPortState before = state_;
        const bool complete = HoldsTerminator(state_);
        auto t0 = Clock::now();
        TDecodeIo io = DecodeFrame(state_, setup_);
        auto took = Clock::now() - t0;
        for (int retry = 0; retry < kTimingRetries && took > kDecodeBudget; ++retry) {
            std::this_thread::sleep_for(kRetryPause);
            TReceiverPortState again = before;
            t0 = Clock::now();
            (void)DecodeFrame(again, setup_);
            took = std::min(took, Clock::now() - t0);
        }
        ++decodes_;
        const std::string& out = io.output.Str();
        if (took > kDecodeBudget)
            return Fail("decode took " +
                        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(took).count()) + " us");
        // A frame whose terminator never arrived (the ring overran) cannot be asked for whole
        // lines, nor can a decode whose frame and lines together reached the capacity of the text
        // they were built in: its last line is cut there, as the decoders define.
        const size_t taken = static_cast<size_t>((state_.ReadPos - before.ReadPos + kRingSize) % kRingSize);
        if (complete && taken + out.size() < io.output.Capacity() && !EveryLineEndsWithCr(out))
            return Fail("an event line does not end with CR: " + Escaped(out));
        if (state_.ReadPos < 1 || state_.ReadPos > kRingSize || state_.WritePos < 1 || state_.WritePos > kRingSize)
            return Fail("ring position out of 1..1024: ReadPos " + std::to_string(state_.ReadPos) + " WritePos " +
                        std::to_string(state_.WritePos));
        lines_ += static_cast<int>(std::count(out.begin(), out.end(), '\r'));
    }
    return true;
}

std::string FrameMutator::Mutate(const std::string& frame, uint8_t terminator, const std::vector<std::string>& others) {
    static const uint8_t kSpecial[] = {0x00, 0xFD, 0xFE, 0xFF, 0x80, 0x7F, '\r', '\n', 0x14, 0x04, 0x01,
                                       0x02, 0x03, 0x05, '@',  '"',  '|',  '[',  ']',  ' ',  '*',  '/'};
    std::string f = frame;
    const int steps = 1 + static_cast<int>(Below(3));
    for (int s = 0; s < steps; ++s) {
        const size_t pos = Below(f.size() + 1);
        switch (Below(11)) {
        case 0: // a random byte
            if (!f.empty())
                f[Below(f.size())] = static_cast<char>(Below(256));
            break;
        case 1: // a control, fill, message or high byte
            f.insert(pos, 1, static_cast<char>(kSpecial[Below(sizeof kSpecial)]));
            break;
        case 2: // a field one character short
            if (!f.empty())
                f.erase(Below(f.size()), 1);
            break;
        case 3: // a field one character long
            if (!f.empty()) {
                size_t p = Below(f.size());
                f.insert(p, 1, f[p]);
            }
            break;
        case 4: // no terminator: the frame is cut
            f.resize(Below(f.size() + 1));
            break;
        case 5: { // over 255 characters
            const std::string unit = f.empty() ? std::string("0") : f;
            while (f.size() < 256 + Below(300))
                f += unit;
            break;
        }
        case 6: // hundreds of terminators in one read
            f.insert(pos, 100 + Below(300), static_cast<char>(terminator));
            break;
        case 7: // two frames spliced
            if (!others.empty())
                f.insert(pos, others[Below(others.size())]);
            break;
        case 8: { // random bytes
            std::string r(Below(300), '\0');
            for (char& c : r)
                c = static_cast<char>(Below(256));
            f = r;
            break;
        }
        case 9: // digits where letters were and letters where digits were
            if (!f.empty()) {
                char& c = f[Below(f.size())];
                c = std::isdigit(static_cast<unsigned char>(c)) ? static_cast<char>('A' + Below(26))
                                                                : static_cast<char>('0' + Below(10));
            }
            break;
        default: // the terminator in the middle
            f.insert(pos, 1, static_cast<char>(terminator));
            break;
        }
    }
    return f;
}

std::vector<std::string> FrameMutator::SplitIntoReads(const std::string& frame) {
    std::vector<std::string> reads;
    const size_t parts = 1 + Below(3);
    size_t start = 0;
    for (size_t i = 1; i < parts && start < frame.size(); ++i) {
        size_t cut = start + Below(frame.size() - start + 1);
        reads.push_back(frame.substr(start, cut - start));
        start = cut;
    }
    reads.push_back(frame.substr(start));
    return reads;
}

TReceiverPortSetup FrameMutator::RandomSetup(int model) {
    static const char kPrefixes[] = {'0', '0', '7', 'A', 'F'};
    TReceiverPortSetup s;
    s.ReceiverModel = static_cast<uint8_t>(model);
    s.KeepReceiverDigits = static_cast<uint8_t>(Below(2));
    s.KeepLineDigits = static_cast<uint8_t>(Below(2));
    s.CompressContactId = static_cast<uint8_t>(Below(2));
    s.Prefix = static_cast<uint8_t>(kPrefixes[Below(sizeof kPrefixes)]);
    return s;
}

} // namespace korv::fuzz
