// korvane: the main program of the central station.
#include "console/ProgramStart.h"
#include "console/app/MainProgram.h"
#include "console/forms/AlarmSounds.h"
#include "console/forms/MainWindowWaits.h"
#include "console/forms/StartWait.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Presence.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "platform/TerminationSignals.h"
#include "store/base/LockFiles.h"
#include "store/base/RestoreMark.h"
#include "store/config/StationSettings.h"
#include "store/events/EventStack.h"
#include "ui/QtText.h"
#include "ui/prompter/QtPrompter.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace korv;

namespace {

const std::string kHelp = std::string("usage: korvane [REPORT-FILE] ") + platform::kProgramOptionsUsage +
                          "\n"
                          "\n"
                          "The main program of the station, on the data folder DIR/KORV, as the workstation NAME.\n"
                          "A first argument that names an existing file is shown in every report viewer each\n"
                          "time one is shown.\n"
                          "\n" +
                          platform::kProgramOptionsHelp;

void Notice(std::string_view text) {
    std::fprintf(stderr, "korvane: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

// The one-copy file of the main program beside this computer's presence file.
constexpr std::string_view kOneCopyExtension = "MAIN";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    if (Status s = platform::TakeProgramOptions(args, &programOptions); !s.ok()) {
        std::fprintf(stderr, "korvane: %s\n\n%s", s.message().c_str(), kHelp.c_str());
        return 2;
    }
    // A first argument that names an existing file is shown in every report viewer.
    std::string reportFile;
    if (std::error_code ec; !args.empty() && std::filesystem::is_regular_file(args.front(), ec)) {
        reportFile = std::filesystem::absolute(args.front(), ec).string();
        args.erase(args.begin());
    }
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp.c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "korvane: bad argument %s\n\n%s", a.c_str(), kHelp.c_str());
        return 2;
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("Korvane");

    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok()) {
        Notice(s.message());
        return 2;
    }
    ui::QtPrompter prompter(QStringLiteral("Korvane"));
    // Waits are lines on standard error; the reindex panel is the main window's once it exists.
    console::MainWindowWaits waits;
    platform::StderrNoticeSink notices;
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope servicesScope(services);

    // A termination signal from the start on: before the program can end as from its menu, it is
    // kept (and any box shown is left) until it can.
    std::function<void()> terminate;
    bool terminated = false;
    platform::OnTerminationSignal([&] {
        if (terminate) {
            terminate();
            return;
        }
        terminated = true;
        QCoreApplication::exit(0);
    });

    // A data folder that a restore left half done is a mix of two stations: nothing is started on it.
    if (RestoreUnfinished()) {
        std::fprintf(stderr, "korvane: %s\n", RestoreUnfinishedText().c_str());
        prompter.Show(RestoreUnfinishedText());
        return 1;
    }

    std::string name;
    if (Status s = ReadComputerName(&name); !s.ok()) {
        prompter.Show(s.message());
        return 1;
    }

    // The one-copy rule first, so that a copy that is to be refused starts nothing and deletes nothing.
    // It is kept in the data folder, per computer name, so that it holds across users and sessions:
    // two copies with one name would work the same account's alarms as one workstation.
    platform::PresenceHold instance;
    const Status held = platform::HoldOneCopy(platform::ComputerName(), kOneCopyExtension, &instance);
    if (!held.ok() && !held.IsBusy())
        Notice(held.message() + "; a second copy on this data folder would not be refused");
    if (!held.IsBusy())
        PrepareDataFolder(Notice);

    // This computer's presence, before any key is taken (in the data folder made just above): the
    // other stations free its keys once it stops. The first program of this computer frees what it
    // left when it last stopped, while no other program of it can start.
    platform::PresenceHold presence;
    if (Status s = HoldStationPresence(&presence, ReleaseOwnStaleEntries); !s.ok()) {
        prompter.Show("This computer's presence in the data folder cannot be held: " + s.message());
        return 1;
    }
    // Alarms that a program stored and could not queue before it stopped are queued now.
    if (!held.IsBusy())
        if (Status s = PushJournalEntries(); !s.ok())
            Notice(s.message());

    app::MainProgram program(
        services, {.reportFile = reportFile,
                   .setTitle = [&prompter](std::string_view title) { prompter.SetTitle(ui::StationText(title)); },
                   .playSound = {}});
    console::TMKorvane& window = program.window();
    waits.SetWindow(&window);

    TStartEnvironment env;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        env.screenWidth = screen->size().width();
        env.screenHeight = screen->size().height();
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    env.otherCopyRunning = held.IsBusy();
    env.freeOwnStaleEntries = false; // done above, by the first program of this computer
    env.hasWaveDevice = !env.otherCopyRunning && console::HasWaveDevice();
    if (program.Create(env) != StartRefusal::None)
        return 0;

    bool ended = false;
    auto end = [&] {
        if (ended)
            return;
        ended = true;
        // An event still on the alarm screen goes back to the stack for another workstation.
        program.Shutdown();
        // Not quit(): that asks the windows to close, and the main window's close box is the exit command.
        QCoreApplication::exit(0);
    };
    QObject::connect(&window, &console::TMKorvane::ExitRequested, &app, end);
    terminate = [&] {
        window.model().TerminateExit();
        end();
    };
    if (terminated)
        QMetaObject::invokeMethod(&app, terminate, Qt::QueuedConnection);

    console::TStartWaitForm wait;
    QObject::connect(&wait, &console::TStartWaitForm::Free, &window, [&window] { window.show(); });
    QObject::connect(&wait, &console::TStartWaitForm::Abandoned, &app, end);
    if (!wait.Begin())
        window.show();
    const int status = app.exec();
    // A backup still running (the program was told to stop) ends before the program does.
    program.WaitForBackup();
    return status;
}
