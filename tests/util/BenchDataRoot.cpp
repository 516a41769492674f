#include "tests/util/BenchDataRoot.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/WaitReporter.h"

#include <stdlib.h>

#include <cstdlib>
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
    std::atexit(RemoveBenchRoot);
    std::filesystem::create_directories(g_benchRoot + "/KORV");
    platform::InitDataRoot(g_benchRoot);
    platform::SetComputerName("BENCH");
    if (quietNotices)
        InstallQuietServices();
    return g_benchRoot;
}

} // namespace korv::test
