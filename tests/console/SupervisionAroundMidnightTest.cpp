// The supervision as a workstation runs it (its 15-second timer, stepped here a minute at a time on
// the test's clock, in a chosen time zone), around midnight at a month's and a year's end, on 29
// February and on the nights the clock goes forward or back: the events raised, with their types and
// priorities, are the ones a person reading the schedule, the guard tour and the test period
// expects. Each row has its own data folder; openings, closings, check-ins and tests received happen
// at their minute as the intake judges them.
#include "console/PeriodicTasks.h"

#include "store/accounts/Schedules.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"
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

enum class Act { Opening, Closing, CheckIn, TestSignal };

// Period 1 of one weekday's block: `day` 0 is the row's date, 1 the day after.
struct Period {
    const char* account;
    int day;
    int open, close;
    int entryTolerance = 0, exitTolerance = 30, lateDelay = 0;
};

struct Round {
    const char* account;
    int day;
    int hhmm;
};

// A test-signal record whose last test came at `hhmm` of `day`.
struct TestSignal {
    const char* account;
    int day;
    int hhmm;
    uint16_t period, grace;
};

// What happens at a local minute; `occurrence` 2 is the minute's second time on the night the
// clock goes back.
struct Happening {
    const char* account;
    Act act;
    int day, hhmm;
    int occurrence = 1;
};

// One row: a zone, a date, what is scheduled and what happens, and what must be seen: each
// evaluated opening, closing or check-in ("<account> judged <type>") and each stored alarm
// ("<account> <type>/<priority>"), in any order.
struct Row {
    const char* name = nullptr;
    const char* zone = nullptr;
    int year = 0, month = 0, day = 0;
    std::vector<Period> periods;
    std::vector<Round> rounds;
    std::vector<TestSignal> tests;
    std::vector<Happening> happenings;
    std::vector<std::string> expected;
    int fromDay = 0, fromHHMM = 1155;  // the stations run from this day (0: the row's date) and time
    int untilDay = 1, untilHHMM = 130; // to this one
    int downFrom = -1, downTo = -1;    // every station down from..to (hhmm, the row's date)
    int slotLength = 15;
};

Row MakeRow(const char* name, const char* zone, int year, int month, int day) {
    Row r;
    r.name = name;
    r.zone = zone;
    r.year = year;
    r.month = month;
    r.day = day;
    return r;
}

std::string Judged(const char* account, int type) {
    return std::string(account) + " judged " + std::to_string(type);
}
std::string Alarm(const char* account, int type, int priority) {
    return std::string(account) + " " + std::to_string(type) + "/" + std::to_string(priority);
}

// The priorities of the accounts' opening, closing and guard-round codes, which the raised alarms
// take; "Closed for the day" (late openings not shown) has none.
constexpr int kLateClosingPriority = 6;
constexpr int kLateOpeningPriority = 3;
constexpr int kGuardRoundPriority = 4;
constexpr int kTestSignalPriority = 5;
constexpr int kClosedForDayPriority = 0;

std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto closingRows = [&rows](const char* name, const char* zone, int y, int m, int d) {
        // A: closes 00:10 the day after, within its 23:50 + 30 minutes: the earlier false "Late
        // closing" at the month's end. B: never closes: one "Late closing" at the 00:31 slot. C:
        // 23:59 + 10 minutes, closed 23:59: on time, nothing. D: 23:55 + 15, closed 00:05.
        Row r = MakeRow(name, zone, y, m, d);
        r.periods = {{"1001", 0, 1200, 2350},
                     {"1002", 0, 1200, 2350},
                     {"1003", 0, 1200, 2359, 0, 10},
                     {"1004", 0, 1200, 2355, 0, 15}};
        r.happenings = {{"1001", Act::Opening, 0, 1200}, {"1002", Act::Opening, 0, 1200},
                        {"1003", Act::Opening, 0, 1200}, {"1004", Act::Opening, 0, 1200},
                        {"1003", Act::Closing, 0, 2359}, {"1001", Act::Closing, 1, 10},
                        {"1004", Act::Closing, 1, 5}};
        r.expected = {Judged("1001", kOpeningInSchedule), Judged("1002", kOpeningInSchedule),
                      Judged("1003", kOpeningInSchedule), Judged("1004", kOpeningInSchedule),
                      Judged("1003", kClosingInSchedule), Judged("1001", kClosingInSchedule),
                      Judged("1004", kClosingInSchedule), Alarm("1002", kEventLateClosing, kLateClosingPriority)};
        // Guard rounds: E due 23:58, checked in 00:01 the day after (the earlier false "Guard round
        // not received" at 00:05); F due 00:02 the day after, checked in 23:58 (the same through
        // the check at 00:10); G due 23:58 and never checked in: one report at 00:05.
        r.rounds = {{"2001", 0, 2358}, {"2002", 1, 2}, {"2003", 0, 2358}};
        r.happenings.push_back({"2001", Act::CheckIn, 1, 1});
        r.happenings.push_back({"2002", Act::CheckIn, 0, 2358});
        for (const char* a : {"2001", "2002"})
            r.expected.push_back(Judged(a, kGuardRoundOnTime));
        r.expected.push_back(Alarm("2003", kEventGuardRoundMissing, kGuardRoundPriority));
        rows.push_back(r);
    };
    closingRows("ThirtyDayMonth", "Europe/Paris", 2024, 4, 30);
    closingRows("ThirtyOneDayMonth", "Europe/Paris", 2024, 3, 31); // also the night the clock goes forward
    closingRows("LeapFebruary", "America/New_York", 2024, 2, 29);
    closingRows("December", "America/New_York", 2024, 12, 31);
    closingRows("ParisForwardEve", "Europe/Paris", 2024, 3, 30);
    closingRows("ParisBackEve", "Europe/Paris", 2024, 10, 26);
    closingRows("NewYorkForwardEve", "America/New_York", 2024, 3, 9);
    closingRows("NewYorkBackEve", "America/New_York", 2024, 11, 2);

    // The hour the clock skips or repeats (the row's date is the night's Sunday): a period due to
    // open at half past, never opened: one late opening; one due to close at twenty past, opened and
    // never closed: one late closing; a round at twenty past never checked in: one report; a round
    // at ten to, checked in on time (the first time that minute comes): nothing.
    auto changeRow = [&rows](const char* name, const char* zone, int y, int m, int d, int hour, bool repeated) {
        Row r = MakeRow(name, zone, y, m, d);
        const int half = hour * 100 + 30, twenty = hour * 100 + 20, tenTo = hour * 100 + 50;
        r.periods = {{"3001", 0, half, 1700, 30, 0, 0}, {"3002", 0, hour * 100 - 100, twenty, 0, 0, 0}};
        r.rounds = {{"4001", 0, twenty}, {"4002", 0, tenTo}};
        r.happenings = {{"3002", Act::Opening, 0, hour * 100 - 100}};
        r.expected = {Judged("3002", kOpeningInSchedule), Alarm("3001", kEventClosedForDay, kClosedForDayPriority),
                      Alarm("3002", kEventLateClosing, kLateClosingPriority),
                      Alarm("4001", kEventGuardRoundMissing, kGuardRoundPriority)};
        if (repeated) {
            r.happenings.push_back({"4002", Act::CheckIn, 0, tenTo, 1});
            r.expected.push_back(Judged("4002", kGuardRoundOnTime));
            // The same wall-clock minute again, an hour later: the round is done, no second match.
            r.happenings.push_back({"4002", Act::CheckIn, 0, tenTo, 2});
            r.expected.push_back(Judged("4002", kGuardRoundUnmatched));
        } else {
            // 02:50 does not come that night; the round is reported, once.
            r.expected.push_back(Alarm("4002", kEventGuardRoundMissing, kGuardRoundPriority));
        }
        // A panel testing every hour (90 minutes allowed), its last test at half past the hour
        // before. Forward: its next tests come each hour of real time, the first at half past the
        // hour after the one skipped: nothing is missing. Back: they stop until the hour after the
        // repeated one: the test due in the repeated hour is reported then, once.
        r.tests = {{"7001", 0, hour * 100 - 70, 60, 30}};
        const int firstBack = repeated ? hour * 100 + 100 : hour * 100 + 130;
        for (int at = firstBack; at < 600; at += 100)
            r.happenings.push_back({"7001", Act::TestSignal, 0, at});
        if (repeated)
            r.expected.push_back(Alarm("7001", kEventTestSignalMissing, kTestSignalPriority));
        r.fromDay = -1;
        r.fromHHMM = 2200;
        r.untilDay = 0;
        r.untilHHMM = 600;
        rows.push_back(r);
    };
    changeRow("ParisForward", "Europe/Paris", 2024, 3, 31, 2, false);
    changeRow("ParisBack", "Europe/Paris", 2024, 10, 27, 2, true);
    changeRow("NewYorkForward", "America/New_York", 2024, 3, 10, 2, false);
    changeRow("NewYorkBack", "America/New_York", 2024, 11, 3, 1, true);

    // Guard rounds just before and inside the jump, check-ins just after it, all in real minutes,
    // the stations running from 01:00 to 05:00.
    auto jumpRow = [&rows](const char* name, int m, int d, std::vector<Round> rounds, std::vector<Happening> happenings,
                           std::vector<std::string> expected) {
        Row r = MakeRow(name, "Europe/Paris", 2024, m, d);
        r.rounds = std::move(rounds);
        r.happenings = std::move(happenings);
        r.expected = std::move(expected);
        r.fromHHMM = 100;
        r.untilDay = 0;
        r.untilHHMM = 500;
        rows.push_back(r);
    };
    // Forward: 8001 at 01:57 checked in at 03:00 (3 minutes later) is on time, and the check at
    // 03:00 does not report it; 8002 at 01:57 never: reported once; 8003 at 02:30 (03:30 in real
    // time) checked in at 03:28 is on time; 8004 at 02:10 never: reported once.
    jumpRow("ParisForwardJump", 3, 31, {{"8001", 0, 157}, {"8002", 0, 157}, {"8003", 0, 230}, {"8004", 0, 210}},
            {{"8001", Act::CheckIn, 0, 300}, {"8003", Act::CheckIn, 0, 328}},
            {Judged("8001", kGuardRoundOnTime), Judged("8003", kGuardRoundOnTime),
             Alarm("8002", kEventGuardRoundMissing, kGuardRoundPriority),
             Alarm("8004", kEventGuardRoundMissing, kGuardRoundPriority)});
    // Back: 8101 at 02:58 (its first time) checked in at the second 02:00, 2 minutes later, is on
    // time; 8102 at 02:58 never: reported once, at the second 02:05; 8103 at 01:57 checked in at the
    // first 02:01 is on time.
    jumpRow("ParisBackJump", 10, 27, {{"8101", 0, 258}, {"8102", 0, 258}, {"8103", 0, 157}},
            {{"8101", Act::CheckIn, 0, 200, 2}, {"8103", Act::CheckIn, 0, 201, 1}},
            {Judged("8101", kGuardRoundOnTime), Judged("8103", kGuardRoundOnTime),
             Alarm("8102", kEventGuardRoundMissing, kGuardRoundPriority)});

    // Every station down from 07:46 to 18:46 across both deadlines: 5001 never opens (one late
    // opening, and no late closing for premises reported as not opened); 5002 opens at 08:00 (the
    // receiver still judges it) and never closes (one late closing).
    Row down = MakeRow("CatchUp", "Europe/Paris", 2024, 5, 31);
    down.periods = {{"5001", 0, 800, 1800, 30, 30, 0}, {"5002", 0, 800, 1800, 30, 30, 0}};
    down.happenings = {{"5002", Act::Opening, 0, 800}};
    down.expected = {Judged("5002", kOpeningInSchedule), Alarm("5001", kEventClosedForDay, kClosedForDayPriority),
                     Alarm("5002", kEventLateClosing, kLateClosingPriority)};
    down.fromHHMM = 700;
    down.untilDay = 0;
    down.untilHHMM = 2000;
    down.downFrom = 747;
    down.downTo = 1846;
    rows.push_back(down);

    // Slot lengths: a closing due in every minute from 08:00 to 08:59, none made: each reported once.
    for (int length : {5, 10, 15, 30}) {
        Row r = MakeRow(nullptr, "Europe/Paris", 2024, 6, 3);
        for (int m = 0; m < 60; ++m)
            r.periods.push_back({nullptr, 0, 700, 800 + m, 0, 0, 0}); // accounts 6000..6059
        for (int m = 0; m < 60; ++m)
            r.expected.push_back(std::to_string(6000 + m) + " " + std::to_string(kEventLateClosing) + "/" +
                                 std::to_string(kLateClosingPriority));
        r.slotLength = length;
        r.fromHHMM = 745;
        r.untilDay = 0;
        r.untilHHMM = 1000;
        static const char* names[] = {"Slot5", "Slot10", "Slot15", "Slot30"};
        r.name = names[length == 5 ? 0 : length == 10 ? 1 : length == 15 ? 2 : 3];
        rows.push_back(r);
    }
    return rows;
}

class SupervisionAroundMidnightTest : public test::ConsoleFixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        zone_.emplace(GetParam().zone);
        ConsoleFixture::SetUp();
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        zone_.reset();
    }

    // The wall-clock time `hhmm` of the row's date plus `day` days (the 32nd of a month is the 1st
    // of the next), with its day of the week.
    static platform::LocalDateTime Local(const Row& row, int day, int hhmm) {
        platform::LocalDateTime t =
            platform::ToLocal(platform::FromLocal({row.year, row.month, row.day + day, 12, 0, 0, 0, 0}));
        t.hour = hhmm / 100;
        t.minute = hhmm % 100;
        return t;
    }
    static int WeekdayOf(const Row& row, int day) { return Local(row, day, 1200).dayOfWeek; }

    int32_t SaveAccount(const std::string& account, int32_t schedule, int32_t tour, int32_t test = -1) {
        auto client = std::make_unique<TClientRecord>();
        client->Account = account;
        client->ClientName = "Client " + account;
        auto code = [](const char* pattern, uint8_t type, int priority) {
            TCodeEntry e = test::Code(pattern, "", type);
            e.Priority = static_cast<uint8_t>(priority);
            e.Procedure1 = "1";
            return e;
        };
        test::SaveTables(*client, {{0,
                                    {code("O1", kCodeTypeOpening, kLateOpeningPriority),
                                     code("C1", kCodeTypeClosing, kLateClosingPriority),
                                     code("G1", kCodeTypeGuardRound, kGuardRoundPriority),
                                     code("T1", kCodeTypeTestSignal, kTestSignalPriority)}}});
        client->Partitions[0].ScheduleLink = schedule;
        client->GuardTourLink = tour;
        client->TestSignalLink = test;
        return test::SaveClientNumber(*client);
    }

    std::optional<test::LocalZone> zone_;
    std::map<std::string, int32_t> schedules_, tours_, tests_;
};

TEST_P(SupervisionAroundMidnightTest, EventsAreTheOnesTheScheduleAndTheToursCallFor) {
    const Row& row = GetParam();
    ASSERT_TRUE(test::LocalZone::HasSummerTime()) << "no summer time in " << row.zone << ": is tzdata installed?";
    config_.SupervisionInterval = static_cast<int16_t>(row.slotLength);

    // The accounts.
    int serial = 0;
    for (const Period& p : row.periods) {
        const std::string account = p.account ? p.account : std::to_string(6000 + serial);
        ++serial;
        TScheduleRecord s;
        ClearSchedule(s, config_);
        s.Account = account;
        s.EntryTolerance = static_cast<int16_t>(p.entryTolerance);
        s.ExitTolerance = static_cast<int16_t>(p.exitTolerance);
        s.LateOpeningDelay = static_cast<int16_t>(p.lateDelay);
        TScheduleDay& block = s.Days[static_cast<size_t>(WeekdayOf(row, p.day))];
        block.Opening.Time[0] = static_cast<int16_t>(p.open);
        block.Closing.Time[0] = static_cast<int16_t>(p.close);
        s.Enabled[0] = s.InForce[0] = 1;
        int32_t recno = -1;
        ASSERT_TRUE(WriteSchedule(recno, s).ok());
        schedules_[account] = recno;
        ASSERT_GE(SaveAccount(account, recno, -1), 0);
    }
    for (const Round& r : row.rounds) {
        TGuardTourRecord tour;
        tour.Account = r.account;
        tour.Time(WeekdayOf(row, r.day), 1) = static_cast<int16_t>(r.hhmm);
        int32_t number = -1;
        ASSERT_TRUE(WriteGuardTour(tour, number).ok());
        tours_[r.account] = number;
        ASSERT_GE(SaveAccount(r.account, -1, number), 0);
    }
    for (const TestSignal& t : row.tests) {
        TAutoTestRecord test;
        test.Account = t.account;
        test.Period = t.period;
        test.Grace = t.grace;
        int32_t number = -1;
        ASSERT_TRUE(AddAutoTest(test, number).ok());
        const platform::LocalDateTime last = Local(row, t.day, t.hhmm);
        test.LastTest = PackDateTime(TDateRec{uint16_t(last.year), uint16_t(last.month), uint16_t(last.day), 0},
                                     TTimeRec{uint16_t(last.hour), uint16_t(last.minute), 0, 0});
        ASSERT_TRUE(WriteAutoTest(test, number).ok());
        tests_[t.account] = number;
        ASSERT_GE(SaveAccount(t.account, -1, -1, number), 0);
    }

    // Minute by minute, as the timer runs (at second 5 of each minute), on the zone's clock.
    const platform::LocalDateTime first = Local(row, row.fromDay, row.fromHHMM);
    const platform::LocalDateTime last = Local(row, row.untilDay, row.untilHHMM);
    const int64_t begin = platform::FromLocal(first) + 5000, end = platform::FromLocal(last);
    const int64_t downFrom = row.downFrom < 0 ? 0 : platform::FromLocal(Local(row, 0, row.downFrom));
    const int64_t downTo = row.downTo < 0 ? 0 : platform::FromLocal(Local(row, 0, row.downTo));
    std::vector<std::string> seen;
    std::map<size_t, int> comes; // how often each happening's minute came
    // Two workstations, the second 15 seconds after the first in each minute: the work is done once.
    PeriodicTasks tasks([](std::string_view text) { ADD_FAILURE() << text; });
    PeriodicTasks other([](std::string_view text) { ADD_FAILURE() << text; });
    for (int64_t ms = begin; ms < end; ms += 60000) {
        // Set by wall time, then moved to the instant itself: the repeated hour's wall times are
        // ambiguous.
        clock_.Set(platform::ToLocal(ms));
        clock_.AdvanceMillis(ms - platform::FromLocal(platform::ToLocal(ms)));
        const platform::LocalDateTime now = platform::ToLocal(ms);
        for (size_t i = 0; i < row.happenings.size(); ++i) {
            const Happening& h = row.happenings[i];
            const platform::LocalDateTime at = Local(row, h.day, h.hhmm);
            if (at.year != now.year || at.month != now.month || at.day != now.day || at.hour != now.hour ||
                at.minute != now.minute || ++comes[i] != h.occurrence)
                continue;
            if (h.act == Act::TestSignal) {
                ASSERT_TRUE(RestampAutoTest(tests_[h.account]).ok());
            } else if (h.act == Act::CheckIn) {
                uint8_t type = 0;
                CheckGuardRoundEvent(tours_[h.account], type);
                seen.push_back(Judged(h.account, type));
            } else {
                TScheduleRecord s;
                ASSERT_TRUE(ReadSchedule(schedules_[h.account], s, config_));
                int result = 0, weekday = 0;
                ASSERT_TRUE(
                    EvaluateScheduleEvent(schedules_[h.account], s, h.act == Act::Opening, result, weekday).ok());
                seen.push_back(Judged(h.account, result));
            }
        }
        if (ms >= downFrom && ms < downTo)
            continue;
        EXPECT_TRUE(tasks.RunPeriodicTasks(station_.context, {}).pass.problems.empty());
        clock_.AdvanceMillis(15000);
        EXPECT_TRUE(other.RunPeriodicTasks(station_.context, {}).pass.problems.empty());
    }

    // The alarms stored, in the months the row spans.
    std::vector<std::string> months;
    for (const platform::LocalDateTime& t : {first, last}) {
        char month[8];
        std::snprintf(month, sizeof month, "%04d%02d", t.year, t.month);
        if (std::find(months.begin(), months.end(), month) == months.end())
            months.emplace_back(month);
    }
    for (const std::string& month : months)
        for (const TEventRecord& e : Events(month))
            seen.push_back(e.account.str() + " " + std::to_string(e.type) + "/" + std::to_string(e.priority));
    std::vector<std::string> expected = row.expected;
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, SupervisionAroundMidnightTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

} // namespace
} // namespace korv
