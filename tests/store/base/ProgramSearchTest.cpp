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

// Copies of the main program that other tests start and end (another checkout's too) are counted as
// well, so the counts are taken against the copies running just before and just after; a try in
// which those changed is taken again.
TEST(ProgramSearch, FindsProgramsByWholeNameAndCountsMainProgramCopies) {
    std::string dir = test::MakeTempDir("korv-prog");
    const auto count = [](const char* name) {
        int32_t n = -1;
        IsProgramRunning(name, &n);
        return n;
    };
    std::string failure = "not tried";
    for (int attempt = 0; attempt < 5 && !failure.empty(); ++attempt) {
        const std::string at = dir + "/" + std::to_string(attempt);
        std::filesystem::create_directories(at + "/b");
        const int32_t before = count("KORVANE.EXE");
        int32_t one = -1, two = -1;
        {
            FakeProgram receiver(at, "kvreceiver");
            FakeProgram main1(at, "Korvane.exe");
            FakeProgram lookalike(at, "notkorvane");
            int32_t instances = -1;
            EXPECT_TRUE(IsProgramRunning("KVRECEIVER.EXE", &instances));
            EXPECT_EQ(instances, 0) << "only the main program and the SMS sender are counted";
            EXPECT_FALSE(IsProgramRunning("KVRECEI"));
            EXPECT_TRUE(IsProgramRunning("KORVANE.EXE", &one));
            FakeProgram main2(at + "/b", "korvane");
            EXPECT_TRUE(IsProgramRunning("KORVANE.EXE", &two));
        }
        const int32_t after = count("KORVANE.EXE");
        if (before != after)
            failure = "other copies started or ended during the try";
        else if (one != before + 1)
            failure = "a name that merely ends in the searched one is another program: " + std::to_string(one) +
                      " with " + std::to_string(before) + " others";
        else if (two != before + 2)
            failure = "a second copy: " + std::to_string(two) + " with " + std::to_string(before) + " others";
        else
            failure.clear();
    }
    EXPECT_EQ(failure, "");
    // The SMS sender's own tests run pirolet beside this one, for seconds at a time.
    int32_t instances = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (IsProgramRunning("PIROLET.EXE", &instances) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(instances, 0);
    test::RemoveTree(dir);
}

} // namespace
} // namespace korv
