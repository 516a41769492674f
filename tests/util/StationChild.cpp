#include "tests/util/StationChild.h"

#include "platform/Paths.h"
#include "platform/Presence.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korv::test {

StationChild::~StationChild() {
    Kill();
}

bool StationChild::Start(const std::string& computer, const std::function<bool()>& setUp, int timeoutMs) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid_ == 0) {
        close(fds[0]);
        platform::SetComputerName(computer);
        platform::PresenceHold presence;
        const char ok = platform::HoldPresence(computer, &presence).ok() && setUp() ? 'R' : 'F';
        (void)!write(fds[1], &ok, 1);
        for (;;)
            pause();
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char got = 0;
    const bool ready = poll(&p, 1, timeoutMs) == 1 && read(fds[0], &got, 1) == 1 && got == 'R';
    close(fds[0]);
    if (!ready)
        Kill();
    return ready;
}

bool StationChild::Running() {
    if (pid_ <= 0)
        return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void StationChild::Kill() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
}

} // namespace korv::test
