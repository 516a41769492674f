// The wizard's decisions page by page, without its windows.
#include "setup/SetupWizard.h"
#include "tests/setup/SetupFixture.h"
#include "tests/util/ChildProgram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace korv::setup::test {
namespace {

// Checks the setup wizard by making choices on it, calling the matching Next, and reading the step
// it returns: the page to show, a message for the operator, or the end of the installer. The calls
// build on each other: application, type, drive, DestinationNext (which backs up an update),
// Install, then RunJob, which does the copying. Two folders serve as the drives, so most outcomes
// are checked as files and folders on disk. Failures are provoked with a FIFO among the files to
// copy, and an installation in use with a running child process.
class SetupWizardTest : public SetupFixture {
protected:
    // The base SetUp runs first because dir_, setup_ and drive_ come from the fixture. The second
    // drive stays an empty folder, so a test has a drive without any installation.
    void SetUp() override {
        SetupFixture::SetUp();
        MakeSetupTree();
        other_ = dir_ + "/other";
        fs::create_directories(other_);
    }
    // Drive index 0 is drive_ and index 1 is other_, and ChooseDrive in the tests counts on that
    // order. ShowLanguagePage is called here so that a test can read checkedLanguage() at once.
    std::unique_ptr<TSetupWizard> Wizard(const std::string& languageDrive = {}) {
        TSetupWizard::Options o;
        o.setupFolder = setup_;
        o.programFolder = setup_;
        o.drives = {drive_, other_};
        o.languageDrive = languageDrive;
        auto w = std::make_unique<TSetupWizard>(std::move(o));
        w->ShowLanguagePage();
        return w;
    }
    // Walks to the destination page with a type.
    std::unique_ptr<TSetupWizard> AtDestination(InstallType type, Application app = Application::Korvane) {
        // No drive is chosen yet when this returns. The checks are EXPECT because ASSERT macros
        // return without a value and so cannot stand in a function that returns the wizard.
        auto w = Wizard();
        w->SetApplication(app);
        EXPECT_TRUE(w->LanguageNext().show == WizardPage::Welcome);
        w->SetType(type);
        EXPECT_TRUE(w->TypeNext().show == WizardPage::Destination);
        return w;
    }
    std::string other_;
};

TEST_F(SetupWizardTest, FirstLanguageFromTheStartDrivesCompanyFile) {
    // The code in the company file and the code in memory are two numberings: 32 in the file
    // selects Chinese, which is 20 in memory. Codes 31 and 7 end at English with code 1, just as a
    // missing file does.
    struct Case {
        int code; // -1: no company file
        const char* caption;
        uint8_t inMemory;
    } cases[] = {{-1, "English", 1}, {31, "English", 1}, {32, "Chinese", 20}, {2, "Francais", 2}, {7, "English", 1}};
    for (const auto& c : cases) {
        // Clears the file of the previous case, so that each case sees its own company file or
        // none.
        fs::remove_all(drive_ + "/KORV");
        if (c.code >= 0)
            Write(drive_ + "/KORV/KVCIE.DTA", CompanyFile("Station", static_cast<uint8_t>(c.code)));
        auto w = Wizard(drive_);
        // Has to stop the test on a negative index: cast to size_t below, -1 would become a huge
        // subscript.
        ASSERT_GE(w->checkedLanguage(), 0);
        EXPECT_STREQ(SetupLanguages()[static_cast<size_t>(w->checkedLanguage())].caption, c.caption) << c.code;
        EXPECT_EQ(w->languageCode(), c.inMemory) << c.code;
    }
}

TEST_F(SetupWizardTest, LanguagePageNeedsALanguageAndAnApplication) {
    auto w = Wizard();
    // The language is already checked at this point, since setting the application alone makes the
    // next call succeed. A refused Next carries a message but neither a page nor an end, so the
    // operator stays where he is.
    TWizardStep step = w->LanguageNext();
    EXPECT_EQ(step.message, "Make a Choice.");
    EXPECT_FALSE(step.show);
    EXPECT_FALSE(step.end);
    w->SetApplication(Application::Korv10);
    EXPECT_TRUE(w->LanguageNext().show == WizardPage::Welcome);
    EXPECT_EQ(w->WelcomeTitle(), "This program will install KORV 10");
    EXPECT_EQ(BackCaption(*w->texts()), "<< &Back");
    EXPECT_EQ(NextCaption(*w->texts()), "&Next >>");
    EXPECT_EQ(CancelCaption(*w->texts()), "&Abort");
}

TEST_F(SetupWizardTest, TypesFollowTheApplication) {
    auto w = Wizard();
    w->SetApplication(Application::Korvane);
    const InstallType types[] = {InstallType::New, InstallType::UpdateFromKorv8, InstallType::UpdateFromKorv10,
                                 InstallType::UpdateFromOlderKorvane};
    std::vector<std::string> captions;
    for (auto t : types)
        captions.push_back(w->TypeCaption(t));
    // The two spaces before "Korvane" in the upgrade captions belong to the expected text.
    EXPECT_EQ(captions, (std::vector<std::string>{"New Korvane", "Upgrade from KORV 8 to  Korvane",
                                                  "Upgrade from KORV 10 to  Korvane", "Update Korvane to Korvane"}));
    EXPECT_TRUE(w->TypeOffered(InstallType::UpdateFromOlderKorvane));
    w->SetType(InstallType::UpdateFromOlderKorvane);

    // The older line's application: no update from older Korvane, the others named after it.
    w->SetApplication(Application::Korv10);
    // Changing the application has to drop a chosen type that the new one does not offer.
    // Otherwise TypeNext would go on with a type whose button the operator can no longer see.
    EXPECT_FALSE(w->TypeOffered(InstallType::UpdateFromOlderKorvane));
    EXPECT_EQ(w->type(), InstallType::None) << "a type that is no longer offered stays chosen";
    EXPECT_EQ(w->TypeCaption(InstallType::UpdateFromKorv10), "Update KORV 10");
    EXPECT_EQ(w->TypeNext().message, "Make a Choice.");
    w->SetApplication(Application::Korvane);
    EXPECT_TRUE(w->TypeOffered(InstallType::UpdateFromOlderKorvane));

    // TypeInfo returns lines by position, and the unused ones are empty strings. None is a valid
    // argument too and gives an empty first line.
    const auto info = w->TypeInfo(InstallType::UpdateFromKorv8);
    EXPECT_EQ(info[0], "Update from KORV 8");
    EXPECT_EQ(info[3], "installed in Korvane folder.");
    EXPECT_EQ(w->TypeInfo(InstallType::New)[2], "");
    EXPECT_EQ(w->TypeInfo(InstallType::None)[0], "");
}

TEST_F(SetupWizardTest, AgreementOfTheCheckedLanguage) {
    auto w = Wizard();
    // Filled beforehand to show both outcomes: a successful load replaces the text, a failed one
    // leaves it untouched.
    std::string text = "shown before";
    ASSERT_TRUE(w->LoadAgreement(&text).ok());
    EXPECT_EQ(text, "The agreement.\r\n");
    // The argument is a position in the language list, not a language code: French is 1 here and 2
    // in memory.
    w->ClickLanguage(1); // French: fr.txt, which this media lacks
    EXPECT_EQ(w->AgreementPath(), setup_ + "/fr.txt");
    Status s = w->LoadAgreement(&text);
    EXPECT_TRUE(s.IsNotFound());
    EXPECT_NE(s.message().find(setup_ + "/fr.txt"), std::string::npos) << s.message();
    EXPECT_EQ(text, "The agreement.\r\n") << "the page keeps what it showed";
}

// The update from KORV 8 makes the installation folder when the drive is chosen; Cancel takes it
// back while it is still empty.
TEST_F(SetupWizardTest, Korv8FolderMadeAtTheChoiceAndTakenBackOnCancel) {
    // With KORV.DTA present and KORV absent, the drive fits an update from KORV 8.
    fs::create_directories(drive_ + "/KORV.DTA");
    auto w = AtDestination(InstallType::UpdateFromKorv8);
    EXPECT_FALSE(w->ChooseDrive(0).end);
    EXPECT_TRUE(w->nextEnabled());
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV"));
    // The same drive again: the folder is there now, so the type no longer fits.
    w->ChooseDrive(0);
    EXPECT_FALSE(w->nextEnabled());
    // The second choice was refused, yet the wizard must still remember that the first one made
    // KORV, or Cancel would leave the folder behind. The old KORV.DTA is not part of what it takes
    // back.
    const TWizardStep cancel = w->Cancel(WizardPage::Destination);
    EXPECT_TRUE(cancel.end);
    EXPECT_EQ(cancel.message.find("The installation/upgrade process has been cancelled."), 0u) << cancel.message;
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV.DTA"));
}

TEST_F(SetupWizardTest, CancelLeavesAFolderThatIsNotEmptyAnyMore) {
    fs::create_directories(drive_ + "/KORV.DTA");
    auto w = AtDestination(InstallType::UpdateFromKorv8);
    w->ChooseDrive(0);
    // A file arriving after the choice makes the folder more than the wizard's own empty one, so
    // removing it would lose data.
    Write(drive_ + "/KORV/SOMETHING", "put there meanwhile");
    w->Abandon();
    EXPECT_EQ(Read(drive_ + "/KORV/SOMETHING"), "put there meanwhile");
}

TEST_F(SetupWizardTest, UpdateBacksUpAtEachNext) {
    Write(drive_ + "/KORV/CLIENT.MDC", "accounts");
    auto w = AtDestination(InstallType::UpdateFromKorv10);
    w->ChooseDrive(1);
    EXPECT_FALSE(w->nextEnabled()) << "no installation on the other drive";
    // Calling DestinationNext while Next is disabled still yields no page, so the refusal does not
    // rest on the button alone.
    EXPECT_TRUE(w->DestinationNext().show == std::nullopt);
    w->ChooseDrive(0);
    EXPECT_TRUE(w->backupWanted());
    TWizardStep step = w->DestinationNext();
    EXPECT_TRUE(step.show == WizardPage::Ready);
    EXPECT_EQ(step.message, "");
    EXPECT_EQ(Read(drive_ + "/KORVBK1/CLIENT.MDC"), "accounts");
    EXPECT_GT(w->backupBar().position, 0);
    // A second Next backs up again under the next number and keeps the first copy: KORVBK1, then
    // KORVBK2.
    w->DestinationNext();
    EXPECT_EQ(w->plan().backupNumber, 2);
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORVBK2"));

    // The update's copy moves the backup's bar on; the progress page's bar only ends full.
    const int backupAt = w->backupBar().position;
    ASSERT_TRUE(w->Install().show == WizardPage::Progress);
    TJobResult job;
    w->RunJob(&job);
    EXPECT_TRUE(job.failures.empty());
    EXPECT_NE(w->backupBar().position, backupAt);
    EXPECT_EQ(w->progressBar().maximum, 25);
    // The position may run past the maximum. Shown() limits it for display: position 85 with
    // maximum 25 shows 25.
    EXPECT_EQ(w->progressBar().position, 85);
    EXPECT_EQ(w->progressBar().Shown(), 25);
}

TEST_F(SetupWizardTest, RefusedWhileTheInstallationIsInUse) {
    Write(drive_ + "/KORV/CLIENT.MDC", "accounts");
    auto w = AtDestination(InstallType::UpdateFromOlderKorvane);
    // The drive is chosen and backed up before the program starts, because choosing it afterwards
    // already ends the installer, as the last check shows.
    w->ChooseDrive(0);
    w->DestinationNext();
    korv::test::ChildProgram shell;
    fs::create_directories(dir_ + "/bin");
    // A copy of sleep under the receiver's name gives a process whose program file is kvreceiver.
    // It ends by itself after 30 seconds.
    fs::copy_file("/bin/sleep", dir_ + "/bin/kvreceiver");
    // The cd makes the installation the working folder of the process, and exec replaces the
    // shell, so the process left running there is kvreceiver itself.
    ASSERT_TRUE(shell.Start("/bin/sh",
                            {"-c", "cd '" + drive_ + "/KORV' && echo ready && exec '" + dir_ + "/bin/kvreceiver' 30"}));
    ASSERT_EQ(shell.ReadLine(10000), "ready");
    TWizardStep step;
    // "ready" is printed before the exec, so the first calls may still find only the shell.
    // Install is repeated for up to 250 times 20 ms, about 5 seconds; it copies nothing itself,
    // since that is left to RunJob.
    for (int i = 0; i < 250 && !step.end; ++i) {
        step = w->Install();
        if (!step.end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(step.end);
    EXPECT_EQ(step.message.find("Please exit from KvReceiver"), 0u) << step.message;
    // Nothing was copied.
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/korvane"));
    // And the drive cannot be chosen again while it runs.
    auto again = AtDestination(InstallType::UpdateFromOlderKorvane);
    EXPECT_TRUE(again->ChooseDrive(0).end);
}

TEST_F(SetupWizardTest, NewInstallationToTheEnd) {
    auto w = AtDestination(InstallType::New);
    w->ChooseDrive(0);
    ASSERT_TRUE(w->nextEnabled());
    EXPECT_EQ(w->driveInfo().find("Drive is ready."), 0u);
    EXPECT_TRUE(w->DestinationNext().show == WizardPage::Ready);
    EXPECT_TRUE(w->Install().show == WizardPage::Progress);
    TJobResult job;
    w->RunJob(&job);
    EXPECT_TRUE(job.failures.empty());
    EXPECT_EQ(w->progressBar().Shown(), 83) << "the new installation's bar is full at its end";
    // A new installation has nothing to back up, so this bar must not have moved.
    EXPECT_EQ(w->backupBar().position, 0);
    ASSERT_TRUE(w->SetRunAtLogon(true).ok());
    EXPECT_TRUE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    ASSERT_TRUE(w->SetRunAtLogon(false).ok());
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    TFinishResult finish;
    w->Finish(false, &finish);
    EXPECT_TRUE(fs::exists(desktop_->desktop() + "/Korvane.desktop"));
    EXPECT_EQ(Read(drive_ + "/KORV/CLIENT.MDC"), "initial accounts");
    // Cancelled now (the window closed), nothing of the installation goes.
    w->Abandon();
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV"));
}

// A copy that fails is not finished: the run-at-logon box clicked before the job waits for a whole
// copy and is refused after a failed one; Finish makes no entry; an update whose backup misses a
// file stays on the destination page with the file named.
TEST_F(SetupWizardTest, AFailedCopyIsNotFinished) {
    // A FIFO is refused for its file type, so the copy fails even when the tests run as root,
    // which a file without read permission would not ensure.
    ASSERT_EQ(::mkfifo((setup_ + "/KORV/zz-pipe").c_str(), 0600), 0);
    auto w = AtDestination(InstallType::New);
    w->ChooseDrive(0);
    ASSERT_TRUE(w->DestinationNext().show == WizardPage::Ready);
    ASSERT_TRUE(w->Install().show == WizardPage::Progress);
    // Before the job the call succeeds without writing anything: the wish is kept until the copy
    // is known to be whole.
    ASSERT_TRUE(w->SetRunAtLogon(true).ok());
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop")) << "written before the copy";
    TJobResult job;
    w->RunJob(&job);
    EXPECT_FALSE(job.copied);
    EXPECT_FALSE(w->installed());
    EXPECT_EQ(job.failures,
              std::vector<std::string>{"Cannot copy file: zz-pipe: not a regular file (a FIFO, device or socket)"});
    EXPECT_FALSE(w->SetRunAtLogon(true).ok());
    TFinishResult finish;
    w->Finish(true, &finish);
    EXPECT_EQ(finish.problems, std::vector<std::string>{std::string(kNotInstalled)});
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    EXPECT_FALSE(fs::exists(desktop_->desktop() + "/Korvane.desktop"));
    // The destination folder goes as well, so a failed new installation leaves no half-filled
    // KORV.
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));

    // Once the copy is whole, the box clicked before it takes effect.
    fs::remove(setup_ + "/KORV/zz-pipe");
    auto whole = AtDestination(InstallType::New);
    whole->ChooseDrive(0);
    whole->DestinationNext();
    whole->Install();
    ASSERT_TRUE(whole->SetRunAtLogon(true).ok());
    // The same result object is passed again, and its copied flag must change from the earlier
    // false to true.
    whole->RunJob(&job);
    EXPECT_TRUE(job.copied);
    EXPECT_TRUE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));

    // An update whose backup misses a file does not go on.
    ASSERT_EQ(::mkfifo((drive_ + "/KORV/PIPE.DAT").c_str(), 0600), 0);
    auto update = AtDestination(InstallType::UpdateFromOlderKorvane);
    update->ChooseDrive(0);
    const TWizardStep step = update->DestinationNext();
    EXPECT_TRUE(step.show == std::nullopt);
    EXPECT_NE(step.message.find("Cannot copy file: PIPE.DAT"), std::string::npos) << step.message;
    EXPECT_FALSE(update->plan().backupMade);
    EXPECT_FALSE(fs::exists(drive_ + "/KORVBK1"));
}

// An update whose copy fails after its backup leaves the drive as it was: its backup folder goes too.
TEST_F(SetupWizardTest, AFailedUpdateRemovesItsBackup) {
    Write(drive_ + "/KORV/CLIENT.MDC", "accounts");
    // The FIFO is on the setup side, so the backup of the drive succeeds and the later job fails.
    ASSERT_EQ(::mkfifo((setup_ + "/KORV/zz-pipe").c_str(), 0600), 0);
    auto w = AtDestination(InstallType::UpdateFromOlderKorvane);
    w->ChooseDrive(0);
    ASSERT_TRUE(w->DestinationNext().show == WizardPage::Ready);
    ASSERT_TRUE(w->plan().backupMade);
    // Proves that the backup was really there, without which its absence after the job would say
    // nothing.
    ASSERT_EQ(Read(drive_ + "/KORVBK1/CLIENT.MDC"), "accounts");
    ASSERT_TRUE(w->Install().show == WizardPage::Progress);
    TJobResult job;
    w->RunJob(&job);
    EXPECT_FALSE(job.copied);
    EXPECT_EQ(job.failures,
              std::vector<std::string>{"Cannot copy file: zz-pipe: not a regular file (a FIFO, device or socket)"});
    EXPECT_FALSE(fs::exists(drive_ + "/KORVBK1"));
    EXPECT_FALSE(w->plan().backupMade);
    EXPECT_EQ(Read(drive_ + "/KORV/CLIENT.MDC"), "accounts");
}

TEST(FailureSummary, FirstLinesAndHowManyMore) {
    std::vector<std::string> lines;
    EXPECT_EQ(FailureSummary(lines), "");
    // Numbering from 1 makes a line's number its place: of 23 lines the first 20 are listed, and
    // 23 - 20 = 3 are counted as more.
    for (int i = 1; i <= 23; ++i)
        lines.push_back("Cannot copy file: F" + std::to_string(i));
    const std::string s = FailureSummary(lines);
    EXPECT_EQ(s.find("Cannot copy file: F1\r\nCannot copy file: F2\r\n"), 0u);
    EXPECT_NE(s.find("Cannot copy file: F20\r\n... and 3 more"), std::string::npos) << s;
    EXPECT_EQ(s.find("F21"), std::string::npos);
}

} // namespace
} // namespace korv::setup::test
