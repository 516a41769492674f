/*
 * Runs another program as a child process and gathers its two output streams into strings. Both
 * ways of starting it leave the same state: a process number and the read ends of two pipes. The
 * waiting calls share one read step, Pump, which fills both strings whichever stream is being
 * waited for. A descriptor of -1 means that stream has ended, and a process number of -1 that
 * there is nothing to signal or collect.
 */
#include "tests/util/ChildProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace korv::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait without end". Part milliseconds
// are cut off, so 0.4 ms left gives 0 and counts as passed.
int MillisLeft(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

ChildProgram::~ChildProgram() {
    // The test matters: kill with -1 would signal every process the caller may signal. Waiting
    // after the kill leaves no zombie behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0)
        ::close(outFd_);
    if (errFd_ >= 0)
        ::close(errFd_);
}

bool ChildProgram::Start(const std::string& program, const std::vector<std::string>& args) {
    return StartBlocking({}, program, args);
}

bool ChildProgram::StartBlocking(const std::vector<int>& blocked, const std::string& program,
                                 const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these descriptors out of other programs this process starts. A stray
    // copy of a write end would hold back the end of file that Pump looks for. The copies made by
    // dup2 as 1 and 2 lose the flag and so survive the exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers go into the strings of `store`, so it must be complete first: growing it later
    // could move them.
    for (auto& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The given mask replaces the whole inherited one. With an empty list the flag stays unset and
    // the child keeps the caller's mask.
    if (!blocked.empty()) {
        sigset_t mask;
        sigemptyset(&mask);
        for (int sig : blocked)
            sigaddset(&mask, sig);
        posix_spawnattr_setsigmask(&attr, &mask);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    }
    const int rc = ::posix_spawn(&pid_, program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent's write ends are closed by now, so a read reports end of file once the child side
    // has let go of its own.
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    // A failed spawn leaves the process number unspecified, and it must not reach kill or waitpid.
    if (rc != 0)
        pid_ = -1;
    return rc == 0;
}

bool ChildProgram::StartAs(int uid, const std::string& program, const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }
    // The argument list is built before the fork, as allocating memory is not async-signal-safe.
    std::vector<std::string> store{program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // posix_spawn cannot change the user: fork, and only async-signal-safe calls in the child.
    pid_ = ::fork();
    // Groups go first and the user last, since without root the process could no longer change its
    // groups. Exit code 126 marks a failed change of identity, 127 a failed exec.
    if (pid_ == 0) {
        ::dup2(devNull, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // Raw system calls: the child has one thread, and glibc's wrappers would signal the parent's others.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setgid, uid) != 0 ||
            ::syscall(SYS_setuid, uid) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::close(devNull);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    // True means only that the fork worked. A program that could not be executed shows up later,
    // as 127 from Finish.
    return pid_ > 0;
}

bool ChildProgram::Pump(int timeoutMs) {
    // poll skips negative descriptors, so a stream already closed stays in its place with no
    // events.
    pollfd p[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0)
        return false;
    // True here says a stream is still open, not that data came: a timeout and an interrupted poll
    // end here too.
    if (::poll(p, 2, timeoutMs) <= 0)
        return true;
    int* fds[2] = {&outFd_, &errFd_};
    std::string* bufs[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        // A hang-up can arrive with data still in the pipe, so the stream is closed only when read
        // returns 0 or fails for a reason other than EINTR.
        if (*fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        ssize_t n = ::read(*fds[i], buf, sizeof buf);
        if (n > 0) {
            bufs[i]->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(*fds[i]);
            *fds[i] = -1;
        }
    }
    return true;
}

std::optional<std::string> ChildProgram::ReadLine(int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before the clock is looked at, so a line already read is returned
        // even with a timeout of 0. From "a\nb" this returns "a" and keeps "b"; a last piece
        // without a newline stays in out_.
        if (auto nl = out_.find('\n'); nl != std::string::npos) {
            std::string line = out_.substr(0, nl);
            out_.erase(0, nl + 1);
            return line;
        }
        if (MillisLeft(deadline) == 0 || outFd_ < 0)
            return std::nullopt;
        Pump(MillisLeft(deadline));
    }
}

bool ChildProgram::WaitForError(const std::string& text, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Nothing is taken out of err_, so text that came before the call, or satisfied an earlier
        // one, matches at once.
        if (err_.find(text) != std::string::npos)
            return true;
        if (MillisLeft(deadline) == 0 || errFd_ < 0)
            return false;
        Pump(MillisLeft(deadline));
    }
}

bool ChildProgram::Signal(int signal) {
    if (pid_ <= 0)
        return false;
    // Looks without collecting, so that Finish still gets the exit status.
    siginfo_t info = {};
    // With WNOHANG, si_pid stays 0 while the child still runs. As an ended child is left
    // uncollected, its number cannot pass to another process before the kill.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
        return false;
    return ::kill(pid_, signal) == 0;
}

int ChildProgram::Finish(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    // The pipes are drained before the exit is awaited, because a child blocked on a full pipe
    // would never end.
    while ((outFd_ >= 0 || errFd_ >= 0) && MillisLeft(deadline) > 0)
        Pump(MillisLeft(deadline));
    int status = 0;
    pid_t got;
    // waitpid is tried at least once even when draining used up the time, so a child that has
    // already ended still gives its real code.
    while ((got = ::waitpid(pid_, &status, WNOHANG)) == 0 && MillisLeft(deadline) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (got == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }
    // Once collected, the number may be reused by the system, so it is forgotten; a second Finish
    // returns -1.
    pid_ = -1;
    return got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace korv::test
