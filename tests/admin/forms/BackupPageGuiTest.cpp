// The backup page offscreen: what it shows when it opens, the folder picker, Save and Start with their
// refusals and question, and a run on the backup thread told to the page as it goes. The Screenshots
// case runs under Xvfb and writes build/screenshots/korvane-backup-{idle,running,finished}.png.
#include "admin/forms/backup_option.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/config/BackupStamp.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/TypedRefusal.h"
#include "tests/util/WaitUntil.h"
#include "ui/PageWorkPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace korv::admin {
namespace {

namespace fs = std::filesystem;
using platform::Prompter;

// Answers the page's folder question from the test. An empty answer acts as a cancelled dialog: it
// returns false and leaves the path as it was. The title is recorded in either case, before the
// answer is looked at.
class ScriptedPicker final : public backup::FolderPicker {
public:
    bool BrowseForFolder(std::string* path, const std::string& title) override {
        titles.push_back(title);
        if (!answer)
            return false;
        *path = *answer;
        return true;
    }
    std::optional<std::string> answer;
    std::vector<std::string> titles;
};

// Builds the page around callbacks that write into the fixture: the page reads its settings from
// config_, a save replaces config_ and counts in saves_, and a start counts in starts_. A test
// sets config_ before it calls Page(), then works the widgets by their object names.
class BackupPageGuiTest : public test::TempDataRoot {
protected:
    // A process can have only one QApplication, and this runs again for the derived Screenshots
    // suite, hence the check. Qt keeps references to argc and argv for as long as the application
    // lives, so they are static; the application itself is left alive until the process ends.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "admin_forms_tests";
            static char* argv[] = {arg0, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        platform::SetComputerName("WS1");
        // The clock is fixed so that a run's date is known: the page shows 2026/05/04 after a
        // backup.
        clock_.Set(platform::LocalDateTime{2026, 5, 4, 14, 30, 0, 0, 0});
        TCompanyConfig c;
        ASSERT_TRUE(LoadCompanyConfigAtStart(&c).ok());
        config_ = std::make_shared<const TCompanyConfig>(c);
        backupFolder_ = root_ + "/backups";
        fs::create_directories(backupFolder_);
        // Six files of 0, 20000, 40000 and so on up to 100000 bytes, so a run meets an empty file
        // as well as larger ones. FILE3, FILE4 and FILE5 are named by the tests below.
        for (int i = 0; i < 6; ++i)
            std::ofstream(platform::DataPath("FILE" + std::to_string(i) + ".DAT")) << std::string(20000 * i, 'k');
    }
    void TearDown() override {
        // The page goes first: its callbacks hold this fixture, and the data folder it works on is
        // taken down after it.
        page_.reset();
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // Makes a new page and destroys the one before, so a reference from an earlier call is no
    // longer valid. The default of 50 GB free keeps the question about little space out of tests
    // that are not about it.
    Tbackup_opt& Page(int64_t freeBytes = 50'000'000'000) {
        Tbackup_opt::Options o;
        // Asked through the fixture and not copied, so the page gets the snapshot that is current
        // when it asks, including one stored by its own save.
        o.config = [this] { return config_; };
        o.saved = [this](const TCompanyConfig& c) {
            config_ = std::make_shared<const TCompanyConfig>(c);
            ++saves_;
        };
        // Only counts. The Start button therefore never begins a real backup here; the tests that
        // want one call StartRun themselves.
        o.startBackup = [this] { ++starts_; };
        o.runningChanged = [this](bool running) { runningChanges_.push_back(running); };
        // The page is given a plain pointer, so the picker has to outlive it; it is a member
        // declared before page_ and so is destroyed after it.
        o.picker = &picker_;
        o.freeBytes = [freeBytes](const std::string&) { return freeBytes; };
        // Long enough for the Screenshots case to photograph a run stopped at a held file and then
        // release that file.
        o.heldFileWaitMs = 60000;
        page_ = std::make_unique<Tbackup_opt>(std::move(o));
        return *page_;
    }
    // A snapshot is const and may be shared, so a change is made on a copy that then replaces it.
    // This touches memory only: a test that needs the setting in the company file writes it there
    // too.
    void SetConfig(const std::function<void(TCompanyConfig&)>& change) {
        TCompanyConfig c = *config_;
        change(c);
        config_ = std::make_shared<const TCompanyConfig>(c);
    }
    // Reports a missing widget by name, but still returns null, since a function with a result
    // cannot use ASSERT. Callers use the pointer straight away, so the object name has to match
    // the page's.
    template <typename T> T* Find(const char* name) {
        T* w = page_->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Keeps the event loop turning while it waits, so that the page can take in what the backup
    // thread reports. It returns silently when the time is up; the caller has to check the state
    // afterwards.
    static void WaitUntil(const std::function<bool()>& done, int ms = 60000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        // Lets pending layout and paint events finish, so that the check and the picture see the
        // page as it will stand.
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    // Replaced as a whole by SetConfig and by the page's save, never changed in place.
    TConfigSnapshot config_;
    std::string backupFolder_;
    ScriptedPicker picker_;
    std::unique_ptr<Tbackup_opt> page_;
    int saves_ = 0, starts_ = 0;
    // One entry for each change the page reports, in order; a complete run leaves true, then
    // false.
    std::vector<bool> runningChanges_;
};

TEST_F(BackupPageGuiTest, OpeningShowsTheSettingsAndTheLastBackup) {
    SetConfig([&](TCompanyConfig& c) {
        c.BackupFolder = backupFolder_;
        c.AutoBackup = 1;
        c.AutoBackupHour = 3;
        c.FullBackup = 1;
        c.FtpAddress = "ftp.example";
        c.FtpUser = "anne";
        std::string stored;
        // The record keeps the password in its protected form. The page has to turn it back, which
        // is why its edit is expected to hold s3cret itself, masked only on screen.
        ASSERT_TRUE(ProtectSecret("s3cret", 24, &stored));
        c.FtpPassword = stored;
    });
    TBackupStamp stamp;
    // The parts passed here are 3 May 2026 and 02:00:08, the values the two labels must show.
    stamp.When = PackDateTime(TDateRec{2026, 5, 3, 0}, TTimeRec{2, 0, 8, 0});
    stamp.Computer = "WS1";
    ASSERT_TRUE(WriteBackupStamp(stamp).ok());

    Tbackup_opt& page = Page();
    page.show();
    EXPECT_EQ(page.windowTitle(), "Backup Options");
    EXPECT_EQ(page.size(), QSize(698, 522));
    EXPECT_EQ(Find<QLineEdit>("folderEdit")->text().toStdString(), backupFolder_);
    EXPECT_TRUE(Find<QCheckBox>("autoBackupCheckBox")->isChecked());
    EXPECT_EQ(Find<QSpinBox>("hourSpinBox")->value(), 3);
    EXPECT_TRUE(Find<QSpinBox>("hourSpinBox")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("startButton")->isEnabled()) << "automatic backups on";
    EXPECT_TRUE(Find<QCheckBox>("fullBackupCheckBox")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("ftpCheckBox")->isChecked());
    EXPECT_TRUE(Find<QGroupBox>("ftpGroup")->isVisible());
    EXPECT_FALSE(Find<QLineEdit>("folderEdit")->isEnabled()) << "the FTP group stands in for the folder";
    EXPECT_EQ(Find<QLineEdit>("ftpPasswordEdit")->text(), "s3cret");
    EXPECT_EQ(Find<QLineEdit>("ftpPasswordEdit")->echoMode(), QLineEdit::Password) << "masked";
    EXPECT_EQ(Find<QLabel>("lastDateValue")->text(), "2026/05/03");
    EXPECT_EQ(Find<QLabel>("lastTimeValue")->text(), "02:00:08");
    EXPECT_FALSE(Find<QPlainTextEdit>("logEdit")->isVisible());

    // Unticking the automatic backup offers the start by hand.
    Find<QCheckBox>("autoBackupCheckBox")->setChecked(false);
    EXPECT_TRUE(Find<QPushButton>("startButton")->isEnabled());
    // The hour and the Start button are opposites: the hour is open only with automatic backups
    // on, the button only with them off.
    EXPECT_FALSE(Find<QSpinBox>("hourSpinBox")->isEnabled());

    // Shown again, it looks the same; a folder that no longer exists is not shown.
    page.hide();
    page.show();
    EXPECT_FALSE(Find<QLineEdit>("folderEdit")->isEnabled());
    EXPECT_TRUE(Find<QGroupBox>("ftpGroup")->isVisible());
    page.hide();
    // Removed while the page is hidden, so the next show has to look for the folder again and
    // cannot rely on what it found when it was made.
    fs::remove_all(backupFolder_);
    page.show();
    EXPECT_TRUE(Find<QLineEdit>("folderEdit")->text().isEmpty());
}

// The FTP settings refuse, key by key, what the station's code page cannot hold, with the tip that
// names the characters; nothing is written.
TEST_F(BackupPageGuiTest, TheFtpEditsRefuseWhatTheCodePageCannotHoldWithTheTip) {
    SetConfig([](TCompanyConfig& c) { c.FtpAddress = "ftp.example"; });
    Tbackup_opt& page = Page();
    page.show();
    const std::string before = ReadDataFile("KVCIE.DTA");
    for (const test::TypedCase& c : test::TypedCases()) {
        SCOPED_TRACE(std::string(c.station) + ": " + c.typed);
        // Changes the language the station works in, and with it the characters the edits may
        // hold. The English texts are loaded again after the loop, so that later checks do not
        // inherit the last case.
        test::UseStationOf(c);
        // The helper's count is compared with 5, so an FTP edit that is left without the check
        // fails the test as well.
        EXPECT_EQ(test::TypeIntoEveryHeldEdit(Find<QGroupBox>("ftpGroup"), c), 5) << "the five FTP settings";
    }
    LoadLangueAng();
    EXPECT_EQ(ReadDataFile("KVCIE.DTA"), before);
}

TEST_F(BackupPageGuiTest, TheChosenFolderIsSavedWithTheSettings) {
    Tbackup_opt& page = Page();
    page.show();
    // Saving with no destination at all is refused.
    Find<QPushButton>("saveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"There is no destination information entered."});
    EXPECT_EQ(saves_, 0);

    struct Choice {
        std::optional<std::string> answer;
        bool accepted;
    };
    // Three picks in turn: a cancelled dialog, a path of 81 characters (the slash and 80 letters),
    // one over the limit, and a real folder. The first two leave a message in the edit in place of
    // a path.
    for (const Choice& c :
         {Choice{std::nullopt, false}, Choice{"/" + std::string(80, 'd'), false}, Choice{backupFolder_, true}}) {
        picker_.answer = c.answer;
        Find<QPushButton>("browseButton")->click();
        // The enabled state tells a path from a message in the same edit: after a failed pick the
        // edit is disabled, and the message must not be taken for a folder.
        EXPECT_EQ(Find<QLineEdit>("folderEdit")->isEnabled(), c.accepted);
        EXPECT_EQ(Find<QLineEdit>("folderEdit")->text().toStdString(),
                  c.accepted ? *c.answer : "Nothing was selected or folder's length great than 80");
    }
    EXPECT_EQ(picker_.titles.back(), "Select a folder");

    Find<QCheckBox>("autoBackupCheckBox")->setChecked(true);
    Find<QSpinBox>("hourSpinBox")->setValue(4);
    Find<QCheckBox>("fullBackupCheckBox")->setChecked(true);
    Find<QPushButton>("saveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    // Exactly one, so the refused save at the start did not reach the saved callback.
    ASSERT_EQ(saves_, 1);
    EXPECT_EQ(config_->BackupFolder.str(), backupFolder_);
    EXPECT_EQ(config_->AutoBackup, 1);
    EXPECT_EQ(config_->AutoBackupHour, 4);
    EXPECT_EQ(config_->FullBackup, 1);
    // Read back from the file, because config_ only shows what the page handed to its callback.
    TCompanyConfig onDisk;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &onDisk).ok());
    EXPECT_EQ(onDisk.BackupFolder.str(), backupFolder_) << "saved in the company file";
    EXPECT_EQ(onDisk.AutoBackupHour, 4);

    // A cancelled browse leaves the edit disabled: the next save empties the folder.
    picker_.answer.reset();
    Find<QPushButton>("browseButton")->click();
    Find<QPushButton>("saveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    EXPECT_TRUE(config_->BackupFolder.empty());
}

// A stored folder this computer does not have is not shown; a save that leaves the folder as shown
// keeps it and says so, once the settings are written. A folder chosen then is saved without a word.
TEST_F(BackupPageGuiTest, ASaveThatKeepsAFolderThisComputerLacksSaysSo) {
    // Never created, so to this computer it is a path that exists somewhere else.
    const std::string gone = root_ + "/mounted-elsewhere";
    SetConfig([&](TCompanyConfig& c) { c.BackupFolder = gone; });
    // SetConfig changes only the snapshot; the folder has to be in the company file too, since the
    // test checks there that the save kept it.
    ASSERT_TRUE(WriteCompanyConfig(*config_, kCompanyFile, false /*companyFileOnly*/).ok());
    Tbackup_opt& page = Page();
    page.show();
    // An empty edit here does not mean that no folder is stored. The save has to tell the two
    // apart, or it would wipe a folder that another computer can reach.
    EXPECT_TRUE(Find<QLineEdit>("folderEdit")->text().isEmpty());
    Find<QCheckBox>("autoBackupCheckBox")->setChecked(true);
    Find<QSpinBox>("hourSpinBox")->setValue(5);
    Find<QPushButton>("saveButton")->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 20000));
    EXPECT_EQ(prompter_.texts,
              std::vector<std::string>{
                  "Saved. The backup folder does not exist on this computer; it is kept as it was: " + gone});
    ASSERT_EQ(saves_, 1);
    EXPECT_EQ(config_->BackupFolder.str(), gone) << "kept";
    EXPECT_EQ(config_->AutoBackupHour, 5);
    TCompanyConfig onDisk;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &onDisk).ok());
    EXPECT_EQ(onDisk.BackupFolder.str(), gone) << "kept in the company file";

    // Emptied so that the check after the second save sees only what that save said, which is
    // nothing.
    prompter_.texts.clear();
    picker_.answer = backupFolder_;
    Find<QPushButton>("browseButton")->click();
    Find<QPushButton>("saveButton")->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 20000));
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{});
    EXPECT_EQ(config_->BackupFolder.str(), backupFolder_);
}

TEST_F(BackupPageGuiTest, StartingByHandChecksTheFolderAndItsSpace) {
    struct Case {
        const char* what;
        std::string folder;
        int64_t freeBytes;
        std::optional<Prompter::Answer> answer;
        std::string message;
        bool started;
    };
    // The limit is 1,000,000,000 bytes: 999,999,999 brings the question and exactly 1,000,000,000
    // does not. The case without a folder has to come first, because a start saves the chosen
    // folder in config_ and the pages made after it would open with one.
    const std::vector<Case> cases = {
        {"no folder", "", 50'000'000'000, std::nullopt, "There is no destination information entered.", false},
        {"little space, No", "ok", 999'999'999, Prompter::Answer::No,
         "Destination disk's space is below 1GB. Continue backup?", false},
        {"little space, Yes", "ok", 999'999'999, Prompter::Answer::Yes,
         "Destination disk's space is below 1GB. Continue backup?", true},
        {"enough space", "ok", 1'000'000'000, std::nullopt, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter_.texts.clear();
        starts_ = 0;
        // A new page for each case, since the free space is fixed when the page is made. The texts
        // and the start count belong to the fixture and are cleared by hand just above.
        Tbackup_opt& page = Page(c.freeBytes);
        page.show();
        if (!c.folder.empty()) {
            picker_.answer = backupFolder_;
            Find<QPushButton>("browseButton")->click();
        }
        // Queued before the click, because the question comes up while the start is being handled.
        // The cases that expect no question queue nothing.
        if (c.answer)
            prompter_.QueueAnswer(*c.answer);
        Find<QPushButton>("startButton")->click();
        ASSERT_TRUE(
            test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
        EXPECT_EQ(prompter_.texts,
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(starts_, c.started ? 1 : 0);
        EXPECT_EQ(page.isVisible(), !c.started) << "a start closes the page";
        if (c.started) {
            // The folder was only picked in the page and never saved by the test, so finding it in
            // config_ shows that the start stored it.
            EXPECT_EQ(config_->BackupFolder.str(), backupFolder_) << "saved before the start";
        }
    }
}

TEST_F(BackupPageGuiTest, ARunIsToldToThePageAndItsEndFreesTheButtons) {
    SetConfig([&](TCompanyConfig& c) { c.BackupFolder = backupFolder_; });
    ASSERT_TRUE(WriteBackupStamp(TBackupStamp{}).ok()); // as StartBackup leaves it
    Tbackup_opt& page = Page();
    page.show();
    page.StartRun(0);
    // Checked before any event is processed: the page must count as running and lock its buttons
    // as soon as StartRun returns, or a second start could slip in.
    EXPECT_TRUE(page.running());
    EXPECT_FALSE(Find<QPushButton>("startButton")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("saveButton")->isEnabled());
    EXPECT_TRUE(Find<QPlainTextEdit>("logEdit")->isVisible());
    // Waits for the second report as well as for running() to turn false, so that the list
    // compared next is complete.
    WaitUntil([&] { return !page.running() && runningChanges_.size() == 2; });
    ASSERT_EQ(runningChanges_, (std::vector<bool>{true, false}));
    const QString log = Find<QPlainTextEdit>("logEdit")->toPlainText();
    // The last of the six files, so the run got through them and not just through the first.
    EXPECT_TRUE(log.contains("/KORV/FILE5.DAT has been writen to " + QString::fromStdString(backupFolder_)))
        << log.toStdString();
    EXPECT_TRUE(Find<QPushButton>("startButton")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("saveButton")->isEnabled());
    // The day of the fixture's fixed clock, so the label was renewed from this run; the stamp
    // written above was an empty one.
    EXPECT_EQ(Find<QLabel>("lastDateValue")->text(), "2026/05/04");
    EXPECT_FALSE(page.lastResult().failed);
    // 4 May 2026 is a Monday, which agrees with the Mon in the file's name. A different clock date
    // in SetUp would call for a different name here.
    EXPECT_TRUE(fs::exists(backupFolder_ + "/backupMon.bk"));
}

// Adds nothing to the fixture; the separate suite name lets a test filter pick the screenshot case
// or leave it out.
class Screenshots : public BackupPageGuiTest {};

TEST_F(Screenshots, BackupPage) {
    SetConfig([&](TCompanyConfig& c) { c.BackupFolder = backupFolder_; });
    TBackupStamp stamp;
    stamp.When = PackDateTime(TDateRec{2026, 5, 3, 0}, TTimeRec{2, 0, 8, 0});
    stamp.Computer = "WS1";
    ASSERT_TRUE(WriteBackupStamp(stamp).ok());
    Tbackup_opt& page = Page();
    page.show();
    Photograph(page, "korvane-backup-idle.png");

    // A data file that another station holds stops the run midway, so that it can be seen running.
    TRecordFile held;
    // Has to be held before the run starts, or the run could be past FILE4 already. A result of 0
    // means the file was opened.
    ASSERT_EQ(OpenRecordFileWrite(held, "\\KORV\\FILE4.DAT", 1), 0);
    page.StartRun(stamp.When);
    // FILE3 in the log shows that the run has got as far as the files just before the held one.
    WaitUntil([&] { return Find<QPlainTextEdit>("logEdit")->toPlainText().contains("FILE3.DAT"); });
    // Limited to two seconds and not checked: it only gives the bar time to fill for the picture,
    // and the test goes on if it does not.
    WaitUntil([&] { return Find<QProgressBar>("progressBar")->value() == 100; }, 2000);
    Photograph(page, "korvane-backup-running.png");
    EXPECT_TRUE(page.running());
    // Releasing the file lets the run go on to its end. It has to happen within the page's 60
    // seconds of waiting, as the run is expected to finish without a failure.
    CloseRecordFile(held);
    WaitUntil([&] { return !page.running() && runningChanges_.size() == 2; });
    Photograph(page, "korvane-backup-finished.png");
    EXPECT_FALSE(page.lastResult().failed);
}

} // namespace
} // namespace korv::admin
