// korvane-uninstall: the uninstaller. See kHelp.
#include "languages/LanguePacks.h"
#include "platform/Drives.h"
#include "platform/ProgramOptions.h"
#include "setup/SetupChoices.h"
#include "setup/UnattendedSetup.h"
#include "setup/forms/SetupServices.h"
#include "setup/forms/Wuninstall.h"
#include "store/text/LangueTable.h"
#include "ui/ToolkitLanguage.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace korv;

namespace {

// The shared options' usage and help are joined in from the platform code, as in the installer.
const std::string kHelp =
    std::string("usage: korvane-uninstall [--unattended] ") + platform::kProgramOptionsUsage +
    "\n"
    "\n"
    "The uninstaller: it removes the main program's run-at-logon entry, desktop shortcut and menu\n"
    "folder, and renames the installation folder of every drive, DRIVE/KORV, to DRIVE/korvbu<k> (the\n"
    "first free k) instead of deleting it. The drives are those of KORV_DRIVES, else drives.txt of the\n"
    "station folder, else the mounted disks and the home folder. Nothing is changed while an\n"
    "installation is in use (a program of the station runs on it, here or on another computer). Its\n"
    "texts are in the language of the installation it is started from (of the data root when given).\n"
    "\n"
    "--unattended does it at once, without the window. Exit status: 0 done (or nothing installed),\n"
    "1 refused or a folder not renamed (said on standard error), 2 bad usage.\n"
    "\n" +
    platform::kProgramOptionsHelp;

} // namespace

// Reads the options, finds the drives and selects the language, then uninstalls at once or opens
// the window. Nothing is uninstalled before all arguments have been accepted.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    platform::SystemClock clock;
    // One status serves both steps. The options are applied only when they could be read, and a
    // failure of either is reported in one place.
    Status given = platform::TakeProgramOptions(args, &programOptions);
    if (given.ok())
        given = platform::ApplyProgramOptions(programOptions, &clock);
    if (!given.ok()) {
        std::fprintf(stderr, "korvane-uninstall: %s\n\n%s", given.message().c_str(), kHelp.c_str());
        return 2;
    }
    bool unattended = false;
    // Arguments are judged in order: --help answers at once, but an unknown argument before it is
    // reported first.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp.c_str(), stdout);
            return 0;
        }
        if (a != "--unattended") {
            return platform::UsageError("korvane-uninstall", platform::NotTakenText(a), kHelp);
        }
        unattended = true;
    }
    std::vector<std::string> drives;
    // A failure is handled differently below: the unattended run stops with status 1, while the
    // window tells it and goes on with the drives found.
    const Status listed = platform::ListDrives(&drives);
    // The texts in the language of the installation it is started from.
    std::error_code ec;
    // A given data root wins over the drive of the current folder. If that folder cannot be read,
    // DriveOf gets an empty path, not an exception.
    const std::string languageDrive = programOptions.dataRoot
                                          ? *programOptions.dataRoot
                                          : platform::DriveOf(drives, std::filesystem::current_path(ec).string());
    uint8_t code = setup::ReadInstallationLanguage(languageDrive, true /*olderFirst*/);
    // Done before the two ways part. The window reads the selected texts when it shows and again
    // when Finish runs.
    SelectLangue(code, LangueFillers());

    if (unattended) {
        // Qt gets only the program's name and keeps a reference to this count, so it must outlive
        // the application object.
        int qtArgc = 1;
        QCoreApplication core(qtArgc, argv);
        if (!listed.ok()) {
            std::fprintf(stderr, "korvane-uninstall: %s\n", listed.message().c_str());
            return 1;
        }
        const setup::TConsoleServices services(clock);
        return setup::RunUnattendedUninstall(
            drives, [](std::string_view l) { setup::PrintReportLine(stdout, l); },
            [](std::string_view l) { setup::PrintReportLine(stderr, l); });
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The message boxes' buttons follow the station's language.
    ui::FollowStationLanguage();
    QApplication::setApplicationName(QStringLiteral("Uninstall"));
    // Must exist before the window is used, since Finish takes its prompter from the current
    // services.
    setup::TWindowServices services(QStringLiteral("Uninstall"), clock);
    if (!listed.ok())
        services.prompter.Show(listed.message());
    setup::Tremoveform window(drives);
    window.show();
    // Finish and Cancel both close the window, and Qt by default ends exec when the last window
    // closes.
    return app.exec();
}
