// logo: the start screen shown while the main program starts. It covers the screen with a picture
// of the desktop as it was and the logo in its middle, and ends when the main program of its data
// folder asks it to, or by itself after 30 s.
#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramOptions.h"
#include "platform/StartScreen.h"
#include "platform/TerminationSignals.h"
#include "startscreen/LogoLayout.h"
#include "startscreen/LogoSession.h"
#include "startscreen/forms/log.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace korv;

namespace {

const std::string kHelp = std::string("usage: logo ") + platform::kProgramOptionsUsage +
                          " [--main-pid PID]\n"
                          "\n"
                          "The start screen of the main program of the data folder KORV (of --data-root): it ends\n"
                          "when that main program asks it to close, or after 30 s (KORV_LOGO_CLOSE_MS milliseconds\n"
                          "when set). With --main-pid it also ends once that process is gone.\n"
                          "\n" +
                          platform::kProgramOptionsHelp;

void Notice(const std::string& text) {
    std::fprintf(stderr, "logo: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProgramOptions programOptions;
    if (Status s = platform::TakeProgramOptions(args, &programOptions); !s.ok()) {
        std::fprintf(stderr, "logo: %s\n\n%s", s.message().c_str(), kHelp.c_str());
        return 2;
    }
    int mainPid = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp.c_str(), stdout);
            return 0;
        }
        if (a != "--main-pid")
            return platform::UsageError("logo", platform::NotTakenText(a), kHelp);
        if (i + 1 >= args.size())
            return platform::UsageError("logo", "--main-pid needs a value", kHelp);
        const std::string& value = args[++i];
        char* end = nullptr;
        const long pid = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || pid <= 0 || pid > 0x7fffffff)
            return platform::UsageError("logo", "--main-pid " + value + " is no process number", kHelp);
        mainPid = static_cast<int>(pid);
    }

    int timer1Ms = 0;
    const char* setting = std::getenv(startscreen::kTimer1Setting);
    if (Status s =
            startscreen::Timer1Interval(setting ? std::optional<std::string_view>(setting) : std::nullopt, &timer1Ms);
        !s.ok()) {
        Notice(s.message());
        return 2;
    }

    // The start screen reads no clock; the options are installed as in every program, before the
    // application object, which needs a display: a refused one is said alike without one.
    platform::SystemClock clock;
    if (Status s = platform::ApplyProgramOptions(programOptions, &clock); !s.ok())
        return platform::UsageError("logo", s.message(), kHelp);

    // Another start screen of this data folder: refused before the application object as well. The
    // socket is only asked in a runtime folder that may be used; the session says why one may not.
    const std::string serverName = platform::StartScreenServerName();
    if (platform::CheckRuntimeFolder().ok())
        if (Status s = startscreen::NoOtherStartScreen(serverName); !s.ok()) {
            Notice(s.message());
            return 1;
        }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::string title = startscreen::ApplicationTitle(argc > 0 ? argv[0] : "logo");
    QApplication::setApplicationName(QString::fromLocal8Bit(title.c_str()));

    // Before the socket is there: a SIGTERM once it is must end the program cleanly, taking it away.
    platform::OnTerminationSignal([] { QCoreApplication::quit(); });
    startscreen::LogoSession session(serverName, timer1Ms, [](startscreen::LogoEnd) { QCoreApplication::quit(); });
    if (Status s = session.Listen(); s.IsBusy()) {
        Notice(s.message());
        return 1;
    } else if (!s.ok()) {
        // Shown all the same: it ends by itself.
        Notice(s.message() + "; the main program cannot close this start screen");
    }

    // The desktop as it is before the window covers it; none where the platform gives no picture.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        Notice("no screen");
        return 1;
    }
    const QPixmap desktop = screen->grabWindow(0);
    startscreen::TForm1 form(screen->geometry().size(), desktop);
    form.setWindowTitle(QString::fromLocal8Bit(title.c_str()));
    form.ShowMaximizedOn(screen->geometry());
    session.Start();
    if (mainPid > 0)
        session.WatchMainProgram(mainPid);
    return app.exec();
}
