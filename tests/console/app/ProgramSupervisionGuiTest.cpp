// The supervision pass runs off the window's thread: through korvane's own start, on a station whose
// 10,000 schedules all missed their 08:00 opening, the periodic turn of the 08:01 slot raises their
// late openings. While the pass waits for the month's events (another station holds them) the
// window goes on: its clock moves, a second turn runs no second pass. Once the file is free, every
// late opening is stored once, in the schedules' order. A program told to end while the pass runs
// lets it finish first: its exit event comes after all of them.
#include "console/Login.h"
#include "console/forms/DateTimeUnit.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/Intake.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramFixture.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/LateOpenings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korv {
namespace {

constexpr int kLate = 10000;
// An account without a schedule, whose alarm opens the month before the pass.
const std::string kOtherAccount = test::LateOpeningAccount(kLate);

// Holds a file for update as another station would, until released; after a deadline it lets go on
// its own, so that a pass that waited on the window's thread would not stop the test for good.
class StationHold {
public:
    static constexpr auto kDeadline = std::chrono::seconds(150);

    explicit StationHold(std::string_view file, int recordSize) {
        opened_ = OpenRecordFileWrite(file_, file, recordSize);
        if (opened_ == 0)
            thread_ = std::thread([this, released = release_.get_future()] {
                released.wait_for(kDeadline);
                (void)CloseRecordFile(file_);
            });
    }
    ~StationHold() { Release(); }
    int opened() const { return opened_; }
    void Release() {
        if (!thread_.joinable())
            return;
        release_.set_value();
        thread_.join();
    }

private:
    TRecordFile file_;
    int opened_ = -1;
    std::promise<void> release_;
    std::thread thread_;
};

class ProgramSupervision : public test::ProgramFixture {
protected:
    // The station at 08:01:05 on a Wednesday, the first minute of a slot, with the month's event file
    // made by an alarm of 07:59.
    void WriteStation() {
        clock_.Set(platform::LocalDateTime{2026, 5, 6, 8, 1, 5, 0, 3});
        test::IntakeHarness harness;
        // The program judges by the same configuration: a late opening is told as such.
        harness.config.ShowLateOpening = 1;
        WriteConfig(harness.config);
        ASSERT_TRUE(test::WriteLateOpeningStation(kLate + 1, kLate, harness.config));
        ASSERT_EQ(test::InjectAt(harness.context, kOtherAccount + " E130", 7, 59).stored, 1);
        TDateRec today;
        ReadLocalDate(today);
        monthFile_ = PeriodFileName(MakePeriodName(today), kEventFile);
    }

    // The accounts of the late openings stored, in their order, and what came after the last one.
    struct Stored {
        std::vector<std::string> late;
        std::vector<std::string> after;
    };
    Stored StoredLate() {
        Stored s;
        for (const TEventRecord& e : StoredEvents()) {
            if (e.type == kEventLateOpening) {
                s.late.push_back(e.account.str());
                s.after.clear();
                EXPECT_EQ(e.time.hour * 100 + e.time.minute, 801) << "judged at the slot's time";
            } else if (!s.late.empty()) {
                s.after.push_back(e.account.str() + " " + e.text.str());
            }
        }
        return s;
    }

    static std::vector<std::string> EveryLateAccount() {
        std::vector<std::string> accounts;
        for (int i = 0; i < kLate; ++i)
            accounts.push_back(test::LateOpeningAccount(i));
        return accounts;
    }

    std::string monthFile_;
};

TEST_F(ProgramSupervision, TheWindowRunsWhileThePassWaitsAndEachLateOpeningIsStoredOnce) {
    ASSERT_NO_FATAL_FAILURE(WriteStation());
    // Another station holds the month's events.
    StationHold held(monthFile_, kEventRecordSize);
    ASSERT_EQ(held.opened(), 0);
    test::FileUseWatch tries;
    ASSERT_TRUE(tries.Watch(platform::DataPath(monthFile_)));
    ASSERT_NE(StartProgram(), nullptr);

    // The turn of the window's 15-second timer.
    window().model().RunPeriodicTasks();
    ASSERT_TRUE(program().PeriodicWorkRunning());
    // Every schedule judged, the pass tries the month's events again and again.
    ASSERT_TRUE(tries.WaitForCloses(3, 120000)) << "the pass did not come to the month's events";

    const QString shown = window().clockPanel()->timeText();
    clock_.AdvanceSeconds(61);
    ASSERT_TRUE(test::WaitUntil([&] { return window().clockPanel()->timeText() != shown; }, 15000))
        << "the clock stood still";
    // A turn that comes meanwhile starts no second pass; the pass still waits.
    window().model().RunPeriodicTasks();
    EXPECT_TRUE(program().PeriodicWorkRunning());
    EXPECT_EQ(StoredEvents().size(), 1u) << "nothing stored while the file is held";

    held.Release();
    ASSERT_TRUE(test::WaitUntil([&] { return !program().PeriodicWorkRunning(); }, 120000));
    const Stored stored = StoredLate();
    EXPECT_EQ(stored.late, EveryLateAccount());
    EXPECT_EQ(StoredEvents().front().account.str(), kOtherAccount);
}

TEST_F(ProgramSupervision, AProgramToldToEndLetsThePassFinishBeforeItsExitEvent) {
    ASSERT_NO_FATAL_FAILURE(WriteStation());
    ASSERT_NE(StartProgram(), nullptr);
    window().model().RunPeriodicTasks();
    ASSERT_TRUE(program().PeriodicWorkRunning());
    program().Terminate();
    EXPECT_FALSE(program().PeriodicWorkRunning());

    const Stored stored = StoredLate();
    EXPECT_EQ(stored.late, EveryLateAccount());
    EXPECT_EQ(stored.after, std::vector<std::string>{"0 " + ExitEventText()});
}

} // namespace
} // namespace korv
