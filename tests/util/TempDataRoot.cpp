#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"

#include <csignal>
#include <fcntl.h>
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

std::string TempDataRoot::ReadDataFile(const std::string& name) {
    std::ifstream in(platform::DataPath(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

RunResult TempDataRoot::Korvstore(std::vector<std::string> args, const KorvstoreRun& how) const {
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

namespace {
std::string Drain(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}
} // namespace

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
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        return res;
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    for (const auto& e : limits.env) {
        std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(envStore, [&](const std::string& x) { return x.rfind(key, 0) == 0; });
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
    const std::string& input = limits.input;
    std::thread writer([&] {
        // A program that exits before reading its input must give this write EPIPE, not kill the
        // test with SIGPIPE: the signal stays blocked, and pending, on this thread until it ends.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        size_t done = 0;
        while (done < input.size()) {
            ssize_t n = write(inPipe[1], input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(inPipe[1]);
    });
    std::thread errReader([&] { res.err = Drain(errPipe[0]); });
    std::thread outReader([&] { res.out = Drain(outPipe[0]); });
    int status = 0;
    if (limits.timeoutMs > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeoutMs);
        pid_t got;
        while ((got = waitpid(pid, &status, WNOHANG)) == 0 || (got < 0 && errno == EINTR)) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                res.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        waitpid(pid, &status, 0);
    }
    outReader.join();
    writer.join();
    errReader.join();
    if (res.timedOut)
        res.exitCode = -1;
    else
        res.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return res;
}

} // namespace korv::test
