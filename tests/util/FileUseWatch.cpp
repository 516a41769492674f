#include "tests/util/FileUseWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace korv::test {

FileUseWatch::~FileUseWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileUseWatch::Watch(const std::string& path) {
    if (fd_ >= 0)
        ::close(fd_);
    closes_ = 0;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return fd_ >= 0;
}

bool FileUseWatch::WaitForCloses(int count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (closes_ < count) {
        if (fd_ < 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0)
            continue;
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_CLOSE)
                ++closes_;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return true;
}

} // namespace korv::test
