// The restore program's two pages, driven offscreen: the language page, the restore page's date list,
// its refusals (Finish stays usable), the confirmation, a whole run and the saved log, and a restore
// cut short finished or undone from the page. Screenshots cases run under Xvfb (see CMakeLists.txt)
// and write build/screenshots/dunmere-*.png.
#include "languages/LanguePacks.h"
#include "platform/KillPoints.h"
#include "restore/forms/Lang.h"
#include "restore/forms/restore.h"
#include "store/base/LockFiles.h"
#include "tests/restore/RestoreFixture.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/Processes.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace korv::restore::test {
namespace {

template <typename T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class RestoreGuiTest : public RestoreFixture {
protected:
    void SetUp() override {
        korv::test::EnsureGuiApplication("dunmere");
        RestoreFixture::SetUp();
        const std::time_t t = LocalTime(2026, 5, 6);
        Archive(backups_ + "/backupWed.bk", {{"CLIENT.MDC", "clients"}, {"GENERAL.LCK", "lock"}}, t);
        Archive(backups_ + "/Sounds/backupWed.bk", {{"NOTIFY.WAV", "sound"}}, t);
        Archive(backups_ + "/202605.EVT/backupWed.bk", {{"EVENT.MDC", "events"}}, t);
        Archive(backups_ + "/backupTue.bk", {{"CLIENT.MDC", "tuesday"}}, LocalTime(2026, 5, 5));
    }
    // The restore page with a folder, the Wednesday date, the drive and an event option chosen.
    void Choose(TRestore_setting& page, const std::string& folder, int date, int events) {
        page.FolderChosen(QString::fromStdString(folder));
        Child<QComboBox>(&page, "filedateList")->setCurrentIndex(date);
        Child<QComboBox>(&page, "Drivelist")->setCurrentIndex(0);
        Child<QComboBox>(&page, "Evt_opt_ls")->setCurrentIndex(events);
    }
    std::string LogText(TRestore_setting& page) {
        return Child<QPlainTextEdit>(&page, "restoreinfo")->toPlainText().toStdString();
    }
};

// Next always leads on: whether the station runs is asked of the chosen drive's data folder, when
// Restore is pressed, so a program of another data folder or another user stops nothing here.
TEST_F(RestoreGuiTest, TheLanguagePageCaptionsItselfAndLeadsOn) {
    {
        prompter_.texts.clear();
        bool next = false;
        TLangueForm page(LangueFillers(), [&] { next = true; });
        page.show();
        EXPECT_TRUE(Child<QRadioButton>(&page, "RadioButtonAng")->isChecked()) << "code 0 shows English";
        EXPECT_EQ(Child<QLabel>(&page, "Label3")->text(), QStringLiteral("Korvane restoration from backup"));
        EXPECT_EQ(Child<QPushButton>(&page, "Button1")->text(), QStringLiteral("&Next >>"));
        // Enter presses Next.
        QTest::keyClick(&page, Qt::Key_Return);
        EXPECT_TRUE(next);
        EXPECT_FALSE(page.isVisible());
        EXPECT_TRUE(prompter_.texts.empty());
    }

    // Another language recaptions the page; Chinese is the button of code 32.
    TLangueForm page(LangueFillers(), [] {});
    page.show();
    const QString english = Child<QLabel>(&page, "Label1")->text();
    Child<QRadioButton>(&page, "RadioButtonFra")->click();
    EXPECT_EQ(page.languageCode(), 2);
    EXPECT_NE(Child<QLabel>(&page, "Label1")->text(), english);
    Child<QRadioButton>(&page, "RadioButtonAng")->click();
    EXPECT_EQ(Child<QLabel>(&page, "Label1")->text(), english);
}

TEST_F(RestoreGuiTest, TheRestorePageRefusesWithoutLosingFinish) {
    TRestoreSession session({drive_});
    bool finished = false;
    TRestore_setting page(session, [&] { finished = true; });
    page.FormShow();
    page.show();
    EXPECT_EQ(Child<QComboBox>(&page, "Drivelist")->count(), 1);
    EXPECT_EQ(Child<QComboBox>(&page, "Evt_opt_ls")->count(), 3);
    EXPECT_FALSE(Child<QPushButton>(&page, "B_restore")->isEnabled());

    // A folder without backups.
    page.FolderChosen(QString::fromStdString(root_));
    auto* dates = Child<QComboBox>(&page, "filedateList");
    ASSERT_EQ(dates->count(), 1);
    EXPECT_EQ(dates->itemText(0), QStringLiteral("No backup available in this folder"));
    EXPECT_FALSE(Child<QPushButton>(&page, "B_restore")->isEnabled());

    // The backups' dates, none chosen; Restore without a date, or without an option, restores nothing.
    page.FolderChosen(QString::fromStdString(backups_));
    ASSERT_EQ(dates->count(), 2);
    EXPECT_EQ(dates->currentIndex(), -1);
    EXPECT_EQ(dates->itemText(1), QStringLiteral("2026-05-06 02:00:00"));
    struct Case {
        int date, events;
        std::string message;
    };
    for (const Case& c : {Case{-1, 1, "Locate backup folder and date to restore from"},
                          Case{1, -1, "File type option must be selected."}}) {
        prompter_.texts.clear();
        Choose(page, backups_, c.date, c.events);
        Child<QPushButton>(&page, "B_restore")->click();
        EXPECT_EQ(prompter_.texts, std::vector<std::string>{c.message});
        EXPECT_TRUE(Child<QPushButton>(&page, "B_finish")->isEnabled());
        EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    }

    // Another computer's lock entries: the message names it; the station's files stay.
    Put(drive_ + "/KORV/CLIENT.MDC", "the station's own");
    std::string table(kLockEntrySize * kLockTableEntries, '\0');
    TLockEntry e;
    e.computerName = "DESK2";
    e.key = "1234";
    EncodeLockEntry(e, reinterpret_cast<uint8_t*>(table.data()));
    Put(drive_ + "/KORV/GENERAL.LCK", table);
    prompter_.texts.clear();
    Choose(page, backups_, 1, 1);
    Child<QPushButton>(&page, "B_restore")->click();
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts[0],
              "Please exit from Korvane and restart the restoration.\r\n(computer DESK2: GENERAL.LCK)");
    EXPECT_EQ(Get(drive_ + "/KORV/CLIENT.MDC"), "the station's own");
    EXPECT_TRUE(Child<QPushButton>(&page, "B_finish")->isEnabled());

    Child<QPushButton>(&page, "B_finish")->click();
    EXPECT_TRUE(finished);
}

TEST_F(RestoreGuiTest, ARunAfterTheConfirmationAndItsSavedLog) {
    TRestoreSession session({drive_});
    TRestore_setting page(session, [] {});
    page.FormShow();
    page.show();
    Put(drive_ + "/KORV/CLIENT.MDC", "old");

    // No keeps the data folder as it is.
    Choose(page, backups_, 1, 1);
    prompter_.QueueAnswer(platform::Prompter::Answer::No);
    Child<QPushButton>(&page, "B_restore")->click();
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts[0], "Rewrite " + drive_ + "/KORV/folder.  Continue?");
    EXPECT_EQ(Get(drive_ + "/KORV/CLIENT.MDC"), "old");
    EXPECT_TRUE(Child<QPushButton>(&page, "B_finish")->isEnabled());

    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    Child<QPushButton>(&page, "B_restore")->click();
    EXPECT_EQ(Get(drive_ + "/KORV/CLIENT.MDC"), "clients");
    EXPECT_EQ(Get(drive_ + "/KORV/202605.EVT/EVENT.MDC"), "events");
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/GENERAL.LCK"));
    const std::string log = LogText(page);
    EXPECT_EQ(log.rfind("To restore your data from backup", 0), 0u) << log;
    EXPECT_NE(log.find("Restore finished.\n===================================="), std::string::npos) << log;
    EXPECT_TRUE(Child<QPushButton>(&page, "B_finish")->isEnabled());

    const std::string saved = root_ + "/restore.log";
    page.SaveLogTo(QString::fromStdString(saved));
    const std::string bytes = Get(saved);
    EXPECT_NE(bytes.find("Restore started.\r\n"), std::string::npos);
    page.ClearLog();
    EXPECT_TRUE(LogText(page).empty());
}

// A restore of the chosen drive cut short after its mark: Restore asks whether to finish it (Yes) or
// undo it (No); Cancel leaves it as it is. No new restore runs over it.
TEST_F(RestoreGuiTest, ARestoreCutShortIsFinishedOrUndoneFromThePage) {
    Put(drive_ + "/KORV/CLIENT.MDC", "old");
    TRestoreSession session({drive_});
    TRestore_setting page(session, [] {});
    page.FormShow();
    page.show();
    Choose(page, backups_, 1, 1);
    const std::string mark = drive_ + "/KORV/RESTORE.PART";
    const auto cutShort = [&] {
        const pid_t child = korv::test::ForkChild([&] {
            platform::ArmKillPoint("RestoreFilePlaced", 1);
            RunRestore(session.Request(), *CurrentLangue(), {});
            return 0;
        });
        ASSERT_EQ(korv::test::WaitChildren({child}, std::chrono::seconds(120)), std::vector<int>{-1});
        ASSERT_TRUE(fs::exists(mark));
    };
    struct Case {
        platform::Prompter::Answer answer;
        std::string clients; // CLIENT.MDC afterwards; empty: as the cut left it
        bool marked;
    };
    for (const Case& c :
         {Case{platform::Prompter::Answer::No, "old", false}, Case{platform::Prompter::Answer::Yes, "clients", false},
          Case{platform::Prompter::Answer::Cancel, "", true}}) {
        Put(drive_ + "/KORV/CLIENT.MDC", "old");
        cutShort();
        const std::string cut = Get(drive_ + "/KORV/CLIENT.MDC");
        prompter_.texts.clear();
        prompter_.QueueAnswer(c.answer);
        Child<QPushButton>(&page, "B_restore")->click();
        ASSERT_EQ(prompter_.texts.size(), 1u);
        EXPECT_NE(prompter_.texts[0].find("was cut short"), std::string::npos) << prompter_.texts[0];
        EXPECT_NE(prompter_.texts[0].find("Yes: finish it.  No: undo it."), std::string::npos);
        EXPECT_EQ(Get(drive_ + "/KORV/CLIENT.MDC"), c.clients.empty() ? cut : c.clients);
        EXPECT_EQ(fs::exists(mark), c.marked);
        EXPECT_TRUE(Child<QPushButton>(&page, "B_finish")->isEnabled());
    }
}

// Both pages as an operator sees them, under Xvfb.
class Screenshots : public RestoreGuiTest {
protected:
    void Shoot(QWidget& w, const QString& name) {
        w.show();
        w.raise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        // The language page's second line stays empty: the form's room between the languages and its buttons.
        ::korv::test::ExpectShownWhole(w, QString(name), {QStringLiteral("Label2")});
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/dunmere-" + name + ".png", "PNG")) << name.toStdString();
    }
};

TEST_F(Screenshots, BothPages) {
    TLangueForm lang(LangueFillers(), [] {});
    Shoot(lang, "1-language");

    TRestoreSession session({drive_, root_});
    TRestore_setting page(session, [] {});
    page.FormShow();
    Shoot(page, "2-restore");
    Choose(page, backups_, 1, 2);
    Put(drive_ + "/KORV/CLIENT.MDC", "old");
    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    Child<QPushButton>(&page, "B_restore")->click();
    Shoot(page, "3-restored");
}

} // namespace
} // namespace korv::restore::test
