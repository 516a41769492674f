// Periodic tasks on a fixed clock: the slot marks, the slot and the daily expiry run once per
// installation, the guard-tour check in every fifth minute, the automatic backup check; and two
// workstations (two processes, two computer names) stepping minute by minute on one data folder.
#include "console/PeriodicTasks.h"

#include "console/MainWindowModel.h"
#include "platform/NestedLoop.h"

#include "store/accounts/ScheduleChanges.h"
#include "store/accounts/Schedules.h"
#include "store/config/BackupStamp.h"
#include "store/events/EventSideFiles.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"
#include "tests/util/Processes.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Steps periodic work along a set clock and checks both its reports and the files it leaves.
// LSORT.DAT marks the last supervision slot, LTMPCED.DAT the day of the last expiry and
// LASTBKUP.DAT the last backup. Through these files separate PeriodicTasks objects, or separate
// processes, learn that work is already done. The encoding and the slot marks are checked first
// because the later tests build on them. Those write configuration and data files, run four ticks
// a minute and add up the reports, ending with two real processes that work on one folder at the
// same time.
TEST(SupervisionSlotCodec, GoldenBytes) {
    TSupervisionSlot slot;
    slot.OperatorName = "ANNE";
    slot.SlotMark = 0x0102;
    slot.SlotBegin = 0x0A0B0C0D;
    std::array<uint8_t, kSupervisionSlotSize> img{};
    codec::EncodeSupervisionSlot(slot, img.data());
    // A length byte, ten places for the name filled up with zeros, then the mark and the date,
    // both with the low byte first: 0x0102 is stored as 02 01. The order is fixed because other
    // stations read the same file.
    const std::array<uint8_t, kSupervisionSlotSize> expected = {4, 'A', 'N',  'N',  'E',  0,    0,    0,   0,
                                                                0, 0,   0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(img, expected);
    EXPECT_EQ(codec::DecodeSupervisionSlot(img.data()), slot);
    // The mark alone, as a station that writes no date leaves it: no date.
    slot.SlotBegin = 0;
    // The buffer still holds the date bytes. The shorter size alone must keep the decoder from
    // reading them and make it return 0 as the date.
    EXPECT_EQ(codec::DecodeSupervisionSlot(img.data(), kSupervisionSlotMarkSize), slot);
    // Sixteen characters are cut to ten when assigned, so the encoder does not meet a name longer
    // than its field.
    slot.OperatorName = "LONGOPERATORNAME";
    EXPECT_EQ(slot.OperatorName.str(), "LONGOPERAT");
}

// Clock times and slot lengths are both written as HHMM, so 100 is one hour and not a hundred
// minutes. The first slot of the day begins at 00:01, not at midnight.
TEST(SupervisionSlotMarks, SlotsBeginAt0001AndEverySlotLengthAfterAndTileTheDay) {
    struct Case {
        int slotLength;
        std::vector<int> begins; // the minutes of hour 8 in which a slot begins
    };
    const Case cases[] = {
        {15, {1, 16, 31, 46}},
        {30, {1, 31}},
        {100, {1}},
        {2345, {}}, // 23:45: only 00:01 and 23:46 of the day
        {10, {1, 11, 21, 31, 41, 51}},
        {5, {1, 6, 11, 16, 21, 26, 31, 36, 41, 46, 51, 56}},
    };
    for (const Case& c : cases) {
        std::vector<int> begins;
        int16_t previous = -1;
        for (int minute = 0; minute < 60; ++minute) {
            bool b = false;
            const int16_t mark = SupervisionSlotMark(800 + minute, c.slotLength, &b);
            if (b) {
                begins.push_back(minute);
                // Stations compare marks to see whether a slot is done. Two neighbouring slots
                // with the same mark would make the second look finished before it ran.
                EXPECT_NE(mark, previous) << c.slotLength << " 08:" << minute;
                previous = mark;
            }
        }
        EXPECT_EQ(begins, c.begins) << c.slotLength;
    }
    bool b = false;
    // A mark is not a clock time: 08:01 gives 802, while 08:16 gives 827, which is 25 more for 15
    // minutes. Marks should be compared only for equality.
    EXPECT_EQ(SupervisionSlotMark(801, 15, &b), 802);
    EXPECT_EQ(SupervisionSlotMark(814, 15, &b), 802) << "a mark stays the slot's";
    EXPECT_EQ(SupervisionSlotMark(816, 15, &b), 827);
    EXPECT_TRUE(SupervisionSlotMark(1, 2345, &b) == 2 && b);
    EXPECT_TRUE(SupervisionSlotMark(2346, 2345, &b) == 2377 && b);

    // Over a whole day of 15-minute slots: 96 slots, each with its own mark.
    std::vector<int16_t> marks;
    // Adding 41 after minute 59 skips the numbers that are no clock times: 859 becomes 900.
    for (int hhmm = 0; hhmm < 2400; hhmm += (hhmm % 100 == 59 ? 41 : 1))
        if (const int16_t m = SupervisionSlotMark(hhmm, 15, &b); b)
            marks.push_back(m);
    // 24 hours of four slots each. After sorting, equal marks would stand side by side, so the
    // search for neighbours below finds any duplicate of the day.
    EXPECT_EQ(marks.size(), 96u);
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(std::adjacent_find(marks.begin(), marks.end()), marks.end());

    // Whatever the length, every minute of the day lies in the slot begun last: the slots tile the day.
    for (int length : {5, 10, 15, 30, 100}) {
        int16_t current = SupervisionSlotMark(2359, length, &b); // 00:00 lies in the day before's last slot
        for (int hhmm = 0; hhmm < 2400; hhmm += (hhmm % 100 == 59 ? 41 : 1)) {
            const int16_t m = SupervisionSlotMark(hhmm, length, &b);
            if (b)
                current = m;
            // Checked in every minute, not only where a slot begins. A station that first looks in
            // mid-slot must work out the same mark as one that was there at the start.
            EXPECT_EQ(m, current) << length << " " << hhmm;
        }
    }
}

// Only notes the time of the previous backup that it is given. It runs nothing and completes
// nothing, so the stamp stays as the start left it until a test writes a finished one.
class FakeBackupStarter final : public BackupStarter {
public:
    void StartBackupRun(TPackedDateTime previousBackup) override { starts.push_back(previousBackup); }
    std::vector<TPackedDateTime> starts;
};

class PeriodicTasksTest : public test::ConsoleFixture {
protected:
    void SetUp() override { ConsoleFixture::SetUp(); }
    // Each call gives an object with its own memory, as a second station would have. What they
    // share is the data folder and notices_, so notices from several objects end up in one list.
    PeriodicTasks Tasks() {
        return PeriodicTasks([this](std::string_view text) { notices_.emplace_back(text); });
    }
    // Runs the tasks as the 15-second timer does through minutes [from, to) of the day.
    std::vector<std::pair<int, TPeriodicReport>> Step(PeriodicTasks& tasks, int from, int to, int day = 6,
                                                      std::string_view operatorName = {}) {
        std::vector<std::pair<int, TPeriodicReport>> runs;
        for (int m = from; m < to; ++m)
            for (int second : {0, 15, 30, 45}) {
                // Four ticks fall in each minute. Work meant to run once a minute must therefore
                // show up in one of the four reports and not in the others.
                At(m / 60, m % 60, second, day);
                // Paired with the minute of the day, not with HHMM, so expected values are written
                // as 8 * 60 + 16.
                runs.emplace_back(m, tasks.RunPeriodicTasks(station_.context, operatorName));
            }
        return runs;
    }
    // The slot's operator and mark (its date is looked at where it matters).
    TSupervisionSlot Slot() {
        const std::string bytes = ReadDataFile("LSORT.DAT");
        EXPECT_EQ(bytes.size(), size_t{kSupervisionSlotSize});
        // ASSERT cannot be used in a function that returns a value, so the size is checked again
        // to keep the decoder from reading past a short file.
        if (bytes.size() != size_t{kSupervisionSlotSize})
            return {};
        TSupervisionSlot slot = codec::DecodeSupervisionSlot(reinterpret_cast<const uint8_t*>(bytes.data()));
        // Dropped so that a slot can be compared with just a name and a mark, as in {"ANNE", 902}.
        slot.SlotBegin = 0;
        return slot;
    }
    // Times are HHMM and tolerances minutes: closing at 820 with an exit tolerance of 0 is late
    // from 08:20, and the next slot after that, 08:31, raises it.
    void AddScheduled(const std::string& account, int partition, int open, int close, int entryTolerance,
                      int exitTolerance) {
        TScheduleRecord s;
        ClearSchedule(s, config_);
        s.Account = account;
        s.Partition = static_cast<uint8_t>(partition);
        s.EntryTolerance = static_cast<int16_t>(entryTolerance);
        s.ExitTolerance = static_cast<int16_t>(exitTolerance);
        // The same hours on each day of the record, so the result does not depend on the weekday
        // the clock is set to.
        for (auto& day : s.Days) {
            day.Opening.Time[0] = static_cast<int16_t>(open);
            day.Closing.Time[0] = static_cast<int16_t>(close);
        }
        s.Enabled[0] = s.InForce[0] = 1;
        int32_t recno = -1;
        // The schedule is written first because the client has to carry its record number; without
        // that link the partition would have no hours.
        ASSERT_TRUE(WriteSchedule(recno, s).ok());
        auto client = std::make_unique<TClientRecord>();
        client->Account = account;
        client->Partitions[static_cast<size_t>(partition)].ScheduleLink = recno;
        ASSERT_GE(test::SaveClientNumber(*client), 0);
    }
    // Looks only at account and type. An event stored twice, by one station or by two, therefore
    // shows as a count above 1.
    int CountEvents(const std::string& account, uint8_t type) {
        const auto events = Events();
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const TEventRecord& e) {
            return e.account.str() == account && e.type == type;
        }));
    }
    std::vector<std::string> notices_;
};

TEST_F(PeriodicTasksTest, TheSlotRunsOnceInEachOfItsMinutes) {
    PeriodicTasks tasks = Tasks();
    // Without an account database nothing supervisory runs, and the slot is not spent.
    At(8, 1);
    EXPECT_FALSE(tasks.RunPeriodicTasks(station_.context, {}).slotRan);
    EXPECT_FALSE(DataFileExists("LSORT.DAT"));
    // Creates the account database that was missing half a minute earlier. The slot of 08:01 must
    // still run now, which proves that the idle pass did not mark it as done.
    AddClient("1234", "Shop");
    At(8, 1, 30);
    EXPECT_TRUE(tasks.RunPeriodicTasks(station_.context, "LONGOPERATORNAME").slotRan);
    EXPECT_EQ(Slot(), (TSupervisionSlot{"LONGOPERAT", 802}));

    std::vector<int> ran;
    // Starts again in minute 08:01, whose slot is already marked. That minute must be absent from
    // the list, which begins with 08:16.
    for (const auto& [minute, report] : Step(tasks, 8 * 60 + 1, 9 * 60 + 3, 6, "ANNE"))
        if (report.slotRan)
            ran.push_back(minute);
    EXPECT_EQ(ran, (std::vector<int>{8 * 60 + 16, 8 * 60 + 31, 8 * 60 + 46, 9 * 60 + 1}));
    EXPECT_EQ(Slot(), (TSupervisionSlot{"ANNE", 902}));

    // A slot length of 0 is read as 15 minutes.
    config_.SupervisionInterval = 0;
    // Emptied so that the next list holds only the slots run with a length of 0.
    ran.clear();
    for (const auto& [minute, report] : Step(tasks, 9 * 60 + 3, 9 * 60 + 40))
        if (report.slotRan)
            ran.push_back(minute);
    EXPECT_EQ(ran, (std::vector<int>{9 * 60 + 16, 9 * 60 + 31}));

    // A second workstation in the same minute finds the slot's mark and does nothing.
    PeriodicTasks other = Tasks();
    At(9, 31, 50);
    EXPECT_FALSE(other.RunPeriodicTasks(station_.context, {}).slotRan);
    EXPECT_TRUE(notices_.empty());
}

// The last slot run as LSORT.DAT holds it when a station comes back at 09:47 on the 6th, its account
// due to open at 08:00 and close at 18:30 every day and never opening: with its date, every deadline
// since is raised once (an opening missed, or the closing of the 5th when the 5th's opening lies
// before the mark); the mark alone (a station that writes no date, or one that left another slot's
// date behind the mark) is read as today's or yesterday's.
struct MarkCase {
    const char* name;
    int markHHMM;          // the slot the mark names
    int dateDay, dateHHMM; // the day and time its date says (day 0: the mark alone)
    int late;              // late openings and closings raised
};

class SlotMarkDateTest : public PeriodicTasksTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(SlotMarkDateTest, TheLastSlotsDateDecidesHowFarThePassCatchesUp) {
    const MarkCase& c = GetParam();
    // Opening at 08:00 with 30 minutes of tolerance gives a deadline of 08:30, and closing at
    // 18:00 one of 18:30. At 09:47 the opening deadline of the day has passed and the closing one
    // has not.
    AddScheduled("1234", 0, 800, 1800, 30, 30);
    TSupervisionSlot slot;
    bool begins = false;
    slot.SlotMark = SupervisionSlotMark(c.markHHMM, 15, &begins);
    // The date is written on its own, apart from the mark, so that a case can make the two
    // disagree.
    if (c.dateDay > 0)
        slot.SlotBegin = PackDateTime(Day(c.dateDay), Time(c.dateHHMM / 100, c.dateHHMM % 100));
    std::array<uint8_t, kSupervisionSlotSize> img{};
    codec::EncodeSupervisionSlot(slot, img.data());
    // The length of the file tells whether a date is there. Without one, only the part up to the
    // end of the mark is written, instead of a full record with a zero date.
    WriteDataFile("LSORT.DAT", std::string(reinterpret_cast<const char*>(img.data()),
                                           c.dateDay > 0 ? kSupervisionSlotSize : kSupervisionSlotMarkSize));
    PeriodicTasks tasks = Tasks();
    At(9, 47, 5);
    const TPeriodicReport r = tasks.RunPeriodicTasks(station_.context, {});
    EXPECT_TRUE(r.slotRan);
    EXPECT_EQ(r.pass.lateOpenings + r.pass.lateClosings, c.late);
    const std::string bytes = ReadDataFile("LSORT.DAT");
    ASSERT_EQ(bytes.size(), size_t{kSupervisionSlotSize});
    // The file gets the time at which the slot began, 09:46, and not the moment of the pass at
    // 09:47:05. The next pass looks back from that point.
    EXPECT_EQ(codec::DecodeSupervisionSlot(reinterpret_cast<const uint8_t*>(bytes.data())).SlotBegin,
              PackDateTime(Day(6), Time(9, 46)));
    // Another station in the same slot finds it done.
    PeriodicTasks other = Tasks();
    At(9, 48);
    EXPECT_FALSE(other.RunPeriodicTasks(station_.context, {}).slotRan);
    EXPECT_TRUE(notices_.empty());
}

// A mark dated two days back, at 07:46 on the 4th, leaves the 08:30 openings of the 4th, 5th and
// 6th to raise, hence 3. In "DatedADayBackSameSlot" the mark equals the present one, and only the
// date shows that today's slot has not run. In "DateNotTheMarks" 10:16 does not belong to the
// 07:46 mark, so the date is passed over and one late event is raised instead of several days'
// worth.
INSTANTIATE_TEST_SUITE_P(Marks, SlotMarkDateTest,
                         ::testing::Values(MarkCase{"MarkAlone", 746, 0, 0, 1}, MarkCase{"DatedToday", 746, 6, 746, 1},
                                           MarkCase{"DatedTwoDaysBack", 746, 4, 746, 3},
                                           MarkCase{"DatedADayBackSameSlot", 946, 5, 946, 1},
                                           MarkCase{"DateNotTheMarks", 746, 1, 1016, 1}),
                         [](const ::testing::TestParamInfo<MarkCase>& c) { return std::string(c.param.name); });

TEST_F(PeriodicTasksTest, WithoutTheAutomaticCheckOnlyTheBackupCheckRuns) {
    AddClient("1234", "Shop");
    config_.AutoLateCheck = 0;
    config_.AutoBackup = 1;
    config_.AutoBackupHour = 8;
    PeriodicTasks tasks = Tasks();
    for (const auto& [minute, report] : Step(tasks, 8 * 60, 8 * 60 + 20)) {
        EXPECT_FALSE(report.slotRan || report.expiryRan || report.guardCheckRan) << minute;
        // The result is the same at each tick of the hour, so the report goes on saying what is
        // wrong while the notice below is given only once.
        EXPECT_EQ(report.backup, TBackupCheck::NoStarter) << minute;
    }
    for (const char* none : {"LSORT.DAT", "LTMPCED.DAT", "LASTBKUP.DAT"})
        EXPECT_FALSE(DataFileExists(none)) << none;
    ASSERT_EQ(notices_.size(), 1u) << "a backup without a run to start is reported once a day";
    EXPECT_NE(notices_[0].find("backup"), std::string::npos);
    EXPECT_TRUE(Events().empty()) << "and nothing is recorded as done";
    // The next day the notice is given again: the limit is per day, not per object.
    Step(tasks, 8 * 60, 8 * 60 + 1, 7);
    EXPECT_EQ(notices_.size(), 2u);
}

// Covers the three states of LTMPCED.DAT: missing, when the day is only recorded; holding another
// day, when the expiry runs; and holding today, when nothing is done.
TEST_F(PeriodicTasksTest, TheDailyExpiryRunsOncePerDayAfterTheFirstDayItIsRecorded) {
    TScheduleRecord s;
    ClearSchedule(s, config_);
    s.Account = "1234";
    for (int p = 0; p < 3; ++p)
        s.Enabled[static_cast<size_t>(p)] = 1;
    // The third schedule is in force alone, although the first three are enabled.
    s.InForce = {0, 0, 1, 0, 0}; // a temporary change in force
    int32_t recno = -1;
    ASSERT_TRUE(WriteSchedule(recno, s).ok());
    auto client = std::make_unique<TClientRecord>();
    client->Account = "1234";
    client->Partitions[0].ScheduleLink = recno;
    ASSERT_GE(test::SaveClientNumber(*client), 0);
    ASSERT_TRUE(WriteScheduleExpiry("1234", Day(6), 0).ok());

    PeriodicTasks tasks = Tasks();
    At(7, 0);
    TPeriodicReport r = tasks.RunPeriodicTasks(station_.context, {});
    EXPECT_FALSE(r.expiryRan) << "the first run only records the day";
    // One byte with the day of the month is the whole file. A new day is recognised by its being
    // different from that byte.
    EXPECT_EQ(ReadDataFile("LTMPCED.DAT"), std::string(1, '\x06'));
    EXPECT_TRUE(HasScheduleExpiry("1234", 0));

    PeriodicTasks other = Tasks();
    // The first quarter minute after midnight. The change ran out on the 6th, so it has to be
    // lifted now, and not earlier on the 6th itself.
    At(0, 0, 15, 7);
    EXPECT_TRUE(tasks.RunPeriodicTasks(station_.context, {}).expiryRan);
    EXPECT_FALSE(tasks.RunPeriodicTasks(station_.context, {}).expiryRan);
    EXPECT_FALSE(other.RunPeriodicTasks(station_.context, {}).expiryRan) << "another workstation finds the day done";
    EXPECT_EQ(ReadDataFile("LTMPCED.DAT"), std::string(1, '\x07'));
    EXPECT_FALSE(HasScheduleExpiry("1234", 0));
    TScheduleRecord after;
    ASSERT_TRUE(ReadSchedule(recno, after, config_));
    // The temporary schedule is out of force and the two other enabled ones are back. The two that
    // were not enabled stay out.
    EXPECT_EQ(after.InForce, (std::array<uint8_t, 5>{1, 1, 0, 0, 0}));
}

TEST_F(PeriodicTasksTest, TheGuardTourCheckRunsInEveryFifthMinuteOnce) {
    TGuardTourRecord tour;
    tour.Account = "1234";
    // Day 3 is Wednesday, the weekday of the 6th, and 808 is the clock time of the round.
    tour.Time(3, 1) = 808;
    int32_t n = -1;
    ASSERT_TRUE(WriteGuardTour(tour, n).ok());
    AddClient("1234", "Shop");
    PeriodicTasks tasks = Tasks();
    std::vector<int> ran;
    int late = 0;
    for (const auto& [minute, report] : Step(tasks, 8 * 60, 8 * 60 + 16)) {
        if (report.guardCheckRan)
            ran.push_back(minute % 60);
        late += report.lateRounds;
    }
    // Four ticks fall into each of these minutes, yet each minute appears once, so the check
    // remembers the minute it last ran in.
    EXPECT_EQ(ran, (std::vector<int>{0, 5, 10, 15}));
    EXPECT_EQ(late, 1) << "the round of 08:08 (deadline 08:12) is late at 08:15";
}

// Plays several days with one object. After each start the test itself writes the stamp of a
// finished run, since the fake starter finishes nothing, and the computer named there decides who
// is next.
TEST_F(PeriodicTasksTest, TheAutomaticBackupStartsOnTheStationOfTheLastBackupInItsHour) {
    config_.AutoBackup = 1;
    config_.AutoBackupHour = 2;
    config_.BackupFolder = "/backups";
    FakeBackupStarter starter;
    PeriodicTasks tasks = Tasks();
    tasks.SetBackupStarter(&starter);
    const auto stamp = [this] {
        TBackupStamp s;
        const std::string bytes = ReadDataFile("LASTBKUP.DAT");
        EXPECT_EQ(bytes.size(), 35u);
        if (bytes.size() == 35u)
            DecodeBackupStamp(reinterpret_cast<const uint8_t*>(bytes.data()), &s);
        return s;
    };
    // A single tick at second 0, not the four of Step, so each call stands for one decision.
    const auto backupAt = [&](int hour, int minute, int day) {
        At(hour, minute, 0, day);
        return tasks.RunPeriodicTasks(station_.context, {}).backup;
    };

    EXPECT_EQ(backupAt(1, 59, 6), TBackupCheck::NotDue);
    EXPECT_EQ(backupAt(2, 0, 6), TBackupCheck::Started) << "no stamp yet";
    // Without a stamp there is no earlier backup, and the starter is given 0 as its time.
    ASSERT_EQ(starter.starts, std::vector<TPackedDateTime>{0});
    EXPECT_EQ(stamp().When, PackDateTime(Day(6), Time(2, 0)));
    EXPECT_TRUE(stamp().Computer.empty()) << "emptied until the run ends";
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].account.str(), "0");
    EXPECT_EQ(events[0].text.str(), "          Backup in Progress[/backups]");
    // The start has already put today's date into the stamp, so later ticks in the same hour do
    // not begin a second run.
    EXPECT_EQ(backupAt(2, 30, 6), TBackupCheck::NotDue) << "once a day";

    // The run ends and names this computer: the next day it is this station's turn again.
    TBackupStamp done;
    done.When = PackDateTime(Day(6), Time(2, 20));
    done.Computer = "WS1";
    ASSERT_TRUE(WriteBackupStamp(done).ok());
    EXPECT_EQ(backupAt(2, 0, 7), TBackupCheck::Started);
    // The starter gets the time of the last finished run as the stamp held it before this start,
    // not the time of the start.
    EXPECT_EQ(starter.starts.back(), done.When);

    // Another computer made the last backup: it makes the next one.
    done.When = PackDateTime(Day(7), Time(2, 20));
    done.Computer = "WS2";
    ASSERT_TRUE(WriteBackupStamp(done).ok());
    EXPECT_EQ(backupAt(2, 0, 8), TBackupCheck::OtherComputer);
    EXPECT_EQ(starter.starts.size(), 2u);

    // A stamp that cannot be opened: no backup, reported.
    fs::remove(platform::DataPath("LASTBKUP.DAT"));
    // A folder in place of the file makes opening fail even for a user with full rights. The file
    // has to be removed first, because the folder could not be created over it.
    fs::create_directories(platform::DataPath("LASTBKUP.DAT"));
    EXPECT_EQ(backupAt(2, 0, 9), TBackupCheck::Failed);
    EXPECT_EQ(starter.starts.size(), 2u);
    EXPECT_FALSE(notices_.empty());

    // Asked for by hand, at any hour.
    fs::remove(platform::DataPath("LASTBKUP.DAT"));
    At(15, 0, 0, 9);
    // Here the clock is outside the hour set for backups and the stamp is gone. A request by hand
    // looks at neither and starts at once.
    EXPECT_EQ(tasks.StartBackup(config_, false), TBackupCheck::Started);
    EXPECT_EQ(starter.starts.size(), 3u);
}

// Who starts the automatic backup, by the stamp the last run left. A stamp without a computer name is
// a run that never finished: no station starts on its own until a run by hand completes.
TEST_F(PeriodicTasksTest, TheStampDecidesWhichStationBacksUpAutomatically) {
    config_.AutoBackup = 1;
    config_.AutoBackupHour = 2;
    config_.BackupFolder = "/backups";
    struct Case {
        const char* name;
        bool stamp;           // LASTBKUP.DAT is there
        const char* computer; // the computer it names
        TBackupCheck automatic;
    };
    const Case cases[] = {
        {"no stamp", false, "", TBackupCheck::Started},
        {"this computer", true, "WS1", TBackupCheck::Started},
        {"another computer", true, "WS2", TBackupCheck::OtherComputer},
        {"a run that never finished", true, "", TBackupCheck::Unfinished},
    };
    for (const Case& c : cases) {
        // Does nothing when the file is not there, so it also serves the first case and the one
        // that leaves no stamp.
        fs::remove(platform::DataPath("LASTBKUP.DAT"));
        if (c.stamp) {
            TBackupStamp stamp;
            // Dated the day before, so that a backup is due in each case with a stamp and only the
            // computer name makes the difference.
            stamp.When = PackDateTime(Day(5), Time(2, 20));
            stamp.Computer = c.computer;
            ASSERT_TRUE(WriteBackupStamp(stamp).ok()) << c.name;
        }
        // A new starter and a new object for each case: the count of starts begins at zero, and a
        // notice already given that day is not remembered from the case before.
        FakeBackupStarter starter;
        PeriodicTasks tasks = Tasks();
        tasks.SetBackupStarter(&starter);
        notices_.clear();
        At(2, 0, 0, 6);
        EXPECT_EQ(tasks.RunPeriodicTasks(station_.context, {}).backup, c.automatic) << c.name;
        EXPECT_EQ(starter.starts.size(), c.automatic == TBackupCheck::Started ? 1u : 0u) << c.name;
        if (c.automatic == TBackupCheck::Unfinished) {
            ASSERT_EQ(notices_.size(), 1u) << c.name;
            EXPECT_NE(notices_[0].find("started by hand"), std::string::npos) << notices_[0];
            // Said once a day, and a run by hand starts all the same.
            At(2, 0, 15, 6);
            // The same answer a quarter minute later but still one notice. The report repeats the
            // state, while the operator is told of it once a day.
            EXPECT_EQ(tasks.RunPeriodicTasks(station_.context, {}).backup, TBackupCheck::Unfinished);
            EXPECT_EQ(notices_.size(), 1u);
            EXPECT_EQ(tasks.StartBackup(config_, false), TBackupCheck::Started) << c.name;
            EXPECT_EQ(starter.starts.size(), 1u);
        }
    }
}

// Storing an event and putting it on the stack are two steps, and the second can fail alone. The
// event must then stay stored once and reach the stack later, without being raised again.
TEST_F(PeriodicTasksTest, AlarmsStoredButNotStackedArePushedAgainOnceAMinute) {
    AddClient("1234", "Shop");
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(8, 0), Day(6), ".R0", TEventStackEntry{}).ok());
    fs::create_directories(platform::DataPath("EVT.STK")); // the stack cannot be opened
    PeriodicTasks tasks = Tasks();
    int pushed = 0;
    for (const auto& [minute, report] : Step(tasks, 8 * 60 + 1, 8 * 60 + 4))
        pushed += report.pushedAgain;
    EXPECT_EQ(pushed, 0);
    ASSERT_EQ(Events().size(), 1u) << "the late closing is stored";
    EXPECT_FALSE(notices_.empty());

    fs::remove(platform::DataPath("EVT.STK"));
    // Eight ticks with the stack working again. A sum of 1 shows that the event leaves the waiting
    // list once it has been pushed.
    for (const auto& [minute, report] : Step(tasks, 8 * 60 + 4, 8 * 60 + 6))
        pushed += report.pushedAgain;
    EXPECT_EQ(pushed, 1) << "once, in the first minute the stack takes it";
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 1u);
    // The entry on the stack points to the event stored earlier, so the retry did not create a new
    // one.
    EXPECT_EQ(stacked[0].eventNumber, Events()[0].eventNumber);
}

// The three accounts use different partitions and closing times, so each falls into a slot of its
// own: 08:31, 08:46 and 09:01. The steps leave out the first two of these, which the pass at 08:52
// must make up for.
TEST_F(PeriodicTasksTest, MissedSlotsAreCaughtUpAtTheNextPass) {
    AddScheduled("1001", 0, 700, 820, 0, 0); // late closing due in the 08:31 slot
    AddScheduled("1002", 1, 700, 840, 0, 0); // and in the 08:46 slot
    AddScheduled("1003", 2, 700, 900, 0, 0); // not late before 09:00
    PeriodicTasks tasks = Tasks();
    std::vector<int> ran;
    int lateClosings = 0;
    // Adds to ran and lateClosings across calls, so the expected values below are totals since the
    // start of the test.
    auto step = [&](int from, int to) {
        for (const auto& [minute, report] : Step(tasks, from, to)) {
            if (report.slotRan)
                ran.push_back(minute);
            lateClosings += report.pass.lateClosings;
        }
    };
    step(8 * 60 + 1, 8 * 60 + 18);
    // The program stopped over 08:31 and 08:46 (or the machine slept): the next pass catches up.
    step(8 * 60 + 52, 8 * 60 + 55);
    EXPECT_EQ(ran, (std::vector<int>{8 * 60 + 1, 8 * 60 + 16, 8 * 60 + 52}));
    EXPECT_EQ(lateClosings, 2);
    EXPECT_EQ(CountEvents("1001", kEventLateClosing), 1);
    EXPECT_EQ(CountEvents("1002", kEventLateClosing), 1);
    // The pass ran at 08:52, but the mark is that of the slot it lies in. The 08:31 slot does not
    // get a pass of its own; its work was done in the same one.
    EXPECT_EQ(Slot().SlotMark, 877) << "the 08:46 slot is done";
    // The next slot looks back over its own slot only: nothing twice, 09:00 raised once.
    step(8 * 60 + 55, 9 * 60 + 17);
    // Two from the pass that caught up and one for the 09:00 closing, raised in the 09:01 slot. A
    // pass that looked back further than its own slot would count the first two again.
    EXPECT_EQ(lateClosings, 3);
    EXPECT_EQ(CountEvents("1001", kEventLateClosing), 1);
    EXPECT_EQ(CountEvents("1003", kEventLateClosing), 1);
    EXPECT_TRUE(notices_.empty());
}

TEST_F(PeriodicTasksTest, LateEventsThatCouldNotBeStoredAreStoredAgainOnce) {
    AddScheduled("1001", 0, 700, 820, 0, 0);
    PeriodicTasks tasks = Tasks();
    // Runs the 08:16 slot first, so the pass at 08:31 has a mark to look back to and only the
    // 08:20 closing lies in between.
    Step(tasks, 8 * 60 + 16, 8 * 60 + 17);
    // The month's events cannot be written at 08:31.
    ASSERT_FALSE(DataFileExists("202605.EVT"));
    // A plain file with the folder's name keeps the folder from being created, so each attempt to
    // store an event of the month fails.
    WriteDataFile("202605.EVT", "a file where the month's folder belongs");
    At(8, 31);
    TPeriodicReport r = tasks.RunPeriodicTasks(station_.context, {});
    EXPECT_TRUE(r.slotRan);
    // The slot counts as run although its event was not stored. The event is handed on in this
    // list, because the slot will not come round again to raise it.
    EXPECT_EQ(r.pass.lateNotStored.size(), 1u);
    EXPECT_FALSE(notices_.empty());
    int storedAgain = 0;
    for (const auto& [minute, report] : Step(tasks, 8 * 60 + 32, 8 * 60 + 34))
        storedAgain += report.lateStoredAgain;
    EXPECT_EQ(storedAgain, 0) << "still not storable";
    fs::remove(platform::DataPath("202605.EVT"));
    // Adds up events stored on a retry and closings raised by later slots. If a slot raised the
    // same closing again beside the retry, the sum would be 2.
    for (const auto& [minute, report] : Step(tasks, 8 * 60 + 34, 9 * 60 + 20))
        storedAgain += report.lateStoredAgain + report.pass.lateClosings;
    EXPECT_EQ(storedAgain, 1);
    EXPECT_EQ(CountEvents("1001", kEventLateClosing), 1);
}

TEST_F(PeriodicTasksTest, AMessageBoxLeftOpenDoesNotStopTheSlot) {
    AddScheduled("1002", 1, 700, 835, 30, 0); // closes late: raised at 08:46
    PeriodicTasks tasks = Tasks();
    MainWindowModel::Hooks hooks;
    // The window model reaches the periodic work only through this hook, as it would from its
    // timer.
    hooks.periodicTasks = [&] { tasks.RunPeriodicTasks(station_.context, {}); };
    MainWindowModel window(std::move(hooks));
    // An error box waits for somebody, from 08:30 to 09:00.
    platform::NestedLoopScope box;
    for (int minute = 8 * 60 + 30; minute < 9 * 60; ++minute)
        for (int second : {0, 15, 30, 45}) {
            At(minute / 60, minute % 60, second);
            // Goes through the window model and not straight to tasks, since the point is that the
            // model still calls its hook while the nested loop is open. The scope above lasts
            // until the end of the test.
            window.RunPeriodicTasks();
        }
    EXPECT_EQ(CountEvents("1002", kEventLateClosing), 1);
}

// --- Two workstations on one data folder ---

struct StationMinute {
    // Sent through a pipe as raw bytes, so it has to stay a plain struct of numbers: a string or a
    // pointer would mean nothing in the other process. Ten counters are small enough to be written
    // in one piece.
    int slot = 0, expiry = 0, guard = 0, lateRounds = 0, lateOpenings = 0, lateClosings = 0, followUps = 0,
        closingDelays = 0, deactivations = 0, testSignals = 0;
};

// Gives each kind of supervisory work one item that falls due in a known minute between 08:01 and
// 08:55. A total of 1 over both stations then means that the work was neither done twice nor left
// out.
class TwoStationsTest : public PeriodicTasksTest {
protected:
    // The fixture of the Must-show scenario, on Wednesday 2026-05-06.
    void SetUp() override {
        PeriodicTasksTest::SetUp();
        AddScheduled("1001", 0, 805, 1700, 10, 0); // opens late: raised at 08:16
        AddScheduled("1002", 1, 700, 835, 30, 0);  // closes late: raised at 08:46
        AddClient("1003", "Follow-up");
        TEventRecord event;
        event.date = Day(6);
        event.time = Time(7, 30);
        event.text = "Burglary";
        ASSERT_TRUE(AddEvent(event, followUpEvent_, "1003").ok());
        TEventStackEntry parked;
        parked.eventNumber = followUpEvent_;
        parked.clientRecord = FindClientRecord("1003");
        parked.dateTime = PackDateTime(event.date, event.time);
        // Parked at priority 3, while the entry expected back on the stack has priority 0. This
        // tells the returned entry from a mere copy of the parked one.
        parked.StackPriority = '3';
        ASSERT_TRUE(WriteFollowUpFile("1003", Time(8, 20), Day(6), ".FUP", parked).ok()); // back at 08:31
        AddClient("1004", "Closing delay");
        ASSERT_TRUE(WriteFollowUpFile("1004", Time(8, 5), Day(6), ".R0", TEventStackEntry{}).ok()); // 08:16
        AddClient("1005", "Deactivated");
        ASSERT_TRUE(WriteDeactivationFile("1005", Time(8, 40), Day(6), ".Z0", "E1").ok()); // ends 08:46
        AddClient("1006", "Guarded");
        TGuardTourRecord tour;
        tour.Account = "1006";
        tour.Time(3, 1) = 850; // deadline 08:54: reported by the check of 08:55
        int32_t n = -1;
        ASSERT_TRUE(WriteGuardTour(tour, n).ok());
        AddClient("1007", "Tested");
        // Sets the clock to the day before for the test record that follows. The stations set
        // clocks of their own, so this time does not reach their passes.
        At(7, 0, 0, 5);
        TAutoTestRecord test;
        test.Account = "1007";
        ASSERT_TRUE(AddAutoTest(test, n).ok()); // overdue from 08:00: reported at 08:01
        ASSERT_TRUE(WriteScheduleExpiry("1001", Day(6), 0).ok());
        // Another day than the 6th, so the expiry is due at the first tick. Without the file that
        // tick would only record the day, and the expiry would not run at all.
        WriteDataFile("LTMPCED.DAT", std::string(1, '\x05')); // yesterday's expiry was done
    }
    int32_t followUpEvent_ = -1;
};

// A station in a child process: for each minute it is sent, four timer ticks; it answers with what
// it did. A negative minute ends it.
int RunStation(const char* name, int in, int out) {
    // Both children are forked from one process, so each has to take its own computer name before
    // its services and tasks are built.
    platform::SetComputerName(name);
    test::TestServices services; // this station's own clock
    test::TestClock& clock = services.clock;
    test::IntakeHarness station;
    PeriodicTasks tasks([](std::string_view) {});
    int32_t minute = 0;
    // Waits until the parent sends the next minute. The loop ends at a negative number, or at a
    // short read once the sending end is closed.
    while (read(in, &minute, sizeof minute) == sizeof minute && minute >= 0) {
        StationMinute did;
        for (int second : {0, 15, 30, 45}) {
            // The date is fixed at Wednesday the 6th, with 3 as the weekday, so only the minute
            // comes from the parent. Both stations therefore see the same time whatever the real
            // clock says.
            clock.Set(platform::LocalDateTime{2026, 5, 6, minute / 60, minute % 60, second, 0, 3});
            const TPeriodicReport r = tasks.RunPeriodicTasks(station.context, name);
            did.slot += r.slotRan;
            did.expiry += r.expiryRan;
            did.guard += r.guardCheckRan;
            did.lateRounds += r.lateRounds;
            did.lateOpenings += r.pass.lateOpenings;
            did.lateClosings += r.pass.lateClosings;
            did.followUps += r.pass.followUps;
            did.closingDelays += r.pass.closingDelays;
            did.deactivations += r.pass.deactivationsEnded;
            did.testSignals += r.pass.testSignals;
        }
        // The value 3 becomes the child's exit code, and the parent expects 0 from both, so a lost
        // answer shows up there.
        if (write(out, &did, sizeof did) != sizeof did)
            return 3;
    }
    return 0;
}

// Keeps the stations in lockstep: both get a minute, both work on the same files at once, and the
// next minute is sent only when both have answered. Which of them gets a slot is left open, so the
// checks add the two answers together.
TEST_F(TwoStationsTest, EachSlotsWorkIsDoneOnceAcrossBothNeverTwiceNeverSkipped) {
    const char* names[2] = {"WS1", "WS2"};
    int toChild[2][2], fromChild[2][2];
    std::vector<pid_t> pids;
    // All pipes exist before the first fork, so each child inherits both pairs and has to close
    // the ends that belong to the parent.
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(pipe(toChild[s]), 0);
        ASSERT_EQ(pipe(fromChild[s]), 0);
    }
    for (int s = 0; s < 2; ++s) {
        pids.push_back(test::ForkChild([&, s] {
            for (int o = 0; o < 2; ++o) {
                // Closed for both stations, not just for its own. A child that kept the sending
                // end of the other's pipe would stop that station from noticing that the parent
                // has gone.
                close(toChild[o][1]);
                close(fromChild[o][0]);
            }
            return RunStation(names[s], toChild[s][0], fromChild[s][1]);
        }));
        ASSERT_GT(pids.back(), 0);
    }
    for (int s = 0; s < 2; ++s) {
        close(toChild[s][0]);
        close(fromChild[s][1]);
    }

    // Both stations get each minute at once and work through it side by side.
    std::vector<std::array<StationMinute, 2>> minutes;
    // The run begins at 07:58, in the middle of a slot, where no pass is expected, and ends with
    // 09:02. Five slots begin in between.
    const int first = 7 * 60 + 58, last = 9 * 60 + 3;
    bool answered = true;
    for (int32_t m = first; m < last && answered; ++m) {
        // Both minutes are sent before either answer is read. Waiting for the first station before
        // sending to the second would take away the overlap this test is about.
        for (int s = 0; s < 2; ++s)
            ASSERT_EQ(write(toChild[s][1], &m, sizeof m), static_cast<ssize_t>(sizeof m));
        std::array<StationMinute, 2> did;
        for (int s = 0; s < 2 && answered; ++s) {
            // Waits at most 20 seconds, so a station that hangs or has ended cannot block the
            // test. The flag then ends the loops but still lets the code below stop the children.
            pollfd p{fromChild[s][0], POLLIN, 0};
            answered = poll(&p, 1, 20000) == 1 && read(fromChild[s][0], &did[static_cast<size_t>(s)],
                                                       sizeof(StationMinute)) == sizeof(StationMinute);
        }
        minutes.push_back(did);
    }
    // Sent after a missing answer as well. The check of answered comes only after both children
    // have been told to stop and waited for, so an early end of the test does not leave them
    // running.
    const int32_t stop = -1;
    for (int s = 0; s < 2; ++s) {
        (void)!write(toChild[s][1], &stop, sizeof stop);
        close(toChild[s][1]);
        close(fromChild[s][0]);
    }
    EXPECT_EQ(test::WaitChildren(pids, std::chrono::seconds(20)), (std::vector<int>{0, 0}));
    ASSERT_TRUE(answered) << "a station stopped answering";

    StationMinute total;
    for (size_t i = 0; i < minutes.size(); ++i) {
        const int m = first + static_cast<int>(i);
        // Back from the minute of the day to clock form: 481 is 8 * 100 + 1, or 801.
        const int hhmm = m / 60 * 100 + m % 60;
        const auto& [a, b] = minutes[i];
        const bool slotMinute = hhmm == 801 || hhmm == 816 || hhmm == 831 || hhmm == 846 || hhmm == 901;
        // Either station may win the slot, so only the sum is fixed. A 2 would mean that both ran
        // it, a 0 that each left it to the other.
        EXPECT_EQ(a.slot + b.slot, slotMinute ? 1 : 0) << "slot at " << hhmm;
        // Unlike the slot, the guard check is made by each station for itself every five minutes.
        // Only the late round that it finds must be counted once, which the sum at 08:55 shows.
        EXPECT_EQ(a.guard, m % 5 == 0 ? 1 : 0) << "WS1 guard check at " << hhmm;
        EXPECT_EQ(b.guard, m % 5 == 0 ? 1 : 0) << "WS2 guard check at " << hhmm;
        for (const StationMinute& d : {a, b}) {
            // The guard checks are left out of the totals because they are already compared for
            // each station and minute.
            total.slot += d.slot;
            total.expiry += d.expiry;
            total.lateRounds += d.lateRounds;
            total.lateOpenings += d.lateOpenings;
            total.lateClosings += d.lateClosings;
            total.followUps += d.followUps;
            total.closingDelays += d.closingDelays;
            total.deactivations += d.deactivations;
            total.testSignals += d.testSignals;
        }
        const int lateOpenings = a.lateOpenings + b.lateOpenings, closingDelays = a.closingDelays + b.closingDelays,
                  followUps = a.followUps + b.followUps, lateClosings = a.lateClosings + b.lateClosings,
                  deactivations = a.deactivations + b.deactivations, testSignals = a.testSignals + b.testSignals,
                  lateRounds = a.lateRounds + b.lateRounds;
        EXPECT_EQ(lateOpenings, hhmm == 816 ? 1 : 0) << hhmm;
        EXPECT_EQ(closingDelays, hhmm == 816 ? 1 : 0) << hhmm;
        EXPECT_EQ(followUps, hhmm == 831 ? 1 : 0) << hhmm;
        EXPECT_EQ(lateClosings, hhmm == 846 ? 1 : 0) << hhmm;
        EXPECT_EQ(deactivations, hhmm == 846 ? 1 : 0) << hhmm;
        EXPECT_EQ(testSignals, hhmm == 801 ? 1 : 0) << hhmm;
        EXPECT_EQ(lateRounds, hhmm == 855 ? 1 : 0) << hhmm;
    }
    // The slots of 08:01, 08:16, 08:31, 08:46 and 09:01, shared between the stations in whatever
    // way it fell out.
    EXPECT_EQ(total.slot, 5);
    EXPECT_EQ(total.expiry, 1) << "the day's expiry ran on one station";
    EXPECT_FALSE(HasScheduleExpiry("1001", 0));

    // The events themselves, each stored once.
    EXPECT_EQ(CountEvents("1001", kEventClosedForDay), 1);
    EXPECT_EQ(CountEvents("1002", kEventLateClosing), 1);
    EXPECT_EQ(CountEvents("1004", kEventLateClosing), 1);
    EXPECT_EQ(CountEvents("1005", kEventCodesActiveAgain), 1);
    EXPECT_EQ(CountEvents("1006", kEventGuardRoundMissing), 1);
    EXPECT_EQ(CountEvents("1007", kEventTestSignalMissing), 1);
    const auto stacked = Stacked();
    EXPECT_EQ(std::count_if(
                  stacked.begin(), stacked.end(),
                  [&](const TEventStackEntry& e) { return e.eventNumber == followUpEvent_ && e.StackPriority == '0'; }),
              1)
        << "the follow-up is back once, at priority 0";
    // Work that was waiting in a file is finished when the file is gone. One left behind would be
    // picked up again by a later slot.
    for (const char* gone : {"1003.FUP", "1004.R0", "1005.Z0"})
        EXPECT_FALSE(DataFileExists(gone)) << gone;
}

} // namespace
} // namespace korv
