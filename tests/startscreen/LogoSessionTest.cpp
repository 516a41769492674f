// The start screen's life: the main program's close request or its end ends it at once, Timer1 ends
// it when nobody asks, anything else on its socket does nothing, and one start screen per data folder.
#include "startscreen/LogoSession.h"
#include "platform/InstanceLock.h"
#include "platform/StartScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace korv::startscreen {
namespace {

namespace fs = std::filesystem;

void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "startscreen_tests";
        static char* argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until `done` or `ms` have passed; true when done.
bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class LogoSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // A name of its own per test and process: tests of several helpers run at once.
        name_ =
            platform::RuntimeFilePath("logo-test", std::to_string(getpid()) + "/" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove(name_);
    }
    void TearDown() override { fs::remove(name_); }

    std::unique_ptr<LogoSession> Make(int timer1Ms) {
        return std::make_unique<LogoSession>(name_, timer1Ms, [this](LogoEnd how) { ends_.push_back(how); });
    }

    // A peer on the socket that writes `pieces` one after the other, then leaves.
    void Send(const std::vector<QByteArray>& pieces) {
        QLocalSocket peer;
        peer.connectToServer(QString::fromStdString(name_));
        ASSERT_TRUE(peer.waitForConnected(5000)) << peer.errorString().toStdString();
        for (const QByteArray& piece : pieces) {
            // A start screen that hung up on a bad line makes the next piece fail: that is all right.
            peer.write(piece);
            peer.waitForBytesWritten(5000);
            QCoreApplication::processEvents();
        }
        peer.disconnectFromServer();
    }

    std::string name_;
    std::vector<LogoEnd> ends_;
};

TEST_F(LogoSessionTest, WhatAPeerSendsDecidesWhetherItEndsAtOnce) {
    const struct {
        const char* what;
        std::vector<QByteArray> pieces;
        LogoEnd end;
    } cases[] = {
        {"the close request", {"CLOSE\n"}, LogoEnd::CloseRequest},
        {"the request in pieces", {"CL", "OSE", "\n"}, LogoEnd::CloseRequest},
        {"another line first", {"HELLO\n", "CLOSE\n"}, LogoEnd::CloseRequest},
        {"nothing", {}, LogoEnd::TimeUp},
        {"lower case", {"close\n"}, LogoEnd::TimeUp},
        {"no line end", {"CLOSE"}, LogoEnd::TimeUp},
        {"more on the line", {"CLOSE NOW\n"}, LogoEnd::TimeUp},
        // Its tail, cut in pieces of the longest request, would read as the request itself.
        {"a long line", {QByteArray(192, 'C') + "CLOSE\n"}, LogoEnd::TimeUp},
        {"a long line in pieces", {QByteArray(192, 'C'), "CLOSE\n"}, LogoEnd::TimeUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ends_.clear();
        // Timer1 is long where the request must end it, short where only Timer1 may.
        auto session = Make(c.end == LogoEnd::CloseRequest ? 60000 : 800);
        ASSERT_TRUE(session->Listen().ok());
        session->Start();
        Send(c.pieces);
        ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 30000));
        RunUntil([] { return false; }, 100); // a second end would come now
        EXPECT_EQ(ends_, std::vector<LogoEnd>{c.end});
        // Ended, it frees its name for the next start screen.
        EXPECT_FALSE(session->listening());
        EXPECT_FALSE(platform::AskStartScreenToClose(name_));
    }
}

TEST_F(LogoSessionTest, EndsOnceWhenAskedTwiceAndAfterTimer1) {
    auto session = Make(300);
    ASSERT_TRUE(session->Listen().ok());
    session->Start();
    ASSERT_TRUE(platform::AskStartScreenToClose(name_));
    ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 30000));
    EXPECT_FALSE(platform::AskStartScreenToClose(name_));
    RunUntil([] { return false; }, 600); // past Timer1
    EXPECT_EQ(ends_, std::vector<LogoEnd>{LogoEnd::CloseRequest});
}

TEST_F(LogoSessionTest, EndsOnceTheMainProgramItWatchesIsGone) {
    // A main program that ended before its close request could reach the socket.
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the main program ends" : "the main program runs on");
        ends_.clear();
        const pid_t main = ::fork();
        ASSERT_GE(main, 0);
        if (main == 0) {
            ::pause();
            ::_exit(0);
        }
        auto session = Make(ends ? 60000 : 1500);
        ASSERT_TRUE(session->Listen().ok());
        session->Start();
        session->WatchMainProgram(static_cast<int>(main));
        // Not collected before the start screen ends: a parent that waits for the main program's
        // output to close before collecting it must not keep the start screen up.
        if (ends)
            ::kill(main, SIGKILL);
        ASSERT_TRUE(RunUntil([&] { return !ends_.empty(); }, 30000));
        EXPECT_EQ(ends_, std::vector<LogoEnd>{ends ? LogoEnd::MainGone : LogoEnd::TimeUp});
        ::kill(main, SIGKILL);
        ::waitpid(main, nullptr, 0);
    }
}

TEST_F(LogoSessionTest, OneStartScreenPerDataFolderAndNoneKeptOutByOneThatWasKilled) {
    // One that runs keeps its name: the newcomer is refused and the first is not disturbed.
    {
        auto first = Make(60000);
        ASSERT_TRUE(first->Listen().ok());
        first->Start();
        std::vector<LogoEnd> secondEnds;
        LogoSession second(name_, 60000, [&](LogoEnd how) { secondEnds.push_back(how); });
        const Status s = second.Listen();
        EXPECT_TRUE(s.IsBusy()) << s.ToString();
        EXPECT_FALSE(second.listening());
        RunUntil([] { return false; }, 200);
        EXPECT_TRUE(ends_.empty()) << "the newcomer's look ended the first";
        ASSERT_TRUE(platform::AskStartScreenToClose(name_));
        EXPECT_TRUE(RunUntil([&] { return !ends_.empty(); }, 30000));
        EXPECT_TRUE(secondEnds.empty());
    }
    // A socket file that nobody listens on any more, as a killed start screen leaves it.
    ends_.clear();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(name_.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, name_.c_str(), name_.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        ASSERT_EQ(::listen(fd, 1), 0);
        ::close(fd);
        ASSERT_TRUE(fs::exists(fs::symlink_status(name_)));
    }
    auto next = Make(60000);
    const Status s = next->Listen();
    ASSERT_TRUE(s.ok()) << s.ToString();
    next->Start();
    ASSERT_TRUE(platform::AskStartScreenToClose(name_));
    EXPECT_TRUE(RunUntil([&] { return !ends_.empty(); }, 30000));
    EXPECT_EQ(ends_, std::vector<LogoEnd>{LogoEnd::CloseRequest});
}

TEST_F(LogoSessionTest, ANameThatCannotBeListenedOnIsAnError) {
    LogoSession session("/nonexistent-folder-of-korvane/logo", 1000, [](LogoEnd) {});
    const Status s = session.Listen();
    EXPECT_TRUE(s.IsIOError()) << s.ToString();
    EXPECT_NE(s.message().find("/nonexistent-folder-of-korvane/logo"), std::string::npos) << s.ToString();
}

} // namespace
} // namespace korv::startscreen
