// The history report over a year of a large station: a plain program that prints its figures.
//   bench_HistoryBench [EVENTS [ACCOUNTS [KINDS [MONTHS]]]]
//   (default: 2,000,000 events, 10,000 accounts, kinds 21465, the reports over the 12 months)
// The data folder is written directly: CLIENT.MDC (then the account reindex), and twelve month
// folders of 2006 with EVENT.MDC, EVENT.MDX, EVENT.MOV, COMMENT.MDC, DEMA.MDC and DEMA.MDX, the events
// spread over the accounts and the year (a fifth of them alarms with one to three operator actions,
// one in twenty with a comment). Then each report kind runs over the first MONTHS months and every
// account; for each: the time (and the CPU time, which other work on the machine does not stretch), the
// events read and printed, the time per event read, the bytes read from the month files per event read,
// the files opened, and the size of the report;
// then the writer's own peak resident memory, apart from the station building's and the kinds' before.
#include "history/HistoryReport.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/base/SortedLists.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventRecord.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"
#include "store/text/LangueTable.h"
#include "tests/util/BenchDataRoot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace korv;
using Clock = std::chrono::steady_clock;

// User and system time of this process: what a report costs whatever else the machine runs.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string AccountOf(int i) {
    return std::to_string(1000 + i);
}

bool WriteAccounts(int n) {
    std::FILE* f = std::fopen(platform::DataPath(kClientDataFile).c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint8_t> img(kClientRecordSize);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        TClientRecord r;
        ClearClient(r);
        r.Account = AccountOf(i);
        r.ClientName = "Client " + std::to_string(i * 7919 % 1000003);
        r.AccountingNumber = "AC" + std::to_string(i);
        codec::EncodeClientRecord(r, img.data());
        ok = std::fwrite(img.data(), img.size(), 1, f) == 1;
    }
    return std::fclose(f) == 0 && ok;
}

struct MonthFiles {
    std::FILE* events;
    std::FILE* index;
    std::FILE* comments;
    std::FILE* actions;
    std::FILE* actionIndex;
};

std::FILE* OpenMonthFile(const std::string& period, std::string_view name) {
    return std::fopen(platform::DataPath(PeriodFileName(period, name)).c_str(), "wb");
}

// One month of `count` events, dates spread over its days in order.
bool WriteMonth(int month, int64_t count, int accounts, std::mt19937& rng) {
    const std::string period = MakePeriodName(TDateRec{2006, static_cast<uint16_t>(month), 1, 0});
    std::filesystem::create_directories(platform::DataPath(PeriodFolderName(period)));
    MonthFiles f{OpenMonthFile(period, kEventFile), OpenMonthFile(period, kEventIndexFile),
                 OpenMonthFile(period, kCommentFile), OpenMonthFile(period, kActionFile),
                 OpenMonthFile(period, kActionIndexFile)};
    if (!f.events || !f.index || !f.comments || !f.actions || !f.actionIndex)
        return false;
    std::vector<uint8_t> activity(kActivityMapSize, 0);
    const int days = DaysInMonth(2006, month);
    const int64_t seconds = int64_t{days} * 86400;
    std::uniform_int_distribution<int> account(0, accounts - 1), roll(0, 99), step(0, 8);
    int32_t commentCount = 0, actionCount = 0;
    uint8_t rec[kEventRecordSize], key[kEventIndexRecordSize], act[kActionRecordSize], actKey[4];
    uint8_t comment[kCommentBlockSize];
    for (int64_t n = 0; n < count; ++n) {
        const int a = account(rng);
        const int64_t at = n * seconds / count;
        const int day = static_cast<int>(at / 86400) + 1;
        const int second = static_cast<int>(at % 86400);
        TEventRecord e;
        ClearEvent(e);
        e.account = AccountOf(a);
        e.clientRecord = a;
        e.eventNumber = static_cast<int32_t>(n);
        e.date = TDateRec{2006, static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                          static_cast<uint16_t>(DayOfWeek(2006, month, day))};
        e.time = TTimeRec{static_cast<uint16_t>(second / 3600), static_cast<uint16_t>(second / 60 % 60),
                          static_cast<uint16_t>(second % 60), 0};
        e.partition = static_cast<uint8_t>(roll(rng) % 3);
        const int kind = roll(rng);
        int actions = 0;
        if (kind < 60) {
            e.type = kind < 40 ? kEventNoProcedure : kEventTestSignal;
            e.text = kind < 40 ? "    602 > Auto log" : "    601 > Test signal";
        } else if (kind < 80) {
            e.type = kind < 70 ? kEventOpening : kEventClosing;
            e.text = kind < 70 ? "    401 > Opening user 3" : "    402 > Closing user 3";
        } else {
            e.priority = static_cast<uint8_t>(1 + step(rng));
            e.text = "    130 > Burglary zone " + std::to_string(1 + step(rng));
            actions = 1 + roll(rng) % 3;
            if (roll(rng) < 25) {
                TCommentBlock c;
                ClearComment(c);
                c.lines[0] = "Police sent, owner called";
                c.lines[1] = "False alarm, cat in the shop";
                codec::EncodeComment(c, comment);
                if (std::fwrite(comment, sizeof comment, 1, f.comments) != 1)
                    return false;
                e.commentRecord = commentCount++;
            }
        }
        codec::EncodeEvent(e, rec);
        codec::PutShortString(key, kEventIndexRecordSize - 1, e.account.view());
        if (std::fwrite(rec, sizeof rec, 1, f.events) != 1 || std::fwrite(key, sizeof key, 1, f.index) != 1)
            return false;
        for (int k = 0; k < actions; ++k) {
            TActionRecord r;
            ClearAction(r);
            r.account = e.account;
            r.eventNumber = static_cast<int32_t>(n);
            r.operatorNumber = static_cast<int16_t>(1 + k);
            r.text = "         Called the owner";
            r.comment = "no answer";
            r.time = e.time;
            codec::EncodeAction(r, act);
            codec::PutI32(actKey, static_cast<int32_t>(n));
            if (std::fwrite(act, sizeof act, 1, f.actions) != 1 || std::fwrite(actKey, 4, 1, f.actionIndex) != 1)
                return false;
            ++actionCount;
        }
        activity[static_cast<size_t>(a)] = 1;
    }
    std::FILE* mov = OpenMonthFile(period, kActivityMapFile);
    bool ok = mov && std::fwrite(activity.data(), activity.size(), 1, mov) == 1;
    if (mov)
        ok = std::fclose(mov) == 0 && ok;
    for (std::FILE* x : {f.events, f.index, f.comments, f.actions, f.actionIndex})
        ok = std::fclose(x) == 0 && ok;
    return ok && SortedListInsert(kPeriodIndexFile, period).ok();
}

void RunKind(THistoryKind kind, const char* name, int months, const TCompanyConfig& config, const TLangueTable& texts,
             const std::string& endAccount) {
    THistoryRequest r;
    r.kind = kind;
    r.beginDate = TDateRec{2006, 1, 1, 0};
    r.endDate = TDateRec{2006, static_cast<uint16_t>(months), static_cast<uint16_t>(DaysInMonth(2006, months)), 0};
    r.startAccount = "0";
    r.endAccount = endAccount;
    const Session session = Session::Station();
    THistoryEnvironment env{&session, &config, &texts, platform::DataPath("REPORT.RTF")};
    ReportContext context([] {}); // the GUI's hook: called every 50 ms at most
    std::string path;
    THistoryStats stats;
    // What the kinds before freed goes back to the system, so that it is not counted as held before.
    malloc_trim(0);
    const bool peakReset = test::ResetPeakMemory();
    const long before = test::ProcessStatusKb("VmRSS");
    const uint64_t opens0 = platform::ReadFileCounters().opens;
    const auto t0 = Clock::now();
    const double cpu0 = CpuSeconds();
    const Status s = PrintEventHistory(r, env, context, &path, &stats);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const uint64_t opens = platform::ReadFileCounters().opens - opens0;
    const long peak = test::ProcessStatusKb("VmHWM");
    if (!s.ok()) {
        std::fprintf(stderr, "%s: %s\n", name, s.ToString().c_str());
        std::exit(1);
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::printf("%-26s %7.2f s (CPU %6.2f s)  %8lld events read  %8lld printed  %6.1f bytes read/event  "
                "%6.1f MB written  %4lld hook calls\n",
                name, seconds, cpu, static_cast<long long>(stats.eventsRead),
                static_cast<long long>(stats.eventsPrinted),
                stats.eventsRead ? double(stats.bytesRead) / double(stats.eventsRead) : 0.0, double(size) / 1e6,
                static_cast<long long>(context.yields()));
    std::printf("%-26s %6.2f us an event read (CPU %6.2f us)  %llu files opened\n", "",
                stats.eventsRead ? seconds * 1e6 / double(stats.eventsRead) : 0.0,
                stats.eventsRead ? cpu * 1e6 / double(stats.eventsRead) : 0.0, static_cast<unsigned long long>(opens));
    // What the writer itself held at its peak, above what the program held before it started.
    if (peakReset && before >= 0 && peak >= 0)
        std::printf("%-26s writer's peak %.1f MB resident over the %.1f MB held before\n", "",
                    double(peak - before) / 1024.0, double(before) / 1024.0);
    else
        std::printf("%-26s writer's peak memory not measurable here\n", "");
}

} // namespace

int main(int argc, char** argv) {
    const int64_t events = argc > 1 ? std::atoll(argv[1]) : 2000000;
    const int accounts = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::string kinds = argc > 3 ? argv[3] : "21465";
    const int months = argc > 4 ? std::atoi(argv[4]) : 12;
    if (events < 12 || accounts < 1 || accounts > kActivityMapSize || months < 1 || months > 12) {
        std::fprintf(stderr, "usage: bench_HistoryBench [EVENTS >= 12 [ACCOUNTS [KINDS [MONTHS 1..12]]]]\n");
        return 2;
    }
    korv::test::MakeBenchDataRoot("history", true);
    LoadLangueAng();
    std::mt19937 rng(2006);

    auto t0 = Clock::now();
    if (!WriteAccounts(accounts) || !ReindexClients().ok()) {
        std::fprintf(stderr, "cannot write the accounts\n");
        return 1;
    }
    for (int m = 1; m <= 12; ++m)
        if (!WriteMonth(m, events / 12, accounts, rng)) {
            std::fprintf(stderr, "cannot write month %d\n", m);
            return 1;
        }
    // The files reach the disk before anything is timed: no report competes with their write-back.
    ::sync();
    std::printf("station: %d accounts, %lld events over 2006 (written and synced in %.1f s)\n", accounts,
                static_cast<long long>(events / 12 * 12), std::chrono::duration<double>(Clock::now() - t0).count());

    TCompanyConfig config;
    config.InstallationName = "Benchmark Central";
    const auto texts = CurrentLangue();
    const std::string end = AccountOf(accounts - 1);
    const char* const names[] = {"",
                                 "1 detailed by account",
                                 "2 summary by account",
                                 "3 detailed by partition",
                                 "4 summary by partition",
                                 "5 chronological detailed",
                                 "6 chronological summary"};
    for (char k : kinds)
        if (k >= '1' && k <= '6')
            RunKind(static_cast<THistoryKind>(k - '0'), names[k - '0'], months, config, *texts, end);
    return 0;
}
