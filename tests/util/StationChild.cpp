/*
 * Runs a station in a forked child that is steered over two pipes, one letter at a time. The child
 * answers R once its presence is held and its set-up done, blocks until a letter or end-of-file
 * comes, then tears down and answers D; F stands for a failed step. Start comes first, then
 * Release or Kill ends and collects the child. pid_ is -1 while there is no child to signal or
 * collect.
 */
#include "tests/util/StationChild.h"

#include "platform/Paths.h"
#include "platform/Presence.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korv::test {

StationChild::~StationChild() {
    Kill();
}

bool StationChild::Start(const std::string& computer, const std::function<bool()>& setUp, int timeoutMs) {
    return Start(computer, setUp, {}, timeoutMs);
}

bool StationChild::Start(const std::string& computer, const std::function<bool()>& setUp,
                         const std::function<bool()>& tearDown, int timeoutMs) {
    int up[2];
    int down[2];
    if (pipe(up) != 0)
        return false;
    if (pipe(down) != 0) {
        close(up[0]);
        close(up[1]);
        return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
        for (int fd : {up[0], up[1], down[0], down[1]})
            close(fd);
        return false;
    }
    if (pid_ == 0) {
        // Were the child to keep its copy of the test's write end, its read below would not see
        // end-of-file when the test goes away.
        close(up[0]);
        close(down[1]);
        platform::SetComputerName(computer);
        // Lives until _exit, which runs no destructors, so it is still in place during the
        // tear-down.
        platform::PresenceHold presence;
        const char ok = platform::HoldPresence(computer, &presence).ok() && setUp() ? 'R' : 'F';
        (void)!write(up[1], &ok, 1);
        // Told to end (or the test ended and closed its end): what the set-up took is given back.
        char told = 0;
        while (read(down[0], &told, 1) < 0 && errno == EINTR) {
        }
        const char done = !tearDown || tearDown() ? 'D' : 'F';
        (void)!write(up[1], &done, 1);
        _exit(0);
    }
    // With the child's ends closed here, a child that dies early gives end-of-file, so Start fails
    // at once instead of waiting out the timeout.
    close(up[1]);
    close(down[0]);
    toChild_ = down[1];
    fromChild_ = up[0];
    pollfd p{fromChild_, POLLIN, 0};
    char got = 0;
    const bool ready = poll(&p, 1, timeoutMs) == 1 && read(fromChild_, &got, 1) == 1 && got == 'R';
    if (!ready)
        Kill();
    return ready;
}

bool StationChild::Release(int timeoutMs) {
    if (pid_ <= 0)
        return false;
    const char go = 'G';
    pollfd p{fromChild_, POLLIN, 0};
    char got = 0;
    const bool done =
        write(toChild_, &go, 1) == 1 && poll(&p, 1, timeoutMs) == 1 && read(fromChild_, &got, 1) == 1 && got == 'D';
    if (!done) {
        Kill();
        return false;
    }
    int st = 0;
    // After D the child has just its exit left, so this wait has no deadline.
    waitpid(pid_, &st, 0);
    pid_ = -1;
    CloseEnds();
    return true;
}

bool StationChild::Running() {
    if (pid_ <= 0)
        return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        // Already collected: clearing the pid keeps a later Kill from signalling another process
        // that got the same number.
        pid_ = -1;
        return false;
    }
    return true;
}

void StationChild::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    CloseEnds();
}

void StationChild::CloseEnds() {
    for (int* fd : {&toChild_, &fromChild_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

} // namespace korv::test
