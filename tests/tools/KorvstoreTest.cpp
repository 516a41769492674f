// The store driver as a user runs it.
#include "tests/util/TempDataRoot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace korv {
namespace {

class KorvstoreTest : public test::TempDataRoot {
protected:
    test::RunResult Korvstore(std::vector<std::string> args, std::vector<std::string> env = {}) {
        return test::RunProgram(test::ToolPath("korvstore"), args, env);
    }
};

TEST_F(KorvstoreTest, PathsShowsFoldersAndComputer) {
    auto r = Korvstore({"--data-root", root_, "paths"}, {"KORV_STATION_DIR=" + root_ + "/st", "KORV_COMPUTER_NAME=A"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("data folder: " + root_ + "/KORV\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("station folder: " + root_ + "/st\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("computer: A\n"), std::string::npos) << r.out;

    r = Korvstore({"paths", "--json"}, {"KORV_DATA_ROOT=" + root_, "KORV_COMPUTER_NAME=B"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"computer\":\"B\""), std::string::npos) << r.out;

    r = Korvstore({"--data-root", root_, "--computer", "C", "paths"}, {"KORV_COMPUTER_NAME=B"});
    EXPECT_NE(r.out.find("computer: C\n"), std::string::npos) << r.out;
}

TEST_F(KorvstoreTest, UsageErrorsExitTwo) {
    EXPECT_EQ(Korvstore({}).exitCode, 2);
    EXPECT_EQ(Korvstore({"no-such-verb"}).exitCode, 2);
    EXPECT_EQ(Korvstore({"running"}).exitCode, 2);
    EXPECT_EQ(Korvstore({"--now", "tomorrow", "paths"}).exitCode, 2);
}

// Standard input is read as it is: a socket (or a pipe of another user) cannot be opened again by
// name, and its lines must not be dropped with exit 0.
TEST_F(KorvstoreTest, InjectReadsStandardInputAsItIs) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    int outPipe[2];
    ASSERT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    std::string program = test::ToolPath("korvstore");
    std::vector<std::string> args = {program, "--data-root", root_, "--computer", "A", "inject"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(sv[1]);
    close(outPipe[1]);
    const std::string lines = "1234 E130\r5678 E130\r";
    ASSERT_EQ(write(sv[0], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    shutdown(sv[0], SHUT_WR);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(outPipe[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    int st = 0;
    waitpid(pid, &st, 0);
    close(sv[0]);
    close(outPipe[0]);
    EXPECT_EQ(out, "2 line(s), 2 event(s) stored, 2 stacked, 0 failed\n");
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

TEST_F(KorvstoreTest, RunningFindsACopiedProgram) {
    std::string exe = root_ + "/kvreceiver";
    std::filesystem::copy_file("/bin/sleep", exe);
    std::string a0 = exe, a1 = "30";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, nullptr), 0);
    auto yes = Korvstore({"running", "KvReceiver.exe"});
    auto no = Korvstore({"running", "KvRecei"});
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
    EXPECT_EQ(yes.out, "running\n");
    EXPECT_EQ(no.out, "not running\n");
}

} // namespace
} // namespace korv
