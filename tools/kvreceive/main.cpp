// kvreceive: the receiver program without its window, for tests, demonstrations and stations run
// headless. Opens the ports of the station's setups through the port map and serves them until told
// to stop. See kHelp.
#include "platform/Clock.h"
#include "platform/KillPoints.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "platform/TerminationSignals.h"
#include "receiver/ReceiverModels.h"
#include "receiver/program/ReceiverStation.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/RestoreMark.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace korv;

namespace {

const std::string kHelp =
    std::string("usage: kvreceive ") + platform::kProgramOptionsUsage +
    "\n"
    "                 [--seconds N] [--until-closed] [--traffic] [--set-port COMn=MODEL]...\n"
    "\n"
    "Runs the receiver on the data folder DIR/KORV:\n"
    "each port set up in the station folder's KvKorvCom.dta is opened on its device from the port map\n"
    "(portmap.txt), frames are decoded and acknowledged, their events stored and stacked, and the\n"
    "communication watch runs every 15 seconds. Each stored event's notice goes out: a page through\n"
    "the pager sender beside this program, e-mails through the configured SMTP server (their outcomes\n"
    "recorded on the event), an SMS into the month's SMS queue. Prints 'COMn open DEVICE' or 'COMn not\n"
    "available' for each port, 'COMn closed' when its other end goes away, and at the end one line a\n"
    "port that was set up: 'COMn model M frames F acknowledged A failures X'. Notices that could not\n"
    "go out are told on standard error. Alarms another program stored but could not queue before it stopped\n"
    "are queued at start.\n"
    "\n" +
    platform::kProgramOptionsHelp +
    "  --seconds N      stop after N seconds\n"
    "  --until-closed   stop once every port that opened (none, when none could be opened) has been\n"
    "                   closed at the other end and every e-mail has its outcome\n"
    "  --traffic        print each port's newest traffic as it comes\n"
    "  --kill-at NAME[:PASS]  dies (SIGKILL) the PASS-th time (1 when not given) it reaches the kill\n"
    "                   point NAME (platform/KillPoints.h): for the tests of what a stop at that moment leaves\n"
    "  --set-port COMn=MODEL  first sets up port n (1..16) for receiver model MODEL (0..21, 0 = none) in\n"
    "                   KvKorvCom.dta, its other settings kept\n"
    "It stops at SIGINT, SIGTERM or SIGHUP as well, also one that comes while it starts (before its ports\n"
    "open, it then opens none). Exit status 0; 1 when this computer's presence in the data folder cannot\n"
    "be held; 2 for bad usage.\n";

// What kvreceive's own arguments ask for.
struct KvreceiveArgs {
    double seconds = 0;
    bool untilClosed = false, traffic = false;
    std::vector<TPortModel> setPorts;
};

// Reads the arguments left after the program options into *out. -1 to go on; else the exit status
// (the help shown, or a usage error told).
int ReadArguments(const std::vector<std::string>& args, KvreceiveArgs* out) {
    double& seconds = out->seconds;
    bool& untilClosed = out->untilClosed;
    bool& traffic = out->traffic;
    std::vector<TPortModel>& setPorts = out->setPorts;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::optional<std::string>* to) {
            if (i + 1 >= args.size())
                return false;
            *to = args[++i];
            return true;
        };
        std::optional<std::string> v;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp.c_str(), stdout);
            return 0;
        } else if (a == "--seconds") {
            if (!value(&v))
                return platform::UsageError("kvreceive", "--seconds needs a value", kHelp);
            char* end = nullptr;
            seconds = std::strtod(v->c_str(), &end);
            if (*end != '\0' || !(seconds > 0))
                return platform::UsageError("kvreceive", "--seconds takes a number above 0", kHelp);
        } else if (a == "--until-closed") {
            untilClosed = true;
        } else if (a == "--traffic") {
            traffic = true;
        } else if (a == "--kill-at") {
            if (!value(&v) || !platform::ArmKillPointNamed(*v))
                return platform::UsageError("kvreceive",
                                            "--kill-at takes a kill point's NAME or NAME:PASS, PASS 1 or more", kHelp);
        } else if (a == "--set-port") {
            TPortModel m;
            if (!value(&v) || !ParsePortModel(*v, &m))
                return platform::UsageError("kvreceive", "--set-port takes COMn=MODEL, n 1..16 and MODEL 0..21", kHelp);
            setPorts.push_back(m);
        } else {
            return platform::UsageError("kvreceive", platform::NotTakenText(a), kHelp);
        }
    }

    return -1;
}

class PrintingObserver final : public ReceiverObserver {
public:
    explicit PrintingObserver(bool traffic) : traffic_(traffic) {}

    void TrafficChanged(int port, const std::string& memo) override {
        if (!traffic_)
            return;
        std::string newest = memo.substr(0, memo.find("\r\n"));
        for (char& c : newest)
            if (static_cast<unsigned char>(c) < 32)
                c = '.';
        std::printf("COM%d | %s\n", port, newest.c_str());
        std::fflush(stdout);
    }
    void PortOpened(int port, const std::string& device) override {
        opened.insert(port);
        std::printf("COM%d open %s\n", port, device.c_str());
        std::fflush(stdout);
    }
    void PortClosed(int port) override {
        closed.insert(port);
        std::printf("COM%d closed\n", port);
        std::fflush(stdout);
    }

    std::set<int> opened, closed;

private:
    bool traffic_;
};

} // namespace

int main(int argc, char** argv) {
    // Before anything is held: a signal while the program starts ends it with its presence and
    // journal let go of, never cut off holding them.
    platform::CatchTerminationSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    if (Status s = platform::TakeProgramOptions(args, &programOptions); !s.ok())
        return platform::UsageError("kvreceive", s.message(), kHelp);
    KvreceiveArgs own;
    if (const int exit = ReadArguments(args, &own); exit >= 0)
        return exit;
    const double seconds = own.seconds;
    const bool untilClosed = own.untilClosed, traffic = own.traffic;
    const std::vector<TPortModel>& setPorts = own.setPorts;

    QCoreApplication app(argc, argv);
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok())
        return platform::UsageError("kvreceive", s.message(), kHelp);
    // The receiver makes no data folder: a missing one, or a file in its place, is said as such.
    if (Status s = platform::CheckDataFolder(); !s.ok())
        return platform::Failure("kvreceive", s.message());
    // A data folder that a restore left half done is a mix of two stations: nothing is stored in it.
    if (RestoreUnfinished()) {
        std::fprintf(stderr, "kvreceive: %s\n", RestoreUnfinishedText().c_str());
        return 1;
    }
    platform::StderrPrompter prompter(&StationToUtf8);
    platform::StderrWaitReporter waits;
    platform::ProgramNoticeSink noticeSink("kvreceive");
    const platform::Services services{&clock, &prompter, &waits, &noticeSink};
    platform::ServicesScope servicesScope(services);
    // Held before any key is taken: the other stations free this computer's keys once it stops.
    platform::PresenceHold presence;
    if (Status s = HoldStationPresence(&presence); !s.ok()) {
        // A presence file that cannot be opened was said as the file problem it is.
        if (!noticeSink.fileProblemSaid())
            std::fprintf(stderr, "kvreceive: this computer's presence cannot be held: %s\n", s.message().c_str());
        return 1;
    }
    if (platform::TerminationAsked())
        return 0;
    // Alarms that a program stored and could not queue before it stopped are queued by the receiver's
    // first update of the stack, tried without waiting and again from a timer while it is held: a
    // wait here would keep the ports unread and a signal unheeded.

    if (!setPorts.empty())
        if (Status s = SetPortModels(setPorts); !s.ok()) {
            std::fprintf(stderr, "kvreceive: %s\n", s.message().c_str());
            return 1;
        }

    if (platform::TerminationAsked())
        return 0;

    PrintingObserver observer(traffic);
    ReceiverStationOptions options;
    options.notices.report = [](const std::string& text) { std::fprintf(stderr, "kvreceive: %s\n", text.c_str()); };
    ReceiverStation station(&observer, std::move(options));
    ReceiverCore& core = station.core();
    if (Status s = station.Start(); !s.ok() && !s.IsNotFound())
        std::fprintf(stderr, "kvreceive: %s\n", s.message().c_str());
    for (const std::string& text : station.PortsNotAvailable())
        std::printf("%s\n", text.c_str());
    std::fflush(stdout);

    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &app, [&] {
        // With no line open (its receiver gone before the start, or the line another program's)
        // there is no close to wait for: none would ever come.
        const bool allClosed =
            untilClosed && observer.closed.size() >= observer.opened.size() && !station.HasUnfinishedWork();
        if (platform::TerminationAsked() || allClosed)
            app.quit();
    });
    check.start(50);
    if (seconds > 0)
        QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] { app.quit(); });
    app.exec();

    station.Stop();
    for (int port = 1; port <= kReceiverPortCount; ++port) {
        const int model = core.setup(port).ReceiverModel;
        if (model == 0)
            continue;
        const ReceiverPortCounters& c = core.counters(port);
        std::printf("COM%d model %d frames %d acknowledged %d failures %d\n", port, model, c.framesDecoded,
                    c.acknowledgements, c.decodeFailures);
    }
    if (core.keptLines() > 0) {
        const std::string kept = std::to_string(core.keptLines()) + " alarms kept, stored at next start";
        std::printf("%s\n", kept.c_str());
        std::fprintf(stderr, "kvreceive: %s\n", kept.c_str());
    }
    return 0;
}
