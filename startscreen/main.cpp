// logo: the start screen shown while the main program starts. It covers the screen with a picture
// of the desktop as it was and the logo in its middle, and ends when the main program of its data
// folder asks it to, or by itself after 30 s.
#include "platform/Paths.h"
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

const char kHelp[] =
    "usage: logo [--data-root DIR]\n"
    "\n"
    "The start screen of the main program of the data folder DIR/KORV (--data-root, else KORV_DATA_ROOT,\n"
    "else the current folder): it ends when that main program asks it to close, or after 30 s\n"
    "(KORV_LOGO_CLOSE_MS milliseconds when set).\n";

void Notice(const std::string& text) {
    std::fprintf(stderr, "logo: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<std::string> root;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (args[i] != "--data-root" || i + 1 >= args.size()) {
            std::fprintf(stderr, "logo: bad argument %s\n\n%s", args[i].c_str(), kHelp);
            return 2;
        }
        root = args[++i];
    }
    int timer1Ms = 0;
    const char* setting = std::getenv(startscreen::kTimer1Setting);
    if (Status s =
            startscreen::Timer1Interval(setting ? std::optional<std::string_view>(setting) : std::nullopt, &timer1Ms);
        !s.ok()) {
        Notice(s.message());
        return 2;
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const std::string title = startscreen::ApplicationTitle(argc > 0 ? argv[0] : "logo");
    QApplication::setApplicationName(QString::fromLocal8Bit(title.c_str()));
    platform::InitDataRoot(root);

    startscreen::LogoSession session(platform::StartScreenServerName(), timer1Ms,
                                     [](startscreen::LogoEnd) { QCoreApplication::quit(); });
    if (Status s = session.Listen(); s.IsBusy()) {
        Notice(s.message());
        return 1;
    } else if (!s.ok()) {
        // Shown all the same: it ends by itself.
        Notice(s.message() + "; the main program cannot close this start screen");
    }
    platform::OnTerminationSignal([] { QCoreApplication::quit(); });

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
    return app.exec();
}
