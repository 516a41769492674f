// The periodic work runs one job at a time off the window's thread: turns that come while a job runs
// start no second one and are run once after it, its closure on the window's thread first. A job
// that waits for a held file is told to the program's reporter; at the end it gives the wait up,
// nothing of it runs afterwards and no turn starts any more.
#include "console/app/PeriodicWork.h"
#include "platform/Services.h"
#include "store/base/FileAccess.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/WaitUntil.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace korv {
namespace {

using app::PeriodicWork;

// The program's reporter: counts the waits it is told of (it never gives one up).
class CountingWaits final : public platform::WaitReporter {
public:
    bool KeepWaiting(const platform::WaitInfo& w) override {
        if (w.resource.find("HELD.DAT") != std::string::npos)
            ++told;
        return true;
    }
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    std::atomic<int> told{0};
};

class PeriodicWorkTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("korvane"); }
};

TEST_F(PeriodicWorkTest, TurnsThatComeWhileAJobRunsAreRunOnceAfterIt) {
    std::vector<std::string> order;
    int turnsAgain = 0;
    PeriodicWork work(*platform::CurrentServices().waits, [&] {
        order.push_back("again");
        ++turnsAgain;
    });
    std::promise<void> letGo;
    std::atomic<bool> started{false};
    std::atomic<bool> offWindowThread{false};
    QThread* const windowThread = QThread::currentThread();
    ASSERT_TRUE(work.Start([&, released = letGo.get_future().share()]() -> PeriodicWork::Finish {
        started = true;
        offWindowThread = QThread::currentThread() != windowThread;
        released.wait_for(std::chrono::seconds(120));
        return [&] {
            EXPECT_EQ(QThread::currentThread(), windowThread);
            order.push_back("closure");
        };
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return started.load(); }, 60000));
    EXPECT_TRUE(offWindowThread);
    // Two turns meanwhile: neither runs beside it.
    int second = 0;
    EXPECT_FALSE(work.Start([&]() -> PeriodicWork::Finish {
        ++second;
        return {};
    }));
    EXPECT_FALSE(work.Start([&]() -> PeriodicWork::Finish {
        ++second;
        return {};
    }));
    EXPECT_TRUE(work.Running());
    letGo.set_value();
    ASSERT_TRUE(test::WaitUntil([&] { return !work.Running(); }, 60000));
    EXPECT_EQ(second, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"closure", "again"}));
    EXPECT_EQ(turnsAgain, 1);
}

TEST_F(PeriodicWorkTest, AJobWaitingForAHeldFileIsToldAndGivesTheWaitUpAtTheEnd) {
    constexpr std::string_view kFile = "\\KORV\\HELD.DAT";
    WriteDataFile("HELD.DAT", std::string(10, 'x'));
    TRecordFile held;
    ASSERT_EQ(OpenRecordFileWrite(held, kFile, 10), 0);
    bool again = false;
    CountingWaits program;
    PeriodicWork work(program, [&] { again = true; });
    std::atomic<int> opened{1};
    std::atomic<bool> waiting{false};
    bool closureRan = false;
    ASSERT_TRUE(work.Start([&]() -> PeriodicWork::Finish {
        waiting = true;
        TRecordFile f;
        opened = OpenRecordFileWrite(f, kFile, 10);
        (void)CloseRecordFile(f);
        return [&] { closureRan = true; };
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return waiting.load(); }, 60000));
    // The wait is told as the program's own are.
    ASSERT_TRUE(test::WaitUntil([&] { return program.told > 0; }, 60000));
    EXPECT_FALSE(work.Start([]() -> PeriodicWork::Finish { return {}; }));

    work.EndNow();
    EXPECT_FALSE(work.Running());
    EXPECT_NE(opened.load(), 0) << "the wait was given up, the file not taken";
    EXPECT_FALSE(work.Start([]() -> PeriodicWork::Finish { return {}; })) << "no job after the end";
    // Nothing of the ended job comes later through the event loop either.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closureRan);
    EXPECT_FALSE(again);
    (void)CloseRecordFile(held);
}

} // namespace
} // namespace korv
