// kvreceiver: the receiver program with its window. See kHelp.
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/TerminationSignals.h"
#include "receiver/forms/KvComUnit.h"
#include "receiver/forms/PendingSound.h"
#include "receiver/forms/ReceiverPrompter.h"
#include "receiver/program/ReceiverStation.h"
#include "receiver/program/WindowWaitReporter.h"
#include "store/base/LockFiles.h"
#include "store/events/EventStack.h"
#include "ui/QtPrinterOutput.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace korv;

namespace {

const char kHelp[] =
    "usage: kvreceiver [--data-root DIR] [--computer NAME] [--now ISO-DATE-TIME]\n"
    "\n"
    "The receiver program with its window, on the data folder DIR/KORV (--data-root, else\n"
    "KORV_DATA_ROOT, else the current folder), as the workstation NAME (--computer, else\n"
    "KORV_COMPUTER_NAME, else the host name), with the clock running on from ISO-DATE-TIME (--now,\n"
    "else KORV_NOW). Each port set up in the station folder's KvKorvCom.dta opens on its device from\n"
    "portmap.txt; the window sets the ports up, shows their traffic and chooses the alarm printer.\n"
    "It ends when its window is closed or at SIGINT or SIGTERM.\n"
    "\n"
    "  --set-port COMn=MODEL  first sets up port n (1..16) for receiver model MODEL (0..21, 0 = none)\n"
    "                         in KvKorvCom.dta, its other settings kept (for scripts)\n";

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<std::string> root, computer, now, setPort;
    std::vector<TPortModel> setPorts;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string>* target = nullptr;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--data-root") {
            target = &root;
        } else if (a == "--computer") {
            target = &computer;
        } else if (a == "--now") {
            target = &now;
        } else if (a == "--set-port") {
            target = &setPort;
        }
        if (!target || i + 1 >= args.size()) {
            std::fprintf(stderr, "kvreceiver: bad argument %s\n\n%s", a.c_str(), kHelp);
            return 2;
        }
        *target = args[++i];
        if (target == &setPort) {
            TPortModel m;
            if (!ParsePortModel(*setPort, &m)) {
                std::fprintf(stderr, "kvreceiver: --set-port takes COMn=MODEL, n 1..16 and MODEL 0..21\n");
                return 2;
            }
            setPorts.push_back(m);
        }
    }

    // Qt sees no argument of ours.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("KvReceiver"));
    platform::InitDataRoot(root);
    if (computer)
        platform::SetComputerName(*computer);
    platform::SystemClock clock;
    if (!platform::ClockFromEnvironment(now ? std::optional<std::string_view>(*now) : std::nullopt, &clock)) {
        std::fprintf(stderr, "kvreceiver: --now / KORV_NOW must be an ISO local date-time\n");
        return 2;
    }

    TComMain* window = nullptr;
    ReceiverPrompter prompter(QStringLiteral("KvReceiver"));
    WindowWaitReporter waits([&window](std::string_view line) {
        if (window)
            window->ShowProgress(line);
    });
    platform::StderrNoticeSink notices;
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope servicesScope(services);
    // Held before any key is taken: the other stations free this computer's keys once it stops.
    platform::PresenceHold presence;
    if (Status s = HoldStationPresence(&presence); !s.ok()) {
        std::fprintf(stderr, "kvreceiver: this computer's presence cannot be held: %s\n", s.message().c_str());
        return 1;
    }
    // Alarms that a program stored and could not queue before it stopped are queued now.
    if (Status s = PushJournalEntries(); !s.ok())
        std::fprintf(stderr, "kvreceiver: %s\n", s.message().c_str());

    if (!setPorts.empty())
        if (Status s = SetPortModels(setPorts); !s.ok()) {
            std::fprintf(stderr, "kvreceiver: %s\n", s.message().c_str());
            return 1;
        }

    ui::QtPrinterOutput printer;
    ComMainOptions options;
    options.station.core.printer = &printer;
    options.hasWaveDevice = HasWaveDevice();
    TComMain main(std::move(options));
    window = &main;
    prompter.SetWindow(&main);
    platform::OnTerminationSignal([&main] { main.close(); });
    main.show();
    const int status = app.exec();
    window = nullptr;
    return status;
}
