// The store driver as a user runs it.
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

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
