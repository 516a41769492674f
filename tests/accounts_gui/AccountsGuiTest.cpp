// The accounts module in the main window, offscreen, with the scripted prompter: the management panel's
// tabs and rights, a dossier opened from the find tab, edited and left for the next account through
// the save question, partitions, keys, the module's exits, and the read-only viewer. The Screenshots
// cases run under Xvfb (see CMakeLists.txt) and write build/screenshots/korvane-accounts-*.png.
#include "accounts/forms/Clients.h"
#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "store/accounts/Cities.h"
#include "store/base/LockFiles.h"
#include "tests/accounts/AccountFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korv {
namespace {

using accounts::TSAccount;
using console::TMKorvane;
using platform::Prompter;

// Works the accounts page through its real widgets, found by object name, and compares what they
// show with what the data files hold. SetUp leaves accounts 12 and 13 and two cities on disk;
// Start then builds the main window and its accounts page and logs an operator in. Edit, Button,
// Tabs, Item and Shown search under page_, so a test must call Start first, or point page_ at a
// viewer of its own. Answers are queued in prompter_ before the action that asks, because the
// question is put inside that action; what was said is read from prompter_.texts afterwards.
class AccountsGuiTest : public test::AccountFixture {
protected:
    // Qt allows one application object per process, and this runs again for the Screenshots suite,
    // so an existing one is kept. argc and argv are static because QApplication holds on to them
    // for as long as it lives.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "accounts_gui_tests";
            static char* argv[] = {arg0, nullptr};
            new QApplication(argc, argv);
        }
    }

    // Cities are numbered from 0 in the order written: Laval is 0 and Montreal 1. Account 13 gets
    // CityNumber 0 and so must show Laval, and choosing Montreal later must store 1.
    void SetUp() override {
        AccountFixture::SetUp();
        WriteUsualOperators();
        TCityRecord city;
        city.CityName = "Laval";
        city.PolicePhone1 = "450 662-4242";
        city.FirePhone1 = "450 662-4000";
        ASSERT_TRUE(WriteCity(city, -1).ok());
        // The same record is used again, so each field set for Laval is overwritten here. The
        // ambulance number is set only now, which keeps it out of Laval's record.
        city.CityName = "Montreal";
        city.PolicePhone1 = "514 280-2222";
        city.FirePhone1 = "514 872-3800";
        city.AmbulancePhone1 = "514 287-9876";
        ASSERT_TRUE(WriteCity(city, -1).ok());
        full_ = MakeFullAccount("12", "Smith Hardware");
        TClientRecord r = Account("13", "Jones Bakery", "514 555-1313");
        r.CityNumber = 0;
        ASSERT_GE(Save(r), 0);
    }

    // The windows go before the base fixture's tear-down, since the viewer was built on the
    // session_ inherited from it.
    void TearDown() override {
        viewer_.reset();
        window_.reset(); // deletes the page it owns
        AccountFixture::TearDown();
    }

    // The main window as the program makes it, with the accounts module, shown and logged in.
    TSAccount& Start(const char* number = "1", const char* password = "secret") {
        // A sound handler that does nothing keeps the run silent.
        TMKorvane::Options o;
        o.playSound = [](const QString&) {};
        window_ = std::make_unique<TMKorvane>(std::move(o));
        window_->Create(TStartEnvironment());
        // The configuration is asked of the window's model at each call, not copied here, so the
        // page may call this only while window_ lives.
        const auto config = [this] { return window_->model().config(); };
        // The window is passed as the parent and so deletes the page; page_ must not be deleted by
        // a test.
        page_ =
            new TSAccount(TSAccount::Mode::Editable, window_->model().session(), config, window_.get(), window_.get());
        window_->RegisterModule(ModuleCode::Accounts, page_);
        window_->show();
        window_->activateWindow();
        // Later checks read isVisible and focusWidget, which mean something only once the window
        // is on screen and active.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->LoginCommand();
        console::TLoginForm* d = window_->loginForm();
        // The login goes through the form's own fields and button, so the operator's rights are
        // applied as they are in use.
        Child<QLineEdit>(d, "numberEdit")->setText(number);
        Child<QLineEdit>(d, "passwordEdit")->setText(password);
        Child<QPushButton>(d, "passwordOkButton")->click();
        QApplication::processEvents();
        // The tests compare the whole list of texts, so anything said during the login is dropped
        // here.
        prompter_.texts.clear();
        return *page_;
    }

    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value. A name not found, or found with another type, is reported by name and gives null. The
    // search goes through all levels below the parent.
    template <class T> T* Child(QObject* parent, const char* name) {
        T* c = parent->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(page_, name); }
    QPushButton* Button(const char* name) { return Child<QPushButton>(page_, name); }
    QTabWidget* Tabs(const char* name) { return Child<QTabWidget>(page_, name); }
    QAction* Item(const char* name) { return Child<QAction>(page_, name); }
    // isVisible is true only when the frame and all its parents are shown, so this also depends on
    // the window being shown.
    bool Shown(const char* frame) { return Child<QFrame>(page_, frame)->isVisible(); }

    // Opens an account from the find tab as an operator does.
    void OpenFromFindTab(const char* number) {
        // The find tab is brought to the front first, so this works from whichever management tab
        // is current. The number is typed as given: "012" opens account 12.
        Tabs("gestionClientTabWidget")->setCurrentWidget(Child<QWidget>(page_, "gcModifierTab"));
        Edit("searchNoLineEdit")->setText(number);
        Button("clientModifierOkPushButton")->click();
        QApplication::processEvents();
    }

    // Gives the account keys locked at this moment, in the order of the lock file. The table can
    // hold free entries, which are passed over, so an empty result means that no dossier is held.
    std::vector<std::string> HeldKeys() {
        std::vector<TLockEntry> entries;
        ReadLockTable(kClientLockFile, &entries);
        std::vector<std::string> keys;
        for (const TLockEntry& e : entries)
            if (!e.IsFree())
                keys.push_back(e.key);
        return keys;
    }

    // Reads the account anew through the fixture's session_, so it shows what was saved and not
    // what the page still holds in its fields. The record number is dropped; whether an account
    // exists at all is asked with FindClientRecord.
    TClientRecord Stored(std::string_view number) {
        TClientRecord r;
        int32_t recno = -1;
        LoadClient(number, recno, r, session_);
        return r;
    }

    // A failed ASSERT here leaves only this function: the test is marked as failed but goes on to
    // its next picture.
    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        QApplication::processEvents();
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    test::FullAccount full_;
    std::unique_ptr<TMKorvane> window_;
    // Not owned: it points to the page that window_ deletes, or to viewer_ in the viewer's test,
    // and is valid only as long as that owner.
    TSAccount* page_ = nullptr;
    std::unique_ptr<TSAccount> viewer_;
};

// Follows one account's lock and menu through a whole visit: the key is taken on opening, passes
// to the next account on moving on, and is given back on leaving.
TEST_F(AccountsGuiTest, OpenFromTheFindTabEditAndMoveOnThroughTheSaveQuestion) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    ASSERT_EQ(window_->frontPage(), &page);
    EXPECT_TRUE(Shown("clientMainFrame"));
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountLabel")->text(), "2 Accounts");
    // The menu held by the window follows the frame shown: the management menu here, the dossier's
    // once an account is open.
    EXPECT_EQ(window_->heldMenu(), page.managementMenu());

    OpenFromFindTab("012");
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_FALSE(Shown("clientMainFrame"));
    EXPECT_EQ(window_->heldMenu(), page.dossierMenu());
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text(), "12 Partition 0");
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Smith Hardware");
    // Typed as 012, the account is locked under its stored number, 12. With the zero kept, the
    // same account could be held under two keys.
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"12"});

    QLineEdit* name = Edit("editCliNomLineEdit");
    name->setFocus();
    // The cursor goes to the end with nothing selected, so the typing adds to the name: "Smith
    // Hardware" becomes "Smith Hardware Ltd".
    name->end(false);
    QTest::keyClicks(name, " Ltd");
    EXPECT_TRUE(page.dossier().Modified());

    // Ctrl+PageDown: the save question, answered Yes.
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    QTest::keyClick(window_.get(), Qt::Key_PageDown, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save"});
    // The three checks belong together: 12 is on disk with its new name, 13 is on the page, and
    // the lock has moved from 12 to 13.
    EXPECT_EQ(Stored("12").ClientName, "Smith Hardware Ltd");
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Jones Bakery");
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text(), "13 Partition 0");
    EXPECT_EQ(Child<QComboBox>(&page, "editCliVilleComboBox")->currentText(), "Laval");
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"13"});

    // No change: back to 12 without a question.
    prompter_.texts.clear();
    page.dossierMenu()->actions()[1]->trigger(); // previous account
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Smith Hardware Ltd");

    // Esc leaves the dossier for the find tab, emptied; Esc again leaves the module.
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(Shown("clientMainFrame"));
    EXPECT_EQ(Tabs("gestionClientTabWidget")->currentWidget()->objectName(), "gcModifierTab");
    EXPECT_EQ(Edit("searchNoLineEdit")->text(), "");
    EXPECT_TRUE(HeldKeys().empty());
    EXPECT_EQ(window_->heldMenu(), page.managementMenu());
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(window_->frontPage(), nullptr);
    EXPECT_FALSE(page.moduleReady());
}

// Edits made on two tabs and in a partition are gathered in one dossier, and reach the file
// together at F2.
TEST_F(AccountsGuiTest, TheDossiersTabsPartitionsAndKeys) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    QTabWidget* tabs = Tabs("pageClientTabWidget");
    // Eleven tabs in their order; the guard tour's never shows; those of later versions are disabled.
    ASSERT_EQ(tabs->count(), 11);
    // The order matters beyond the titles: other tests reach Misc as index 1 and Billing as index
    // 7.
    const char* titles[] = {"Accounts",     "Misc",    "Schedules", "Guard round", "Users",   "Alarm codes",
                            "Installation", "Billing", "Groups",    "Events",      "Pictures"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(tabs->tabText(i), titles[i]) << i;
        EXPECT_EQ(tabs->isTabEnabled(i), i < 2) << i;
        EXPECT_EQ(tabs->isTabVisible(i), i != 3) << i;
    }

    // Alt+2: partition 2, its name and telephones; its item is disabled, the others enabled.
    QTest::keyClick(window_.get(), Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text(), "12 Partition 2");
    EXPECT_EQ(Edit("editCliPartNameLineEdit")->text(), "Shop");
    EXPECT_FALSE(page.partitionAction(2)->isEnabled());
    EXPECT_TRUE(page.partitionAction(0)->isEnabled());
    EXPECT_EQ(page.partitionAction(2)->toolTip(), "<Alt 2> Shop");
    // A new partition name refreshes its hint.
    QTest::keyClicks(Edit("editCliPartNameLineEdit"), "s");
    // The hint follows the typing itself; the stored partition name is looked at only after F2.
    EXPECT_EQ(page.partitionAction(2)->toolTip(), "<Alt 2> Shops");

    // Enter moves to the next field; a city chosen fills the miscellaneous tab's numbers.
    Edit("editCliNomLineEdit")->setFocus();
    QTest::keyClick(Edit("editCliNomLineEdit"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Edit("editCliAdd1LineEdit"));
    auto* city = Child<QComboBox>(&page, "editCliVilleComboBox");
    ASSERT_EQ(city->count(), 2);
    city->setCurrentIndex(1);
    // setCurrentIndex does not raise activated, which Qt keeps for a choice made by the user, so
    // the test raises it itself. Index 1 is Montreal, whose police number is expected on the next
    // tab.
    emit city->activated(1);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(Edit("editDiversPolice1LineEdit")->text(), "514 280-2222");
    EXPECT_EQ(Edit("diversCliNoLineEdit")->text(), "12");
    QTest::keyClicks(Edit("editDiversNote1LineEdit"), "Dog on premises");

    // Ctrl+Tab: the tab row takes the focus.
    QTest::keyClick(window_.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), tabs->tabBar());

    // F2 saves; Cancel in the question on Esc keeps the dossier and its key.
    QTest::keyClick(window_.get(), Qt::Key_F2);
    TClientRecord r = Stored("12");
    EXPECT_EQ(r.PermanentMemo[0], "Dog on premises");
    EXPECT_EQ(r.CityNumber, 1);
    EXPECT_EQ(r.Partitions[2].PartitionName, "Shops");
    // Saving clears the modified mark while the dossier stays open, so the next question can come
    // only from the second note.
    EXPECT_FALSE(page.dossier().Modified());
    QTest::keyClicks(Edit("editDiversNote2LineEdit"), "Key at neighbour");
    prompter_.QueueAnswer(Prompter::Answer::Cancel);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"12"});
    // Cancel kept the typed note and the lock, so the second Esc asks again. No drops the note:
    // the first one, saved by F2, stays on disk and the second remains empty.
    prompter_.QueueAnswer(Prompter::Answer::No);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(Shown("clientMainFrame"));
    EXPECT_TRUE(Stored("12").PermanentMemo[1].empty());
    EXPECT_TRUE(HeldKeys().empty());
}

// Takes one new account through its life, added as 14, renumbered to 15 and then deleted, so each
// step needs the one before it.
TEST_F(AccountsGuiTest, TheManagementTabsDoWhatTheySay) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    QTabWidget* g = Tabs("gestionClientTabWidget");
    EXPECT_EQ(g->currentWidget()->objectName(), "gcAjouterTab");
    EXPECT_FALSE(g->isTabEnabled(5)) << "import";
    EXPECT_FALSE(g->isTabEnabled(6)) << "lists";

    // Add: refusals, then a new account by automatic search that exists once saved.
    struct Case {
        const char* typed;
        const char* said;
    };
    for (const Case& c :
         {Case{"12G", "Invalid number"}, Case{"", "Invalid number"}, Case{"12", "This account number already exists"},
          Case{"123456789A", "'123456789A' is not a valid account number"}}) {
        // Emptied for each case, so that exactly one message is expected from each refusal.
        prompter_.texts.clear();
        Edit("askNewAccNumberLineEdit")->setText(c.typed);
        Button("clientAjouterOkPushButton")->click();
        EXPECT_EQ(prompter_.texts, std::vector<std::string>{c.said}) << c.typed;
        EXPECT_TRUE(Shown("clientMainFrame")) << c.typed;
    }
    Child<QCheckBox>(&page, "clientAjouterAutoCheckBox")->click();
    EXPECT_TRUE(Child<QCheckBox>(&page, "clientAjouterHexaCheckBox")->isEnabled());
    Edit("askNewAccNumberLineEdit")->setText("12");
    Button("clientAjouterOkPushButton")->click();
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    // The search starts from the typed 12; 12 and 13 are taken, so the new account gets 14.
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text(), "14 Partition 0");
    EXPECT_FALSE(page.dossierMenu()->actions()[2]->isEnabled()) << "no previous account after an add";
    QTest::keyClicks(Edit("editCliNomLineEdit"), "Newcomer");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(Stored("14").ClientName, "Newcomer");
    // Leaving returns to the tab the dossier was opened from, here the add tab, with its number
    // field emptied.
    EXPECT_EQ(g->currentWidget()->objectName(), "gcAjouterTab");
    EXPECT_EQ(Edit("askNewAccNumberLineEdit")->text(), "");
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountLabel")->text(), "3 Accounts");

    // Renumber 14 to 15, move partition 2 of 12 to 4, delete 15.
    g->setCurrentWidget(Child<QWidget>(&page, "gcChangerTab"));
    prompter_.texts.clear();
    // With both fields blank the button only puts the focus on the old number. No answer is
    // queued, as no question is expected.
    Button("clientChangeNumeroOkPushButton")->click();
    EXPECT_EQ(QApplication::focusWidget(), Edit("changeNoOldLineEdit"));
    Edit("changeNoOldLineEdit")->setText("14");
    Edit("changeNoNewLineEdit")->setText("15");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    Button("clientChangeNumeroOkPushButton")->click();
    // The list was emptied before the click on blank fields, so a single text here also proves
    // that the first click said nothing.
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Change account number 14 To number 15"});
    EXPECT_EQ(Stored("15").ClientName, "Newcomer");
    EXPECT_EQ(Edit("changeNoOldLineEdit")->text(), "");
    EXPECT_FALSE(Child<QLabel>(&page, "clientChangementLabel")->isVisible());

    g->setCurrentWidget(Child<QWidget>(&page, "gcPartitionTab"));
    Edit("noClientPartitionLineEdit")->setText("12");
    Edit("oldPartNoLineEdit")->setText("2");
    Edit("newPartNoLineEdit")->setText("4");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    Button("partitionChangeOkPushButton")->click();
    EXPECT_EQ(Stored("12").Partitions[4].PartitionName, "Shop");

    g->setCurrentWidget(Child<QWidget>(&page, "gcEffacerTab"));
    Edit("noClientEffaceLineEdit")->setText("15");
    prompter_.texts.clear();
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    Button("clientEffacerOkPushButton")->click();
    // The first text is the question that takes the queued Yes, the second a plain notice. The
    // extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Are you sure", "The account is deleted"}));
    EXPECT_EQ(FindClientRecord("15"), -1);
    EXPECT_EQ(Edit("noClientEffaceLineEdit")->text(), "");
    EXPECT_TRUE(Shown("clientMainFrame"));
    // Adding made it 3 accounts and deleting makes it 2 again; the renumbering in between does not
    // change the count.
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountLabel")->text(), "2 Accounts");
}

TEST_F(AccountsGuiTest, TheTabsFollowTheOperatorsRights) {
    // Each operator's letter picks the list of rights with the same letter: the Clerk has C, and
    // so 6 and 9. Operator 1 now logs in with "a" and not with Start's default password.
    WriteOperators({{1, "Chief", 'A', "a"}, {3, "Clerk", 'C', "c"}, {4, "Seller", 'D', "d"}},
                   {{'A', {1, 5, 6, 7, 8, 9}}, {'C', {6, 9}}, {'D', {5, 6}}});
    struct Case {
        const char* number;
        const char* password;
        // One flag for each management tab, in tab order. The active tab is the first one shown:
        // the Clerk lacks tab 0, so the find tab at index 1 opens instead.
        std::array<bool, 7> tabs;
        const char* active;
        bool billing, reindex;
    };
    const Case cases[] = {
        {"1", "a", {true, true, true, true, true, true, true}, "gcAjouterTab", true, true},
        {"3", "c", {false, true, false, false, false, false, true}, "gcModifierTab", true, false},
        {"4", "d", {true, true, false, false, false, false, false}, "gcAjouterTab", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        TSAccount& page = Start(c.number, c.password);
        window_->OpenModule(ModuleCode::Accounts);
        QTabWidget* g = Tabs("gestionClientTabWidget");
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(g->isTabVisible(i), c.tabs[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(g->currentWidget()->objectName(), c.active);
        EXPECT_EQ(Item("clientsReindexAction")->isVisible(), c.reindex);
        // Index 7 is the dossier's Billing tab, checked here without opening an account.
        EXPECT_EQ(Tabs("pageClientTabWidget")->isTabVisible(7), c.billing);
        (void)page;
        // Start builds the new window before its assignment would drop the old one. Resetting
        // first keeps two main windows from living at the same time.
        window_.reset();
    }
}

// The viewer stands alone here, with no main window and no login, on the fixture's session and an
// empty company configuration.
TEST_F(AccountsGuiTest, TheViewerShowsAnAccountAndRefusesEdits) {
    const auto config = [] { return std::make_shared<const TCompanyConfig>(); };
    viewer_ = std::make_unique<TSAccount>(TSAccount::Mode::Viewer, session_, config, nullptr);
    // Lets Edit, Item and the other helpers search in the viewer.
    page_ = viewer_.get();
    int closed = 0;
    // The alarm screen's side is played through the AccountViewer interface, which TSAccount
    // implements.
    console::AccountViewer& viewer = *viewer_;
    viewer.SetClosedHandler([&closed] { ++closed; });
    // An unknown number is refused by the return value, and the same viewer can still show another
    // account afterwards.
    EXPECT_FALSE(viewer.ShowAccount("77", 0));
    ASSERT_TRUE(viewer.ShowAccount("12", 2));
    EXPECT_TRUE(viewer.Widget()->isVisible());
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text(), "12 Partition 2");
    EXPECT_EQ(Edit("editCliPartNameLineEdit")->text(), "Shop");
    EXPECT_FALSE(Child<QFrame>(page_, "clientMainFrame")->isVisible());
    EXPECT_TRUE(HeldKeys().empty()) << "the viewer locks nothing";

    QTest::keyClicks(Edit("editCliNomLineEdit"), "XYZ");
    QTest::keyClicks(Edit("editDiversNote1LineEdit"), "XYZ");
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Smith Hardware");
    EXPECT_FALSE(Child<QComboBox>(page_, "editCliVilleComboBox")->isEnabled());
    EXPECT_FALSE(viewer_->dossier().Modified());
    EXPECT_FALSE(Tabs("pageClientTabWidget")->isTabVisible(7)) << "no billing tab";
    for (const char* item : {"popClientDossierSaveAction", "popClientDossierClientSuivantAction",
                             "popClientDossierClientPrecedantAction", "popAlarmeAction"})
        EXPECT_FALSE(Item(item)->isEnabled()) << item;
    for (int p = 0; p < kPartitionCount; ++p)
        EXPECT_FALSE(viewer_->partitionAction(p)->isEnabled()) << p;

    // Its exit item closes it.
    Item("popClientDossierSortirAction")->trigger();
    EXPECT_FALSE(viewer.Widget()->isVisible());
    // The handler runs once for each closing, whether by the exit item or by CloseViewer, so the
    // count reaches 2 at the end. A closed viewer can be shown again.
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(Stored("12").ClientName, "Smith Hardware");

    // The record the alarm screen holds, with its partition.
    TClientRecord r = Stored("13");
    viewer.ShowAccount(r, -1);
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Jones Bakery");
    viewer.CloseViewer();
    EXPECT_EQ(closed, 2);
}

// Adds nothing to the fixture; the name of its own makes a separate gtest suite, so a filter can
// run or leave out these cases.
class Screenshots : public AccountsGuiTest {};

TEST_F(Screenshots, ManagementPanelDossierAndViewer) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    Photograph(*window_, "korvane-accounts-management.png");
    Tabs("gestionClientTabWidget")->setCurrentWidget(Child<QWidget>(&page, "gcModifierTab"));
    // The name is typed only for the picture and cleared again before the account is opened by its
    // number.
    Edit("searchNomLineEdit")->setText("smith");
    Photograph(page, "korvane-accounts-find.png");
    Edit("searchNomLineEdit")->clear();
    OpenFromFindTab("12");
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    Photograph(*window_, "korvane-accounts-dossier-client.png");
    Tabs("pageClientTabWidget")->setCurrentIndex(1);
    Photograph(page, "korvane-accounts-dossier-misc.png");

    // Made while the main window still has account 12 open, so the viewer shows 13 beside a
    // dossier being edited.
    viewer_ = std::make_unique<TSAccount>(
        TSAccount::Mode::Viewer, session_, [] { return std::make_shared<const TCompanyConfig>(); }, nullptr);
    ASSERT_TRUE(viewer_->ShowAccount("13", 0));
    Photograph(*viewer_, "korvane-accounts-viewer.png");
}

} // namespace
} // namespace korv
