// Cost of the stack operations at a full stack: an intake push that finds every slot in use (Arg: entries
// already kept aside, the file written anew by another program before each push; or pushes in a row by
// one program), the alarm screen's take (Arg: distinct accounts among the 175 entries, each one
// look at EVT.LCK; or the entries kept aside behind it), and the main window's count of the ten
// priorities.
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "tests/util/BenchDataRoot.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace korv;

std::string g_root;
std::vector<int32_t> g_events; // stored events of March 2006

void SetUpRoot() {
    if (!g_root.empty())
        return;
    g_root = test::MakeBenchDataRoot("stack", true);
    for (int i = 0; i < kEventStackSlots; ++i) {
        TEventRecord e;
        e.date = {2006, 3, 3, 5};
        e.time = {10, static_cast<uint16_t>(i % 60), 0, 0};
        e.text = "Burglary";
        int32_t n = -1;
        if (!AddEvent(e, n, std::to_string(1000 + i)).ok())
            std::abort();
        g_events.push_back(n);
    }
}

TEventStackEntry Entry(int i, int accounts) {
    TEventStackEntry e;
    e.eventNumber = g_events[static_cast<size_t>(i) % g_events.size()];
    e.clientRecord = i % accounts;
    e.dateTime = PackDateTime({2006, 3, 3, 5}, {10, static_cast<uint16_t>(i % 60), 0, 0});
    e.delay = 0;
    e.StackPriority = static_cast<char>('0' + i % 10);
    return e;
}

std::string Bytes(const std::vector<TEventStackEntry>& entries) {
    std::string out(entries.size() * kStackEntrySize, '\0');
    for (size_t i = 0; i < entries.size(); ++i)
        codec::EncodeStackEntry(entries[i], reinterpret_cast<uint8_t*>(out.data()) + i * kStackEntrySize);
    return out;
}

// Written over and cut, never emptied first: ext4 writes a file emptied and written again to the
// disk when it is closed, and that write would run on into the timed part.
// With `settled`, the bytes are on the disk before the timed part: a take's own sync then waits for
// its own writes only, as after the update before it, which synced what it wrote.
void Put(std::string_view name, const std::string& bytes, bool settled = false) {
    const std::string path = platform::DataPath(name);
    if (bytes.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()) &&
                    ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && (!settled || ::fsync(fd) == 0);
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        std::abort();
}

std::string FullStack(int accounts) {
    std::vector<TEventStackEntry> slots;
    for (int i = 0; i < kEventStackSlots; ++i)
        slots.push_back(Entry(i, accounts));
    return Bytes(slots);
}

void BM_PushAtFullStack(benchmark::State& state) {
    SetUpRoot();
    const std::string stack = FullStack(kEventStackSlots);
    std::vector<TEventStackEntry> keptEntries;
    for (int i = 0; i < state.range(0); ++i)
        keptEntries.push_back(Entry(i, kEventStackSlots));
    const std::string kept = Bytes(keptEntries);
    const TCompanyConfig config_; // the defaults: no automatic saving of same-priority events
    for (auto _ : state) {
        state.PauseTiming();
        Put(kEventStackFile, stack);
        Put(kEventStackKeptFile, kept);
        state.ResumeTiming();
        TRecordFile f;
        TEventStack s;
        if (!OpenEventStack(f, s).ok())
            std::abort();
        benchmark::DoNotOptimize(AddStackEntry(Entry(7, kEventStackSlots), s, true, config_));
        if (!WriteEventStack(f, s).ok())
            std::abort();
    }
}
BENCHMARK(BM_PushAtFullStack)->Arg(0)->Arg(100)->Arg(1000);

// One program pushing alarm after alarm onto a full stack, as the receiver in a storm (Arg: entries
// kept aside at the start): it reads only what was appended since its last update, and the cost of
// a push must not grow with the entries kept aside.
void BM_PushesInARowAtFullStack(benchmark::State& state) {
    SetUpRoot();
    std::vector<TEventStackEntry> keptEntries;
    for (int i = 0; i < state.range(0); ++i)
        keptEntries.push_back(Entry(i, kEventStackSlots));
    Put(kEventStackFile, FullStack(kEventStackSlots));
    Put(kEventStackKeptFile, Bytes(keptEntries));
    const TCompanyConfig config_;
    int32_t next = 1000000;
    for (auto _ : state) {
        TRecordFile f;
        TEventStack s;
        if (!OpenEventStack(f, s).ok())
            std::abort();
        TEventStackEntry e = Entry(0, kEventStackSlots);
        e.eventNumber = next++;
        e.clientRecord = 5000 + next % 1000;
        benchmark::DoNotOptimize(AddStackEntry(e, s, true, config_));
        if (!WriteEventStack(f, s).ok())
            std::abort();
    }
    Put(kEventStackKeptFile, "");
}
BENCHMARK(BM_PushesInARowAtFullStack)->Arg(1000)->Arg(30000);

void BM_TakeAtFullStack(benchmark::State& state) {
    SetUpRoot();
    const int accounts = static_cast<int>(state.range(0));
    const std::string stack = FullStack(accounts);
    for (auto _ : state) {
        state.PauseTiming();
        Put(kEventStackFile, stack);
        Put(kEventStackKeptFile, "");
        state.ResumeTiming();
        TEventRecord event;
        TClientRecord client;
        int32_t number = -1, record = -1;
        if (!TakeNextEvent(event, client, number, record, Session::Station()))
            std::abort();
        ReleaseLock(kEventLockFile, EventStackKey(record));
    }
}
BENCHMARK(BM_TakeAtFullStack)->Arg(1)->Arg(20)->Arg(kEventStackSlots);

// The alarm screen's take at a full stack of priority-0 entries with more kept aside (Arg: how many),
// a priority-1 entry the last of them: the pick looks at every entry, takes the 1 from among those
// kept aside and writes EVTOVER.STK anew without it.
void BM_TakeWithEntriesKeptAside(benchmark::State& state) {
    SetUpRoot();
    std::vector<TEventStackEntry> slots, kept;
    for (int i = 0; i < kEventStackSlots; ++i) {
        slots.push_back(Entry(i, kEventStackSlots));
        slots.back().StackPriority = '0';
    }
    for (int i = 0; i < state.range(0); ++i) {
        kept.push_back(Entry(i, kEventStackSlots));
        kept.back().clientRecord = 1000 + i; // not the slots' entries
        kept.back().StackPriority = '0';
    }
    kept.back().StackPriority = '1';
    const TEventStackEntry urgent = kept.back();
    const std::string stack = Bytes(slots), keptBytes = Bytes(kept);
    for (auto _ : state) {
        state.PauseTiming();
        Put(kEventStackFile, stack, true);
        Put(kEventStackKeptFile, keptBytes, true);
        state.ResumeTiming();
        TEventRecord event;
        TClientRecord client;
        int32_t number = -1, record = -1;
        if (!TakeNextEvent(event, client, number, record, Session::Station()) || number != urgent.eventNumber ||
            record != urgent.clientRecord)
            std::abort();
        ReleaseLock(kEventLockFile, EventStackKey(record));
    }
}
BENCHMARK(BM_TakeWithEntriesKeptAside)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CountAllPriorities(benchmark::State& state) {
    SetUpRoot();
    TEventStack s;
    for (int i = 0; i < kEventStackSlots; ++i)
        s.entries[static_cast<size_t>(i)] = Entry(i, kEventStackSlots);
    for (auto _ : state) {
        uint8_t waiting = 0;
        int total = 0;
        for (char p : kStackPriorityOrder)
            total += CountDueStackEntries(s, std::string_view(&p, 1), waiting);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_CountAllPriorities);

} // namespace

BENCHMARK_MAIN();
