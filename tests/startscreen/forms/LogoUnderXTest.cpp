// The program logo under Xvfb: it shows over the desktop, ends at once at the close request of its
// own data folder and by itself when Timer1 runs out; korvane starts it for its data folder and
// closes it. The Screenshots case writes build/screenshots/logo-*.png.
#include "platform/Paths.h"
#include "platform/StartScreen.h"
#include "startscreen/LogoLayout.h"
#include "startscreen/forms/log.h"
#include "tests/startscreen/forms/StartScreenGui.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TempDataRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The processes of the program `logo` started for the data root `root`, from their command lines.
std::vector<int> LogosOf(const std::string& root) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string a; std::getline(in, a, '\0');)
            args.push_back(a);
        if (args.size() >= 3 && fs::path(args[0]).filename() == "logo" && args[1] == "--data-root" && args[2] == root)
            pids.push_back(std::stoi(pid));
    }
    return pids;
}

bool Runs(int pid) {
    // A zombie still has its /proc entry: look at its state.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class LogoUnderX : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("startscreen_forms_tests"); }
    void SetUp() override {
        TempDataRoot::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
        unsetenv(startscreen::kTimer1Setting);
        socket_ = platform::StartScreenServerName(root_ + "/KORV");
    }
    void TearDown() override {
        unsetenv(startscreen::kTimer1Setting);
        TempDataRoot::TearDown();
    }
    bool Listening() const { return fs::exists(fs::symlink_status(socket_)); }

    std::string socket_;
};

TEST_F(LogoUnderX, EndsAtOnceAtTheCloseRequestOfItsDataFolder) {
    // Only the request can end it within this test.
    setenv(startscreen::kTimer1Setting, "600000", 1);
    test::ChildProgram logo;
    ASSERT_TRUE(logo.Start(KORV_LOGO_PROGRAM, {"--data-root", root_}));
    ASSERT_TRUE(WaitFor([&] { return Listening(); }, 20000)) << logo.err();

    // The request of another data folder finds nobody, and this start screen stays.
    const std::string other = test::MakeTempDir("logo-other");
    EXPECT_FALSE(platform::AskStartScreenToClose(platform::StartScreenServerName(other + "/KORV")));
    test::RemoveTree(other);
    EXPECT_TRUE(logo.Signal(0)) << "ended without its request";

    ASSERT_TRUE(platform::AskStartScreenToClose(socket_));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(logo.Finish(20000), 0) << logo.err();
    const qint64 took = clock.elapsed();
    RecordProperty("close_to_exit_ms", std::to_string(took));
    std::printf("logo ended %lld ms after the close request\n", static_cast<long long>(took));
    EXPECT_FALSE(Listening()) << "its socket was left behind";
}

// Stopped by its process id, as a session's end does: it ends cleanly and frees its name.
TEST_F(LogoUnderX, EndsAtSigtermAndLeavesNoSocket) {
    setenv(startscreen::kTimer1Setting, "600000", 1);
    test::ChildProgram logo;
    ASSERT_TRUE(logo.Start(KORV_LOGO_PROGRAM, {"--data-root", root_}));
    ASSERT_TRUE(WaitFor([&] { return Listening(); }, 20000)) << logo.err();
    ASSERT_TRUE(logo.Signal(SIGTERM));
    EXPECT_EQ(logo.Finish(20000), 0) << logo.err();
    EXPECT_FALSE(Listening()) << "its socket was left behind";
}

TEST_F(LogoUnderX, EndsByItselfWhenNobodyClosesIt) {
    setenv(startscreen::kTimer1Setting, "1500", 1);
    test::ChildProgram logo;
    ASSERT_TRUE(logo.Start(KORV_LOGO_PROGRAM, {"--data-root", root_}));
    ASSERT_TRUE(WaitFor([&] { return Listening(); }, 20000)) << logo.err();
    EXPECT_EQ(logo.Finish(60000), 0) << logo.err();
    EXPECT_FALSE(Listening());
}

// Refused before it shows anything or takes its data folder's name, with the reason.
TEST_F(LogoUnderX, BadSettingsAndArgumentsAreRefused) {
    const struct {
        const char* timer1;
        std::vector<std::string> extra;
        const char* named;
    } cases[] = {
        {"soon", {}, "KORV_LOGO_CLOSE_MS"},
        {"0", {}, "KORV_LOGO_CLOSE_MS"},
        {nullptr, {"--fast"}, "--fast"},
        {nullptr, {"--now", "yesterday"}, "--now"},
        {nullptr, {"--data-root", "/elsewhere"}, "--data-root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        if (c.timer1)
            setenv(startscreen::kTimer1Setting, c.timer1, 1);
        else
            unsetenv(startscreen::kTimer1Setting);
        std::vector<std::string> args = {"--data-root", root_};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        test::ChildProgram logo;
        ASSERT_TRUE(logo.Start(KORV_LOGO_PROGRAM, args));
        EXPECT_EQ(logo.Finish(20000), 2);
        EXPECT_NE(logo.err().find(c.named), std::string::npos) << logo.err();
        EXPECT_FALSE(Listening());
    }
}

// korvane starts the start screen lying beside it, told its data folder, and asks it to close once
// its main window is made.
TEST_F(LogoUnderX, KorvaneStartsItForItsDataFolderAndClosesIt) {
    // Installed side by side, as the deliverables are; in the build folder they lie apart.
    const std::string install = test::MakeTempDir("korv-install");
    for (const char* program : {KORV_KORVANE_PROGRAM, KORV_LOGO_PROGRAM}) {
        const fs::path to = fs::path(install) / fs::path(program).filename();
        std::error_code ec;
        fs::create_hard_link(program, to, ec);
        if (ec)
            fs::copy_file(program, to, ec);
        ASSERT_FALSE(ec) << program << ": " << ec.message();
    }
    const std::string station = test::MakeTempDir("korv-station");
    setenv("KORV_STATION_DIR", station.c_str(), 1);
    setenv("KORV_NOW", "2006-12-15T10:30:00", 1);
    // Only the request can end it within this test.
    setenv(startscreen::kTimer1Setting, "600000", 1);
    WriteDataFile("LOGO.VLT", "");

    test::ChildProgram korvane;
    ASSERT_TRUE(korvane.Start(install + "/korvane", {"--data-root", root_, "--computer", "STATION1"}));
    ASSERT_TRUE(WaitFor([&] { return Listening(); }, 30000)) << korvane.err();
    const std::vector<int> logos = LogosOf(root_);
    ASSERT_EQ(logos.size(), 1u) << "no logo started for " << root_;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(logos[0]) + "/exe").parent_path(), fs::path(install));

    // The start screen stops listening as it takes the request, then ends.
    ASSERT_TRUE(WaitFor([&] { return !Listening(); }, 60000)) << "korvane did not close its start screen";
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitFor([&] { return !Runs(logos[0]); }, 20000)) << "the start screen stayed after the request";
    std::printf("logo ended %lld ms after korvane's close request\n", static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(korvane.Signal(0)) << "korvane ended: " << korvane.err();
    ASSERT_TRUE(korvane.Signal(SIGTERM));
    EXPECT_EQ(korvane.Finish(30000), 0) << korvane.err();

    unsetenv("KORV_STATION_DIR");
    unsetenv("KORV_NOW");
    test::RemoveTree(station);
    test::RemoveTree(install);
}

// A desktop: a coloured background with a few labelled tiles, a window-like panel and a bar.
class FakeDesktop : public QWidget {
public:
    FakeDesktop() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(40, 90, 70));
        sky.setColorAt(1, QColor(20, 50, 40));
        p.fillRect(rect(), sky);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        const char* names[] = {"Home", "Documents", "Receiver", "Reports", "Trash"};
        for (int i = 0; i < 5; ++i) {
            const QRect tile(24, 24 + i * 96, 64, 56);
            p.fillRect(tile, QColor(230, 200, 90));
            p.setPen(Qt::white);
            p.drawText(QRect(tile.left() - 16, tile.bottom() + 4, 96, 18), Qt::AlignCenter, names[i]);
        }
        const QRect window(620, 420, 380, 250);
        p.fillRect(window, QColor(245, 245, 245));
        p.fillRect(window.left(), window.top(), window.width(), 24, QColor(60, 60, 120));
        p.setPen(Qt::white);
        p.drawText(window.adjusted(8, 0, 0, 0).topLeft() + QPoint(0, 17), QStringLiteral("Notes - text editor"));
        p.setPen(Qt::black);
        for (int i = 0; i < 8; ++i)
            p.drawText(window.left() + 10, window.top() + 48 + i * 24,
                       QStringLiteral("Line %1 of a text being read").arg(i + 1));
        p.fillRect(0, height() - 30, width(), 30, QColor(30, 30, 30));
        p.setPen(Qt::white);
        p.drawText(QRect(width() - 120, height() - 30, 110, 30), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("10:30"));
    }
};

class Screenshots : public LogoUnderX {
protected:
    static void Save(const QImage& picture, const char* name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        ASSERT_TRUE(picture.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name;
    }
    static QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
};

TEST_F(Screenshots, TheStartScreenOverADesktop) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->geometry().size();
    FakeDesktop desktop;
    desktop.setGeometry(screen->geometry());
    desktop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
    QImage before;
    // The desktop as the X server holds it, once it is drawn.
    ASSERT_TRUE(WaitFor(
        [&] {
            before = Screen();
            return before.pixelColor(size.width() - 5, size.height() - 5) == QColor(30, 30, 30);
        },
        10000));
    Save(before, "logo-desktop-before.png");

    setenv(startscreen::kTimer1Setting, "600000", 1);
    test::ChildProgram logo;
    ASSERT_TRUE(logo.Start(KORV_LOGO_PROGRAM, {"--data-root", root_}));
    ASSERT_TRUE(WaitFor([&] { return Listening(); }, 20000)) << logo.err();
    // The whole screen: the frozen desktop with the logo centred, nothing else.
    const QImage expected = test::ExpectedStartScreen(size, before);
    QImage shown;
    WaitFor(
        [&] {
            shown = Screen();
            return test::DifferentPixels(shown, expected) == 0;
        },
        20000);
    Save(shown, "logo-over-desktop.png");
    EXPECT_EQ(test::DifferentPixels(shown, expected), 0);

    ASSERT_TRUE(platform::AskStartScreenToClose(socket_));
    EXPECT_EQ(logo.Finish(20000), 0) << logo.err();
    EXPECT_TRUE(WaitFor([&] { return test::DifferentPixels(Screen(), before) == 0; }, 10000))
        << "the start screen stayed on the screen";
}

// Where no picture of the desktop can be taken, the window's own sky blue.
TEST_F(Screenshots, TheStartScreenWithoutADesktopPicture) {
    QScreen* screen = QGuiApplication::primaryScreen();
    startscreen::TForm1 form(screen->geometry().size(), QPixmap());
    form.ShowMaximizedOn(screen->geometry());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage shown = form.grab().toImage();
    Save(shown, "logo-no-desktop-picture.png");
    EXPECT_EQ(test::DifferentPixels(shown, test::ExpectedStartScreen(screen->geometry().size(), QImage())), 0);
}

} // namespace
} // namespace korv
