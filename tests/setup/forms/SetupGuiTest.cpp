// The installer's pages and the uninstaller's window, offscreen, driven as an operator does: the
// keyboard where the pages take it (Enter is Next, the arrows choose a drive), clicks elsewhere. The
// Screenshots cases run under Xvfb (see CMakeLists.txt) and write build/screenshots/korvane-setup-*.png.
#include "languages/LanguePacks.h"
#include "setup/forms/Dest.h"
#include "setup/forms/Progress.h"
#include "setup/forms/Win.h"
#include "setup/forms/Wuninstall.h"
#include "store/base/CodePage.h"
#include "tests/setup/SetupFixture.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TestServices.h"
#include "ui/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korv::setup::test {
namespace {

// Operates the real forms through key presses and clicks, finding their widgets by object name on
// the current page, and checks captions, button states, prompted messages and the files left on
// disk. Start() builds a wizard and the main form on top of it, so a test sets language packs or
// the program folder before calling it. Work that runs on after a key press is awaited by polling
// with QTest::qWait, which keeps Qt's event loop going. The screenshot case walks the same pages
// and saves a picture of each.
class SetupGuiTest : public SetupFixture {
protected:
    // Qt widgets need an application object before the first one is built, so this is done once
    // ahead of the whole suite.
    static void SetUpTestSuite() { korv::test::EnsureGuiApplication("setup_forms_tests"); }
    // The services come before any form, since Messages() reads the texts that the forms send to
    // their prompter.
    void SetUp() override {
        SetupFixture::SetUp();
        services_.emplace();
        MakeSetupTree();
        other_ = dir_ + "/other";
        fs::create_directories(other_);
    }
    // The reverse of the building order: the main form was built on *wizard_ and goes first, then
    // the wizard, then the services. The fixture goes last.
    void TearDown() override {
        main_.reset();
        wizard_.reset();
        services_.reset();
        SetupFixture::TearDown();
    }

    // Shows the language page directly, without the delay that TMainForm::Start() has. The options
    // are read here, so packs_ and programFolder_ have no effect when set later.
    TMainForm& Start() {
        TSetupWizard::Options o;
        o.setupFolder = setup_;
        o.programFolder = programFolder_.empty() ? setup_ : programFolder_;
        o.drives = {drive_, other_};
        o.packs = packs_;
        wizard_ = std::make_unique<TSetupWizard>(std::move(o));
        main_ = std::make_unique<TMainForm>(*wizard_);
        main_->show();
        main_->ShowPage(WizardPage::Language);
        return *main_;
    }
    TSetupPage* Page() { return main_->currentPage(); }
    WizardPage Shown() {
        EXPECT_NE(Page(), nullptr);
        // The page returned when there is none is a filler; the failed expectation above has
        // already marked the test.
        return Page() ? Page()->page() : WizardPage::Progress;
    }
    // Looks on the current page unless a widget is given. Both the object name and the type T must
    // match, at any depth below the parent, so the same name can be used on several pages.
    template <class T> T* Child(const char* name, QWidget* in = nullptr) {
        QWidget* parent = in ? in : Page();
        T* c = parent ? parent->findChild<T*>(name) : nullptr;
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    std::string Text(const char* label) { return Child<QLabel>(label)->text().toStdString(); }
    // Enter on the page: its default button, Next.
    void Enter() {
        // The key goes to the page as a whole and not to the button. The pending events are then
        // handled, so that a change of page is complete when the caller looks.
        QTest::keyClick(Page(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // A drive of the list, chosen with the arrow keys.
    void ChooseDrive(int index) {
        // Moves down only, one entry per key: from -1, index 1 takes two presses and selects drive
        // 0 on the way, with whatever that choice does. An index above the wanted one stays as it
        // is, and the index must be below the number of entries or the loop would not end.
        auto* combo = Child<QComboBox>("driveComboBox");
        combo->setFocus();
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        QApplication::processEvents();
    }
    // From the language page to the destination page with `type` (a button of the type page).
    void ToDestination(const char* application, const char* type) {
        // Needs the language page showing. The two Enters in a row pass the language and welcome
        // pages; the agreement must be accepted before its Next works.
        Child<QRadioButton>(application)->click();
        Enter();
        Enter();
        Child<QRadioButton>("acceptRadioButton")->click();
        Enter();
        Child<QRadioButton>(type)->click();
        Enter();
        // A failed ASSERT leaves this helper only, and the calling test goes on.
        ASSERT_EQ(Shown(), WizardPage::Destination);
    }
    std::vector<std::string>& Messages() { return services_->prompter.texts; }

    // Optional so that each test can build its services in SetUp and drop them in TearDown at a
    // chosen moment.
    std::optional<korv::test::TestServices> services_;
    std::unique_ptr<TSetupWizard> wizard_;
    std::unique_ptr<TMainForm> main_;
    std::string other_;
    std::string programFolder_;                 // where the agreement texts lie; empty: the test's setup folder
    std::span<const TLangueFillerEntry> packs_; // the languages besides English
};

TEST_F(SetupGuiTest, BackdropShowsTheLanguagePageAfterASecond) {
    TSetupWizard::Options o;
    o.setupFolder = setup_;
    o.drives = {drive_};
    wizard_ = std::make_unique<TSetupWizard>(std::move(o));
    main_ = std::make_unique<TMainForm>(*wizard_);
    main_->Start();
    EXPECT_EQ(main_->windowTitle(), "Korvane Installer 1.33b");
    EXPECT_EQ(main_->currentPage(), nullptr);
    // Waits up to 300 times 10 ms, about 3 seconds, for a page due after one, and leaves as soon
    // as it is there.
    for (int i = 0; i < 300 && !main_->currentPage(); ++i)
        QTest::qWait(10);
    ASSERT_NE(main_->currentPage(), nullptr);
    EXPECT_EQ(main_->currentPage()->page(), WizardPage::Language);
    // Closing the backdrop ends the installer.
    main_->close();
    EXPECT_TRUE(main_->ended());
}

// A new installation from the first page to Finish.
TEST_F(SetupGuiTest, NewInstallationThroughEveryPage) {
    Start();
    ASSERT_EQ(Shown(), WizardPage::Language);
    EXPECT_EQ(Page()->windowTitle(), "VELT");
    EXPECT_TRUE(Child<QRadioButton>("englishRadioButton")->isChecked());
    EXPECT_EQ(Text("welcomeLabel"), "Welcome to Korvane/KORV installation program.");
    EXPECT_EQ(Child<QRadioButton>("korvaneRadioButton")->text(), "Korvane or Korvane Update");
    EXPECT_FALSE(Child<QPushButton>("backButton")->isEnabled());
    EXPECT_EQ(Child<QPushButton>("nextButton")->text(), "&Next >>");
    Enter(); // no application chosen
    // Compares the whole list, so a second message or one from an earlier step would fail here
    // too.
    EXPECT_EQ(Messages(), std::vector<std::string>{"Make a Choice."});
    EXPECT_EQ(Shown(), WizardPage::Language);
    Child<QRadioButton>("korvaneRadioButton")->click();
    Enter();

    ASSERT_EQ(Shown(), WizardPage::Welcome);
    EXPECT_EQ(Text("titleLabel"), "This program will install Korvane");
    Enter();

    ASSERT_EQ(Shown(), WizardPage::Agreement);
    // The file ends its line with "\r\n"; the text widget gives line ends back as a plain "\n".
    EXPECT_EQ(Child<QPlainTextEdit>("agreementPlainTextEdit")->toPlainText().toStdString(), "The agreement.\n");
    // Belongs to the agreement page alone. Other pages have their own nextButton, so the pointer
    // is not used after the page changes.
    auto* next = Child<QPushButton>("nextButton");
    EXPECT_FALSE(next->isEnabled());
    Child<QRadioButton>("acceptRadioButton")->click();
    EXPECT_TRUE(next->isEnabled());
    Child<QRadioButton>("declineRadioButton")->click();
    EXPECT_FALSE(next->isEnabled());
    Child<QRadioButton>("acceptRadioButton")->click();
    Enter();

    ASSERT_EQ(Shown(), WizardPage::Type);
    EXPECT_EQ(Child<QRadioButton>("newRadioButton")->text(), "New Korvane");
    // isVisibleTo asks whether the widget would show if the page did, so the answer does not
    // depend on the page itself being on screen.
    EXPECT_TRUE(Child<QRadioButton>("olderKorvaneRadioButton")->isVisibleTo(Page()));
    Child<QRadioButton>("newRadioButton")->click();
    EXPECT_EQ(Text("info1Label"), "Install Korvane/KORV");
    EXPECT_EQ(Text("info2Label"), "(Only if you never installed Korvane or KORV)");
    Enter();

    ASSERT_EQ(Shown(), WizardPage::Destination);
    auto* combo = Child<QComboBox>("driveComboBox");
    EXPECT_EQ(combo->count(), 2);
    // No drive is preselected: choosing one can already create a folder, so it has to be the
    // operator's own act.
    EXPECT_EQ(combo->currentIndex(), -1);
    Enter(); // no drive yet
    EXPECT_EQ(Messages().back(), "Make a Choice.");
    ChooseDrive(0);
    EXPECT_EQ(Text("infoLabel").find("Drive is ready."), 0u) << Text("infoLabel");
    EXPECT_TRUE(Child<QPushButton>("nextButton")->isEnabled());
    Enter();

    ASSERT_EQ(Shown(), WizardPage::Ready);
    EXPECT_EQ(Text("readyLabel"), "You are now ready to install Korvane/KORV.");
    Enter(); // Install

    ASSERT_EQ(Shown(), WizardPage::Progress);
    // The cast is sound because the check above has established which page is current.
    auto* progress = static_cast<TProgressForm*>(Page());
    auto* finish = Child<QPushButton>("finishButton");
    // Finish, Back and Cancel are off while the job runs, so the operator cannot leave in the
    // middle of the copy.
    EXPECT_FALSE(finish->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("backButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("cancelButton")->isEnabled());
    // Allows up to 1000 times 10 ms, about 10 seconds. A plain sleep would stop the event loop
    // that the page needs in order to go on.
    for (int i = 0; i < 1000 && !progress->jobDone(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(progress->jobDone());
    EXPECT_TRUE(finish->isEnabled());
    EXPECT_TRUE(Child<QLabel>("completedLabel")->isVisibleTo(progress));
    EXPECT_EQ(Child<QProgressBar>("progressBar")->value(), 83);
    EXPECT_EQ(Read(drive_ + "/KORV/CLIENT.MDC"), "initial accounts");

    // The run-at-logon box writes the entry when checked and removes it when cleared.
    auto* runAtLogon = Child<QCheckBox>("runAtLogonCheckBox");
    EXPECT_EQ(runAtLogon->text(), "Run Korvane/KORV after Reboot");
    runAtLogon->click();
    EXPECT_TRUE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    runAtLogon->click();
    EXPECT_FALSE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    // The third click leaves the box checked, which is why the autostart entry must still exist
    // after Finish.
    runAtLogon->click();
    finish->click();
    EXPECT_TRUE(main_->ended());
    EXPECT_TRUE(fs::exists(desktop_->desktop() + "/Korvane.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->applications() + "/Korvane/Uninstall_Korvane.desktop"));
    EXPECT_TRUE(fs::exists(desktop_->autostart() + "/Korvane.desktop"));
    // The two are the "Make a Choice." prompts of the language and destination pages, so neither
    // the copy nor Finish reported anything.
    EXPECT_EQ(Messages().size(), 2u) << Messages().back();
}

// A copy that fails: the page says which file and that nothing was installed, shows no completion,
// offers neither launch nor run at logon, and Finish only ends the installer.
TEST_F(SetupGuiTest, AFailedCopyEndsWithoutTheFinishStep) {
    // The copy job refuses a FIFO as not being a regular file, which makes it fail at a known
    // name.
    ASSERT_EQ(::mkfifo((setup_ + "/KORV/zz-pipe").c_str(), 0600), 0);
    Start();
    ToDestination("korvaneRadioButton", "newRadioButton");
    ChooseDrive(0);
    Enter();
    ASSERT_EQ(Shown(), WizardPage::Ready);
    Enter(); // Install
    ASSERT_EQ(Shown(), WizardPage::Progress);
    auto* progress = static_cast<TProgressForm*>(Page());
    for (int i = 0; i < 1000 && !progress->jobDone(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(progress->jobDone());
    ASSERT_FALSE(Messages().empty());
    EXPECT_NE(Messages().back().find("Cannot copy file: zz-pipe"), std::string::npos) << Messages().back();
    // Both facts must stand in the same last message: the file that failed and that nothing was
    // installed.
    EXPECT_NE(Messages().back().find(kNotInstalled), std::string::npos) << Messages().back();
    EXPECT_FALSE(Child<QLabel>("completedLabel")->isVisibleTo(progress));
    EXPECT_FALSE(Child<QCheckBox>("launchCheckBox")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>("runAtLogonCheckBox")->isEnabled());
    auto* finish = Child<QPushButton>("finishButton");
    ASSERT_TRUE(finish->isEnabled());
    // Finish has to stay usable after a failure, since Back and Cancel were switched off for the
    // job and the operator needs a way out.
    finish->click();
    EXPECT_TRUE(main_->ended());
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
    EXPECT_FALSE(fs::exists(desktop_->desktop() + "/Korvane.desktop"));
    EXPECT_FALSE(fs::exists(desktop_->applications() + "/Korvane"));
}

TEST_F(SetupGuiTest, BackKeepsTheChoicesAndTheOtherApplicationHidesAType) {
    Start();
    ToDestination("korvaneRadioButton", "olderKorvaneRadioButton");
    QTest::mouseClick(Child<QPushButton>("backButton"), Qt::LeftButton);
    ASSERT_EQ(Shown(), WizardPage::Type);
    EXPECT_TRUE(Child<QRadioButton>("olderKorvaneRadioButton")->isChecked());
    EXPECT_EQ(Text("info1Label"), "Update from older Korvane");
    // Three steps back: from the type page over the agreement and the welcome page to the language
    // page.
    Child<QPushButton>("backButton")->click();
    Child<QPushButton>("backButton")->click();
    Child<QPushButton>("backButton")->click();
    ASSERT_EQ(Shown(), WizardPage::Language);
    Child<QRadioButton>("korvRadioButton")->click();
    Enter();
    EXPECT_EQ(Text("titleLabel"), "This program will install KORV 10");
    Enter();
    EXPECT_TRUE(Child<QPushButton>("nextButton")->isEnabled()) << "the agreement stays accepted";
    Enter();
    ASSERT_EQ(Shown(), WizardPage::Type);
    EXPECT_FALSE(Child<QRadioButton>("olderKorvaneRadioButton")->isVisibleTo(Page()));
    // Hiding the button is not enough: left checked, it would stand for a type the wizard has
    // already dropped. The info text empties for the same reason.
    EXPECT_FALSE(Child<QRadioButton>("olderKorvaneRadioButton")->isChecked());
    EXPECT_EQ(Child<QRadioButton>("korv10RadioButton")->text(), "Update KORV 10");
    EXPECT_EQ(Text("info1Label"), "");
}

TEST_F(SetupGuiTest, LanguageButtonsChangeEveryCaption) {
    // Without the packs the installer has English alone, and a click on French could not change
    // the captions.
    packs_ = LangueFillers();
    Start();
    Child<QRadioButton>("korvaneRadioButton")->click();
    Child<QRadioButton>("frenchRadioButton")->click();
    EXPECT_EQ(wizard_->languageCode(), 2);
    EXPECT_EQ(wizard_->AgreementPath(), setup_ + "/fr.txt");
    // The page in French at once: its buttons and labels, and the other pages when they show.
    const QString cancel = Child<QPushButton>("cancelButton")->text();
    const QString welcome = Child<QLabel>("welcomeLabel")->text();
    EXPECT_NE(cancel, "&Abort");
    EXPECT_NE(welcome, "Welcome to Korvane/KORV installation program.");
    // Clicking a language also switches the table that CurrentLangue() returns. StationText turns
    // its text into a QString, so the label is compared with the French table itself and not
    // merely found different from English.
    EXPECT_EQ(welcome, ui::StationText(CurrentLangue()->TxtWelcomeToKorvaneKorv.view()));
    Enter();
    ASSERT_EQ(Shown(), WizardPage::Welcome);
    // The welcome page was not showing when the language changed, so this proves that a page takes
    // up the current language when it appears.
    EXPECT_EQ(Child<QPushButton>("cancelButton")->text(), cancel);
    Child<QPushButton>("backButton")->click();
    Child<QRadioButton>("englishRadioButton")->click();
    EXPECT_EQ(wizard_->languageCode(), 1);
    EXPECT_EQ(Child<QPushButton>("cancelButton")->text(), "&Abort");
    EXPECT_EQ(Text("welcomeLabel"), "Welcome to Korvane/KORV installation program.");
}

// The three texts that serve only the setup programs, for each language the installer offers, as
// its table gives them: the run-at-logon box, Finish and Cancel ("&" and the abort text).
TEST_F(SetupGuiTest, EveryInstallerLanguageHasItsOwnSetupTexts) {
    // The expected texts are written in UTF-8 as the tables have them, so the Arabic row keeps an
    // English run-at-logon text.
    struct Row {
        const char* button;
        uint8_t code;
        const char* runAtLogon;
        const char* finish;
        const char* abort;
    } rows[] = {
        {"englishRadioButton", 1, "Run Korvane/KORV after Reboot", "Finish", "Abort"},
        {"frenchRadioButton", 2, "Démarrer Korvane/KORV après redémarrage", "Terminée", "Annuler"},
        {"portugueseRadioButton", 3, "Executar Korvane na partida do PC", "Termina", "Cancela"},
        {"spanishRadioButton", 4, "Ejecutar Korvane/KORV al abrir Windows", "Terminar", "Cancelar"},
        {"greekRadioButton", 6, "Ξεκινήστε το Korvane/KORV αφού επανεκκινήσετε τον Υ/Η σας", "Τέλος", "Ακύρωση"},
        {"russianRadioButton", 12, "Запустить Korvane/KORV после перезагрузки компьютера", "Закончить", "Отмена"},
        {"germanRadioButton", 13, "Starte Korvane/KORV nach Rechner Neustart", "Ende", "Abbrechen"},
        {"chineseRadioButton", 20, "重新启动系统时自动运行Korvane", "完成", "取消"},
        {"japaneseRadioButton", 21, "リブートの後の実行Korvane", "終わり", "異常終了"},
        {"arabicRadioButton", 33, "Run Korvane after Reboot", "انتهاء", "إلغاء"},
        {"italianRadioButton", 34, "Apri Korvane dopo Riavvio", "Fine", "Annulla"},
    };
    // Stops the test when a language is added to the installer without a row here, which the loop
    // below could not notice.
    ASSERT_EQ(std::size(rows), SetupLanguages().size()) << "a language of the installer without its row";
    packs_ = LangueFillers();
    Start();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        Child<QRadioButton>(r.button)->click();
        ASSERT_EQ(wizard_->languageCode(), r.code);
        // The tables hold their texts in the code page of the language, so the UTF-8 text of the
        // row is encoded the same way before the two are compared.
        const int cp = LangueCodePage(r.code);
        const TLangueTable& t = *CurrentLangue();
        EXPECT_EQ(t.TxtRunKorvaneKorvAfterReboot.view(), EncodeUtf8Lossy(r.runAtLogon, cp));
        EXPECT_EQ(t.TxtFinish.view(), EncodeUtf8Lossy(r.finish, cp));
        EXPECT_EQ(t.TxtAbort.view(), EncodeUtf8Lossy(r.abort, cp));
        // The caption is built from the plain abort text with "&" in front, which Qt takes as the
        // mark of the shortcut letter: "Annuler" becomes "&Annuler".
        EXPECT_EQ(Child<QPushButton>("cancelButton")->text(), QStringLiteral("&") + QString::fromUtf8(r.abort));
        // The progress page shows the run-at-logon box and Finish whole.
        auto* progress = main_->findChild<TProgressForm*>();
        ASSERT_NE(progress, nullptr);
        progress->Refresh();
        auto* box = Child<QCheckBox>("runAtLogonCheckBox", progress);
        auto* finish = Child<QPushButton>("finishButton", progress);
        EXPECT_EQ(box->text(), QString::fromUtf8(r.runAtLogon));
        EXPECT_EQ(finish->text(), QString::fromUtf8(r.finish));
        // A check box needs room for its square and the gap as well as for its text. With the text
        // width alone, a caption cut off at the end could pass.
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                              box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + indicator, box->width());
        EXPECT_LE(finish->fontMetrics().horizontalAdvance(finish->text()), finish->width());
    }
}

TEST_F(SetupGuiTest, CancelAfterTheKorv8DriveChoiceTakesTheFolderBack) {
    fs::create_directories(drive_ + "/KORV.DTA");
    Start();
    ToDestination("korvaneRadioButton", "korv8RadioButton");
    ChooseDrive(0);
    EXPECT_TRUE(fs::is_directory(drive_ + "/KORV"));
    // Choosing another drive does not remove the folder made on the first one; that is left to
    // Cancel. The check at the end would fail if the wizard remembered only the latest drive.
    ChooseDrive(1); // no KORV.DTA there: Next goes off
    EXPECT_FALSE(Child<QPushButton>("nextButton")->isEnabled());
    Child<QPushButton>("cancelButton")->click();
    EXPECT_TRUE(main_->ended());
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().find("The installation/upgrade process has been cancelled."), 0u);
    EXPECT_FALSE(fs::exists(drive_ + "/KORV"));
}

TEST_F(SetupGuiTest, UpdateBacksUpWithItsBarAndIsRefusedWhileInUse) {
    Write(drive_ + "/KORV/CLIENT.MDC", "accounts");
    Start();
    ToDestination("korvaneRadioButton", "korv10RadioButton");
    // Kept because Enter moves on to the ready page, while the backup label and bar to be checked
    // are on this one.
    auto* dest = Page();
    ChooseDrive(0);
    EXPECT_NE(Text("infoLabel").find("will make a backup on the current selected drive."), std::string::npos);
    EXPECT_FALSE(Child<QLabel>("backupLabel")->isVisibleTo(dest));
    Enter();
    ASSERT_EQ(Shown(), WizardPage::Ready);
    EXPECT_TRUE(Child<QLabel>("backupLabel", dest)->isVisibleTo(dest));
    EXPECT_GT(Child<QProgressBar>("backupProgressBar", dest)->value(), 0);
    EXPECT_EQ(Read(drive_ + "/KORVBK1/CLIENT.MDC"), "accounts");

    // The receiver starts on the installation meanwhile: Install is refused and the installer ends.
    fs::create_directories(dir_ + "/bin");
    // A copy of sleep named kvreceiver gives a process with the program file that the in-use check
    // looks for. Its argument ends it after 30 seconds at the latest.
    fs::copy_file("/bin/sleep", dir_ + "/bin/kvreceiver");
    korv::test::ChildProgram receiver;
    ASSERT_TRUE(receiver.Start(
        "/bin/sh", {"-c", "cd '" + drive_ + "/KORV' && echo ready && exec '" + dir_ + "/bin/kvreceiver' 30"}));
    ASSERT_EQ(receiver.ReadLine(10000), "ready");
    // "ready" comes before the exec: wait until the program itself runs, as the check sees it.
    const auto running = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            std::error_code lec;
            if (fs::read_symlink(e.path() / "exe", lec) == fs::path(dir_ + "/bin/kvreceiver"))
                return true;
        }
        return false;
    };
    // Waits up to 500 times 20 ms, about 10 seconds. Pressing Enter before the exec would let the
    // installation start, since the process would still be the shell.
    for (int i = 0; i < 500 && !running(); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(running()) << "the stand-in receiver did not start";
    for (int i = 0; i < 250 && !main_->ended(); ++i) {
        Enter();
        if (!main_->ended())
            QTest::qWait(20);
    }
    ASSERT_TRUE(main_->ended());
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().find("Please exit from KvReceiver"), 0u) << Messages().back();
    EXPECT_FALSE(fs::exists(drive_ + "/KORV/korvane")) << "copied while in use";
}

TEST_F(SetupGuiTest, UninstallerWindow) {
    Tremoveform window({drive_});
    window.show();
    EXPECT_EQ(window.windowTitle(), "Uninstall Korvane 1.0");
    // The uninstaller is a window of its own and not a wizard page, so it is passed as the place
    // to search in.
    EXPECT_EQ(Child<QPlainTextEdit>("messagePlainTextEdit", &window)
                  ->toPlainText()
                  .toStdString()
                  .find("You are now ready to uninstall"),
              0u);
    EXPECT_EQ(Child<QPushButton>("cancelButton", &window)->text(), "Cancel");
    // Written after the window was built, so the window must look for installations when Finish is
    // clicked and not when it is made.
    Write(drive_ + "/KORV/CLIENT.MDC", "accounts");
    Child<QPushButton>("finishButton", &window)->click();
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(Messages().size(), 1u);
    // The message numbers the backups from 1 and names source and target. The uninstaller's folder
    // is korvbu1, a different name from the KORVBK1 of an update.
    EXPECT_EQ(Messages()[0], "Process did remove all /korv directories from your system and the following backup "
                             "have been made:\r\n1- backup made " +
                                 drive_ + "/KORV-> " + drive_ + "/korvbu1\r\n");
    EXPECT_EQ(Read(drive_ + "/korvbu1/CLIENT.MDC"), "accounts");

    // Cancel changes nothing.
    Write(drive_ + "/KORV/CLIENT.MDC", "again");
    Tremoveform second({drive_});
    second.show();
    Child<QPushButton>("cancelButton", &second)->click();
    EXPECT_FALSE(second.isVisible());
    EXPECT_TRUE(fs::exists(drive_ + "/KORV/CLIENT.MDC"));
    // Still the one message of the first window: cancelling prompts nothing.
    EXPECT_EQ(Messages().size(), 1u);
}

// Every page as an operator sees it, under Xvfb.
class Screenshots : public SetupGuiTest {
protected:
    // The window must be exposed and given a moment to paint before it is photographed, or the
    // picture could be blank. Captions are checked for being shown whole on the same widget before
    // the picture is taken.
    void Shoot(QWidget& w, const QString& name) {
        w.show();
        w.raise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        // mkpath creates missing parent folders too and succeeds when the folder is already there,
        // so each picture can call it.
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/korvane-setup-" + name + ".png", "PNG"))
            << name.toStdString();
    }
};

TEST_F(Screenshots, EveryPage) {
    // The installation is put on the second drive and the first is left without one, which gives
    // both pictures of the destination page: drive 0 is refused for an update and drive 1
    // accepted.
    Write(other_ + "/KORV/CLIENT.MDC", "accounts");
    for (int i = 0; i < 60; ++i) // enough entries for the backup bar to be seen moving
        Write(other_ + "/KORV/EVENTS/EV" + std::to_string(i) + ".DTA", "event");
    programFolder_ = KORV_SETUP_MEDIA; // the agreements the setup folder ships
    Start();
    Shoot(*main_, "backdrop");
    Child<QRadioButton>("korvaneRadioButton")->click();
    Shoot(*Page(), "1-language");
    Enter();
    Shoot(*Page(), "2-welcome");
    Enter();
    Child<QRadioButton>("acceptRadioButton")->click();
    Shoot(*Page(), "3-agreement");
    Enter();
    Child<QRadioButton>("korv10RadioButton")->click();
    Shoot(*Page(), "4-type");
    Enter();
    // The refused drive has to come first, because ChooseDrive moves down the list only.
    ChooseDrive(0);
    Shoot(*Page(), "5-destination-refused");
    ChooseDrive(1);
    Shoot(*Page(), "5-destination");
    // The destination page while the backup runs: photographed from the bar's step, mid-way.
    TSetupPage* destination = Page();
    TProgressBar& bar = wizard_->backupBar();
    // The form's own callback is kept, so that the one set below can still call it and it can be
    // put back afterwards.
    const auto paint = bar.stepped;
    QPixmap during;
    // Runs at each step of the bar. The form paints first, so the picture shows the bar at 40, and
    // the isNull test takes the picture once only.
    bar.stepped = [&] {
        paint();
        if (during.isNull() && bar.position == 40)
            during = destination->grab();
    };
    // The backup runs inside this call, as the ready page is expected right after it. That is why
    // the picture has to be taken from the callback.
    Enter();
    // Put back at once, since the callback above refers to local variables and must not be called
    // after they are gone.
    bar.stepped = paint;
    ASSERT_EQ(Shown(), WizardPage::Ready);
    ASSERT_FALSE(during.isNull()) << "the backup took fewer than 40 steps";
    ASSERT_TRUE(during.save(QString(KORV_SCREENSHOT_DIR) + "/korvane-setup-5-destination-backup.png", "PNG"));
    Shoot(*Page(), "6-ready");
    Enter();
    auto* progress = static_cast<TProgressForm*>(Page());
    for (int i = 0; i < 1000 && !progress->jobDone(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(progress->jobDone());
    Shoot(*progress, "7-progress");

    // The uninstaller gets just the first drive and is only shown, so no folder is touched for its
    // picture.
    Tremoveform uninstall({drive_});
    Shoot(uninstall, "uninstall");
}

} // namespace
} // namespace korv::setup::test
