// The main program's windows driven offscreen with a scripted prompter and the fixed clock: the first
// start, the login dialog, the rights per level, the function keys and the module stack, the last
// events and the chart from fixture files, the exits, the small windows. The Screenshots cases run
// under Xvfb (see CMakeLists.txt) and write build/screenshots/korvane-*.png.
#include "console/ProgramStart.h"
#include "console/forms/AboutUnit.h"
#include "console/forms/BackPlaneUnit.h"
#include "console/forms/DateTimeUnit.h"
#include "console/forms/LastEvtUnit.h"
#include "console/forms/MainWindowWaits.h"
#include "console/forms/MenuIconUnit.h"
#include "console/forms/Password.h"
#include "console/forms/StartWait.h"
#include "console/forms/korv.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/console/forms/FakePage.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/station/StationFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;
using console::TMenuIcon;
using console::TMKorvane;

// Each test builds a station's files on disk, creates the main window over them, drives it with
// clicks and key presses, then checks widgets, prompter texts and stored files. The fixture owns
// the window, the fake pages and the recorders behind the window's hooks, so a test reads back
// what the program would have shown, played or asked. The order is files first, then Make, which
// creates the window and registers pages, then Show, then a login, as key presses need an active
// window and menu items need rights. Derived fixtures reuse the same helpers to save pictures of
// the windows, once per language.
struct ModuleLook {
    ModuleCode module;
    const char* title;
    QColor colour;
};
// The order matters: Make appends one page per entry, so an index here is also an index into
// pages_. Tests rely on it directly, with pages_[0] as Accounts and pages_[1] as Billing, and
// PageOf searches this table to find the page.
const ModuleLook kLooks[] = {
    {ModuleCode::Accounts, "Accounts", QColor(0, 128, 128)},  {ModuleCode::Billing, "Billing", QColor(128, 96, 0)},
    {ModuleCode::Security, "Security", QColor(96, 0, 128)},   {ModuleCode::History, "History", QColor(0, 96, 0)},
    {ModuleCode::Configuration, "Setup", QColor(64, 64, 64)},
};

// Test bodies share state through the members at the end of the class. GoogleTest builds a new
// fixture object for each test, so the recorders start empty, while the application object lives
// on across tests.
class MainWindowGuiTest : public test::StationFixture {
protected:
    // Qt needs an application object before the first widget is made. The derived fixtures inherit
    // this, so it runs once for each suite and the call has to bear being repeated in one process.
    static void SetUpTestSuite() { test::EnsureGuiApplication("console_forms_tests"); }

    // The usual operators are on disk before any window is made. A test that wants other operators
    // writes them over these, and the first-start test deletes the whole data folder again.
    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
    }
    // The pages go before the window because their exit actions hold a reference to it as host.
    // The backup dialog is not reset here, so it outlives the window it was registered with, and
    // the base fixture is taken down last.
    void TearDown() override {
        pages_.clear();
        alarm_.reset();
        window_.reset();
        StationFixture::TearDown();
    }

    // The main window, created as the program creates it; with `pages`, every module and the alarm
    // screen plugged in.
    TMKorvane& Make(bool pages = true, TStartEnvironment env = TStartEnvironment()) {
        // The hooks replace effects on the outside world with records in the fixture: titles,
        // sound paths and a run counter. They capture the fixture itself, which outlives the
        // window.
        TMKorvane::Options o;
        o.hooks.languePacks = LangueFillers();
        o.hooks.periodicTasks = [this] { ++periodicRuns_; };
        o.setTitle = [this](std::string_view t) { titles_.emplace_back(t); };
        o.playSound = [this](const QString& path) { sounds_.push_back(path); };
        // A second Make in the same test destroys the earlier window here. pages_ is only appended
        // to, so a test that calls Make twice passes false for the pages; otherwise PageOf would
        // find the pages of the first window.
        window_ = std::make_unique<TMKorvane>(std::move(o));
        // The outcome is kept rather than asserted, because the refusal tests expect a failure. It
        // always belongs to the latest Make.
        created_ = window_->Create(env);
        if (pages) {
            for (const ModuleLook& l : kLooks) {
                pages_.push_back(std::make_unique<test::FakePage>(*window_, l.title, l.colour));
                window_->RegisterModule(l.module, pages_.back().get());
            }
            // The alarm screen is registered apart from the modules, which is why it never appears
            // in the module stack's codes.
            alarm_ = std::make_unique<test::FakePage>(*window_, "Alarm", TMKorvane::AlarmScreenColour());
            window_->RegisterAlarmScreen(alarm_.get());
            // A bare widget is enough, as the tests look only at whether the backup menu item is
            // enabled.
            backupDialog_ = std::make_unique<QWidget>();
            window_->RegisterBackupSettings(backupDialog_.get());
        }
        return *window_;
    }

    // Waits until the window is exposed and active, since menu shortcuts sent with QTest::keyClick
    // are matched only in an active window. The function returns void because ASSERT needs that,
    // and a failed ASSERT leaves only this helper, not the calling test.
    void Show(TMKorvane& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QApplication::processEvents();
    }

    // Finds a widget by object name at any depth below the parent. Both the name and the type must
    // match, so a renamed widget or a changed class gives a failure that prints the name, and null
    // is returned.
    template <class T> T* Child(QWidget* parent, const char* name) {
        T* c = parent->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Opens the login dialog and types into it; returns the dialog.
    console::TLoginForm* TypeLogin(TMKorvane& w, const QString& number, const QString& password) {
        // Opening the dialog also logs out whoever was logged in, as the event list in the
        // password test shows. Each call therefore starts from nobody.
        w.LoginCommand();
        console::TLoginForm* d = w.loginForm();
        EXPECT_TRUE(d->isVisible());
        Child<QLineEdit>(d, "numberEdit")->setText(number);
        Child<QLineEdit>(d, "passwordEdit")->setText(password);
        return d;
    }
    // Only for logins that close the dialog. A wrong password or the keyword for a new password
    // leaves it open, and such tests call TypeLogin and press the button themselves.
    void LogIn(TMKorvane& w, const QString& number, const QString& password) {
        console::TLoginForm* d = TypeLogin(w, number, password);
        Child<QPushButton>(d, "passwordOkButton")->click();
        QApplication::processEvents();
        EXPECT_FALSE(d->isVisible());
        // The main window has to be active again after the dialog closes, or the function keys
        // that tests send next would find no shortcut.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // The starting value is what comes back if Current leaves it untouched, so a result of
    // Accounts proves nothing about an empty stack. Tests check empty() for that.
    ModuleCode CurrentModule(TMKorvane& w) {
        ModuleCode m = ModuleCode::Accounts;
        w.model().modules().Current(&m);
        return m;
    }
    // Needs a Make with pages, since the index found in kLooks is used on pages_ unchecked. A
    // module that is not in kLooks gives null.
    QWidget* PageOf(ModuleCode m) {
        for (size_t i = 0; i < std::size(kLooks); ++i)
            if (kLooks[i].module == m)
                return pages_[i]->FrontWidget();
        return nullptr;
    }
    // The icon bar takes the colour of the page in front, so this one value tells which module the
    // window believes is open.
    QColor BarColour(TMKorvane& w) { return w.iconBar()->palette().color(QPalette::Window); }

    // Makes the folder if needed and lets pending layout and paint events run before the grab, so
    // the picture shows the settled window. The file name goes into the message when saving fails.
    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    // A fixture station: five recent events, four of them waiting on the stack, one parked.
    void WriteFixtureStation() {
        // This event has no entry on the stack and is marked as not queued. The grid must show it
        // in its own text colour and without bold, unlike the waiting ones.
        TEventRecord restore = Event(37, "3100", "R130> Burglary restore zone 2", 3, 10, 21, 40);
        restore.notQueued = 1;
        WriteLastEvents({
            Event(41, "1234", "E130> Burglary zone 3", 1, 10, 29, 5),
            Event(40, "2040", "E301> AC power loss", 2, 10, 28, 0),
            Event(39, "0", "          Login Chief", 0, 10, 27, 12),
            Event(38, "3100", "E110> Fire", 1, 10, 26, 30),
            restore,
            Event(36, "2040", "Opening by user 3", 7, 8, 2, 11),
        });
        // Entries 41, 40 and 38 match events in the list, so those rows are drawn as waiting.
        // Entries 35 to 32 exist on the stack alone and show up only in the chart. Entry 32
        // carries a delay and is not counted.
        WriteStack({StackEntry(41, '1'), StackEntry(40, '2'), StackEntry(38, '1'), StackEntry(35, '5'),
                    StackEntry(34, '9'), StackEntry(33, '0'), StackEntry(32, '0', 30, 2)});
    }

    std::unique_ptr<TMKorvane> window_;
    // Index for index the same order as kLooks. The window is given raw pointers to these, so
    // ownership stays here.
    std::vector<std::unique_ptr<test::FakePage>> pages_;
    std::unique_ptr<test::FakePage> alarm_;
    std::unique_ptr<QWidget> backupDialog_;
    // Set by each Make, with None meaning that the window was created.
    StartRefusal created_ = StartRefusal::None;
    int periodicRuns_ = 0;
    std::vector<std::string> titles_;
    std::vector<QString> sounds_;
};

// Starts with no data folder at all, then checks that preparing the folder and creating the window
// leave the default files behind. No pages are plugged in, as only the files, the title and the
// first login matter.
TEST_F(MainWindowGuiTest, FirstStartOnAnEmptyRootMakesTheDataFolderAndDefaultFiles) {
    fs::remove_all(root_ + "/KORV");
    // Sets the password the default operator will get. It must be in place before the first login,
    // because the security file is made only then. The login below types it in upper case, so
    // letter case must not count.
    setenv(kDefaultOperatorPasswordSetting, "firstday", 1);
    PrepareDataFolder({});
    TMKorvane& w = Make(false);
    ASSERT_EQ(created_, StartRefusal::None);
    EXPECT_TRUE(fs::is_directory(root_ + "/KORV"));
    EXPECT_EQ(fs::file_size(platform::DataPath("KVCIE.DTA")), 1925u);
    EXPECT_EQ(fs::file_size(platform::DataPath("KVCONFIG.DTA")), 1925u);
    Show(w);
    EXPECT_EQ(Child<QLineEdit>(&w, "operatorEdit")->text(), "No User");
    EXPECT_EQ(w.windowTitle(), " Korvane V1.2.17a [Korvane]");
    // The security file is made with its default operator at the first login.
    LogIn(w, "1", "FIRSTDAY");
    EXPECT_EQ(fs::file_size(platform::DataPath("SECURITE.MDA")), 3860u);
    EXPECT_EQ(Child<QLineEdit>(&w, "operatorEdit")->text(), "Korvane");
    // The environment belongs to the whole process, so the setting is removed again before other
    // tests run in it.
    unsetenv(kDefaultOperatorPasswordSetting);
}

// Follows one dialog through a refused character, three wrong passwords and a password change,
// then checks the security file and the stored events. The prompter's texts are compared as a
// whole list, so an extra message fails the test as much as a missing one.
TEST_F(MainWindowGuiTest, LoginDialogCountsTriesAndTheSetKeywordChangesThePassword) {
    TMKorvane& w = Make();
    Show(w);
    QTest::keyClick(&w, Qt::Key_F7);
    console::TLoginForm* d = w.loginForm();
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "Password");
    EXPECT_EQ(Child<QLabel>(d, "numberLabel")->text(), "Operator number");
    EXPECT_EQ(Child<QLineEdit>(d, "passwordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w.mainMenu()->actions()[6]->isEnabled()) << "F7 is off while the dialog is open";

    // A non-digit empties the number field.
    QTest::keyClicks(Child<QLineEdit>(d, "numberEdit"), "x");
    EXPECT_EQ(Child<QLineEdit>(d, "numberEdit")->text(), "");
    // The prompter counts beeps apart from its texts, so this refusal does not show up in the list
    // of messages checked later.
    EXPECT_EQ(prompter_.beeps, 1);

    // Only the password is emptied after a wrong try, and the dialog stays open. Each pass types
    // both fields again.
    for (const char* wrong : {"nope", "still"}) {
        Child<QLineEdit>(d, "numberEdit")->setText("1");
        Child<QLineEdit>(d, "passwordEdit")->setText(wrong);
        Child<QPushButton>(d, "passwordOkButton")->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Child<QLineEdit>(d, "passwordEdit")->text(), "") << "the wrong password is emptied";
    }
    // Two failures give 3, so the counter holds the number of the try about to be made, not the
    // number already failed.
    EXPECT_EQ(d->logic().tries(), 3);
    // The third wrong try closes the dialog with nobody logged in.
    Child<QLineEdit>(d, "passwordEdit")->setText("again");
    Child<QPushButton>(d, "passwordOkButton")->click();
    EXPECT_FALSE(d->isVisible());
    // Three refusals and one closing message: the last wrong try gives both, its own refusal
    // first.
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Access denied !!!", "Access denied !!!", "Access denied !!!",
                                                         "Your attempt to access Korvane has been denied"}));
    EXPECT_TRUE(w.backdrop()->isVisible());
    EXPECT_EQ(Child<QLineEdit>(&w, "operatorEdit")->text(), "No User");

    // F7 again: a fresh counter; the keyword opens the new-password panel.
    prompter_.texts.clear();
    d = TypeLogin(w, "2", "Set");
    Child<QPushButton>(d, "passwordOkButton")->click();
    // The keyword is typed in the password field and swaps the panels inside the same dialog. The
    // old password is asked for in the new panel, so the keyword alone changes nothing.
    ASSERT_TRUE(Child<QFrame>(d, "newPasswordPanelFrame")->isVisible());
    EXPECT_FALSE(Child<QFrame>(d, "passwordPanelFrame")->isVisible());
    EXPECT_TRUE(Child<QLineEdit>(d, "oldPasswordEdit")->isVisible());
    Child<QLineEdit>(d, "oldPasswordEdit")->setText("owl");
    Child<QLineEdit>(d, "newPasswordEdit")->setText("Nightjar");
    Child<QLineEdit>(d, "confirmPasswordEdit")->setText("Nightjar");
    Child<QPushButton>(d, "newPasswordOkButton")->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(prompter_.texts.empty());
    // A successful change also logs the operator in, with no second pass through the dialog.
    EXPECT_EQ(Child<QLineEdit>(&w, "operatorEdit")->text(), "Night");
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    // Operator number 2 sits at index 1, as the records count from zero. The password was typed
    // with a capital and matches in lower case, so the comparison ignores case.
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[1], "nightjar"));
    EXPECT_FALSE(MatchOperatorPassword(r.Operators[1], "owl"));

    // The next opening logs Night out; the new password logs in.
    LogIn(w, "2", "NIGHTJAR");
    EXPECT_EQ(Child<QLineEdit>(&w, "operatorEdit")->text(), "Night");
    std::vector<std::string> texts;
    for (const auto& e : StoredEvents())
        texts.push_back(e.text.str());
    // The first login comes from the password change, the logout from opening the dialog again,
    // the second login from the new password. The three wrong tries and the change itself store no
    // event.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"          Login Night", "          Logout Night", "          Login Night"}));
}

// Logs in with one operator per level and compares every item with a table. All logins use the
// same window, so a right left over from the operator before would show: the second row must
// switch off nearly everything the first switched on.
TEST_F(MainWindowGuiTest, RightsEnableExactlyTheirItemsAndIcons) {
    WriteOperators({{1, "Chief", 'A', "a"}, {2, "Night", 'B', "b"}, {3, "Clerk", 'C', "c"}, {4, "Admin", 'D', "d"}},
                   {{'A', {1, 10, 11, 15, 16, 17}}, {'B', {1}}, {'C', {9, 14, 17}}, {'D', {10, 12, 16}}});
    TMKorvane& w = Make();
    Show(w);
    struct Want {
        bool alarm, accounts, billing, security, history, setup, exit, backup;
    };
    const struct {
        const char* number;
        const char* password;
        Want want;
    } cases[] = {
        // Level "A" opens the accounts module without rights 5..9.
        {"1", "a", {true, true, true, true, true, true, true, true}},
        {"2", "b", {true, false, false, false, false, false, false, false}},
        {"3", "c", {false, true, false, false, true, false, true, false}},
        {"4", "d", {false, false, true, true, false, true, false, false}},
        // Ok with an empty number: nobody.
        {"", "", {false, false, false, false, false, false, false, false}},
    };
    // The tests address menu items by position: 0 to 4 are F1 to F5, 5 is F6 for the exit, 6 is F7
    // for the login, 7 is F8 and 11 is the backup. Inserting an item in the menu shifts these
    // numbers in every test that uses them.
    const QList<QAction*> menu = w.mainMenu()->actions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        LogIn(w, c.number, c.password);
        const Want& x = c.want;
        const struct {
            int item;
            TMenuIcon::Command button;
            bool on;
        } items[] = {
            {0, TMenuIcon::Command::Alarm, x.alarm},     {1, TMenuIcon::Command::Client, x.accounts},
            {2, TMenuIcon::Command::Billing, x.billing}, {3, TMenuIcon::Command::Security, x.security},
            {4, TMenuIcon::Command::Event, x.history},   {7, TMenuIcon::Command::Setup, x.setup},
        };
        // Each command exists twice, as a menu item and as an icon, and both must follow the same
        // right.
        for (const auto& i : items) {
            EXPECT_EQ(menu[i.item]->isEnabled(), i.on) << menu[i.item]->text().toStdString();
            EXPECT_EQ(w.iconBar()->Button(i.button)->isEnabled(), i.on) << menu[i.item]->text().toStdString();
        }
        EXPECT_EQ(menu[5]->isEnabled(), x.exit) << "F6";
        EXPECT_TRUE(menu[6]->isEnabled()) << "F7";
        EXPECT_EQ(menu[11]->isEnabled(), x.backup) << "backup";
        // The password and exit icons stay enabled whatever the rights. A refused exit is answered
        // when it is clicked, not by a disabled button.
        EXPECT_TRUE(w.iconBar()->Button(TMenuIcon::Command::Password)->isEnabled());
        EXPECT_TRUE(w.iconBar()->Button(TMenuIcon::Command::Exit)->isEnabled());
        // Without the exit right the backdrop dims the desktop and the window cannot be minimised.
        EXPECT_EQ(w.backdrop()->isVisible(), !x.exit);
        EXPECT_EQ(bool(w.windowFlags() & Qt::WindowMinimizeButtonHint), x.exit);
        // The rights reach the pages too, through ApplyRights. The fake page keeps the last set it
        // was given, which must be that of the present operator and not of an earlier one.
        EXPECT_EQ(pages_[0]->lastRights.exit, x.exit);
        EXPECT_EQ(pages_[0]->lastRights.alarm, x.alarm);
    }
}

// Here the items are off because no page is registered, although an operator is logged in. The
// exit item needs no page, so it stays on.
TEST_F(MainWindowGuiTest, ModulesNotBuiltStayDisabledWithATooltip) {
    TMKorvane& w = Make(false);
    Show(w);
    LogIn(w, "1", "secret");
    const QList<QAction*> menu = w.mainMenu()->actions();
    for (int item : {0, 1, 2, 3, 4, 7}) {
        EXPECT_FALSE(menu[item]->isEnabled()) << item;
        EXPECT_TRUE(menu[item]->toolTip().endsWith(" - Not available in this version")) << item;
    }
    EXPECT_FALSE(w.iconBar()->Button(TMenuIcon::Command::Client)->isEnabled());
    EXPECT_EQ(w.iconBar()->Button(TMenuIcon::Command::Client)->toolTip(),
              "Accounts management - Not available in this version");
    EXPECT_TRUE(menu[5]->isEnabled()) << "the exit is built";
    EXPECT_FALSE(menu[11]->isEnabled()) << "no backup settings dialog yet";
    // The keys do nothing.
    QTest::keyClick(&w, Qt::Key_F2);
    // A disabled action ignores its shortcut, so F2 must leave both the stack and the front page
    // as they were.
    EXPECT_TRUE(w.model().modules().empty());
    EXPECT_EQ(w.frontPage(), nullptr);
}

// Checks that the stack, the visible page, the held menu and the icon bar move together. The codes
// string lists the open modules with the front one first: < is Accounts, = Billing, > Security, ?
// History and B Configuration.
TEST_F(MainWindowGuiTest, FunctionKeysSwitchModulesAndTheStackKeepsItsOrder) {
    TMKorvane& w = Make();
    Show(w);
    // Nobody logged in: the keys open nothing, and say nothing (their items are off).
    QTest::keyClick(&w, Qt::Key_F2);
    EXPECT_TRUE(w.model().modules().empty());
    EXPECT_TRUE(prompter_.texts.empty());
    prompter_.texts.clear();
    LogIn(w, "1", "secret");
    ASSERT_TRUE(w.isActiveWindow());
    // The bar has three widths: 435 on the main menu, 400 with a module page in front and 240
    // under the alarm screen.
    EXPECT_EQ(w.iconBar()->width(), 435);
    EXPECT_EQ(BarColour(w), TMKorvane::WorkAreaColour());

    QTest::keyClick(&w, Qt::Key_F2);
    EXPECT_EQ(w.model().modules().codes(), "<");
    EXPECT_EQ(w.frontPage(), PageOf(ModuleCode::Accounts));
    EXPECT_TRUE(w.frontPage()->isVisible());
    EXPECT_EQ(w.frontPage()->geometry(), QRect(2, 2, 786, 420));
    // The menu held by the window is now the page's own. That menu repeats the module commands and
    // has its own Esc item, so the function keys go on working while Esc leaves the module.
    EXPECT_EQ(w.heldMenu(), pages_[0]->PopupMenu());
    EXPECT_EQ(w.iconBar()->width(), 400);
    EXPECT_FALSE(w.iconBar()->Button(TMenuIcon::Command::Password)->isVisible());
    EXPECT_EQ(BarColour(w), kLooks[0].colour);

    // F2 then F3 then Esc on the billing page: the accounts page comes back with its colour.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F3);
    EXPECT_EQ(w.model().modules().codes(), "=<");
    EXPECT_EQ(w.frontPage(), PageOf(ModuleCode::Billing));
    EXPECT_FALSE(PageOf(ModuleCode::Accounts)->isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(w.model().modules().codes(), "<");
    EXPECT_EQ(w.frontPage(), PageOf(ModuleCode::Accounts));
    EXPECT_EQ(BarColour(w), kLooks[0].colour);

    // Every module once, then one again: five codes, the last opened first.
    for (Qt::Key k : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F8, Qt::Key_F3})
        QTest::keyClick(&w, k);
    // From <, the keys F3, F4, F5 and F8 give B?>=<. The second F3 does not add a code but moves =
    // to the front, which gives =B?>< and keeps each module in the stack once.
    EXPECT_EQ(w.model().modules().codes(), "=B?><");
    EXPECT_EQ(w.frontPage(), PageOf(ModuleCode::Billing));
    // Billing was brought to the front three times: once before the Esc and twice in the loop.
    // Coming to the front again counts as an opening even though the module was already in the
    // stack.
    EXPECT_EQ(pages_[1]->opened, 3);

    // The icon bar's exit runs the page's own Esc item.
    w.iconBar()->Button(TMenuIcon::Command::Exit)->click();
    EXPECT_EQ(w.model().modules().codes(), "B?><");
    EXPECT_EQ(CurrentModule(w), ModuleCode::Configuration);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.model().modules().empty());
    EXPECT_EQ(w.frontPage(), nullptr);
    EXPECT_EQ(w.heldMenu(), w.mainMenu());
    EXPECT_EQ(w.iconBar()->width(), 435);
    EXPECT_EQ(BarColour(w), TMKorvane::WorkAreaColour());

    // The alarm screen (F1) goes over the page, outside the stack, with the narrow bar.
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_EQ(w.frontPage(), alarm_->FrontWidget());
    EXPECT_EQ(w.iconBar()->width(), 240);
    EXPECT_FALSE(w.iconBar()->Button(TMenuIcon::Command::Alarm)->isVisible());
    // The code of the history page is still there, which is how the window knows what to return to
    // when the alarm screen closes.
    EXPECT_EQ(w.model().modules().codes(), "?");
    // The fake page's own exit item calls LeaveModule, so the alarm screen is left through its own
    // call here.
    w.LeaveAlarmScreen();
    EXPECT_EQ(w.frontPage(), PageOf(ModuleCode::History));
    EXPECT_EQ(w.iconBar()->width(), 400);
    // On the main menu no exit happened: the prompter was never asked.
    EXPECT_TRUE(prompter_.texts.empty());
}

// Compares the grid and the priority chart with the fixture files cell by cell. Both are filled by
// the login, so the grid is first checked to hold no items.
TEST_F(MainWindowGuiTest, LastEventsAndChartFromFixtureFiles) {
    WriteFixtureStation();
    TMKorvane& w = Make();
    Show(w);
    auto* grid = Child<QTableWidget>(&w, "lastEventTable");
    // The number of rows is fixed and does not follow the number of events, so with six events the
    // rows below stay blank.
    EXPECT_EQ(grid->rowCount(), 99);
    EXPECT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Client");
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), "Description");
    EXPECT_EQ(grid->item(0, 0), nullptr) << "nothing shown before a login";
    LogIn(w, "1", "secret");

    const QColor notQueued(64, 128, 128);
    const struct {
        int row;
        const char* account;
        const char* time;
        const char* code;
        const char* description;
        QColor cell;
        QColor text;
        bool bold;
    } rows[] = {
        {0, "1234", "10:29:05", "E130", "Burglary zone 3", Qt::red, Qt::black, true},
        {1, "2040", "10:28:00", "E301", "AC power loss", Qt::yellow, Qt::black, true},
        {2, "0", "10:27:12", "", "Login Chief", Qt::white, Qt::black, false},
        {3, "3100", "10:26:30", "E110", "Fire", Qt::red, Qt::black, true},
        {4, "3100", "10:21:40", "R130", "Burglary restore zone 2", QColor(0, 128, 0), notQueued, false},
        {5, "2040", "08:02:11", "", "Opening by user 3", Qt::white, Qt::black, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        // The stored text is split at the > sign: "E130> Burglary zone 3" gives the code E130 and
        // the description. A text without that sign leaves the code blank, and leading spaces are
        // dropped. The third column has no text, only the priority colour.
        const char* texts[] = {r.account, r.time, "", r.code, r.description};
        for (int c = 0; c < 5; ++c) {
            QTableWidgetItem* item = grid->item(r.row, c);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(), texts[c]) << c;
            EXPECT_EQ(item->foreground().color(), r.text) << c;
            EXPECT_EQ(item->font().bold(), r.bold) << c;
        }
        // The colour follows the event's state as well as its priority: the last row is not
        // waiting and stays white.
        EXPECT_EQ(grid->item(r.row, 2)->background().color(), r.cell);
    }
    // After the login the unused rows hold items with empty text, where before it there were no
    // items at all.
    EXPECT_EQ(grid->item(6, 0)->text(), "");

    // The ten bars count the due entries by priority 1..9, 0; the delayed one is not due yet.
    auto* series = qobject_cast<QHorizontalStackedBarSeries*>(w.priorityChart()->series().at(0));
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->barSets().size(), 10);
    // The stack holds priorities 1, 2, 1, 5, 9, 0 and a delayed 0. That makes two for priority 1
    // and one each for 2, 5, 9 and 0, the last place being priority 0.
    const int want[10] = {2, 1, 0, 0, 1, 0, 0, 0, 1, 1};
    const QColor colours[10] = {Qt::red,     Qt::yellow, QColor(0, 128, 0), Qt::gray, Qt::blue, QColor(192, 192, 192),
                                Qt::magenta, Qt::cyan,   Qt::green,         Qt::white};
    for (int bar = 0; bar < 10; ++bar) {
        QBarSet* set = series->barSets().at(bar);
        // Categories run from the bottom up: priority 1 is the top bar.
        EXPECT_EQ(set->at(9 - bar), want[bar]) << "bar " << bar;
        // Every set has ten places and fills just its own, so the bars can have different colours.
        // For priority 1 that is place 9, for priority 0 it is place 0.
        EXPECT_EQ(set->sum(), want[bar]) << "bar " << bar << " holds only its own value";
        // Qt::gray is #a0a0a4, while the chart's grey is 128, 128, 128, so the fourth colour is
        // replaced before comparing.
        EXPECT_EQ(set->color(), colours[bar].name() == "#a0a0a4" ? QColor(128, 128, 128) : colours[bar]) << bar;
    }
    EXPECT_EQ(Child<QLineEdit>(&w, "pendingCountEdit")->text(), "0");

    // Waiting alarms sound at once on a station with a wave device and the sound file.
    EXPECT_TRUE(sounds_.empty()) << "no wave device in this window";

    // A click on the chart widens it to the whole top panel, another narrows it again.
    QWidget* chart = Child<QWidget>(&w, "priorityChartView");
    // A chart view is a scroll area and gets its mouse events on the viewport child, so the click
    // goes there when that child is found.
    QTest::mouseClick(chart->findChild<QWidget*>("qt_scrollarea_viewport")
                          ? chart->findChild<QWidget*>("qt_scrollarea_viewport")
                          : chart,
                      Qt::LeftButton);
    EXPECT_EQ(chart->width(), 780);
    QTest::mouseClick(chart->findChild<QWidget*>("qt_scrollarea_viewport")
                          ? chart->findChild<QWidget*>("qt_scrollarea_viewport")
                          : chart,
                      Qt::LeftButton);
    EXPECT_EQ(chart->width(), 136);
}

// The sound needs a wave device, a sound file, waiting entries and a logged-in operator. The first
// two are set up before the window is made, and the login comes last so that the silence before it
// can be checked.
TEST_F(MainWindowGuiTest, WaitingAlarmSoundFromTheClock) {
    WriteFixtureStation();
    fs::create_directories(platform::DataPath("SOUNDS"));
    // Four bytes are enough, as the playSound hook only records the path and nothing is played.
    WriteDataFile("SOUNDS/NOTIFY.WAV", "RIFF");
    TCompanyConfig config;
    config.BuzzerInterval = 3;
    WriteConfig(config);
    // The first two values are the screen size, the third says there is a wave device and the
    // fourth that another copy is running.
    TMKorvane& w = Make(true, {1024, 768, true, false});
    Show(w);
    EXPECT_EQ(w.clockPanel()->dateText(), "2006/12/15");
    EXPECT_EQ(w.clockPanel()->timeText(), "10:30:00");
    EXPECT_TRUE(sounds_.empty()) << "nobody logged in: nothing counted waits";
    LogIn(w, "1", "secret");
    // The countdown of the first tick runs out within the 3-second interval.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !sounds_.empty(); }, 4000));
    // Stops the test before the first element is read if nothing was recorded.
    ASSERT_FALSE(sounds_.empty());
    EXPECT_TRUE(sounds_[0].endsWith("/KORV/SOUNDS/NOTIFY.WAV")) << sounds_[0].toStdString();
}

// Tries each way out in three states: nobody logged in, a backup running, and an operator with the
// exit right. Leaving is only requested by a signal, so the test can count requests and still
// inspect the window.
TEST_F(MainWindowGuiTest, ExitAsksAndStoresTheExitEvent) {
    using A = platform::Prompter::Answer;
    TMKorvane& w = Make();
    Show(w);
    QSignalSpy exits(&w, &TMKorvane::ExitRequested);
    // Nobody logged in: F6 and Esc are off and do nothing; the close box and the icon bar's exit
    // answer "Access denied"; the hidden shortcut asks without testing the login.
    QTest::keyClick(&w, Qt::Key_F6);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(prompter_.texts.empty());
    w.close();
    w.iconBar()->Button(TMenuIcon::Command::Exit)->click();
    // Two exits above are refused without a question, so this answer is used up by the Exit
    // question of the shortcut.
    prompter_.QueueAnswer(A::No);
    QTest::keyClick(&w, Qt::Key_Backspace, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Access denied !!!", "Access denied !!!", "Exit"}));
    EXPECT_EQ(exits.count(), 0);
    EXPECT_TRUE(w.isVisible());

    LogIn(w, "1", "secret");
    // Counted after the login, whose own event is thus included. A refused exit must leave the
    // number unchanged and an accepted one raises it by exactly one.
    const size_t before = StoredEvents().size();
    prompter_.texts.clear();
    prompter_.QueueAnswer(A::No);
    QTest::keyClick(&w, Qt::Key_F6);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Exit"});
    EXPECT_EQ(exits.count(), 0);
    EXPECT_EQ(StoredEvents().size(), before);

    // A backup that runs refuses every exit; the backup item says so and is off meanwhile.
    QAction* const backupItem = w.mainMenu()->actions()[11];
    ASSERT_TRUE(backupItem->isEnabled());
    w.SetBackupRunning(true);
    EXPECT_EQ(backupItem->text(), "Backup in Progress");
    EXPECT_FALSE(backupItem->isEnabled());
    prompter_.texts.clear();
    QTest::keyClick(&w, Qt::Key_Escape);
    w.close();
    // Both exits are refused with a message instead of a question, so no answer is queued for
    // them.
    EXPECT_EQ(prompter_.texts, std::vector<std::string>(2, "Backup in Progress"));
    w.SetBackupRunning(false);
    EXPECT_EQ(backupItem->text(), "Backup");
    EXPECT_TRUE(backupItem->isEnabled());

    prompter_.QueueAnswer(A::Yes);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 1);
    const auto events = StoredEvents();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().account.str(), "0");
    EXPECT_EQ(events.back().type, 5);
    EXPECT_EQ(events.back().text.str(), "          Exit");
    std::vector<TLockEntry> keys;
    // A confirmed exit must also give back this station's entries in the user lock table; a key
    // still held would look to others like an operator at work.
    ReadLockTable(kUserLockFile, &keys);
    for (const auto& k : keys)
        EXPECT_TRUE(k.IsFree()) << k.key;
}

// Covers the About window and the larger last-events window. Both are opened more than a
// creation-time check would need, as each reads its data again when shown.
TEST_F(MainWindowGuiTest, SmallWindows) {
    WriteFixtureStation();
    TMKorvane& w = Make();
    Show(w);
    // The About window reads the configuration again: a new installation name saved meanwhile.
    TCompanyConfig config;
    config.InstallationName = "North station";
    WriteConfig(config);
    // The window still works with the configuration it read when it was created; writing the file
    // alone changes nothing until About is opened.
    EXPECT_EQ(w.model().config()->InstallationName.str(), "Korvane");
    w.findChild<QAction*>("aboutAction")->trigger();
    console::TAboutForm* about = w.aboutWindow();
    ASSERT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About Korvane");
    EXPECT_EQ(w.model().config()->InstallationName.str(), "North station");
    EXPECT_EQ(Child<QLabel>(about, "kvModelLabel")->text(), "V1.2.17a");
    EXPECT_TRUE(Child<QLabel>(about, "mailLabel")->text().contains("mailto:support@velt.example"));
    about->close();

    // The last-events window: empty before a login, filled after; a click closes it.
    auto* grid = Child<QTableWidget>(&w, "lastEventTable");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    // The same window object is hidden and shown again, so the pointer stays good for the loop
    // below.
    console::TLastEvtForm* last = w.lastEventsWindow();
    ASSERT_TRUE(last->isVisible());
    auto* lastGrid = Child<QTableWidget>(last, "lastEventShowTable");
    EXPECT_EQ(lastGrid->item(0, 0), nullptr);
    QTest::mouseClick(lastGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_FALSE(last->isVisible());
    LogIn(w, "1", "secret");
    // Repeated because the window is reused: the contents must be filled each time and the column
    // width must not drift from one opening to the next.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        ASSERT_TRUE(last->isVisible());
        EXPECT_EQ(lastGrid->item(0, 4)->text(), "Burglary zone 3");
        EXPECT_EQ(lastGrid->columnWidth(3), 106);
        QTest::mouseClick(lastGrid->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
        EXPECT_FALSE(last->isVisible());
    }
}

// Arabic and Farsi windows are laid out from the right, every other language's from the left, and a
// window made after a right-to-left one turns back. Only the display turns: the widgets get the
// pack's texts as they are.
TEST_F(MainWindowGuiTest, RightToLeftLanguagesTurnTheProgramsWindows) {
    // Each right-to-left code is followed by a left-to-right one, so the list also checks the way
    // back: 33 then 2, and 37 then 6.
    const struct {
        uint8_t code;
        bool rightToLeft;
    } cases[] = {{33, true}, {2, false}, {37, true}, {6, false}, {12, false}, {1, false}};
    for (const auto& c : cases) {
        // The language is written before the window is made, since the window takes its texts and
        // direction while being created.
        WriteLanguage(c.code);
        TMKorvane& w = Make(false);
        Show(w);
        const Qt::LayoutDirection want = c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        // The direction is a setting of the whole application and outlives a window, so the next
        // window has to set it either way, not just for right-to-left languages.
        EXPECT_EQ(QGuiApplication::layoutDirection(), want) << int(c.code);
        EXPECT_EQ(w.layoutDirection(), want) << int(c.code);
        console::TLoginForm* d = TypeLogin(w, "1", "secret");
        EXPECT_EQ(d->layoutDirection(), want) << int(c.code);
        const std::string traffic(CurrentLangue()->TxtTraffic.view());
        // The pack's text is in the code page of its language and the label holds Unicode, so the
        // expected text is decoded first. The comparison then shows that turning the layout does
        // not reorder the characters.
        EXPECT_EQ(Child<QLabel>(&w, "trafficLabel")->text().toStdString(),
                  DecodeToUtf8Lossy(traffic, LangueCodePage(c.code)));
        Child<QPushButton>(d, "cancelButton")->click();
        window_.reset();
    }
}

// A refused start is reported in two ways, by the value from Create and by one message. Two
// refusals must therefore give exactly two texts.
TEST_F(MainWindowGuiTest, RefusedStartsShowTheirMessageOnce) {
    Make(false, {1024, 768, false, true});
    EXPECT_EQ(created_, StartRefusal::SecondCopy);
    Make(false, {640, 480, false, false});
    EXPECT_EQ(created_, StartRefusal::SmallScreen);
    ASSERT_EQ(prompter_.texts.size(), 2u);
    EXPECT_EQ(prompter_.texts[0], "You already have a Korvane programm running on this system.");
}

// Plays two stations on one lock table. The form must not appear while the key is free, must keep
// looking while it is held, and ends with either Free or Abandoned.
TEST_F(MainWindowGuiTest, StartWaitsWhileAnotherStationHoldsKeySix) {
    console::TStartWaitForm wait;
    EXPECT_FALSE(wait.Begin()) << "nobody holds it";
    LockAsOther(kGeneralLockFile, kLockKeyStart);
    QSignalSpy free(&wait, &console::TStartWaitForm::Free);
    ASSERT_TRUE(wait.Begin());
    EXPECT_TRUE(wait.isVisible());
    EXPECT_TRUE(Child<QLabel>(&wait, "holderLabel")->text().contains("The computer name is: STATION2"));
    EXPECT_EQ(Child<QPushButton>(&wait, "exitButton")->text(), "Exit");
    // It has looked at the lock table again twice meanwhile, and found the key still held.
    QSignalSpy looks(wait.findChild<QTimer*>(), &QTimer::timeout);
    EXPECT_TRUE(test::WaitUntil([&] { return looks.count() >= 2; }, 10000)) << "it does not look again";
    EXPECT_EQ(free.count(), 0);
    // The other station holds the key, so the release is made under its name. The name is set back
    // at once, so the form goes on looking as this station.
    platform::SetComputerName(std::string_view(test::kOtherStation));
    ReleaseLock(kGeneralLockFile, kLockKeyStart);
    platform::SetComputerName(std::string_view(test::kStation));
    EXPECT_TRUE(free.wait(20000));
    EXPECT_FALSE(wait.isVisible());

    LockAsOther(kGeneralLockFile, kLockKeyStart);
    QSignalSpy abandoned(&wait, &console::TStartWaitForm::Abandoned);
    ASSERT_TRUE(wait.Begin());
    Child<QPushButton>(&wait, "exitButton")->click();
    // Leaving by the button gives its own signal, so the program can tell giving up from a key
    // that has become free.
    EXPECT_EQ(abandoned.count(), 1);
    EXPECT_FALSE(wait.isVisible());
}

// Shows how progress from a long job reaches the panel. Calls from the window's own thread act at
// once, while steps from another thread wait for the event loop.
TEST_F(MainWindowGuiTest, ReindexPanelFollowsTheWaitReporter) {
    TMKorvane& w = Make(false);
    Show(w);
    console::MainWindowWaits waits;
    waits.SetWindow(&w);
    auto* panel = Child<QFrame>(&w, "reindexPanelFrame");
    auto* bar = Child<QProgressBar>(&w, "reindexProgressBar");
    EXPECT_FALSE(panel->isVisible());
    waits.ShowReindexPanel(70, 1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(Child<QLabel>(&w, "reindexLabel")->text(), "ONE MOMENT PLEASE...");
    // The first argument is the total and the second the starting value, so the later step of 9
    // must bring the bar from 1 to 10.
    EXPECT_EQ(bar->maximum(), 70);
    EXPECT_EQ(bar->value(), 1);
    // From a worker thread the steps reach the window through its event loop.
    std::thread worker([&] { waits.StepReindexPanel(9); });
    // Once the worker has ended, its step is certainly posted but not yet handled. The bar still
    // at 1 shows that the worker did not touch the widget itself, which Qt forbids outside the GUI
    // thread.
    worker.join();
    EXPECT_EQ(bar->value(), 1);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 10);
    waits.CloseReindexPanel();
    EXPECT_FALSE(panel->isVisible());
}

// Photographs of the windows on the fixture station, under Xvfb.
class Screenshots : public MainWindowGuiTest {};

// One walk through the windows in an order that matters: the picture before the login comes first,
// and the lock is taken only at the end, for the start-wait form.
TEST_F(Screenshots, Windows) {
    WriteFixtureStation();
    TMKorvane& w = Make();
    Show(w);
    w.Refresh();
    Photograph(w, "korvane-main-before-login.png");

    console::TLoginForm* d = TypeLogin(w, "1", "secret");
    Photograph(*d, "korvane-login.png");
    Child<QPushButton>(d, "passwordOkButton")->click();
    QApplication::processEvents();
    ASSERT_FALSE(d->isVisible());
    ASSERT_EQ(Child<QLineEdit>(&w, "operatorEdit")->text(), "Chief");
    QTest::qWait(300);
    Photograph(w, "korvane-main.png");

    d = TypeLogin(w, "1", "set");
    Child<QPushButton>(d, "passwordOkButton")->click();
    Photograph(*d, "korvane-login-new-password.png");
    Child<QPushButton>(d, "cancelButton")->click();
    // Opening the dialog for the previous picture logged the operator out and the cancel left
    // nobody, so a new login is needed to open a module.
    LogIn(w, "1", "secret");

    w.OpenModule(ModuleCode::Accounts);
    Photograph(w, "korvane-main-module-page.png");
    w.LeaveModule();

    w.findChild<QAction*>("aboutAction")->trigger();
    Photograph(*w.aboutWindow(), "korvane-about.png");
    w.aboutWindow()->close();

    auto* grid = Child<QTableWidget>(&w, "lastEventTable");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    Photograph(*w.lastEventsWindow(), "korvane-last-events.png");
    w.lastEventsWindow()->close();

    // The form appears only while another station holds the key, so the lock has to be taken
    // before Begin.
    LockAsOther(kGeneralLockFile, kLockKeyStart);
    console::TStartWaitForm wait;
    ASSERT_TRUE(wait.Begin());
    Photograph(wait, "korvane-start-wait.png");
}

// The main window of a French, a German, a Japanese and the two Chinese stations: the login dialog,
// the strip and the grid, the operator's module menu (Ctrl+Down).
class LanguageScreenshots : public Screenshots {
protected:
    // The fixture files and the language are written before Make, as the window reads them while
    // starting. The tag only goes into the file names, so each language keeps its own three
    // pictures.
    void PhotographMainWindow(uint8_t code, const QString& tag) {
        WriteFixtureStation();
        WriteLanguage(code);
        TMKorvane& w = Make();
        Show(w);
        w.Refresh();
        console::TLoginForm* d = TypeLogin(w, "1", "secret");
        Photograph(*d, "korvane-login-" + tag + ".png");
        Child<QPushButton>(d, "passwordOkButton")->click();
        QApplication::processEvents();
        ASSERT_FALSE(d->isVisible());
        QTest::qWait(300);
        Photograph(w, "korvane-main-" + tag + ".png");
        auto* menu = Child<QMenu>(&w, "popMainMenu");
        // popup returns at once, unlike exec, so the test can go on and photograph the open menu.
        menu->popup(w.mapToGlobal(QPoint(8, 150)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        Photograph(*menu, "korvane-main-menu-" + tag + ".png");
        menu->close();
    }
};

TEST_F(LanguageScreenshots, French) {
    PhotographMainWindow(2, "fr");
}

TEST_F(LanguageScreenshots, German) {
    PhotographMainWindow(13, "de");
}

TEST_F(LanguageScreenshots, Greek) {
    PhotographMainWindow(6, "el");
}

TEST_F(LanguageScreenshots, Russian) {
    PhotographMainWindow(12, "ru");
}

TEST_F(LanguageScreenshots, Arabic) {
    PhotographMainWindow(33, "ar");
    // The helper leaves the window alive until TearDown, so its direction can still be read here.
    EXPECT_TRUE(window_->isRightToLeft());
}

TEST_F(LanguageScreenshots, Japanese) {
    PhotographMainWindow(21, "ja");
}

TEST_F(LanguageScreenshots, TraditionalChinese) {
    PhotographMainWindow(32, "zh-tw");
}

TEST_F(LanguageScreenshots, SimplifiedChinese) {
    PhotographMainWindow(20, "zh-cn");
}

} // namespace
} // namespace korv
