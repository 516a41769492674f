/*
 * Plays the far end of a serial line: bytes go in and out through the master, while the slave
 * descriptor serves to count waiting input and to change the line's settings. Each timed call
 * fixes one deadline on the steady clock and spends what is left of it over its retries. Open must
 * have succeeded before the rest is used.
 */
#include "tests/util/PtyPeer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace korv::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Zero once the deadline has passed, not negative, since poll takes a negative timeout as no
// limit. A rest under one millisecond also counts as zero.
int PeerMillisLeft(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

bool PtyPeer::Open(std::string* error) {
    Status s = pty_.Open();
    if (!s.ok() && error)
        *error = s.ToString();
    return s.ok();
}

bool PtyPeer::Write(std::string_view bytes, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        ssize_t n = ::write(master(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        // A full line or an interrupted call goes on to the poll; other errors end the write, with
        // earlier pieces already delivered.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{master(), POLLOUT, 0};
        if (PeerMillisLeft(deadline) == 0 || ::poll(&p, 1, PeerMillisLeft(deadline)) == 0)
            return false;
    }
    return true;
}

std::string PtyPeer::Read(size_t count, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    char buf[4096];
    while (got.size() < count) {
        // Asking for no more than is missing leaves later bytes for the next Read: a count of 5000
        // asks for at most 4096 first.
        ssize_t n = ::read(master(), buf, std::min(sizeof buf, count - got.size()));
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            break;
        pollfd p{master(), POLLIN, 0};
        if (PeerMillisLeft(deadline) == 0 || ::poll(&p, 1, PeerMillisLeft(deadline)) <= 0)
            break;
    }
    return got;
}

std::string PtyPeer::ReadFor(int timeoutMs) {
    return Read(static_cast<size_t>(-1), timeoutMs);
}

bool PtyPeer::WaitLineInput(size_t count, int timeoutMs) {
    // The terminal layer takes written bytes into the line's input a moment after the write.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int waiting = 0;
        if (::ioctl(pty_.slave(), FIONREAD, &waiting) != 0)
            return false;
        if (waiting >= static_cast<int>(count))
            return true;
        if (PeerMillisLeft(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool PtyPeer::FeedMarked(std::string_view bytes, int timeoutMs) {
    const int line = pty_.slave();
    termios marked{};
    int before = 0;
    if (::tcgetattr(line, &marked) != 0 || ::ioctl(line, FIONREAD, &before) != 0)
        return false;
    termios plain = marked;
    // With PARMRK on, a plain 0xFF would reach the reader doubled.
    plain.c_iflag &= ~static_cast<tcflag_t>(PARMRK);
    if (::tcsetattr(line, TCSANOW, &plain) != 0)
        return false;
    // Unread bytes count too: with 3 waiting and 3 fed it waits for 6, so marking comes back after
    // the new bytes are in.
    const bool ok = Write(bytes, timeoutMs) && WaitLineInput(static_cast<size_t>(before) + bytes.size(), timeoutMs);
    return ::tcsetattr(line, TCSANOW, &marked) == 0 && ok;
}

} // namespace korv::test
