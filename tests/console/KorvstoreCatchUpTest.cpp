// Supervision after a time without passes, through korvstore with the clock set (Paris time): the
// stations stop, the receiver goes on storing openings and check-ins, then two stations come back in
// the same minute. Every late opening, late closing, missing test signal and missed guard round of
// the time not supervised is stored once, and nothing else. And the guard rounds of the nights the
// clock goes forward and back, checked in and checked for in real time.
#include "store/accounts/Schedules.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/CodeTables.h"
#include "tests/util/LocalZone.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korv {
namespace {

// One gap: the last passes before it on day `lastDay` (0 is Monday 3 June 2024) at `lastRuns`
// (hhmm of the guard-check minute, then of the slot's), the stations back on day `backDay` at
// 09:47, 09:50 and 09:55 (two at once each time).
struct Gap {
    const char* name;
    int lastDay;
    int guardRun, slotRun;
    int backDay;
};

std::string Ev(const std::string& account, int type) {
    return account + " " + std::to_string(type);
}

class KorvstoreCatchUpTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        zone_.emplace("Europe/Paris");
        ConsoleFixture::SetUp();
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        zone_.reset();
    }

    static std::string Iso(int year, int month, int day, int hhmm, int second) {
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hhmm / 100, hhmm % 100,
                      second);
        return text;
    }

    test::RunResult Korv(const std::string& computer, const std::string& now, std::vector<std::string> args,
                         const std::string& input = {}) {
        args.insert(args.begin(), {"--data-root", root_, "--computer", computer, "--now", now});
        return test::RunProgram(test::ToolPath("korvstore"), args, {}, input);
    }

    // Two stations' `supervise --once` started together at `now`.
    void SuperviseTogether(const std::string& now) {
        test::ChildProgram a, b;
        for (auto [child, name] : {std::pair{&a, "WS1"}, std::pair{&b, "WS2"}})
            ASSERT_TRUE(child->Start(test::ToolPath("korvstore"),
                                     {"--data-root", root_, "--computer", name, "--now", now, "supervise", "--once"}));
        EXPECT_EQ(a.Finish(60000), 0) << now << a.err();
        EXPECT_EQ(b.Finish(60000), 0) << now << b.err();
    }

    // An account with an opening, a closing, a guard-round and a test-signal code, and the given links.
    void SaveAccount(const std::string& account, int32_t schedule, int32_t tour, int32_t test) {
        auto client = std::make_unique<TClientRecord>();
        client->Account = account;
        client->ClientName = "Client " + account;
        test::SaveTables(*client,
                         {{0,
                           {test::Code("O1", "", kCodeTypeOpening), test::Code("C1", "", kCodeTypeClosing),
                            test::Code("G1", "", kCodeTypeGuardRound), test::Code("T1", "", kCodeTypeTestSignal)}}});
        client->Partitions[0].ScheduleLink = schedule;
        client->GuardTourLink = tour;
        client->TestSignalLink = test;
        ASSERT_GE(test::SaveClientNumber(*client), 0);
    }

    // Office hours, 08:00 to 18:00 every day.
    void AddSchedule(const std::string& account) {
        int32_t recno = -1;
        ASSERT_TRUE(WriteSchedule(recno, test::OfficeHoursSchedule(account, config_)).ok());
        SaveAccount(account, recno, -1, -1);
    }

    // A guard tour with round 1 at `hhmm` on the given weekdays (all when empty).
    void AddTour(const std::string& account, int hhmm, std::vector<int> weekdays = {}) {
        if (weekdays.empty())
            weekdays = {0, 1, 2, 3, 4, 5, 6};
        TGuardTourRecord tour;
        tour.Account = account;
        for (int d : weekdays)
            tour.Time(d, 1) = static_cast<int16_t>(hhmm);
        int32_t number = -1;
        ASSERT_TRUE(WriteGuardTour(tour, number).ok());
        SaveAccount(account, -1, number, -1);
    }

    // The stored events of a month as "<account> <type>", sorted.
    std::vector<std::string> Seen(const std::string& month) {
        std::vector<std::string> seen;
        for (const TEventRecord& e : Events(month))
            seen.push_back(e.account.str() + " " + std::to_string(e.type));
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    std::optional<test::LocalZone> zone_;
};

class KorvstoreGapTest : public KorvstoreCatchUpTest, public ::testing::WithParamInterface<Gap> {};

TEST_P(KorvstoreGapTest, EveryDeadlineOfTheTimeNotSupervisedIsRaisedOnce) {
    ASSERT_TRUE(test::LocalZone::HasSummerTime()) << "no summer time in Europe/Paris: is tzdata installed?";
    const Gap& gap = GetParam();
    const int guardOnTime = kGuardRoundOnTime;
    {
        const int first = 3 + gap.lastDay, back = 3 + gap.backDay; // days of June 2024
        clock_.Set(platform::LocalDateTime{2024, 6, first, 6, 0, 0, 0, 0});
        // 1001 never opens; 1002 opens at 07:55 of the first day and never closes; 4001's round at
        // 08:00 never checks in; 4002's checks in at 07:58 of the first day; 7001 tests daily (an
        // hour's grace), last at 06:00 of the first day.
        AddSchedule("1001");
        AddSchedule("1002");
        AddTour("4001", 800);
        AddTour("4002", 800);
        TAutoTestRecord test;
        test.Account = "7001";
        test.Period = 1440;
        test.Grace = 60;
        int32_t number = -1;
        ASSERT_TRUE(AddAutoTest(test, number).ok());
        SaveAccount("7001", -1, -1, number);

        for (int hhmm : {gap.guardRun, gap.slotRun}) {
            const auto r = Korv("WS1", Iso(2024, 6, first, hhmm, 5), {"supervise", "--once"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        ASSERT_TRUE(Seen("202406").empty());
        // The receiver goes on while no station supervises.
        auto r = Korv("RECEIVER", Iso(2024, 6, first, 755, 0), {"inject"}, "1002 O1\r");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = Korv("RECEIVER", Iso(2024, 6, first, 758, 0), {"inject"}, "4002 G1\r");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> received = Seen("202406");
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[1], Ev("4002", guardOnTime));

        for (int hhmm : {947, 950, 955, 1001})
            SuperviseTogether(Iso(2024, 6, back, hhmm, 5));

        // Written from the schedule: each day from the first to the last an opening missed by 1001
        // and 4001's round missed; 1002, open since the first day, a closing missed each day whose
        // 18:30 went by (and no opening missed while it is open); 4002's round every day after the
        // first; the test signal once (more than 25 hours without one) when the gap is a day or more.
        std::vector<std::string> expected = received;
        for (int day = first; day <= back; ++day) {
            expected.push_back(Ev("1001", kEventClosedForDay));
            expected.push_back(Ev("4001", kEventGuardRoundMissing));
            if (day > first)
                expected.push_back(Ev("4002", kEventGuardRoundMissing));
            if (day < back)
                expected.push_back(Ev("1002", kEventLateClosing));
        }
        if (back > first)
            expected.push_back(Ev("7001", kEventTestSignalMissing));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Seen("202406"), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, KorvstoreGapTest,
                         ::testing::Values(Gap{"ThreeHours", 0, 645, 646, 0}, Gap{"ADay", 1, 745, 746, 2},
                                           Gap{"TwoDays", 0, 645, 646, 2}, Gap{"EightDays", 0, 645, 646, 8}),
                         [](const ::testing::TestParamInfo<Gap>& gap) { return std::string(gap.param.name); });

// Guard rounds on the nights the clock changes, each check and check-in its own korvstore run at its
// real instant: the windows count real minutes. Forward (31 March 2024, 02:00 becomes 03:00): 4101 at
// 01:57 never checked in; 4102 at 01:57 checked in at 03:00:40, 3 minutes 40 later; 4103 at 02:30
// (30 minutes after 02:00, so 03:30) checked in at 03:28; 4104 at 02:10 never. Back (27 October
// 2024, 03:00 becomes 02:00; a repeated time is its first): 4201 at 01:57 checked in at 01:59:40;
// 4202 at 02:30 never; 4203 at 02:59, whose deadline falls in the repeated hour's second time, never;
// no check runs from 01:55 to 03:00 (the second time).
// One night: the rounds (all on its Sunday), the check-ins and the checks (hhmmss), the events due.
struct Night {
    const char* name;
    int month, day;
    std::vector<std::pair<const char*, int>> rounds;
    std::vector<std::pair<const char*, int>> checkIns; // account, hhmmss
    std::vector<int> checks;                           // hhmmss
    std::vector<std::string> expected;
};

std::vector<int> EveryFiveMinutes(int fromHour, int toHour, int after = -1) {
    std::vector<int> at;
    for (int h = fromHour; h <= toHour; ++h)
        for (int m = 0; m < 60; m += 5)
            if (h * 10000 + m * 100 + 5 > after)
                at.push_back(h * 10000 + m * 100 + 5);
    return at;
}

std::vector<Night> Nights() {
    std::vector<int> forwardChecks = EveryFiveMinutes(1, 1);
    forwardChecks.push_back(30020); // 03:00:20, the first check after the jump
    for (int at : EveryFiveMinutes(3, 4, 30020))
        forwardChecks.push_back(at);
    // No check in the hour that comes twice (a time given to --now names its first): the check at
    // 03:00, an hour and five minutes after the one at 02:55, looks back to it.
    std::vector<int> backChecks = EveryFiveMinutes(1, 1);
    for (int at : EveryFiveMinutes(3, 4))
        backChecks.push_back(at);
    return {
        {"Forward",
         3,
         31,
         {{"4101", 157}, {"4102", 157}, {"4103", 230}, {"4104", 210}},
         {{"4102", 30040}, {"4103", 32800}},
         forwardChecks,
         {Ev("4101", kEventGuardRoundMissing), Ev("4102", kGuardRoundOnTime), Ev("4103", kGuardRoundOnTime),
          Ev("4104", kEventGuardRoundMissing)}},
        {"Back",
         10,
         27,
         {{"4201", 157}, {"4202", 230}, {"4203", 259}},
         {{"4201", 15940}},
         backChecks,
         {Ev("4201", kGuardRoundOnTime), Ev("4202", kEventGuardRoundMissing), Ev("4203", kEventGuardRoundMissing)}},
    };
}

class KorvstoreClockChangeTest : public KorvstoreCatchUpTest, public ::testing::WithParamInterface<Night> {};

// Guard rounds on the nights the clock changes, each check and check-in its own korvstore run at its
// real instant: the windows count real minutes. Forward (31 March 2024, 02:00 becomes 03:00): 4101 at
// 01:57 never checked in; 4102 at 01:57 checked in at 03:00:40, 3 minutes 40 later; 4103 at 02:30
// (30 minutes after 02:00, so 03:30) checked in at 03:28; 4104 at 02:10 never. Back (27 October
// 2024, 03:00 becomes 02:00; a repeated time is its first): 4201 at 01:57 checked in at 01:59:40;
// 4202 at 02:30 never; 4203 at 02:59, whose deadline falls in the repeated hour's second time, never;
// no check runs from 01:55 to 03:00 (the second time).
TEST_P(KorvstoreClockChangeTest, GuardRoundsCountRealTime) {
    ASSERT_TRUE(test::LocalZone::HasSummerTime()) << "no summer time in Europe/Paris: is tzdata installed?";
    const Night& night = GetParam();
    clock_.Set(platform::LocalDateTime{2024, night.month, night.day, 0, 30, 0, 0, 0});
    for (const auto& [account, hhmm] : night.rounds)
        AddTour(account, hhmm, {0}); // both nights are Sundays
    // In time order, checks and check-ins.
    std::vector<std::pair<int, const char*>> steps;
    for (int at : night.checks)
        steps.emplace_back(at, nullptr);
    for (const auto& [account, at] : night.checkIns)
        steps.emplace_back(at, account);
    std::sort(steps.begin(), steps.end());
    for (const auto& [at, account] : steps) {
        const std::string now = Iso(2024, night.month, night.day, at / 100, at % 100);
        const auto r =
            account ? Korv("WS1", now, {"inject"}, std::string(account) + " G1\r") : Korv("WS1", now, {"check-tours"});
        ASSERT_EQ(r.exitCode, 0) << now << r.err;
    }
    std::vector<std::string> expected = night.expected;
    std::sort(expected.begin(), expected.end());
    char month[8];
    std::snprintf(month, sizeof month, "2024%02d", night.month);
    EXPECT_EQ(Seen(month), expected);
}

INSTANTIATE_TEST_SUITE_P(Nights, KorvstoreClockChangeTest, ::testing::ValuesIn(Nights()),
                         [](const ::testing::TestParamInfo<Night>& night) { return std::string(night.param.name); });

} // namespace
} // namespace korv
