// dunmere: the restore program. See kCommandHelp (restore/RestoreCommand.h).
#include "languages/LanguePacks.h"
#include "platform/Drives.h"
#include "platform/DurableFile.h"
#include "platform/Paths.h"
#include "platform/ProgramOptions.h"
#include "platform/Services.h"
#include "restore/RestoreCommand.h"
#include "restore/forms/Lang.h"
#include "restore/forms/RestorePrompter.h"
#include "restore/forms/restore.h"
#include "store/text/LangueTable.h"
#include "ui/ToolkitLanguage.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

using namespace korv;

namespace {

// Runs the wizard and returns Qt's exit code. The pages and the session live on this stack frame,
// so the callbacks that capture them by reference stay valid until exec() returns.
int RunWindows(int argc, char** argv, const platform::Clock& clock) {
    // Qt sees only the program's name, so it does not try to read the program's own options.
    // QApplication keeps a reference to this count, which therefore has to outlive it.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    // The message boxes' buttons follow the station's language.
    ui::FollowStationLanguage();
    QApplication::setApplicationName(QStringLiteral("Restore"));
    restore::TRestorePrompter prompter(QStringLiteral("Restore"));
    platform::StderrWaitReporter waits;
    platform::StderrNoticeSink notices;
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope scope(services);

    std::vector<std::string> drives;
    // A failed listing does not stop the wizard: the status is kept and its message shown once the
    // restore page is up.
    const Status listed = platform::ListDrives(&drives);
    restore::TRestoreSession session(drives);
    restore::TRestore_setting restorePage(session, [] { QApplication::quit(); });
    restore::TLangueForm languePage(LangueFillers(), [&] {
        // The page is filled only now, because its texts come from the language chosen on the page
        // before.
        restorePage.FormShow();
        restorePage.show();
        if (!listed.ok())
            prompter.Show(listed.message());
    });
    // Abort rejects the dialog and ends the program. Next merely hides it, which does not emit
    // rejected.
    QObject::connect(&languePage, &QDialog::rejected, &app, &QApplication::quit);
    languePage.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    // The restore keeps its staged files open until it syncs them.
    platform::RaiseOpenFileLimit();
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions options;
    if (const Status s = platform::TakeProgramOptions(args, &options); !s.ok()) {
        std::fprintf(stderr, "dunmere: %s\n\n%s", s.message().c_str(), restore::kCommandHelp);
        return 2;
    }
    platform::SystemClock clock;
    // Applied before the wizard and the command part ways, so both work with the same clock and
    // options.
    if (const Status s = platform::ApplyProgramOptions(options, &clock); !s.ok())
        return platform::UsageError("dunmere", s.message(), restore::kCommandHelp);
    restore::TCommand command;
    if (const Status s = restore::ParseCommand(args, &command); !s.ok()) {
        std::fprintf(stderr, "dunmere: %s\n\n%s", s.message().c_str(), restore::kCommandHelp);
        return 2;
    }
    if (command.help) {
        std::fputs(restore::kCommandHelp, stdout);
        return 0;
    }
    // Nothing to restore, finish or undo was named, so the wizard runs.
    if (!command.Given())
        return RunWindows(argc, argv, clock);

    platform::StderrPrompter prompter;
    platform::StderrWaitReporter waits;
    platform::StderrNoticeSink notices;
    const platform::Services services{&clock, &prompter, &waits, &notices};
    platform::ServicesScope scope(services);
    uint8_t code = 1;
    // RunCommand gets *CurrentLangue(), so a language is selected before that call; code 1 is
    // English in the language page's table.
    SelectLangue(code, LangueFillers());
    // ParseCommand leaves the drive empty; it is filled here, after the program options were
    // applied.
    command.drive = platform::DataRootDir();
    // The log goes to standard output and refusals to standard error, so the log can be redirected
    // by itself.
    return restore::RunCommand(
        command, *CurrentLangue(), [](const std::string& l) { std::printf("%s\n", l.c_str()); },
        [](const std::string& l) { std::fprintf(stderr, "dunmere: %s\n", l.c_str()); });
}
