// Opening and closing schedules: the record, its file and free list, the judgement of openings and
// closings, the overdue check, temporary changes and group periods. Every judgement runs under a
// fixed clock; 2006-03-14 is a Tuesday.
#include "store/accounts/Schedules.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/base/FreeLists.h"
#include "store/base/SortedLists.h"
#include "store/config/Config.h"
#include "tests/util/Accounts.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Clock.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Checks opening and closing schedules, from their packed record through the judging of events to
// the daily work that ends temporary changes and switches group periods. Tests build a record with
// Cleared, SetPeriod or OfficeHours, put it into the data file with Store, call the function under
// test and compare the whole record that Load brings back. Times are hhmm numbers (1830 is 18:30),
// a stamp is month * 100 + day without a year (314 is March 14), and weekdays count from Sunday as
// 0. The clock has to be set before an event is judged, because the judging call takes no time
// argument.
constexpr int kSun = 0, kMon = 1, kTue = 2, kWed = 3, kSat = 6;

TScheduleRecord Cleared(const TCompanyConfig& config = TCompanyConfig{}) {
    TScheduleRecord s;
    ClearSchedule(s, config);
    return s;
}

// Period `p` open..close on the given days (all when none given), enabled and in force.
void SetPeriod(TScheduleRecord& s, int p, int open, int close, std::initializer_list<int> days = {}) {
    // An empty day list means all seven days. Period numbers run from 1 to 5 while the arrays
    // start at 0, hence p - 1. Stamps are left as they are, so a second call can change the times
    // of a period without losing its stamps.
    std::vector<int> list(days);
    if (list.empty())
        for (int d = 0; d < kScheduleDayCount; ++d)
            list.push_back(d);
    for (int d : list) {
        s.Days[static_cast<size_t>(d)].Opening.Time[static_cast<size_t>(p - 1)] = static_cast<int16_t>(open);
        s.Days[static_cast<size_t>(d)].Closing.Time[static_cast<size_t>(p - 1)] = static_cast<int16_t>(close);
    }
    // Enabled and InForce belong to the period as a whole, not to a day, and a period counts only
    // when both are set.
    s.Enabled[static_cast<size_t>(p - 1)] = 1;
    s.InForce[static_cast<size_t>(p - 1)] = 1;
}

// 08:00 to 18:00 every day, entry and exit tolerance 30 minutes, no late-opening delay.
TScheduleRecord OfficeHours() {
    TScheduleRecord s = Cleared();
    // Without an account the record counts as cleared: it would not be active and could not be
    // stored under a number beyond the end of the file.
    s.Account = "1234";
    s.EntryTolerance = 30;
    s.ExitTolerance = 30;
    SetPeriod(s, 1, 800, 1800);
    return s;
}

int16_t& OpenStamp(TScheduleRecord& s, int day, int p = 1) {
    return s.Days[static_cast<size_t>(day)].Opening.Stamp[static_cast<size_t>(p - 1)];
}
int16_t& CloseStamp(TScheduleRecord& s, int day, int p = 1) {
    return s.Days[static_cast<size_t>(day)].Closing.Stamp[static_cast<size_t>(p - 1)];
}

class SchedulesTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        platform::SetComputerName("STATION1");
        clock_.Set(platform::LocalDateTime{2006, 3, 14, 9, 30, 0, 0, kTue});
        config_.DefaultOpenCloseDelay = 30;
    }
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }
    void At(int year, int month, int day, int hour, int minute) {
        clock_.Set(platform::LocalDateTime{year, month, day, hour, minute, 0, 0, 0});
    }
    int32_t Store(const TScheduleRecord& s) {
        // -1 asks WriteSchedule for a number, taken from the free list or the end of the file, and
        // the number comes back through the same variable.
        int32_t recno = -1;
        EXPECT_TRUE(WriteSchedule(recno, s).ok());
        return recno;
    }
    TScheduleRecord Load(int32_t recno) {
        TScheduleRecord s;
        EXPECT_TRUE(ReadSchedule(recno, s, config_)) << recno;
        return s;
    }
    // An account whose partitions link to the given schedule records.
    void AddClient(std::string_view account, std::initializer_list<std::pair<int, int32_t>> links) {
        TClientRecord r;
        r.Account = account;
        r.ClientName = "Client " + std::string(account);
        for (auto [partition, link] : links)
            r.Partitions[static_cast<size_t>(partition)].ScheduleLink = link;
        // A fatal assertion inside a helper only returns from the helper; the test itself goes on
        // with the failure recorded.
        ASSERT_GE(test::SaveClientNumber(r), 0);
    }
    void MakeFile(const std::string& name, int year, int month, int day) {
        WriteDataFile(name, "");
        platform::LocalDateTime t{year, month, day, 12, 0, 0, 0, 0};
        // Only the modification time is set, as it carries the expiry date of a marker; UTIME_OMIT
        // leaves the access time alone. FromLocal gives milliseconds, so the value is divided down
        // to the seconds a timespec wants.
        struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(platform::FromLocal(t) / 1000), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, platform::DataPath(name).c_str(), times, 0), 0);
    }
    bool DataFileExists(const std::string& name) { return fs::exists(platform::DataPath(name)); }
    test::RunResult Korvstore(std::vector<std::string> args, const std::string& now) {
        return TempDataRoot::Korvstore(args, test::KorvstoreRun::As("STATION1", now));
    }

    TCompanyConfig config_; // the configuration the schedules are cleared by
};

// --- The record ---

TEST(ScheduleCodec, FieldsAtTheirOffsets) {
    TScheduleRecord s = Cleared();
    s.Account = "1234";
    s.Partition = 10;
    s.Enabled = {1, 0, 1, 0, 1};
    s.InForce = {0, 1, 0, 1, 0};
    s.DisplayNormalOpening = 1;
    s.WholePeriod = 1;
    s.EntryTolerance = 30;
    s.LateOpeningDelay = 15;
    s.ExitTolerance = 100;
    // The last of the nine reserved bytes, 31 + 8 = 39, sits right against the next reserved block
    // at 40, so a size error of one in either would show.
    s.Reserved31[8] = 0x31;
    s.Reserved40[0] = 0x40;
    s.Days[kSun].Closing.Time[0] = 1800;
    s.Days[kSun].Closing.Stamp[4] = 314;
    // Two different bytes make the byte order visible; 0x0101 would not.
    s.Days[kMon].Opening.Time[1] = 0x0102;
    s.Days[kSat].Opening.Tolerance[4] = 45;

    uint8_t b[kScheduleRecordSize];
    // The fill shows bytes the encoder skips: b[23], which no field above sets, must come out as 0
    // and not 0xAA.
    std::memset(b, 0xAA, sizeof b);
    codec::EncodeScheduleRecord(s, b);
    auto i16 = [&b](int off) { return codec::GetI16(b + off); };
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(std::memcmp(b + 1, "1234", 4), 0);
    EXPECT_EQ(b[11], 10);
    EXPECT_EQ(std::vector<uint8_t>(b + 12, b + 22), (std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(b[22], 1);
    EXPECT_EQ(b[23], 0);
    EXPECT_EQ(b[24], 1);
    EXPECT_EQ(i16(25), 30);
    EXPECT_EQ(i16(27), 15);
    EXPECT_EQ(i16(29), 100);
    EXPECT_EQ(b[39], 0x31);
    EXPECT_EQ(b[40], 0x40);
    // The days start at 49, 60 bytes each, with the closing half before the opening half. A half
    // holds five times, five stamps and five tolerances of two bytes, 30 in all.
    EXPECT_EQ(i16(49 + 0), 1800);         // Sunday, closing half, time of period 1
    EXPECT_EQ(i16(49 + 2 * 9), 314);      // Sunday, closing stamp of period 5
    EXPECT_EQ(i16(49 + 2 * 10), 0);       // Sunday, closing own tolerance of period 1
    EXPECT_EQ(i16(49 + 30), -1);          // Sunday, opening time of period 1
    EXPECT_EQ(b[49 + 60 + 30 + 2], 0x02); // Monday, opening time of period 2, low byte first
    EXPECT_EQ(b[49 + 60 + 30 + 3], 0x01);
    // 49 + 7 * 60 makes 469 bytes, so Saturday's last opening tolerance is at 467.
    EXPECT_EQ(i16(kScheduleRecordSize - 2), 45); // Saturday's opening tolerance of period 5 ends the record

    TScheduleRecord back;
    codec::DecodeScheduleRecord(b, back);
    EXPECT_EQ(back, s);
}

TEST_F(SchedulesTest, ClearedScheduleTakesTheConfiguredTolerance) {
    config_.DefaultOpenCloseDelay = 45;
    TScheduleRecord s = OfficeHours();
    s.Reserved31 = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    ClearSchedule(s, config_);
    EXPECT_TRUE(s.Account.empty());
    EXPECT_EQ(s.EntryTolerance, 45);
    EXPECT_EQ(s.ExitTolerance, 45);
    EXPECT_EQ(s.LateOpeningDelay, 0);
    EXPECT_EQ(s.Reserved31[0], 0);
    EXPECT_EQ(s.Reserved31[1], 7); // only the first reserved byte is cleared
    for (const auto& day : s.Days)
        EXPECT_EQ(day, TScheduleDay{});
    EXPECT_EQ(TScheduleDay{}.Opening.Stamp[2], -1);
}

TEST_F(SchedulesTest, RecordNumbersComeFromTheFreeListAndGoBackToIt) {
    TScheduleRecord s = OfficeHours();
    EXPECT_EQ(Store(s), 0);
    EXPECT_EQ(Store(s), 1);
    EXPECT_EQ(Store(s), 2);

    // A cleared schedule is written only over an existing record or at the end.
    int32_t beyond = 5;
    // Three records exist, so 3 is the next number at the end and 5 lies beyond it. Refusing it
    // keeps gaps out of the file, whose size stays at three records.
    EXPECT_FALSE(WriteSchedule(beyond, Cleared()).ok());
    EXPECT_EQ(fs::file_size(platform::DataPath("CEDULE.CTN")), 3u * kScheduleRecordSize);
    // A schedule with an account beyond the end is appended.
    int32_t far = 40;
    ASSERT_TRUE(WriteSchedule(far, s).ok());
    // The requested 40 is replaced by the real number, so a caller must keep the value it gets
    // back as the partition's link, not the one it passed.
    EXPECT_EQ(far, 3);

    TScheduleRecord r;
    // A failed read still leaves the caller a defined record: cleared, not half filled.
    EXPECT_FALSE(ReadSchedule(9, r, config_));
    EXPECT_EQ(r, Cleared());

    // Record 1 carries the same account but no partition links to it, which shows that deletion
    // follows the links and not the account text.
    AddClient("1234", {{0, 0}, {2, 2}});
    WriteDataFile("1234.CTM", "x");
    int32_t recno = -1;
    TClientRecord client;
    LoadClient("1234", recno, client, Session::Station());
    ASSERT_TRUE(DeleteAccountSchedules(client, config_).ok());
    EXPECT_EQ(client.Partitions[0].ScheduleLink, -1);
    EXPECT_EQ(client.Partitions[2].ScheduleLink, -1);
    EXPECT_FALSE(DataFileExists("1234.CTM"));
    std::vector<int32_t> slots;
    ASSERT_TRUE(ReadFreeList(kScheduleFreeList, &slots));
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(Load(0).Account.empty());
    EXPECT_TRUE(Load(2).Account.empty());
    EXPECT_EQ(Load(1).Account, "1234");

    // The released numbers are handed out in order, 0 then 2; the list is then empty and record 3
    // is already taken, so the next one is 4.
    EXPECT_EQ(Store(s), 0);
    EXPECT_EQ(Store(s), 2);
    EXPECT_EQ(Store(s), 4);
}

TEST_F(SchedulesTest, RenamingPutsTheNewAccountIntoEverySchedule) {
    TScheduleRecord s = OfficeHours();
    ASSERT_EQ(Store(s), 0);
    ASSERT_EQ(Store(s), 1);
    ASSERT_EQ(Store(s), 2);
    TClientRecord client;
    // The client already carries its new account when the schedules are renamed; only its links
    // tell which records to rewrite, so record 1 keeps 1234.
    client.Account = "5678";
    client.Partitions[0].ScheduleLink = 0;
    client.Partitions[9].ScheduleLink = 2;
    ASSERT_TRUE(RenameSchedulesAccount(client).ok());
    EXPECT_EQ(Load(0).Account, "5678");
    EXPECT_EQ(Load(1).Account, "1234");
    TScheduleRecord expected = s;
    expected.Account = "5678";
    EXPECT_EQ(Load(2), expected);
}

TEST_F(SchedulesTest, ActiveOnlyWithAnAccountAndAPeriodEnabledAndInForce) {
    TScheduleRecord s = OfficeHours();
    EXPECT_TRUE(IsScheduleActive(s));
    s.InForce[0] = 0;
    EXPECT_FALSE(IsScheduleActive(s));
    // Period 1 is now enabled but out of force and period 4 the other way round; two halves from
    // different periods don't make the schedule active.
    s.InForce[3] = 1;
    EXPECT_FALSE(IsScheduleActive(s)) << "period 4 in force but not enabled";
    s.Enabled[3] = 1;
    EXPECT_TRUE(IsScheduleActive(s));
    s.Account.Clear();
    EXPECT_FALSE(IsScheduleActive(s));
}

// --- Judging openings and closings ---

struct EvalCase {
    const char* what;
    platform::LocalDateTime now;
    // Applied to the office hours before the record is stored; the stored and the expected record
    // both start from its result.
    std::function<void(TScheduleRecord&)> setup;
    bool opening;
    int result;
    // The weekday of the period the event was matched to, which can differ from the weekday of
    // now: a closing at 18:31 on Tuesday falls to Wednesday, one just after midnight to the day
    // before.
    int weekday;
    std::function<void(TScheduleRecord&)> expect; // the stamps the evaluation leaves, on `expected`
};

TEST_F(SchedulesTest, OpeningsAndClosingsAgainstTheSchedule) {
    auto tue = [](int h, int m) { return platform::LocalDateTime{2006, 3, 14, h, m, 0, 0, kTue}; };
    auto none = [](TScheduleRecord&) {};
    const EvalCase cases[] = {
        // 08:00 - 30 - 3 minutes: the earliest opening is 07:27.
        {"opening at the earliest", tue(7, 27), none, true, kOpeningInSchedule, kTue,
         [](TScheduleRecord& s) {
             // An accepted opening stamps the period with 3 * 100 + 14 = 314 and sets the closing
             // stamp to 0, so that the closing that follows is not taken for the second of the
             // day.
             OpenStamp(s, kTue) = 314;
             CloseStamp(s, kTue) = 0;
         }},
        {"opening a minute too early is stamped all the same", tue(7, 26), none, true, kOpeningOutsideSchedule, kTue,
         [](TScheduleRecord& s) {
             // An opening that comes early is still the day's opening, so it is stamped although
             // the result is outside; a late one at 08:01 leaves the opening stamp alone.
             OpenStamp(s, kTue) = 314;
             CloseStamp(s, kTue) = 0;
         }},
        {"second opening of the day", tue(7, 45), [](TScheduleRecord& s) { OpenStamp(s, kTue) = 314; }, true,
         kOpeningOutsideSchedule, kTue, [](TScheduleRecord& s) { CloseStamp(s, kTue) = 0; }},
        {"opening at the opening time", tue(8, 0), none, true, kOpeningInSchedule, kTue,
         [](TScheduleRecord& s) {
             OpenStamp(s, kTue) = 314;
             CloseStamp(s, kTue) = 0;
         }},
        {"late opening without a late delay", tue(8, 1), none, true, kOpeningOutsideSchedule, kTue,
         [](TScheduleRecord& s) { CloseStamp(s, kTue) = 0; }},
        {"late opening within the late delay", tue(8, 15), [](TScheduleRecord& s) { s.LateOpeningDelay = 15; }, true,
         kOpeningInSchedule, kTue,
         [](TScheduleRecord& s) {
             // 08:00 plus 15 minutes is 08:15; the limit itself still counts as in schedule.
             OpenStamp(s, kTue) = 314;
             CloseStamp(s, kTue) = 0;
         }},
        {"whole period: opening at noon", tue(12, 0), [](TScheduleRecord& s) { s.WholePeriod = 1; }, true,
         kOpeningInSchedule, kTue,
         [](TScheduleRecord& s) {
             OpenStamp(s, kTue) = 314;
             CloseStamp(s, kTue) = 0;
         }},
        {"early closing", tue(17, 59), none, false, kClosingOutsideSchedule, kTue,
         [](TScheduleRecord& s) { CloseStamp(s, kTue) = 314; }},
        {"closing at the closing time", tue(18, 0), none, false, kClosingInSchedule, kTue,
         [](TScheduleRecord& s) { CloseStamp(s, kTue) = 314; }},
        {"closing at the end of the tolerance", tue(18, 30), none, false, kClosingInSchedule, kTue,
         [](TScheduleRecord& s) { CloseStamp(s, kTue) = 314; }},
        {"second closing of the day", tue(18, 10), [](TScheduleRecord& s) { CloseStamp(s, kTue) = 314; }, false,
         kClosingOutsideSchedule, kTue, [](TScheduleRecord&) {}},
        {"late closing falls to the next day's period", tue(18, 31), none, false, kClosingOutsideSchedule, kWed,
         [](TScheduleRecord& s) { OpenStamp(s, kWed) = 0; }},
        {"own closing tolerance of 45 minutes", tue(18, 45),
         [](TScheduleRecord& s) { s.Days[kTue].Closing.Tolerance[0] = 45; }, false, kClosingInSchedule, kTue,
         [](TScheduleRecord& s) { CloseStamp(s, kTue) = 314; }},
        {"past the own closing tolerance", tue(18, 46),
         [](TScheduleRecord& s) { s.Days[kTue].Closing.Tolerance[0] = 45; }, false, kClosingOutsideSchedule, kWed,
         [](TScheduleRecord& s) { OpenStamp(s, kWed) = 0; }},
        {"own opening tolerance replaces the entry tolerance", tue(7, 12),
         [](TScheduleRecord& s) { s.Days[kTue].Opening.Tolerance[0] = 45; }, true, kOpeningInSchedule, kTue,
         [](TScheduleRecord& s) {
             // The own tolerance is used in place of the 30 minutes, not added to it: 08:00 - 45 -
             // 3 is 07:12.
             OpenStamp(s, kTue) = 314;
             CloseStamp(s, kTue) = 0;
         }},
        // Yesterday's period ran past midnight: 23:50 + 30 minutes is 00:20 today (24:20). The stamp
        // is the key of the period's own day, where the overdue check looks for it.
        {"closing after midnight matched to yesterday",
         {2006, 3, 15, 0, 10, 0, 0, kWed},
         [](TScheduleRecord& s) { SetPeriod(s, 1, 800, 2350); },
         false,
         kClosingInSchedule,
         kTue,
         [](TScheduleRecord& s) { CloseStamp(s, kTue) = 314; }},
        {"closing after midnight from Saturday into Sunday",
         {2006, 3, 19, 0, 10, 0, 0, kSun},
         [](TScheduleRecord& s) { SetPeriod(s, 1, 800, 2350); },
         false,
         kClosingInSchedule,
         kSat,
         [](TScheduleRecord& s) { CloseStamp(s, kSat) = 318; }},
        // Tomorrow's period opens at 00:10; its earliest opening is 23:37 today. Seen from tomorrow
        // 23:45 is -00:15 in the hhmm arithmetic (plain 2345 - 2400 would be -55 and miss it).
        {"opening before midnight for Sunday's early period",
         {2006, 3, 18, 23, 45, 0, 0, kSat},
         [](TScheduleRecord& s) {
             // The office hours are dropped because Saturday's own period would otherwise be there
             // to be matched as well; only Sunday's 00:10 to 06:00 remains.
             s = Cleared();
             s.Account = "1234";
             SetPeriod(s, 1, 10, 600, {kSun});
         },
         true,
         kOpeningInSchedule,
         kSun,
         [](TScheduleRecord& s) { OpenStamp(s, kSun) = 319; }},
        {"opening before the early period's tolerance",
         {2006, 3, 18, 23, 36, 0, 0, kSat},
         [](TScheduleRecord& s) {
             s = Cleared();
             s.Account = "1234";
             // 00:10 - 30 - 3 minutes is 23:37, so 23:36 is one minute early. It is still stamped,
             // with Sunday's key 319 and not Saturday's 318.
             SetPeriod(s, 1, 10, 600, {kSun});
         },
         true,
         kOpeningOutsideSchedule,
         kSun,
         [](TScheduleRecord& s) { OpenStamp(s, kSun) = 319; }},
        {"a period out of force is not examined", tue(8, 0),
         [](TScheduleRecord& s) {
             // Period 1 would accept 08:00. With it out of force, period 2 is the one examined; it
             // opens at 09:00, so its earliest opening is 08:27 and the event is early but stamped
             // there.
             s.InForce[0] = 0;
             SetPeriod(s, 2, 900, 1700);
         },
         true, kOpeningOutsideSchedule, kTue,
         [](TScheduleRecord& s) {
             OpenStamp(s, kTue, 2) = 314;
             CloseStamp(s, kTue, 2) = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock_.Set(c.now);
        TScheduleRecord s = OfficeHours();
        c.setup(s);
        // Each case is stored as a further record, so no case reads stamps left by an earlier one.
        const int32_t recno = Store(s);
        // Copied after the setup and before the call, so that a field the evaluation changes
        // beyond the listed stamps fails the comparison.
        TScheduleRecord expected = s;
        c.expect(expected);

        int result = -1, weekday = -1;
        ASSERT_TRUE(EvaluateScheduleEvent(recno, s, c.opening, result, weekday).ok());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(weekday, c.weekday);
        EXPECT_EQ(s, expected);
        // The call has to leave the same stamps in the caller's record and in the file; otherwise
        // a caller that saves its copy later would bring old stamps back.
        EXPECT_EQ(Load(recno), expected) << "written back";
    }
}

// --- Overdue checks ---

struct LateCase {
    const char* what;
    bool opening;
    int now;
    std::function<void(TScheduleRecord&)> setup;
    bool late;
    // The period's own tolerance, 0 when it has none; it is compared only for the cases that are
    // late.
    int value;
};

TEST_F(SchedulesTest, OverdueOpeningsAndClosingsAtTheSlotEdges) {
    const TDateRec tuesday{2006, 3, 14, kTue};
    auto none = [](TScheduleRecord&) {};
    // A due time is reported only for one slot after it: with 18:30 due, from 18:31 through 18:45.
    // Stamps carry no year, so 314 and 321 count as registered this month, while 1107, though the
    // larger number, has to count as last year's.
    const LateCase cases[] = {
        // Closing at 18:00 with 30 minutes: due at 18:30; the slot is 15 minutes.
        {"closing not yet due", false, 1830, none, false, 0},
        {"closing due a minute ago", false, 1831, none, true, 0},
        {"closing asked at 18:33", false, 1833, none, true, 0},
        {"last slot that sees it", false, 1845, none, true, 0},
        {"the slot after has passed it", false, 1846, none, false, 0},
        {"closing registered today", false, 1833, [](TScheduleRecord& s) { CloseStamp(s, kTue) = 314; }, false, 0},
        {"registered on a later day of the month", false, 1833, [](TScheduleRecord& s) { CloseStamp(s, kTue) = 321; },
         false, 0},
        {"registered last month", false, 1833, [](TScheduleRecord& s) { CloseStamp(s, kTue) = 228; }, true, 0},
        {"registered in a later month last year", false, 1833, [](TScheduleRecord& s) { CloseStamp(s, kTue) = 1107; },
         true, 0},
        {"own closing tolerance 45", false, 1846, [](TScheduleRecord& s) { s.Days[kTue].Closing.Tolerance[0] = 45; },
         true, 45},
        {"own closing tolerance 45, slot passed", false, 1901,
         [](TScheduleRecord& s) { s.Days[kTue].Closing.Tolerance[0] = 45; }, false, 0},
        {"opening due at the opening time", true, 801, none, true, 0},
        {"opening within the late delay", true, 815,
         [](TScheduleRecord& s) {
             // The opening is due at 08:00 + 15 = 08:15. The own tolerance of 20 does not move
             // that; it is only reported, as the 08:16 case shows.
             s.LateOpeningDelay = 15;
             s.Days[kTue].Opening.Tolerance[0] = 20;
         },
         false, 0},
        {"opening past the late delay gives its own tolerance", true, 816,
         [](TScheduleRecord& s) {
             s.LateOpeningDelay = 15;
             s.Days[kTue].Opening.Tolerance[0] = 20;
         },
         true, 20},
        {"opening registered today", true, 801, [](TScheduleRecord& s) { OpenStamp(s, kTue) = 314; }, false, 0},
        {"period out of force", true, 801, [](TScheduleRecord& s) { s.InForce[0] = 0; }, false, 0},
        // Monday's closing at 23:50 + 30 is due at 24:20, seen from Tuesday 00:25 as 24:25.
        {"yesterday's closing after midnight", false, 25,
         [](TScheduleRecord& s) { SetPeriod(s, 1, 800, 2350, {kMon}); }, true, 0},
        {"yesterday's closing registered yesterday", false, 25,
         [](TScheduleRecord& s) {
             SetPeriod(s, 1, 800, 2350, {kMon});
             CloseStamp(s, kMon) = 313;
         },
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScheduleRecord s = OfficeHours();
        c.setup(s);
        int value = -1;
        EXPECT_EQ(IsScheduleLate(s, c.opening, tuesday, c.now, 15, value), c.late);
        if (c.late) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// A closing at 00:10 that ends yesterday's 23:50 period (30 minutes' tolerance, due at 00:20) is
// stamped with yesterday's key, and the overdue check at 00:31 finds it, across a month's end, a
// year's end and 29 February. A stamp of the day after, as stored by earlier versions, counts too;
// a week-old one does not.
TEST_F(SchedulesTest, AClosingAfterMidnightIsRegisteredForItsOwnDay) {
    struct Case {
        int year, month, day; // the day after the period's
        // The keys are month * 100 + day for the period's own day, the day after it and seven days
        // before it.
        int yesterdayKey, todayKey, weekAgoKey;
    };
    const Case cases[] = {
        {2006, 4, 1, 331, 401, 324},   // March 31 to April 1
        {2006, 5, 1, 430, 501, 423},   // a 30-day month
        {2007, 1, 1, 1231, 101, 1224}, // the year's end
        {2008, 3, 1, 229, 301, 222},   // 29 February
        {2007, 3, 1, 228, 301, 221},   // 28 February
        {2006, 3, 15, 314, 315, 307},  // within a month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        At(c.year, c.month, c.day, 0, 10);
        const TDateRec today{static_cast<uint16_t>(c.year), static_cast<uint16_t>(c.month),
                             static_cast<uint16_t>(c.day), static_cast<uint16_t>(DayOfWeek(c.year, c.month, c.day))};
        // Adding 6 instead of subtracting 1 keeps the remainder from going negative on a Sunday:
        // (0 + 6) % 7 = 6.
        const int yesterday = (today.dayOfWeek + 6) % 7;
        TScheduleRecord s = OfficeHours();
        SetPeriod(s, 1, 800, 2350);
        const int32_t recno = Store(s);
        int result = 0, weekday = -1;
        ASSERT_TRUE(EvaluateScheduleEvent(recno, s, false /*closing*/, result, weekday).ok());
        EXPECT_EQ(result, kClosingInSchedule);
        EXPECT_EQ(weekday, yesterday);
        EXPECT_EQ(CloseStamp(s, yesterday), c.yesterdayKey);
        // 31 is 00:31, taken as 24:31 of the day before. The closing is due at 24:20 and the slot
        // runs to 24:35, so the check would report it if the stamp did not count.
        int value = -1;
        EXPECT_FALSE(IsScheduleLate(s, false, today, 31, 15, value)) << "registered for its day";
        CloseStamp(s, yesterday) = static_cast<int16_t>(c.todayKey);
        EXPECT_FALSE(IsScheduleLate(s, false, today, 31, 15, value)) << "stamped with the day after";
        // The same weekday last week leaves its key in the same place, so an old stamp must not
        // hide a missing closing.
        CloseStamp(s, yesterday) = static_cast<int16_t>(c.weekAgoKey);
        EXPECT_TRUE(IsScheduleLate(s, false, today, 31, 15, value)) << "a week ago";
    }
}

// --- Temporary changes ---

TEST(ScheduleExpiryNames, OnlyAccountDotJAndAPartition) {
    struct Case {
        const char* name;
        bool marker;
        const char* account;
        int partition;
    };
    // Accepted are an account of at most ten characters and J with a partition from 0 to 10
    // without a leading zero. Case does not matter, and the account comes back in capitals. Names
    // such as 1234.JPG must fail, because a file taken for an expired marker is erased.
    const Case cases[] = {
        {"1234.J2", true, "1234", 2}, {"1234.J10", true, "1234", 10}, {"ab12.j0", true, "AB12", 0},
        {"1234_1.JPG", false, "", 0}, {"1234.JPG", false, "", 0},     {"1234.J11", false, "", 0},
        {"1234.J01", false, "", 0},   {"12X4.J2", false, "", 0},      {"1234.J2.BAK", false, "", 0},
        {"1234.J", false, "", 0},     {".J2", false, "", 0},          {"12345678901.J2", false, "", 0},
        {"1234.R2", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string account;
        int partition = -1;
        EXPECT_EQ(ParseScheduleExpiryName(c.name, &account, &partition), c.marker) << c.name;
        if (c.marker) {
            EXPECT_EQ(account, c.account) << c.name;
            EXPECT_EQ(partition, c.partition) << c.name;
        }
    }
    EXPECT_EQ(ScheduleExpiryFileName("1234", 2), "\\KORV\\1234.J2");
    // The account becomes part of a file name, so one with path characters yields an empty name,
    // as does a partition above 10.
    EXPECT_EQ(ScheduleExpiryFileName("../1", 2), "");
    EXPECT_EQ(ScheduleExpiryFileName("1234", 11), "");
}

TEST_F(SchedulesTest, ExpiryIsTheMarkersFileDate) {
    const TDateRec expiry{2006, 3, 20, 1};
    // The marker has no content: its modification time is the whole message, which is why a later
    // date replaces the earlier one without a second file.
    ASSERT_TRUE(WriteScheduleExpiry("1234", expiry, 2).ok());
    EXPECT_EQ(ReadDataFile("1234.J2"), "");
    struct stat st {};
    ASSERT_EQ(::stat(platform::DataPath("1234.J2").c_str(), &st), 0);
    EXPECT_EQ(platform::ToLocal(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000),
              (platform::LocalDateTime{2006, 3, 20, 9, 30, 0, 0, 1}))
        << "the expiry date with the time of day of the write";
    TDateRec read;
    ReadScheduleExpiry("1234", read, 2);
    EXPECT_EQ(read, expiry);
    EXPECT_TRUE(HasScheduleExpiry("1234", 2));
    EXPECT_FALSE(HasScheduleExpiry("1234", 3));
    ReadScheduleExpiry("1234", read, 3);
    EXPECT_TRUE(IsDateEmpty(read));

    // Moving the expiry keeps the one marker.
    ASSERT_TRUE(WriteScheduleExpiry("1234", {2006, 4, 2, 0}, 2).ok());
    ReadScheduleExpiry("1234", read, 2);
    EXPECT_EQ(read, (TDateRec{2006, 4, 2, 0}));
    EXPECT_FALSE(WriteScheduleExpiry("1234", {2006, 2, 30, 0}, 2).ok());
    EXPECT_FALSE(WriteScheduleExpiry("12/4", {2006, 4, 2, 0}, 2).ok());

    ASSERT_TRUE(DeleteScheduleExpiry("1234", 2).ok());
    EXPECT_FALSE(HasScheduleExpiry("1234", 2));
    // Deleting a marker that isn't there succeeds, so callers need not check first.
    EXPECT_TRUE(DeleteScheduleExpiry("1234", 2).ok());
}

// The dossier's temporary change: period 3 alone in force, periods 1 and 2 enabled behind it.
TScheduleRecord TemporaryChange() {
    TScheduleRecord s = OfficeHours();
    SetPeriod(s, 2, 1300, 1700);
    SetPeriod(s, 3, 1000, 1400);
    s.InForce[0] = s.InForce[1] = 0;
    // The stamps are there to be cleared: ending the change must set those of period 3 back to -1.
    OpenStamp(s, kMon, 3) = 313;
    CloseStamp(s, kMon, 3) = 313;
    return s;
}

TEST_F(SchedulesTest, AnExpiredChangeRestoresTheScheduleAndRemovesItsMarker) {
    const TDateRec today{2006, 3, 14, kTue};
    const int32_t recno = Store(TemporaryChange());
    TScheduleRecord held = TemporaryChange();
    held.Enabled[3] = held.InForce[3] = 1; // a group period holds this one
    const int32_t heldRecno = Store(held);
    AddClient("1234", {{2, recno}, {4, heldRecno}});
    MakeFile("1234.J2", 2006, 3, 14); // expires today
    MakeFile("1234.J4", 2006, 3, 13);
    MakeFile("1234.J3", 2006, 3, 15); // tomorrow: stays
    MakeFile("9999.J0", 2006, 3, 1);  // no such account: erased
    MakeFile("1234.J7", 2006, 3, 1);  // partition without a schedule: erased, nothing written
    // Number 9 is put on the free list as a telltale: a write for partition 7, which has no link,
    // would ask for a number and use it up.
    ASSERT_TRUE(FreeListRelease(kScheduleFreeList, 9).ok());
    for (const char* other : {"1234_1.JPG", "1234.JPG", "1234.J01", "1234.J11", "1234.J2.BAK"})
        MakeFile(other, 2006, 3, 1);
    const std::string fileBefore = ReadDataFile("CEDULE.CTN");

    // The count is of markers handled, not of records changed: two schedules end their change and
    // two markers are only erased.
    EXPECT_EQ(ApplyExpiredSchedules(today, config_), 4);

    TScheduleRecord expected = TemporaryChange();
    expected.Enabled[2] = expected.InForce[2] = 0;
    // With no group period in force, the normal periods behind the change come back, because they
    // are still enabled.
    expected.InForce[0] = expected.InForce[1] = 1;
    OpenStamp(expected, kMon, 3) = -1;
    CloseStamp(expected, kMon, 3) = -1;
    EXPECT_EQ(Load(recno), expected);

    TScheduleRecord expectedHeld = held;
    expectedHeld.Enabled[2] = expectedHeld.InForce[2] = 0;
    OpenStamp(expectedHeld, kMon, 3) = -1;
    CloseStamp(expectedHeld, kMon, 3) = -1;
    EXPECT_EQ(Load(heldRecno), expectedHeld) << "periods 1 and 2 stay out while period 4 is in force";

    for (const char* gone : {"1234.J2", "1234.J4", "9999.J0", "1234.J7"})
        EXPECT_FALSE(DataFileExists(gone)) << gone;
    for (const char* kept : {"1234.J3", "1234_1.JPG", "1234.JPG", "1234.J01", "1234.J11", "1234.J2.BAK"})
        EXPECT_TRUE(DataFileExists(kept)) << kept;
    EXPECT_EQ(fs::file_size(platform::DataPath("CEDULE.CTN")), fileBefore.size());
    std::vector<int32_t> slots;
    ASSERT_TRUE(ReadFreeList(kScheduleFreeList, &slots));
    EXPECT_EQ(slots, std::vector<int32_t>{9}) << "no free number is used up by a partition without a schedule";
}

// --- Group periods ---

class GroupPeriodTest : public SchedulesTest {
protected:
    void SetUp() override {
        SchedulesTest::SetUp();
        // Normal periods 1 and 2, temporary period 3 enabled, holiday period 4 enabled (5 not).
        TScheduleRecord s = OfficeHours();
        SetPeriod(s, 2, 1300, 1700);
        SetPeriod(s, 3, 1000, 1400);
        s.InForce[2] = 0;
        s.Enabled[3] = 1;
        SetPeriod(s, 4, 1000, 1200);
        s.InForce[3] = 0;
        // All five periods get a stamp of December 24, which is a Sunday, so the tests can see
        // which periods had their stamps cleared.
        for (int p = 1; p <= 5; ++p)
            OpenStamp(s, kSun, p) = 1224;
        normal_ = s;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(Store(s), i);
        // Two members with two schedules and one schedule give the three changes the tests count;
        // record 3 belongs to an account outside the group.
        AddClient("1234", {{0, 0}, {2, 1}});
        AddClient("5678", {{0, 2}});
        AddClient("9999", {{0, 3}}); // not a member
        for (const char* m : {"1234", "5678"})
            ASSERT_TRUE(SortedListInsert(GroupFileName("HOLS", ".GRP"), m).ok());
        ASSERT_TRUE(WriteGroupPeriod("HOLS", {{2006, 12, 24, 0}, {2006, 12, 26, 2}}).ok());
        ASSERT_TRUE(WriteScheduleExpiry("5678", {2007, 1, 10, 3}, 0).ok()); // a temporary change runs there
    }

    TScheduleRecord normal_;
};

TEST_F(GroupPeriodTest, AppliesToAllMembersAndIsUndoneWhenItEnds) {
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 23, 6}, "", config_), 0);
    EXPECT_EQ(Load(0), normal_);

    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 24, 0}, "", config_), 3);
    TScheduleRecord holiday = normal_;
    // Only period 4 comes into force, since period 5 is not enabled. Stamps are cleared for the
    // periods taken out, 1 to 3; periods 4 and 5 keep 1224.
    holiday.InForce = {0, 0, 0, 1, 0};
    for (int p = 1; p <= 3; ++p)
        OpenStamp(holiday, kSun, p) = -1;
    for (int32_t r : {0, 1, 2})
        EXPECT_EQ(Load(r), holiday) << r;
    EXPECT_EQ(Load(3), normal_) << "not a member";

    // The switch is made on the first and the last day, so the daily work on a day between them
    // changes nothing.
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 25, 1}, "", config_), 0);
    EXPECT_EQ(Load(0), holiday);

    // The period ends on its last date: the holiday hours hold on the 24th and 25th, and the 26th
    // is already normal. The stamps cleared now are those of periods 4 and 5.
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 26, 2}, "", config_), 3);
    TScheduleRecord back = holiday;
    back.InForce = {1, 1, 1, 0, 0};
    for (int p = 4; p <= 5; ++p)
        OpenStamp(back, kSun, p) = -1;
    EXPECT_EQ(Load(0), back);
    EXPECT_EQ(Load(1), back);
    TScheduleRecord withChange = back;
    withChange.InForce = {0, 0, 1, 0, 0};
    EXPECT_EQ(Load(2), withChange) << "a partition with a temporary change gets only period 3 back";
    EXPECT_EQ(Load(3), normal_);
}

TEST_F(GroupPeriodTest, OneDayPeriodOnlyBeginsAndDeletingAPeriodInForceEndsIt) {
    ASSERT_TRUE(WriteGroupPeriod("HOLS", {{2006, 12, 24, 0}, {2006, 12, 24, 0}}).ok());
    // When the first and the last date are equal the beginning wins, and the same run does not end
    // the period again.
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 24, 0}, "", config_), 3);
    EXPECT_EQ(Load(0).InForce, (std::array<uint8_t, 5>{0, 0, 0, 1, 0}));

    // Deleted from the configuration while in force: the named form ends it at once.
    ASSERT_TRUE(WriteGroupPeriod("HOLS", {{2006, 12, 24, 0}, {2006, 12, 26, 2}}).ok());
    // An unknown group name changes nothing, although HOLS is within its period on that day.
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 25, 1}, "NOPE", config_), 0);
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 25, 1}, "HOLS", config_), 3);
    EXPECT_EQ(Load(0).InForce, (std::array<uint8_t, 5>{1, 1, 1, 0, 0}));
    // On its last day, or outside it, the named form does nothing.
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 26, 2}, "HOLS", config_), 0);
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 23, 6}, "HOLS", config_), 0);

    // A group period without a member list is skipped.
    ASSERT_TRUE(WriteGroupPeriod("EMPTY", {{2006, 12, 24, 0}, {2006, 12, 26, 2}}).ok());
    // HOLS is removed so that EMPTY, which would begin on this day, is the only period left and
    // the 0 speaks for it alone.
    ASSERT_TRUE(DeleteGroupPeriod("HOLS").ok());
    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 24, 0}, "", config_), 0);
}

TEST_F(GroupPeriodTest, TheDailyWorkReachesAccountsHiddenFromTheLoggedInOperator) {
    // An operator whose group filter hides every account is logged in on the station that runs it;
    // the daily work takes no session: it is the station's.
    Session operatorSession;
    operatorSession.groupFilter = "NORTH";
    int32_t recno = -1;
    TClientRecord client;
    LoadClient("5678", recno, client, operatorSession);
    ASSERT_EQ(client.LoadedFlag, 0) << "the fixture's accounts are hidden from this operator";

    EXPECT_EQ(ApplyGroupSchedulePeriods({2006, 12, 24, 0}, "", config_), 3);
    EXPECT_EQ(Load(2).InForce, (std::array<uint8_t, 5>{0, 0, 0, 1, 0}));
    EXPECT_EQ(ApplyExpiredSchedules({2007, 1, 10, 3}, config_), 1);
    EXPECT_EQ(Load(2).Enabled[2], 0) << "the hidden account's temporary change ended on time";
    EXPECT_FALSE(HasScheduleExpiry("5678", 0));
}

// --- The driver ---

TEST_F(SchedulesTest, ScheduleVerbSetsEvaluatesAndEndsATemporaryChange) {
    // No links, so the first schedule set has to create the record and link partition 0 to it.
    AddClient("1234", {});
    // Times are taken with or without a colon, and a tolerance as 0030 or 30; the 30 minutes of
    // entry tolerance are what allow the opening at 07:27 below.
    auto r = Korvstore({"schedule", "set", "1234", "0", "--period", "1", "--open", "08:00", "--close", "1800",
                        "--enable", "1", "--entry", "0030", "--exit", "30"},
                       "2006-03-14T07:00:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int32_t recno = -1;
    TClientRecord client;
    LoadClient("1234", recno, client, Session::Station());
    ASSERT_EQ(client.Partitions[0].ScheduleLink, 0);
    TScheduleRecord s = Load(0);
    EXPECT_EQ(s.Account, "1234");
    EXPECT_TRUE(IsScheduleActive(s));

    r = Korvstore({"schedule", "evaluate", "1234", "0", "open"}, "2006-03-14T07:27:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "result 4 weekday 2\n");
    r = Korvstore({"schedule", "late", "1234", "0", "close"}, "2006-03-14T18:33:00");
    EXPECT_EQ(r.out, "late own-tolerance 0\n");
    // The stamp 314 was made by the evaluate run before this one, so finding it here shows that it
    // was kept in the file between two runs of the driver.
    r = Korvstore({"schedule", "show", "1234", "0", "--json"}, "2006-03-14T07:30:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("{\"open\":800,\"close\":1800,\"open_stamp\":314,\"close_stamp\":0,"), std::string::npos)
        << r.out;

    r = Korvstore({"schedule", "set", "1234", "0", "--period", "3", "--open", "1000", "--close", "1400", "--expiry",
                   "2006-03-20"},
                  "2006-03-14T08:00:00");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(DataFileExists("1234.J0"));
    // The expiry makes this a temporary change: period 3 is put in force without --enable, and
    // period 1 goes out of force but stays enabled, or it could not return when the change ends.
    EXPECT_EQ(Load(0).InForce, (std::array<uint8_t, 5>{0, 0, 1, 0, 0}));
    r = Korvstore({"schedule", "daily"}, "2006-03-19T06:00:00");
    EXPECT_EQ(r.out, "0 temporary changes ended, 0 schedules switched by group periods\n");
    r = Korvstore({"schedule", "daily"}, "2006-03-20T06:00:00");
    EXPECT_EQ(r.out, "1 temporary changes ended, 0 schedules switched by group periods\n");
    EXPECT_FALSE(DataFileExists("1234.J0"));
    EXPECT_EQ(Load(0).InForce, (std::array<uint8_t, 5>{1, 0, 0, 0, 0}));

    // Exit code 1 stands for a schedule or account that isn't there, 2 for an incomplete command,
    // here --open without its --period.
    EXPECT_EQ(Korvstore({"schedule", "show", "1234", "1"}, "2006-03-20T06:00:00").exitCode, 1);
    EXPECT_EQ(Korvstore({"schedule", "set", "1234", "0", "--open", "0800"}, "2006-03-20T06:00:00").exitCode, 2);
    EXPECT_EQ(Korvstore({"schedule", "show", "4321", "0"}, "2006-03-20T06:00:00").exitCode, 1);
}

} // namespace
} // namespace korv
