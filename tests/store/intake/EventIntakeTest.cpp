// The event intake: lines split and classified, each kind of line stored with its type, text,
// priority and procedure, the queued ones pushed in one stack update; hooks; the group filter not
// applied; many lines in one call; several injecting and taking processes on one folder.
#include "store/intake/EventIntake.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/CodeTables.h"
#include "tests/util/Intake.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIntakePeriod = "202605";

TCodeEntry Code(std::string_view pattern, std::string_view description, uint8_t type, uint8_t priority,
                std::string_view procedure = {}) {
    TCodeEntry e;
    ClearCodeEntry(e);
    e.CodePattern = pattern;
    e.CodeDescription = description;
    e.CodeType = type;
    e.Priority = priority;
    e.Procedure1 = procedure;
    return e;
}

using Tables = test::CodeTables;

// Friday 2026-05-01 10:20:08.
platform::LocalDateTime At(int hour, int minute) {
    return {2026, 5, 1, hour, minute, 8, 0, 5};
}

class EventIntakeTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        config_ = TCompanyConfig{};
        SetClockTo(10, 20);
    }
    void TearDown() override { TempDataRoot::TearDown(); }

    void SetClockTo(int hour, int minute) { clock_.Set(At(hour, minute)); }

    // Saves an account with code tables; `edit` may set links and names before it is saved.
    int32_t Account(std::string_view account, const Tables& tables,
                    const std::function<void(TClientRecord&)>& edit = {}) {
        auto client = std::make_unique<TClientRecord>();
        client->Account = account;
        test::SaveTables(*client, tables);
        if (edit)
            edit(*client);
        return test::SaveClientNumber(*client);
    }

    // Account 1234: codes in partitions 0, 2 (named) and 3; office hours 08:00-18:00 in partition 0
    // showing normal openings and closings; a test signal; a guard round at 10:20 on Fridays.
    // Account 77 holds the target of a redirect, account 0 the station's general codes.
    // A schedule of office hours 08:00-18:00 showing normal openings and closings; its number.
    int32_t OfficeHours(std::string_view account) {
        TScheduleRecord s = test::OfficeHoursSchedule(account, config_);
        s.DisplayNormalOpening = 1;
        s.DisplayNormalClosing = 1;
        int32_t schedule = -1;
        EXPECT_TRUE(WriteSchedule(schedule, s).ok());
        return schedule;
    }

    void StandardStation() {
        const int32_t schedule = OfficeHours("1234");
        ASSERT_GE(schedule, 0);

        TAutoTestRecord test;
        test.Account = "1234";
        int32_t testLink = -1;
        ASSERT_TRUE(AddAutoTest(test, testLink).ok());

        TGuardTourRecord tour;
        tour.Account = "1234";
        tour.Time(5, 1) = 1020;
        int32_t tourLink = -1;
        ASSERT_TRUE(WriteGuardTour(tour, tourLink).ok());

        ASSERT_GE(
            Account("1234",
                    {{0,
                      {Code("E130", "Burglary", kCodeTypeNone, 3, "01"), Code("E131", "Smoke", kCodeTypeNone, 2, "0"),
                       Code("O1", "Opening", kCodeTypeOpening, 2, "06"),
                       Code("C1", "Closing", kCodeTypeClosing, 4, "07"), Code("T1", "Test", kCodeTypeTestSignal, 0),
                       Code("G1", "Round", kCodeTypeGuardRound, 0, "08"), Code("R5", "#77", kCodeTypeNone, 0)}},
                     {2, {Code("E130", "Shop burglary", kCodeTypeNone, 4)}},
                     {3, {Code("E130", "Zone three", kCodeTypeNone, 5)}}},
                    [&](TClientRecord& c) {
                        c.Partitions[0].ScheduleLink = schedule;
                        c.Partitions[2].PartitionName = "Shop floor";
                        c.TransmitterPhone = "5550100";
                        c.TestSignalLink = testLink;
                        c.GuardTourLink = tourLink;
                    }),
            0);
        ASSERT_GE(Account("77", {{0, {Code("R5", "Fire", kCodeTypeNone, 1, "0")}}}), 0);
        ASSERT_GE(Account("0", {{0, {Code("AB12", "General alarm", kCodeTypeNone, 6)}}}), 0);
        record1234_ = FindClientRecord("1234");
        testLink_ = testLink;
        tourLink_ = tourLink;
    }

    // StandardStation, and accounts that open and close: 5601 (partitions 0 and 1) and 5602, of one
    // armed-state block not made yet, with office hours in partition 0; 5603, whose test-signal
    // link is damaged, so that its missing test is not reported while a partition is open. Account
    // 1234's block holds a closing.
    void OpeningStation() {
        StandardStation();
        const auto codes = [] {
            return std::vector<TCodeEntry>{Code("O1", "Opening", kCodeTypeOpening, 2, "06"),
                                           Code("C1", "Closing", kCodeTypeClosing, 4, "07")};
        };
        const Tables tables = {{0, codes()}, {1, codes()}};
        for (const std::string account : {"5601", "5602"}) {
            const int32_t schedule = OfficeHours(account);
            ASSERT_GE(Account(account, tables, [&](TClientRecord& c) { c.Partitions[0].ScheduleLink = schedule; }), 0);
        }
        ASSERT_GE(Account("5603", tables, [](TClientRecord& c) { c.TestSignalLink = -2; }), 0);
        TDateRec d;
        TTimeRec t;
        ReadLocalDate(d);
        ReadLocalTime(t);
        t.hour = 7;
        ASSERT_TRUE(SetAreaArmed("1234", 0, d, t).ok());
    }

    // Injects the lines (each ended by CR here) dated now.
    TIntakeReport Inject(std::string_view text, std::string_view suffix = {}) {
        TDateRec d;
        TTimeRec t;
        ReadLocalDate(d);
        ReadLocalTime(t);
        TIntakeReport r;
        InjectEvents(Intake(), d, t, text, suffix, &r);
        return r;
    }

    // The intake as the station runs it, with the test's hooks when it gives some.
    TIntakeContext Intake() { return hooks_ ? station_.With(*hooks_) : station_.context; }

    static std::vector<TEventRecord> MonthEvents() {
        std::vector<TEventRecord> all;
        for (int32_t n = 0;; ++n) {
            TEventRecord e;
            if (!ReadEvent(kIntakePeriod, e, n))
                break;
            all.push_back(e);
        }
        return all;
    }

    static std::vector<TEventStackEntry> Stacked() {
        TEventStack stack;
        std::vector<TEventStackEntry> used;
        if (!ReadEventStack(stack))
            return used;
        for (const auto& e : stack.entries)
            if (!e.IsFree())
                used.push_back(e);
        for (const auto& e : stack.kept)
            used.push_back(e);
        return used;
    }
    int32_t record1234_ = -1;
    int32_t testLink_ = -1;
    int32_t tourLink_ = -1;

    test::IntakeHarness station_;
    TCompanyConfig& config_ = station_.config;
    TIntakeHooks* hooks_ = nullptr;
};

TEST(EventLineTest, SplitsAccountCodeRestAndPartition) {
    struct Case {
        std::string line, account, code, rest;
        int partition;
    };
    const Case cases[] = {
        {"1234 E130  [ri3]", "1234", "E130", " [ri3]", 3},
        {"0001234 @RE  [ri10]", "1234", "@RE", " [ri10]", 10},
        {"0000 ACOM3", "0", "ACOM3", "", 0},
        {"1234 E130 text [ri11]", "1234", "E130", "text [ri11]", 0},
        {"1234 E130 [rix]", "1234", "E130", "[rix]", 0},
        {"1234 E130 [ri 2]", "1234", "E130", "[ri 2]", 0},
        {"1234 E130 [ri2", "1234", "E130", "[ri2", 2},
        {"1234", "1234", "", "", 0},
        {" E130", "", "E130", "", 0},
        {"123456789012345678901234 ABCDEFGHIJKLMNOPQRSTUVWXYZ", "12345678901234567890", "ABCDEFGHIJKLMNOPQRST", "", 0},
    };
    for (const Case& c : cases) {
        const TEventLineParts p = SplitEventLine(c.line);
        EXPECT_EQ(p.account, c.account) << c.line;
        EXPECT_EQ(p.code, c.code) << c.line;
        EXPECT_EQ(p.rest, c.rest) << c.line;
        EXPECT_EQ(p.partition, c.partition) << c.line;
    }
}

TEST(EventLineTest, ClassifiesTheCodesOfTheirOwn) {
    const std::pair<std::string, EventLineKind> cases[] = {
        {"\xFD", EventLineKind::Message},
        {"@RE", EventLineKind::LateOpening},
        {"@re", EventLineKind::LateOpening},
        {"@RS", EventLineKind::LateClosing},
        {"@at", EventLineKind::TestSignalMissing},
        {"@AT", EventLineKind::TestSignalMissing},
        {"@rr", EventLineKind::GuardRoundMissing},
        {"\xFE", EventLineKind::DeactivationEnd},
        {"\xFE"
         "E130",
         EventLineKind::DeactivationEnd},
        {"@xx5551234", EventLineKind::CallerNumber},
        {"E130", EventLineKind::AlarmCode},
        {"@RES", EventLineKind::AlarmCode},
        {"", EventLineKind::AlarmCode},
    };
    for (const auto& [code, kind] : cases)
        EXPECT_EQ(ClassifyEventCode(code), kind) << code;
}

// The example: one alarm stored in its month with the code's priority and procedure, waiting.
TEST_F(EventIntakeTest, KnownAccountAndCodeIsStoredAndStacked) {
    StandardStation();
    const TIntakeReport r = Inject("1234 E130  [ri3]\r");
    EXPECT_EQ(r.lines, 1);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.stacked, 1);
    const auto events = MonthEvents();
    ASSERT_EQ(events.size(), 1u);
    const TEventRecord& e = events[0];
    EXPECT_EQ(e.account, "1234");
    EXPECT_EQ(e.text, "   E130 > Zone three [ri3]");
    EXPECT_EQ(e.priority, 5);
    EXPECT_EQ(e.partition, 3);
    EXPECT_EQ(e.clientRecord, record1234_);
    EXPECT_EQ(e.notQueued, 0);
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0].eventNumber, 0);
    EXPECT_EQ(stacked[0].clientRecord, record1234_);
    EXPECT_EQ(stacked[0].StackPriority, '5');
    EXPECT_EQ(stacked[0].dateTime, PackDateTime(e.date, e.time));
    EXPECT_EQ(stacked[0].delay, 0);

    TLastEvents last;
    ASSERT_TRUE(ReadLastEvents(last));
    EXPECT_EQ(last[0].text, e.text);
    EXPECT_EQ(GetAccountActivity(record1234_, kIntakePeriod), 1);
    EXPECT_NE(ReadDataFile("202605.EVT/EVENTLOG.TXT").find("E130 > Zone three [ri3]"), std::string::npos);
}

struct BranchCase {
    const char* what;
    std::string line;
    int hour, minute;
    std::string account;
    uint8_t type;
    std::string text;
    int priority;
    std::string procedure; // "*" = not checked
    bool stacked;
    std::function<void()> setup = {};
};

TEST_F(EventIntakeTest, EachKindOfLine) {
    StandardStation();
    const std::string all(kAllProcedureSteps);
    const std::string ten(10, ' ');
    const BranchCase cases[] = {
        {"code found", "1234 E130", 10, 20, "1234", kEventNone, "   E130 > Burglary", 3, "01", true},
        {"partition with codes", "1234 E130  [ri3]", 10, 20, "1234", kEventNone, "   E130 > Zone three [ri3]", 5, "*",
         true},
        {"partition without codes works in 0", "1234 E130  [ri4]", 10, 20, "1234", kEventNone,
         "   E130 > Burglary [ri4]", 3, "01", true},
        {"named partition replaces the rest", "1234 E130 door  [ri2]", 10, 20, "1234", kEventNone,
         "   E130 > Shop burglary [ri2:Shop floor]", 4, "*", true},
        {"leading zeros", "0001234 E130", 10, 20, "1234", kEventNone, "   E130 > Burglary", 3, "01", true},
        {"redirected", "1234 R5", 10, 20, "1234", kEventNone, "     R5 > Fire", 1, "0", true},
        {"fallen back to account 0", "1234 AB12", 10, 20, "1234", kEventNone, "   AB12 > General alarm", 6, "*", true},
        {"unknown code", "1234 Z9", 10, 20, "1234", kEventUnknownCode, "*", 0, all, true},
        {"unknown account", "9999 E130 x", 10, 20, "0", kEventUnknownAccount, "[9999 E130 x]  Invalidx", 0, "", true},
        {"account too long for the field", "12345678901 E130", 10, 20, "0", kEventUnknownAccount,
         "[12345678901 E130]  Invalid", 0, "", true},
        {"no account", " E130", 10, 20, "0", kEventUnknownAccount, "[ E130]  Invalid", 0, "", true},
        {"opening in schedule", "1234 O1", 8, 0, "1234", kEventOpening, "*", 2, "06", true},
        {"opening out of schedule", "1234 O1", 10, 20, "1234", kEventOpeningOutside, "*", 2, "06", true},
        {"closing out of schedule", "1234 C1", 10, 20, "1234", kEventClosingOutside, "*", 4, "07", true},
        {"test signal", "1234 T1", 10, 20, "1234", kEventTestSignal, "*", 0, "*", false},
        {"guard round on time", "1234 G1", 10, 22, "1234", kEventGuardRound, "*", 0, "*", false},
        {"guard check-in matching no round", "1234 G1", 12, 0, "1234", kEventGuardRoundMissing, "*", 0, "*", true},
        {"deactivated code", "1234 E131", 10, 20, "1234", kEventDeactivatedCode, "*", 0, "*", false,
         [&] {
             WriteDataFile("1234.Z0", std::string("\x04"
                                                  "E131",
                                                  5) +
                                          std::string(16, '\0'));
         }},
        {"late opening shown", "1234 @RE  [ri0]", 10, 20, "1234", kEventLateOpening, ten + "Late opening [ri0]", 2,
         "06", true, [this] { config_.ShowLateOpening = 1; }},
        {"late opening not shown", "1234 @RE  [ri0]", 10, 20, "1234", kEventClosedForDay,
         ten + "Closed for the day [ri0]", 0, "", false},
        {"late closing", "1234 @RS  [ri0]", 10, 20, "1234", kEventLateClosing, ten + "Late closing [ri0]", 4, "07",
         true},
        {"test signal missing, no code with a procedure", "1234 @at", 10, 20, "1234", kEventTestSignalMissing,
         ten + "Auto test not received", 0, all, true},
        {"guard round missing", "1234 @rr", 10, 20, "1234", kEventGuardRoundMissing, ten + "Guard round not received",
         0, "08", true},
        {"end of a deactivation of the partition", "1234 \xFE  [ri]", 10, 20, "1234", kEventAccountActiveAgain,
         ten + "Active account [ri]", 0, "", false},
        {"end of a deactivation of codes",
         "1234 \xFE"
         "E13?  [ri0]",
         10, 20, "1234", kEventCodesActiveAgain, ten + "Active code(s) (E13?) [ri0]", 0, "", false},
        {"receiver message", "1234 \xFD Line trouble", 10, 20, "1234", kEventMessageLine, ten + "Line trouble", 0, all,
         false},
        {"caller number", "1234 @xx5551234", 10, 20, "1234", kEventNoProcedure, "Phone number: 5551234  ( 5550100 )", 0,
         all, false},
        {"communication watch", "0000 ACOM3", 10, 20, "0", kEventUnknownCode, "*", 0, all, true},
    };
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.what);
        config_ = TCompanyConfig{};
        SetClockTo(c.hour, c.minute);
        if (c.setup)
            c.setup();
        const size_t before = MonthEvents().size();
        const size_t stackedBefore = Stacked().size();
        const TIntakeReport r = Inject(c.line + "\r");
        EXPECT_EQ(r.stored, 1);
        const auto events = MonthEvents();
        ASSERT_EQ(events.size(), before + 1);
        const TEventRecord& e = events.back();
        EXPECT_EQ(e.account, c.account);
        EXPECT_EQ(e.type, c.type);
        if (c.text != "*") {
            EXPECT_EQ(e.text.str(), c.text);
        }
        EXPECT_EQ(e.priority, c.priority);
        if (c.procedure != "*") {
            EXPECT_EQ(e.procedure.str(), c.procedure);
        }
        EXPECT_EQ(e.notQueued, c.stacked ? 0 : 1);
        EXPECT_EQ(Stacked().size(), stackedBefore + (c.stacked ? 1 : 0));
        fs::remove(root_ + "/KORV/1234.Z0");
    }
    // The openings and closings moved the armed state; the last was a closing.
    EXPECT_TRUE(NoAreaDisarmed("1234"));
}

TEST_F(EventIntakeTest, TestSignalsAndRoundsMarkTheirRecords) {
    StandardStation();
    SetClockTo(10, 22);
    Inject("1234 T1\r1234 G1\r");
    TAutoTestRecord test;
    ASSERT_TRUE(ReadAutoTest(test, testLink_));
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    EXPECT_EQ(test.LastTest, PackDateTime(d, t));
    TGuardTourRecord tour;
    int32_t n = tourLink_;
    ReadGuardTour(tour, n);
    EXPECT_EQ(tour.Mark(5, 1), 1);
    // A second check-in for the same round is no longer on time.
    Inject("1234 G1\r");
    EXPECT_EQ(MonthEvents().back().type, kEventGuardRoundMissing);
}

TEST_F(EventIntakeTest, OpeningsAndClosingsMoveTheArmedState) {
    StandardStation();
    Inject("1234 C1  [ri0]\r");
    EXPECT_EQ(ReadAreaState("1234", 0), kAreaArmed);
    Inject("1234 O1\r");
    EXPECT_EQ(ReadAreaState("1234", 0), kAreaDisarmed);
    EXPECT_FALSE(NoAreaDisarmed("1234"));
}

TEST_F(EventIntakeTest, ScheduleFlagsDecideWhetherNormalOpeningsWait) {
    StandardStation();
    TClientRecord c;
    int32_t recno = -1;
    LoadClient("1234", recno, c, Session::Station());
    TScheduleRecord s;
    ASSERT_TRUE(ReadSchedule(c.Partitions[0].ScheduleLink, s, config_));
    s.DisplayNormalOpening = 0;
    s.DisplayNormalClosing = 0;
    int32_t at = c.Partitions[0].ScheduleLink;
    ASSERT_TRUE(WriteSchedule(at, s).ok());
    SetClockTo(8, 0);
    Inject("1234 O1\r");
    SetClockTo(10, 0);
    Inject("1234 C1\r"); // closing out of schedule (13) follows the closing flag too
    SetClockTo(10, 5);
    Inject("1234 O1\r"); // opening out of schedule (12) always waits
    const auto events = MonthEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, kEventOpening);
    EXPECT_EQ(events[0].notQueued, 1);
    EXPECT_EQ(events[1].type, kEventClosingOutside);
    EXPECT_EQ(events[1].notQueued, 1);
    EXPECT_EQ(events[2].type, kEventOpeningOutside);
    EXPECT_EQ(events[2].notQueued, 0);
    ASSERT_EQ(Stacked().size(), 1u);
    EXPECT_EQ(Stacked()[0].eventNumber, 2);
}

TEST_F(EventIntakeTest, ConfigurationFlagsStoreWithoutStacking) {
    StandardStation();
    config_.AutoSaveInvalidAccount = 1;
    Inject("9999 E130\r1234 E130\r");
    EXPECT_EQ(Stacked().size(), 1u);
    config_.AutoSaveAllEvents = 1;
    const TIntakeReport r = Inject("1234 E130\r1234 @RS\r9999 X\r");
    EXPECT_EQ(r.stored, 3);
    EXPECT_EQ(r.stacked, 0);
    EXPECT_EQ(Stacked().size(), 1u);
    EXPECT_EQ(MonthEvents().size(), 5u);
    for (const TEventRecord& e : MonthEvents())
        EXPECT_TRUE(e.notQueued == 1 || e.eventNumber == 1) << e.text.str();
}

// An installer's or a group-restricted operator's login on this workstation does not hide accounts
// from the intake, and the login's filter is left as it was.
TEST_F(EventIntakeTest, AccountsAreReadWithoutTheOperatorsGroupFilter) {
    StandardStation();
    Session login;
    login.groupFilter = "NOGROUP";
    login.installerLogin = 3;
    TClientRecord seen;
    EXPECT_FALSE(ReadClientRecord(record1234_, seen, login)) << "the login itself may not see the account";
    Inject("1234 E130\r");
    EXPECT_EQ(MonthEvents().back().account, "1234");
    EXPECT_EQ(MonthEvents().back().type, kEventNone);
    EXPECT_EQ(login.groupFilter, "NOGROUP");
    EXPECT_EQ(login.installerLogin, 3);
}

TEST_F(EventIntakeTest, ManyLinesInOneCallAllWaitInOrder) {
    StandardStation();
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "1234 E130\r";
    text += "1234 E130"; // no carriage return: not a line
    const TIntakeReport r = Inject(text);
    EXPECT_EQ(r.lines, 60);
    EXPECT_EQ(r.stored, 60);
    EXPECT_EQ(r.stacked, 60);
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 60u);
    // The first waits with its priority; the repeats of an account already waiting with it go down to "0".
    EXPECT_EQ(stacked[0].StackPriority, '3');
    for (size_t i = 1; i < stacked.size(); ++i)
        EXPECT_EQ(stacked[i].StackPriority, '0');
    for (size_t i = 0; i < stacked.size(); ++i)
        EXPECT_EQ(stacked[i].eventNumber, static_cast<int32_t>(i));
    EXPECT_EQ(MonthEvents().size(), 60u);
}

TEST_F(EventIntakeTest, SupervisionLinesAreNeverCheckedForRepetition) {
    StandardStation();
    config_.AutoSaveSamePriority = 1;
    Inject("1234 @RS\r1234 @RS\r1234 E130\r1234 E130\r");
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 3u); // the repeated alarm is dropped, the repeated late closing is not
    EXPECT_EQ(stacked[0].StackPriority, '4');
    EXPECT_EQ(stacked[1].StackPriority, '4');
    EXPECT_EQ(MonthEvents().size(), 4u);
}

TEST_F(EventIntakeTest, AGivenStackEntryIsPushedAsItIs) {
    TEventStackEntry entry;
    entry.eventNumber = 41;
    entry.clientRecord = 7;
    entry.dateTime = 12345;
    entry.delay = 3;
    entry.StackPriority = '2';
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    TIntakeReport r;
    // The mode decides: the lines given beside the entry are not read.
    const std::vector<std::string_view> lines{"1234 E130"};
    InjectEvents(Intake(), IntakeMode::GivenEntry, d, t, lines, "", entry, &r);
    EXPECT_EQ(r.lines, 0);
    EXPECT_TRUE(MonthEvents().empty());
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_EQ(stacked[0], entry);
}

TEST_F(EventIntakeTest, InvalidDateOrTimeBecomesNowAndSuffixIsAppended) {
    StandardStation();
    TDateRec badDate{2026, 13, 40, 0};
    TTimeRec time{10, 0, 0, 0};
    InjectEvents(Intake(), badDate, time, "1234 E130\r", " (manual)");
    const TEventRecord e = MonthEvents().at(0);
    EXPECT_EQ(e.time.hour, 10);
    EXPECT_EQ(e.time.minute, 20);
    EXPECT_EQ(e.text, "   E130 > Burglary (manual)");
}

// A missing test of an account whose link is damaged and that has a disarmed partition is not
// reported: nothing is stored, and the next lines of the call are still pushed.
TEST_F(EventIntakeTest, SkippedTestSignalLineDoesNotStopTheNextLines) {
    StandardStation();
    ASSERT_GE(Account("88", {}, [](TClientRecord& c) { c.TestSignalLink = -7; }), 0);
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    ASSERT_TRUE(SetAreaDisarmed("88", 0, d, t).ok());
    TEventRecord event;
    bool dup = true;
    TEventStackEntry entry;
    PrepareOutcome outcome = PrepareOutcome::Stored;
    EXPECT_FALSE(PrepareEvent(Intake(), d, t, "88 @at", "", event, dup, entry, &outcome));
    EXPECT_EQ(outcome, PrepareOutcome::Skipped);
    EXPECT_EQ(entry.eventNumber, -1);
    const TIntakeReport r = Inject("88 @at\r1234 E130\r");
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(Stacked().size(), 1u);
}

class IntakeRecordingHooks : public TIntakeHooks {
public:
    void Progress(const TIntakeProgress& p) override {
        std::string step = std::to_string(static_cast<int>(p.step));
        if (p.step == IntakeStep::LineStart)
            step += " " + std::string(p.line);
        if (p.step == IntakeStep::Classified)
            step += " kind " + std::to_string(static_cast<int>(p.kind));
        progress.push_back(step);
    }
    Status EventNumbered(size_t line, const TEventRecord& e) override {
        numbered.push_back(std::to_string(line) + ":" + std::to_string(e.eventNumber));
        return Status::OK();
    }
    void EventStored(const TEventRecord& e, const TClientRecord& c, int32_t recno) override {
        stored.push_back(e.text.str() + "|" + c.Account.str() + "|" + std::to_string(recno));
        // Told only once the event is in its month's file, as stored.
        TEventRecord read;
        const bool there =
            ReadEvent(MakePeriodName(e.date), read, e.eventNumber) && EventFingerprint(read) == EventFingerprint(e);
        notOnDisk += there ? 0 : 1;
    }
    void StackNotification() override { ++notifications; }
    std::vector<std::string> progress, stored, numbered;
    int notifications = 0;
    int notOnDisk = 0;
};

TEST_F(EventIntakeTest, HooksSeeEveryStepEveryStoredEventAndEveryCall) {
    StandardStation();
    IntakeRecordingHooks hooks;
    hooks_ = &hooks;
    Inject("1234 E130\r1234 T1\r");
    Inject("");
    EXPECT_EQ(hooks.notifications, 2);
    ASSERT_EQ(hooks.stored.size(), 2u); // queued or not
    EXPECT_EQ(hooks.stored[0], "   E130 > Burglary|1234|" + std::to_string(record1234_));
    EXPECT_EQ(hooks.numbered, (std::vector<std::string>{"0:0", "1:1"}))
        << "each line's event numbered before it is written";
    EXPECT_EQ(hooks.notOnDisk, 0) << "an event told stored before it is written";
    const std::vector<std::string> firstCall(hooks.progress.begin(), hooks.progress.begin() + 14);
    auto step = [](IntakeStep s) { return std::to_string(static_cast<int>(s)); };
    const std::vector<std::string> want = {
        step(IntakeStep::Start),
        step(IntakeStep::LineStart) + " 1234 E130",
        step(IntakeStep::AccountRead),
        step(IntakeStep::Classified) + " kind 0",
        step(IntakeStep::Storing),
        step(IntakeStep::LineStart) + " 1234 T1",
        step(IntakeStep::AccountRead),
        step(IntakeStep::Classified) + " kind 0",
        step(IntakeStep::Storing),
        // The batch's events are written together; then each stored event is told, in order.
        step(IntakeStep::Notice),
        step(IntakeStep::Notice),
        step(IntakeStep::Stacking),
        step(IntakeStep::End),
        step(IntakeStep::Start),
    };
    EXPECT_EQ(firstCall, want);
}

// The files of a data folder, by name relative to it, without the journals of stack entries (their
// names tell their program) and the lock tables (their entries name the program's process).
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(e.path(), folder).string();
        if (!e.is_regular_file() || rel.starts_with("STKJRNL") || rel.ends_with(".LCK") || rel.ends_with(".PRS"))
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A mix of what a receiver sends: alarms (one repeated, one of a named partition), an opening and a
// closing that move the armed state, a test signal, a guard round, a message, a caller's number, an
// unknown code and an unknown account.
const std::vector<std::string_view> kReceiverMix = {
    "1234 E130", "1234 O1",   "1234 E130", "1234 E130 back door [ri2]", "1234 C1",
    "1234 T1",   "1234 G1",   "77 R5",     "1234 \xFD hello",           "1234 @xx5550123",
    "1234 E999", "5555 E130", "0 AB12",    "1234 E131  [ri3]",
};

// Openings and closings of several partitions of several accounts, some accounts of a block not
// made yet, a schedule judged again and again, missing tests that the state of the moment decides.
const std::vector<std::string_view> kOpeningsAndClosings = {
    "5601 O1", "5602 C1",       "1234 C1", "5601 O1 [ri1]", "5603 O1", "5603 @AT",  "5601 C1", "5602 O1",
    "1234 O1", "5601 C1 [ri1]", "5603 C1", "5603 @AT",      "5601 O1", "1234 E130", "5602 C1", "5601 C1",
};

// A batch stores what one call a line stores, byte for byte: events, index, activity map, logs,
// last-100 list, spool, armed state, schedules, stack; every line once, whether its account sends
// one line of the batch or most of them.
TEST_F(EventIntakeTest, ABatchStoresTheSameRecordsAsOneCallALine) {
    OpeningStation();
    station_.settings.AlarmPrinter = 1;
    const std::string clean = test::MakeTempDir("korv-clean");
    fs::copy(root_ + "/KORV", clean + "/KORV", fs::copy_options::recursive);
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);

    std::vector<std::string_view> mixTwice(kReceiverMix.begin(), kReceiverMix.end());
    mixTwice.insert(mixTwice.end(), kReceiverMix.begin(), kReceiverMix.end());
    const struct Shape {
        const char* name;
        std::vector<std::string_view> lines;
        int skipped = 0; // missing tests not reported
    } shapes[] = {
        {"a receiver's mix", kReceiverMix},
        {"the mix twice", mixTwice},
        {"one account's alarms, openings and closings",
         {"1234 E130", "1234 E130", "1234 O1", "1234 E131  [ri3]", "1234 C1", "1234 E130", "1234 T1", "1234 E130"}},
        {"two accounts in turn, one unknown",
         {"1234 E130", "5555 E130", "1234 R130", "5555 E131", "1234 E999", "5555 E1"}},
        {"openings and closings of several accounts", kOpeningsAndClosings, 1},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string batchRoot = test::MakeTempDir("korv-batch"), lineRoot = test::MakeTempDir("korv-lines");
        fs::copy(clean + "/KORV", batchRoot + "/KORV", fs::copy_options::recursive);
        fs::copy(clean + "/KORV", lineRoot + "/KORV", fs::copy_options::recursive);

        platform::InitDataRoot(batchRoot);
        TIntakeReport batch;
        InjectEvents(Intake(), d, t, shape.lines, " (rx)", &batch);
        ASSERT_EQ(batch.results.size(), shape.lines.size());
        EXPECT_EQ(batch.failed, 0);
        EXPECT_EQ(batch.stored, static_cast<int>(shape.lines.size()) - shape.skipped) << "every line stored once";

        platform::InitDataRoot(lineRoot);
        int stored = 0, stacked = 0;
        for (const std::string_view line : shape.lines) {
            TIntakeReport one;
            InjectEvents(Intake(), d, t, std::span<const std::string_view>(&line, 1), " (rx)", &one);
            stored += one.stored;
            stacked += one.stacked;
        }
        platform::InitDataRoot(root_);
        EXPECT_EQ(batch.stored, stored);
        EXPECT_EQ(batch.stacked, stacked);

        const auto batched = FolderFiles(batchRoot + "/KORV");
        const auto oneByOne = FolderFiles(lineRoot + "/KORV");
        test::RemoveTree(batchRoot);
        test::RemoveTree(lineRoot);
        ASSERT_GT(batched.count(std::string(kIntakePeriod) + ".EVT/EVENT.MDC"), 0u);
        std::vector<std::string> names, otherNames;
        for (const auto& [name, bytes] : batched)
            names.push_back(name);
        for (const auto& [name, bytes] : oneByOne)
            otherNames.push_back(name);
        ASSERT_EQ(names, otherNames);
        for (const auto& [name, bytes] : batched)
            EXPECT_TRUE(bytes == oneByOne.at(name)) << name << " differs";
    }
    test::RemoveTree(clean);
}

// Accounts 9000 and on (`count` of them) appended directly to the account and code files, then
// indexed: each with its own code table of E130 "Burglary <account>" and E131 "Smoke <account>".
void AppendAccountsWithCodes(int count) {
    std::string clients = test::ReadFileBytes(platform::DataPath(kClientDataFile));
    std::string blocks = test::ReadFileBytes(platform::DataPath(kCodeBlockFile));
    ASSERT_EQ(clients.size() % kClientRecordSize, 0u);
    ASSERT_EQ(blocks.size() % kCodeBlockSize, 0u);
    for (int i = 0; i < count; ++i) {
        const std::string account = std::to_string(9000 + i);
        auto block = std::make_unique<TCodeBlock>();
        ClearCodeBlock(*block);
        block->Account = account;
        block->Entries[0] = Code("E130", "Burglary " + account, kCodeTypeNone, 3, "01");
        block->Entries[1] = Code("E131", "Smoke " + account, kCodeTypeNone, 2, "0");
        auto client = std::make_unique<TClientRecord>();
        ClearClient(*client);
        client->LoadedFlag = 1;
        client->Account = account;
        client->ClientName = "Client " + account;
        client->Partitions[0].FirstCodeBlock = static_cast<int32_t>(blocks.size() / kCodeBlockSize);
        std::string image(kCodeBlockSize, '\0');
        codec::EncodeCodeBlock(*block, reinterpret_cast<uint8_t*>(image.data()));
        blocks += image;
        image.assign(kClientRecordSize, '\0');
        codec::EncodeClientRecord(*client, reinterpret_cast<uint8_t*>(image.data()));
        clients += image;
    }
    std::ofstream(platform::DataPath(kClientDataFile), std::ios::binary | std::ios::trunc) << clients;
    std::ofstream(platform::DataPath(kCodeBlockFile), std::ios::binary | std::ios::trunc) << blocks;
    ASSERT_TRUE(ReindexClients().ok());
}

// Each stored event of a batch is told with the record its line read, as one call a line tells it:
// a line that moves to another partition or finds its account unknown changes nothing of what the
// account's other lines of the batch read, before it or after it. A batch of more accounts than are
// read ahead at once (read a slice at a time, each before its first line, an account's codes let go
// once its lines are done) finds each account's own codes, an account met again slices later too.
TEST_F(EventIntakeTest, ABatchTellsEachEventWithItsLinesRecordAsOneCallALine) {
    OpeningStation();
    constexpr int kMany = 2500;
    AppendAccountsWithCodes(kMany);
    struct RecordHooks : TIntakeHooks {
        void EventStored(const TEventRecord& e, const TClientRecord& c, int32_t recno) override {
            told.push_back(e.text.str() + "|" + c.Account.str() + "|" + c.ClientName.str() + "|" +
                           std::to_string(c.CurrentPartition) + "|" + std::to_string(recno));
        }
        std::vector<std::string> told;
    };
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    const std::string clean = test::MakeTempDir("korv-clean");
    fs::copy(root_ + "/KORV", clean + "/KORV", fs::copy_options::recursive);

    std::vector<std::string_view> mix(kReceiverMix.begin(), kReceiverMix.end());
    mix.insert(mix.end(), kOpeningsAndClosings.begin(), kOpeningsAndClosings.end());
    mix.insert(mix.end(), {"1234 E130  [ri3]", "5555 E130", "1234 E130", "5603 O1"});
    std::vector<std::string> manyTexts;
    for (int i = 0; i < kMany; ++i) {
        manyTexts.push_back(std::to_string(9000 + i) + (i % 3 == 0 ? " E131" : " E130"));
        if (i == kMany / 2)
            manyTexts.insert(manyTexts.end(), {"1234 E130", "9000 E130", "8999 E130"});
    }
    manyTexts.insert(manyTexts.end(), {"9000 E131", "9001 E130", "1234 E131"});
    const std::vector<std::string_view> many(manyTexts.begin(), manyTexts.end());
    const struct Shape {
        const char* name;
        const std::vector<std::string_view>& lines;
    } shapes[] = {{"a receiver's mix", mix}, {"thousands of accounts", many}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::vector<std::string> batched, oneByOne;
        for (const bool batch : {true, false}) {
            const std::string folder = test::MakeTempDir("korv-told");
            fs::copy(clean + "/KORV", folder + "/KORV", fs::copy_options::recursive);
            platform::InitDataRoot(folder);
            RecordHooks hooks;
            if (batch) {
                InjectEvents(station_.With(hooks), d, t, shape.lines, " (rx)", nullptr);
            } else {
                for (const std::string_view line : shape.lines)
                    InjectEvents(station_.With(hooks), d, t, std::span<const std::string_view>(&line, 1), " (rx)",
                                 nullptr);
            }
            platform::InitDataRoot(root_);
            test::RemoveTree(folder);
            (batch ? batched : oneByOne) = hooks.told;
        }
        EXPECT_GE(batched.size(), shape.lines.size() - 2);
        EXPECT_EQ(batched, oneByOne);
    }
    test::RemoveTree(clean);
}

// A batch's schedules and armed states reach their files at its end, before its events: until then
// another program reads them as they were before the batch (the batch holds them meanwhile), never
// a state between two lines.
TEST_F(EventIntakeTest, ABatchsSchedulesAndArmedStatesReachTheirFilesAtItsEnd) {
    OpeningStation();
    const std::vector<std::string> watched = {"CEDULE.CTN", "12.OCC", "56.OCC", "ARMED.INX"};
    const auto files = [&] {
        std::map<std::string, std::string> bytes;
        for (const std::string& name : watched)
            bytes[name] = test::ReadFileBytes(platform::DataPath(name));
        return bytes;
    };
    const auto before = files();
    struct WatchingHooks : TIntakeHooks {
        std::function<void(IntakeStep)> look;
        void Progress(const TIntakeProgress& p) override { look(p.step); }
    } hooks;
    int storing = 0, seenChanged = 0;
    std::vector<std::map<std::string, std::string>> atNotices;
    hooks.look = [&](IntakeStep step) {
        if (step == IntakeStep::Storing) {
            // Another program, reading the files from the disk.
            ++storing;
            const pid_t child = test::ForkChild([&] { return files() == before ? 0 : 1; });
            seenChanged += test::WaitChildren({child}, std::chrono::seconds(60)) != std::vector<int>{0};
        } else if (step == IntakeStep::Notice) {
            atNotices.push_back(files()); // the events are written
        }
    };
    hooks_ = &hooks;
    std::string text;
    for (std::string_view line : kOpeningsAndClosings)
        text += std::string(line) + "\r";
    const TIntakeReport r = Inject(text);
    EXPECT_EQ(r.failed, 0);
    const int stored = static_cast<int>(kOpeningsAndClosings.size()) - 1; // one missing test not reported
    EXPECT_EQ(r.stored, stored);
    EXPECT_EQ(storing, stored);
    EXPECT_EQ(seenChanged, 0) << "a change on disk before the batch's end";
    ASSERT_EQ(atNotices.size(), static_cast<size_t>(stored));
    const auto after = files();
    EXPECT_EQ(atNotices.front(), after) << "a change left for after the events";
    for (const std::string& name : watched)
        EXPECT_NE(before.at(name), after.at(name)) << name << " unchanged";
    EXPECT_EQ(ReadAreaState("5601", 0), kAreaArmed);
    EXPECT_EQ(ReadAreaState("5601", 1), kAreaArmed);
    EXPECT_EQ(ReadAreaState("5602", 0), kAreaArmed);
    EXPECT_EQ(ReadAreaState("5603", 0), kAreaArmed);
    EXPECT_EQ(ReadAreaState("1234", 0), kAreaDisarmed);
}

// An armed-state block that cannot be written at the batch's end is told once for each account of
// it, as a failed step; the events, the other blocks and the schedules are stored.
TEST_F(EventIntakeTest, ABlockThatCannotBeWrittenAtTheBatchsEndIsTold) {
    OpeningStation();
    fs::create_directories(platform::DataPath("56.OCC"));
    struct FailureHooks : TIntakeHooks {
        void StepFailed(std::string_view what, const Status&) override { failed.emplace_back(what); }
        std::vector<std::string> failed;
    } hooks;
    hooks_ = &hooks;
    const std::string schedules = ReadDataFile("CEDULE.CTN");
    std::string text;
    for (std::string_view line : kOpeningsAndClosings)
        text += std::string(line) + "\r";
    const TIntakeReport r = Inject(text);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.stored, static_cast<int>(kOpeningsAndClosings.size()) - 1);
    EXPECT_EQ(MonthEvents().size(), kOpeningsAndClosings.size() - 1);
    EXPECT_EQ(hooks.failed, (std::vector<std::string>{"the armed state of 5601", "the armed state of 5602",
                                                      "the armed state of 5603"}));
    EXPECT_EQ(ReadAreaState("1234", 0), kAreaDisarmed);
    EXPECT_NE(ReadDataFile("CEDULE.CTN"), schedules);
}

// What another station changed between two batches (a code's text, a partition's name, an account
// the first batch did not know) is what the second batch stores with: a batch reads its accounts
// together before its first line, never from what an earlier batch read.
TEST_F(EventIntakeTest, ABatchStoresWithWhatAnotherStationChangedBeforeIt) {
    StandardStation();
    const std::vector<std::string_view> lines = {"1234 E130", "77 R5",  "1234 E130 [ri2]",
                                                 "5555 E130", "0 AB12", "1234 E130"};
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    const auto storedTexts = [&] {
        TIntakeReport r;
        InjectEvents(Intake(), d, t, lines, {}, &r);
        EXPECT_EQ(r.failed, 0);
        std::vector<std::string> texts;
        for (const TLineResult& line : r.results) {
            TEventRecord e;
            EXPECT_TRUE(ReadEvent(kIntakePeriod, e, line.eventNumber));
            texts.push_back(e.text.str());
        }
        return texts;
    };
    const std::vector<std::string> first = storedTexts();
    ASSERT_EQ(first.size(), lines.size());
    EXPECT_NE(first[0].find("Burglary"), std::string::npos) << first[0];
    EXPECT_NE(first[2].find("Shop floor"), std::string::npos) << first[2];
    EXPECT_NE(first[3].find("Invalid"), std::string::npos) << first[3];

    const pid_t other = test::ForkChild([&] {
        auto client = std::make_unique<TClientRecord>();
        int32_t recno = -1;
        LoadClient("1234", recno, *client, Session::Station());
        if (recno < 0)
            return 1;
        auto table = std::make_unique<TCodeTable>();
        TCodeBlockList list;
        LoadCodeTable(*table, list, client->Partitions[0].FirstCodeBlock);
        (*table)[0].CodeDescription = "Break-in";
        client->CurrentPartition = 0;
        if (!SaveCodeTable(*client, *table, list).ok())
            return 2;
        client->Partitions[2].PartitionName = "Stock room";
        if (test::SaveClientNumber(*client) != recno)
            return 3;
        return Account("5555", {{0, {Code("E130", "Cellar door", kCodeTypeNone, 3)}}}) >= 0 ? 0 : 4;
    });
    ASSERT_EQ(test::WaitChildren({other}, std::chrono::seconds(60)), std::vector<int>{0});

    const std::vector<std::string> second = storedTexts();
    ASSERT_EQ(second.size(), lines.size());
    for (size_t i : {size_t{0}, size_t{5}})
        EXPECT_NE(second[i].find("Break-in"), std::string::npos) << second[i];
    EXPECT_NE(second[2].find("Stock room"), std::string::npos) << second[2];
    EXPECT_NE(second[3].find("Cellar door"), std::string::npos) << second[3];
    EXPECT_EQ(second[1], first[1]);
    EXPECT_EQ(second[4], first[4]);
}

// Each file a batch touches is opened once, whatever the number of its lines (its openings and
// closings, which read and write the schedules and the armed states under a key of the lock
// table, included); a file found busy is not waited for again by every line.
TEST_F(EventIntakeTest, ABatchOpensEachFileOnceWhateverItsLines) {
    const std::vector<std::string_view>& mix = kReceiverMix;
    StandardStation();
    Inject("1234 E130\r"); // the month, the stack and the lists exist from here on
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    auto opensFor = [&](int repeats) {
        std::vector<std::string_view> lines;
        for (int i = 0; i < repeats; ++i)
            lines.insert(lines.end(), mix.begin(), mix.end());
        const uint64_t before = platform::ReadFileCounters().opens;
        TIntakeReport r;
        InjectEvents(Intake(), d, t, lines, {}, &r);
        EXPECT_EQ(r.failed, 0);
        return platform::ReadFileCounters().opens - before;
    };
    (void)opensFor(1); // makes the armed-state block and its index entry, once for all
    const uint64_t once = opensFor(1);
    EXPECT_EQ(opensFor(3), once);
    EXPECT_EQ(opensFor(1), once);

    // The month's event file held by another station: the lines fail at one wait, not one a line.
    platform::FileHandle hold;
    ASSERT_EQ(platform::TryOpenShared(platform::DataPath(std::string(kIntakePeriod) + ".EVT/EVENT.MDC"),
                                      platform::Access::ReadWrite, platform::Share::DenyWrite, false, &hold),
              0);
    platform::ScopedBusyWaitLimit limit(1000);
    test::GiveUpWaits waits; // each wait told at its start
    services_.services.waits = &waits;
    std::vector<std::string_view> many(30, "1234 E130");
    TIntakeReport r;
    InjectEvents(Intake(), d, t, many, {}, &r);
    EXPECT_EQ(r.failed, 30);
    for (const TLineResult& line : r.results)
        EXPECT_TRUE(line.why.IsBusy()) << line.why.ToString();
    EXPECT_EQ(waits.reports(), 1);
}

// A code's delay of 127 minutes or more stays within the signed byte of its stack entry: the alarm
// waits out its delay, as far as the field goes, and is never takeable at once.
TEST_F(EventIntakeTest, ALongCodeDelayNeverMakesAnAlarmTakeableAtOnce) {
    struct Case {
        uint8_t delay;
        int8_t entryDelay;
    } cases[] = {{0, 0}, {5, 6}, {126, 127}, {127, 127}, {200, 127}, {255, 127}};
    std::vector<TCodeEntry> codes;
    for (const Case& c : cases) {
        codes.push_back(Code("D" + std::to_string(c.delay), "Delayed", kCodeTypeNone, 2));
        codes.back().Delay = c.delay;
    }
    ASSERT_GE(Account("4321", {{0, codes}}), 0);
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.delay));
        const TIntakeReport r = Inject("4321 D" + std::to_string(c.delay) + "\r");
        ASSERT_EQ(r.stacked, 1);
        const TEventStackEntry entry = Stacked().back();
        EXPECT_EQ(entry.delay, c.entryDelay);
        EXPECT_EQ(IsStackEntryTakeable(entry, today, now), c.delay == 0);
    }
}

// A stack that cannot be read or written on the intake path is said in the month's EventLog and to
// the notice sink, never in a box that would stop the receiver; the alarm stays stored, comes back
// to the caller, and reaches the stack with the next update once the caller lets it go.
TEST_F(EventIntakeTest, AStackThatCannotBeWrittenStopsNothingAndLosesNothing) {
    StandardStation();
    fs::create_directories(platform::DataPath("EVTOVER.STK")); // a folder where the kept entries belong
    TIntakeReport r = Inject("1234 E130\r");
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.stacked, 0);
    ASSERT_EQ(r.unpushed.size(), 1u);
    EXPECT_TRUE(prompter_.texts.empty()) << ::testing::PrintToString(prompter_.texts);
    const std::string notices = ::testing::PrintToString(notices_.Texts());
    EXPECT_NE(notices.find("1 stored alarm(s) not queued, kept for a later push"), std::string::npos) << notices;
    EXPECT_NE(ReadDataFile("202605.EVT/EVENTLOG.TXT").find("1 stored alarm(s) not queued, kept for a later push"),
              std::string::npos);

    fs::remove(platform::DataPath("EVTOVER.STK"));
    EXPECT_TRUE(Stacked().empty());
    r = TIntakeReport{}; // let go: its journal is for the next update of the stack
    ASSERT_EQ(Inject("1234 E131\r").stacked, 1);
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 2u);
    EXPECT_EQ(stacked[0].eventNumber, 0);
    EXPECT_EQ(stacked[1].eventNumber, 1);
}

// Another station holds the stack through batch after batch: the alarms are stored and wait, and the
// EventLog says so once, as a busy file (no call for support), until the stack takes them again.
TEST_F(EventIntakeTest, ABusyStackIsToldOnceAWhileItStaysBusy) {
    StandardStation();
    const std::string log = std::string(kIntakePeriod) + ".EVT/EVENTLOG.TXT";
    auto told = [&] {
        const std::string text = ReadDataFile(log);
        int lines = 0;
        for (size_t at = 0; (at = text.find("not queued, kept for a later push", at)) != std::string::npos; ++at)
            ++lines;
        return lines;
    };
    platform::ScopedBusyWaitLimit limit(50);
    for (int spell = 1; spell <= 2; ++spell) {
        SCOPED_TRACE(spell);
        {
            platform::FileHandle hold;
            ASSERT_EQ(platform::TryOpenShared(platform::DataPath("EVT.STK"), platform::Access::ReadWrite,
                                              platform::Share::DenyWrite, true /*create*/, &hold),
                      0);
            for (int batch = 0; batch < 5; ++batch) {
                const TIntakeReport r = Inject("1234 E130\r");
                EXPECT_EQ(r.stored, 1);
                EXPECT_EQ(r.stacked, 0);
            }
        }
        EXPECT_EQ(told(), spell);
        const std::string text = ReadDataFile(log);
        EXPECT_NE(text.find("EVT.STK: busy (held by another station or program) (32)"), std::string::npos) << text;
        EXPECT_EQ(text.find("technical support"), std::string::npos) << text;
        // Free again: the next update takes every stored alarm, and a later spell is told again.
        ASSERT_EQ(Inject("1234 E131\r").stored, 1);
        EXPECT_EQ(Stacked().size(), size_t(spell * 6));
    }
}

// The driver's inject: an alarm stored but not queued is a failure (counted as failed, exit 1, said on
// standard error and in the EventLog), and the next inject queues it.
TEST_F(EventIntakeTest, KorvstoreInjectFailsWhenTheStackCannotTakeTheAlarm) {
    auto inject = [&](const std::string& lines) {
        return test::RunProgram(
            test::ToolPath("korvstore"),
            {"--data-root", root_, "--computer", "RECEIVER", "--now", "2026-05-01T10:20:08", "inject"}, {}, lines);
    };
    fs::create_directories(platform::DataPath("EVTOVER.STK"));
    auto r = inject("9001 X\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "1 line(s), 1 event(s) stored, 0 stacked, 1 failed\n");
    EXPECT_NE(r.err.find("1 stored alarm(s) could not be queued"), std::string::npos) << r.err;
    EXPECT_NE(ReadDataFile("202605.EVT/EVENTLOG.TXT").find("1 stored alarm(s) not queued, kept for a later push"),
              std::string::npos);

    fs::remove(platform::DataPath("EVTOVER.STK"));
    r = inject("9002 Y\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 line(s), 1 event(s) stored, 1 stacked, 0 failed\n");
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 2u);
    EXPECT_EQ(stacked[0].eventNumber, 0);
    EXPECT_EQ(stacked[1].eventNumber, 1);
}

// The alarm is stored and waits even when the steps around it fail; each failure is reported.
TEST_F(EventIntakeTest, StepsThatFailAroundAStoredEventAreReportedNotHidden) {
    StandardStation();
    struct FailureHooks : TIntakeHooks {
        void StepFailed(std::string_view what, const Status& why) override {
            failed.push_back(std::string(what) + ": " + why.ToString());
        }
        std::vector<std::string> failed;
    } hooks;
    hooks_ = &hooks;
    station_.settings.AlarmPrinter = 1;
    // A folder where the spool and the last-100 list belong: neither file can be written.
    for (const char* name : {"\\KORV\\EVTDUMP.DAT", "\\KORV\\100EVT.DAT"})
        std::filesystem::create_directories(platform::DataPath(name));

    const TIntakeReport r = Inject("1234 E130\r");
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(MonthEvents().size(), 1u);
    EXPECT_EQ(Stacked().size(), 1u);
    ASSERT_EQ(hooks.failed.size(), 2u) << ::testing::PrintToString(hooks.failed);
    EXPECT_TRUE(hooks.failed[0].starts_with("the spool line of ")) << hooks.failed[0];
    EXPECT_TRUE(hooks.failed[1].starts_with("the last-100 list with ")) << hooks.failed[1];
}

// Two receivers inject while three screens take: every line is stored once in the month, every
// event is taken exactly once, and no account is held by two screens at a time.
TEST_F(EventIntakeTest, InjectingAndTakingProcessesLoseNothing) {
    for (int a = 0; a < 5; ++a)
        ASSERT_GE(Account(std::to_string(3000 + a), {{0, {Code("E130", "Burglary", kCodeTypeNone, 3)}}}), 0);
    constexpr int kInjectors = 2, kTakers = 3, kCalls = 40, kLinesPerCall = 4;
    const std::string work = root_ + "/work";
    fs::create_directories(work);
    const std::string doneFile = work + "/injected";
    std::vector<pid_t> injectors, takers;
    for (int s = 0; s < kInjectors; ++s) {
        injectors.push_back(test::ForkChild([&, s] {
            platform::SetComputerName("RECEIVER" + std::to_string(s));
            for (int c = 0; c < kCalls; ++c) {
                std::string text;
                for (int l = 0; l < kLinesPerCall; ++l)
                    text += std::to_string(3000 + (c + l + s) % 5) + " E130\r";
                if (Inject(text).stored != kLinesPerCall)
                    return 2;
            }
            return 0;
        }));
    }
    for (int t = 0; t < kTakers; ++t) {
        takers.push_back(test::ForkChild([&, t] {
            platform::SetComputerName("SCREEN" + std::to_string(t));
            std::ofstream log(work + "/taken" + std::to_string(t));
            for (;;) {
                TEventRecord event;
                TClientRecord client;
                int32_t number = -1, record = -1;
                if (TakeNextEvent(event, client, number, record, Session::Station())) {
                    const std::string marker = work + "/holds" + std::to_string(record);
                    int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                    if (fd < 0)
                        return 5;
                    ::close(fd);
                    log << number << std::endl;
                    ::unlink(marker.c_str());
                    ReleaseLock(kEventLockFile, EventStackKey(record));
                    continue;
                }
                TEventStack stack;
                if (fs::exists(doneFile) && ReadEventStack(stack) && stack.kept.empty() &&
                    std::all_of(stack.entries.begin(), stack.entries.end(), [](auto& e) { return e.IsFree(); }))
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }));
    }
    for (int code : test::WaitChildren(injectors, std::chrono::seconds(60)))
        EXPECT_EQ(code, 0) << "injector";
    std::ofstream(doneFile) << "done";
    for (int code : test::WaitChildren(takers, std::chrono::seconds(60)))
        EXPECT_EQ(code, 0) << "taker (5: an account held by two takers)";

    constexpr int kLines = kInjectors * kCalls * kLinesPerCall;
    std::multiset<int32_t> taken;
    for (int t = 0; t < kTakers; ++t) {
        std::ifstream in(work + "/taken" + std::to_string(t));
        int32_t n;
        while (in >> n)
            taken.insert(n);
    }
    std::multiset<int32_t> all;
    for (int32_t n = 0; n < kLines; ++n)
        all.insert(n);
    EXPECT_EQ(taken, all) << "every event taken exactly once";
    TDateRec first, last;
    int32_t lastNumber = -1;
    GetPeriodDateRange(kIntakePeriod, first, last, lastNumber);
    EXPECT_EQ(lastNumber + 1, kLines);
}

// An installer login whose installer is missing sees no account at all; the intake still does.
TEST_F(EventIntakeTest, AnInstallerLoginDoesNotHideAccountsFromTheIntake) {
    StandardStation();
    Session login;
    login.installerLogin = kInstallerNotFound;
    TClientRecord seen;
    EXPECT_FALSE(ReadClientRecord(record1234_, seen, login)) << "the login itself sees no account";
    const TIntakeReport r = Inject("1234 E130\r");
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(MonthEvents().back().account, "1234");
    EXPECT_EQ(MonthEvents().back().type, kEventNone);
    EXPECT_EQ(login.installerLogin, kInstallerNotFound);
}

} // namespace
} // namespace korv
