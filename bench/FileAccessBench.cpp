// Cost of the per-operation open/close that every record access pays.
#include "platform/Paths.h"
#include "store/base/FileAccess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The static flag lets the body run once per process, since both benchmarks call this and the
// library may enter each of them several times while it settles the iteration count.
void SetUpRoot() {
    static bool done = false;
    if (done)
        return;
    done = true;
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/KORV");
    korv::platform::InitDataRoot(root);
    korv::TRecordFile f;
    korv::OpenOrCreateRecordFileWrite(f, "\\KORV\\BENCH.DAT", 200);
    char rec[200] = {};
    // Records 0 to 999 must exist because both benchmarks pick theirs with a modulo of 1000.
    for (int i = 0; i < 1000; ++i)
        f.Write(rec);
    korv::CloseRecordFile(f);
}

void BM_ReadOpenReadClose(benchmark::State& state) {
    SetUpRoot();
    char rec[200];
    int64_t n = 0;
    for (auto _ : state) {
        korv::TRecordFile f;
        korv::OpenRecordFileRead(f, "\\KORV\\BENCH.DAT", 200);
        // The record number cycles: n = 999 reads the last record and n = 1000 wraps to record 0.
        f.ReadAt(n++ % 1000, rec);
        korv::CloseRecordFile(f);
    }
}
BENCHMARK(BM_ReadOpenReadClose);

void BM_UpdateOpenWriteClose(benchmark::State& state) {
    SetUpRoot();
    char rec[200] = {};
    int64_t n = 0;
    for (auto _ : state) {
        // Declared inside the loop so that each iteration pays for its own open and close.
        korv::TRecordFile f;
        korv::OpenRecordFileWrite(f, "\\KORV\\BENCH.DAT", 200);
        f.WriteAt(n++ % 1000, rec);
        korv::CloseRecordFile(f);
    }
}
BENCHMARK(BM_UpdateOpenWriteClose);

} // namespace

BENCHMARK_MAIN();
