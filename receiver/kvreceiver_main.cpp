// kvreceiver: the receiver program with its window. See kHelp.
#include "platform/Clock.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "platform/TerminationSignals.h"
#include "receiver/forms/KvComUnit.h"
#include "receiver/forms/PendingSound.h"
#include "receiver/forms/ReceiverPrompter.h"
#include "receiver/program/ReceiverStation.h"
#include "receiver/program/WindowWaitReporter.h"
#include "store/base/LockFiles.h"
#include "store/base/RestoreMark.h"
#include "store/intake/StartChecks.h"
#include "ui/QtPrinterOutput.h"
#include "ui/ToolkitLanguage.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

using namespace korv;

namespace {

const std::string kHelp =
    std::string("usage: kvreceiver ") + platform::kProgramOptionsUsage +
    " [--set-port COMn=MODEL]...\n"
    "\n"
    "The receiver program with its window, on the data folder DIR/KORV, as the workstation NAME. Each\n"
    "port set up in the station folder's KvKorvCom.dta opens on its device from portmap.txt; the window\n"
    "sets the ports up, shows their traffic and chooses the alarm printer. It ends when its window is\n"
    "closed or at SIGINT, SIGTERM or SIGHUP, whatever box is open.\n"
    "\n" +
    platform::kProgramOptionsHelp +
    "  --set-port COMn=MODEL  first sets up port n (1..16) for receiver model MODEL (0..21, 0 = none)\n"
    "                         in KvKorvCom.dta, its other settings kept (for scripts)\n";

} // namespace

int main(int argc, char** argv) {
    // Before anything is held: a signal while the program starts ends it with its presence and
    // journal let go of, never cut off holding them.
    platform::CatchTerminationSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    if (Status s = platform::TakeProgramOptions(args, &programOptions); !s.ok()) {
        std::fprintf(stderr, "kvreceiver: %s\n\n%s", s.message().c_str(), kHelp.c_str());
        return 2;
    }
    std::vector<TPortModel> setPorts;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp.c_str(), stdout);
            return 0;
        }
        if (a != "--set-port")
            return platform::UsageError("kvreceiver", platform::NotTakenText(a), kHelp);
        if (i + 1 >= args.size())
            return platform::UsageError("kvreceiver", "--set-port needs a value", kHelp);
        TPortModel m;
        if (!ParsePortModel(args[++i], &m))
            return platform::UsageError("kvreceiver", "--set-port takes COMn=MODEL, n 1..16 and MODEL 0..21", kHelp);
        setPorts.push_back(m);
    }
    // Checked before the application object, which needs a display: a command line or data folder
    // that is refused is said alike with a display or without one.
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok())
        return platform::UsageError("kvreceiver", s.message(), kHelp);
    // The receiver makes no data folder: a missing one, or a file in its place, is said as such before
    // any window.
    if (Status s = platform::CheckDataFolder(); !s.ok())
        return platform::Failure("kvreceiver", s.message());
    // A data folder that a restore left half done is a mix of two stations: nothing is received into
    // it. Said on standard error, and in a box where there is a display to show one.
    const bool restoreUnfinished = RestoreUnfinished();
    if (restoreUnfinished && !platform::DisplayGiven())
        return platform::Failure("kvreceiver", RestoreUnfinishedText());

    // Qt sees no argument of ours.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The message boxes' buttons follow the station's language.
    ui::FollowStationLanguage();
    QApplication::setApplicationName(QStringLiteral("KvReceiver"));

    TComMain* window = nullptr;
    ReceiverPrompter prompter(QStringLiteral("KvReceiver"));
    WindowWaitReporter waits([&window](std::string_view line) {
        if (window)
            window->ShowProgress(line);
    });
    platform::ProgramNoticeSink notices("kvreceiver");
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope servicesScope(services);
    if (restoreUnfinished) {
        std::fprintf(stderr, "kvreceiver: %s\n", RestoreUnfinishedText().c_str());
        prompter.Show(RestoreUnfinishedText());
        return 1;
    }
    // Held before any key is taken: the other stations free this computer's keys once it stops.
    platform::PresenceHold presence;
    if (Status s = HoldStationPresence(&presence); !s.ok()) {
        // A presence file that cannot be opened was said as the file problem it is.
        if (!notices.fileProblemSaid())
            std::fprintf(stderr, "kvreceiver: this computer's presence cannot be held: %s\n", s.message().c_str());
        return 1;
    }
    if (platform::TerminationAsked())
        return 0;
    // A signal while the journals are replayed at start ends the program as closing its window
    // does, once the window is up, instead of at once without its closing words. A box left open
    // (one without a window, shown while the program started) would keep the event loop running
    // once the window is closed, and the journal held with it: the loop is ended too.
    platform::OnTerminationSignal([&window] {
        if (window) {
            window->close();
            QCoreApplication::quit();
        }
    });
    // Alarms that a program stored and could not queue before it stopped are queued by the receiver's
    // first update of the stack, tried without waiting and again from a timer while it is held: a
    // wait here would keep the ports unread and a signal unheeded.

    // A file damaged while no program ran: in the station log now, and on the window's message line.
    const std::vector<std::string> damaged = TellDamagedFilesAtStart();

    if (!setPorts.empty())
        if (Status s = SetPortModels(setPorts); !s.ok()) {
            std::fprintf(stderr, "kvreceiver: %s\n", s.message().c_str());
            return 1;
        }

    if (platform::TerminationAsked())
        return 0;

    ui::QtPrinterOutput printer;
    ComMainOptions options;
    options.station.core.printer = &printer;
    options.hasWaveDevice = HasWaveDevice();
    TComMain main(std::move(options));
    window = &main;
    prompter.SetWindow(&main);
    main.show();
    if (!damaged.empty())
        main.ShowProgress(damaged.size() == 1 ? damaged.front()
                                              : damaged.front() + " (and " + std::to_string(damaged.size() - 1) +
                                                    " more in the event log)");
    // Asked while the window was being made (a box of the start open, say).
    if (platform::TerminationAsked())
        QTimer::singleShot(0, &main, [&main] {
            main.close();
            QCoreApplication::quit();
        });
    const int status = app.exec();
    window = nullptr;
    return status;
}
