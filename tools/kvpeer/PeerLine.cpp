/*
 * Carries the peer's bytes over a pseudo-terminal or a serial device behind the same calls. One of
 * the two open methods has to succeed first, and onDevice_ then decides which path reading,
 * writing and waiting take. On a pseudo-terminal the bytes pass through the master side, while an
 * inotify watch on the slave's path tells when the program opens it.
 */
#include "tools/kvpeer/PeerLine.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace korv::kvpeer {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Never negative, because poll would take a negative timeout as a wait without end. Part of a
// millisecond counts as 0.
int MillisLeft(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

PeerLine::~PeerLine() {
    if (opens_ >= 0)
        ::close(opens_);
}

Status PeerLine::OpenPseudoTerminal() {
    Status s = pty_.Open();
    if (!s.ok())
        return s;
    path_ = pty_.slavePath();
    // Watched after this side's own open of the slave: the next open is the program's.
    opens_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is optional: without it opens_ is -1, the open still succeeds, and WaitForProgram
    // does not wait.
    if (opens_ >= 0 && ::inotify_add_watch(opens_, path_.c_str(), IN_OPEN) < 0) {
        ::close(opens_);
        opens_ = -1;
    }
    return s;
}

Status PeerLine::OpenDevice(const std::string& device, uint32_t baud, std::vector<std::string>* warnings) {
    platform::SerialSettings settings;
    settings.baud = baud;
    Status s = device_.Open(device, settings, warnings);
    if (s.ok()) {
        onDevice_ = true;
        path_ = device;
    }
    return s;
}

// Appends to *out. A timeout is no error: it returns OK with nothing added, so callers must look
// at the text to tell.
Status PeerLine::Read(int timeoutMs, std::string* out) {
    if (onDevice_) {
        platform::SerialInput in;
        Status s = device_.ReadWait(timeoutMs, &in);
        out->append(in.bytes);
        return s;
    }
    const int fd = pty_.master();
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (r <= 0)
        return Status::OK();
    char buf[4096];
    // Takes everything that is waiting; EAGAIN means the line is drained for now.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out->append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return Status::OK();
        // The master reads EIO once no one holds the slave any more.
        return Status::IOError(path_ + ": the line was closed at the other end");
    }
}

Status PeerLine::Write(std::string_view bytes, int timeoutMs) {
    if (onDevice_)
        return device_.Write(bytes, timeoutMs);
    const int fd = pty_.master();
    // One deadline covers the whole text, however many partial writes it takes.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Status::IOError(path_ + ": " + std::strerror(errno));
        pollfd p{fd, POLLOUT, 0};
        if (MillisLeft(deadline) == 0 || ::poll(&p, 1, MillisLeft(deadline)) == 0)
            return Status::IOError(path_ + ": the line took no more bytes within " + std::to_string(timeoutMs) + " ms");
    }
    return Status::OK();
}

bool PeerLine::WaitForProgram(int timeoutMs) {
    // A device, or a slave whose opening cannot be watched: sent to at once, as it always was.
    if (onDevice_ || programOpened_ || opens_ < 0)
        return true;
    // Told, so that a test knows when the program may open the line late.
    std::fprintf(stderr, "kvpeer: waiting for the program to open %s\n", path_.c_str());
    std::fflush(stderr);
    pollfd p{opens_, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // Remembered, so that later calls return at once.
    programOpened_ = r > 0;
    return programOpened_;
}

// With forMs above 0 it reads until the time is up, even through silence; with 0 it stops at the
// first read that brings nothing. A read error ends both.
void PeerLine::Discard(int forMs) {
    const auto until = SteadyClock::now() + std::chrono::milliseconds(forMs);
    std::string ignored;
    while (Read(MillisLeft(until), &ignored).ok() && (forMs > 0 ? MillisLeft(until) > 0 : !ignored.empty()))
        ignored.clear();
}

} // namespace korv::kvpeer
