// Cost of a supervision pass that finds many late openings: a station of ACCOUNTS accounts (Arg),
// the first 10,000 of them (all, when fewer) with a schedule due to open at 08:00 that no opening
// came for, and the pass of the 08:01 slot. Prints the time of one pass and the files it opened per
// late opening.
#include "console/SupervisionPass.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/FileAccess.h"
#include "tests/util/BenchDataRoot.h"
#include "tests/util/Intake.h"
#include "tests/util/station/LateOpenings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace korv;

constexpr int kScheduled = 10000;

void BM_PassWithLateOpenings(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    const int scheduled = std::min(accounts, kScheduled);
    static const std::string root = test::MakeBenchDataRoot("supervision", true);
    platform::FixedClock clock(platform::LocalDateTime{2026, 5, 6, 8, 1, 5, 0, 3});
    const platform::Services& base = platform::CurrentServices();
    const platform::Services services{&clock, base.prompter, base.waits, base.notices};
    platform::ServicesScope scope(services);
    test::IntakeHarness station;
    const TLateSlot slot{TDateRec{2026, 5, 6, 3}, 7 * 60 + 46, 8 * 60 + 1};
    const TPassTime at{TDateRec{2026, 5, 6, 3}, TTimeRec{8, 1, 5, 0}};
    int late = 0;
    uint64_t opens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass on a station as it was before any: no schedule stamped, no event stored.
        std::error_code ec;
        std::filesystem::remove_all(platform::DataPath("\\KORV"), ec);
        std::filesystem::create_directories(platform::DataPath("\\KORV"));
        if (!test::WriteLateOpeningStation(accounts, scheduled, station.config)) {
            state.SkipWithError("the station could not be built");
            return;
        }
        const uint64_t before = platform::ReadFileCounters().opens;
        state.ResumeTiming();
        const TSupervisionReport report = RunSupervisionPass(station.context, {slot}, at);
        state.PauseTiming();
        late = report.lateOpenings;
        if (!report.problems.empty())
            std::fprintf(stderr, "%zu problem(s), the first: %s\n", report.problems.size(),
                         report.problems[0].message().c_str());
        opens = platform::ReadFileCounters().opens - before;
        state.ResumeTiming();
    }
    if (late != scheduled)
        state.SkipWithError("not every late opening was raised");
    state.counters["late_openings"] = late;
    state.counters["opens_per_late_opening"] = late > 0 ? double(opens) / late : 0;
}
BENCHMARK(BM_PassWithLateOpenings)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
