#include "store/base/ProgramSearch.h"

#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace korv {
namespace {

// A copy of /bin/sleep under a program's name, running from a temporary folder.
class FakeProgram {
public:
    FakeProgram(const std::string& dir, const std::string& name) {
        path_ = dir + "/" + name;
        std::filesystem::copy_file("/bin/sleep", path_);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        std::string a0 = path_, a1 = "30";
        char* argv[] = {a0.data(), a1.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv, nullptr), 0);
    }
    ~FakeProgram() {
        kill(pid_, SIGKILL);
        int st;
        waitpid(pid_, &st, 0);
    }

private:
    std::string path_;
    pid_t pid_ = -1;
};

// One test, so that no parallel test's copies of the main program change the counts.
TEST(ProgramSearch, FindsProgramsByWholeNameAndCountsMainProgramCopies) {
    std::string dir = test::MakeTempDir("korv-prog");
    std::filesystem::create_directories(dir + "/b");
    // Copies of the main program that run outside this test (another checkout's) are counted too.
    int32_t others = 0;
    IsProgramRunning("KORVANE.EXE", &others);
    {
        FakeProgram receiver(dir, "kvreceiver");
        FakeProgram main1(dir, "Korvane.exe");
        FakeProgram lookalike(dir, "notkorvane");
        int32_t instances = -1;
        EXPECT_TRUE(IsProgramRunning("KVRECEIVER.EXE", &instances));
        EXPECT_EQ(instances, 0) << "only the main program and the SMS sender are counted";
        EXPECT_FALSE(IsProgramRunning("KVRECEI"));
        EXPECT_TRUE(IsProgramRunning("KORVANE.EXE", &instances));
        EXPECT_EQ(instances, others + 1) << "a name that merely ends in the searched one is another program";
        {
            FakeProgram main2(dir + "/b", "korvane");
            EXPECT_TRUE(IsProgramRunning("KORVANE.EXE", &instances));
            EXPECT_EQ(instances, others + 2);
        }
        // The SMS sender's own tests run pirolet beside this one, for seconds at a time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (IsProgramRunning("PIROLET.EXE", &instances) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(instances, 0);
    }
    test::RemoveTree(dir);
}

} // namespace
} // namespace korv
