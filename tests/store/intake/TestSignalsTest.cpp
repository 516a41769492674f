// Test signals: the record codec, the first add, deletes with AUTOTEST.FL, restamps, and the overdue
// check that reports through the intake; the store driver's inject, check-tests and check-tours.
#include "store/intake/TestSignals.h"
#include "store/intake/SupervisionChecks.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/base/FreeLists.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/LocalZone.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korv {
namespace {

TEST(AutoTestCodec, GoldenBytes) {
    TAutoTestRecord r;
    r.Account = "55";
    r.LastTest = 0x11223344;
    r.Period = 0x0102;
    r.Reserved17 = 0xBEEF;
    r.Grace = 0x0304;
    r.AlwaysExpected = 0;
    std::array<uint8_t, kAutoTestRecordSize> img{};
    codec::EncodeAutoTest(r, img.data());
    const std::array<uint8_t, kAutoTestRecordSize> want = {
        2, '5', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x02, 0x01, 0xEF, 0xBE, 0x04, 0x03, 0};
    EXPECT_EQ(img, want);
    EXPECT_EQ(codec::DecodeAutoTest(img.data()), r);
    ClearAutoTest(r);
    EXPECT_EQ(r.LastTest, 0xFFFFFFFFu);
    EXPECT_EQ(r.Period, 1440);
    EXPECT_EQ(r.Grace, 60);
    EXPECT_EQ(r.AlwaysExpected, 1);
    EXPECT_EQ(r.Reserved17, 0xBEEF) << "the reserved field is left as it is";
}

class TestSignalsTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        At(2026, 5, 6, 12, 0);
    }

    test::IntakeHarness station_;
    void At(int y, int mo, int d, int h, int mi) { clock_.Set(platform::LocalDateTime{y, mo, d, h, mi, 0, 0, 0}); }
    TPackedDateTime Packed(int y, int mo, int d, int h, int mi) {
        return PackDateTime(TDateRec{uint16_t(y), uint16_t(mo), uint16_t(d), 0},
                            TTimeRec{uint16_t(h), uint16_t(mi), 0, 0});
    }
    int32_t Record(std::string_view account, TPackedDateTime last, uint16_t period = 1440, uint16_t grace = 60,
                   uint8_t always = 1) {
        TAutoTestRecord r;
        r.Account = account;
        r.Period = period;
        r.Grace = grace;
        r.AlwaysExpected = always;
        int32_t n = -1;
        EXPECT_TRUE(AddAutoTest(r, n).ok());
        r.LastTest = last;
        EXPECT_TRUE(WriteAutoTest(r, n).ok());
        return n;
    }
    TAutoTestRecord Read(int32_t n) {
        TAutoTestRecord r;
        EXPECT_TRUE(ReadAutoTest(r, n));
        return r;
    }
    int32_t SaveAccount(std::string_view account) {
        TClientRecord c;
        c.Account = account;
        return test::SaveClientNumber(c);
    }
};

TEST_F(TestSignalsTest, AddDeleteCountAndRename) {
    TAutoTestRecord r;
    r.Account = "1234";
    int32_t n = -1;
    ASSERT_TRUE(AddAutoTest(r, n).ok());
    EXPECT_EQ(n, 2) << "a new file starts with two records ahead";
    EXPECT_EQ(CountAutoTests(), 3);
    for (int32_t ahead : {0, 1}) {
        EXPECT_EQ(Read(ahead).Account.view(), "") << "one record an account: " << ahead;
        EXPECT_EQ(Read(ahead).LastTest, 0xFFFFFFFFu);
    }
    EXPECT_EQ(Read(2).LastTest, Packed(2026, 5, 6, 12, 0));
    ASSERT_TRUE(AddAutoTest(r, n).ok());
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(DeleteAutoTest(2).ok());
    EXPECT_EQ(Read(2).Account.view(), "");
    ASSERT_TRUE(AddAutoTest(r, n).ok());
    EXPECT_EQ(n, 2) << "the freed number";
    ASSERT_TRUE(RenameAutoTestAccount("99", 3).ok());
    EXPECT_EQ(Read(3).Account.view(), "99");
    TAutoTestRecord missing;
    EXPECT_FALSE(ReadAutoTest(missing, 40));
    EXPECT_EQ(missing.Period, 1440);
}

// Many records restamped under one open: only their stamps change, whatever else the records hold;
// numbers outside the file make nothing.
TEST_F(TestSignalsTest, RestampsOfManyRecordsChangeOnlyTheirStamps) {
    const int32_t a = Record("11", Packed(2026, 5, 1, 8, 0), 720, 30, 0);
    const int32_t b = Record("22", Packed(2026, 5, 2, 9, 0));
    const int32_t c = Record("33", Packed(2026, 5, 3, 10, 0), 60, 5);
    const TAutoTestRecord before = Read(b);
    const int32_t count = CountAutoTests();
    ASSERT_TRUE(RestampAutoTests({{-1, Packed(2026, 5, 6, 1, 0)},
                                  {a, Packed(2026, 5, 6, 11, 58)},
                                  {c, Packed(2026, 5, 6, 11, 59)},
                                  {count, Packed(2026, 5, 6, 11, 59)},
                                  {count + 7, Packed(2026, 5, 6, 11, 59)}})
                    .ok());
    EXPECT_EQ(CountAutoTests(), count) << "no record made past the file's end";
    TAutoTestRecord wantA = Read(a), wantC = Read(c);
    EXPECT_EQ(wantA.LastTest, Packed(2026, 5, 6, 11, 58));
    EXPECT_EQ(wantC.LastTest, Packed(2026, 5, 6, 11, 59));
    EXPECT_EQ(wantA.Account.view(), "11");
    EXPECT_EQ(wantA.Period, 720);
    EXPECT_EQ(wantA.Grace, 30);
    EXPECT_EQ(wantA.AlwaysExpected, 0);
    EXPECT_EQ(wantC.Period, 60);
    EXPECT_EQ(Read(b), before) << "a record not named is left as it was";
    EXPECT_EQ(Read(0).LastTest, 0xFFFFFFFFu);
}

TEST_F(TestSignalsTest, OverdueRecordsAreReportedAndRestamped) {
    SaveAccount("10");
    SaveAccount("11");
    SaveAccount("14");
    const int32_t inactive = SaveAccount("15");
    ASSERT_TRUE(SetClientInactive(inactive).ok());
    TDateRec d{2026, 5, 6, 3};
    TTimeRec t{9, 0, 0, 0};
    ASSERT_TRUE(SetAreaDisarmed("14", 2, d, t).ok());
    struct Case {
        const char* account;
        TPackedDateTime last;
        uint16_t period, grace;
        uint8_t always;
        bool reported, restamped;
    };
    const Case cases[] = {
        {"10", Packed(2026, 5, 5, 11, 0), 1440, 60, 1, true, true},   // 25 hours ago
        {"11", Packed(2026, 5, 5, 11, 1), 1440, 60, 1, false, false}, // 24 h 59 min ago
        {"12", Packed(2020, 1, 1, 0, 0), 0, 0, 1, false, false},      // never expected
        {"14", Packed(2026, 5, 1, 0, 0), 1440, 60, 0, false, false},  // partition 2 open
        {"15", Packed(2026, 5, 1, 0, 0), 1440, 60, 1, false, true},   // inactive account
    };
    std::vector<int32_t> numbers;
    for (const Case& c : cases)
        numbers.push_back(Record(c.account, c.last, c.period, c.grace, c.always));
    EXPECT_EQ(CheckAutoTests(station_.context), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].account);
        EXPECT_EQ(Read(numbers[i]).LastTest, cases[i].restamped ? Packed(2026, 5, 6, 12, 0) : cases[i].last);
    }
    TEventRecord e;
    ASSERT_TRUE(ReadEvent("202605", e, 0));
    EXPECT_EQ(e.account, "10");
    EXPECT_EQ(e.type, kEventTestSignalMissing);
    EXPECT_EQ(e.procedure.view(), kAllProcedureSteps);
    TEventRecord none;
    EXPECT_FALSE(ReadEvent("202605", none, 1));

    // Once all of 14's partitions are armed it is reported.
    ASSERT_TRUE(SetAreaArmed("14", 2, d, t).ok());
    EXPECT_EQ(CheckAutoTests(station_.context), 1);
    // Reported again only after another period and grace (11, never restamped, is overdue by now).
    At(2026, 5, 7, 12, 59);
    EXPECT_EQ(CheckAutoTests(station_.context), 1);
    At(2026, 5, 7, 13, 0);
    EXPECT_EQ(CheckAutoTests(station_.context), 2);
}

// The overdue check across midnight, a month's and a year's end, 29 February and both clock-change
// nights of a European and a North American zone: a test is missing once the real time since the
// last one reaches period + grace, as a person counting the hours expects, and it is reported once.
struct WallTime {
    int year, month, day, hhmm;
    int occurrence = 1; // 2: the minute's second time on the night the clock goes back
};
struct Check {
    WallTime at;
    bool reported;
};
struct OverdueRow {
    const char* name;
    const char* zone;
    WallTime last;
    uint16_t period, grace;
    std::vector<Check> checks; // in order; a report restamps the record
};

std::vector<OverdueRow> OverdueRows() {
    return {
        {"Midnight", "Europe/Paris", {2024, 4, 30, 2330}, 60, 0, {{{2024, 5, 1, 29}, false}, {{2024, 5, 1, 30}, true}}},
        {"ThirtyOneDayMonth",
         "Europe/Paris",
         {2024, 1, 31, 2300},
         1440,
         60,
         {{{2024, 2, 1, 2359}, false}, {{2024, 2, 2, 0}, true}, {{2024, 2, 2, 1}, false}}},
        {"LeapFebruary",
         "America/New_York",
         {2024, 2, 28, 2330},
         1440,
         60,
         {{{2024, 3, 1, 29}, false}, {{2024, 3, 1, 30}, true}}},
        {"YearEnd",
         "America/New_York",
         {2024, 12, 31, 2350},
         30,
         0,
         {{{2025, 1, 1, 19}, false}, {{2025, 1, 1, 20}, true}}},
        // 02:00 becomes 03:00: from 01:30, an hour is 03:30 (the wall clock's 90 minutes at 03:00 are
        // 30 of real time); a daily test from the day before is due an hour later by the clock.
        {"ParisForwardHourly",
         "Europe/Paris",
         {2024, 3, 31, 130},
         60,
         0,
         {{{2024, 3, 31, 300}, false}, {{2024, 3, 31, 329}, false}, {{2024, 3, 31, 330}, true}}},
        {"ParisForwardDaily",
         "Europe/Paris",
         {2024, 3, 30, 1200},
         1440,
         60,
         {{{2024, 3, 31, 1300}, false}, {{2024, 3, 31, 1359}, false}, {{2024, 3, 31, 1400}, true}}},
        {"NewYorkForward",
         "America/New_York",
         {2024, 3, 9, 2000},
         720,
         0,
         {{{2024, 3, 10, 800}, false}, {{2024, 3, 10, 859}, false}, {{2024, 3, 10, 900}, true}}},
        // 03:00 becomes 02:00 again: 90 minutes from 01:30 end at the second 02:00; a daily test from
        // the day before is due an hour earlier by the clock; reported once through the repeated hour.
        {"ParisBackRepeatedHour",
         "Europe/Paris",
         {2024, 10, 27, 130},
         60,
         30,
         {{{2024, 10, 27, 259}, false},
          {{2024, 10, 27, 200, 2}, true},
          {{2024, 10, 27, 201, 2}, false},
          {{2024, 10, 27, 300}, false}}},
        {"ParisBackDaily",
         "Europe/Paris",
         {2024, 10, 26, 1200},
         1440,
         60,
         {{{2024, 10, 27, 1159}, false}, {{2024, 10, 27, 1200}, true}, {{2024, 10, 27, 1300}, false}}},
        {"NewYorkBackRepeatedHour",
         "America/New_York",
         {2024, 11, 3, 45},
         60,
         30,
         {{{2024, 11, 3, 159}, false}, {{2024, 11, 3, 114, 2}, false}, {{2024, 11, 3, 115, 2}, true}}},
        {"NewYorkBackDueInFirstPass",
         "America/New_York",
         {2024, 11, 2, 2330},
         120,
         0,
         {{{2024, 11, 3, 129}, false}, {{2024, 11, 3, 130}, true}, {{2024, 11, 3, 130, 2}, false}}},
        // A test received in the second pass of the repeated hour is counted from then, not an hour
        // earlier.
        {"NewYorkBackStampInSecondPass",
         "America/New_York",
         {2024, 11, 3, 130, 2},
         30,
         0,
         {{{2024, 11, 3, 159, 2}, false}, {{2024, 11, 3, 200}, true}}},
    };
}

class TestSignalsOverdueTest : public TestSignalsTest, public ::testing::WithParamInterface<OverdueRow> {
protected:
    void SetUp() override {
        zone_.emplace(GetParam().zone);
        TestSignalsTest::SetUp();
    }
    void TearDown() override {
        TestSignalsTest::TearDown();
        zone_.reset();
    }
    // The instant of a wall-clock minute (its first or second time).
    static int64_t Instant(const WallTime& w) {
        const platform::LocalDateTime wall{w.year, w.month, w.day, w.hhmm / 100, w.hhmm % 100, 0, 0, 0};
        const int64_t guess = platform::FromLocal(wall);
        std::vector<int64_t> readings;
        for (int64_t shift = -7200000; shift <= 7200000; shift += 1800000) {
            const platform::LocalDateTime t = platform::ToLocal(guess + shift);
            if (t.year == wall.year && t.month == wall.month && t.day == wall.day && t.hour == wall.hour &&
                t.minute == wall.minute)
                readings.push_back(guess + shift);
        }
        EXPECT_GE(readings.size(), size_t(w.occurrence)) << w.hhmm << " does not come " << w.occurrence << " time(s)";
        return readings.size() >= size_t(w.occurrence) ? readings[size_t(w.occurrence - 1)] : guess;
    }
    void SetClock(const WallTime& w) {
        const int64_t ms = Instant(w) + 5000;
        clock_.Set(platform::ToLocal(ms));
        clock_.AdvanceMillis(ms - platform::FromLocal(platform::ToLocal(ms)));
    }
    std::optional<test::LocalZone> zone_;
};

TEST_P(TestSignalsOverdueTest, ReportedOnceTheRealTimeSinceTheLastTestIsDue) {
    const OverdueRow& row = GetParam();
    ASSERT_TRUE(test::LocalZone::HasSummerTime()) << "no summer time in " << row.zone << ": is tzdata installed?";
    ASSERT_GE(SaveAccount("10"), 0);
    SetClock(row.last);
    const int32_t n = Record("10", 0, row.period, row.grace);
    ASSERT_TRUE(RestampAutoTest(n).ok()); // the test arrives at the row's last minute
    for (const Check& c : row.checks) {
        SCOPED_TRACE(std::to_string(c.at.year) + "-" + std::to_string(c.at.month) + "-" + std::to_string(c.at.day) +
                     " " + std::to_string(c.at.hhmm) + (c.at.occurrence == 2 ? " (second time)" : ""));
        SetClock(c.at);
        EXPECT_EQ(CheckAutoTests(station_.context), c.reported ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TestSignalsOverdueTest, ::testing::ValuesIn(OverdueRows()),
                         [](const ::testing::TestParamInfo<OverdueRow>& row) { return std::string(row.param.name); });

// A missing test stored while the stack cannot take it comes back to the caller; let go, it reaches
// the stack with the next update all the same.
TEST_F(TestSignalsTest, AMissingTestTheStackDidNotTakeIsNotLost) {
    ASSERT_GE(SaveAccount("10"), 0);
    Record("10", Packed(2026, 5, 5, 11, 0));
    std::filesystem::create_directories(platform::DataPath("EVTOVER.STK"));
    TIntakeReport r;
    EXPECT_EQ(CheckAutoTests(station_.context, &r), 1);
    ASSERT_EQ(r.unpushed.size(), 1u);

    std::filesystem::remove(platform::DataPath("EVTOVER.STK"));
    r = TIntakeReport{};
    ASSERT_TRUE(PushJournalEntries().ok());
    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_EQ(stack.entries[0].eventNumber, 0);
    TEventRecord e;
    ASSERT_TRUE(ReadEvent("202605", e, 0));
    EXPECT_EQ(e.type, kEventTestSignalMissing);
}

TEST_F(TestSignalsTest, NoFileNoCheck) {
    EXPECT_EQ(CheckAutoTests(station_.context), 0);
    EXPECT_EQ(CountAutoTests(), 0);
    EXPECT_TRUE(RestampAutoTest(0).ok()); // no file: nothing to restamp, nothing made
    EXPECT_EQ(CountAutoTests(), 0);
}

// The driver as a user runs it, with the example line.
TEST_F(TestSignalsTest, KorvstoreInjectAndChecks) {
    auto korv = [&](std::vector<std::string> args, const std::string& input = {}) {
        std::vector<std::string> all{"--data-root", root_, "--now", "2026-05-01T10:20:08"};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunProgram(test::ToolPath("korvstore"), all, {}, input);
    };
    ASSERT_EQ(korv({"init"}).exitCode, 0);
    ASSERT_EQ(korv({"account", "add", "1234", "Shop"}).exitCode, 0);
    auto set = korv({"code", "set", "1234", "0", "--pattern", "E130", "--description", "Burglary", "--priority", "3",
                     "--proc1", "012"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    auto in = korv({"inject", "--json"}, "1234 E130  [ri3]\r");
    ASSERT_EQ(in.exitCode, 0) << in.err;
    EXPECT_NE(in.out.find("\"stored\":1"), std::string::npos) << in.out;
    auto events = korv({"events", "202605"});
    EXPECT_NE(events.out.find("E130 > Burglary [ri3]"), std::string::npos) << events.out;
    auto stack = korv({"stack", "--json"});
    EXPECT_NE(stack.out.find("\"priority\":\"3\""), std::string::npos) << stack.out;
    EXPECT_NE(stack.out.find("\"event\":0"), std::string::npos) << stack.out;

    // CR LF, LF and CR all end lines; bytes pass unchanged; a tail without an end is left out.
    auto more = korv({"inject"}, "1234 E130\r\n1234 \xFD"
                                 " hello\n1234 X\rtail");
    EXPECT_EQ(more.exitCode, 0) << more.err;
    EXPECT_NE(more.out.find("3 line(s), 3 event(s) stored"), std::string::npos) << more.out;
    EXPECT_NE(more.err.find("ignored"), std::string::npos);

    EXPECT_EQ(korv({"check-tests"}).exitCode, 0);
    EXPECT_EQ(korv({"check-tours"}).exitCode, 0);
    EXPECT_EQ(korv({"inject", "extra"}).exitCode, 2);
}

// check-tests on the night the clock goes forward: a test due 90 minutes after 01:30 is not
// missing at 03:05 (35 minutes later), and is at 04:00.
TEST_F(TestSignalsTest, KorvstoreCheckTestsCountsRealTimeOverTheHourTheClockSkips) {
    auto korv = [&](const std::string& now, std::vector<std::string> args) {
        std::vector<std::string> all{"--data-root", root_, "--now", now};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunProgram(test::ToolPath("korvstore"), all, {"TZ=Europe/Paris"});
    };
    ASSERT_EQ(korv("2024-03-31T01:30", {"init"}).exitCode, 0);
    ASSERT_EQ(korv("2024-03-31T01:30", {"account", "add", "10", "Shop"}).exitCode, 0);
    Record("10", Packed(2024, 3, 31, 1, 30), 60, 30);
    auto early = korv("2024-03-31T03:05", {"check-tests"});
    EXPECT_EQ(early.exitCode, 0) << early.err;
    EXPECT_NE(early.out.find("0 missing test signal(s) reported"), std::string::npos) << early.out;
    auto due = korv("2024-03-31T04:00", {"check-tests"});
    EXPECT_EQ(due.exitCode, 0) << due.err;
    EXPECT_NE(due.out.find("1 missing test signal(s) reported"), std::string::npos) << due.out;
}

} // namespace
} // namespace korv
