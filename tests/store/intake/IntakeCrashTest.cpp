// Programs that die while they store and queue alarms: killed at each step of an intake call and of
// the stack's update, and at random in a soak of several injecting and taking stations. Every alarm
// stored to be queued reaches the stack and is taken exactly once; none is stored twice.
#include "store/intake/EventIntake.h"

#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/Presence.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/StackJournal.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/CodeTables.h"
#include "tests/util/Intake.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kCrashPeriod = "202605";
constexpr int kAccounts = 5;

// Appends one line in one write, so that the lines of several processes never interleave and a
// process killed after the write has its line whole.
void AppendLine(const std::string& path, const std::string& line) {
    const std::string l = line + "\n";
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, l.data(), l.size());
    ::close(fd);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

class IntakeCrashTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        clock_.Set({2026, 5, 1, 10, 20, 8, 0, 5});
        platform::SetComputerName("STATION1");
        for (int a = 0; a < kAccounts; ++a) {
            auto client = std::make_unique<TClientRecord>();
            client->Account = std::to_string(3000 + a);
            TCodeEntry code = test::Code("E130", "Burglary");
            code.Priority = 3;
            test::SaveTables(*client, {{0, {code}}});
            ASSERT_GE(test::SaveClientNumber(*client), 0);
        }
        work_ = root_ + "/work";
        fs::create_directories(work_);
    }
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // `n` lines of the accounts in turn, each tagged "#tag.l" in its text.
    static std::string Lines(const std::string& tag, int n, int first = 0) {
        std::string text;
        for (int l = 0; l < n; ++l)
            text += std::to_string(3000 + (first + l) % kAccounts) + " E130 #" + tag + "." + std::to_string(l) + "\r";
        return text;
    }
    TIntakeReport Inject(const std::string& text) {
        TDateRec d;
        TTimeRec t;
        ReadLocalDate(d);
        ReadLocalTime(t);
        TIntakeReport r;
        InjectEvents(station_.context, d, t, text, {}, &r);
        return r;
    }

    // The month's events: number -> tag ("" for an event without one).
    static std::map<int32_t, std::string> Stored() {
        std::map<int32_t, std::string> tags;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kCrashPeriod, e, n); ++n) {
            const std::string text = e.text.str();
            const size_t at = text.find('#');
            tags[n] = at == std::string::npos ? std::string() : text.substr(at + 1);
        }
        return tags;
    }

    // Takes every waiting event as an alarm screen of this computer does; their numbers.
    static std::vector<int32_t> Drain() {
        std::vector<int32_t> taken;
        TEventRecord event;
        TClientRecord client;
        int32_t number = -1, record = -1;
        while (TakeNextEvent(event, client, number, record, Session::Station())) {
            taken.push_back(number);
            ReleaseLock(kEventLockFile, EventStackKey(record));
        }
        return taken;
    }

    static size_t Journals() {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(platform::DataPath(kStackJournalFolder), ec))
            n += e.path().extension() == ".JNL";
        return n;
    }

    // Runs `body` in a child process of computer `computer` that dies at the `pass`-th pass of
    // `point`; true when it did.
    static bool KilledAt(const char* point, int pass, const std::function<void()>& body) {
        const pid_t child = test::ForkChild([&] {
            platform::SetComputerName("RECEIVER");
            platform::PresenceHold presence;
            if (!platform::HoldPresence("RECEIVER", &presence).ok())
                return 2;
            platform::ArmKillPoint(point, pass);
            body();
            return 0;
        });
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    test::IntakeHarness station_;
    std::string work_;
};

// One intake call of four alarms (two fill the stack, two are kept aside) killed at each step: after
// the events are stored, before the push; after the alarms' entries are recorded and the events'
// index entries written, before the events are (a batch writes its events together); and between
// the writes of the stack's update, before the call's journal goes.
// The next program start queues what the dead call left, and every alarm stored is taken once.
TEST_F(IntakeCrashTest, ACallKilledAtAnyStepLeavesEachStoredAlarmQueuedOnce) {
    constexpr int kWaiting = kEventStackSlots - 2;
    struct Case {
        const char* point;
        int pass;
        int stored;             // alarms of the killed call that are stored
        bool adoptionKilledToo; // the program that takes its journal over is killed too
        int pushedAtStart;      // alarms the start finds in the journal and not on the stack
    } cases[] = {
        {"intake.before-push", 1, 4, false, 4}, {"event.before-write", 1, 0, false, 0},
        {"stack.kept-grown", 1, 4, false, 2},   {"stack.slots-written", 1, 4, false, 0},
        {"stack.written", 1, 4, false, 0},      {"intake.before-push", 1, 4, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " pass " + std::to_string(c.pass) + (c.adoptionKilledToo ? " twice" : ""));
        for (const char* name : {"\\KORV\\202605.EVT", "\\KORV\\STKJRNL"})
            fs::remove_all(platform::DataPath(name));
        for (const char* name : {"\\KORV\\PERIOD.INX", "\\KORV\\EVT.STK", "\\KORV\\EVTOVER.STK", "\\KORV\\EVT.LCK"})
            fs::remove(platform::DataPath(name));
        ASSERT_EQ(Inject(Lines("w", kWaiting)).stacked, kWaiting);

        ASSERT_TRUE(KilledAt(c.point, c.pass, [&] { (void)Inject(Lines("k", 4)); }));
        auto stored = Stored();
        EXPECT_EQ(stored.size(), size_t(kWaiting + c.stored));
        if (c.adoptionKilledToo) {
            EXPECT_EQ(Journals(), 1u);
            ASSERT_TRUE(KilledAt("stack.journals-pushed", 1, [] { (void)PushJournalEntries(); }));
            EXPECT_EQ(Journals(), 1u) << "written to the stack, not yet removed";
        }
        // A program starts.
        ASSERT_TRUE(PushJournalEntries().ok());
        EXPECT_EQ(Journals(), 0u);
        const std::string log = ReadDataFile("202605.EVT/EVENTLOG.TXT");
        const std::string line = std::to_string(c.pushedAtStart) +
                                 " alarm(s) stored by a program that stopped before queuing them pushed onto the stack";
        EXPECT_EQ(log.find(line) != std::string::npos, c.pushedAtStart > 0 || c.stored < 4) << log;

        std::vector<int32_t> taken = Drain();
        std::sort(taken.begin(), taken.end());
        std::vector<int32_t> all;
        for (const auto& [number, tag] : stored)
            all.push_back(number);
        EXPECT_EQ(taken, all) << "every stored alarm taken exactly once";
        // The entry of the alarm whose event was never written is dropped, and another event that
        // takes its number later is queued once.
        const TIntakeReport again = Inject(Lines("a", 1));
        EXPECT_EQ(again.stacked, 1);
        EXPECT_EQ(Drain(), std::vector<int32_t>{static_cast<int32_t>(stored.size())});
    }
}

// A journal is taken over only once its program lets it go: while the program keeps the entries
// (to push them itself), nobody else pushes them.
TEST_F(IntakeCrashTest, AJournalIsTakenOverOnlyOnceItsProgramLetsItGo) {
    fs::create_directories(platform::DataPath("EVTOVER.STK")); // the stack cannot be written
    TIntakeReport kept = Inject(Lines("k", 2));
    ASSERT_EQ(kept.unpushed.size(), 2u);
    fs::remove(platform::DataPath("EVTOVER.STK"));
    ASSERT_TRUE(PushJournalEntries().ok());
    EXPECT_EQ(Journals(), 1u);
    EXPECT_TRUE(Drain().empty()) << "still this program's to push";

    kept = TIntakeReport{}; // let go
    ASSERT_TRUE(PushJournalEntries().ok());
    EXPECT_EQ(Journals(), 0u);
    std::vector<int32_t> taken = Drain();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int32_t>{0, 1}));
}

// A program that died after its push and before it removed its journal lets its files go one by
// one: the stack can be free while the journal still looks held. Its alarms, on the stack, wait
// until the journal is taken over; taken then, they are taken once, not pushed again.
TEST_F(IntakeCrashTest, AnAlarmWhoseJournalIsStillHeldWaitsAndIsTakenOnce) {
    fs::create_directories(platform::DataPath("EVTOVER.STK")); // the stack cannot be written
    TIntakeReport kept = Inject(Lines("k", 2));
    ASSERT_EQ(kept.unpushed.size(), 2u);
    fs::remove(platform::DataPath("EVTOVER.STK"));
    {
        // The push went through; the journal's removal did not happen.
        TRecordFile file;
        TEventStack stack;
        ASSERT_TRUE(OpenEventStack(file, stack).ok());
        for (const TStackPush& p : kept.unpushed)
            ASSERT_EQ(AddStackEntry(p.entry, stack, StackDuplicates::Push), StackAdd::Stacked);
        ASSERT_TRUE(WriteEventStack(file, stack).ok());
    }
    EXPECT_TRUE(Drain().empty()) << "taken while its journal may still push it again";

    kept = TIntakeReport{}; // the journal goes at last
    std::vector<int32_t> taken = Drain();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Journals(), 0u);
    EXPECT_TRUE(Drain().empty()) << "taken twice";
}

// A take whose slots are written and whose kept-aside file then cannot be rewritten has taken its
// alarm: it is the operator's, and every other alarm is still taken once.
TEST_F(IntakeCrashTest, ATakeStandsOnceItsSlotsAreWritten) {
    constexpr int kKept = kEventStackSlots + 2; // more than the slots' bytes once one has moved up
    ASSERT_EQ(Inject(Lines("w", kEventStackSlots + kKept)).stored, kEventStackSlots + kKept);
    const std::string took = work_ + "/took";
    const pid_t child = test::ForkChild([&] {
        // No file may grow past the stack's size: the slots are written, the kept entries are not.
        const rlimit limit{kEventStackFileSize, kEventStackFileSize};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        TEventRecord event;
        TClientRecord client;
        int32_t number = -1, record = -1;
        if (!TakeNextEvent(event, client, number, record, Session::Station()))
            return 1;
        std::ofstream(took) << number;
        return 0;
    });
    ASSERT_EQ(test::WaitChildren({child}, std::chrono::seconds(60)), std::vector<int>{0}) << "the take failed";
    int32_t first = -1;
    std::ifstream(took) >> first;
    std::vector<int32_t> taken = Drain();
    taken.push_back(first);
    std::sort(taken.begin(), taken.end());
    std::vector<int32_t> all(kEventStackSlots + kKept);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(taken, all) << "every alarm taken once";
}

// A batch whose events' write the disk cuts short (here: no file may grow past two more events):
// the events written whole are stored, told and queued; the first one cut and those after it are
// failed lines, neither told nor queued, and their numbers go to the next events.
TEST_F(IntakeCrashTest, ABatchWhoseEventsAreCutShortStoresOnlyThoseWrittenWhole) {
    constexpr int kBefore = 110; // the month's event file outgrows every other file written
    ASSERT_EQ(Inject(Lines("w", kBefore)).stored, kBefore);
    Drain();
    const std::string result = work_ + "/cut";
    const pid_t child = test::ForkChild([&] {
        const rlim_t most = (kBefore + 2) * kEventRecordSize + kEventRecordSize / 2;
        const rlimit limit{most, most};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        const TIntakeReport r = Inject(Lines("c", 5));
        std::ofstream out(result);
        for (const TLineResult& line : r.results)
            out << (line.outcome == PrepareOutcome::Stored ? "S" : line.outcome == PrepareOutcome::Failed ? "F" : "?");
        out << " " << r.stored << " " << r.failed << " " << r.stacked;
        return 0;
    });
    ASSERT_EQ(test::WaitChildren({child}, std::chrono::seconds(60)), std::vector<int>{0});
    std::string outcomes;
    int stored = -1, failed = -1, stacked = -1;
    std::ifstream(result) >> outcomes >> stored >> failed >> stacked;
    EXPECT_EQ(outcomes, "SSFFF");
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(failed, 3);
    EXPECT_EQ(stacked, 2);
    auto tags = Stored();
    ASSERT_EQ(tags.size(), size_t(kBefore + 2)) << "nothing of a cut event left readable";
    EXPECT_EQ(tags[kBefore], "c.0");
    EXPECT_EQ(tags[kBefore + 1], "c.1");
    std::vector<int32_t> taken = Drain();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int32_t>{kBefore, kBefore + 1}));
    // The next event takes the first number the cut write left.
    const TIntakeReport again = Inject(Lines("a", 1));
    EXPECT_EQ(again.stored, 1);
    EXPECT_EQ(Stored().at(kBefore + 2), "a.0");
}

// Stations that inject and take on one folder while processes are killed at random, some at chosen
// steps of their updates. Every line of a call that ended is stored, none twice; every alarm stored
// is taken once, never twice, the one a screen took and could not log before it was killed being
// known by the account key it left. The figures are printed.
TEST_F(IntakeCrashTest, SoakWithRandomKills) {
    constexpr int kInjectors = 5, kTakers = 3, kCalls = 400, kLinesPerCall = 5, kMaxKills = 600;
    const char* kPoints[] = {"intake.before-push",  "event.before-write", "stack.kept-grown",
                             "stack.slots-written", "stack.written",      "stack.journals-pushed"};
    const std::string stopFile = work_ + "/stop";
    std::mt19937 rng(20260501);

    struct Child {
        bool injector;
        int index;
        int generation = 0;
        pid_t pid = -1;
        bool armed = false; // may still die at a chosen step of its own
    };
    auto spawn = [&](Child& c, int point, int pass) {
        c.armed = point >= 0;
        const std::string name =
            (c.injector ? "RECV" : "SCREEN") + std::to_string(c.index) + "-" + std::to_string(c.generation++);
        const std::string log = work_ + (c.injector ? "/injector" : "/taker") + std::to_string(c.index);
        c.pid = test::ForkChild([&, name, log, point, pass, injector = c.injector, index = c.index] {
            platform::SetComputerName(name);
            platform::PresenceHold presence;
            if (!platform::HoldPresence(name, &presence).ok())
                return 2;
            if (point >= 0)
                platform::ArmKillPoint(kPoints[point], pass);
            if (injector) {
                // A call that was killed is not made again: the next one has a tag of its own.
                size_t done = ReadLines(log).size();
                for (size_t call = ReadLines(log + ".began").size(); done < size_t(kCalls); ++call, ++done) {
                    const std::string tag = std::to_string(index) + "." + std::to_string(call);
                    AppendLine(log + ".began", tag);
                    const TIntakeReport r = Inject(Lines(tag, kLinesPerCall, static_cast<int>(call)));
                    if (r.stored != kLinesPerCall || !r.unpushed.empty())
                        return 3;
                    AppendLine(log, tag);
                }
                return 0;
            }
            for (;;) {
                AppendLine(log, "B");
                TEventRecord event;
                TClientRecord client;
                int32_t number = -1, record = -1;
                if (TakeNextEvent(event, client, number, record, Session::Station())) {
                    // While this screen holds the account nobody else may: its marker, naming this
                    // screen, is here once. A marker of a screen that no longer runs was left by a
                    // kill (a process number could be another process's by now: the name cannot).
                    const std::string marker = work_ + "/holds" + std::to_string(record);
                    const std::string mine = marker + "." + name;
                    std::ofstream(mine) << name;
                    while (::link(mine.c_str(), marker.c_str()) != 0) {
                        std::string holder;
                        std::ifstream(marker) >> holder;
                        if (platform::ComputerPresence(holder) == platform::PresenceState::Present)
                            return 5;
                        ::unlink(marker.c_str());
                    }
                    ::unlink(mine.c_str());
                    AppendLine(log, "T " + std::to_string(number));
                    ::unlink(marker.c_str());
                    ReleaseLock(kEventLockFile, EventStackKey(record));
                    continue;
                }
                AppendLine(log, "N");
                TEventStack stack;
                if (fs::exists(stopFile) && ReadEventStack(stack) && stack.kept.empty() &&
                    std::all_of(stack.entries.begin(), stack.entries.end(), [](auto& e) { return e.IsFree(); }))
                    return 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    };

    const auto start = SteadyClock::now();
    std::vector<Child> children;
    for (int i = 0; i < kInjectors; ++i)
        children.push_back({true, i});
    for (int t = 0; t < kTakers; ++t)
        children.push_back({false, t});
    // However the test ends, no child outlives it.
    struct Reaper {
        std::vector<Child>& children;
        ~Reaper() {
            for (Child& c : children)
                if (c.pid > 0) {
                    ::kill(c.pid, SIGKILL);
                    waitpid(c.pid, nullptr, 0);
                }
        }
    } reaper{children};
    for (Child& c : children)
        spawn(c, -1, 0);

    int kills = 0, takerKills = 0;
    std::uniform_int_distribution<int> pause(2, 20), pick(0, kInjectors + kTakers - 1), dice(0, 2),
        point(0, static_cast<int>(std::size(kPoints)) - 1), pass(1, 8);
    auto injectorsDone = [&] {
        for (int i = 0; i < kInjectors; ++i)
            if (ReadLines(work_ + "/injector" + std::to_string(i)).size() < size_t(kCalls))
                return false;
        return true;
    };
    const auto deadline = start + std::chrono::seconds(240);
    while (!injectorsDone() && SteadyClock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng)));
        for (Child& c : children) {
            // A child that ended: an injector that finished, or one that died at its kill point.
            int status = 0;
            if (c.pid > 0 && waitpid(c.pid, &status, WNOHANG) == c.pid) {
                const bool killed = WIFSIGNALED(status);
                ASSERT_TRUE(killed || WEXITSTATUS(status) == 0)
                    << (c.injector ? "injector " : "taker ") << c.index << " exited " << WEXITSTATUS(status);
                c.pid = -1;
                if (killed) {
                    ++kills;
                    takerKills += c.injector ? 0 : 1;
                    spawn(c, -1, 0);
                }
            }
        }
        Child& victim = children[static_cast<size_t>(pick(rng))];
        if (kills < kMaxKills && victim.pid > 0) {
            ::kill(victim.pid, SIGKILL);
            waitpid(victim.pid, nullptr, 0);
            ++kills;
            takerKills += victim.injector ? 0 : 1;
            // Every third new process dies at a chosen step of its own.
            spawn(victim, dice(rng) == 0 ? point(rng) : -1, pass(rng));
        }
    }
    ASSERT_TRUE(injectorsDone()) << "the injectors did not finish in time";
    // From here every child must end by itself: one that could still die at its chosen step is
    // killed now and started again without one.
    for (Child& c : children)
        if (c.pid > 0 && c.armed) {
            ::kill(c.pid, SIGKILL);
            waitpid(c.pid, nullptr, 0);
            ++kills;
            takerKills += c.injector ? 0 : 1;
            spawn(c, -1, 0);
        }
    std::ofstream(stopFile) << "stop";
    std::vector<pid_t> pids;
    for (Child& c : children) {
        pids.push_back(c.pid);
        c.pid = -1;
    }
    const std::vector<int> codes = test::WaitChildren(pids, std::chrono::seconds(180));
    for (size_t i = 0; i < children.size(); ++i) {
        if (pids[i] > 0) {
            EXPECT_EQ(codes[i], 0) << (children[i].injector ? "injector "
                                                            : "taker (5: an account held by two screens) ")
                                   << children[i].index;
        }
    }

    // The store works on: a program starts, queues what was left, and its screen takes the rest.
    ASSERT_TRUE(PushJournalEntries().ok());
    std::vector<int32_t> rest = Drain();

    const auto stored = Stored();
    std::map<std::string, int> tags;
    for (const auto& [number, tag] : stored)
        ++tags[tag];
    int doubledLines = 0, lostLines = 0;
    for (const auto& [tag, n] : tags)
        doubledLines += n > 1;
    for (int i = 0; i < kInjectors; ++i)
        for (const std::string& call : ReadLines(work_ + "/injector" + std::to_string(i)))
            for (int l = 0; l < kLinesPerCall; ++l)
                lostLines += tags.count(call + "." + std::to_string(l)) == 0;

    std::map<int32_t, int> takenCount;
    int inFlight = 0;
    for (int t = 0; t < kTakers; ++t) {
        std::string last;
        for (const std::string& line : ReadLines(work_ + "/taker" + std::to_string(t))) {
            if (line.rfind("T ", 0) == 0)
                ++takenCount[std::stoi(line.substr(2))];
            // A take begun and never ended: its process was killed during it.
            inFlight += line == "B" && last == "B";
            last = line;
        }
    }
    for (int32_t n : rest)
        ++takenCount[n];
    // A screen killed after its take was written and before it logged the take leaves the key of the
    // account it took: freed later (a line in the log) or still in EVT.LCK. Each event nobody logged
    // must be such a take: the key of its account, left by a killed screen, one key for one event.
    std::multiset<std::string> leftKeys;
    {
        std::istringstream log(ReadDataFile("202605.EVT/EVENTLOG.TXT"));
        const std::string mark = " of \\KORV\\EVT.LCK was held by computer SCREEN";
        for (std::string line; std::getline(log, line);) {
            const size_t at = line.find(mark), keys = line.find("(keys ");
            if (at == std::string::npos || keys == std::string::npos)
                continue;
            std::istringstream list(line.substr(keys + 6, line.find(')', keys) - keys - 6));
            for (std::string key; std::getline(list >> std::ws, key, ',');)
                leftKeys.insert(key);
        }
        std::vector<TLockEntry> entries;
        (void)ReadLockTable(kEventLockFile, &entries);
        for (const TLockEntry& e : entries)
            if (e.computerName.rfind("SCREEN", 0) == 0)
                leftKeys.insert(e.key);
    }
    int doubled = 0, notTaken = 0, lost = 0;
    for (const auto& [number, tag] : stored) {
        const int n = takenCount.count(number) ? takenCount[number] : 0;
        doubled += n > 1;
        if (n > 0)
            continue;
        ++notTaken;
        TEventRecord e;
        ASSERT_TRUE(ReadEvent(kCrashPeriod, e, number));
        auto key = leftKeys.find(EventStackKey(e.clientRecord));
        if (key == leftKeys.end())
            ++lost;
        else
            leftKeys.erase(key);
    }
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::printf("soak: %zu events stored, %d kills (%d of takers, %d during a take), %d lines of finished calls "
                "lost, %d lines stored twice, %d events taken twice, %d taken by a screen killed before it could "
                "tell, %d lost, %.1f s\n",
                stored.size(), kills, takerKills, inFlight, lostLines, doubledLines, doubled, notTaken - lost, lost,
                seconds);
    EXPECT_GE(stored.size(), size_t(kInjectors * kCalls * kLinesPerCall));
    EXPECT_GT(kills, 0);
    EXPECT_EQ(lostLines, 0);
    EXPECT_EQ(doubledLines, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_LE(notTaken, inFlight) << "only a take killed before it was logged may go unseen";

    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_TRUE(stack.kept.empty());
    EXPECT_TRUE(std::all_of(stack.entries.begin(), stack.entries.end(), [](auto& e) { return e.IsFree(); }));
    EXPECT_FALSE(fs::exists(platform::DataPath("EVTOVER.STK")));
    EXPECT_EQ(Journals(), 0u);
    const TIntakeReport last = Inject(Lines("last", 1));
    EXPECT_EQ(last.stacked, 1);
    EXPECT_EQ(Drain().size(), 1u);
}

} // namespace
} // namespace korv
