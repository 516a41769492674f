// Two workstations (two processes, each with its own computer name and alarm session) take events
// from one stack while a third process plays the receiver and injects them: no event is shown on
// two screens, no account is on two screens at once, none is lost, each is closed once with its
// comment. A workstation killed with an event in its hands leaves it in one place: queued again once,
// in its box, as its follow-up, or closed; a manual alarm too, from the moment it is stored.
#include "console/AlarmSession.h"

#include "console/AlarmLists.h"

#include "console/BoxPage.h"
#include "console/DelayPanel.h"
#include "console/ManualAlarms.h"
#include "console/SupervisionPass.h"

#include "platform/KillPoints.h"
#include "platform/Services.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/events/EventAppends.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventSideFiles.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"
#include "tests/util/Processes.h"
#include "tests/util/StackJournals.h"
#include "tests/util/StationChild.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

class AlarmStationsTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        test::WriteAlarmStation(config_);
    }

    // A screen station's operator and alarm session, the screen prepared. For a child process:
    // they live on in it until it is killed (a write's thread may use them).
    struct Screen {
        Session* login;
        std::function<std::shared_ptr<const TCompanyConfig>()> config;
        AlarmSession* alarm;
    };
    Screen ScreenInChild() {
        auto* login = new Session;
        login->op.InUse = 1;
        login->op.Number = 12;
        const auto snapshot = std::make_shared<const TCompanyConfig>(config_);
        Screen screen{login, [snapshot] { return snapshot; }, nullptr};
        screen.alarm = new AlarmSession(*login, screen.config, station_.printing, {});
        screen.alarm->Create();
        screen.alarm->PrepareScreen();
        return screen;
    }
};

TEST_F(AlarmStationsTest, TwoScreensAndAReceiverLoseNothingAndShareNothing) {
    constexpr int kEvents = 60, kScreens = 2;
    const char* const kLines[] = {"1234 E130", "5678 E130", "42 E130", "1234 E110"};
    const std::string work = root_ + "/work";
    fs::create_directories(work);
    const std::string doneFile = work + "/injected";

    const pid_t receiver = test::ForkChild([&] {
        platform::SetComputerName("RECEIVER");
        for (int i = 0; i < kEvents; ++i) {
            if (test::InjectAt(station_.context, kLines[i % 4], 8, i / 60, i % 60).stored != 1)
                return 2;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        std::ofstream(doneFile) << "done";
        return 0;
    });

    std::vector<pid_t> screens;
    for (int s = 0; s < kScreens; ++s) {
        screens.push_back(test::ForkChild([&, s] {
            const std::string name = "SCREEN" + std::to_string(s);
            platform::SetComputerName(name);
            Session login;
            login.op.InUse = 1;
            login.op.Number = static_cast<int16_t>(10 + s);
            const auto config = std::make_shared<const TCompanyConfig>(config_);
            bool shared = false;
            std::unique_ptr<AlarmSession> alarm;
            AlarmSession::Hooks hooks;
            // The account goes on this screen: nobody else may have it there.
            hooks.acknowledge = [&] {
                const std::string marker = work + "/holds" + alarm->state().event.account.str();
                const int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                if (fd < 0)
                    shared = true;
                else
                    ::close(fd);
                alarm->Acknowledged();
            };
            alarm = std::make_unique<AlarmSession>(
                login, [config] { return config; }, station_.printing, hooks);
            alarm->Create();
            alarm->PrepareScreen();
            alarm->ShowAutoPage();
            std::ofstream log(work + "/shown" + std::to_string(s));
            for (;;) {
                alarm->PollTick();
                while (alarm->state().eventOnScreen) {
                    log << alarm->state().eventNumber << '\n' << std::flush;
                    alarm->rows().SetCommentText("closed by " + name);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    ::unlink((work + "/holds" + alarm->state().event.account.str()).c_str());
                    if (!alarm->SaveAlarme())
                        return 3;
                }
                if (shared)
                    return 5;
                if (fs::exists(doneFile) && Stacked().empty())
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }));
    }
    EXPECT_EQ(test::WaitChildren({receiver}, std::chrono::seconds(60))[0], 0) << "receiver";
    for (int code : test::WaitChildren(screens, std::chrono::seconds(60)))
        EXPECT_EQ(code, 0) << "screen (5: an account on two screens at once)";

    std::multiset<int32_t> shown;
    for (int s = 0; s < kScreens; ++s) {
        std::ifstream in(work + "/shown" + std::to_string(s));
        for (int32_t n; in >> n;)
            shown.insert(n);
    }
    std::multiset<int32_t> all;
    for (int32_t n = 0; n < kEvents; ++n)
        all.insert(n);
    EXPECT_EQ(shown, all) << "every event shown on one screen exactly once";

    int closedBy[kScreens] = {};
    for (const TEventRecord& e : Events()) {
        TCommentBlock comment;
        ReadComment(comment, "202605", e.commentRecord);
        const std::string by = comment.lines[0].str();
        ASSERT_EQ(by.rfind("closed by SCREEN", 0), 0u) << "event " << e.eventNumber << ": " << by;
        ++closedBy[by.back() - '0'];
    }
    EXPECT_EQ(closedBy[0] + closedBy[1], kEvents) << closedBy[0] << " + " << closedBy[1];
    std::vector<TLockEntry> locks;
    ReadLockTable(kEventLockFile, &locks);
    for (const TLockEntry& l : locks)
        EXPECT_TRUE(l.IsFree()) << l.computerName << " still holds " << l.key;
}

// Tells when a wait for a busy file begins, and waits on.
class BusyFileSeen final : public platform::WaitReporter {
public:
    std::atomic<bool> seen{false};
    bool KeepWaiting(const platform::WaitInfo& w) override {
        if (w.reason == platform::WaitInfo::Reason::FileBusy)
            seen = true;
        return true;
    }
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
    int64_t NextReportMillis(int64_t last) const override { return last + 50; }
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
};

int ActionsOf(const std::string& period, int32_t number) {
    std::vector<TActionRecord> actions(1);
    int count = 0;
    (void)FindEventActions(actions, period, number, count);
    return count;
}

int BoxedTimes(int32_t number) {
    TPendingBox box;
    EXPECT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
    int times = 0;
    for (int i = 0; i < box.Count(); ++i)
        times += box.items[static_cast<size_t>(i)].eventNumber == number;
    return times;
}

bool ClosingDelayOf1234() {
    TTimeRec time;
    TDateRec date;
    TEventStackEntry entry;
    return ReadFollowUpFile("1234", time, date, ".R0", entry);
}

// The event number 1234's follow-up file names; -1 without one.
int32_t FollowUpOf1234() {
    TTimeRec time;
    TDateRec date;
    TEventStackEntry entry;
    return ReadFollowUpFile("1234", time, date, kFollowUpExtension, entry) ? entry.eventNumber : -1;
}

// A screen station killed (SIGKILL) with 1234's burglary in its hands, at each moment of each write of
// the screen: on screen; while its close, its closing row, its park or its follow-up waits for the
// month's events another station holds; or, with nothing held, just after a step of the write was
// stored. The next stack update (here another station's take) and the supervision pass that brings
// follow-ups and closing delays back leave the event in exactly one place (on the stack, in the box,
// as its follow-up, or closed, with its closing delay when it got one); nothing is stored twice, and an
// action is logged only for what was stored. An opening of 1234 gets the closing delay.
TEST_F(AlarmStationsTest, AScreenKilledWithItsEventLeavesItInOnePlace) {
    enum class Write { None, Close, ClosingRow, Park, FollowUp, ClosingDelay };
    struct Case {
        const char* name;
        Write write;
        bool held;                // the month's events held by another station meanwhile
        const char* killPoint;    // else killed once the write waits, or on screen
        bool queued;              // back on the stack after the kill
        int comments;             // comment blocks stored by the killed screen
        int boxed;                // times the pending box holds it
        bool followUp;            // its account's follow-up file names it
        int actions;              // actions logged for it
        bool fromBox = false;     // parked first, and taken back from the pending box to the screen
        bool delayed = false;     // a closing delay of its partition runs after the kill
        bool delayBefore = false; // another event's closing delay of the partition runs already
    };
    const Case cases[] = {
        {"on screen", Write::None, false, nullptr, true, 0, 0, false, 0},
        {"its close waits for the month's file", Write::Close, true, nullptr, true, 0, 0, false, 0},
        {"its close written", Write::Close, false, "alarm.closed-written", false, 1, 0, false, 0},
        {"its closing row waits for the month's file", Write::ClosingRow, true, nullptr, true, 0, 0, false, 0},
        {"its closing row's close written", Write::ClosingRow, false, "alarm.closed-written", false, 1, 0, false, 0},
        {"its park waits for the month's file", Write::Park, true, nullptr, true, 0, 0, false, 0},
        {"its park in the box", Write::Park, false, "alarm.parked", false, 1, 1, false, 1},
        {"its follow-up waits for the month's file", Write::FollowUp, true, nullptr, false, 0, 0, true, 0},
        {"its follow-up's file written", Write::FollowUp, false, "alarm.delay-marked", false, 0, 0, true, 0},
        {"its follow-up's close written", Write::FollowUp, false, "alarm.closed-written", false, 1, 0, true, 0},
        {"taken back from its box, on screen", Write::None, false, nullptr, true, 0, 0, false, 0, true},
        {"taken back from its box, its close waits", Write::Close, true, nullptr, true, 0, 0, false, 0, true},
        {"taken back from its box, its close written", Write::Close, false, "alarm.closed-written", false, 1, 0, false,
         0, true},
        {"its closing delay waits for the month's file", Write::ClosingDelay, true, nullptr, true, 0, 0, false, 0},
        {"its closing delay recorded", Write::ClosingDelay, false, "alarm.delay-recorded", true, 0, 0, false, 0},
        {"its closing delay recorded, another one running", Write::ClosingDelay, false, "alarm.delay-recorded", true, 0,
         0, false, 0, false, true, true},
        {"its closing delay's file written", Write::ClosingDelay, false, "alarm.delay-marked", true, 0, 0, false, 0},
        {"its closing delay's close written", Write::ClosingDelay, false, "alarm.closed-written", false, 1, 0, false, 0,
         false, true},
    };
    const std::string period = "202605";
    int minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(9, 0);
        ASSERT_EQ(
            test::InjectAt(station_.context, c.write == Write::ClosingDelay ? "1234 O1" : "1234 E130", 9, ++minute)
                .stored,
            1);
        const size_t eventsBefore = Events(period).size();
        const int32_t number = static_cast<int32_t>(eventsBefore) - 1;
        const int64_t commentsBefore = [&] {
            int64_t size = 0;
            return platform::StatFile(platform::DataPath(PeriodFileName(period, kCommentFile)), &size) == 0
                       ? size / kCommentBlockSize
                       : 0;
        }();
        if (c.fromBox) {
            TEventRecord event;
            TClientRecord client;
            int32_t n = -1, recno = -1;
            const Session parker = Session::Station();
            ASSERT_TRUE(TakeNextEvent(event, client, n, recno, parker));
            ASSERT_TRUE(AddToPendingBox(event, n, kPendingBoxKind, parker).ok());
            ReleaseLock(kEventLockFile, EventStackKey(recno));
            ASSERT_TRUE(Stacked().empty());
        }
        const int actionsBefore = ActionsOf(period, number);
        if (c.delayBefore) {
            TEventStackEntry other;
            other.delay = -1;
            ASSERT_TRUE(WriteFollowUpFile("1234", Time(12, 0), Day(6), ".R0", other).ok());
        }
        test::StationChild holder;
        if (c.held) {
            static TRecordFile held; // the holder's
            const std::string name = PeriodFileName(period, kEventFile);
            ASSERT_TRUE(holder.Start(
                "STATION2", [name] { return OpenRecordFileWrite(held, name, 1) == 0; },
                [] { return CloseRecordFile(held) == 0; }));
        }
        test::StationChild screen;
        const bool ready = screen.Start("SCREEN", [&] {
            const Screen child = ScreenInChild();
            Session* login = child.login;
            AlarmSession* alarm = child.alarm;
            alarm->ShowAutoPage();
            if (c.fromBox) {
                TTakenEvent taken;
                std::string message;
                const TBoxRow row = ListBox(kPendingBoxKind, *login).rows.at(0);
                if (TakeFromBox(kPendingBoxKind, row, *login, taken, message, 50) != TTakeOutcome::Taken ||
                    !alarm->takes().ShowTakenEvent(std::move(taken)))
                    return false;
            } else if (!alarm->TakeNext()) {
                return false;
            }
            alarm->rows().SetCommentText("seen by SCREEN");
            auto* delay = new DelayPanel;
            delay->Open("1234", alarm->state().currentPartition());
            delay->StepTime(1, kStepHour);
            auto write = [alarm, delay, w = c.write] {
                switch (w) {
                case Write::None:
                    break;
                case Write::Close:
                    alarm->SaveAlarme();
                    break;
                case Write::ClosingRow:
                    alarm->rows().SaveCommand();
                    alarm->rows().HandleRow();
                    alarm->rows().LogRow();
                    break;
                case Write::Park:
                    alarm->boxes().Park(kPendingBoxKind);
                    break;
                case Write::FollowUp:
                case Write::ClosingDelay:
                    alarm->delays().SaveWithDelay(*delay);
                    break;
                }
            };
            if (c.write == Write::None)
                return true;
            if (c.killPoint) {
                platform::ArmKillPoint(c.killPoint);
                write();
                return false; // not reached: killed at the kill point
            }
            auto* seen = new BusyFileSeen;
            std::thread([write, seen] {
                platform::ScopedWaitReporter reporter(*seen);
                write();
            }).detach();
            for (int i = 0; i < 1000 && !seen->seen; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return seen->seen.load();
        });
        EXPECT_EQ(ready, c.killPoint == nullptr) << "the screen did not reach its step";
        screen.Kill();
        if (c.held) {
            ASSERT_TRUE(holder.Release());
        }
        EXPECT_TRUE(Stacked().empty()) << "the killed screen's event was never taken off the stack";

        // Another station's take: the event is queued again and taken, or nothing is left to take.
        platform::SetComputerName("WS2");
        TEventRecord event;
        TClientRecord client;
        int32_t n = -1, recno = -1;
        const Session other = Session::Station();
        const bool retaken = TakeNextEvent(event, client, n, recno, other);
        EXPECT_EQ(retaken, c.queued);
        if (retaken) {
            EXPECT_EQ(n, number);
            ReleaseLock(kEventLockFile, EventStackKey(recno));
        }
        EXPECT_TRUE(Stacked().empty()) << "queued twice";
        EXPECT_EQ(test::StackJournalFiles(), 0u);
        EXPECT_TRUE(PushJournalEntries().ok());
        EXPECT_TRUE(Stacked().empty());
        platform::SetComputerName("WS1");

        EXPECT_EQ(Events(period).size(), eventsBefore) << "an event stored twice";
        int64_t size = 0;
        const int64_t comments =
            platform::StatFile(platform::DataPath(PeriodFileName(period, kCommentFile)), &size) == 0
                ? size / kCommentBlockSize
                : 0;
        EXPECT_EQ(comments - commentsBefore, c.comments);
        EXPECT_EQ(BoxedTimes(number), c.boxed);
        EXPECT_EQ(FollowUpOf1234(), c.followUp ? number : -1);
        EXPECT_EQ(ClosingDelayOf1234(), c.delayed);
        EXPECT_EQ(ActionsOf(period, number) - actionsBefore, c.actions);

        // The supervision pass once the follow-up is due: it brings the event back, once; taken
        // and closed there, the next pass brings nothing.
        At(23, 59);
        // What another station takes off the stack now (released at once); -1 for nothing.
        const auto takenElsewhere = [&] {
            platform::SetComputerName("WS2");
            const int32_t taken = TakeNextEvent(event, client, n, recno, other) ? n : -1;
            if (taken >= 0)
                ReleaseLock(kEventLockFile, EventStackKey(recno));
            platform::SetComputerName("WS1");
            return taken;
        };
        TSupervisionReport report;
        InjectDueFollowUps(station_.context, kFollowUpExtension, report);
        EXPECT_TRUE(report.problems.empty()) << report.problems.front().message();
        EXPECT_EQ(report.followUps, c.followUp ? 1 : 0);
        EXPECT_EQ(FollowUpOf1234(), -1);
        if (c.followUp) {
            EXPECT_EQ(takenElsewhere(), number);
            TSupervisionReport next;
            InjectDueFollowUps(station_.context, kFollowUpExtension, next);
            EXPECT_EQ(next.followUps, 0);
        }
        // A closing delay run out raises a late closing, a new event, once.
        TSupervisionReport delays;
        InjectDueFollowUps(station_.context, ".R0", delays);
        EXPECT_TRUE(delays.problems.empty()) << delays.problems.front().message();
        EXPECT_EQ(delays.closingDelays, c.delayed ? 1 : 0);
        EXPECT_FALSE(ClosingDelayOf1234());
        if (c.delayed) {
            EXPECT_GT(takenElsewhere(), number);
        }
        EXPECT_TRUE(Stacked().empty()) << "back on the stack twice";
        ASSERT_TRUE(WritePendingBox(TPendingBox{}, kPendingBoxKind).ok());
    }
}

// A screen station killed (SIGKILL) with a manual alarm it created (a special event on account 42):
// its record made but the event not written yet, just stored, on screen, or its close written. The
// next start (the journals pushed) queues it once when it was stored and not closed; another
// station then takes it, and nothing is left behind.
TEST_F(AlarmStationsTest, AManualAlarmKilledBeforeItsFirstWriteIsQueuedOnce) {
    struct Case {
        const char* name;
        const char* killPoint; // else killed with the alarm on screen
        bool stored;           // the event is in its month
        bool queued;           // on the stack after the next start
    };
    // The event never written comes last: the month's index then holds a record its events lack.
    const Case cases[] = {
        {"stored, not yet on screen", "alarm.manual-stored", true, true},
        {"on screen", nullptr, true, true},
        {"its close written", "alarm.closed-written", true, false},
        {"recorded, not yet written", "event.before-write", false, false},
    };
    const std::string period = "202605";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(9, 0);
        const size_t eventsBefore = Events(period).size();
        test::StationChild screen;
        const bool ready = screen.Start(
            "SCREEN",
            [&] {
                const Screen child = ScreenInChild();
                AlarmSession* alarm = child.alarm;
                auto* notices = new AlarmNotices(AlarmNotices::Options{
                    [](const mail::SmtpSettings&, const mail::MailMessage&, const std::atomic<bool>&) {
                        return mail::MailResult{mail::MailOutcome::kSent, "sent"};
                    },
                    [](const TSenderCommand&) { return Status::OK(); }, [](const std::string&) {}});
                ManualAlarm::Hooks hooks;
                hooks.open = [alarm](const TCreatedEvent& created) { alarm->OpenCreatedEvent(created); };
                auto* manual = new ManualAlarm(*child.login, child.config, station_.printing, *notices, hooks);
                manual->Prepare();
                manual->SetSearchFields({"42", {}, {}, {}, {}});
                if (!manual->SearchForward() || manual->option() != kManualSpecialEvent)
                    return false;
                if (c.killPoint && std::string_view(c.killPoint) != "alarm.closed-written")
                    platform::ArmKillPoint(c.killPoint);
                if (!manual->Create() || !alarm->state().eventOnScreen)
                    return false;
                if (!c.killPoint)
                    return true;
                // Closed with a comment: its record is no longer the one recorded.
                alarm->rows().SetCommentText("seen by SCREEN");
                platform::ArmKillPoint(c.killPoint);
                alarm->SaveAlarme();
                return false; // not reached: killed at the kill point
            },
            60000);
        EXPECT_EQ(ready, c.killPoint == nullptr) << "the screen did not reach its step";
        screen.Kill();

        const std::vector<TEventRecord> events = Events(period);
        ASSERT_EQ(events.size(), eventsBefore + (c.stored ? 1 : 0));
        const int32_t number = static_cast<int32_t>(events.size()) - 1;
        EXPECT_TRUE(Stacked().empty());
        // The next start.
        ASSERT_TRUE(PushJournalEntries().ok());
        const std::vector<TEventStackEntry> stacked = Stacked();
        ASSERT_EQ(stacked.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_EQ(stacked[0].eventNumber, number);
        }
        EXPECT_EQ(test::StackJournalFiles(), 0u);

        platform::SetComputerName("WS2");
        TEventRecord event;
        TClientRecord client;
        int32_t n = -1, recno = -1;
        const bool retaken = TakeNextEvent(event, client, n, recno, Session::Station());
        EXPECT_EQ(retaken, c.queued);
        if (retaken) {
            EXPECT_EQ(n, number);
            EXPECT_EQ(event.account.str(), "42");
            ReleaseLock(kEventLockFile, EventStackKey(recno));
        }
        platform::SetComputerName("WS1");
        EXPECT_TRUE(Stacked().empty()) << "queued twice";
        EXPECT_EQ(Events(period).size(), events.size()) << "an event stored twice";
    }
}

// A full stack with two alarms kept aside; a screen station takes the kept fire alarm out of turn
// from the selective list and is killed (SIGKILL) at each step of the stack's update, or once it holds
// the alarm. The next start (the journals pushed) leaves the alarm waiting exactly once, on the stack
// or kept aside, and every other alarm where it was.
TEST_F(AlarmStationsTest, AKeptAlarmTakenOutOfTurnByAKilledScreenWaitsOnce) {
    std::vector<TEventStackEntry> all;
    {
        TEventAppends appends;
        for (int i = 0; i < kEventStackSlots + 2; ++i) {
            const bool fire = i == kEventStackSlots + 1;
            const char* account = fire ? "1234" : "42";
            TEventRecord e;
            ClearEvent(e);
            e.account = account;
            e.text = fire ? "Fire alarm zone 3" : "Burglary";
            e.priority = fire ? 1 : 5;
            ReadLocalDate(e.date);
            e.time = TTimeRec{8, static_cast<uint16_t>(i / 60), static_cast<uint16_t>(i % 60), 0};
            int32_t number = -1;
            ASSERT_TRUE(AddEvent(e, number, account).ok());
            TEventStackEntry entry;
            entry.eventNumber = number;
            entry.clientRecord = FindClientRecord(account);
            entry.dateTime = PackDateTime(e.date, e.time);
            entry.delay = 0;
            entry.StackPriority = fire ? '1' : '5';
            all.push_back(entry);
        }
    }
    const TEventStackEntry fire = all.back();
    const auto waitingNow = [] {
        TEventStack stack;
        EXPECT_TRUE(ReadEventStack(stack));
        std::vector<TEventStackEntry> waiting = WaitingStackEntries(stack);
        std::sort(waiting.begin(), waiting.end(),
                  [](const TEventStackEntry& a, const TEventStackEntry& b) { return a.eventNumber < b.eventNumber; });
        return waiting;
    };
    for (const char* killPoint : {"stack.kept-grown", "stack.slots-written", "stack.written", (const char*)nullptr}) {
        SCOPED_TRACE(killPoint ? killPoint : "holding it");
        {
            TRecordFile file;
            TEventStack stack;
            ASSERT_TRUE(OpenEventStack(file, stack).ok());
            ClearEventStack(stack);
            for (const TEventStackEntry& e : all)
                AddStackEntry(e, stack, StackDuplicates::Push);
            ASSERT_EQ(stack.kept.size(), 2u);
            ASSERT_TRUE(WriteEventStack(file, stack).ok());
        }
        ASSERT_EQ(waitingNow(), all);
        test::StationChild screen;
        const bool ready = screen.Start(
            "SCREEN",
            [&] {
                Session* login = ScreenInChild().login;
                const TSelectiveList list = ListSelective(*login);
                if (list.rows.size() != all.size() || !(list.rows.back().entry == fire))
                    return false;
                if (killPoint)
                    platform::ArmKillPoint(killPoint);
                auto* taken = new TTakenEvent;
                std::string message;
                return TakeSelective(list.rows.back().entry, *login, *taken, message) == TTakeOutcome::Taken &&
                       !killPoint;
            },
            60000);
        EXPECT_EQ(ready, killPoint == nullptr) << "the screen did not reach its step";
        screen.Kill();

        // The next start.
        ASSERT_TRUE(PushJournalEntries().ok());
        EXPECT_EQ(waitingNow(), all);
        EXPECT_EQ(test::StackJournalFiles(), 0u);
        ReleaseLock(kEventLockFile, EventStackKey(fire.clientRecord));
    }
}

} // namespace
} // namespace korv
