/*
 * Counts how often a file is closed by reading inotify events from a non-blocking descriptor.
 * Watch has to come before the use that is to be seen, since earlier events are not reported. Both
 * waits loop over Take, which sleeps in poll until an event or the deadline.
 */
#include "tests/util/FileUseWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace korv::test {

bool FileUseWatch::Watch(const std::string& path) {
    closes_ = 0;
    watch_ = platform::FileHandle(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The opens too, though only closes are counted: the kernel folds an event into the same one
    // queued just before it, so that closes in a row would count once; opens between them keep
    // each close apart.
    if (watch_.valid() && ::inotify_add_watch(watch_.fd(), path.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE) < 0)
        watch_.Close();
    return watch_.valid();
}

bool FileUseWatch::WaitForCloses(int count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The count runs from Watch, not from this call: after one close already counted, waiting for
    // 2 needs just one more.
    while (closes_ < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !Take(static_cast<int>(left)))
            return false;
    }
    return true;
}

bool FileUseWatch::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the first wait, and once more after a poll that timed out, so
    // a change made just before the deadline is still seen.
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !Take(static_cast<int>(left)))
            return false;
    }
    return true;
}

int FileUseWatch::Closes() {
    (void)Take(0);
    return closes_;
}

bool FileUseWatch::Take(int waitMs) {
    if (!watch_.valid())
        return false;
    pollfd p{watch_.fd(), POLLIN, 0};
    const int r = ::poll(&p, 1, waitMs);
    // An interrupted wait is no error: the caller works out the time left and calls again.
    if (r < 0)
        return errno == EINTR;
    if (r == 0)
        return true;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = ::read(watch_.fd(), buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_CLOSE)
            ++closes_;
        // Records vary in length: a fixed header, then `len` bytes of name, which may be 0.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return true;
}

} // namespace korv::test
