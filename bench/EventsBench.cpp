// Cost of storing an event and of reading a month at the size of a busy station (tens of
// thousands of events a month). Run with --benchmark_filter=... ; Arg is the month's event count.
#include "platform/Paths.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "tests/util/BenchDataRoot.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace korv;

std::string g_root;

void SetUpRoot() {
    if (!g_root.empty())
        return;
    g_root = test::MakeBenchDataRoot("events", false);
}

TEventRecord Sample(int i, uint16_t month) {
    TEventRecord e;
    e.date = {2006, month, static_cast<uint16_t>(1 + i % 28), 0};
    e.time = {static_cast<uint16_t>(i / 3600 % 24), static_cast<uint16_t>(i / 60 % 60), static_cast<uint16_t>(i % 60),
              0};
    e.text = "Burglary zone " + std::to_string(i % 16);
    e.type = kEventUnknownCode;
    e.priority = static_cast<uint8_t>(i % 10);
    return e;
}

// A month (named by `month`) holding `count` events of 2,000 accounts, stored as the intake stores them.
std::string FillMonth(uint16_t month, int count) {
    SetUpRoot();
    std::string period = MakePeriodName({2006, month, 1, 0});
    TEventRecord probe;
    int32_t last = -1;
    TDateRec first, lastDate;
    GetPeriodDateRange(period, first, lastDate, last);
    for (int i = last + 1; i < count; ++i) {
        TEventRecord e = Sample(i, month);
        int32_t n;
        if (!AddEvent(e, n, std::to_string(1000 + i % 2000)).ok())
            std::abort();
    }
    return period;
}

// Storing one event in a month that already holds tens of thousands.
void BM_AddEvent(benchmark::State& state) {
    FillMonth(1, static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        TEventRecord e = Sample(i++, 1);
        int32_t n;
        if (!AddEvent(e, n, "4711").ok())
            state.SkipWithError("store failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddEvent)->Arg(30000)->Unit(benchmark::kMicrosecond);

// Storing one event with the intake's companions: last-100 list, activity map, text log.
void BM_AddEventWithCompanions(benchmark::State& state) {
    FillMonth(1, static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        TEventRecord e = Sample(i, 1);
        int32_t n;
        if (!AddEvent(e, n, "4711").ok())
            state.SkipWithError("store failed");
        (void)AddLastEvent(e);
        if (!SetAccountActivity(i++ % 5000, "200601", 1).ok())
            state.SkipWithError("activity map failed");
        AppendEventLog(e.text.view(), kEventLogName);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddEventWithCompanions)->Arg(30000)->Unit(benchmark::kMicrosecond);

// Reading a whole month ten events at a time, as the history page does.
void BM_ReadMonthByBlocks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string period = FillMonth(2, count);
    std::array<TEventRecord, 10> block;
    for (auto _ : state) {
        int read = 0, got = 0;
        for (int16_t b = 0; b < INT16_MAX; ++b) {
            ReadEventBlock(period, block, b, got);
            read += got;
            if (got < 10)
                break;
        }
        if (read != count)
            state.SkipWithError("short month");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadMonthByBlocks)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);

// One account's events of a month, through the index.
void BM_FindAccountEvents(benchmark::State& state) {
    std::string period = FillMonth(2, static_cast<int>(state.range(0)));
    std::vector<int32_t> list;
    for (auto _ : state) {
        int count = 0;
        FindAccountEvents(period, "1500", list, count);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_FindAccountEvents)->Arg(30000)->Unit(benchmark::kMicrosecond);

// Rebuilding a month's indexes.
void BM_ReindexPeriod(benchmark::State& state) {
    std::string period = FillMonth(2, static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!ReindexPeriod(period).ok())
            state.SkipWithError("reindex failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReindexPeriod)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
