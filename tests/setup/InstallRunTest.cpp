// The installation run: the folder copy, the backup, the copy jobs and the finish step, on a
// setup folder and a drive of the test's own.
#include "setup/InstallRun.h"
#include "platform/DurableFile.h"
#include "setup/CopyDirectory.h"
#include "tests/setup/SetupFixture.h"
#include "tests/util/DesktopEntry.h"
#include "tests/util/Processes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>

namespace korv::setup::test {
namespace {

using Names = std::vector<std::string>;

Names Listing(const std::string& folder) {
    Names names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string() + (it->is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProgressBar, BackupBarWrapsCopyBarStops) {
    struct Case {
        TProgressBar bar;
        int steps;
        int position;
        int shown;
    } cases[] = {
        {{100, 0, true, {}}, 100, 100, 100}, {{100, 0, true, {}}, 101, 0, 0}, // restarts after a step at 100
        {{100, 0, true, {}}, 250, 48, 48}, // 100, 0 (101), ... 100 (201), 0 (202), 48 (250)
        {{83, 0, false, {}}, 100, 83, 83},   {{25, 1, false, {}}, 3, 4, 4},
        {{25, 85, false, {}}, 1, 85, 25}, // the end's 85 shows a full bar
    };
    for (auto c : cases) {
        const bool wraps = c.bar.wraps;
        for (int i = 0; i < c.steps; ++i)
            c.bar.Step();
        EXPECT_EQ(c.bar.position, c.position) << c.steps << (wraps ? " wrapping" : "");
        EXPECT_EQ(c.bar.Shown(), c.shown) << c.steps;
    }
}

class CopyTest : public SetupFixture {
protected:
    std::vector<std::string> failures_;
    int steps_ = 0;
    TCopyStep step_ = [this] { ++steps_; };
};

TEST_F(CopyTest, SkipsOneExactNameAndKeepsExistingFolders) {
    Write(setup_ + "/T/Client/A.DAT", "client data");
    Write(setup_ + "/T/client", "lower case: copied");
    Write(setup_ + "/T/Cli", "a part of the name: copied");
    Write(setup_ + "/T/PROGRAM", "new program");
    Write(setup_ + "/T/SOUNDS/NEW.WAV", "new sound");
    Write(setup_ + "/T/HELP/SUB/PAGE.TXT", "page");
    fs::permissions(setup_ + "/T/PROGRAM", fs::perms::owner_all);
    fs::create_symlink("PROGRAM", setup_ + "/T/LINK");

    Write(drive_ + "/KORV/PROGRAM", "old program");
    Write(drive_ + "/KORV/SOUNDS/OLD.WAV", "old sound");
    Write(drive_ + "/KORV/OWN.DAT", "kept");

    CopyDirectory(setup_ + "/T", drive_ + "/KORV", "Client", step_, *CurrentLangue(), &failures_);
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(Listing(drive_ + "/KORV"), (Names{"Cli", "HELP/", "LINK", "OWN.DAT", "PROGRAM", "SOUNDS/", "client"}));
    EXPECT_EQ(Read(drive_ + "/KORV/PROGRAM"), "new program");
    EXPECT_TRUE(fs::status(drive_ + "/KORV/PROGRAM").permissions() == fs::perms::owner_all) << "mode not kept";
    EXPECT_EQ(fs::read_symlink(drive_ + "/KORV/LINK"), "PROGRAM");
    // A folder that was there is left as it was; a new one comes whole.
    EXPECT_EQ(Listing(drive_ + "/KORV/SOUNDS"), Names{"OLD.WAV"});
    EXPECT_EQ(Read(drive_ + "/KORV/HELP/SUB/PAGE.TXT"), "page");
    // Every listed entry counts, with the two of each folder listed: the top (7 + 2), HELP (1 + 2),
    // HELP/SUB (1 + 2).
    EXPECT_EQ(steps_, 15);
    // No copy is left behind beside the files.
    for (const auto& n : Listing(drive_ + "/KORV"))
        EXPECT_NE(n.front(), '.') << n;
}

TEST_F(CopyTest, FilesThatCannotBeCopiedAreListedAndTheRestGoesOn) {
    Write(setup_ + "/T/A.DAT", "a");
    Write(setup_ + "/T/Z.DAT", "z");
    ASSERT_EQ(::mkfifo((setup_ + "/T/PIPE").c_str(), 0600), 0);
    Write(drive_ + "/KORV/Z.DAT", "old");
    fs::create_directory(drive_ + "/KORV/A.DAT"); // a folder where the file goes
    CopyDirectory(setup_ + "/T", drive_ + "/KORV", "", step_, *CurrentLangue(), &failures_);
    EXPECT_EQ(failures_, (Names{"Cannot copy file: A.DAT: permission denied (5)",
                                "Cannot copy file: PIPE: not a regular file (a FIFO, device or socket)"}));
    EXPECT_EQ(Read(drive_ + "/KORV/Z.DAT"), "z");
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV/A.DAT"));

    // A source that is not there copies nothing and counts nothing.
    steps_ = 0;
    CopyDirectory(setup_ + "/missing", drive_ + "/KORV", "", step_, *CurrentLangue(), &failures_);
    EXPECT_EQ(steps_, 0);
}

TEST_F(CopyTest, ReplaceFileKeepsTheOldUntilTheNewIsWhole) {
    Write(dir_ + "/new", "new bytes");
    Write(dir_ + "/target", "old bytes");
    std::ifstream reader(dir_ + "/target"); // a reader of the old file keeps it whole
    ASSERT_TRUE(ReplaceFileWith(dir_ + "/new", dir_ + "/target").ok());
    EXPECT_EQ(Read(dir_ + "/target"), "new bytes");
    std::string old;
    std::getline(reader, old);
    EXPECT_EQ(old, "old bytes");
    EXPECT_TRUE(ReplaceFileWith(dir_ + "/missing", dir_ + "/target").IsNotFound());
    EXPECT_EQ(Read(dir_ + "/target"), "new bytes");
}

class BackupTest : public SetupFixture {};

TEST_F(BackupTest, TakesTheFirstFreeNumber) {
    struct Case {
        Names present;
        int next;
    } cases[] = {
        {{}, 1}, {{"KORVBK1", "KORVBK2"}, 3}, {{"KORVBK2"}, 1}, {{"KORVBK1", "KORVBK3"}, 2}, {{"korvbk1"}, 1},
    };
    for (const auto& c : cases) {
        for (const auto& n : Listing(drive_))
            fs::remove_all(drive_ + "/" + n);
        for (const auto& n : c.present)
            fs::create_directory(drive_ + "/" + n);
        EXPECT_EQ(NextBackupNumber(drive_), c.next) << c.present.size();
    }
    Write(drive_ + "/KORVBK1", "a file takes the name too");
    EXPECT_EQ(NextBackupNumber(drive_), 2);
}

TEST_F(BackupTest, CopiesTheInstallationButAnEntryNamedClient) {
    Write(drive_ + "/KORV/CLIENT.MDC", "accounts");
    Write(drive_ + "/KORV/client", "skipped");
    Write(drive_ + "/KORV/Client/X", "kept: the name differs in case");
    Write(drive_ + "/KORV/200612.EVT/EVENT.MDC", "events");
    fs::create_directory(drive_ + "/KORVBK1");
    TInstallPlan plan;
    plan.drive = drive_;
    std::vector<std::string> failures;
    TProgressBar bar{100, 0, true, {}};
    ASSERT_TRUE(MakeBackup(
                    &plan, [&bar] { bar.Step(); }, *CurrentLangue(), &failures)
                    .ok());
    EXPECT_TRUE(plan.backupMade);
    EXPECT_EQ(plan.backupNumber, 2);
    EXPECT_EQ(Listing(drive_ + "/KORVBK2"), (Names{"200612.EVT/", "CLIENT.MDC", "Client/"}));
    EXPECT_EQ(Read(drive_ + "/KORVBK2/200612.EVT/EVENT.MDC"), "events");
    EXPECT_GT(bar.position, 0);
    // Again (back from the ready page and Next): a second backup.
    ASSERT_TRUE(MakeBackup(&plan, {}, *CurrentLangue(), &failures).ok());
    EXPECT_EQ(plan.backupNumber, 3);
    EXPECT_TRUE(failures.empty());

    // A folder that cannot be made: no backup, and the plan says so.
    TInstallPlan elsewhere;
    elsewhere.drive = dir_ + "/not a drive";
    EXPECT_EQ(MakeBackup(&elsewhere, {}, *CurrentLangue(), &failures)
                  .message()
                  .rfind("error create dir " + BackupFolder(elsewhere.drive, 1) + ": ", 0),
              0u);
    EXPECT_FALSE(elsewhere.backupMade);
}

// A file of the installation that cannot be copied (here a pipe, which no copy reads) makes the
// backup fail: no backup folder stays, the plan has none, and the message names the file.
TEST_F(CopyTest, ABackupThatMissesAFileIsNoBackup) {
    Write(drive_ + "/KORV/CLIENT.MDC", "accounts");
    fs::create_directories(drive_ + "/KORV/200612.EVT");
    ASSERT_EQ(::mkfifo((drive_ + "/KORV/200612.EVT/EVENT.MDC").c_str(), 0600), 0);
    TInstallPlan plan;
    plan.drive = drive_;
    std::vector<std::string> failures;
    const Status s = MakeBackup(&plan, {}, *CurrentLangue(), &failures);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("Cannot copy file: EVENT.MDC"), std::string::npos) << s.message();
    EXPECT_NE(s.message().find(std::string(kBackupIncomplete) + BackupFolder(drive_, 1)), std::string::npos);
    EXPECT_EQ(failures, (Names{"Cannot copy file: EVENT.MDC: not a regular file (a FIFO, device or socket)"}));
    EXPECT_FALSE(plan.backupMade);
    EXPECT_FALSE(fs::exists(drive_ + "/KORVBK1"));
}

class JobTest : public SetupFixture {
protected:
    void SetUp() override {
        SetupFixture::SetUp();
        MakeSetupTree();
        plan_.app = Application::Korvane;
        plan_.drive = drive_;
        plan_.setupFolder = setup_;
    }
    TInstallPlan plan_;
    TProgressBar bar_;
    TJobResult result_;
};

TEST_F(JobTest, NewInstallationPutsTheInitialDataAtTheTop) {
    // Left by an earlier installation: sounds and initial data go first, other files stay.
    Write(drive_ + "/KORV/SOUNDS/OLD.WAV", "old");
    Write(drive_ + "/KORV/CLIENT/OLD.MDC", "old");
    Write(drive_ + "/KORV/KEPT.DAT", "kept");
    plan_.type = InstallType::New;
    RunInstallJob(plan_, &bar_, *CurrentLangue(), &result_);
    EXPECT_TRUE(result_.copied);
    EXPECT_TRUE(result_.failures.empty()) << result_.failures.front();
    EXPECT_EQ(Listing(drive_ + "/KORV"), (Names{"CLIENT.MDC", "EXTRA/", "HELP/", "KEPT.DAT", "KVCIE.DTA", "SOUNDS/",
                                                "korvane", "korvane-uninstall"}));
    EXPECT_EQ(Listing(drive_ + "/KORV/SOUNDS"), Names{"NOTIFY1.WAV"});
    EXPECT_EQ(Read(drive_ + "/KORV/CLIENT.MDC"), "initial accounts");
    EXPECT_EQ(bar_.maximum, 83);
    EXPECT_EQ(bar_.position, 85);
    EXPECT_EQ(result_.completionSound, setup_ + "/KORV/SOUNDS/NOTIFY1.WAV");
    EXPECT_TRUE(result_.converter.ok());
}

TEST_F(JobTest, NewInstallationOnAnEmptyDriveMakesTheFolder) {
    plan_.type = InstallType::New;
    plan_.drive = drive_ + "/sub/dir";
    RunInstallJob(plan_, &bar_, *CurrentLangue(), &result_);
    EXPECT_TRUE(result_.failures.empty());
    EXPECT_EQ(Read(drive_ + "/sub/dir/KORV/CLIENT.MDC"), "initial accounts");
}

// An update replaces the top-level files, keeps the folders there, copies no initial data, and
// after a backup keeps the installation's company file.
TEST_F(JobTest, UpdateKeepsDataFoldersAndCompanyFile) {
    Write(drive_ + "/KORV/KVCIE.DTA", CompanyFile("Our station", 2));
    Write(drive_ + "/KORV/CLIENT.MDC", "our accounts");
    Write(drive_ + "/KORV/SOUNDS/NOTIFY.WAV", "our sound");
    Write(drive_ + "/KORV/korvane", "old program");
    TInstallPlan plan = plan_;
    plan.type = InstallType::UpdateFromOlderKorvane;
    std::vector<std::string> failures;
    ASSERT_TRUE(MakeBackup(&plan, {}, *CurrentLangue(), &failures).ok());
    ASSERT_EQ(plan.backupNumber, 1);
    RunInstallJob(plan, &bar_, *CurrentLangue(), &result_);
    EXPECT_TRUE(result_.failures.empty());
    EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA"), CompanyFile("Our station", 2));
    EXPECT_EQ(Read(drive_ + "/KORV/CLIENT.MDC"), "our accounts");
    EXPECT_EQ(Listing(drive_ + "/KORV/SOUNDS"), Names{"NOTIFY.WAV"});
    EXPECT_EQ(Read(drive_ + "/KORV/korvane"), Read(setup_ + "/KORV/korvane"));
    EXPECT_TRUE(fs::exists(drive_ + "/KORV/HELP/INDEX.TXT"));
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/EXTRA"));
    EXPECT_EQ(Read(drive_ + "/KORVBK1/korvane"), "old program");
    EXPECT_EQ(bar_.maximum, 25);

    // Without a backup the copied company file stays.
    plan.backupMade = false;
    RunInstallJob(plan, &bar_, *CurrentLangue(), &result_);
    EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA"), CompanyFile("From the setup", 1));
}

TEST_F(JobTest, BackupWithoutCompanyFileLeavesTheCopiedOne) {
    Write(drive_ + "/KORV/CLIENT.MDC", "our accounts");
    TInstallPlan plan = plan_;
    plan.type = InstallType::UpdateFromKorv10;
    std::vector<std::string> failures;
    ASSERT_TRUE(MakeBackup(&plan, {}, *CurrentLangue(), &failures).ok());
    RunInstallJob(plan, &bar_, *CurrentLangue(), &result_);
    EXPECT_TRUE(result_.failures.empty());
    EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA"), CompanyFile("From the setup", 1)) << "the company file went";
}

// A setup file that cannot be copied (a pipe, last in name order, after every other file was
// written) leaves the drive as it was: an update keeps the old files and makes no new folder, a new
// installation leaves no folder; nothing is started and the failure names the file.
TEST_F(JobTest, ACopyThatFailsChangesNothing) {
    ASSERT_EQ(::mkfifo((setup_ + "/KORV/zz-pipe").c_str(), 0600), 0);
    Write(setup_ + "/KORV/DRAVNEL7.EXE", "#!/bin/sh\ntouch converted.txt\n");
    fs::permissions(setup_ + "/KORV/DRAVNEL7.EXE", fs::perms::owner_all);
    struct Case {
        InstallType type;
        bool installed; // an installation is on the drive before
    } cases[] = {
        {InstallType::New, false},
        {InstallType::UpdateFromOlderKorvane, true},
        {InstallType::UpdateFromKorv8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        fs::remove_all(drive_);
        fs::create_directories(drive_);
        if (c.installed) {
            Write(drive_ + "/KORV/korvane", "old program");
            Write(drive_ + "/KORV/KVCIE.DTA", CompanyFile("Our station", 2));
            Write(drive_ + "/KORV/SOUNDS/NOTIFY.WAV", "our sound");
            // A converter there already, which a start after the failed copy would run.
            fs::copy_file(setup_ + "/KORV/DRAVNEL7.EXE", drive_ + "/KORV/DRAVNEL7.EXE");
        }
        TInstallPlan plan = plan_;
        plan.type = c.type;
        RunInstallJob(plan, &bar_, *CurrentLangue(), &result_);
        EXPECT_FALSE(result_.copied);
        EXPECT_EQ(result_.failures,
                  (Names{"Cannot copy file: zz-pipe: not a regular file (a FIFO, device or socket)"}));
        if (c.installed) {
            EXPECT_EQ(Listing(drive_ + "/KORV"), (Names{"DRAVNEL7.EXE", "KVCIE.DTA", "SOUNDS/", "korvane"}));
            EXPECT_EQ(Read(drive_ + "/KORV/korvane"), "old program");
            EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA"), CompanyFile("Our station", 2));
        } else {
            EXPECT_EQ(Listing(drive_), Names{});
        }
        EXPECT_TRUE(result_.converter.ok()) << "the converter is started only after a whole copy";
        // A start returns once the converter runs: it would run now or have left its mark.
        EXPECT_EQ(korv::test::ProcessesRunning(drive_ + "/KORV/DRAVNEL7.EXE"), 0);
        EXPECT_FALSE(fs::exists(drive_ + "/converted.txt"));
    }
}

// An update whose commit has a rename into the installation refused (the first, one in the middle,
// the last) leaves every file of the installation as it was, with no copy or new folder left over.
TEST_F(JobTest, ACommitRefusedHalfwayChangesNothing) {
    auto install = [this] {
        fs::remove_all(drive_);
        Write(drive_ + "/KORV/korvane", "old program");
        Write(drive_ + "/KORV/KVCIE.DTA", CompanyFile("Our station", 2));
        Write(drive_ + "/KORV/SOUNDS/NOTIFY1.WAV", "our sound");
        Write(drive_ + "/KORV/HELP/INDEX.TXT", "old help");
    };
    std::map<std::string, std::string> before;
    auto tree = [this] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(drive_))
            out[e.path().string()] = e.is_regular_file() ? Read(e.path().string()) : "<folder>";
        return out;
    };
    const std::string into = drive_ + "/KORV/";
    plan_.type = InstallType::UpdateFromOlderKorvane;
    // The renames a whole update makes into the installation.
    int renames = 0;
    install();
    before = tree();
    platform::SetRenameHookForTests([&](const std::string& from, const std::string& to) {
        renames += to.rfind(into, 0) == 0;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    RunInstallJob(plan_, &bar_, *CurrentLangue(), &result_);
    platform::SetRenameHookForTests({});
    ASSERT_TRUE(result_.copied);
    ASSERT_GE(renames, 3);
    ASSERT_NE(tree(), before);

    for (const int failAt : {0, renames / 2, renames - 1}) {
        SCOPED_TRACE(failAt);
        install();
        int seen = 0;
        platform::SetRenameHookForTests([&](const std::string& from, const std::string& to) {
            if (to.rfind(into, 0) == 0 && seen++ == failAt)
                return ENOSPC;
            return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
        RunInstallJob(plan_, &bar_, *CurrentLangue(), &result_);
        platform::SetRenameHookForTests({});
        EXPECT_FALSE(result_.copied);
        ASSERT_EQ(result_.failures.size(), 1u);
        EXPECT_NE(result_.failures[0].find("disk full"), std::string::npos) << result_.failures[0];
        EXPECT_EQ(tree(), before);
    }
}

TEST_F(JobTest, UpdateFromKorv8StartsTheConverterInTheDriveRoot) {
    fs::create_directories(drive_ + "/KORV.DTA");
    fs::create_directories(drive_ + "/KORV");
    plan_.type = InstallType::UpdateFromKorv8;
    RunInstallJob(plan_, &bar_, *CurrentLangue(), &result_);
    EXPECT_TRUE(result_.converter.IsNotFound()) << "no converter on the media: " << result_.converter.ToString();
    EXPECT_EQ(result_.completionSound, drive_ + "/KORV/SOUNDS/NOTIFY1.WAV");

    Write(setup_ + "/KORV/DRAVNEL7.EXE", "#!/bin/sh\npwd > converted.txt\n");
    fs::permissions(setup_ + "/KORV/DRAVNEL7.EXE", fs::perms::owner_all);
    RunInstallJob(plan_, &bar_, *CurrentLangue(), &result_);
    ASSERT_TRUE(result_.converter.ok()) << result_.converter.ToString();
    for (int i = 0; i < 250 && Read(drive_ + "/converted.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Read(drive_ + "/converted.txt"), drive_ + "\n");
    EXPECT_EQ(Read(drive_ + "/KORV/KVCIE.DTA"), CompanyFile("From the setup", 1));
}

class FinishTest : public JobTest {};

TEST_F(FinishTest, ShortcutsOfTheApplicationAndTheUninstaller) {
    // Shortcuts of an earlier installation go to the trash, whatever the application.
    Write(desktop_->desktop() + "/Korvane.desktop", "[Desktop Entry]\nName=old\n");
    Write(desktop_->applications() + "/Korvane/Uninstall_Korvane.desktop", "[Desktop Entry]\nName=old\n");
    plan_.type = InstallType::New;
    TFinishResult result;
    FinishInstall(plan_, false, &result);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_EQ(desktop_->Trashed(), (Names{"Korvane.desktop", "Uninstall_Korvane.desktop"}));

    struct Case {
        std::string file;
        Names exec;
        std::string path;
    } cases[] = {
        {desktop_->desktop() + "/Korvane.desktop", {drive_ + "/KORV/korvane", "--data-root", drive_}, drive_ + "/KORV"},
        {desktop_->applications() + "/Korvane/Korvane.desktop",
         {drive_ + "/KORV/korvane", "--data-root", drive_},
         drive_ + "/KORV"},
        {desktop_->applications() + "/Korvane/Uninstall_Korvane.desktop",
         {drive_ + "/KORV/korvane-uninstall"},
         drive_ + "/KORV"},
    };
    for (const auto& c : cases) {
        const auto entry = korv::test::ReadDesktopEntry(c.file);
        ASSERT_TRUE(entry) << c.file;
        EXPECT_EQ(korv::test::SplitExec(entry->at("Exec")), c.exec) << c.file;
        EXPECT_EQ(entry->at("Path"), c.path) << c.file;
    }

    // The other application: its own desktop and menu shortcuts, the uninstaller in Korvane's folder.
    plan_.app = Application::Korv10;
    FinishInstall(plan_, false, &result);
    EXPECT_TRUE(fs::exists(desktop_->desktop() + "/KORV.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->applications() + "/KORV/KORV.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->applications() + "/Korvane/Uninstall_Korvane.desktop"));
    EXPECT_FALSE(fs::exists(desktop_->desktop() + "/Korvane.desktop")) << "the main program's was trashed";
}

TEST_F(FinishTest, LaunchStartsTheInstalledProgramButAfterKorv8) {
    Write(drive_ + "/KORV/korvane", "#!/bin/sh\necho \"$@\" > \"$PWD/launched.txt\"\n");
    fs::permissions(drive_ + "/KORV/korvane", fs::perms::owner_all);
    struct Case {
        InstallType type;
        bool launch;
        bool started;
    } cases[] = {
        {InstallType::UpdateFromKorv8, true, false},
        {InstallType::New, false, false},
        {InstallType::UpdateFromKorv10, true, true},
    };
    for (const auto& c : cases) {
        plan_.type = c.type;
        TFinishResult result;
        FinishInstall(plan_, c.launch, &result);
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        std::string launched;
        for (int i = 0; i < (c.started ? 250 : 25) && launched.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            launched = Read(drive_ + "/launched.txt");
        }
        // Started in the drive's root, on the installed data folder.
        EXPECT_EQ(launched, c.started ? "--data-root " + drive_ + "\n" : "") << int(c.type);
    }
}

TEST_F(FinishTest, RunAtLogonEntryFollowsTheBox) {
    plan_.type = InstallType::New;
    const std::string entry = desktop_->autostart() + "/Korvane.desktop";
    ASSERT_TRUE(SetRunAtLogonFor(plan_, true).ok());
    const auto keys = korv::test::ReadDesktopEntry(entry);
    ASSERT_TRUE(keys);
    EXPECT_EQ(korv::test::SplitExec(keys->at("Exec")), (Names{drive_ + "/KORV/korvane", "--data-root", drive_}));
    ASSERT_TRUE(SetRunAtLogonFor(plan_, false).ok());
    EXPECT_FALSE(fs::exists(entry));
}

} // namespace
} // namespace korv::setup::test
