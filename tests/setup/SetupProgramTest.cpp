// The setup programs as an operator runs them: korvane-setup and korvane-uninstall from the setup
// folder the build makes, on a temporary drive and desktop session, with the installed korvane.
#include "platform/Presence.h"
#include "tests/setup/SetupFixture.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/DesktopEntry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>

namespace korv::setup::test {
namespace {

using Words = std::vector<std::string>;
using korv::test::RunProgram;
using korv::test::RunResult;

constexpr const char* kComputer = "SETUPTEST";

class SetupProgramTest : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        station_ = dir_ + "/station";
        fs::create_directories(station_);
        // What the programs started here inherit.
        setenv("KORV_DRIVES", drive_.c_str(), 1);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        setenv("KORV_COMPUTER_NAME", kComputer, 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override {
        for (const char* v : {"KORV_DRIVES", "KORV_STATION_DIR", "KORV_COMPUTER_NAME"})
            unsetenv(v);
        SetupFixture::TearDown();
    }

    static std::string SetupFolder() { return KORV_SETUP_FOLDER; }
    RunResult Setup(Words args) {
        args.insert(args.begin(), {"--install", "--setup-folder", SetupFolder(), "--drive", drive_});
        return RunProgram(SetupFolder() + "/korvane-setup", args);
    }
    RunResult Uninstall() { return RunProgram(drive_ + "/KORV/korvane-uninstall", {"--unattended"}); }

    // The data files of the installation (not its programs) and their bytes.
    std::map<std::string, std::string> DataFiles() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(drive_ + "/KORV")) {
            const std::string name = fs::relative(e.path(), drive_ + "/KORV").string();
            if (e.is_regular_file() && (e.status().permissions() & fs::perms::owner_exec) == fs::perms::none)
                files[name] = Read(e.path().string());
        }
        return files;
    }

    // Starts the program of a desktop entry as a desktop does: its Exec line in its Path folder.
    void StartEntry(korv::test::ChildProgram* child, const std::string& entryFile) {
        const auto entry = korv::test::ReadDesktopEntry(entryFile);
        ASSERT_TRUE(entry) << entryFile;
        const auto exec = korv::test::SplitExec(entry->at("Exec"));
        ASSERT_TRUE(exec && !exec->empty()) << entry->at("Exec");
        Words args{"-c", "cd \"$0\" && exec \"$@\"", entry->at("Path")};
        args.insert(args.end(), exec->begin(), exec->end());
        ASSERT_TRUE(child->Start("/bin/sh", args));
    }

    bool WaitForPresence(platform::PresenceState state) {
        platform::InitDataRoot(drive_);
        for (int i = 0; i < 1000; ++i) {
            if (platform::ComputerPresence(kComputer) == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }

    std::string station_;
};

TEST_F(SetupProgramTest, SetupFolderLayout) {
    for (const char* f :
         {"korvane-setup", "ang.txt", "fr.txt", "es.txt", "Ita.txt", "KORV/korvane", "KORV/kvreceiver", "KORV/kvpager",
          "KORV/pirolet", "KORV/sms", "KORV/korvane-uninstall", "KORV/SOUNDS/NOTIFY1.WAV"})
        EXPECT_TRUE(fs::is_regular_file(SetupFolder() + "/" + f)) << f;
    EXPECT_EQ(Read(SetupFolder() + "/KORV/SOUNDS/NOTIFY1.WAV").substr(0, 4), "RIFF");
    EXPECT_NE(Read(SetupFolder() + "/fr.txt").find("CONTRAT DE LICENCE"), std::string::npos);
}

// A fresh install: the data folder, the programs, the shortcuts and the autostart entry; korvane
// starts from its shortcut and works on the installed data folder; the uninstaller leaves it alone
// while it runs and renames the folder once it has ended.
TEST_F(SetupProgramTest, FreshInstallRunsAndUninstalls) {
    RunResult r = Setup({"--application", "korvane", "--type", "new", "--run-at-logon", "on"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "installed into " + drive_ + "/KORV\n");
    for (const char* program : {"korvane", "kvreceiver", "kvpager", "pirolet", "sms", "korvane-uninstall"}) {
        struct stat st {};
        ASSERT_EQ(::stat((drive_ + "/KORV/" + program).c_str(), &st), 0) << program;
        EXPECT_TRUE(st.st_mode & S_IXUSR) << program;
    }
    EXPECT_TRUE(fs::exists(drive_ + "/KORV/SOUNDS/NOTIFY1.WAV"));
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/Client"));
    const std::string desktopEntry = desktop_->desktop() + "/Korvane.desktop";
    for (const auto& f :
         {desktopEntry, desktop_->applications() + "/Korvane/Korvane.desktop",
          desktop_->applications() + "/Korvane/Uninstall_Korvane.desktop", desktop_->autostart() + "/Korvane.desktop"})
        EXPECT_TRUE(korv::test::ReadDesktopEntry(f)) << f;

    // The same type again: the drive holds an installation now.
    r = Setup({"--application", "korvane", "--type", "new"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The installer has detected a possible installation of Korvane on"), std::string::npos)
        << r.err;

    korv::test::ChildProgram korvane;
    StartEntry(&korvane, desktopEntry);
    ASSERT_TRUE(WaitForPresence(platform::PresenceState::Present)) << korvane.err();
    // Its data folder is the installed one: the configuration it makes lies there.
    for (int i = 0; i < 1000 && Read(drive_ + "/KORV/KVCIE.DTA").size() != 1925; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA").size(), 1925u) << korvane.err();
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/KORV"));

    fs::create_directories(drive_ + "/korvbu1");
    fs::create_directories(drive_ + "/korvbu2");
    r = Uninstall();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("Cannot remove " + drive_ + "/KORV:  It is being used by another person or program."), 0u)
        << r.err;
    EXPECT_NE(r.err.find("korvane (process "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV"));
    EXPECT_TRUE(fs::exists(desktopEntry)) << "a refused uninstall changed something";
    r = Setup({"--application", "korvane", "--type", "korvane"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("Please exit from Korvane and restart the installer"), 0u) << r.err;
    EXPECT_FALSE(fs::exists(drive_ + "/KORVBK1")) << "a refused update made a backup";

    ASSERT_TRUE(korvane.Signal(SIGTERM));
    EXPECT_EQ(korvane.Finish(30000), 0) << korvane.err();
    r = Uninstall();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1- backup made " + drive_ + "/KORV-> " + drive_ + "/korvbu3"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    EXPECT_EQ(fs::file_size(drive_ + "/korvbu3/KVCIE.DTA"), 1925u);
    EXPECT_FALSE(fs::exists(desktopEntry));
    EXPECT_FALSE(fs::exists(desktop_->applications() + "/Korvane"));
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
}

// An update over an installation with accounts and its own configuration: the old installation is
// backed up to KORVBK1 and every data file is as it was; the run-at-logon entry goes when cleared.
TEST_F(SetupProgramTest, UpdateKeepsTheInstallationsData) {
    ASSERT_EQ(Setup({"--application", "korvane", "--type", "new", "--run-at-logon", "on"}).exitCode, 0);
    const Words root{"--data-root", drive_};
    auto korvstore = [&](Words args) {
        args.insert(args.begin(), root.begin(), root.end());
        return RunProgram(korv::test::ToolPath("korvstore"), args);
    };
    ASSERT_EQ(korvstore({"init"}).exitCode, 0);
    ASSERT_EQ(korvstore({"account", "add", "1234", "Corner Bakery", "--phone", "555-0101"}).exitCode, 0);
    ASSERT_EQ(korvstore({"account", "add", "77", "Harbour Storage"}).exitCode, 0);
    Write(drive_ + "/KORV/KVCIE.DTA", CompanyFile("Our Station", 2));
    const auto before = DataFiles();
    ASSERT_TRUE(before.count("CLIENT.MDC")) << "no account file was made";

    RunResult r = Setup({"--application", "korvane", "--type", "korvane", "--run-at-logon", "off"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "backed up to " + drive_ + "/KORVBK1\ninstalled into " + drive_ + "/KORV\n");
    EXPECT_EQ(DataFiles(), before);
    EXPECT_EQ(Read(drive_ + "/KORVBK1/CLIENT.MDC"), before.at("CLIENT.MDC"));
    EXPECT_EQ(Read(drive_ + "/KORVBK1/KVCIE.DTA"), CompanyFile("Our Station", 2));
    const RunResult show = korvstore({"account", "show", "1234"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("Corner Bakery"), std::string::npos) << show.out;
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    // The programs are the setup's.
    EXPECT_EQ(Read(drive_ + "/KORV/korvane"), Read(SetupFolder() + "/KORV/korvane"));
}

TEST_F(SetupProgramTest, BadUsageIsRefusedWithNothingDone) {
    struct Case {
        Words args;
        const char* message;
    } cases[] = {
        {{"--application", "other", "--type", "new"}, "--application must be korvane or korv"},
        {{"--application", "korvane", "--type", "newer"}, "--type must be new, korv8, korv10 or korvane"},
        {{"--application", "korvane", "--type", "new", "--language", "x"}, "--language takes a language code"},
        {{"--application", "korvane", "--type", "new", "--run-at-logon", "yes"}, "--run-at-logon takes on or off"},
    };
    for (const auto& c : cases) {
        const RunResult r = Setup(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    RunResult r = RunProgram(SetupFolder() + "/korvane-setup",
                             {"--install", "--drive", dir_ + "/none", "--application", "korvane", "--type", "new"});
    EXPECT_EQ(r.exitCode, 2);
    r = Setup({"--application", "korv", "--type", "korvane"});
    EXPECT_EQ(r.exitCode, 1) << "KORV 10 has no update from an older Korvane";
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    r = RunProgram(SetupFolder() + "/KORV/korvane-uninstall", {"--all"});
    EXPECT_EQ(r.exitCode, 2);
}

} // namespace
} // namespace korv::setup::test
