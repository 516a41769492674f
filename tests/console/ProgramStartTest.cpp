// The main program's start: the data folder made ready, the outside programs, the start key "6", the
// one-copy rule; and korvane itself started twice on one data folder.
#include "console/ProgramStart.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/StartScreen.h"
#include "store/base/LockFiles.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/StationChild.h"
#include "tests/util/station/StationFixture.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

class ProgramStartTest : public test::StationFixture {
protected:
    bool WaitForFile(const std::string& path, int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (fs::exists(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fs::exists(path);
    }
};

TEST_F(ProgramStartTest, DataFolderCityFileAndOutsidePrograms) {
    const struct {
        bool companion;
        bool oldCity;
        bool accounts;
        bool accountProgram;
        bool logo;
        bool oldCityAfter;
        bool started;
        std::vector<std::string> notices;
    } cases[] = {
        {false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"KV103.EXE: no such program (started when CLIENT.MDC is missing)"}},
        {true, true, true, false, false, false, false, {}},
        {false, true, true, false, false, true, false, {}},
        {true, false, true, false, false, false, false, {}},
        {false, false, false, true, false, false, true, {}},
        {false, false, true, true, false, false, false, {}},
        {false, false, true, false, true, false, false, {"logo: no such program"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        fs::remove_all(root_ + "/KORV");
        const std::string marker = root_ + "/kv103-ran";
        fs::remove(marker);
        auto put = [&](const char* name, bool on) {
            if (on) {
                fs::create_directories(root_ + "/KORV");
                WriteDataFile(name, "x");
            }
        };
        put("CITY.MDA", c.companion);
        put("CITY.DAT", c.oldCity);
        put("CLIENT.MDC", c.accounts);
        put("LOGO.VLT", c.logo);
        if (c.accountProgram) {
            WriteDataFile("KV103.EXE", "#!/bin/sh\ntouch '" + marker + "'\n");
            fs::permissions(platform::DataPath("KV103.EXE"), fs::perms::owner_all);
        }
        std::vector<std::string> notices;
        const TProgramStart r = PrepareDataFolder([&](std::string_view n) {
            // The path before the program's name is the test's own folder.
            std::string text(n);
            notices.push_back(text.substr(text.rfind('/') + 1));
        });
        EXPECT_TRUE(fs::is_directory(root_ + "/KORV"));
        EXPECT_EQ(fs::exists(platform::DataPath("CITY.DAT")), c.oldCityAfter);
        EXPECT_EQ(fs::exists(platform::DataPath("CITY.MDA")), c.companion);
        EXPECT_EQ(r.accountProgramStarted, c.started);
        EXPECT_FALSE(r.startScreenStarted);
        EXPECT_EQ(notices, c.notices);
        if (c.started) {
            EXPECT_TRUE(WaitForFile(marker, 5000)) << "KV103.EXE did not run";
        }
    }
}

// The folder holds operators' password hashes and subscribers' codes: it is made for the
// station's users, never for everyone.
TEST_F(ProgramStartTest, TheDataFolderIsMadeForTheStationsUsersOnly) {
    fs::remove_all(root_ + "/KORV");
    const mode_t previous = ::umask(0);
    PrepareDataFolder([](std::string_view) {});
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat((root_ + "/KORV").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0770u);
}

TEST_F(ProgramStartTest, StartKeyHeldOnlyByAnotherComputer) {
    TLockEntry holder;
    EXPECT_FALSE(IsStartKeyHeld(&holder));
    // This computer's own stale entry is freed by the look itself.
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, kLockKeyStart, TLockOwner::Station()));
    EXPECT_FALSE(IsStartKeyHeld(&holder));
    EXPECT_FALSE(IsLockHeld(kGeneralLockFile, kLockKeyStart));
    std::vector<TLockEntry> entries;
    ReadLockTable(kGeneralLockFile, &entries);
    for (const auto& e : entries)
        EXPECT_TRUE(e.IsFree());

    LockAsOther(kGeneralLockFile, kLockKeyStart);
    ASSERT_TRUE(IsStartKeyHeld(&holder));
    EXPECT_EQ(holder.computerName, "STATION2");
    EXPECT_EQ(StartKeyHolderText(holder), "Operator number: 0 has exit from Korvane abnormally on another computer.\n"
                                          "The computer name is: STATION2");
}

TEST_F(ProgramStartTest, OneCopyPerDataFolderAndComputer) {
    platform::InstanceLock first;
    ASSERT_TRUE(first.Acquire("korvane", "/data/KORV\nA").ok());
    {
        platform::InstanceLock second;
        const Status s = second.Acquire("korvane", "/data/KORV\nA");
        EXPECT_TRUE(s.IsBusy()) << s.ToString();
        EXPECT_FALSE(second.held());
        platform::InstanceLock otherFolder;
        EXPECT_TRUE(otherFolder.Acquire("korvane", "/elsewhere/KORV\nA").ok());
        platform::InstanceLock otherStation;
        EXPECT_TRUE(otherStation.Acquire("korvane", "/data/KORV\nB").ok());
        platform::InstanceLock otherProgram;
        EXPECT_TRUE(otherProgram.Acquire("kvreceiver", "/data/KORV\nA").ok());
    }
    // The refused copy changed nothing of the holder's file.
    std::ifstream in(platform::InstanceLock::LockPath("korvane", "/data/KORV\nA"));
    std::string pid;
    std::getline(in, pid);
    EXPECT_EQ(pid, std::to_string(getpid()));
}

// korvane itself: a first start on an empty root, a second copy refused, the first undisturbed.
class KorvaneProcessTest : public test::StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KORV_NOW", "2006-12-15T10:30:00", 1);
    }
    void TearDown() override {
        unsetenv("KORV_NOW");
        StationFixture::TearDown();
    }
    static std::string Korvane() { return std::string(KORV_CONSOLE_DIR) + "/korvane"; }
};

TEST_F(KorvaneProcessTest, SecondCopyIsRefusedAndTheFirstGoesOn) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "console_tests";
        static char* argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
    fs::remove_all(root_ + "/KORV");
    // The start screen: the first copy asks it to close once its main window has been made.
    QLocalServer startScreen;
    ASSERT_TRUE(startScreen.listen(QString::fromStdString(platform::StartScreenServerName())));

    const std::vector<std::string> args = {"--data-root", root_, "--computer", test::kStation};
    test::ChildProgram first;
    ASSERT_TRUE(first.Start(Korvane(), args));
    ASSERT_TRUE(startScreen.waitForNewConnection(15000)) << first.err();
    QLocalSocket* request = startScreen.nextPendingConnection();
    ASSERT_NE(request, nullptr);
    while (request->bytesAvailable() < 6 && request->waitForReadyRead(5000)) {
    }
    EXPECT_EQ(request->readAll().toStdString(), platform::kStartScreenCloseRequest);

    // The first start made the data folder and the default configuration.
    EXPECT_TRUE(fs::is_directory(root_ + "/KORV"));
    EXPECT_EQ(fs::file_size(platform::DataPath("KVCIE.DTA")), 1925u);
    EXPECT_EQ(fs::file_size(platform::DataPath("KVCONFIG.DTA")), 1925u);
    // A key of this station, as the first copy's logged-in operator holds it.
    ASSERT_TRUE(AcquireLock(kUserLockFile, "1", TLockOwner{1}));

    // The second copy is refused in this session and in another user's (another runtime folder):
    // one computer name on one data folder is one workstation.
    const std::string otherRuntime = root_ + "/other-user-runtime";
    fs::create_directories(otherRuntime);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string ownRuntime = runtime ? runtime : "";
    for (const bool otherUser : {false, true}) {
        SCOPED_TRACE(otherUser ? "another runtime folder" : "the same session");
        if (otherUser)
            setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
        test::ChildProgram second;
        const bool started = second.Start(Korvane(), args);
        if (ownRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", ownRuntime.c_str(), 1);
        ASSERT_TRUE(started);
        EXPECT_EQ(second.Finish(15000), 0) << second.err();
        EXPECT_NE(second.err().find("You already have a Korvane programm running on this system."), std::string::npos)
            << second.err();
        EXPECT_EQ(second.err().find("KV103.EXE"), std::string::npos) << "the refused copy started something";
    }

    // The first is not disturbed: still running, the key still there.
    EXPECT_TRUE(first.Signal(0));
    std::vector<TLockEntry> entries;
    ReadLockTable(kUserLockFile, &entries);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].key, "1");
    EXPECT_EQ(entries[0].computerName, test::kStation);

    // Told to end, it stores the exit event.
    ASSERT_TRUE(first.Signal(SIGTERM));
    EXPECT_EQ(first.Finish(15000), 0) << first.err();
    const auto events = StoredEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].account.str(), "0");
    EXPECT_EQ(events[0].text.str(), "          Exit");
}

// korvane frees the entries this computer left when it last stopped only as its first program: an
// entry of another program of this computer that runs (a receiver holding an account) is kept.
TEST_F(KorvaneProcessTest, TheStartFreesThisComputersStaleEntriesOnlyAsItsFirstProgram) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "console_tests";
        static char* argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
    QLocalServer startScreen;
    ASSERT_TRUE(startScreen.listen(QString::fromStdString(platform::StartScreenServerName())));
    const std::vector<std::string> args = {"--data-root", root_, "--computer", test::kStation};
    auto keys = [] {
        std::vector<TLockEntry> entries;
        ReadLockTable(kClientLockFile, &entries);
        std::vector<std::string> held;
        for (const TLockEntry& e : entries)
            if (!e.IsFree())
                held.push_back(e.computerName + ":" + e.key);
        return held;
    };
    for (const bool otherProgramRuns : {true, false}) {
        SCOPED_TRACE(otherProgramRuns ? "another program of this computer runs" : "alone");
        test::StationChild receiver;
        if (otherProgramRuns)
            ASSERT_TRUE(receiver.Start(test::kStation,
                                       [] { return AcquireLock(kClientLockFile, "12", TLockOwner::Station()); }));
        else
            ASSERT_TRUE(AcquireLock(kClientLockFile, "12", TLockOwner::Station())); // left by a stop

        test::ChildProgram korvane;
        ASSERT_TRUE(korvane.Start(Korvane(), args));
        ASSERT_TRUE(startScreen.waitForNewConnection(15000)) << korvane.err();
        delete startScreen.nextPendingConnection();
        EXPECT_EQ(keys(), otherProgramRuns ? std::vector<std::string>{std::string(test::kStation) + ":12"}
                                           : std::vector<std::string>{});
        ASSERT_TRUE(korvane.Signal(SIGTERM));
        EXPECT_EQ(korvane.Finish(15000), 0) << korvane.err();
        receiver.Kill();
        ReleaseStationLocks(kClientLockFile);
    }
}

} // namespace
} // namespace korv
