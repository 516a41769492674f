// The configuration page in the main window, offscreen: opening fills the tabs, the steppers and keys,
// the saves and their refusals (a refused save leaves the files byte-identical), and the language
// dialog, whose German re-captions the main window and the page at once and at the next start. The
// Screenshots case runs under Xvfb and writes build/screenshots/korvane-config-*.png.
#include "admin/forms/Config.h"
#include "admin/forms/GroupTabs.h"
#include "admin/forms/LangueChoix.h"
#include "console/forms/MenuIconUnit.h"
#include "console/forms/korv.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/config/InvoiceItems.h"
#include "store/config/StationSettings.h"
#include "tests/console/forms/FakePage.h"
#include "tests/console/forms/MainWindowDriver.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TypedRefusal.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/station/StationFixture.h"
#include "ui/PageWorkPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace korv::admin {
namespace {

using console::TMKorvane;

// Fixture that runs the configuration page inside a real main window, with fake pages for the
// other modules. SetUp writes the files, Make builds the window, logs in and opens the page, and
// the tests then work the page by object name and compare the files on disk. page_ is valid from
// Make until window_ is reset.
class ConfigPageGuiTest : public test::StationFixture {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("admin_forms_tests"); }
    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
        TCompanyConfig c;
        // Hours and minutes written as one decimal number: 15 shows as 00:15, and 01:00 is stored
        // as 100.
        c.SupervisionInterval = 15;
        c.BuzzerInterval = 10;
        c.SmtpServer = "mail.example:587";
        // One character for each priority box, so the first two are ticked and the others are not.
        c.NoticePriorities = "110000000";
        c.CompanyName = "Guard Co";
        // Has one decimal more than the page shows (14.98), which makes it visible if a save
        // writes back the displayed text instead of the stored value.
        c.Tax1Percent = 14.976;
        // With 2 the invoice number can no longer be edited; the test of another station's work
        // starts from 1 instead.
        c.NextInvoiceNumber = 2;
        c.LanguageCode = 1;
        WriteConfig(c);
        TStationSettings s;
        s.DialModemPort = "COM7"; // no longer among the ports
        s.SmsModemPort = "COM2";
        // A position in the list whose entry 0 is blank, so 1 is the first printer, Laser.
        s.AlarmPrinter = 1;
        ASSERT_TRUE(WriteStationSettings(s).ok());
    }
    // page_ is a Qt child of the window and goes with it. English is loaded again because a test
    // may end with German or another station's language in force.
    void TearDown() override {
        window_.reset();
        pages_.clear();
        LoadLangueAng();
        StationFixture::TearDown();
    }

    // Returns the window that window_ owns. The hooks capture it by reference, which is sound
    // because the page holding them is the window's child and cannot outlive it. EXPECT is used
    // since ASSERT cannot stand in a function that returns a value.
    TMKorvane& Make() {
        TMKorvane::Options o;
        o.hooks.languePacks = LangueFillers();
        window_ = std::make_unique<TMKorvane>(std::move(o));
        TMKorvane& w = *window_;
        EXPECT_EQ(w.Create(TStartEnvironment()), StartRefusal::None);
        TConfigurationHooks hooks;
        hooks.config = [&w] { return w.model().config(); };
        // Fixed lists in place of the machine's own, so the tests do not depend on its printers
        // and ports. COM7 from SetUp is left out on purpose of the stale port check.
        hooks.lists = [] {
            TConfigLists l;
            l.printers = {"Laser", "Tickets"};
            l.ports = {"COM1", "COM2", "COM3"};
            return l;
        };
        // Lets the main window read the saved configuration again and counts the call, so a test
        // can show that a save was reported once or not at all.
        hooks.saved = [&w, this](const TCompanyConfig&) {
            w.model().ReloadConfiguration();
            ++saves_;
        };
        // The configuration is read again first, then the main window renews its captions.
        hooks.languageChanged = [&w] {
            w.model().ReloadConfiguration();
            w.InitLangue();
        };
        hooks.packs = LangueFillers();
        hooks.session = &w.model().session();
        page_ = new TConfiguration(&w, std::move(hooks), &w);
        w.RegisterModule(ModuleCode::Configuration, page_);
        // Something to switch to: one test leaves the page for History and comes back.
        for (ModuleCode code : {ModuleCode::Accounts, ModuleCode::Billing, ModuleCode::Security, ModuleCode::History}) {
            pages_.push_back(std::make_unique<test::FakePage>(w, "Other", QColor(0, 128, 128)));
            w.RegisterModule(code, pages_.back().get());
        }
        pages_.push_back(std::make_unique<test::FakePage>(w, "Alarm", QColor(160, 0, 0)));
        w.RegisterAlarmScreen(pages_.back().get());
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        test::LogInThroughDialog(w, "1", "secret");
        w.activateWindow();
        w.OpenModule(ModuleCode::Configuration);
        QApplication::processEvents();
        return w;
    }

    // Searches below the page only, so what belongs to the main window, such as its note, has to
    // be looked up through the window. A missing widget is reported by name, but null is still
    // returned and most callers dereference it.
    template <typename T> T* Find(const char* name) {
        T* w = page_->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTabWidget* Tabs() { return Find<QTabWidget>("PageConfig"); }
    void ShowTab(const char* name) {
        Tabs()->setCurrentWidget(Find<QWidget>(name));
        QApplication::processEvents();
    }
    // A click, and the save it starts (off the window's thread) seen to its end.
    void Click(const char* name) {
        Press(name);
        // A click that starts no work finds Running() false at once, so this also serves for
        // refused saves and for buttons that just open something.
        ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 20000));
    }
    // The click without the wait, for tests that look at the page while a save is still held up.
    void Press(const char* name) {
        QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton);
        QApplication::processEvents();
    }
    void Step(const char* stepper, bool up) {
        // The arrows are named after their stepper: ConfigSortHour has ConfigSortHourUp and
        // ConfigSortHourDown.
        auto* b = page_->findChild<QToolButton*>(QString(stepper) + (up ? "Up" : "Down"));
        ASSERT_NE(b, nullptr) << stepper;
        b->click();
        QApplication::processEvents();
    }
    // The raw bytes show any change at all, even one in a field that the page does not display.
    std::string CompanyBytes() { return ReadDataFile("KVCIE.DTA"); }
    std::string WorkingBytes() { return ReadDataFile("KVCONFIG.DTA"); }
    // Reads the file anew on each call instead of asking the window, so it shows what was really
    // stored. It needs no window, which lets a test use it before Make.
    static TCompanyConfig Stored() {
        TCompanyConfig c;
        EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
        return c;
    }
    void Photograph(QWidget& w, const QString& name) {
        // The folder must exist before the save, which does not create it.
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    std::unique_ptr<TMKorvane> window_;
    std::vector<std::unique_ptr<test::FakePage>> pages_;
    // Owned by the window through its Qt parent; not to be deleted here.
    TConfiguration* page_ = nullptr;
    int saves_ = 0;
};

TEST_F(ConfigPageGuiTest, OpeningFillsTheMonitoringAndInternetTabsInTheirOrder) {
    TMKorvane& w = Make();
    EXPECT_EQ(w.frontPage(), page_);
    EXPECT_EQ(page_->size(), QSize(786, 420));
    QTabWidget* tabs = Tabs();
    ASSERT_EQ(tabs->count(), 7);
    const char* order[] = {"TabCentral", "TabInfoFacture",  "TabdescFacture", "TabGroupe",
                           "TabVille",   "TabInstallateur", "TabInternet"};
    // In step with the order array: entry i of each describes tab i.
    const char* captions[] = {"Monitoring information",
                              "Billing information",
                              "Billing description",
                              "Group management",
                              "Add or modify a city",
                              "Company maintenance",
                              "Internet"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(tabs->widget(i)->objectName(), order[i]);
        EXPECT_EQ(tabs->tabText(i), captions[i]);
    }
    for (int i : {3, 4, 5})
        EXPECT_TRUE(tabs->isTabEnabled(i)) << i;
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>("ConfigIntervalleSort")->text(), "00:15");
    EXPECT_EQ(Find<QLineEdit>("ConfigIntervalleBip")->text(), "10");
    // Not set in SetUp, so this is the default that TCompanyConfig brings.
    EXPECT_EQ(Find<QLineEdit>("ConfigESDefaut")->text(), "00:30");
    EXPECT_TRUE(Find<QCheckBox>("ConfigCentralAutoSort")->isChecked());
    // isVisibleTo asks whether the box would show if the page did, so the answer does not depend
    // on the window's state.
    EXPECT_FALSE(Find<QCheckBox>("ConfigCentralFastSaveEvt")->isVisibleTo(page_));
    // A stored port that is not in the list leaves the box without a selection instead of falling
    // on another port.
    EXPECT_EQ(Find<QComboBox>("ModemDial")->currentIndex(), -1) << "COM7 is gone";
    EXPECT_EQ(Find<QComboBox>("ModemSMS")->currentText(), "COM2");
    EXPECT_EQ(Find<QComboBox>("PrinterAlarme")->currentText(), "Laser");
    EXPECT_EQ(Find<QComboBox>("PrinterAlarme")->itemText(0), "") << "a blank entry first";
    EXPECT_EQ(Find<QLineEdit>("sms_delay")->text(), "10");
    EXPECT_EQ(Find<QLineEdit>("ConfigCentralSMPT")->text(), "mail.example:587");
    EXPECT_EQ(Find<QLineEdit>("Edit_pass")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Find<QCheckBox>("Priority1")->isChecked());
    // Object names are case sensitive, so the small p here and below has to stay as the page has
    // it.
    EXPECT_TRUE(Find<QCheckBox>("priority2")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("priority3")->isChecked());
    EXPECT_EQ(page_->PopupMenu()->actions().size(), 4);
    EXPECT_EQ(w.heldMenu(), page_->PopupMenu());
}

TEST_F(ConfigPageGuiTest, SteppersBeepAtTheirBoundsAndTheSaveStoresTheMonitoringTab) {
    Make();
    Step("ConfigSortHour", false);
    EXPECT_EQ(prompter_.beeps, 1) << "down at 00:15";
    EXPECT_EQ(Find<QLineEdit>("ConfigIntervalleSort")->text(), "00:15");
    // Each step is a quarter of an hour: 00:15, 00:30, 00:45, 01:00.
    for (int i = 0; i < 3; ++i)
        Step("ConfigSortHour", true);
    EXPECT_EQ(Find<QLineEdit>("ConfigIntervalleSort")->text(), "01:00");
    // Seven steps lead from 10 down to 3; the eighth meets the bound and gives the second beep.
    for (int i = 0; i < 8; ++i)
        Step("ConfigBipsecond", false);
    EXPECT_EQ(Find<QLineEdit>("ConfigIntervalleBip")->text(), "3");
    EXPECT_EQ(prompter_.beeps, 2) << "down at 3";
    EXPECT_EQ(Stored().SupervisionInterval, 15) << "the arrows change nothing on disk before the save";

    // Enter moves on in a check box; the save button takes the click.
    Find<QCheckBox>("ConfigCentralSaveAll")->setFocus();
    // Space ticks the box, which is the AutoSaveAllEvents value checked after the save. Return
    // must then move the focus on without changing the tick.
    QTest::keyClick(Find<QCheckBox>("ConfigCentralSaveAll"), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), Find<QCheckBox>("ConfigCentralSaveAll"));
    // Entry 0 is blank, so 3 is COM3.
    Find<QComboBox>("ModemDial")->setCurrentIndex(3);
    Click("ConfigCentralSaveButton");
    const TCompanyConfig c = Stored();
    // 01:00 in the stored form.
    EXPECT_EQ(c.SupervisionInterval, 100);
    EXPECT_EQ(c.BuzzerInterval, 3);
    EXPECT_EQ(c.AutoSaveAllEvents, 1);
    // The priorities stand on the Internet tab; saving this tab leaves them as they were.
    EXPECT_EQ(c.NoticePriorities.str(), "110000000");
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(window_->model().config()->SupervisionInterval, 100) << "the main window takes the save";
    TStationSettings s;
    ReadStationSettings(&s);
    EXPECT_EQ(s.DialModemPort.str(), "COM3");
    EXPECT_EQ(s.SmsDelay, 10);
    EXPECT_EQ(CompanyBytes(), WorkingBytes());
}

TEST_F(ConfigPageGuiTest, ARefusedBillingSaveBeepsNamesTheFieldAndWritesNothing) {
    Make();
    ShowTab("TabInfoFacture");
    EXPECT_EQ(Find<QLineEdit>("ConfigBillingCieNom")->text(), "Guard Co");
    EXPECT_EQ(Find<QLineEdit>("ConfigBillingTax1")->text(), "14.98");
    EXPECT_FALSE(Find<QLineEdit>("ConfigBillingNoInvoice")->isEnabled()) << "invoice number 2";
    EXPECT_EQ(Find<QLineEdit>("Edit_currency")->text(), "$");
    // Taken before anything is typed, for the comparison after the refusal.
    const std::string company = CompanyBytes(), working = WorkingBytes();

    // A valid change next to the invalid one: if the save wrote the good fields and skipped the
    // bad, the company file would differ below.
    Find<QLineEdit>("ConfigBillingCieNom")->setText("Other name");
    Find<QLineEdit>("ConfigBillingTax2")->setText("7,5x");
    Click("ConfigBillingSaveButton");
    EXPECT_EQ(prompter_.beeps, 1);
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_EQ(prompter_.texts.back(), "Invalid number: % Tax 2");
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("ConfigBillingTax2"));
    EXPECT_EQ(CompanyBytes(), company);
    EXPECT_EQ(WorkingBytes(), working);
    EXPECT_EQ(saves_, 0);

    Find<QLineEdit>("ConfigBillingTax2")->setText("7.5");
    // An emptied currency is not an error; the save puts the dollar sign back, in the file and on
    // the page.
    Find<QLineEdit>("Edit_currency")->clear();
    Click("ConfigBillingSaveButton");
    const TCompanyConfig c = Stored();
    EXPECT_EQ(c.CompanyName.str(), "Other name");
    EXPECT_DOUBLE_EQ(c.Tax1Percent, 14.976) << "untouched: the file's value stands";
    EXPECT_DOUBLE_EQ(c.Tax2Percent, 7.5);
    EXPECT_EQ(c.CurrencySymbol.str(), "$");
    EXPECT_EQ(c.NextInvoiceNumber, 2);
    EXPECT_EQ(Find<QLineEdit>("Edit_currency")->text(), "$");
}

// Another station saves while the page is open: the operator's save keeps what it did not touch,
// refuses the field both changed (naming it) and shows what the file holds afterwards; the invoice
// counter that printing moved on is never set back.
TEST_F(ConfigPageGuiTest, ASaveKeepsAnotherStationsWorkAndShowsWhatIsStored) {
    // Runs before Make, so the page opens with invoice number 1.
    WriteConfig([] {
        TCompanyConfig c = Stored();
        c.NextInvoiceNumber = 1;
        return c;
    }());
    Make();
    // Changes the company file directly, without a word to the page, as another station would. An
    // ASSERT that fails inside returns from the lambda, not from the test.
    auto elsewhere = [](const std::function<void(TCompanyConfig&)>& change) {
        TCompanyConfig c = Stored();
        change(c);
        ASSERT_TRUE(WriteCompanyConfig(c, kCompanyFile, false).ok());
    };
    ShowTab("TabInternet");
    Find<QLineEdit>("configCentralCourriel")->setText("desk@example.com");
    // Neither of these fields was touched on the page, so the save must take them from the file
    // and add just the new e-mail address.
    elsewhere([](TCompanyConfig& c) {
        c.SmtpUser = "other-user";
        c.CompanyName = "Other Co";
    });
    Click("InternetSaveButton");
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(Stored().SmtpUser.str(), "other-user");
    EXPECT_EQ(Stored().CompanyName.str(), "Other Co");
    EXPECT_EQ(Stored().StationEmail.str(), "desk@example.com");
    EXPECT_EQ(Find<QLineEdit>("Edit_userid")->text(), "other-user") << "the page shows the file";

    Find<QLineEdit>("ConfigCentralSMPT")->setText("mine.example");
    // Now both sides have changed the same field since the page was filled. The save is refused,
    // the other station's value stands, and the page shows it in place of the typed one.
    elsewhere([](TCompanyConfig& c) { c.SmtpServer = "theirs.example"; });
    Click("InternetSaveButton");
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_NE(prompter_.texts.back().find("Outgoing server (SMTP)"), std::string::npos) << prompter_.texts.back();
    EXPECT_EQ(Stored().SmtpServer.str(), "theirs.example");
    EXPECT_EQ(Find<QLineEdit>("ConfigCentralSMPT")->text(), "theirs.example") << "filled again";

    ShowTab("TabInfoFacture");
    EXPECT_EQ(Find<QLineEdit>("ConfigBillingNoInvoice")->text(), "1");
    // The page still shows 1. If the save wrote back what it displays, the counter would fall from
    // 57 to 1 and invoice numbers would be used again.
    elsewhere([](TCompanyConfig& c) { c.NextInvoiceNumber = 57; });
    Find<QLineEdit>("ConfigBillingCieTel1")->setText("555-0100");
    Click("ConfigBillingSaveButton");
    EXPECT_EQ(Stored().NextInvoiceNumber, 57);
    EXPECT_EQ(Stored().CompanyPhone1.str(), "555-0100");
    EXPECT_EQ(Find<QLineEdit>("ConfigBillingNoInvoice")->text(), "57");
    EXPECT_FALSE(Find<QLineEdit>("ConfigBillingNoInvoice")->isEnabled());
    EXPECT_EQ(CompanyBytes(), WorkingBytes());
}

// Another station holds the company file for update (a process of its own) until `release` closes.
class HeldCompanyFile {
public:
    // Forks a child that opens the company file for writing and keeps it open. Two pipes join
    // them: over the first the child reports whether it holds the file, over the second it learns
    // when to let go. The constructor returns after the report, so held() is settled by then.
    HeldCompanyFile() {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            return;
        // If the fork fails, pid_ is -1: the parent's read below then finds no writer, held_ stays
        // false and Release has nothing to do.
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // Needed for the release to work: while the child kept its own copy of the writing
            // end, its read would not see the end of the pipe when the parent closes.
            close(release_[1]);
            TRecordFile held;
            const int r = OpenRecordFileWrite(held, kCompanyFile, kCompanyConfigSize);
            // Sent after the open has returned, so a 'y' means that the file is held already.
            const char answer = r == 0 ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            char c;
            // No byte is ever sent; read returns 0 once the parent has closed its end. That also
            // happens if the parent dies, so the file does not stay held.
            while (read(release_[0], &c, 1) > 0) {
            }
            (void)CloseRecordFile(held);
            // _exit skips the exit handlers and static destructors, which the child inherited from
            // the test program and must not run a second time.
            _exit(0);
        }
        // With the parent's copy closed, the read below ends even if the child dies without
        // answering.
        close(ready[1]);
        close(release_[0]);
        char answer = 'n';
        held_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~HeldCompanyFile() { Release(); }
    bool held() const { return held_; }
    // Closes the pipe and waits for the child to end, so the file is free on return. Setting pid_
    // to -1 makes a second call harmless, as when the destructor follows an explicit Release.
    void Release() {
        if (pid_ <= 0)
            return;
        close(release_[1]);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// A save while another station holds the company file waits without stopping the window: the page
// says so and offers to give up (nothing is written then); once the file is free the save is made.
TEST_F(ConfigPageGuiTest, ASaveWaitsForAHeldCompanyFileWithoutStoppingTheWindow) {
    Make();
    const std::string before = CompanyBytes();
    QWidget* panel = Find<QWidget>("PageWorkPanel");
    // First the wait is given up, then it is seen through. The order matters for the counts:
    // saves_ must still be 0 after the first round and 1 after the second.
    for (const bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "given up" : "waited for");
        Find<QLineEdit>("ConfigCentralSMPT")->setText(giveUp ? "abandoned.example" : "saved.example");
        // Made anew in each round, and held before Save is pressed.
        HeldCompanyFile other;
        ASSERT_TRUE(other.held());
        // Press and not Click, which would wait for the save to end while the file is still held.
        Press("ConfigCentralSaveButton");
        ASSERT_TRUE(test::WaitUntil([&] { return panel->isVisible(); }, 10000));
        // The text has to name the file that is being waited for.
        ASSERT_TRUE(test::WaitUntil([&] { return Find<QLabel>("PageWorkText")->text().contains("KVCIE.DTA"); }, 10000));
        // The window goes on meanwhile: its timers run (the panel counts the seconds waited) and it
        // paints.
        const QString shown = Find<QLabel>("PageWorkText")->text();
        EXPECT_TRUE(test::WaitUntil([&] { return Find<QLabel>("PageWorkText")->text() != shown; }, 10000))
            << "the panel stood still: " << shown.toStdString();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(CompanyBytes(), before);
        // A second save cannot start while the first one waits.
        Press("ConfigCentralSaveButton");
        if (giveUp)
            Photograph(*window_, "config-save-waits-for-company-file.png");
        if (giveUp) {
            Press("PageWorkCancel");
            // The job must have ended before the bytes are compared, or a late write could slip in
            // after the check.
            ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 10000));
            EXPECT_FALSE(panel->isVisible());
            // Its job has ended: nothing of it is left to write once the file is free.
            EXPECT_EQ(CompanyBytes(), before) << "nothing written on giving up";
            other.Release();
            EXPECT_EQ(CompanyBytes(), before) << "nothing written on giving up, the file free again";
            EXPECT_EQ(saves_, 0);
        } else {
            // Release returns with the file free, so the waiting save can go on by itself; nothing
            // is pressed again.
            other.Release();
            ASSERT_TRUE(test::WaitUntil([&] { return !panel->isVisible(); }, 10000));
            EXPECT_EQ(Stored().SmtpServer.str(), "saved.example");
            EXPECT_EQ(saves_, 1) << "one save, however often Save was pressed";
        }
    }
}

// Esc while a save waits leaves the page; the save is not dropped: it is made once the file is free
// and the main window tells that it is done.
TEST_F(ConfigPageGuiTest, LeavingThePageWhileASaveWaitsKeepsTheSave) {
    TMKorvane& w = Make();
    Find<QLineEdit>("ConfigCentralSMPT")->setText("kept.example");
    HeldCompanyFile other;
    ASSERT_TRUE(other.held());
    Press("ConfigCentralSaveButton");
    ASSERT_TRUE(test::WaitUntil([&] { return Find<QWidget>("PageWorkPanel")->isVisible(); }, 10000));
    // The menu's exit item stands in for the Esc key.
    for (QAction* a : page_->PopupMenu()->actions())
        if (a->objectName() == "PopSortir")
            a->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(page_->isVisible());
    EXPECT_TRUE(page_->work()->Running()) << "the save goes on after the page is left";
    // Nor does the program end under it.
    bool exited = false;
    // Listens for the window's wish to exit. With the save still waiting, the exit item must give
    // a message instead of this signal.
    QObject::connect(&w, &TMKorvane::ExitRequested, [&exited] { exited = true; });
    w.findChild<QAction*>("exitAction")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(exited);
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_EQ(prompter_.texts.back(), CurrentLangue()->TxtWorkStillRunning);
    other.Release();
    ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 10000));
    EXPECT_EQ(Stored().SmtpServer.str(), "kept.example");
    EXPECT_EQ(saves_, 1);
    // Looked up in the main window, since the page with its own panel is no longer shown.
    auto* note = w.findChild<QLabel*>("PageWorkNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().endsWith(" is done.")) << note->text().toStdString();
}

// A job cancelled while its page is not shown: the main window's note says whether finished units
// stay written or nothing was.
TEST_F(ConfigPageGuiTest, ACancelledJobsNoteTellsWhetherItKeptAPart) {
    TMKorvane& w = Make();
    for (QAction* a : page_->PopupMenu()->actions())
        if (a->objectName() == "PopSortir")
            a->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(page_->isVisible());
    const auto texts = CurrentLangue();
    const struct {
        bool keptPart;
        std::string said;
    } cases[] = {{false, texts->TxtWorkCancelled}, {true, texts->TxtWorkCancelledKept}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keptPart ? "a part kept" : "nothing kept");
        console::TPageWork* work = page_->work();
        // The job idles until it is cancelled, looking every 10 ms. Both cases end in the same way
        // and differ just in the PartKept call, so that call alone decides the note's text.
        // keptPart is captured by value because the job runs on another thread.
        ASSERT_TRUE(work->Start("Import", [keptPart = c.keptPart](console::TWorkControl& control) {
            if (keptPart)
                control.PartKept();
            while (!control.Cancelled())
                QThread::msleep(10);
            return console::TPageWork::Finish();
        }));
        work->Cancel();
        ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 10000));
        auto* note = w.findChild<QLabel*>("PageWorkNote");
        ASSERT_NE(note, nullptr);
        // The note is the job's title followed directly by the text for the outcome.
        EXPECT_EQ(note->text().toStdString(), "Import" + c.said);
    }
}

TEST_F(ConfigPageGuiTest, GermanReCaptionsTheMainWindowAndThePageAndHoldsAfterARestart) {
    TMKorvane& w = Make();
    Click("Language");
    TLangueChoix* dialog = page_->languageDialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("RadioButtonAng")->isChecked());
    dialog->findChild<QRadioButton*>("RadioButtonGer")->setChecked(true);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    // The dialog closes at once, but storing the choice is a job of its own; the files and
    // captions are checked after it.
    ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 20000));

    const std::string company = CompanyBytes();
    // Byte 406 holds the language code in both files, and 13 is German. The cast matters for codes
    // above 127 where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(company[406]), 13);
    EXPECT_EQ(static_cast<uint8_t>(WorkingBytes()[406]), 13);
    EXPECT_EQ(Tabs()->tabText(0), QString::fromUtf8("Überwachungsangaben"));
    EXPECT_EQ(Find<QPushButton>("ConfigCentralSaveButton")->text(), "Speichern");
    EXPECT_EQ(w.findChild<QAction*>("exitAction")->text(), "Beenden");
    EXPECT_TRUE(prompter_.texts.empty()) << "German has its texts";

    // F2 opens the dialog on the last choice.
    page_->OpenLanguageDialog(false);
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("RadioButtonGer")->isChecked());
    dialog->reject();

    // A restart comes up in German.
    window_.reset();
    pages_.clear();
    // Puts English into memory before the restart, so the German caption below can come from
    // nothing but the stored choice.
    LoadLangueAng();
    TMKorvane::Options o;
    o.hooks.languePacks = LangueFillers();
    TMKorvane again(std::move(o));
    ASSERT_EQ(again.Create(TStartEnvironment()), StartRefusal::None);
    EXPECT_EQ(again.findChild<QAction*>("exitAction")->text(), "Beenden");
}

TEST_F(ConfigPageGuiTest, ALanguageWithoutTextsFallsBackToEnglishAndTheDialogSaysSo) {
    // A program that holds no German texts.
    std::vector<TLangueFillerEntry> packs;
    // Copies every language but 13, German, so its radio button can still be chosen while its
    // texts are absent.
    for (const TLangueFillerEntry& e : LangueFillers())
        if (e.code != 13)
            packs.push_back(e);
    TConfigurationHooks hooks;
    // The page stands alone here: no main window, and the hooks for the configuration, the saved
    // notice and the language change stay empty.
    hooks.lists = [] { return TConfigLists{}; };
    hooks.packs = packs;
    TConfiguration page(nullptr, std::move(hooks));
    page.show();
    // Called by hand, as there is no main window to open the page.
    page.Opened();
    page.OpenLanguageDialog(false);
    TLangueChoix* dialog = page.languageDialog();
    dialog->findChild<QRadioButton*>("RadioButtonGer")->setChecked(true);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return !page.work()->Running(); }, 20000));
    ASSERT_EQ(prompter_.texts.size(), 1u);
    // The message must name both the language that was asked for and the one used in its place.
    EXPECT_NE(prompter_.texts[0].find("Deutsch"), std::string::npos) << prompter_.texts[0];
    EXPECT_NE(prompter_.texts[0].find("English"), std::string::npos) << prompter_.texts[0];
    EXPECT_EQ(CurrentLangue()->TxtExit.str(), "Exit");
    EXPECT_EQ(page.findChild<QTabWidget*>("PageConfig")->tabText(0), "Monitoring information");
    EXPECT_EQ(static_cast<uint8_t>(CompanyBytes()[406]), 13) << "the choice is stored all the same";
}

TEST_F(ConfigPageGuiTest, TheGroupCityAndInstallerTabsAreThePagesOwn) {
    Make();
    // Found by type, without a name, as the page holds its own instance of each.
    const std::pair<const char*, QWidget*> hosted[] = {{"TabGroupe", page_->findChild<TGroupsTab*>()},
                                                       {"TabVille", page_->findChild<TCitiesTab*>()},
                                                       {"TabInstallateur", page_->findChild<TInstallersTab*>()}};
    for (const auto& [tab, widget] : hosted) {
        ASSERT_NE(widget, nullptr) << tab;
        // Checked before its tab is shown, so the visibility afterwards is due to the tab.
        EXPECT_FALSE(widget->isVisible()) << tab;
        ShowTab(tab);
        EXPECT_TRUE(widget->isVisible()) << tab;
        EXPECT_TRUE(Find<QWidget>(tab)->isAncestorOf(widget)) << tab;
    }
}

TEST_F(ConfigPageGuiTest, TheFirstKeysTypedAfterATabClickReachTheTabsFirstField) {
    TMKorvane& w = Make();
    struct Case {
        const char* tab;
        std::function<QString()> typed; // where the keys must have landed
    };
    const Case cases[] = {
        {"TabInfoFacture", [this] { return Find<QLineEdit>("ConfigBillingCieNom")->text(); }},
        {"TabdescFacture", [this] { return Find<QTableWidget>("ConfigServiceList")->item(0, 0)->text(); }},
        {"TabInternet", [this] { return Find<QLineEdit>("ConfigCentralSMPT")->text(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        QTabBar* bar = Tabs()->tabBar();
        QWidget* tab = Find<QWidget>(c.tab);
        // A real click on the tab, unlike ShowTab, which switches by call: where the focus goes
        // after a click is what is being tested.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Tabs()->indexOf(tab)).center());
        QApplication::processEvents();
        ASSERT_EQ(Tabs()->currentWidget(), tab);
        for (const char key : std::string_view("K41"))
            QTest::keyClick(w.windowHandle(), key);
        // Return closes the cell editor of the table, so that the item holds the typed text when
        // it is read.
        QTest::keyClick(w.windowHandle(), Qt::Key_Return);
        QApplication::processEvents();
        // The text must be K41 and nothing else. The company name held Guard Co before, so the
        // first key has to replace the old content, not add to it.
        EXPECT_EQ(c.typed(), QStringLiteral("K41"));
    }
    // The tabs of lists: the keys go to the list.
    for (const char* name : {"TabGroupe", "TabVille", "TabInstallateur"}) {
        QTabBar* bar = Tabs()->tabBar();
        QWidget* tab = Find<QWidget>(name);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Tabs()->indexOf(tab)).center());
        QApplication::processEvents();
        // Without any focus the cast gives null and the check fails, so a click that leaves the
        // focus nowhere is caught too.
        EXPECT_TRUE(qobject_cast<QTableWidget*>(QApplication::focusWidget()) &&
                    tab->isAncestorOf(QApplication::focusWidget()))
            << name;
    }
}

// The service items grid's description cell refuses, key by key, what the station's code page cannot
// hold, with the tip that names the characters; nothing is written.
TEST_F(ConfigPageGuiTest, TheServiceCellAndEditsRefuseWhatTheCodePageCannotHoldWithTheTip) {
    Make();
    ShowTab("TabdescFacture");
    auto* grid = Find<QTableWidget>("ConfigServiceList");
    // Both files are read before any typing and compared at the end.
    const std::string before = ReadDataFile("INVOICE.DAC");
    const std::string company = CompanyBytes();
    for (const test::TypedCase& c : test::TypedCases()) {
        SCOPED_TRACE(std::string(c.station) + ": " + c.typed);
        test::UseStationOf(c);
        // Types into the first cell of the first row, through the cell's editor.
        const QString tip = test::TypeIntoCell(grid, 0, 0, c);
        EXPECT_EQ(grid->item(0, 0)->text().toStdString(), c.kept);
        EXPECT_TRUE(test::NamesRefused(tip, c));
        // And every edit of the page's tabs.
        for (const char* tab : {"TabCentral", "TabInfoFacture", "TabInternet"}) {
            ShowTab(tab);
            // The result is the number of edits tried; 0 would mean that the tab was not tested at
            // all.
            EXPECT_GT(test::TypeIntoEveryHeldEdit(Find<QWidget>(tab), c), 0) << tab;
        }
    }
    LoadLangueAng();
    EXPECT_EQ(ReadDataFile("INVOICE.DAC"), before);
    EXPECT_EQ(CompanyBytes(), company);
}

TEST_F(ConfigPageGuiTest, EscapeLeavesAndTheNextOpeningRefills) {
    TMKorvane& w = Make();
    Find<QLineEdit>("ConfigCentralSMPT")->setText("unsaved.example");
    // Switching to another module hides the page but does not end the visit, so the typed text
    // must still be there on return.
    w.OpenModule(ModuleCode::History);
    w.OpenModule(ModuleCode::Configuration);
    EXPECT_EQ(Find<QLineEdit>("ConfigCentralSMPT")->text(), "unsaved.example") << "kept until Exit";
    for (QAction* a : page_->PopupMenu()->actions())
        if (a->objectName() == "PopSortir")
            a->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(page_->pageShown());
    w.OpenModule(ModuleCode::Configuration);
    // After the exit item the page is filled from the file again, and the text that was not saved
    // is gone.
    EXPECT_EQ(Find<QLineEdit>("ConfigCentralSMPT")->text(), "mail.example:587");
}

// Run under Xvfb (its own CTest entry).
class ConfigPageScreenshots : public ConfigPageGuiTest {};

TEST_F(ConfigPageScreenshots, EachTabAndTheLanguageDialog) {
    TMKorvane& w = Make();
    const char* tabs[] = {"TabCentral", "TabInfoFacture",  "TabdescFacture", "TabGroupe",
                          "TabVille",   "TabInstallateur", "TabInternet"};
    // In step with the tabs array: entry i names the picture of tab i.
    const char* files[] = {"korvane-config-monitoring.png", "korvane-config-billing.png",
                           "korvane-config-service.png",    "korvane-config-groups.png",
                           "korvane-config-cities.png",     "korvane-config-installers.png",
                           "korvane-config-internet.png"};
    for (int i = 0; i < 7; ++i) {
        ShowTab(tabs[i]);
        Photograph(w, files[i]);
    }
    ShowTab("TabCentral");
    page_->OpenLanguageDialog(true);
    TLangueChoix* dialog = page_->languageDialog();
    // The dialog is a window of its own and has to be on the screen before it is photographed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    Photograph(*dialog, "korvane-config-language.png");
    dialog->findChild<QRadioButton*>("RadioButtonGer")->setChecked(true);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QApplication::processEvents();
    // Taken after the German choice, so this picture shows the new captions on the same tab as the
    // first one.
    Photograph(w, "korvane-config-monitoring-de.png");
}

} // namespace
} // namespace korv::admin
