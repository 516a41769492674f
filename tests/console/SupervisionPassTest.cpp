// The supervision pass on a fixed clock: follow-ups and closing delays falling due, late openings
// and closings against the schedules, deactivations ending, and nothing lost when the stack or the
// event database cannot take what falls due.
#include "console/SupervisionPass.h"

#include "store/accounts/ArmedState.h"
#include "store/accounts/Schedules.h"
#include "store/base/LockFiles.h"
#include "store/events/EventSideFiles.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Runs supervision passes against a prepared station and checks the report, the stored events, the
// event stack and the files that remain. A test first writes the schedules, follow-up,
// closing-delay and deactivation files, then moves the fixed clock with PassAt, which runs one
// pass at that moment. Data folder, clock and configuration carry over from one pass to the next
// inside a test, so the passes must stay in time order. Several tests put a folder or a plain file
// in the way of the stack or the event database, then clear it to see the work completed.
class SupervisionPassTest : public test::ConsoleFixture {
protected:
    // An account whose partition has period 1 open..close every day (enabled and in force).
    int32_t AddScheduledClient(const std::string& account, int partition, int open, int close, int entryTolerance,
                               int lateDelay, int exitTolerance) {
        // The schedule is written before the client because WriteSchedule sets recno, and the
        // client's partition needs that number as its link. Times are written as hour times 100
        // plus minute, so 805 is 08:05. Only the first period, index 0, is filled and switched on.
        TScheduleRecord s;
        ClearSchedule(s, config_);
        s.Account = account;
        s.Partition = static_cast<uint8_t>(partition);
        s.EntryTolerance = static_cast<int16_t>(entryTolerance);
        s.LateOpeningDelay = static_cast<int16_t>(lateDelay);
        s.ExitTolerance = static_cast<int16_t>(exitTolerance);
        for (auto& day : s.Days) {
            day.Opening.Time[0] = static_cast<int16_t>(open);
            day.Closing.Time[0] = static_cast<int16_t>(close);
        }
        s.Enabled[0] = s.InForce[0] = 1;
        int32_t recno = -1;
        EXPECT_TRUE(WriteSchedule(recno, s).ok());
        auto client = std::make_unique<TClientRecord>();
        int32_t number = -1;
        LoadClient(account, number, *client, session_);
        client->Account = account;
        client->ClientName = "Client " + account;
        client->Partitions[static_cast<size_t>(partition)].ScheduleLink = recno;
        EXPECT_GE(test::SaveClientNumber(*client), 0);
        return recno;
    }
    TScheduleRecord Schedule(int32_t recno) {
        TScheduleRecord s;
        EXPECT_TRUE(ReadSchedule(recno, s, config_));
        return s;
    }
    // A stored event of the account and the stack entry that parks it.
    TEventStackEntry ParkedEvent(const std::string& account, char priority) {
        // The event is really stored, so its number and the client's record number in the entry
        // are valid ones. A test that counts events must include this one.
        TEventRecord event;
        event.date = Day(6);
        event.time = Time(9, 12);
        event.text = "Burglary";
        int32_t number = -1;
        EXPECT_TRUE(AddEvent(event, number, account).ok());
        TEventStackEntry entry;
        entry.eventNumber = number;
        entry.clientRecord = FindClientRecord(account);
        entry.dateTime = PackDateTime(event.date, event.time);
        entry.delay = -1;
        entry.StackPriority = priority;
        return entry;
    }
    // The clock stays where the pass left it, so files and events made afterwards in the test see
    // that time until the next PassAt or At.
    TSupervisionReport PassAt(int hour, int minute, int day = 6) {
        At(hour, minute, 5, day);
        return RunSupervisionPass(station_.context);
    }
    // Keeps the order of Events(), which the tests rely on when they index the result or take its
    // last element.
    std::vector<TEventRecord> EventsOf(const std::string& account) {
        std::vector<TEventRecord> found;
        for (const TEventRecord& e : Events())
            if (e.account.str() == account)
                found.push_back(e);
        return found;
    }
};

// Four files cover the cases: one due at 10:30, one without an event, one of the wrong size, and
// one due only the next day. Just the first may reach the stack.
TEST_F(SupervisionPassTest, AFollowUpComesBackAtPriorityZeroAfterItsMinute) {
    AddClient("1234", "Shop");
    const TEventStackEntry parked = ParkedEvent("1234", '4');
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(10, 30), Day(6), ".FUP", parked).ok());
    TEventStackEntry noEvent;
    ASSERT_TRUE(WriteFollowUpFile("55", Time(10, 0), Day(6), ".FUP", noEvent).ok());
    WriteDataFile("66.FUP", "short");
    // The due moment of a follow-up is the file's own time, so the malformed file is dated 10:00
    // to be already due at the 10:30 pass.
    SetFileTime("66.FUP", Day(6), Time(10, 0));
    ASSERT_TRUE(WriteFollowUpFile("77", Time(10, 0), Day(7), ".FUP", parked).ok()); // tomorrow

    // A follow-up falls due only once its minute has passed: with 10:30 on the file, the 10:30
    // pass leaves it and the 10:31 pass takes it.
    TSupervisionReport r = PassAt(10, 30);
    EXPECT_EQ(r.followUps, 0) << "10:30 is not yet due at 10:30";
    EXPECT_TRUE(DataFileExists("1234.FUP"));
    EXPECT_FALSE(DataFileExists("55.FUP")) << "an entry without event is erased without one";
    EXPECT_FALSE(DataFileExists("66.FUP")) << "a file of the wrong size is erased without an event";
    EXPECT_TRUE(Stacked().empty());

    r = PassAt(10, 31);
    EXPECT_EQ(r.followUps, 1);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_FALSE(DataFileExists("1234.FUP"));
    EXPECT_TRUE(DataFileExists("77.FUP"));
    const auto stacked = Stacked();
    ASSERT_EQ(stacked.size(), 1u);
    // Only the priority may differ from the parked entry, '4' becoming '0'; the comparison of
    // whole entries catches a change to the event number, client or date.
    TEventStackEntry expected = parked;
    expected.StackPriority = '0';
    EXPECT_EQ(stacked[0], expected) << "pushed as it was parked, at priority 0";
    EXPECT_EQ(Events().size(), 1u) << "no new event: the parked one comes back";

    EXPECT_EQ(PassAt(10, 46).followUps, 0) << "once";
}

// The partition is the number after .R, read whole: .R10 is partition 10, not 1. Names that merely
// resemble it, such as .R01 with its leading zero, must survive every pass.
TEST_F(SupervisionPassTest, AClosingDelayRunOutIsALateClosingOfItsPartition) {
    AddClient("1234", "Shop");
    const TEventStackEntry delay;
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(18, 40), Day(6), ".R10", delay).ok());
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(19, 0), Day(6), ".R2", delay).ok());
    WriteDataFile("1234.R01", "not a delay");
    WriteDataFile("1234.ZIP", "an archive");

    // At 18:46 the delay of 18:40 has run out and the one of 19:00 has not, so one late closing is
    // raised and 1234.R2 stays until the 19:01 pass.
    TSupervisionReport r = PassAt(18, 46);
    EXPECT_EQ(r.closingDelays, 1);
    EXPECT_FALSE(DataFileExists("1234.R10"));
    EXPECT_TRUE(DataFileExists("1234.R2"));
    auto events = EventsOf("1234");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kEventLateClosing);
    EXPECT_EQ(events[0].partition, 10);
    EXPECT_EQ(events[0].text.str(), "          Late closing [ri10]");
    EXPECT_EQ(Stacked().size(), 1u);

    PassAt(19, 1);
    ASSERT_EQ(EventsOf("1234").size(), 2u);
    EXPECT_EQ(EventsOf("1234")[1].partition, 2);
    for (const char* kept : {"1234.R01", "1234.ZIP"})
        EXPECT_TRUE(DataFileExists(kept)) << kept;
}

TEST_F(SupervisionPassTest, LateOpeningsAndClosingsAtTheFirstSlotAfterTheirDeadline) {
    // Opening deadlines are the opening time plus the late delay; closing deadlines the closing time
    // plus the exit tolerance. The window of a pass is the slot length (15 minutes).
    const int32_t opensLate = AddScheduledClient("1001", 0, 805, 1700, 10, 0, 0);
    // Deadline 08:35 plus an exit tolerance of 0, found by the 08:46 pass, whose window starts at
    // 08:31. Its opening at 07:00 lies before the window of every pass here.
    const int32_t closesLate = AddScheduledClient("1002", 1, 700, 835, 30, 0, 0);
    const int32_t inactive = AddScheduledClient("1003", 0, 805, 1700, 10, 0, 0);
    ASSERT_TRUE(SetClientInactive(FindClientRecord("1003")).ok());
    // Differs from 1001 only in its entry tolerance of 0, and that alone keeps a late opening from
    // being raised.
    const int32_t noTolerance = AddScheduledClient("1004", 0, 805, 1700, 0, 0, 0);
    const int32_t disarmed = AddScheduledClient("1005", 0, 805, 1700, 10, 0, 0);
    // The area is already disarmed at 07:00, before the 08:05 opening, so nobody is late.
    ASSERT_TRUE(SetAreaDisarmed("1005", 0, Day(6), Time(7, 0)).ok());
    const int32_t delayed = AddScheduledClient("1006", 0, 700, 835, 30, 0, 0);
    // A closing delay running until 20:00 covers the 08:35 closing, so no late closing is raised
    // for this account at 08:46.
    ASSERT_TRUE(WriteFollowUpFile("1006", Time(20, 0), Day(6), ".R0", TEventStackEntry{}).ok());

    const std::vector<int32_t> all = {opensLate, closesLate, inactive, noTolerance, disarmed, delayed};
    // Copies taken before any pass, to be compared with the stored schedules once all four passes
    // have run.
    std::vector<TScheduleRecord> before;
    for (int32_t recno : all)
        before.push_back(Schedule(recno));

    std::vector<std::pair<int, TSupervisionReport>> passes;
    for (int minute : {1, 16, 31, 46})
        passes.emplace_back(minute, PassAt(8, minute));
    for (auto& [minute, r] : passes) {
        EXPECT_EQ(r.lateOpenings, minute == 16 ? 1 : 0) << "08:" << minute;
        EXPECT_EQ(r.lateClosings, minute == 46 ? 1 : 0) << "08:" << minute;
        EXPECT_TRUE(r.problems.empty()) << "08:" << minute;
    }
    auto late = EventsOf("1001");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].type, kEventClosedForDay) << "late openings are not shown by default";
    EXPECT_EQ(late[0].time.hour * 100 + late[0].time.minute, 816);
    late = EventsOf("1002");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].type, kEventLateClosing);
    EXPECT_EQ(late[0].partition, 1);
    EXPECT_EQ(late[0].time.hour * 100 + late[0].time.minute, 846);
    for (const char* quiet : {"1003", "1004", "1005", "1006"})
        EXPECT_TRUE(EventsOf(quiet).empty()) << quiet;

    // Every late one was evaluated all the same (its stamps record that it was seen), the one with a
    // running closing delay for its late closing.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_NE(Schedule(all[i]), before[i]) << "schedule " << all[i];

    // With late openings shown, the line becomes a queued late-opening event.
    config_.ShowLateOpening = 1;
    // The same slot a day later: the stamps left by the first day's late opening must not suppress
    // the next day's.
    PassAt(8, 16, 7);
    late = EventsOf("1001");
    ASSERT_EQ(late.size(), 2u) << "the next day's late opening";
    EXPECT_EQ(late.back().type, kEventLateOpening);
}

// A deactivation file names its partition after .Z and may list codes. Of the seven files, four
// end at 09:01; the others are held back by having no end, by having no partition, or by a dossier
// open on another station.
TEST_F(SupervisionPassTest, DeactivationsEnd) {
    for (const char* account : {"1234", "55", "66"})
        AddClient(account, "Client");
    ASSERT_TRUE(WriteDeactivationFile("1234", Time(9, 0), Day(6), ".Z2", "E130").ok());
    ASSERT_TRUE(WriteDeactivationFile("1234", Time(9, 0), Day(6), ".Z3", "").ok());
    // The text is cut at the carriage return, so the event names E1 alone and the X after it never
    // shows.
    ASSERT_TRUE(WriteDeactivationFile("1234", Time(9, 0), Day(6), ".Z4", "E1\rX").ok());
    ASSERT_TRUE(WriteDeactivationFile("1234", Time(9, 0), {kNoEndYear, 5, 6, 0}, ".Z5", "").ok());
    ASSERT_TRUE(WriteDeactivationFile("55", Time(9, 0), Day(6), ".Z0", "E2").ok());
    ASSERT_TRUE(WriteDeactivationFile("66", Time(9, 0), Day(6), ".Z0", "E3").ok());
    // A marker without a partition number goes by its date, not its minute: dated 09:00 on the
    // 6th, it is still there at 09:01 and ends at 00:01 on the 7th.
    WriteDataFile("1234.Z", std::string(21, '\0'));
    SetFileTime("1234.Z", Day(6), Time(9, 0));
    // 55 is open in a dossier on another station, 66 in one on this station.
    platform::SetComputerName("WS2");
    ASSERT_TRUE(AcquireLock(kClientLockFile, "55", TLockOwner::Station()));
    platform::SetComputerName("WS1");
    ASSERT_TRUE(AcquireLock(kClientLockFile, "66", session_.LockOwner()));

    TSupervisionReport r = PassAt(9, 1);
    EXPECT_EQ(r.deactivationsEnded, 4);
    for (const char* gone : {"1234.Z2", "1234.Z3", "1234.Z4", "66.Z0"})
        EXPECT_FALSE(DataFileExists(gone)) << gone;
    for (const char* kept : {"1234.Z5", "1234.Z", "55.Z0"})
        EXPECT_TRUE(DataFileExists(kept)) << kept;
    auto events = EventsOf("1234");
    ASSERT_EQ(events.size(), 2u) << "a whole partition ends silently; a control byte cannot add a line";
    EXPECT_EQ(events[0].type, kEventCodesActiveAgain);
    EXPECT_EQ(events[0].partition, 2);
    EXPECT_EQ(events[0].text.str(), "          Active code(s) (E130) [ri2]");
    EXPECT_EQ(events[1].text.str(), "          Active code(s) (E1) [ri4]");
    EXPECT_EQ(EventsOf("66").size(), 1u);
    // Three events for four endings: 1234.Z2, 1234.Z4 and 66.Z0 each name codes, while 1234.Z3 has
    // none and ends without an event.
    EXPECT_EQ(Events().size(), 3u);
    std::vector<TLockEntry> locks;
    ASSERT_EQ(ReadLockTable(kClientLockFile, &locks), 0);
    EXPECT_TRUE(std::any_of(locks.begin(), locks.end(), [](const TLockEntry& e) {
        return e.key == "66" && e.computerName == "WS1";
    })) << "this station's own dossier keeps its lock";

    // The next day: the marker without partition ends, and 55 once its dossier is closed.
    platform::SetComputerName("WS2");
    ReleaseLock(kClientLockFile, "55");
    platform::SetComputerName("WS1");
    r = PassAt(0, 1, 7);
    EXPECT_EQ(r.deactivationsEnded, 2);
    EXPECT_FALSE(DataFileExists("1234.Z"));
    EXPECT_FALSE(DataFileExists("55.Z0"));
    EXPECT_TRUE(DataFileExists("1234.Z5")) << "a deactivation without end stays";
}

// First the stack is blocked, then the event database. With the stack blocked, a follow-up goes
// back into its file, whereas a closing delay is used up because its event is already stored.
TEST_F(SupervisionPassTest, NothingIsLostWhenTheStackOrTheEventsCannotTakeIt) {
    AddClient("1234", "Shop");
    const TEventStackEntry parked = ParkedEvent("1234", '2');
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(10, 0), Day(6), ".FUP", parked).ok());
    const std::string followUp = ReadDataFile("1234.FUP");
    // The time is kept along with the bytes, since a file put back with a new time would fall due
    // at another moment.
    const auto dueTime = FileTime("1234.FUP");
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(10, 0), Day(6), ".R4", TEventStackEntry{}).ok());
    fs::create_directories(platform::DataPath("EVT.STK")); // the stack cannot be opened

    TSupervisionReport r = PassAt(10, 1);
    EXPECT_EQ(r.followUps, 0);
    EXPECT_FALSE(r.problems.empty());
    EXPECT_EQ(ReadDataFile("1234.FUP"), followUp) << "put back as it was";
    EXPECT_EQ(FileTime("1234.FUP"), dueTime);
    // The late closing of the delay is stored; its stack entry comes back for the caller to push.
    EXPECT_EQ(r.closingDelays, 1);
    // Only the late closing is handed back; the follow-up is in its file again, and listing it
    // here too would push it twice.
    ASSERT_EQ(r.unpushed.size(), 1u);
    EXPECT_EQ(r.unpushed[0].entry.eventNumber, Events().back().eventNumber);
    EXPECT_EQ(Events().back().type, kEventLateClosing);

    fs::remove(platform::DataPath("EVT.STK"));
    r = PassAt(10, 16);
    EXPECT_EQ(r.followUps, 1);
    EXPECT_FALSE(DataFileExists("1234.FUP"));

    // A closing delay whose late closing cannot be stored waits for the next pass.
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(10, 0), Day(6), ".R1", TEventStackEntry{}).ok());
    // The month's events already exist, so the folder is moved aside rather than deleted, and a
    // plain file under its name makes storing fail.
    fs::rename(platform::DataPath("202605.EVT"), platform::DataPath("SAVED.EVT"));
    WriteDataFile("202605.EVT", "a file where the month's folder belongs");
    r = PassAt(10, 31);
    EXPECT_EQ(r.closingDelays, 0);
    EXPECT_FALSE(r.problems.empty());
    EXPECT_TRUE(DataFileExists("1234.R1"));
    // The plain file has to go first, as a folder cannot be renamed onto a file.
    fs::remove(platform::DataPath("202605.EVT"));
    fs::rename(platform::DataPath("SAVED.EVT"), platform::DataPath("202605.EVT"));
    EXPECT_EQ(PassAt(10, 46).closingDelays, 1);
    EXPECT_FALSE(DataFileExists("1234.R1"));
}

// Both deadlines, 08:05 and 08:10, fall in the window of the 08:16 pass, so one pass yields two
// unstored events and one deactivation that could not end.
TEST_F(SupervisionPassTest, LateEventsAndDeactivationEndsThatCannotBeStoredAreKeptForALaterPass) {
    const int32_t opensLate = AddScheduledClient("1001", 0, 805, 1700, 10, 0, 0); // raised at 08:16
    const int32_t closesLate = AddScheduledClient("1002", 1, 700, 810, 30, 0, 0); // raised at 08:16
    AddClient("1005", "Deactivated");
    ASSERT_TRUE(WriteDeactivationFile("1005", Time(8, 0), Day(6), ".Z2", "E130").ok());
    const TScheduleRecord opening = Schedule(opensLate), closing = Schedule(closesLate);
    // No event has been stored yet, so there is no month folder to move aside and the plain file
    // can simply take its name.
    ASSERT_FALSE(DataFileExists("202605.EVT"));
    WriteDataFile("202605.EVT", "a file where the month's folder belongs");

    TSupervisionReport r = PassAt(8, 16);
    EXPECT_EQ(r.lateOpenings + r.lateClosings, 0);
    EXPECT_EQ(r.lateNotStored.size(), 2u);
    EXPECT_EQ(r.deactivationsEnded, 0);
    EXPECT_FALSE(r.problems.empty());
    EXPECT_EQ(Schedule(opensLate), opening) << "not stamped: the late opening was not stored";
    EXPECT_EQ(Schedule(closesLate), closing);
    EXPECT_TRUE(DataFileExists("1005.Z2")) << "put back";

    // Still not storable: kept. Then stored once, with the judgement's stamps.
    std::vector<TLateRetry> retries = r.lateNotStored;
    TSupervisionReport again;
    EXPECT_EQ(RetryLateEvents(station_.context, retries, again), 0);
    EXPECT_EQ(retries.size(), 2u);
    fs::remove(platform::DataPath("202605.EVT"));
    // Moves the clock without running a pass, so whatever is stored next comes from the retry
    // alone.
    At(8, 20);
    EXPECT_EQ(RetryLateEvents(station_.context, retries, again), 2);
    EXPECT_TRUE(retries.empty());
    EXPECT_EQ(again.lateOpenings, 1);
    EXPECT_EQ(again.lateClosings, 1);
    // The stored schedule equals the one judged at 08:16, although the retry succeeded at 08:20:
    // the judgement is written as it was made, not made again.
    EXPECT_EQ(Schedule(opensLate), r.lateNotStored[0].judged);
    EXPECT_EQ(Schedule(closesLate), r.lateNotStored[1].judged);
    EXPECT_EQ(EventsOf("1001").size(), 1u);
    ASSERT_EQ(EventsOf("1002").size(), 1u);
    EXPECT_EQ(EventsOf("1002")[0].type, kEventLateClosing);

    r = PassAt(8, 31);
    EXPECT_EQ(r.deactivationsEnded, 1);
    EXPECT_FALSE(DataFileExists("1005.Z2"));
    ASSERT_EQ(EventsOf("1005").size(), 1u);
    EXPECT_EQ(EventsOf("1005")[0].type, kEventCodesActiveAgain);
    // The late events stored by the retry are not raised again by the next ordinary pass.
    EXPECT_EQ(r.lateOpenings + r.lateClosings, 0);
}

// A slot length of zero or less falls back to 15 minutes. The delay lookup needs just the
// schedule's account and a partition: with 1234.R3 present, 3 is found, and 2 and 11 are not.
TEST_F(SupervisionPassTest, SlotLengthAndClosingDelayLookup) {
    EXPECT_EQ(SupervisionSlotLength(30), 30);
    EXPECT_EQ(SupervisionSlotLength(0), 15);
    EXPECT_EQ(SupervisionSlotLength(-5), 15);
    TScheduleRecord s;
    s.Account = "1234";
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(20, 0), Day(6), ".R3", TEventStackEntry{}).ok());
    EXPECT_TRUE(HasClosingDelay(s, 3));
    EXPECT_FALSE(HasClosingDelay(s, 2));
    EXPECT_FALSE(HasClosingDelay(s, 11));
}

} // namespace
} // namespace korv
