// korvane-setup: the installer. See kHelp.
#include "languages/LanguePacks.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "platform/ProgramOptions.h"
#include "setup/SetupWizard.h"
#include "setup/UnattendedSetup.h"
#include "setup/forms/SetupServices.h"
#include "setup/forms/Win.h"
#include "ui/ToolkitLanguage.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace korv;

namespace {

// The shared options' usage and help come from the platform code, so both command lines above show
// the same text for them.
const std::string kHelp =
    std::string("usage: korvane-setup [--setup-folder DIR] ") + platform::kProgramOptionsUsage +
    "\n"
    "       korvane-setup --install --drive DRIVE --application korvane|korv --type new|korv8|korv10|korvane\n"
    "                     [--language CODE] [--launch] [--run-at-logon on|off] [--setup-folder DIR]\n"
    "                     " +
    platform::kProgramOptionsUsage +
    "\n"
    "\n"
    "The installer: it installs the station from the setup folder DIR (the folder that holds KORV/;\n"
    "default: the current folder) onto a drive, DRIVE/KORV, or updates the installation there, and\n"
    "makes the desktop and menu shortcuts. The drives are those of KORV_DRIVES, else drives.txt of\n"
    "the station folder, else the mounted disks and the home folder.\n"
    "\n"
    "Without --install it is the wizard. With --install it does the same without windows: the\n"
    "application (korvane, or korv for KORV 10), the type (new; an update from KORV 8, KORV 10, or an\n"
    "older Korvane), the language of its texts (a language code, default that of an installation on\n"
    "the data root when one is given, else on the setup folder's drive), --launch starts the installed\n"
    "program at the end, --run-at-logon writes (on) or removes (off) its run-at-logon entry. Exit\n"
    "status: 0 installed with every file copied and every shortcut made; 1 refused, or a file not\n"
    "copied or backed up (the drive and an earlier installation are then as they were), or a shortcut\n"
    "not made (said on standard error); 2 bad usage.\n"
    "\n" +
    platform::kProgramOptionsHelp;

// Returns the status for bad usage, so that main can print the reason and leave in one statement.
int Usage(const std::string& what) {
    std::fprintf(stderr, "korvane-setup: %s\n\n%s", what.c_str(), kHelp.c_str());
    return 2;
}

} // namespace

// Works in three stages: the shared program options, then the installer's own, then either the run
// without windows or the wizard. Bad options are refused before any installation work starts.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    // The loop below refuses each argument it does not know, so the shared options have to be
    // taken out of args first.
    if (const Status s = platform::TakeProgramOptions(args, &programOptions); !s.ok())
        return Usage(s.message());
    platform::SystemClock clock;
    if (const Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok())
        return Usage(s.message());
    bool install = false, launch = false;
    std::optional<std::string> setupFolder, drive, application, type, language, runAtLogon;
    // Flags are noted and skip to the next argument. An option with a value only picks its target
    // here, and the end of the loop reads the value for all of them. A repeated option keeps its
    // last value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string>* target = nullptr;
        // Answered at once, so nothing after it is checked; a bad argument before it is still
        // reported instead.
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp.c_str(), stdout);
            return 0;
        } else if (a == "--install") {
            install = true;
            continue;
        } else if (a == "--launch") {
            launch = true;
            continue;
        } else if (a == "--setup-folder") {
            target = &setupFolder;
        } else if (a == "--drive") {
            target = &drive;
        } else if (a == "--application") {
            target = &application;
        } else if (a == "--type") {
            target = &type;
        } else if (a == "--language") {
            target = &language;
        } else if (a == "--run-at-logon") {
            target = &runAtLogon;
        }
        // The flags have already gone on to the next argument, so no target means an unknown one.
        if (!target)
            return Usage(platform::NotTakenText(a));
        // With --drive as the last of three arguments, i is 2 and i + 1 is 3, the size, so there
        // is no value to read. Otherwise the next argument is taken as it stands, even one that
        // starts with dashes.
        if (i + 1 >= args.size())
            return Usage(a + " needs a value");
        *target = args[++i];
    }
    // With an error code current_path does not throw; if it fails, the folder is an empty path.
    std::error_code ec;
    const std::string folder = setupFolder ? *setupFolder : std::filesystem::current_path(ec).string();
    std::vector<std::string> drives;
    // The status is kept for later, because a message box can only be shown once the application
    // and its services exist.
    const Status listed = platform::ListDrives(&drives);
    // The first language is that of the installation on the data root when given, else on the
    // setup folder's drive.
    const std::string languageDrive =
        programOptions.dataRoot ? *programOptions.dataRoot : platform::DriveOf(drives, folder);

    if (install) {
        setup::TUnattendedInstall r;
        r.setupFolder = folder;
        r.languageDrive = languageDrive;
        // A missing option is parsed as an empty text. Whatever parses to None is refused below,
        // so both options must be given.
        r.app = setup::ParseApplication(application.value_or(""));
        r.type = setup::ParseInstallType(type.value_or(""));
        r.launch = launch;
        r.packs = LangueFillers();
        // The order matters: the option must be present before it is read, and not empty before
        // front() looks at its first character.
        if (!drive || drive->empty() || drive->front() != '/' || !platform::CanEnterFolder(*drive))
            return Usage("--drive must name an existing folder by its absolute path");
        r.drive = *drive;
        if (r.app == setup::Application::None)
            return Usage("--application must be korvane or korv");
        if (r.type == setup::InstallType::None)
            return Usage("--type must be new, korv8, korv10 or korvane");
        if (language) {
            char* end = nullptr;
            const long code = std::strtol(language->c_str(), &end, 10);
            // The whole text must be a number that fits in a uint8_t. For 12a, end stops at the a
            // and the code is refused; 300 is above 255. An empty text would leave end at the
            // terminator with code 0, hence its own test.
            if (language->empty() || *end != '\0' || code < 0 || code > 255)
                return Usage("--language takes a language code (1 English, 2 French, ...)");
            r.language = static_cast<uint8_t>(code);
        }
        // Without the option r.runAtLogon is not assigned, which keeps "not asked" apart from
        // "off".
        if (runAtLogon) {
            if (*runAtLogon != "on" && *runAtLogon != "off")
                return Usage("--run-at-logon takes on or off");
            r.runAtLogon = *runAtLogon == "on";
        }
        // Processes are started and the shell folders read through Qt.
        int qtArgc = 1;
        QCoreApplication core(qtArgc, argv);
        const setup::TConsoleServices services(clock);
        return setup::RunUnattendedInstall(
            r, [](std::string_view l) { setup::PrintReportLine(stdout, l); },
            [](std::string_view l) { setup::PrintReportLine(stderr, l); });
    }
    // Reached only without --install. These options would have no effect on the wizard, so they
    // are refused rather than silently ignored.
    if (drive || application || type || language || runAtLogon || launch)
        return Usage("--drive, --application, --type, --language, --run-at-logon and --launch go with --install");

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The message boxes' buttons follow the station's language.
    ui::FollowStationLanguage();
    QApplication::setApplicationName(QStringLiteral("Installer Korvane"));
    // Made before the wizard and the window and so destroyed after them: the window's Go takes its
    // prompter from the current services.
    setup::TWindowServices services(QStringLiteral("Installer Korvane"), clock);

    setup::TSetupWizard::Options options;
    options.setupFolder = folder;
    options.programFolder = platform::ExecutableFolder();
    options.drives = drives;
    options.languageDrive = languageDrive;
    options.packs = LangueFillers();
    // The window keeps a reference to the wizard, so the wizard is made first and goes last.
    setup::TSetupWizard wizard(std::move(options));
    setup::TMainForm backdrop(wizard);
    // Connected before Start, so that no end can be missed; quit makes exec return and the program
    // leave.
    QObject::connect(&backdrop, &setup::TMainForm::Ended, &app, &QCoreApplication::quit);
    // Told before the backdrop appears. The wizard then goes on with the drives that were found.
    if (!listed.ok())
        services.prompter.Show(listed.message());
    backdrop.Start();
    return app.exec();
}
