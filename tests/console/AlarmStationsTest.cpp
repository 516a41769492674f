// Two workstations (two processes, each with its own computer name and alarm session) take events
// from one stack while a third process plays the receiver and injects them: no event is shown on
// two screens, no account is on two screens at once, none is lost, each is closed once with its
// comment.
#include "console/AlarmSession.h"

#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "tests/util/Processes.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

class AlarmStationsTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        test::WriteAlarmStation(config_);
    }
};

TEST_F(AlarmStationsTest, TwoScreensAndAReceiverLoseNothingAndShareNothing) {
    constexpr int kEvents = 60, kScreens = 2;
    const char* const kLines[] = {"1234 E130", "5678 E130", "42 E130", "1234 E110"};
    const std::string work = root_ + "/work";
    fs::create_directories(work);
    const std::string doneFile = work + "/injected";

    const pid_t receiver = test::ForkChild([&] {
        platform::SetComputerName("RECEIVER");
        for (int i = 0; i < kEvents; ++i) {
            if (test::InjectAt(station_.context, kLines[i % 4], 8, i / 60, i % 60).stored != 1)
                return 2;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::ofstream(doneFile) << "done";
        return 0;
    });

    std::vector<pid_t> screens;
    for (int s = 0; s < kScreens; ++s) {
        screens.push_back(test::ForkChild([&, s] {
            const std::string name = "SCREEN" + std::to_string(s);
            platform::SetComputerName(name);
            Session login;
            login.op.InUse = 1;
            login.op.Number = static_cast<int16_t>(10 + s);
            const auto config = std::make_shared<const TCompanyConfig>(config_);
            bool shared = false;
            std::unique_ptr<AlarmSession> alarm;
            AlarmSession::Hooks hooks;
            // The account goes on this screen: nobody else may have it there.
            hooks.acknowledge = [&] {
                const std::string marker = work + "/holds" + alarm->event().account.str();
                const int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                if (fd < 0)
                    shared = true;
                else
                    ::close(fd);
                alarm->Acknowledged();
            };
            alarm = std::make_unique<AlarmSession>(
                login, [config] { return config; }, station_.printing, hooks);
            alarm->Create();
            alarm->PrepareScreen();
            alarm->ShowAutoPage();
            std::ofstream log(work + "/shown" + std::to_string(s));
            for (;;) {
                alarm->PollTick();
                while (alarm->eventOnScreen()) {
                    log << alarm->eventNumber() << '\n' << std::flush;
                    alarm->SetCommentText("closed by " + name);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    ::unlink((work + "/holds" + alarm->event().account.str()).c_str());
                    if (!alarm->SaveAlarme())
                        return 3;
                }
                if (shared)
                    return 5;
                if (fs::exists(doneFile) && Stacked().empty())
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }));
    }
    EXPECT_EQ(test::WaitChildren({receiver}, std::chrono::seconds(60))[0], 0) << "receiver";
    for (int code : test::WaitChildren(screens, std::chrono::seconds(60)))
        EXPECT_EQ(code, 0) << "screen (5: an account on two screens at once)";

    std::multiset<int32_t> shown;
    for (int s = 0; s < kScreens; ++s) {
        std::ifstream in(work + "/shown" + std::to_string(s));
        for (int32_t n; in >> n;)
            shown.insert(n);
    }
    std::multiset<int32_t> all;
    for (int32_t n = 0; n < kEvents; ++n)
        all.insert(n);
    EXPECT_EQ(shown, all) << "every event shown on one screen exactly once";

    int closedBy[kScreens] = {};
    for (const TEventRecord& e : Events()) {
        TCommentBlock comment;
        ReadComment(comment, "202605", e.commentRecord);
        const std::string by = comment.lines[0].str();
        ASSERT_EQ(by.rfind("closed by SCREEN", 0), 0u) << "event " << e.eventNumber << ": " << by;
        ++closedBy[by.back() - '0'];
    }
    EXPECT_EQ(closedBy[0] + closedBy[1], kEvents) << closedBy[0] << " + " << closedBy[1];
    std::vector<TLockEntry> locks;
    ReadLockTable(kEventLockFile, &locks);
    for (const TLockEntry& l : locks)
        EXPECT_TRUE(l.IsFree()) << l.computerName << " still holds " << l.key;
}

} // namespace
} // namespace korv
