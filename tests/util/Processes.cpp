/*
 * Forks test children and collects their exit codes under a time limit, and answers questions
 * about processes from /proc. Those answers are snapshots: a process that ends during the scan is
 * simply not counted.
 */
#include "tests/util/Processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace korv::test {

pid_t ForkChild(const std::function<int()>& body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and buffered output copied from the parent, which would
    // otherwise run or be written twice.
    if (pid == 0)
        _exit(body());
    return pid;
}

std::vector<int> WaitChildren(const std::vector<pid_t>& pids, std::chrono::seconds limit) {
    std::vector<int> codes(pids.size(), -1);
    // One deadline serves all the children, so the waits do not add up to a limit for each.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (size_t i = 0; i < pids.size(); ++i) {
        // waitpid(-1) or (0) would reap any child: a failed fork has nothing to wait for.
        if (pids[i] <= 0)
            continue;
        int st = 0;
        pid_t got;
        while ((got = waitpid(pids[i], &st, WNOHANG)) == 0 || (got < 0 && errno == EINTR)) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pids[i], SIGKILL);
                got = waitpid(pids[i], &st, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A failed fork, a child ended by a signal and one killed here all keep the -1.
        if (got == pids[i] && WIFEXITED(st))
            codes[i] = WEXITSTATUS(st);
    }
    return codes;
}

int ProcessesWithOpen(const std::vector<pid_t>& pids, const std::string& path) {
    namespace fs = std::filesystem;
    int n = 0;
    for (pid_t pid : pids) {
        std::error_code ec;
        for (fs::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && fd != end;
             fd.increment(ec)) {
            std::error_code same;
            // Compares device and inode, not names, so another path to the same file counts. One
            // match is enough for a process.
            if (fs::equivalent(fd->path(), path, same)) {
                ++n;
                break;
            }
        }
    }
    return n;
}

int ProcessesRunning(const std::string& program) {
    namespace fs = std::filesystem;
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator p("/proc", ec), end; !ec && p != end; p.increment(ec)) {
        std::ifstream cmdline(p->path() / "cmdline", std::ios::binary);
        // Arguments are separated by NUL bytes and each is checked, so a program run through an
        // interpreter or wrapper is found too. Only those with a slash are looked up as files.
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            if (std::error_code same;
                arg == program || (arg.find('/') != std::string::npos && fs::equivalent(arg, program, same))) {
                ++n;
                break;
            }
    }
    return n;
}

int64_t BytesReadBy(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

} // namespace korv::test
