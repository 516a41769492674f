// Cost of filling the alarm screen's manual-page lists at their largest: the selective list over a
// full stack of 175 events of 175 accounts, a full box of 50 events, and the follow-up list over
// Arg follow-up files. Each fill reads the records again, as a tab shown or refreshed does.
#include "console/AlarmLists.h"
#include "console/BoxPage.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/base/FileAccess.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventSideFiles.h"
#include "store/events/EventStack.h"
#include "tests/util/Accounts.h"
#include "tests/util/BenchDataRoot.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korv;

// Empty until SetUpRoot has run, so it also serves as the mark that the shared data is already
// built.
std::string g_root;
// Entry i here and in g_clients belongs to account 1000 + i. The benchmarks index both lists with
// the same i.
std::vector<int32_t> g_events;
std::vector<int32_t> g_clients;
const TDateRec kDay{2006, 3, 3, 5};

// Gives each i below 3600 its own time: i = 61 becomes {10, 1, 1, 0}. The times do not rise with
// i, since 59 gives {10, 59, 0, 0} and 60 gives {10, 0, 1, 0}.
TTimeRec At(int i) {
    return TTimeRec{10, static_cast<uint16_t>(i % 60), static_cast<uint16_t>(i / 60), 0};
}

// Every benchmark calls this first, so any of them can run alone. The first call does the work
// before its timed loop starts, and later calls return at once.
void SetUpRoot() {
    if (!g_root.empty())
        return;
    g_root = test::MakeBenchDataRoot("lists", true);
    for (int i = 0; i < kEventStackSlots; ++i) {
        auto client = std::make_unique<TClientRecord>();
        client->Account = std::to_string(1000 + i);
        client->ClientName = "Account " + std::to_string(i);
        g_clients.push_back(test::SaveClientNumber(*client));
        TEventRecord e;
        e.date = kDay;
        e.time = At(i);
        e.text = "E130 > Burglary";
        int32_t n = -1;
        // A negative client number stops the check before AddEvent is called. The program aborts
        // because the benchmarks index both lists up to the full stack size.
        if (g_clients.back() < 0 || !AddEvent(e, n, std::to_string(1000 + i)).ok())
            std::abort();
        g_events.push_back(n);
    }
}

void BM_SelectiveListOfAFullStack(benchmark::State& state) {
    SetUpRoot();
    TRecordFile file;
    TEventStack stack;
    if (!OpenEventStack(file, stack).ok())
        std::abort();
    for (int i = 0; i < kEventStackSlots; ++i) {
        TEventStackEntry& e = stack.entries[static_cast<size_t>(i)];
        e.eventNumber = g_events[static_cast<size_t>(i)];
        e.clientRecord = g_clients[static_cast<size_t>(i)];
        // Packed from the same day and time the event was saved with, so the stack entry and its
        // event record agree.
        e.dateTime = PackDateTime(kDay, At(i));
        e.delay = 0;
        // The priority is a digit character that cycles from '0' to '9': i = 13 gives '3'.
        e.StackPriority = static_cast<char>('0' + i % 10);
    }
    if (!WriteEventStack(file, stack).ok())
        std::abort();
    const Session login = Session::Station();
    // Only this loop is timed. DoNotOptimize keeps the compiler from dropping a list that nothing
    // else reads.
    for (auto _ : state) {
        const TSelectiveList list = ListSelective(login);
        benchmark::DoNotOptimize(list.rows.data());
    }
}
BENCHMARK(BM_SelectiveListOfAFullStack)->Unit(benchmark::kMillisecond);

void BM_FullBoxList(benchmark::State& state) {
    SetUpRoot();
    TPendingBox box;
    ClearPendingBox(box);
    for (int i = 0; i < kPendingBoxItems; ++i) {
        TEventRecord e;
        // The month key matches the year and month of kDay, under which SetUpRoot saved these
        // events.
        ReadEvent("200603", e, g_events[static_cast<size_t>(i)]);
        box.items[static_cast<size_t>(i)].event = e;
        box.items[static_cast<size_t>(i)].eventNumber = g_events[static_cast<size_t>(i)];
    }
    // The count for the whole box is stored in its first item. The loop above fills only the event
    // and its number, so the count is set separately.
    box.items[0].count = kPendingBoxItems;
    if (!WritePendingBox(box, kPendingBoxKind).ok())
        std::abort();
    const Session login = Session::Station();
    for (auto _ : state) {
        const TBoxList list = ListBox(kPendingBoxKind, login);
        benchmark::DoNotOptimize(list.rows.data());
    }
}
BENCHMARK(BM_FullBoxList)->Unit(benchmark::kMillisecond);

void BM_FollowUpList(benchmark::State& state) {
    SetUpRoot();
    // Both sizes share one data folder, and the library may call this function several times for
    // one size. Leftover files would make the list longer than the size being measured.
    for (const TSideFileName& name : ListSideFiles(TSideFileKind::FollowUp))
        (void)EraseAccountFile(name.account, name.extension);
    // The argument must not exceed kEventStackSlots, the number of events and clients that
    // SetUpRoot made.
    for (int i = 0; i < state.range(0); ++i) {
        TEventStackEntry e;
        e.eventNumber = g_events[static_cast<size_t>(i)];
        e.clientRecord = g_clients[static_cast<size_t>(i)];
        e.dateTime = PackDateTime(kDay, At(i));
        if (!WriteFollowUpFile(std::to_string(1000 + i), TTimeRec{23, 0, 0, 0}, TDateRec{2030, 1, 1, 2},
                               kFollowUpExtension, e)
                 .ok())
            std::abort();
    }
    const Session login = Session::Station();
    for (auto _ : state) {
        const TSideFileGrid grid = ShowFollowUps(login);
        benchmark::DoNotOptimize(grid.rows.data());
    }
}
BENCHMARK(BM_FollowUpList)->Arg(10)->Arg(kEventStackSlots)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
