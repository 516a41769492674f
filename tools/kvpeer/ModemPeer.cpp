/*
 * Plays the modem's side of a scripted conversation over a PeerLine. One loop sends the replies
 * that are due, checks for the end, then waits in Read until input comes or the next moment
 * something is due. Each input ended by CR or 0x1A is compared with the next script step, and a
 * match queues that step's replies. Both directions go to the transcript, and the result is 0 only
 * if the whole script was met.
 */
#include "tools/kvpeer/PeerModes.h"

#include <algorithm>
#include <chrono>
#include <deque>

namespace korv::kvpeer {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Scheduled {
    SteadyClock::time_point at;
    std::string bytes;
};

// Flushed after each line, so the transcript is complete up to that point even if the process is
// killed.
void Record(std::FILE* transcript, const char* direction, std::string_view bytes) {
    std::fprintf(transcript, "%s %s\n", direction, Escape(bytes).c_str());
    std::fflush(transcript);
}

} // namespace

int RunModem(PeerLine& line, const ModemOptions& o, std::FILE* transcript) {
    const auto start = SteadyClock::now();
    const auto deadline = start + std::chrono::milliseconds(o.deadlineMs);
    const auto linger = std::chrono::milliseconds(o.lingerMs);
    size_t step = 0;
    bool failed = false;
    bool heard = false;
    std::string partial;
    // Replies go out in order: one that is due after another waits for it.
    std::deque<Scheduled> queue;
    auto lastScheduled = start;
    auto lastActivity = start;

    for (;;) {
        auto now = SteadyClock::now();
        // The time is taken anew after each write, as a slow write may make further replies due. A
        // chunk that fails is dropped, not retried.
        while (!queue.empty() && queue.front().at <= now) {
            if (Status s = line.Write(queue.front().bytes, 2000); s.ok()) {
                Record(transcript, "<", queue.front().bytes);
            } else {
                std::fprintf(stderr, "kvpeer: %s\n", s.message().c_str());
                failed = true;
            }
            queue.pop_front();
            lastActivity = now = SteadyClock::now();
        }
        // A failure ends the script early, but replies already queued still go out. The linger
        // time that follows lets input after the last step be noticed.
        const bool finished = (failed || step == o.steps.size()) && queue.empty();
        if (finished && now >= lastActivity + linger)
            break;
        if (now >= deadline) {
            std::fprintf(stderr, "kvpeer: the script did not end within %d ms\n", o.deadlineMs);
            failed = true;
            break;
        }
        // Sleeps until the earliest of deadline, next reply and end of linger.
        auto wakeAt = deadline;
        if (!queue.empty())
            wakeAt = std::min(wakeAt, queue.front().at);
        if (finished)
            wakeAt = std::min(wakeAt, lastActivity + linger);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count();

        std::string got;
        Status s = line.Read(static_cast<int>(std::max<int64_t>(wait, 0)), &got);
        if (!s.ok()) {
            // Once the script is finished, the other side closing the line is a normal end.
            if (!finished) {
                std::fprintf(stderr, "kvpeer: the line was closed before the script ended\n");
                failed = true;
            }
            break;
        }
        if (got.empty())
            continue;
        now = lastActivity = SteadyClock::now();
        // While this side holds the slave, the master cannot see the program close it.
        if (!heard && o.letGoOfSlave)
            line.LetGoOfSlave(); // the program has the line open now
        heard = true;
        partial += got;
        // One read may bring several inputs or part of one: "AT\rATZ" handles AT and leaves ATZ
        // for later.
        for (size_t end; (end = partial.find_first_of("\r\x1a")) != std::string::npos;) {
            const std::string input = partial.substr(0, end + 1);
            partial.erase(0, end + 1);
            Record(transcript, ">", input);
            std::string_view body = std::string_view(input).substr(0, input.size() - 1);
            // Drops the LF of a CR LF pair, which arrives at the head of the next input.
            while (!body.empty() && body.front() == '\n')
                body.remove_prefix(1);
            // After a failure input is still recorded but no longer compared, so later mismatches
            // add no messages.
            if (body.empty() || failed)
                continue;
            if (step == o.steps.size()) {
                std::fprintf(stderr, "kvpeer: '%s' after the end of the script\n", Escape(body).c_str());
                failed = true;
                continue;
            }
            const ScriptStep& expected = o.steps[step];
            if (!Matches(expected.pattern, body)) {
                std::fprintf(stderr, "kvpeer: step %zu expected '%s' but got '%s'\n", step + 1, expected.text.c_str(),
                             Escape(body).c_str());
                failed = true;
                continue;
            }
            // Delays add up: chunks of 100 and 50 ms leave at 100 and 150 ms, counted from the end
            // of earlier replies if that is later.
            auto at = std::max(now, lastScheduled);
            for (const ReplyChunk& chunk : expected.replies) {
                at += std::chrono::milliseconds(chunk.delayMs);
                queue.push_back({at, chunk.bytes});
            }
            lastScheduled = at;
            ++step;
        }
    }
    if (!partial.empty())
        Record(transcript, ">", partial);
    return failed ? 1 : 0;
}

} // namespace korv::kvpeer
