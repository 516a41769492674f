// Cost of the event intake at 1,000 and 100,000 accounts. A plain program that prints its figures:
//   bench_IntakeBench [SIZE...]      (default: 1000 100000; KORV_BENCH_LINES sets the lines, 20000)
// Each size gets a fresh data folder in the temporary directory (removed at the end): accounts with
// a code table, five users and office hours in partition 0 are written directly, then indexed.
// Event lines of a receiver's mix (alarms, openings and closings, restores, test signals, unknown
// codes and unknown accounts) are injected one to four at a time, as frames deliver them. Every 50
// calls an operator empties the stack (not timed or counted). Printed: events per second, file opens
// and bytes read and written per event (counted in the file layer), and the ratio to 700 events per
// second, the most that sixteen receiver lines at 9600 baud can deliver.
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/Users.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/events/EventStack.h"
#include "store/intake/EventIntake.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace korv;

// The defaults, as a station that never saved a configuration.
const TCompanyConfig kConfig{};
using SteadyClock = std::chrono::steady_clock;
constexpr double kReceiverLinesMax = 700.0;

class QuietReporter final : public platform::WaitReporter {
public:
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    bool KeepWaiting(const platform::WaitInfo&) override { return true; }
};

class QuietNotices final : public platform::NoticeSink {
public:
    void Notice(std::string_view) override {}
};

class QuietHooks final : public TIntakeHooks {
public:
    void LineFailed(std::string_view, const Status&) override { ++failed; }
    int failed = 0;
};

std::string AccountOf(int i) {
    return std::to_string(1000 + i);
}

TCodeEntry Code(std::string_view pattern, std::string_view text, uint8_t type, uint8_t priority,
                std::string_view procedure) {
    TCodeEntry e;
    ClearCodeEntry(e);
    e.CodePattern = pattern;
    e.CodeDescription = text;
    e.CodeType = type;
    e.Priority = priority;
    e.Procedure1 = procedure;
    return e;
}

struct Writer {
    std::FILE* f = nullptr;
    std::vector<uint8_t> img;
    bool ok = true;
    Writer(std::string_view name, int size) : f(std::fopen(platform::DataPath(name).c_str(), "wb")), img(size) {
        ok = f != nullptr;
    }
    void Put() { ok = ok && std::fwrite(img.data(), img.size(), 1, f) == 1; }
    bool Close() { return f && std::fclose(f) == 0 && ok; }
};

bool WriteStation(int n) {
    Writer clients(kClientDataFile, kClientRecordSize), codes(kCodeBlockFile, kCodeBlockSize),
        users(kUserBlockFile, kUserBlockSize), schedules(kScheduleFile, kScheduleRecordSize),
        tests(kAutoTestFile, kAutoTestRecordSize);
    auto client = std::make_unique<TClientRecord>();
    auto block = std::make_unique<TCodeBlock>();
    auto userBlock = std::make_unique<TUserBlock>();
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    for (int i = 0; i < n; ++i) {
        const std::string account = AccountOf(i);
        ClearCodeBlock(*block);
        block->Account = account;
        block->BlockNumber = 1;
        block->Entries[0] = Code("E130", "Burglary", kCodeTypeNone, 3, "01");
        block->Entries[1] = Code("E110", "Fire", kCodeTypeNone, 1, "0");
        block->Entries[2] = Code("R130", "Burglary restore", kCodeTypeNoProcedure, 0, "");
        block->Entries[3] = Code("1..9", "Opening", kCodeTypeOpening, 7, "");
        block->Entries[4] = Code("21..29", "Closing", kCodeTypeClosing, 7, "");
        block->Entries[5] = Code("T1", "Test", kCodeTypeTestSignal, 0, "");
        block->Entries[6] = Code("E301", "AC loss", kCodeTypeNone, 5, "0");
        codec::EncodeCodeBlock(*block, codes.img.data());
        codes.Put();

        ClearUserBlock(*userBlock);
        userBlock->Account = account;
        userBlock->Place = 1;
        for (int u = 0; u < 5; ++u) {
            TUserEntry& e = userBlock->Users[static_cast<size_t>(u)];
            ClearUserEntry(e);
            e.UserName = "User " + std::to_string(u + 1);
            e.UserCode = std::to_string(u + 1) + "," + std::to_string(u + 21);
            e.AuthorisedDays.fill(1);
        }
        codec::EncodeUserBlock(*userBlock, users.img.data());
        users.Put();

        TScheduleRecord s;
        ClearSchedule(s, kConfig);
        s.Account = account;
        s.EntryTolerance = 30;
        s.ExitTolerance = 30;
        s.DisplayNormalOpening = 1;
        for (auto& day : s.Days) {
            day.Opening.Time[0] = 800;
            day.Closing.Time[0] = 1800;
        }
        s.Enabled[0] = s.InForce[0] = 1;
        codec::EncodeScheduleRecord(s, schedules.img.data());
        schedules.Put();

        TAutoTestRecord t;
        t.Account = account;
        t.LastTest = PackDateTime(today, now);
        codec::EncodeAutoTest(t, tests.img.data());
        tests.Put();

        *client = TClientRecord{};
        client->Account = account;
        client->ClientName = "Client " + account;
        client->Partitions[0].FirstCodeBlock = i;
        client->Partitions[0].FirstUserBlock = i;
        client->Partitions[0].ScheduleLink = i;
        client->TestSignalLink = i;
        codec::EncodeClientRecord(*client, clients.img.data());
        clients.Put();
    }
    bool ok = clients.Close();
    ok = codes.Close() && ok;
    ok = users.Close() && ok;
    ok = schedules.Close() && ok;
    return tests.Close() && ok;
}

std::string LineFor(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> pick(0, n - 1), kind(0, 99), user(1, 5);
    const std::string account = AccountOf(pick(rng));
    const int k = kind(rng);
    if (k < 40)
        return account + " E130";
    if (k < 45)
        return account + " E110";
    if (k < 50)
        return account + " E301 AC  [ri0]";
    if (k < 65)
        return account + " R130";
    if (k < 75)
        return account + " " + std::to_string(user(rng));
    if (k < 85)
        return account + " " + std::to_string(20 + user(rng));
    if (k < 92)
        return account + " T1";
    if (k < 96)
        return account + " E999";
    return "9" + std::to_string(pick(rng) + 5000000) + " E130";
}

void DrainStack() {
    TRecordFile f;
    TEventStack stack;
    if (OpenEventStack(f, stack).ok()) {
        ClearEventStack(stack);
        (void)WriteEventStack(f, stack);
    }
}

int RunSize(int n, int lines, std::mt19937& rng) {
    const std::string root =
        (std::filesystem::temp_directory_path() / ("korv-intake-bench-" + std::to_string(n))).string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/KORV");
    platform::InitDataRoot(root);

    const auto t0 = SteadyClock::now();
    if (!WriteStation(n) || !ReindexClients().ok() || CountClients() != n) {
        std::fprintf(stderr, "cannot build the station in %s\n", root.c_str());
        return 1;
    }
    const double buildS = std::chrono::duration<double>(SteadyClock::now() - t0).count();

    QuietHooks hooks;
    const TStationSettings settings; // no printers: the intake alone is timed
    std::atomic<bool> cancelled{false};
    const TPrinting printing{nullptr, settings, cancelled};
    const TIntakeContext intake{kConfig, printing, hooks};
    std::uniform_int_distribution<int> perCall(1, 4);
    double seconds = 0;
    platform::FileCounters used{};
    int done = 0, calls = 0, stored = 0, stacked = 0;
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    while (done < lines) {
        std::string text;
        const int k = std::min(perCall(rng), lines - done);
        for (int i = 0; i < k; ++i)
            text += LineFor(rng, n) + '\r';
        const platform::FileCounters before = platform::ReadFileCounters();
        const auto start = SteadyClock::now();
        TIntakeReport r;
        InjectEvents(intake, date, time, text, {}, &r);
        seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        const platform::FileCounters after = platform::ReadFileCounters();
        used.opens += after.opens - before.opens;
        used.bytesRead += after.bytesRead - before.bytesRead;
        used.bytesWritten += after.bytesWritten - before.bytesWritten;
        stored += r.stored;
        stacked += r.stacked;
        done += k;
        if (++calls % 50 == 0)
            DrainStack();
    }
    const double perSecond = done / seconds;
    std::printf("%7d accounts (station built in %.1f s): %d lines in %d calls, %d stored, %d stacked, %d failed\n", n,
                buildS, done, calls, stored, stacked, hooks.failed);
    std::printf("        %.0f events/s (%.3f ms each), %.1f file opens, %.0f bytes read, %.0f bytes written per event;"
                " %.1f x the 700 events/s of sixteen 9600-baud lines\n",
                perSecond, 1000.0 * seconds / done, double(used.opens) / done, double(used.bytesRead) / done,
                double(used.bytesWritten) / done, perSecond / kReceiverLinesMax);
    std::filesystem::remove_all(root);
    return stored == done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    static platform::ScriptedPrompter prompter;
    static QuietReporter reporter;
    static QuietNotices notices;
    // A Wednesday morning, inside the office hours.
    static platform::FixedClock clock(platform::LocalDateTime{2026, 5, 6, 10, 20, 0, 0, 3});
    static const platform::Services services{&clock, &prompter, &reporter, &notices};
    static platform::ServicesScope scope(services);
    LoadLangueAng();

    int lines = 20000;
    if (const char* l = std::getenv("KORV_BENCH_LINES"))
        lines = std::max(1, std::atoi(l));
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 100000};
    std::mt19937 rng(15);
    int rc = 0;
    for (int n : sizes)
        if (n > 0)
            rc |= RunSize(n, lines, rng);
    return rc;
}
