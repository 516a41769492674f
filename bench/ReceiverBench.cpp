// The receiver core under load: sixteen pseudo-terminal ports, each a receiver of another model
// sending frames of its decoder's test tables and waiting for each acknowledgement, as receivers do.
//   bench_ReceiverBench [SECONDS-PER-PHASE] [STORM-FRAMES] [HOLD-SECONDS]
//   (defaults: 3, 24000 and SECONDS-PER-PHASE)
// (a) paced at 9600 baud (ten bit times a byte): frames per second sustained and the acknowledgement
//     latency (last byte sent to acknowledgement read) at p50 and p99, with the receive journal (an
//     acknowledgement once the frame's lines are synced to it) and without (once they are stored);
// (b) unpaced (each frame written at once): the most frames per second through framing, decoding,
//     the journal, the intake (event database, stack, logs) and the acknowledgement, and the ratio to
//     700 frames per second, what sixteen 9600-baud lines carry; with the journal, the frames one
//     sync carries (its group commit);
// (c) a storm onto a full stack: STORM-FRAMES frames, unpaced, while nobody takes an alarm, so every
//     entry is kept aside; the rate over the first and the last thousand frames shows whether a push
//     costs more as the kept entries grow.
// (d) paced again, with the journal, while another station holds one file the intake writes (each
//     month's EVENT.MDC, EVENT.MDX and EVENT.MOV, 100EVT.DAT, EVT.STK, EVTOVER.STK) for HOLD-SECONDS,
//     each receiver sending ten alarms a second: the acknowledgement p50 and p99 beside those of the
//     free run; then five seconds more once the file is let go, while what was kept is stored: the
//     first acknowledgement of each port after the release (the slowest of the sixteen) and the
//     slowest of those seconds, and whether the events kept were all stored.
// In (a), (b) and (d) operators empty the stack every 20 ms, so that it never fills. Events go to a
// temporary data folder, removed at the end.
#include "platform/Paths.h"
#include "platform/PseudoTerminal.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "receiver/ReceiverModels.h"
#include "receiver/core/PortSetupFiles.h"
#include "receiver/core/ReceiverCore.h"
#include "store/base/FileAccess.h"
#include "store/config/Config.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"
#include "tests/util/SeedFrames.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace korv;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

struct PeerPlan {
    int model = 0;
    std::string frame; // with its terminator
    char ack = 6;
    char terminator = '\r';
};

// The first table frame of each model that ends at its one terminator and gives event lines.
std::vector<PeerPlan> Plans() {
    const std::string dir = (fs::path(__FILE__).parent_path().parent_path() / "tests" / "receiver").string();
    const std::vector<std::string> seeds = fuzz::LoadSeedFrames(dir);
    std::vector<PeerPlan> plans;
    for (int model : fuzz::ModelsWithDecoders()) {
        const TReceiverModel* info = ReceiverModelInfo(model);
        for (const auto& seed : seeds) {
            const std::string f = fuzz::FrameForModel(seed, model);
            if (std::count(f.begin(), f.end(), static_cast<char>(info->Terminator)) != 1)
                continue;
            if (!fuzz::DecodesToLines(f, model))
                continue;
            plans.push_back({model, f, static_cast<char>(info->AckChar), static_cast<char>(info->Terminator)});
            break;
        }
        if (plans.size() == kReceiverPortCount)
            break;
    }
    return plans;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd pf{fd, POLLOUT, 0};
        ::poll(&pf, 1, 100);
    }
    return true;
}

// Waits up to `ms` for `ack` among the bytes read.
bool WaitAck(int fd, char ack, int ms) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    char buf[256];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0)
            return false;
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, static_cast<int>(left)) <= 0)
            continue;
        ssize_t r = ::read(fd, buf, sizeof buf);
        for (ssize_t i = 0; i < r; ++i)
            if (buf[i] == ack)
                return true;
    }
}

struct PhaseResult {
    long frames = 0;
    long lost = 0;
    std::vector<double> latencyMs;
    std::vector<double> ackedAtMs; // since the peer started
};

// One receiver: sends its frame again and again until `until` (or `count` frames, when above 0),
// each after the last was acknowledged.
void RunPeer(int master, const PeerPlan& plan, bool paced, SteadyClock::time_point until, PhaseResult* out, long count,
             int everyMs = 0) {
    const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / 9600);
    const auto begun = SteadyClock::now();
    auto next = begun;
    while (SteadyClock::now() < until && (count <= 0 || out->frames < count)) {
        if (everyMs > 0) {
            // Alarms at a pace: one that waited for its acknowledgement past its time goes at once.
            std::this_thread::sleep_until(next);
            next = std::max(next, SteadyClock::now() - std::chrono::milliseconds(everyMs)) +
                   std::chrono::milliseconds(everyMs);
        }
        if (paced) {
            const auto start = SteadyClock::now();
            for (size_t i = 0; i < plan.frame.size(); ++i) {
                std::this_thread::sleep_until(start + byteTime * static_cast<int64_t>(i));
                if (!WriteAll(master, &plan.frame[i], 1))
                    return;
            }
        } else if (!WriteAll(master, plan.frame.data(), plan.frame.size())) {
            return;
        }
        const auto sent = SteadyClock::now();
        if (WaitAck(master, plan.ack, 2000)) {
            ++out->frames;
            out->latencyMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - sent).count());
            out->ackedAtMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - begun).count());
        } else {
            ++out->lost;
        }
    }
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::max<size_t>(rank, 1) - 1];
}

void DrainStack() {
    TRecordFile f;
    TEventStack stack;
    // Never waits: the operators' station must not slow the receiver's thread it runs on here.
    platform::ScopedBusyWaitLimit limit(0);
    if (OpenEventStack(f, stack).ok()) {
        ClearEventStack(stack);
        (void)WriteEventStack(f, stack);
    }
}

// The temporary data folder of the run, its station folder and the program's services; the company
// asks for no watch lines. Empty when it could not be made.
std::string MakeBenchFolder() {
    char tmpl[] = "/tmp/korv-receiverbench-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root)
        return {};
    fs::create_directories(std::string(root) + "/KORV");
    fs::create_directories(std::string(root) + "/station");
    setenv("KORV_STATION_DIR", (std::string(root) + "/station").c_str(), 1);
    platform::InitDataRoot(std::string(root));
    // The stack's notices (a full stack) are not what is measured: they go nowhere.
    static class : public platform::NoticeSink {
        void Notice(std::string_view) override {}
    } quiet;
    static const platform::SystemClock clock;
    static platform::StderrPrompter prompter;
    static platform::StderrWaitReporter waits;
    static const platform::Services services{&clock, &prompter, &waits, &quiet};
    static platform::ServicesScope scope(services);
    LoadLangueAng();
    TCompanyConfig config;
    config.AutoLateCheck = 0; // no watch lines among the frames
    if (!WriteCompanyConfig(config, kCompanyFile, true).ok())
        return {};
    return root;
}

// A pseudo-terminal for each plan, the port of the same number mapped to it and set up for the
// plan's receiver model. False when one could not be opened.
bool OpenPorts(const std::string& root, const std::vector<PeerPlan>& plans,
               std::vector<std::unique_ptr<platform::PseudoTerminal>>* ptys) {
    std::string portmap;
    TPortSetups setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    for (size_t i = 0; i < plans.size(); ++i) {
        auto pty = std::make_unique<platform::PseudoTerminal>();
        if (!pty->Open().ok()) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return false;
        }
        portmap += "COM" + std::to_string(i + 1) + "=" + pty->slavePath() + "\n";
        setups[i].ReceiverModel = static_cast<uint8_t>(plans[i].model);
        setups[i].BaudIndex = 7;
        ptys->push_back(std::move(pty));
    }
    std::ofstream(root + "/station/portmap.txt") << portmap;
    (void)WritePortSetups(setups);
    return true;
}

// The files the intake writes that (d) holds in turn: each month's event files, then the others.
std::vector<std::string> HeldFiles(const std::string& root) {
    std::vector<std::string> held;
    for (const auto& e : fs::directory_iterator(root + "/KORV"))
        if (e.is_directory() && e.path().extension() == ".EVT")
            for (const char* f : {"EVENT.MDC", "EVENT.MDX", "EVENT.MOV"})
                held.push_back(e.path().filename().string() + "/" + f);
    held.push_back("100EVT.DAT");
    held.push_back("EVT.STK");
    held.push_back("EVTOVER.STK");
    return held;
}

// The sixteen peers on their ports, the core served by the event loop meanwhile.
class Bench {
public:
    Bench(QCoreApplication& app, std::vector<PeerPlan> plans,
          std::vector<std::unique_ptr<platform::PseudoTerminal>> ptys, double seconds)
        : app_(app), plans_(std::move(plans)), ptys_(std::move(ptys)), seconds_(seconds) {}

    const std::vector<PeerPlan>& plans() const { return plans_; }
    // The core of the phases to come, for its journal's syncs (none: not counted).
    void SetRunning(const ReceiverCore* core) { running_ = core; }

    // The first terminator of each port only synchronises.
    void Synchronise() {
        for (size_t i = 0; i < plans_.size(); ++i)
            (void)WriteAll(ptys_[i]->master(), &plans_[i].terminator, 1);
        QTimer::singleShot(200, &app_, [this] { app_.quit(); });
        app_.exec();
    }

    // Every peer runs RunPeer until `until` (or `count` frames each); the seconds the event loop
    // served them.
    double RunPeers(bool paced, SteadyClock::time_point until, long count, int everyMs,
                    std::vector<PhaseResult>* results) {
        results->assign(plans_.size(), PhaseResult{});
        std::atomic<int> done{0};
        std::vector<std::thread> peers;
        for (size_t i = 0; i < plans_.size(); ++i)
            peers.emplace_back([&, i] {
                RunPeer(ptys_[i]->master(), plans_[i], paced, until, &(*results)[i], count, everyMs);
                ++done;
            });
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &app_, [&] {
            if (done == static_cast<int>(plans_.size()))
                app_.quit();
        });
        check.start(20);
        const auto t0 = SteadyClock::now();
        app_.exec();
        const double took = std::chrono::duration<double>(SteadyClock::now() - t0).count();
        for (auto& t : peers)
            t.join();
        return took;
    }

    // One phase of SECONDS-PER-PHASE (or `phaseSeconds`) and its line of figures; with `firstAfter`,
    // the slowest first acknowledgement of a port and the slowest of all.
    void RunPhase(bool paced, const std::string& label, double phaseSeconds = 0, int everyMs = 0,
                  bool firstAfter = false) {
        const uint64_t syncsBefore = running_ ? running_->journal().syncs() : 0;
        std::vector<PhaseResult> results;
        const auto until =
            SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                     std::chrono::duration<double>(phaseSeconds > 0 ? phaseSeconds : seconds_));
        const double took = RunPeers(paced, until, 0, everyMs, &results);
        PhaseResult all;
        double first = 0;
        for (auto& r : results) {
            all.frames += r.frames;
            all.lost += r.lost;
            all.latencyMs.insert(all.latencyMs.end(), r.latencyMs.begin(), r.latencyMs.end());
            if (!r.latencyMs.empty())
                first = std::max(first, r.latencyMs.front());
        }
        const double rate = static_cast<double>(all.frames) / took;
        std::printf("%-8s %-16s ports %2zu  frames %7ld  unacknowledged %3ld  frames/s %8.0f  ack p50 %6.2f ms  "
                    "p99 %6.2f ms",
                    paced ? "paced" : "unpaced", label.c_str(), plans_.size(), all.frames, all.lost, rate,
                    Percentile(all.latencyMs, 0.50), Percentile(all.latencyMs, 0.99));
        if (!paced)
            std::printf("  ratio to 700/s %5.1f", rate / 700.0);
        if (const uint64_t syncs = running_ ? running_->journal().syncs() - syncsBefore : 0; syncs > 0)
            std::printf("  frames a sync %5.1f", static_cast<double>(all.frames) / static_cast<double>(syncs));
        if (firstAfter)
            std::printf("  first %6.2f ms  slowest %6.2f ms", first, Percentile(all.latencyMs, 1.0));
        std::printf("\n");
        std::fflush(stdout);
    }

private:
    QCoreApplication& app_;
    const std::vector<PeerPlan> plans_;
    const std::vector<std::unique_ptr<platform::PseudoTerminal>> ptys_;
    const double seconds_;
    const ReceiverCore* running_ = nullptr;
};

// (d) Each file held in turn for `holdSeconds`; what waited is stored once it is let go.
void RunHeldFiles(Bench& bench, ReceiverCore& core, const std::string& root, double holdSeconds) {
    for (const std::string& name : HeldFiles(root)) {
        platform::FileHandle hold;
        const int r = platform::TryOpenShared(platform::DataPath(name), platform::Access::ReadWrite,
                                              platform::Share::DenyWrite, true, &hold);
        if (r != 0) {
            std::printf("paced    held %-27s could not be held (%d)\n", name.c_str(), r);
            continue;
        }
        bench.RunPhase(true, "held " + name, holdSeconds, 100);
        const size_t kept = core.keptLines();
        hold.Close();
        // Frames go on while the backlog is stored from the event loop.
        bench.RunPhase(true, "after " + name, 5, 100, true);
        std::printf("         %zu line(s) kept when %s was let go, %zu after five seconds\n", kept, name.c_str(),
                    core.keptLines());
        const auto caughtUp = SteadyClock::now() + std::chrono::seconds(30);
        while (!core.RetryKeptEvents() && SteadyClock::now() < caughtUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (core.HasKeptWork())
            std::printf("         %zu line(s) still kept after %s was let go\n", core.keptLines(), name.c_str());
    }
    // EVTOVER.STK made for the hold holds nothing: it goes, as the stack would have it.
    std::error_code gone;
    if (fs::file_size(platform::DataPath("EVTOVER.STK"), gone) == 0 && !gone)
        fs::remove(platform::DataPath("EVTOVER.STK"), gone);
}

// (a), (b) and, with the journal, (d), the stack emptied every 20 ms.
void RunWithAndWithoutJournal(QCoreApplication& app, Bench& bench, const std::string& root, double holdSeconds) {
    for (const bool journal : {true, false}) {
        ReceiverCoreOptions options;
        options.journal = journal;
        ReceiverCore core(nullptr, options);
        (void)core.Start();
        bench.SetRunning(&core);
        QTimer drain;
        QObject::connect(&drain, &QTimer::timeout, &app, [] { DrainStack(); });
        drain.start(20);
        bench.Synchronise();
        bench.RunPhase(true, journal ? "with journal" : "without journal");
        bench.RunPhase(false, journal ? "with journal" : "without journal");
        if (journal)
            RunHeldFiles(bench, core, root, holdSeconds);
        drain.stop();
        core.Stop();
        bench.SetRunning(nullptr);
    }
}

// (c) The storm onto a full stack, with the journal; nobody takes an alarm.
void RunStorm(Bench& bench, long stormFrames) {
    DrainStack();
    ReceiverCore core;
    (void)core.Start();
    bench.Synchronise();
    std::vector<PhaseResult> results;
    const long perPeer = stormFrames / static_cast<long>(bench.plans().size());
    const auto far = SteadyClock::now() + std::chrono::hours(1);
    (void)bench.RunPeers(false, far, perPeer, 0, &results);
    // The acknowledgement times of every frame, in order, from the start of the storm.
    std::vector<double> at;
    for (auto& r : results)
        at.insert(at.end(), r.ackedAtMs.begin(), r.ackedAtMs.end());
    std::sort(at.begin(), at.end());
    auto rateOf = [&](size_t from, size_t to) {
        const double ms = at[to - 1] - (from > 0 ? at[from - 1] : 0.0);
        return ms > 0 ? static_cast<double>(to - from) * 1000.0 / ms : 0.0;
    };
    TEventStack stack;
    (void)ReadEventStack(stack);
    if (at.size() >= 2000)
        std::printf("storm onto a full stack: %zu frames in %.1f s; frames/s over the first thousand %.0f, over "
                    "the last thousand %.0f; %zu entries kept aside at the end\n",
                    at.size(), at.back() / 1000.0, rateOf(0, 1000), rateOf(at.size() - 1000, at.size()),
                    stack.kept.size());
    core.Stop();
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const long stormFrames = argc > 2 ? std::atol(argv[2]) : 24000;
    const double holdSeconds = argc > 3 ? std::atof(argv[3]) : seconds;
    QCoreApplication app(argc, argv);

    const std::string root = MakeBenchFolder();
    if (root.empty())
        return 1;
    std::vector<PeerPlan> plans = Plans();
    std::vector<std::unique_ptr<platform::PseudoTerminal>> ptys;
    if (!OpenPorts(root, plans, &ptys))
        return 1;
    Bench bench(app, std::move(plans), std::move(ptys), seconds);

    std::printf("models:");
    for (const auto& p : bench.plans())
        std::printf(" %d", p.model);
    std::printf("\n");
    RunWithAndWithoutJournal(app, bench, root, holdSeconds);
    RunStorm(bench, stormFrames);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
