// korvane: the main program of the central station.
#include "console/app/MainProgram.h"
#include "console/forms/MainWindowWaits.h"
#include "platform/Clock.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "platform/TerminationSignals.h"
#include "store/base/RestoreMark.h"
#include "ui/QtText.h"
#include "ui/prompter/QtPrompter.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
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
        return platform::UsageError("korvane", platform::NotTakenText(a), kHelp);
    }

    // Checked before the application object, which needs a display: a command line or data folder
    // that is refused is said alike with a display or without one.
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok())
        return platform::UsageError("korvane", s.message(), kHelp);
    // A missing data folder is made at start; one that is there but is no folder, or may not be read,
    // is said before any window.
    if (Status s = platform::CheckDataFolder(); !s.ok() && !s.IsNotFound())
        return platform::Failure("korvane", s.message());
    // A data folder that a restore left half done is refused in a box, or without a display on
    // standard error alone.
    if (!platform::DisplayGiven() && RestoreUnfinished())
        return platform::Failure("korvane", RestoreUnfinishedText());

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("Korvane");
    ui::QtPrompter prompter(QStringLiteral("Korvane"));
    // Waits are lines on standard error; the reindex panel is the main window's once it exists.
    console::MainWindowWaits waits;
    platform::StderrNoticeSink notices;
    const platform::Services services{&clock, &prompter, &waits, &notices};

    app::MainProgram program(
        services, {.reportFile = reportFile,
                   .setTitle = [&prompter](std::string_view title) { prompter.SetTitle(ui::StationText(title)); },
                   .playSound = {},
                   .windowWaits = &waits,
                   .setBoxHost = [&prompter](ui::PageBoxHost* host) { prompter.SetPageBoxHost(host); }});
    // A termination signal from the start on.
    platform::OnTerminationSignal([&program] { program.Terminate(); });
    return program.Run();
}
