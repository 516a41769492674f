// The main window's logic: the start on a fresh data folder and its refusals, the station's own lock
// entries, the chart and the last events, the waiting-alarm sound, the exits, the backup item and the
// module switching.
#include "console/MainWindowModel.h"
#include "platform/NestedLoop.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "store/accounts/Groups.h"
#include "store/base/LockFiles.h"
#include "store/config/BackupStamp.h"
#include "store/config/Config.h"
#include "store/events/EventBoxes.h"
#include "store/text/LangueTable.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/station/StationFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Drives MainWindowModel without a window. The tests write the data files, create a model on them
// and read back its state, while the prompter records the messages. Several models may follow one
// another in one test, sharing the folder and its lock tables.
class MainWindowModelTest : public test::StationFixture {
protected:
    // Every key of a lock table with its computer.
    static std::vector<std::string> Keys(std::string_view table) {
        std::vector<TLockEntry> entries;
        ReadLockTable(table, &entries);
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (!e.IsFree())
                out.push_back(e.computerName + ":" + e.key);
        return out;
    }

    // Logs in without the dialog, but between BeginLogin and EndLogin as a real login would be.
    // The chart and the last events are already filled when it returns, so tests read them without
    // a refresh.
    void LogIn(MainWindowModel& m, int number) {
        m.BeginLogin();
        LogInDirectly(number, m.session());
        m.EndLogin();
    }
    // A hook that is not given stays an empty function, so a test sets up only the one it needs.
    static MainWindowModel::Hooks Hooks(std::function<void()> periodic, std::function<bool()> onScreen = {}) {
        MainWindowModel::Hooks h;
        h.periodicTasks = std::move(periodic);
        h.alarmScreenHoldsEvent = std::move(onScreen);
        return h;
    }
};

TEST_F(MainWindowModelTest, FirstStartOnAnEmptyFolderWritesTheDefaultConfiguration) {
    MainWindowModel m;
    ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
    // Both configuration files must be there at full size after the first start, not just created.
    EXPECT_EQ(fs::file_size(platform::DataPath("KVCIE.DTA")), static_cast<uintmax_t>(kCompanyConfigSize));
    EXPECT_EQ(fs::file_size(platform::DataPath("KVCONFIG.DTA")), static_cast<uintmax_t>(kCompanyConfigSize));
    EXPECT_EQ(m.operatorText(), "No User");
    EXPECT_TRUE(m.noOperator());
    EXPECT_FALSE(m.loggedIn());
    // The change is reported once: taking it clears it, so the second call says false.
    EXPECT_TRUE(m.TakeLanguageChange());
    EXPECT_FALSE(m.TakeLanguageChange());
    EXPECT_EQ(m.Tick().caption, " Korvane V1.2.17a [Korvane]");
    // With nobody logged in, the items listed here are closed and Login is open, since it is the
    // way to the others.
    for (MainItem item : {MainItem::Alarm, MainItem::Accounts, MainItem::Billing, MainItem::Security, MainItem::History,
                          MainItem::Exit, MainItem::Escape, MainItem::Configuration, MainItem::Backup})
        EXPECT_FALSE(m.ItemEnabled(item)) << static_cast<int>(item);
    EXPECT_TRUE(m.ItemEnabled(MainItem::Login));
    EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(MainWindowModelTest, RefusalsLeaveTheStationsLocksAlone) {
    // This station's own keys (a running first copy, or a stop without release) and another's.
    ASSERT_TRUE(AcquireLock(kUserLockFile, "1", TLockOwner{1}));
    ASSERT_TRUE(AcquireLock(kClientLockFile, "12", TLockOwner{1}));
    LockAsOther(kUserLockFile, "2");
    // The environment gives width, height, whether wave sound is there and whether a copy is
    // already running. The two small screens miss the limit by one pixel in one direction each;
    // 800 by 600 itself passes further down.
    const struct {
        TStartEnvironment env;
        StartRefusal want;
        const char* shown;
    } cases[] = {
        {{1024, 768, false, true},
         StartRefusal::SecondCopy,
         "You already have a Korvane programm running on this system."},
        {{799, 600, false, false}, StartRefusal::SmallScreen, nullptr},
        {{800, 599, false, false}, StartRefusal::SmallScreen, nullptr},
    };
    for (const auto& c : cases) {
        prompter_.texts.clear();
        MainWindowModel m;
        EXPECT_EQ(m.Create(c.env), c.want);
        ASSERT_EQ(prompter_.texts.size(), 1u);
        // Without a text in the row only the start of the message is compared: rfind with position
        // 0 can match at the very beginning only.
        if (c.shown)
            EXPECT_EQ(prompter_.texts[0], c.shown);
        else
            EXPECT_EQ(prompter_.texts[0].rfind("Your computer's resolution is less than 800*600", 0), 0u);
        // A refused start must leave the tables as they were. With a second copy, the entries of
        // this station belong to the first one, which is still running, and freeing them would
        // take its operator's key away.
        EXPECT_EQ(Keys(kUserLockFile), (std::vector<std::string>{"STATION1:1", "STATION2:2"}));
        EXPECT_EQ(Keys(kClientLockFile), (std::vector<std::string>{"STATION1:12"}));
    }
    // A start that goes through frees this station's own entries only.
    MainWindowModel m;
    ASSERT_EQ(m.Create({800, 600, false, false}), StartRefusal::None);
    EXPECT_EQ(Keys(kUserLockFile), (std::vector<std::string>{"STATION2:2"}));
    EXPECT_EQ(Keys(kClientLockFile), std::vector<std::string>{});
}

TEST_F(MainWindowModelTest, ChartCountsDueStackEntriesByPriority) {
    WriteUsualOperators();
    // The second argument is the priority character; the third and fourth are a delay in minutes
    // and the minutes already gone. Entry 8 has waited 2 of its 5 minutes, entry 9 has waited 6.
    WriteStack({StackEntry(1, '1'), StackEntry(2, '1'), StackEntry(3, '2'), StackEntry(4, '9'), StackEntry(5, '0'),
                StackEntry(6, '0'), StackEntry(7, '0'),
                // Its delay of 5 minutes has not run out: not counted.
                StackEntry(8, '3', 5, 2),
                // Its delay ran out.
                StackEntry(9, '3', 5, 6)});
    WriteLastEvents({Event(9, "1234", "E130> Burglary", 3, 10, 24, 0)});
    MainWindowModel m;
    ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
    // Nobody logged in: nothing is read.
    EXPECT_FALSE(m.RefreshLastEvents());
    EXPECT_EQ(m.priorityCounts(), (std::array<int, 10>{}));
    LogIn(m, 1);
    // Priorities '1' to '9' go to places 0 to 8 and '0' goes to the last. That gives two '1', one
    // '2', one '3' (entry 9 only), one '9' and three '0'.
    EXPECT_EQ(m.priorityCounts(), (std::array<int, 10>{2, 1, 1, 0, 0, 0, 0, 0, 1, 3}));
    EXPECT_TRUE(m.eventsWaiting());
    EXPECT_EQ(m.pendingText(), "0");
    EXPECT_EQ(m.rows()[0].account, "1234");
    // The row is marked because event 9 is also a due entry of the stack. Once that entry is gone,
    // the same row turns Regular below.
    EXPECT_EQ(m.rows()[0].style, RowStyle::Waiting);

    // An empty stack and an empty pending box: nothing waits.
    WriteStack({StackEntry(8, '3', 5, 2)});
    EXPECT_TRUE(m.RefreshLastEvents());
    // The stack still holds entry 8, but its delay has not run out, so as far as the chart and the
    // sound are concerned nothing waits.
    EXPECT_EQ(m.priorityCounts(), (std::array<int, 10>{}));
    EXPECT_FALSE(m.eventsWaiting());
    EXPECT_EQ(m.rows()[0].style, RowStyle::Regular);

    // A parked event makes the box count and the sound go.
    TPendingBox box;
    ClearPendingBox(box);
    box.items[0].event = Event(3, "2040", "E301> AC", 5, 10, 0, 0);
    box.items[0].eventNumber = 3;
    box.items[0].count = 1;
    // The stack is unchanged, with nothing due in it, so it is the box alone that makes events
    // wait again.
    ASSERT_TRUE(WritePendingBox(box, kPendingBoxKind).ok());
    EXPECT_TRUE(m.RefreshLastEvents());
    EXPECT_EQ(m.pendingText(), "1");
    EXPECT_TRUE(m.eventsWaiting());
}

// A full stack of priority-0 alarms and more kept aside: the chart counts every waiting alarm, those
// kept aside too (a priority byte no pick knows as the lowest), and the grid shows a kept one waiting.
TEST_F(MainWindowModelTest, ChartCountsTheAlarmsKeptAside) {
    WriteUsualOperators();
    // Fills every slot, so that the alarms in the second file are the ones that found no room.
    std::vector<TEventStackEntry> inSlots;
    for (int i = 0; i < kEventStackSlots; ++i)
        inSlots.push_back(StackEntry(100 + i, '0'));
    WriteStack(inSlots);
    std::string kept;
    for (const TEventStackEntry& e : {StackEntry(9, '1'), StackEntry(10, '3'), StackEntry(11, '0'), StackEntry(12, '/'),
                                      StackEntry(13, '1', 5, 2)}) {
        // The file of kept alarms is the encoded entries one after another, each kStackEntrySize
        // bytes, with nothing between them.
        uint8_t b[kStackEntrySize];
        codec::EncodeStackEntry(e, b);
        kept.append(reinterpret_cast<const char*>(b), kStackEntrySize);
    }
    WriteDataFile("EVTOVER.STK", kept);
    WriteLastEvents({Event(9, "1234", "E110> Fire", 1, 10, 24, 0)});
    MainWindowModel m;
    ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
    LogIn(m, 1);
    // The last place holds the full stack plus two kept alarms: number 11 with '0' and number 12
    // with '/', which counts as the lowest. Numbers 9 and 10 go to places 0 and 2. Number 13 is
    // left out, because only 2 of its 5 minutes have gone.
    EXPECT_EQ(m.priorityCounts(), (std::array<int, 10>{1, 0, 1, 0, 0, 0, 0, 0, 0, kEventStackSlots + 2}));
    EXPECT_TRUE(m.eventsWaiting());
    // Event 9 is in the kept file and not in the stack, so this fails if the grid looks at the
    // slots only.
    EXPECT_EQ(m.rows()[0].style, RowStyle::Waiting);
}

TEST_F(MainWindowModelTest, AGroupFilterFreezesTheViewAndAMessageBoxDoesNot) {
    WriteUsualOperators();
    WriteLastEvents({Event(1, "1234", "E130> Burglary", 1, 10, 0, 0)});
    MainWindowModel m;
    ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
    LogIn(m, 1);
    ASSERT_EQ(m.rows()[0].account, "1234");
    WriteLastEvents({Event(2, "2040", "E301> AC", 2, 10, 1, 0)});
    // While a group filter is set, the refresh reads nothing and says false: the row keeps 1234
    // although the file already holds 2040.
    m.session().groupFilter = "NORTH";
    EXPECT_FALSE(m.RefreshLastEvents());
    EXPECT_EQ(m.rows()[0].account, "1234");
    m.session().groupFilter.clear();
    {
        // A box of another page waits for its answer: the alarm still shows.
        platform::NestedLoopScope box;
        EXPECT_TRUE(m.RefreshLastEvents());
    }
    EXPECT_EQ(m.rows()[0].account, "2040");
    // A list that cannot be read leaves the rows.
    fs::remove(platform::DataPath("100EVT.DAT"));
    // A failed read says false and keeps the last good rows, so the operator does not face an
    // empty grid because a file could not be read for a moment.
    EXPECT_FALSE(m.RefreshLastEvents());
    EXPECT_EQ(m.rows()[0].account, "2040");
}

TEST_F(MainWindowModelTest, PeriodicTasksRunUnderABoxButNeverInsideTheirOwnRun) {
    int runs = 0;
    // The hook has to call the model it is passed to, which does not exist yet when the hook is
    // written. The pointer is set after construction and before the first run.
    MainWindowModel* model = nullptr;
    MainWindowModel m(Hooks([&] {
        ++runs;
        // A box the tasks open themselves: the timer's next turns come while it waits.
        platform::NestedLoopScope box;
        model->RunPeriodicTasks();
        model->RunPeriodicTasks();
    }));
    model = &m;
    m.RunPeriodicTasks();
    // The two calls made inside the hook are dropped, as the tasks are already running. Letting
    // them through would start the tasks again from within themselves without end.
    EXPECT_EQ(runs, 1);
    {
        platform::NestedLoopScope box; // a box of some other work, left open
        m.RunPeriodicTasks();
        m.RunPeriodicTasks();
    }
    // Two more runs, although a box was open the whole time. What holds the tasks back is their
    // own unfinished run, not the presence of a nested loop.
    EXPECT_EQ(runs, 3);
}

TEST_F(MainWindowModelTest, WaitingAlarmSoundEveryInterval) {
    WriteUsualOperators();
    fs::create_directories(platform::DataPath("SOUNDS"));
    WriteDataFile("SOUNDS/NOTIFY.WAV", "RIFF");
    // The hook reads this variable by reference, so each case can change what the alarm screen
    // reports.
    bool onScreen = false;
    // NOTIFY.WAV serves waiting events and NOTIFY1.WAV an event held on the alarm screen. The
    // third row shows that a missing NOTIFY1.WAV is not replaced by the other sound. The last two
    // rows have a waiting alarm but lack wave sound or the file.
    const struct {
        bool wave;
        bool file;
        bool waiting;
        bool screen;
        bool screenFile;
        AlarmSound want;
    } cases[] = {
        {true, true, true, false, false, AlarmSound::Waiting}, {true, true, false, false, false, AlarmSound::None},
        {true, true, false, true, false, AlarmSound::None},    {true, true, false, true, true, AlarmSound::OnScreen},
        {false, true, true, false, false, AlarmSound::None},   {true, false, true, false, false, AlarmSound::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        if (c.file)
            WriteDataFile("SOUNDS/NOTIFY.WAV", "RIFF");
        else
            fs::remove(platform::DataPath("SOUNDS/NOTIFY.WAV"));
        if (c.screenFile)
            WriteDataFile("SOUNDS/NOTIFY1.WAV", "RIFF");
        else
            fs::remove(platform::DataPath("SOUNDS/NOTIFY1.WAV"));
        WriteStack(c.waiting ? std::vector<TEventStackEntry>{StackEntry(1, '0')} : std::vector<TEventStackEntry>{});
        // No last events: whether something waits comes from the stack alone.
        WriteLastEvents({});
        onScreen = c.screen;
        TCompanyConfig config;
        config.BuzzerInterval = 3;
        WriteConfig(config);
        MainWindowModel m(Hooks({}, [&] { return onScreen; }));
        ASSERT_EQ(m.Create({800, 600, c.wave, false}), StartRefusal::None);
        LogIn(m, 1);
        EXPECT_EQ(m.soundEnabled(), c.wave && c.file);
        // The first tick sounds, then every 3 s (12 ticks of 250 ms).
        std::vector<int> sounded;
        // 30 ticks are 7.5 seconds. With an interval of 3 seconds, sounds fall on ticks 0, 12 and
        // 24; the next would be tick 36.
        for (int tick = 0; tick < 30; ++tick)
            if (m.Tick().sound != AlarmSound::None)
                sounded.push_back(tick);
        if (c.want == AlarmSound::None)
            EXPECT_TRUE(sounded.empty());
        else
            EXPECT_EQ(sounded, (std::vector<int>{0, 12, 24}));
        ReleaseStationLocks(kUserLockFile);
        // The loop above notes only that something sounded. A new model starts its interval
        // afresh, so its first tick tells which sound it is.
        MainWindowModel again(Hooks({}, [&] { return onScreen; }));
        ASSERT_EQ(again.Create({800, 600, c.wave, false}), StartRefusal::None);
        LogIn(again, 1);
        EXPECT_EQ(again.Tick().sound, c.want);
        ReleaseStationLocks(kUserLockFile);
    }
}

TEST_F(MainWindowModelTest, ClockShowsTheFixedTime) {
    MainWindowModel m;
    ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
    // 65250 ms are 1 minute and 5.25 seconds. From 10:30:00 this gives 10:31:05, with the quarter
    // second cut off.
    clock_.AdvanceMillis(65250);
    const TClockTick t = m.Tick();
    EXPECT_EQ(t.date, "2006/12/15");
    EXPECT_EQ(t.time, "10:31:05");
}

TEST_F(MainWindowModelTest, ExitNeedsTheRightAndAConfirmation) {
    WriteUsualOperators();
    using A = platform::Prompter::Answer;
    // The first three rows are refused without a question, so they queue no answer. Operator 2
    // lacks the exit right; operator 1 has it but is stopped by the running backup. In the last
    // two the text is the question itself.
    const struct {
        int op; // 0: nobody
        bool backup;
        std::optional<A> answer;
        ExitResult want;
        const char* shown;
    } cases[] = {
        {0, false, std::nullopt, ExitResult::Refused, "Access denied !!!"},
        {2, false, std::nullopt, ExitResult::Refused, "Access denied !!!"},
        {1, true, std::nullopt, ExitResult::Refused, "Backup in Progress"},
        {1, false, A::No, ExitResult::Cancelled, "Exit"},
        {1, false, A::Yes, ExitResult::Exit, "Exit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        prompter_.texts.clear();
        // The events of earlier cases stay in the folder, so only the growth counts. LogIn adds no
        // event, which is why the count may be taken before it.
        const size_t before = StoredEvents().size();
        MainWindowModel m;
        ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
        if (c.op)
            LogIn(m, c.op);
        m.SetBackupRunning(c.backup);
        if (c.answer)
            prompter_.QueueAnswer(*c.answer);
        EXPECT_EQ(m.ExitCommand(), c.want);
        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_EQ(prompter_.texts[0], c.shown);
        const auto events = StoredEvents();
        if (c.want == ExitResult::Exit) {
            ASSERT_EQ(events.size(), before + 1);
            EXPECT_EQ(events.back().account.str(), "0");
            // Type 5 is the one a logout has as well; the text tells the two apart. The operator's
            // key is given back with it.
            EXPECT_EQ(events.back().type, 5);
            EXPECT_EQ(events.back().text.str(), "          Exit");
            EXPECT_EQ(Keys(kUserLockFile), std::vector<std::string>{});
        } else {
            // A refused or cancelled exit leaves no trace: no event is written and the operator
            // keeps the key.
            EXPECT_EQ(events.size(), before);
            if (c.op) {
                EXPECT_EQ(Keys(kUserLockFile), (std::vector<std::string>{"STATION1:" + std::to_string(c.op)}));
            }
        }
        if (c.backup) {
            EXPECT_FALSE(m.CloseAllowed());
        }
        // The refused and cancelled cases leave their key behind; it is freed so that each case
        // starts with no operator.
        ReleaseStationLocks(kUserLockFile);
    }
}

TEST_F(MainWindowModelTest, BackupItemAsksWhenAnotherComputerMadeTheLastBackup) {
    using A = platform::Prompter::Answer;
    // The question comes only when the stamp names another computer. No keeps the stamp and opens
    // nothing; Yes opens the dialog and removes the stamp. A stamp with an empty name is treated
    // like this station's own.
    const struct {
        const char* computer; // nullptr: no stamp
        std::optional<A> answer;
        bool dialog;
        bool stampKept;
    } cases[] = {
        {nullptr, std::nullopt, true, false}, {"", std::nullopt, true, true},    {"STATION1", std::nullopt, true, true},
        {"STATION2", A::No, false, true},     {"STATION2", A::Yes, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        prompter_.texts.clear();
        fs::remove(platform::DataPath(kBackupStampFile));
        if (c.computer) {
            TBackupStamp s;
            s.When = 0x35000000;
            s.Computer = c.computer;
            ASSERT_TRUE(WriteBackupStamp(s).ok());
        }
        if (c.answer)
            prompter_.QueueAnswer(*c.answer);
        MainWindowModel m;
        EXPECT_EQ(m.BackupItem(), c.dialog);
        EXPECT_EQ(fs::exists(platform::DataPath(kBackupStampFile)), c.stampKept);
        if (c.answer) {
            ASSERT_EQ(prompter_.texts.size(), 1u);
            EXPECT_EQ(prompter_.texts[0], "Last backup was done in computer: STATION2. Do you want to setup backup "
                                          "options in current computer?");
        } else {
            EXPECT_TRUE(prompter_.texts.empty());
        }
    }
}

// The receiver item starts this station's receiver program: one running on another data folder
// (another station, or a test, on this computer) leaves it enabled; one on this folder disables it.
TEST_F(MainWindowModelTest, ReceiverItemLooksAtThisDataFoldersReceiverOnly) {
    // The item needs the receiver program beside this one, as an installation has it.
    const std::string beside = platform::DeliverablePath("KvReceiver.exe");
    // Remembers whether the link was made here, so that the end of the test does not delete a
    // receiver program that was there before.
    bool placed = false;
    if (!fs::exists(beside)) {
        // With an error code the call does not throw; if the link could not be made, the check
        // below stops the test and shows the path.
        std::error_code ec;
        fs::create_symlink(KORV_RECEIVER_PROGRAM, beside, ec);
        placed = !ec;
    }
    ASSERT_TRUE(platform::IsExecutableFile(beside)) << beside;
    MainWindowModel m;
    EXPECT_TRUE(m.ReceiverItemEnabled());

    // Each receiver with a station folder of its own, so that each holds its own journal.
    auto startReceiver = [&](test::ChildProgram& child, const std::string& root) {
        const std::string station = root + "/receiver-station";
        fs::create_directories(root + "/KORV");
        fs::create_directories(station);
        // A child process takes over the environment as it is at its start, so the folder is set
        // before Start and put back to this test's own right after it.
        setenv("KORV_STATION_DIR", station.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const bool started = child.Start(KORV_RECEIVER_PROGRAM, {"--data-root", root});
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        return started;
    };
    // Both must fit: the process uses the data folder under this root, and its program name
    // without path and ending is that of the receiver.
    auto seenOn = [](const std::string& root) {
        for (const auto& p : platform::ProcessesUsingFolder(root + "/KORV"))
            if (platform::ProgramStem(p.exeName) == "kvreceiver")
                return true;
        return false;
    };
    auto waitFor = [](test::ChildProgram& child, const std::function<bool()>& done) {
        // Real processes are awaited here, so the limit runs on the steady clock and not on the
        // fixed clock of the fixture. The condition is asked once more at the end, and that answer
        // is the result.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            child.Pump(100);
        return done();
    };

    const std::string otherRoot = test::MakeTempDir("korv-other");
    {
        test::ChildProgram other;
        ASSERT_TRUE(startReceiver(other, otherRoot));
        // The receiver must be seen running first. Without this wait the next check could pass
        // simply because the process had not come up yet.
        ASSERT_TRUE(waitFor(other, [&] { return seenOn(otherRoot); })) << other.err();
        EXPECT_TRUE(m.ReceiverItemEnabled()) << "a receiver of another data folder";

        test::ChildProgram own;
        ASSERT_TRUE(startReceiver(own, root_));
        // Not an ASSERT, so that a failure still goes on to end both receivers below.
        EXPECT_TRUE(waitFor(own, [&] { return !m.ReceiverItemEnabled(); })) << own.err();
        // Ended however far its start went: only its being gone counts here.
        own.Signal(SIGTERM);
        own.Finish(30000);
        // The other receiver is still running at this point, so the item opens again because of
        // this folder's receiver alone.
        EXPECT_TRUE(m.ReceiverItemEnabled()) << "this folder's receiver ended";
        other.Signal(SIGTERM);
        other.Finish(30000);
    }
    test::RemoveTree(otherRoot);
    if (placed)
        fs::remove(beside);
}

TEST_F(MainWindowModelTest, ModulesStackAndLeave) {
    WriteUsualOperators();
    MainWindowModel m;
    ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
    EXPECT_FALSE(m.OpenModule(ModuleCode::Accounts)) << "nobody logged in";
    EXPECT_TRUE(m.modules().empty());
    LogIn(m, 1);
    ASSERT_TRUE(m.OpenModule(ModuleCode::Accounts));
    ASSERT_TRUE(m.OpenModule(ModuleCode::Billing));
    // The newest module comes first: "<" is Accounts and "=" is Billing, opened on top of it.
    EXPECT_EQ(m.modules().codes(), "=<");
    EXPECT_EQ(m.iconBar().width, kIconBarModule);
    EXPECT_EQ(m.iconBar().colour, BarColour::Module);
    EXPECT_EQ(m.iconBar().module, ModuleCode::Billing);
    EXPECT_EQ(m.heldMenu(), HeldMenu::Module);

    // The alarm screen goes over the page, outside the stack.
    ASSERT_TRUE(m.OpenAlarmScreen());
    EXPECT_EQ(m.iconBar().width, kIconBarAlarm);
    // Over a page the bar keeps the module colour and only its width changes. Opened from the main
    // menu, further down, the alarm screen brings its own colour.
    EXPECT_EQ(m.iconBar().colour, BarColour::Module);
    EXPECT_EQ(m.heldMenu(), HeldMenu::AlarmScreen);
    ModuleCode next;
    // True means that a module lies underneath, and next names the one to show again. The stack
    // was not touched, so that is still Billing.
    ASSERT_TRUE(m.LeaveAlarmScreen(&next));
    EXPECT_EQ(next, ModuleCode::Billing);

    ASSERT_TRUE(m.LeaveModule(&next));
    EXPECT_EQ(next, ModuleCode::Accounts);
    EXPECT_EQ(m.modules().codes(), "<");
    EXPECT_EQ(m.iconBar().module, ModuleCode::Accounts);
    // Leaving the last module says false: there is no page to go back to, and the bar and the menu
    // return to those of the main window.
    EXPECT_FALSE(m.LeaveModule(&next));
    EXPECT_TRUE(m.modules().empty());
    EXPECT_EQ(m.iconBar().width, kIconBarFull);
    EXPECT_EQ(m.iconBar().colour, BarColour::WorkArea);
    EXPECT_EQ(m.heldMenu(), HeldMenu::Main);

    // From the main menu the alarm screen takes its own colour and the narrow bar.
    ASSERT_TRUE(m.OpenAlarmScreen());
    EXPECT_EQ(m.iconBar().colour, BarColour::AlarmScreen);
    EXPECT_FALSE(m.LeaveAlarmScreen(&next));
    EXPECT_EQ(m.iconBar().width, kIconBarFull);

    // Operator 2 has right 1 only; an operator without it never gets the alarm screen.
    ReleaseStationLocks(kUserLockFile);
    // The clerk is now the only operator, and level E has right 9 but not right 1. The alarm
    // screen is therefore refused, while Accounts still opens.
    WriteOperators({{5, "Clerk", 'E', "pen"}}, {{'E', {9}}});
    LogIn(m, 5);
    EXPECT_FALSE(m.OpenAlarmScreen());
    EXPECT_TRUE(m.OpenModule(ModuleCode::Accounts));
}

TEST_F(MainWindowModelTest, CurrencyCaptionDefaultsToDollar) {
    MainWindowModel m;
    ASSERT_EQ(m.Create(TStartEnvironment()), StartRefusal::None);
    // No configuration was written beforehand, so the dollar comes from the defaults the first
    // start made.
    EXPECT_EQ(m.CurrencyCaption(), "$");
    EXPECT_EQ(m.config()->CurrencySymbol.str(), "$");
    TCompanyConfig config;
    config.CurrencySymbol = "EUR";
    WriteConfig(config);
    // The model goes on with the configuration it has loaded; this call makes it take over what
    // was written to the file since.
    m.ReloadConfiguration();
    EXPECT_EQ(m.CurrencyCaption(), "EUR");
}

} // namespace
} // namespace korv
