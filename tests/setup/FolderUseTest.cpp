// Whether an installation is in use, and the uninstaller that leaves one alone then.
#include "setup/FolderUse.h"
#include "platform/Presence.h"
#include "platform/Process.h"
#include "setup/Uninstall.h"
#include "store/base/LockFiles.h"
#include "tests/setup/SetupFixture.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/StationChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace korv::setup::test {
namespace {

using Names = std::vector<std::string>;

// Gives each test an empty installation folder and makes this computer DESK1, so that lock entries
// can be told apart as its own or another computer's.
class FolderUseTest : public SetupFixture {
protected:
    // The base runs first because it provides drive_.
    void SetUp() override {
        SetupFixture::SetUp();
        fs::create_directories(drive_ + "/KORV");
        platform::SetComputerName("DESK1");
    }
    // Takes the computer name back, so that tests run later in this process do not go on as DESK1.
    void TearDown() override {
        platform::SetComputerName(std::nullopt);
        SetupFixture::TearDown();
    }

    // A program named `name` (a copy of sleep) that runs in the installation folder, seen once it runs.
    void RunInFolder(korv::test::ChildProgram* child, const std::string& name) {
        fs::create_directories(dir_ + "/bin");
        fs::copy_file("/bin/sleep", dir_ + "/bin/" + name, fs::copy_options::overwrite_existing);
        // The program file lies outside the installation, so only its working folder ties it to
        // the drive. With exec the program replaces the shell and keeps its process, so the child
        // that was started is the program itself.
        ASSERT_TRUE(child->Start(
            "/bin/sh", {"-c", "cd '" + drive_ + "/KORV' && echo ready && exec '" + dir_ + "/bin/" + name + "' 30"}));
        ASSERT_EQ(child->ReadLine(10000), "ready");
        // The shell becomes the program once it said it was ready.
        auto runs = [&] {
            // Until exec has happened the process carries the shell's name, so the name is
            // compared and not just the folder.
            for (const auto& p : platform::ProcessesUsingFolder(drive_ + "/KORV"))
                if (p.exeName == name)
                    return true;
            return false;
        };
        // Looks up to 250 times, 20 ms apart, which is about five seconds.
        for (int i = 0; i < 250 && !runs(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(runs()) << name;
    }

    // Writes a lock table of the installation with entries of (computer, key).
    void WriteLockTable(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        // The table is written at its full size, and the slots after the given entries stay zero.
        // Entry i starts at byte i * kLockEntrySize; there must be no more than kLockTableEntries
        // of them, or the encoding would run past the buffer.
        std::string bytes(kLockEntrySize * kLockTableEntries, '\0');
        for (size_t i = 0; i < entries.size(); ++i) {
            TLockEntry e;
            e.computerName = entries[i].first;
            e.key = entries[i].second;
            EncodeLockEntry(e, reinterpret_cast<uint8_t*>(bytes.data()) + i * kLockEntrySize);
        }
        Write(drive_ + "/KORV/" + name, bytes);
    }
};

// Runs each program in turn in the installation folder and checks whom FindFolderUse blames. Both
// receiver names lead to the same refusal text.
TEST_F(FolderUseTest, MainAndReceiverProgramsOfThisComputer) {
    EXPECT_FALSE(FindFolderUse(drive_).InUse());
    // No installation: nobody.
    EXPECT_FALSE(FindFolderUse(dir_ + "/media").InUse());
    struct Case {
        const char* program;
        TFolderUse::By by;
        const char* refusal;
    } cases[] = {
        {"korvane", TFolderUse::By::Korvane, "Please exit from Korvane and restart the installer"},
        {"kvreceiver", TFolderUse::By::Receiver, "Please exit from KvReceiver and restart the installer"},
        {"kvreceive", TFolderUse::By::Receiver, "Please exit from KvReceiver and restart the installer"},
        {"korvstore", TFolderUse::By::Nobody, ""}, // holds no presence here: a short driver verb
    };
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so a program has to be gone before the next is checked
        // and before the last check after the loop.
        korv::test::ChildProgram child;
        RunInFolder(&child, c.program);
        const TFolderUse use = FindFolderUse(drive_);
        EXPECT_EQ(use.by, c.by) << c.program;
        if (use.InUse()) {
            const std::string text = InstallRefusalText(use, *CurrentLangue());
            // Position 0 means that the text begins with the refusal; the program's name follows
            // later. The " (process " after the name keeps kvreceive from matching kvreceiver.
            EXPECT_EQ(text.find(c.refusal), 0u) << text;
            EXPECT_NE(text.find(std::string(c.program) + " (process "), std::string::npos) << text;
        }
    }
    EXPECT_FALSE(FindFolderUse(drive_).InUse()) << "a program that ended still counts";
}

TEST_F(FolderUseTest, PresencesAndOtherComputersEntries) {
    // Set before the station starts, so that its presence belongs to the installation
    // FindFolderUse is asked about.
    platform::InitDataRoot(drive_);
    korv::test::StationChild station;
    ASSERT_TRUE(station.Start("DESK2", [] { return true; }));
    TFolderUse use = FindFolderUse(drive_);
    EXPECT_EQ(use.by, TFolderUse::By::Station);
    EXPECT_EQ(use.users, Names{"computer DESK2"});
    station.Kill();
    // DESK2 stopped: its presence is gone, and so are the entries it left.
    WriteLockTable("USER.LCK", {{"DESK2", "1"}, {"DESK1", "2"}});
    EXPECT_FALSE(FindFolderUse(drive_).InUse());

    // A workstation that never showed a presence (another version) is seen by its entries.
    WriteLockTable("CLIENT.LCK", {{"", ""}, {"OLDPC", "1234"}});
    use = FindFolderUse(drive_);
    EXPECT_EQ(use.by, TFolderUse::By::Station);
    EXPECT_EQ(use.users, Names{"computer OLDPC: CLIENT.LCK"});
    const std::string text = InstallRefusalText(use, *CurrentLangue());
    EXPECT_EQ(text, "Please exit from Korvane and restart the installer to continue with the upgrade process.\r\n"
                    "(computer OLDPC: CLIENT.LCK)");
}

// Builds on FolderUseTest for its program runner. The installation folder on drive_ therefore
// exists from the start, even in tests that do not call Installed.
class UninstallTest : public FolderUseTest {
protected:
    // The accounts file holds the drive's path, so a test can tell which installation ended up in
    // which renamed folder.
    void Installed(const std::string& drive) {
        Write(drive + "/KORV/CLIENT.MDC", "accounts of " + drive);
        Write(drive + "/KORV/KVCIE.DTA", CompanyFile("Station", 1));
    }
    // Places the entries of both applications, so that a test can check that only the main
    // program's are removed.
    void ShortcutsOfAnInstallation() {
        Write(desktop_->desktop() + "/Korvane.desktop", "[Desktop Entry]\n");
        Write(desktop_->desktop() + "/KORV.desktop", "[Desktop Entry]\n");
        Write(desktop_->applications() + "/Korvane/Korvane.desktop", "[Desktop Entry]\n");
        Write(desktop_->applications() + "/Korvane/Uninstall_Korvane.desktop", "[Desktop Entry]\n");
        Write(desktop_->applications() + "/KORV/KORV.desktop", "[Desktop Entry]\n");
        Write(desktop_->autostart() + "/Korvane.desktop", "[Desktop Entry]\n");
        Write(desktop_->autostart() + "/KORV.desktop", "[Desktop Entry]\n");
    }
    TUninstallResult result_;
};

TEST_F(UninstallTest, RenamesEveryInstallationAndRemovesTheMainProgramsEntries) {
    const std::string other = dir_ + "/other";
    const std::string empty = dir_ + "/empty";
    fs::create_directories(empty);
    Installed(drive_);
    Installed(other);
    // With korvbu1 and korvbu2 taken, the folder on this drive becomes korvbu3, while the other
    // drive starts at korvbu1. KORVBK1 belongs to another series of names and does not affect the
    // number.
    fs::create_directories(drive_ + "/korvbu1");
    fs::create_directories(drive_ + "/korvbu2");
    fs::create_directories(drive_ + "/KORVBK1");
    ShortcutsOfAnInstallation();

    // The drive without an installation lies between the two others. It is passed over without a
    // problem and uses up no number, so the summary counts 1 and 2.
    RunUninstall({drive_, empty, other}, *CurrentLangue(), &result_);
    EXPECT_FALSE(result_.refused);
    EXPECT_TRUE(result_.problems.empty());
    EXPECT_EQ(result_.renamedFrom, (Names{drive_ + "/KORV", other + "/KORV"}));
    EXPECT_EQ(result_.renamedTo, (Names{drive_ + "/korvbu3", other + "/korvbu1"}));
    EXPECT_EQ(Read(drive_ + "/korvbu3/CLIENT.MDC"), "accounts of " + drive_);
    EXPECT_EQ(Read(other + "/korvbu1/CLIENT.MDC"), "accounts of " + other);
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORVBK1")) << "the installer's backups are left";
    EXPECT_EQ(result_.summary, "Process did remove all /korv directories from your system and the following backup "
                               "have been made:\r\n1- backup made " +
                                   drive_ + "/KORV-> " + drive_ + "/korvbu3\r\n2- backup made " + other + "/KORV-> " +
                                   other + "/korvbu1\r\n");

    // The main program's entries are gone; the other application's stay.
    EXPECT_FALSE(fs::exists(desktop_->desktop() + "/Korvane.desktop"));
    EXPECT_FALSE(fs::exists(desktop_->applications() + "/Korvane"));
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->desktop() + "/KORV.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->applications() + "/KORV/KORV.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->autostart() + "/KORV.desktop"));
}

TEST_F(UninstallTest, NoInstallationStillRemovesTheEntries) {
    // SetUp made the folder, so it has to go for this case.
    fs::remove_all(drive_ + "/KORV");
    ShortcutsOfAnInstallation();
    RunUninstall({drive_}, *CurrentLangue(), &result_);
    EXPECT_EQ(result_.summary, "There is no Korvane already installed.");
    EXPECT_TRUE(result_.renamedFrom.empty());
    EXPECT_FALSE(fs::exists(desktop_->desktop() + "/Korvane.desktop"));
    EXPECT_FALSE(fs::exists(desktop_->applications() + "/Korvane"));
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
}

// A link in the menu folder's place is removed, never what it points to.
TEST_F(UninstallTest, MenuFolderLinkIsRemovedNotFollowed) {
    Write(dir_ + "/precious/KEEP.TXT", "keep");
    fs::create_directories(desktop_->applications());
    fs::create_directory_symlink(dir_ + "/precious", desktop_->applications() + "/Korvane");
    RunUninstall({drive_}, *CurrentLangue(), &result_);
    // symlink_status asks about the link itself. A plain exists follows it and would also say
    // false for a link left pointing at nothing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(desktop_->applications() + "/Korvane")));
    EXPECT_EQ(Read(dir_ + "/precious/KEEP.TXT"), "keep");
}

TEST_F(UninstallTest, RefusedWhileAnInstallationIsInUse) {
    Installed(drive_);
    const std::string other = dir_ + "/other";
    Installed(other);
    ShortcutsOfAnInstallation();
    korv::test::ChildProgram korvane;
    RunInFolder(&korvane, "korvane");
    // The free drive comes first on purpose: it keeps its folder only if all drives are checked
    // before the first rename.
    RunUninstall({other, drive_}, *CurrentLangue(), &result_);
    EXPECT_TRUE(result_.refused);
    ASSERT_EQ(result_.problems.size(), 1u);
    EXPECT_EQ(result_.problems[0].find("Cannot remove " + drive_ + "/KORV:  It is being used"), 0u)
        << result_.problems[0];
    EXPECT_NE(result_.problems[0].find("korvane (process "), std::string::npos) << result_.problems[0];
    // Nothing was changed, on any drive.
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV"));
    EXPECT_TRUE(fs::is_directory(other + "/KORV"));
    EXPECT_TRUE(fs::exists(desktop_->desktop() + "/Korvane.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    EXPECT_TRUE(result_.summary.empty());
}

// The two lists run side by side, and a failed rename has "E" in from and nothing in to. It gets
// no line but keeps its number, so a failure followed by a success gives just the line "2- ". When
// every rename failed the summary is empty, which differs from the text for no installation found.
TEST(UninstallSummary, FailedRenamesKeepTheirNumbers) {
    // This test has no fixture, so it loads the texts itself before it uses CurrentLangue.
    LoadLangueAng();
    const auto& t = *CurrentLangue();
    const std::string head =
        "Process did remove all /korv directories from your system and the following backup have been made:\r\n";
    struct Case {
        size_t found;
        Names from, to;
        std::string summary;
    } cases[] = {
        {0, {}, {}, "There is no Korvane already installed."},
        {1, {"/a/KORV"}, {"/a/korvbu1"}, head + "1- backup made /a/KORV-> /a/korvbu1\r\n"},
        {2, {"E", "/b/KORV"}, {"", "/b/korvbu4"}, head + "2- backup made /b/KORV-> /b/korvbu4\r\n"},
        {2, {"E", "E"}, {"", ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallSummary(c.found, c.from, c.to, t), c.summary) << c.found;
}

} // namespace
} // namespace korv::setup::test
