/*
 * Gives a test its own data folder and runs programs against it, catching what they print and how
 * they end. SetUp makes the folder and points the platform's paths at it, which the data file
 * helpers rely on, and TearDown removes it. Korvstore passes the folder as an option and goes
 * through RunProgram to RunProgramLimited, which starts the child, serves its three pipes in one
 * poll loop and then collects it.
 */
#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace korv::test {

std::string MakeTempDir(const char* tag) {
    // mkdtemp writes the chosen name over the six X in place, so it needs this string's own
    // buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    char* p = mkdtemp(tmpl.data());
    if (!p)
        return std::string();
    return std::string(p);
}

void RemoveTree(const std::string& path) {
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

void TempDataRoot::SetUp() {
    root_ = MakeTempDir();
    // ASSERT returns from SetUp, so without a folder the paths are not pointed at an empty root.
    ASSERT_FALSE(root_.empty());
    std::filesystem::create_directories(root_ + "/KORV");
    platform::InitDataRoot(root_);
}

void TempDataRoot::TearDown() {
    RemoveTree(root_);
}

void TempDataRoot::WriteDataFile(const std::string& name, const std::string& bytes) {
    std::string path = platform::DataPath(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that is missing and one that is empty both give an empty string.
std::string TempDataRoot::ReadDataFile(const std::string& name) {
    std::ifstream in(platform::DataPath(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

RunResult TempDataRoot::Korvstore(std::vector<std::string> args, const KorvstoreRun& how) const {
    // The common options come before the caller's arguments. An empty time adds no option, while a
    // computer that is set is passed on even when its name is empty.
    std::vector<std::string> all{"--data-root", root_};
    if (how.computer)
        all.insert(all.end(), {"--computer", *how.computer});
    if (!how.now.empty())
        all.insert(all.end(), {"--now", how.now});
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(ToolPath("korvstore"), all, how.env);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // The first match wins and empty entries are skipped: with PATH /a::/b it tries /a/name, then
    // /b/name.
    while (std::getline(dirs, dir, ':')) {
        std::string p = dir + "/" + name;
        if (!dir.empty() && access(p.c_str(), X_OK) == 0)
            return p;
    }
    return {};
}

std::string ToolPath(const std::string& name) {
    const char* dir = std::getenv("KORV_TOOLS_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const std::string& input) {
    RunLimits limits;
    limits.env = env;
    limits.input = input;
    return RunProgramLimited(program, args, limits);
}

RunResult RunProgramLimited(const std::string& program, const std::vector<std::string>& args, const RunLimits& limits) {
    RunResult res;
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec drops the original ends in the program, while the copies made by dup2 stay
    // open. Otherwise the program would hold the write end of its own input and not see it end.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        return res;
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken after argStore is complete, since growing it could move the strings.
    // envStore follows the same rule.
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const auto& e : limits.env) {
        // "NAME" alone takes NAME out of the environment.
        const bool unset = e.find('=') == std::string::npos;
        std::string key = unset ? e + "=" : e.substr(0, e.find('=') + 1);
        // The key keeps its equals sign: A=2 replaces an inherited A=1 and leaves AB=3 alone.
        std::erase_if(envStore, [&](const std::string& x) { return x.rfind(key, 0) == 0; });
        if (!unset)
            envStore.push_back(e);
    }
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = 0;
    if (limits.uid >= 0 || limits.gid >= 0) {
        // posix_spawn cannot change the user: fork, and only async-signal-safe calls in the child.
        pid = fork();
        // Groups go first and the user last, as a process that has given up root may no longer
        // change its groups. Exit 126 tells that this failed, 127 that the program could not be
        // executed.
        if (pid == 0) {
            dup2(inPipe[0], 0);
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            // Raw system calls: the child has one thread, and glibc's wrappers would signal the
            // parent's others.
            if (syscall(SYS_setgroups, 0, nullptr) != 0 || (limits.gid >= 0 && syscall(SYS_setgid, limits.gid) != 0) ||
                (limits.uid >= 0 && syscall(SYS_setuid, limits.uid) != 0))
                _exit(126);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        rc = pid < 0 ? errno : 0;
    } else {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
        rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
    }
    // If the parent kept the output ends, its reads would not reach end-of-file after the program
    // ends and the loop below would go on waiting.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        res.err = "spawn failed";
        return res;
    }
    // One loop feeds the input and drains both outputs: no thread per run, which under the
    // sanitizers cost more than many a short program itself.
    const std::string& input = limits.input;
    size_t written = 0;
    int inFd = inPipe[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // A blocking write of a large input could stall here while the program is itself stuck on
        // a full output pipe.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int outFd = outPipe[0], errFd = errPipe[0];
    const bool limited = limits.timeoutMs > 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    // A program that exits before reading its input must give the write EPIPE, not kill the test
    // with SIGPIPE: the signal is blocked here, and one it raised is taken before the mask returns.
    sigset_t pipeSignal, oldMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocked after the child was started, so the program does not inherit this mask.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
    bool brokenPipe = false;
    while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
        pollfd p[3];
        nfds_t n = 0;
        for (int fd : {outFd, errFd})
            if (fd >= 0)
                p[n++] = {fd, POLLIN, 0};
        if (inFd >= 0)
            p[n++] = {inFd, POLLOUT, 0};
        int wait = -1;
        if (limited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                res.timedOut = true;
                break;
            }
            // The count was cut to whole milliseconds: with 5.7 left it is 5, and waiting 6 keeps
            // poll from waking short of the deadline.
            wait = static_cast<int>(left.count()) + 1;
        }
        if (poll(p, n, wait) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // Hang-ups and errors count as well: the read or write below then meets them and
            // closes its end.
            if (!p[i].revents)
                continue;
            if (p[i].fd == inFd) {
                const ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w < 0 && errno == EPIPE)
                    brokenPipe = true;
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            std::string& sink = p[i].fd == outFd ? res.out : res.err;
            char buf[4096];
            const ssize_t r = read(p[i].fd, buf, sizeof buf);
            if (r > 0) {
                sink.append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(p[i].fd);
                (p[i].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0)
            close(fd);
    if (brokenPipe) {
        // A zero wait takes the signal if it is pending. Left there, it would strike once the old
        // mask is back.
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    // Both outputs closed: the program is ending, unless it handed them on or closed them itself.
    if (limited && !res.timedOut) {
        // Becomes readable when the process ends, which wakes the poll early; where it cannot be
        // had, the loop looks again every 2 ms.
        const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        for (;;) {
            siginfo_t info{};
            // WNOWAIT leaves the child uncollected, so waitpid below still gets its status and the
            // pid cannot pass to another process before the kill. For a running child the call
            // returns 0 and si_pid stays 0.
            const int w = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((w == 0 && info.si_pid == pid) || (w < 0 && errno != EINTR))
                break; // ended (reaped below)
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                res.timedOut = true;
                break;
            }
            pollfd p{exited, POLLIN, 0};
            if (exited < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            else
                poll(&p, 1, static_cast<int>(left.count()) + 1);
        }
        if (exited >= 0)
            close(exited);
    }
    int status = 0;
    // Without a limit, a program that closed its outputs early is waited for here, however long it
    // runs.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit 3 gives 3 and an end by signal 9 gives 137; a run that timed out gives -1 whatever its
    // status.
    if (res.timedOut)
        res.exitCode = -1;
    else
        res.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return res;
}

} // namespace korv::test
