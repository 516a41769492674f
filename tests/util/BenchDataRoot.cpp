/*
 * Prepares a benchmark's scratch data root and reads or resets the process's memory figures
 * through /proc/self. The root's path is kept in one global, which the exit handler reads to
 * delete the tree.
 */
#include "tests/util/BenchDataRoot.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/WaitReporter.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace korv::test {

namespace {

std::string g_benchRoot;

void RemoveBenchRoot() {
    std::error_code ec;
    if (!g_benchRoot.empty())
        std::filesystem::remove_all(g_benchRoot, ec);
}

void InstallQuietServices() {
    // The service table holds bare pointers, so everything is static; the scope, built last, is
    // destroyed first.
    static platform::SystemClock clock;
    static platform::StderrPrompter prompter;
    static platform::StderrWaitReporter waits;
    static class : public platform::NoticeSink {
    public:
        void Notice(std::string_view) override {}
    } quiet;
    static const platform::Services services{&clock, &prompter, &waits, &quiet};
    static platform::ServicesScope scope(services);
}

} // namespace

std::string MakeBenchDataRoot(std::string_view tag, bool quietNotices) {
    std::string tmpl = "/tmp/korv-" + std::string(tag) + "-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_benchRoot = tmpl;
    // Registered before the quiet services are built, so the folder is removed after their
    // destructors have run.
    std::atexit(RemoveBenchRoot);
    std::filesystem::create_directories(g_benchRoot + "/KORV");
    platform::InitDataRoot(g_benchRoot);
    platform::SetComputerName("BENCH");
    if (quietNotices)
        InstallQuietServices();
    return g_benchRoot;
}

long ProcessStatusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    // The colon check demands the whole field name: "VmRSS" matches "VmRSS:  5120 kB" and atol
    // yields 5120, stopping at the unit, while "VmR" matches nothing and leaves -1.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

bool ResetPeakMemory() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    // The write is buffered, so a refusal by the kernel may only show when fclose flushes it.
    return std::fclose(f) == 0 && ok;
}

} // namespace korv::test
