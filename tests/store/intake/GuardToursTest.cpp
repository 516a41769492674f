// Guard tours: the record codec, reads and writes with GUARDIAN.FL, renaming, check-ins judged
// against the rounds, and the five-minute check that reports late rounds through the intake.
#include "store/intake/GuardTours.h"
#include "store/intake/SupervisionChecks.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/accounts/Clients.h"
#include "store/base/FreeLists.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/Intake.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace korv {
namespace {

TEST(GuardTourCodec, GoldenBytes) {
    TGuardTourRecord r;
    r.Account = "1234";
    r.Delay = 7;
    r.Time(0, 1) = 0x0102; // Sunday, round 1
    r.Time(6, 100) = 2358; // Saturday, round 100
    r.Mark(3, 2) = 31;
    std::array<uint8_t, kGuardTourRecordSize> img{};
    codec::EncodeGuardTour(r, img.data());
    EXPECT_EQ(img[0], 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&img[1]), 4), "1234");
    EXPECT_EQ(img[11], 7);
    EXPECT_EQ(img[12], 0x02);
    EXPECT_EQ(img[13], 0x01);
    EXPECT_EQ(img[14], 0xFF); // round 2 of Sunday: -1
    EXPECT_EQ(img[15], 0xFF);
    const int last = 12 + 2 * (6 * 100 + 99);
    EXPECT_EQ(img[last] | (img[last + 1] << 8), 2358);
    EXPECT_EQ(img[1412 + 3 * 100 + 1], 31);
    EXPECT_EQ(codec::DecodeGuardTour(img.data()), r);

    TGuardTourRecord cleared;
    r = cleared;
    ClearGuardTour(r);
    EXPECT_EQ(r.Delay, 5);
    EXPECT_EQ(r.Time(3, 50), -1);
    EXPECT_EQ(r.Mark(3, 50), 0);
}

class GuardToursTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
    }

    test::IntakeHarness station_;
    // Wednesday 2026-05-06 (day of the week 3) at hh:mm.
    void At(int hour, int minute, int day = 6) {
        const int dow = (3 + day - 6 + 7) % 7;
        clock_.Set(platform::LocalDateTime{2026, 5, day, hour, minute, 0, 0, dow});
    }
    int32_t Tour(std::string_view account, int weekday, int round, int hhmm) {
        TGuardTourRecord r;
        r.Account = account;
        r.Time(weekday, round) = static_cast<int16_t>(hhmm);
        int32_t n = -1;
        EXPECT_TRUE(WriteGuardTour(r, n).ok());
        return n;
    }
    TGuardTourRecord Read(int32_t n) {
        TGuardTourRecord r;
        ReadGuardTour(r, n);
        return r;
    }
    // The events the checks stored this month.
    std::vector<TEventRecord> Events() {
        std::vector<TEventRecord> all;
        for (int32_t n = 0;; ++n) {
            TEventRecord e;
            if (!ReadEvent("202605", e, n))
                break;
            all.push_back(e);
        }
        return all;
    }
};

TEST_F(GuardToursTest, ReadsWritesFreeNumbersAndRenames) {
    int32_t n = 3;
    TGuardTourRecord r;
    ReadGuardTour(r, n);
    EXPECT_EQ(n, -1) << "no file yet";
    EXPECT_EQ(Tour("A", 0, 1, 100), 0) << "the first write creates the file at 0";
    EXPECT_EQ(Tour("B", 0, 1, 100), 1);
    for (int i = 0; i < 8; ++i)
        Tour(i == 2 || i == 7 ? "OLD" : "C", 0, 1, 100);
    // Records 4 and 9 carry OLD.
    ASSERT_TRUE(RenameGuardTourAccount("OLD", "NEW").ok());
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(Read(k).Account.view() == "NEW", k == 4 || k == 9) << k;

    int32_t del = 1;
    ASSERT_TRUE(DeleteGuardTour(del).ok());
    EXPECT_EQ(del, -1);
    EXPECT_EQ(Read(1).Account.view(), "");
    EXPECT_EQ(Tour("D", 0, 1, 100), 1) << "a freed number is used again";
    n = 10;
    ReadGuardTour(r, n);
    EXPECT_EQ(n, -1) << "past the end";
}

TEST_F(GuardToursTest, CheckInsAgainstTheRounds) {
    struct Case {
        const char* what;
        int weekday, hhmm; // the round
        int hour, minute, day;
        uint8_t type;
        int markDay = 6; // the day of the month the round is due on
    };
    const Case cases[] = {
        {"four minutes early", 3, 1400, 13, 56, 6, kGuardRoundOnTime},
        {"five minutes early", 3, 1400, 13, 55, 6, kGuardRoundOnTime},
        {"ten minutes early", 3, 1400, 13, 50, 6, kGuardRoundUnmatched},
        {"four minutes late", 3, 1400, 14, 4, 6, kGuardRoundOnTime},
        {"five minutes late", 3, 1400, 14, 5, 6, kGuardRoundUnmatched},
        {"yesterday's round just before midnight", 2, 2358, 0, 1, 6, kGuardRoundOnTime, 5},
        {"tomorrow's round just after midnight", 4, 2, 23, 59, 6, kGuardRoundOnTime, 7},
        {"another weekday", 1, 1400, 14, 0, 6, kGuardRoundUnmatched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        At(c.hour, c.minute, c.day);
        const int32_t n = Tour("1234", c.weekday, 1, c.hhmm);
        uint8_t type = 0;
        EXPECT_EQ(CheckGuardRoundEvent(n, type), c.type == kGuardRoundOnTime);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(Read(n).Mark(c.weekday, 1), c.type == kGuardRoundOnTime ? c.markDay : 0);
        if (c.type == kGuardRoundOnTime) {
            EXPECT_FALSE(CheckGuardRoundEvent(n, type)) << "marked for its day";
            EXPECT_EQ(type, kGuardRoundUnmatched);
        }
    }
}

// A check-in that comes while another station holds the tours for its save waits for that save:
// the round's mark is written on the tour as the other station left it, not on the tour as it was.
TEST_F(GuardToursTest, ACheckInMarksTheTourAsAnotherStationLeftIt) {
    At(14, 0);
    const int32_t n = Tour("1234", 3, 1, 1400);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = test::ForkChild([&] {
        TRecordFile f;
        if (OpenRecordFileWrite(f, kGuardTourFile, kGuardTourRecordSize) != 0)
            return 1;
        test::FileUseWatch tries;
        if (!tries.Watch(platform::DataPath(kGuardTourFile)))
            return 5;
        if (::write(ready[1], "x", 1) != 1)
            return 2;
        // The check-in comes meanwhile (two of its tries refused: it waits); then a second round is
        // saved through the hold.
        if (!tries.WaitForCloses(2, 20000))
            return 6;
        std::array<uint8_t, kGuardTourRecordSize> img{};
        if (!f.ReadAt(n, img.data()))
            return 3;
        TGuardTourRecord r = codec::DecodeGuardTour(img.data());
        r.Time(3, 2) = 1800;
        codec::EncodeGuardTour(r, img.data());
        return f.WriteAt(n, img.data()) && CloseRecordFile(f) == 0 ? 0 : 4;
    });
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    uint8_t type = 0;
    EXPECT_TRUE(CheckGuardRoundEvent(n, type));
    EXPECT_EQ(type, kGuardRoundOnTime);
    EXPECT_EQ(test::WaitChildren({other}, std::chrono::seconds(60)), std::vector<int>{0});
    ::close(ready[0]);
    ::close(ready[1]);
    TGuardTourRecord after = Read(n);
    EXPECT_EQ(after.Mark(3, 1), 6);
    EXPECT_EQ(after.Time(3, 2), 1800) << "the other station's round is kept";
}

TEST_F(GuardToursTest, CheckInWithoutATourWritesNothing) {
    At(14, 0);
    uint8_t type = 0;
    EXPECT_FALSE(CheckGuardRoundEvent(-1, type));
    EXPECT_EQ(type, kGuardRoundUnmatched);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/GUARDIAN.DAT"));
    Tour("1234", 3, 1, 1400);
    EXPECT_FALSE(CheckGuardRoundEvent(5, type)) << "a number past the end";
    int32_t n = 1;
    TGuardTourRecord r;
    ReadGuardTour(r, n);
    EXPECT_EQ(n, -1) << "no blank record was added";
}

TEST_F(GuardToursTest, TheFiveMinuteCheckReportsEachLateRoundOnce) {
    TClientRecord client;
    client.Account = "1234";
    ASSERT_GE(test::SaveClientNumber(client), 0);
    const int32_t n = Tour("1234", 3, 1, 1400);
    Tour("777", 3, 1, 1500);
    At(14, 6);
    EXPECT_EQ(CheckGuardTours(station_.context), 1);
    EXPECT_EQ(Read(n).Mark(3, 1), 6);
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventGuardRoundMissing);
    EXPECT_EQ(events[0].account, "1234");
    EXPECT_EQ(events[0].text.str(), "          Guard round not received");
    EXPECT_EQ(events[0].notQueued, 0);
    At(14, 11);
    EXPECT_EQ(CheckGuardTours(station_.context), 0);

    // A round checked in on time is not reported; one due while no check ran (777's of 15:00, no
    // check from 14:11 to 16:06) is reported by the next check, once.
    const int32_t m = Tour("1234", 3, 1, 1600);
    At(15, 58);
    uint8_t type = 0;
    EXPECT_TRUE(CheckGuardRoundEvent(m, type));
    At(16, 6);
    EXPECT_EQ(CheckGuardTours(station_.context), 1);
    At(16, 11);
    EXPECT_EQ(CheckGuardTours(station_.context), 0);

    // A round at 23:58 is reported by the run at 00:05 of the next day, through yesterday.
    const int32_t late = Tour("1234", 3, 1, 2358);
    At(0, 5, 7);
    EXPECT_EQ(CheckGuardTours(station_.context), 1);
    EXPECT_EQ(Read(late).Mark(3, 1), 6);
    EXPECT_EQ(Events().size(), 3u);
}

// A late round stored while the stack cannot take it comes back to the caller; let go, it reaches the
// stack with the next update all the same (a program's start).
TEST_F(GuardToursTest, ALateRoundTheStackDidNotTakeIsNotLost) {
    TClientRecord client;
    client.Account = "1234";
    ASSERT_GE(test::SaveClientNumber(client), 0);
    Tour("1234", 3, 1, 1400);
    At(14, 6);
    std::filesystem::create_directories(platform::DataPath("EVTOVER.STK"));
    TIntakeReport r;
    EXPECT_EQ(CheckGuardTours(station_.context, &r), 1);
    ASSERT_EQ(r.unpushed.size(), 1u);
    EXPECT_EQ(r.unpushed[0].entry.eventNumber, 0);

    std::filesystem::remove(platform::DataPath("EVTOVER.STK"));
    r = TIntakeReport{};
    ASSERT_TRUE(PushJournalEntries().ok());
    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_EQ(stack.entries[0].eventNumber, 0);
    EXPECT_EQ(stack.entries[0].clientRecord, FindClientRecord("1234"));
}

} // namespace
} // namespace korv
