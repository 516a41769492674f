#include "tools/kvpeer/PeerModes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace korv::kvpeer {

namespace {

using SteadyClock = std::chrono::steady_clock;

int ReceiverMillisLeft(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The wall clock in milliseconds, for runs compared with what others did meanwhile.
long long WallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double MillisSince(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
}

// Nearest rank: the smallest value with at least p of the values at or below it.
double Percentile(std::vector<double> sorted, double p) {
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

// Writes the bytes one at a time at their places in the line's time (start, stop and eight data
// bits a byte), as a receiver's UART would. False when the line took no more.
bool SendPaced(PeerLine& line, const std::string& bytes, uint32_t baud, int timeoutMs) {
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / baud);
    const auto start = SteadyClock::now();
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::this_thread::sleep_until(start + byteTime * static_cast<int64_t>(i));
        if (!line.Write(std::string_view(bytes).substr(i, 1), timeoutMs).ok())
            return false;
    }
    return true;
}

} // namespace

int RunReceiver(PeerLine& line, const ReceiverOptions& o, std::FILE* out) {
    int acknowledged = 0, retried = 0, lost = 0;
    std::vector<double> latencies;
    // Sent before the program has the line, the first frame's copies would wait in the
    // pseudo-terminal and reach it together: the first synchronises, each later one is stored. The
    // wait is as long as the first frame could take to be lost.
    const int firstWaitMs = o.firstTimeoutMs > 0 ? o.firstTimeoutMs : o.timeoutMs;
    if (!o.frames.empty() && !line.WaitForProgram(firstWaitMs + o.retries * o.timeoutMs))
        std::fprintf(stderr, "kvpeer: the program did not open %s; sending all the same\n", line.path().c_str());
    auto nextFrameAt = SteadyClock::now();
    for (size_t f = 0; f < o.frames.size(); ++f) {
        const int number = static_cast<int>(f) + 1;
        if (o.everyMs > 0) {
            // Alarms at a pace: one that came while the one before waited goes at once.
            std::this_thread::sleep_until(nextFrameAt);
            nextFrameAt = std::max(nextFrameAt, SteadyClock::now() - std::chrono::milliseconds(o.everyMs)) +
                          std::chrono::milliseconds(o.everyMs);
        }
        const std::string frame = o.frames[f] + o.terminator;
        // What came before this frame acknowledges nothing of it.
        line.Discard();
        bool acked = false;
        int attempt = 0; // copies sent
        for (; attempt <= o.retries && !acked; ++attempt) {
            const bool whole = SendPaced(line, frame, o.baud, o.timeoutMs);
            // Told once the copy is out, so that whoever reads it knows the copy is on the line.
            if (attempt > 0) {
                ++retried;
                std::fprintf(out, "frame %d retry %d\n", number, attempt);
                std::fflush(out);
            }
            if (!whole) {
                std::fprintf(stderr, "kvpeer: frame %d: the line took no more bytes\n", number);
                continue;
            }
            const auto sent = SteadyClock::now();
            const int wait = f == 0 && attempt == 0 ? firstWaitMs : o.timeoutMs;
            const auto deadline = sent + std::chrono::milliseconds(wait);
            std::string got;
            while (!acked) {
                Status s = line.Read(ReceiverMillisLeft(deadline), &got);
                if (!s.ok()) {
                    std::fprintf(stderr, "kvpeer: %s\n", s.message().c_str());
                    return 1;
                }
                if (got.find(o.ack) != std::string::npos) {
                    acked = true;
                    latencies.push_back(MillisSince(sent));
                } else if (ReceiverMillisLeft(deadline) == 0) {
                    break;
                }
            }
        }
        // Acknowledged after a resend: the acknowledgement of another copy may still be on its way,
        // close behind this one. Taken for the next frame's, it would count that frame acknowledged
        // unseen. The very first send, given its own time-out, only synchronised: it has none.
        const bool onlyTheSynchronisingCopyBefore = f == 0 && attempt == 2 && o.firstTimeoutMs > 0;
        if (acked && attempt > 1 && !onlyTheSynchronisingCopyBefore)
            line.Discard(o.timeoutMs);
        if (acked) {
            ++acknowledged;
            std::fprintf(out, "frame %d acknowledged in %.1f ms at %lld\n", number, latencies.back(), WallMillis());
        } else {
            ++lost;
            std::fprintf(out, "frame %d lost\n", number);
        }
        std::fflush(out);
    }
    std::fprintf(out, "sent %zu acknowledged %d retried %d lost %d", o.frames.size(), acknowledged, retried, lost);
    if (latencies.empty())
        std::fprintf(out, " p50 - p99 -\n");
    else
        std::fprintf(out, " p50 %.1f ms p99 %.1f ms\n", Percentile(latencies, 0.50), Percentile(latencies, 0.99));
    std::fflush(out);
    return lost == 0 ? 0 : 1;
}

} // namespace korv::kvpeer
