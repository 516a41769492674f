// The accounts module in the main window, offscreen, with the scripted prompter: the management panel's
// tabs and rights, a dossier opened from the find tab, edited and left for the next account through
// the save question, partitions, keys, the module's exits, and the read-only viewer. The Screenshots
// cases run under Xvfb (see CMakeLists.txt) and write build/screenshots/korvane-accounts-*.png.
#include "accounts/AccountImport.h"
#include "accounts/forms/Clients.h"
#include "accounts/forms/ImportSheet.h"
#include "accounts/forms/ListsTab.h"
#include "accounts/forms/UpDown.h"
#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "languages/LanguePacks.h"
#include "receiver/core/ReceiverIntake.h"
#include "receiver/notices/ReceiverNotices.h"
#include "receiver/notices/SmsQueue.h"
#include "reports/viewer/EditorPrint.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Cities.h"
#include "store/accounts/NoticeContacts.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/Users.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/Snapshot.h"
#include "store/config/StationSettings.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventPrinter.h"
#include "tests/accounts/AccountFixture.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/TypedRefusal.h"
#include "tests/util/WaitUntil.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtPrinterOutput.h"
#include "ui/StationEdits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace korv {
namespace {

using accounts::TSAccount;
using console::TMKorvane;
using platform::Prompter;

class AccountsGuiTest : public test::AccountFixture {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("accounts_forms_tests"); }

    void SetUp() override {
        AccountFixture::SetUp();
        WriteUsualOperators();
        TCityRecord city;
        city.CityName = "Laval";
        city.PolicePhone1 = "450 662-4242";
        city.FirePhone1 = "450 662-4000";
        ASSERT_TRUE(WriteCity(city, -1).ok());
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

    void TearDown() override {
        viewer_.reset();
        window_.reset(); // deletes the page it owns
        AccountFixture::TearDown();
    }

    // The main window as the program makes it, with the accounts module, shown and logged in.
    TSAccount& Start(const char* number = "1", const char* password = "secret") {
        TMKorvane::Options o;
        o.hooks.languePacks = LangueFillers();
        o.playSound = [](const QString&) {};
        window_ = std::make_unique<TMKorvane>(std::move(o));
        window_->Create(TStartEnvironment());
        const auto config = [this] { return window_->model().config(); };
        page_ =
            new TSAccount(TSAccount::Mode::Editable, window_->model().session(), config, window_.get(), window_.get());
        window_->RegisterModule(ModuleCode::Accounts, page_);
        window_->show();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        Login(number, password);
        return *page_;
    }

    // F7: the login dialog filled in and confirmed.
    void Login(const char* number, const char* password) {
        window_->LoginCommand();
        console::TLoginForm* d = window_->loginForm();
        Child<QLineEdit>(d, "numberEdit")->setText(number);
        Child<QLineEdit>(d, "passwordEdit")->setText(password);
        Child<QPushButton>(d, "passwordOkButton")->click();
        QApplication::processEvents();
        prompter_.texts.clear();
    }

    template <class T> T* Child(QObject* parent, const char* name) {
        T* c = parent->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QLineEdit* Edit(const char* name) { return Child<QLineEdit>(page_, name); }
    QPushButton* Button(const char* name) { return Child<QPushButton>(page_, name); }
    QTabWidget* Tabs(const char* name) { return Child<QTabWidget>(page_, name); }
    QAction* Item(const char* name) { return Child<QAction>(page_, name); }
    bool Shown(const char* frame) { return Child<QFrame>(page_, frame)->isVisible(); }

    // Opens an account from the find tab as an operator does.
    void OpenFromFindTab(const char* number) {
        Tabs("gestionClientTabWidget")->setCurrentWidget(Child<QWidget>(page_, "gcModifierTab"));
        Edit("searchNoLineEdit")->setText(number);
        Button("clientModifierOkPushButton")->click();
        QApplication::processEvents();
    }

    std::vector<std::string> HeldKeys() {
        std::vector<TLockEntry> entries;
        ReadLockTable(kClientLockFile, &entries);
        std::vector<std::string> keys;
        for (const TLockEntry& e : entries)
            if (!e.IsFree())
                keys.push_back(e.key);
        return keys;
    }

    TClientRecord Stored(std::string_view number) {
        TClientRecord r;
        int32_t recno = -1;
        LoadClient(number, recno, r, session_);
        return r;
    }

    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    // Types `text` into cell (row, column) of `grid` as an operator does, Enter ending the edit.
    static void TypeInCell(QTableWidget* grid, int row, int column, const QString& text) {
        grid->setFocus();
        grid->setCurrentCell(row, column);
        grid->editItem(grid->item(row, column));
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the edit from its queue; what the tab does after the commit is queued too.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Shows tab `tab` of the dossier and page `page` of its own page control.
    void ShowTab(int tab, const char* pages = nullptr, int page = 0) {
        Tabs("pageClientTabWidget")->setCurrentIndex(tab);
        if (pages)
            Tabs(pages)->setCurrentIndex(page);
        QApplication::processEvents();
    }

    test::FullAccount full_;
    std::unique_ptr<TMKorvane> window_;
    TSAccount* page_ = nullptr;
    std::unique_ptr<TSAccount> viewer_;
};

TEST_F(AccountsGuiTest, OpenFromTheFindTabEditAndMoveOnThroughTheSaveQuestion) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    ASSERT_EQ(window_->frontPage(), &page);
    EXPECT_TRUE(Shown("clientMainFrame"));
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountLabel")->text(), "2 Accounts");
    EXPECT_EQ(window_->heldMenu(), page.managementMenu());

    OpenFromFindTab("012");
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_FALSE(Shown("clientMainFrame"));
    EXPECT_EQ(window_->heldMenu(), page.dossierMenu());
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text(), "12 Partition 0");
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Smith Hardware");
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"12"});

    QLineEdit* name = Edit("editCliNomLineEdit");
    name->setFocus();
    name->end(false);
    QTest::keyClicks(name, " Ltd");
    EXPECT_TRUE(page.dossier().Modified());

    // Ctrl+PageDown: the save question, answered Yes.
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    QTest::keyClick(window_.get(), Qt::Key_PageDown, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save"});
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

TEST_F(AccountsGuiTest, TheDossiersTabsPartitionsAndKeys) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    QTabWidget* tabs = Tabs("pageClientTabWidget");
    // Eleven tabs in their order; the guard tour's never shows; those of later versions are disabled.
    ASSERT_EQ(tabs->count(), 11);
    const char* titles[] = {"Accounts",     "Misc",    "Schedules", "Guard round", "Users",   "Alarm codes",
                            "Installation", "Billing", "Groups",    "Events",      "Pictures"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(tabs->tabText(i), titles[i]) << i;
        EXPECT_EQ(tabs->isTabEnabled(i), i != 3) << i;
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
    EXPECT_EQ(page.partitionAction(2)->toolTip(), "<Alt 2> Shops");

    // Enter moves to the next field; a city chosen fills the miscellaneous tab's numbers.
    Edit("editCliNomLineEdit")->setFocus();
    QTest::keyClick(Edit("editCliNomLineEdit"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Edit("editCliAdd1LineEdit"));
    auto* city = Child<QComboBox>(&page, "editCliVilleComboBox");
    ASSERT_EQ(city->count(), 2);
    city->setCurrentIndex(1);
    emit city->activated(1);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(Edit("editDiversPolice1LineEdit")->text(), "514 280-2222");
    // Every tab names the partition it shows.
    for (const char* box :
         {"diversCliNoLineEdit", "ceduleCliNoLineEdit", "usagersCliNoLineEdit", "codesAlarmesCliNoLineEdit"})
        EXPECT_EQ(Edit(box)->text(), "12 Partition 2") << box;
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
    EXPECT_FALSE(page.dossier().Modified());
    QTest::keyClicks(Edit("editDiversNote2LineEdit"), "Key at neighbour");
    prompter_.QueueAnswer(Prompter::Answer::Cancel);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"12"});
    prompter_.QueueAnswer(Prompter::Answer::No);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(Shown("clientMainFrame"));
    EXPECT_TRUE(Stored("12").PermanentMemo[1].empty());
    EXPECT_TRUE(HeldKeys().empty());
}

TEST_F(AccountsGuiTest, TheManagementTabsDoWhatTheySay) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    QTabWidget* g = Tabs("gestionClientTabWidget");
    EXPECT_EQ(g->currentWidget()->objectName(), "gcAjouterTab");
    EXPECT_TRUE(g->isTabEnabled(5)) << "import";
    EXPECT_TRUE(g->isTabEnabled(6)) << "lists";

    // Add: refusals, then a new account by automatic search that exists once saved.
    struct Case {
        const char* typed;
        const char* said;
    };
    for (const Case& c :
         {Case{"12G", "Invalid number"}, Case{"", "Invalid number"}, Case{"12", "This account number already exists"},
          Case{"123456789A", "'123456789A' is not a valid account number"}}) {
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
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text(), "14 Partition 0");
    EXPECT_FALSE(page.dossierMenu()->actions()[2]->isEnabled()) << "no previous account after an add";
    QTest::keyClicks(Edit("editCliNomLineEdit"), "Newcomer");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(Stored("14").ClientName, "Newcomer");
    EXPECT_EQ(g->currentWidget()->objectName(), "gcAjouterTab");
    EXPECT_EQ(Edit("askNewAccNumberLineEdit")->text(), "");
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountLabel")->text(), "3 Accounts");

    // Renumber 14 to 15, move partition 2 of 12 to 4, delete 15.
    g->setCurrentWidget(Child<QWidget>(&page, "gcChangerTab"));
    prompter_.texts.clear();
    Button("clientChangeNumeroOkPushButton")->click();
    EXPECT_EQ(QApplication::focusWidget(), Edit("changeNoOldLineEdit"));
    Edit("changeNoOldLineEdit")->setText("14");
    Edit("changeNoNewLineEdit")->setText("15");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    Button("clientChangeNumeroOkPushButton")->click();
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
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Are you sure", "The account is deleted"}));
    EXPECT_EQ(FindClientRecord("15"), -1);
    EXPECT_EQ(Edit("noClientEffaceLineEdit")->text(), "");
    EXPECT_TRUE(Shown("clientMainFrame"));
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountLabel")->text(), "2 Accounts");
}

TEST_F(AccountsGuiTest, TheTabsFollowTheOperatorsRights) {
    WriteOperators({{1, "Chief", 'A', "a"}, {3, "Clerk", 'C', "c"}, {4, "Seller", 'D', "d"}},
                   {{'A', {1, 5, 6, 7, 8, 9}}, {'C', {6, 9}}, {'D', {5, 6}}});
    struct Case {
        const char* number;
        const char* password;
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
        // The import is for level A: there its sheet can be used.
        EXPECT_EQ(g->isTabEnabled(5), c.tabs[5]);
        EXPECT_EQ(g->currentWidget()->objectName(), c.active);
        EXPECT_EQ(Item("clientsReindexAction")->isVisible(), c.reindex);
        EXPECT_EQ(Tabs("pageClientTabWidget")->isTabVisible(7), c.billing);
        (void)page;
        window_.reset();
    }
}

// The Import sheet imports a client file from the program: the tab by a click on its tab, the three
// files typed, the separator chosen, the button clicked; the accounts are stored and counted.
TEST_F(AccountsGuiTest, TheImportSheetImportsClientFiles) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    const std::string dir = test::MakeTempDir("import-sheet");
    auto write = [&](const char* name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string clients = write("client.txt", "700;Lakeside Bakery;1 Shore Rd\n701;Hilltop Farm\n12;Twice\n");
    const std::string codes = write("code.txt", "700;E130;Burglary;255;2\n");
    const std::string users = write("user.txt", "701;Ann Hill;;1;Y\n");

    QTabWidget* g = Tabs("gestionClientTabWidget");
    QTabBar* bar = g->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(5).center());
    ASSERT_EQ(g->currentIndex(), 5);
    EXPECT_EQ(g->tabText(5), "Import");
    QTest::keyClicks(Edit("clientsLineEdit"), QString::fromStdString(clients));
    QTest::keyClicks(Edit("codesLineEdit"), QString::fromStdString(codes));
    QTest::keyClicks(Edit("usersLineEdit"), QString::fromStdString(users));
    auto* separator = Child<QComboBox>(&page, "separatorComboBox");
    ASSERT_EQ(separator->count(), 3);
    EXPECT_EQ(separator->itemText(2), "[semicolon]");
    separator->setCurrentIndex(2);
    QPushButton* import = Button("importPushButton");
    EXPECT_EQ(import->text(), "Import");
    QTest::mouseClick(import, Qt::LeftButton);
    // The import runs as the sheet's job: its result is there once it has ended.
    console::TPageWork* work = page.findChild<accounts::TImportSheet*>("importSheet")->work();
    ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 60000)) << "the job did not end";

    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    EXPECT_EQ(Stored("700").ClientName, "Lakeside Bakery");
    EXPECT_EQ(Stored("700").ClientAddress1, "1 Shore Rd");
    EXPECT_EQ(Stored("701").ClientName, "Hilltop Farm");
    EXPECT_EQ(Stored("12").ClientName, "Smith Hardware");
    EXPECT_NE(Child<QLabel>(&page, "importResultLabel")->text().indexOf("korvane_import_log.txt"), -1);
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountImportLabel")->text(), "4 Accounts");
    EXPECT_EQ(Child<QLabel>(&page, "numberOfAccountLabel")->text(), "4 Accounts");
    EXPECT_EQ(test::ReadFileBytes(ImportLogPath()),
              "Line 3 in the client.txt file with duplicated client number.  Ignored.\n");
    test::RemoveTree(dir);
}

// A login with the module open applies the new operator's rights at once: the management tabs, the
// billing tab, and a dossier the new operator may not edit is closed after the save question.
TEST_F(AccountsGuiTest, ALoginOverAnOpenDossierAppliesTheNewRightsAtOnce) {
    WriteOperators({{1, "Chief", 'A', "a"}, {4, "Seller", 'D', "d"}, {5, "Lister", 'E', "e"}},
                   {{'A', {1, 5, 6, 7, 8, 9}}, {'D', {5, 6}}, {'E', {9}}});
    TSAccount& page = Start("1", "a");
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    QTabWidget* dossier = Tabs("pageClientTabWidget");
    QTabWidget* g = Tabs("gestionClientTabWidget");
    ASSERT_TRUE(dossier->isTabVisible(7));
    ASSERT_TRUE(g->isTabVisible(2));
    QLabel* count = Child<QLabel>(&page, "numberOfAccountLabel");
    EXPECT_FALSE(count->isHidden()) << "the account count: levels A, B and C";

    // Level D may still edit the account: the dossier stays, without the billing tab.
    QTest::keyClicks(Edit("editCliNomLineEdit"), " Ltd");
    Login("4", "d");
    EXPECT_TRUE(count->isHidden());
    EXPECT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_FALSE(dossier->isTabVisible(7)) << "billing";
    EXPECT_TRUE(page.dossier().Modified());
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"12"});
    // Its management panel has only the tabs of rights 5 and 6.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g->isTabVisible(i), i <= 1) << i;
    EXPECT_FALSE(Item("clientsReindexAction")->isVisible());

    // Level E may not edit accounts: the save question, then the management panel of its rights.
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    window_->LoginCommand();
    console::TLoginForm* d = window_->loginForm();
    Child<QLineEdit>(d, "numberEdit")->setText("5");
    Child<QLineEdit>(d, "passwordEdit")->setText("e");
    Child<QPushButton>(d, "passwordOkButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save"});
    EXPECT_EQ(Stored("12").ClientName, "Smith Hardware Ltd");
    EXPECT_FALSE(page.dossier().isOpen());
    EXPECT_TRUE(HeldKeys().empty());
    EXPECT_TRUE(Shown("clientMainFrame"));
    EXPECT_EQ(window_->heldMenu(), page.managementMenu());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g->isTabVisible(i), i == 6) << i;
}

TEST_F(AccountsGuiTest, TheViewerShowsAnAccountAndRefusesEdits) {
    const auto config = [] { return std::make_shared<const TCompanyConfig>(); };
    viewer_ = std::make_unique<TSAccount>(TSAccount::Mode::Viewer, session_, config, nullptr);
    page_ = viewer_.get();
    int closed = 0;
    console::AccountViewer& viewer = *viewer_;
    viewer.SetClosedHandler([&closed] { ++closed; });
    EXPECT_FALSE(viewer.ShowAccount("77", 0));
    ASSERT_TRUE(viewer.ShowAccount("12", 2));
    EXPECT_TRUE(viewer_->FrontWidget()->isVisible());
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
    EXPECT_FALSE(viewer_->FrontWidget()->isVisible());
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

// The alarm-codes tab end to end: a code added on the grid with its priority, a procedure of the
// offered keys and its notice flag, an SMS contact on the notice page, saved with F2; then a line of
// that code comes in through the receiver's intake: its event carries the priority, the procedure
// and the contact, and its SMS is queued.
TEST_F(AccountsGuiTest, AnAlarmCodeAddedOnTheTabIsStoredWithItsProcedureAndNotice) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("13");
    ShowTab(5, "dossierAlarmeTabWidget", 4);
    auto* kind = Child<QComboBox>(&page, "pagerTypeComboBox");
    ASSERT_EQ(kind->count(), 5);
    EXPECT_EQ(kind->itemText(4), "SMS");
    kind->setCurrentIndex(4);
    emit kind->activated(4);
    ASSERT_TRUE(Child<QFrame>(&page, "panelSmsFrame")->isVisible());
    EXPECT_FALSE(Child<QFrame>(&page, "emailPanelFrame")->isVisible());
    QTest::keyClicks(Edit("editSmsLineEdit"), "5559876");

    Tabs("dossierAlarmeTabWidget")->setCurrentIndex(0);
    auto* grid = Child<QTableWidget>(&page, "grilleCodeTableWidget");
    ASSERT_EQ(grid->rowCount(), 400);
    TypeInCell(grid, 0, 0, "e130");
    TypeInCell(grid, 0, 1, "Burglary");
    EXPECT_EQ(grid->item(0, 0)->text(), "E130");
    EXPECT_EQ(Edit("activeCodeLineEdit")->text(), "E130");
    EXPECT_EQ(Edit("activeDescriptionLineEdit")->text(), "Burglary");

    Tabs("dossierAlarmeTabWidget")->setCurrentIndex(1);
    EXPECT_FALSE(Button("insertCodePushButton")->isEnabled()); // rows change only on the grid's page
    QLineEdit* priority = Edit("codesAlarmesPrioriteLineEdit");
    priority->selectAll();
    QTest::keyClicks(priority, "4");
    Child<QCheckBox>(&page, "sendPageCheckBox")->click();

    // The procedure box lets through only the offered keys: the partition's telephone 1 and the
    // city's police and fire numbers.
    Tabs("dossierAlarmeTabWidget")->setCurrentIndex(2);
    auto* keys = Child<QTableWidget>(&page, "demarcheGrilleTableWidget");
    EXPECT_EQ(keys->item(0, 0)->text(), "0");
    EXPECT_EQ(keys->item(1, 1)->text(), "Police");
    EXPECT_EQ(keys->item(3, 0)->text(), "");
    QLineEdit* procedure = Edit("codesAlarmesDemarche1LineEdit");
    procedure->setFocus();
    QTest::keyClicks(procedure, "0429");
    EXPECT_EQ(procedure->text(), "02");
    EXPECT_EQ(prompter_.beeps, 2);
    // A double-click on a key takes it out of the procedure, or puts it at the end.
    emit keys->cellDoubleClicked(0, 0);
    EXPECT_EQ(procedure->text(), "2");
    emit keys->cellDoubleClicked(0, 0);
    EXPECT_EQ(procedure->text(), "20");
    emit keys->cellDoubleClicked(1, 0);
    emit keys->cellDoubleClicked(1, 0);
    EXPECT_EQ(procedure->text(), "02");

    // Note lines that look like a link are underlined in blue once left; plain text is not.
    Tabs("dossierAlarmeTabWidget")->setCurrentIndex(3);
    QLineEdit* link = Edit("codeNoteLine1LineEdit");
    QLineEdit* plain = Edit("codeNoteLine2LineEdit");
    link->setFocus();
    QTest::keyClicks(link, "See www.jones.example");
    plain->setFocus();
    QTest::keyClicks(plain, "Dog in the yard");
    Edit("codeNoteLine3LineEdit")->setFocus();
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(plain->font().underline());
    Tabs("dossierAlarmeTabWidget")->setCurrentIndex(0);
    auto* actions = Child<QTableWidget>(&page, "alarmeCodeActionShowTableWidget");
    EXPECT_EQ(actions->item(0, 0)->text(), "Action  1");
    EXPECT_EQ(actions->item(1, 0)->text(), "Account phone num. 1");
    EXPECT_EQ(actions->item(2, 0)->text(), "Police");

    QTest::keyClick(window_.get(), Qt::Key_F2);
    EXPECT_FALSE(page.dossier().Modified());
    const TClientRecord client = Stored("13");
    ASSERT_GE(client.NoticeContact, 0);
    TPagerRecord contact;
    int32_t offset = client.NoticeContact;
    ASSERT_TRUE(ReadPagerContact(contact, offset));
    EXPECT_EQ(contact.Kind, kNoticeSms);
    EXPECT_EQ(contact.Number, "5559876");
    EXPECT_EQ(contact.Account, "13");
    auto codes = std::make_unique<TCodeTable>();
    TCodeBlockList blocks;
    LoadCodeTable(*codes, blocks, client.Partitions[0].FirstCodeBlock);
    EXPECT_EQ((*codes)[0].CodePattern, "E130");
    EXPECT_EQ((*codes)[0].Priority, 4);
    EXPECT_EQ((*codes)[0].Procedure1, "02");
    EXPECT_EQ((*codes)[0].NoticeFlag, 1);
    ASSERT_GE((*codes)[0].NoteLink, 0);

    // The line comes in as the receiver takes it, with this computer's SMS modem.
    TCompanyConfig config;
    TStationSettings settings;
    settings.SmsModemPort = "COM3";
    std::atomic<bool> cancelled{false};
    TPrinting printing{nullptr, settings, cancelled};
    TSnapshot<TCompanyConfig> snapshot;
    snapshot.Replace(std::make_shared<const TCompanyConfig>(config));
    ReceiverNotices notices;
    ReceiverIntake intake(snapshot, printing);
    intake.SetNoticeHook(&notices);
    TTimeRec now;
    ReadLocalTime(now);
    TJournalLine line;
    line.port = 1;
    line.date = today_;
    line.time = now;
    line.line = "13 E130";
    std::vector<LineFate> fates;
    Status why;
    intake.Store(std::span<const TJournalLine>(&line, 1), &fates, &why);
    // The month already holds the fixture's events of account 12; this one comes last.
    TEventRecord event;
    for (int32_t n = 0; ReadEvent(period_, event, n) && event.account != "13";)
        ++n;
    ASSERT_EQ(event.account, "13");
    EXPECT_EQ(event.priority, 4);
    EXPECT_EQ(event.procedure, "02");
    EXPECT_EQ(event.noticeOffset, client.NoticeContact);
    const std::string queue = ReadDataFile(period_ + ".EVT/SMS.STK");
    ASSERT_EQ(queue.size(), static_cast<size_t>(kSmsQueueRecordSize));
    EXPECT_EQ(codec::DecodeSmsQueueRecord(reinterpret_cast<const uint8_t*>(queue.data())).Telephone, "5559876");
}

// The users tab: the responsibles' rows take no insert, a deleted responsible leaves an empty row in
// place, an over-long name is refused; the schedule tab: control switched on, a time typed, a bad one
// refused, a tolerance stepped; all saved with F2 and read back.
TEST_F(AccountsGuiTest, TheUsersAndScheduleTabsEditThroughTheirWidgets) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    ShowTab(4);
    auto* users = Child<QTableWidget>(&page, "clientUserNameTableWidget");
    EXPECT_EQ(users->rowCount(), 290);
    EXPECT_EQ(users->item(0, 0)->text(), "Ann");
    EXPECT_FALSE(Button("insertUserPushButton")->isEnabled());
    users->setCurrentCell(10, 0);
    EXPECT_TRUE(Button("insertUserPushButton")->isEnabled());
    TypeInCell(users, 2, 0, "Carl");
    users->setCurrentCell(2, 0);
    QTest::keyClicks(Edit("usagersTel1LineEdit"), "514 555-0303");
    // The 41st key of a name is refused where it is typed, the tip naming the column and its
    // capacity; what fits is kept.
    ui::HideRefusalTip();
    TypeInCell(users, 3, 0, QString(41, 'x'));
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(users->item(3, 0)->text(), QString(40, 'x'));
    EXPECT_TRUE(ui::ShownRefusalTip().endsWith(QStringLiteral("40"))) << ui::ShownRefusalTip().toStdString();
    EXPECT_TRUE(ui::ShownRefusalTip().startsWith(users->horizontalHeaderItem(0)->text()))
        << ui::ShownRefusalTip().toStdString();
    users->setCurrentCell(0, 0);
    Button("deleteUserPushButton")->click();
    EXPECT_EQ(users->item(0, 0)->text(), "");
    EXPECT_EQ(users->item(1, 0)->text(), "Al");

    ShowTab(2);
    auto* control = Child<QCheckBox>(&page, "ceduleActifCheckBox");
    EXPECT_FALSE(control->isChecked());
    EXPECT_FALSE(Tabs("cedulePageTabWidget")->isVisible());
    control->click();
    ASSERT_TRUE(Tabs("cedulePageTabWidget")->isVisible());
    auto* times = Child<QTableWidget>(&page, "ceduleGrilleTableWidget");
    TypeInCell(times, 0, 1, "830");
    EXPECT_EQ(times->item(0, 1)->text(), "08:30");
    EXPECT_EQ(times->currentColumn(), 2); // on to the next day
    const int beeps = prompter_.beeps;
    TypeInCell(times, 1, 1, "2460");
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    EXPECT_EQ(times->item(1, 1)->text(), "");
    Tabs("cedulePageTabWidget")->setCurrentIndex(1);
    QLineEdit* entry = Edit("cedulesConfigurationEntreeLineEdit");
    const QString before = entry->text();
    page.findChild<accounts::TUpDown*>("cedulesConfigurationEntreeUpDown")->upButton()->click();
    EXPECT_NE(entry->text(), before);
    // Switching control off asks first; No keeps the schedule.
    prompter_.QueueAnswer(Prompter::Answer::No);
    control->click();
    EXPECT_TRUE(control->isChecked());

    QTest::keyClick(window_.get(), Qt::Key_F2);
    EXPECT_FALSE(page.dossier().Modified());
    const TClientRecord client = Stored("12");
    auto table = std::make_unique<TUserTable>();
    TUserBlockList blocks;
    ASSERT_TRUE(LoadUserList(*table, blocks, client.Partitions[0].FirstUserBlock).ok());
    EXPECT_EQ((*table)[0].UserName, "");
    EXPECT_EQ((*table)[1].UserName, "Al");
    EXPECT_EQ((*table)[2].UserName, "Carl");
    EXPECT_EQ((*table)[2].UserPhone1, "514 555-0303");
    ASSERT_GE(client.Partitions[0].ScheduleLink, 0);
    TScheduleRecord schedule;
    ASSERT_TRUE(ReadSchedule(client.Partitions[0].ScheduleLink, schedule, TCompanyConfig()));
    EXPECT_EQ(schedule.Account, "12");
    EXPECT_EQ(schedule.Days[1].Opening.Time[0], 830); // Monday's P1
    EXPECT_EQ(schedule.Days[1].Closing.Time[0], -1);
}

// The users grid, the alarm codes grid and the quote text refuse, key by key, what the station's code
// page cannot hold, with the tip that names the characters, and keep the rest; nothing is written.
TEST_F(AccountsGuiTest, TheUsersCodesQuoteAndProcedureRefuseWhatTheCodePageCannotHoldWithTheTip) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    auto files = [] {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(platform::DataFolder()))
            if (e.is_regular_file() && e.path().extension() != ".LCK")
                all[e.path().string()] = test::ReadFileBytes(e.path().string());
        return all;
    };
    const auto before = files();
    auto* users = Child<QTableWidget>(&page, "clientUserNameTableWidget");
    auto* codes = Child<QTableWidget>(&page, "grilleCodeTableWidget");
    auto* quote = page.findChild<QPlainTextEdit*>("editDevisPlainTextEdit");
    ASSERT_NE(quote, nullptr);
    QLineEdit* procedure = Edit("codesAlarmesDemarche1LineEdit");
    for (const test::TypedCase& c : test::TypedCases()) {
        SCOPED_TRACE(std::string(c.station) + ": " + c.typed);
        test::UseStationOf(c);
        ShowTab(4);
        QString tip = test::TypeIntoCell(users, 0, 0, c);
        EXPECT_EQ(users->item(0, 0)->text().toStdString(), c.kept) << "users";
        EXPECT_TRUE(test::NamesRefused(tip, c)) << "users";
        ShowTab(5, "dossierAlarmeTabWidget", 0);
        tip = test::TypeIntoCell(codes, 0, 1, c);
        EXPECT_EQ(codes->item(0, 1)->text().toStdString(), c.kept) << "codes";
        EXPECT_TRUE(test::NamesRefused(tip, c)) << "codes";
        quote->clear();
        tip = test::TypeKeys(quote, c);
        EXPECT_EQ(quote->toPlainText().toStdString(), c.kept) << "quote";
        EXPECT_TRUE(test::NamesRefused(tip, c)) << "quote";
        // The procedure box takes only its keys: nothing of the text, what the code page lacks named.
        ShowTab(5, "dossierAlarmeTabWidget", 2);
        const QString steps = procedure->text();
        tip = test::TypeKeys(procedure, c);
        EXPECT_EQ(procedure->text(), steps) << "procedure";
        EXPECT_TRUE(test::NamesRefused(tip, c)) << "procedure";
    }
    LoadLangueAng();
    page.dossier().DropEdits();
    EXPECT_TRUE(files() == before) << "typing wrote a file";
}

// A renamed user stays renamed whatever the dossier goes through before it is saved: Cancel at the
// save question, the focus leaving the page control and coming back (as around every message box),
// the module opened again; Esc then still asks.
TEST_F(AccountsGuiTest, UnsavedEditsSurviveCancelFocusAndReopening) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    ShowTab(4);
    auto* users = Child<QTableWidget>(&page, "clientUserNameTableWidget");
    TypeInCell(users, 0, 0, "Anna");
    ASSERT_EQ(users->item(0, 0)->text(), "Anna");
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"Cancel",
         [&] {
             prompter_.QueueAnswer(Prompter::Answer::Cancel);
             QTest::keyClick(window_.get(), Qt::Key_Escape);
         }},
        {"focus out and back",
         [&] {
             window_->setFocus();
             QApplication::processEvents();
             Edit("editCliNomLineEdit")->setFocus();
             QApplication::processEvents();
         }},
        {"module opened again", [&] { window_->OpenModule(ModuleCode::Accounts); }},
    };
    for (const Step& s : steps) {
        s.run();
        ShowTab(5);
        ShowTab(4);
        EXPECT_TRUE(Shown("pageDossierClientFrame")) << s.what;
        EXPECT_EQ(users->item(0, 0)->text(), "Anna") << s.what;
        EXPECT_TRUE(page.dossier().Modified()) << s.what;
    }
    prompter_.texts.clear();
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save"});
    auto table = std::make_unique<TUserTable>();
    TUserBlockList blocks;
    ASSERT_TRUE(LoadUserList(*table, blocks, Stored("12").Partitions[0].FirstUserBlock).ok());
    EXPECT_EQ((*table)[0].UserName, "Anna");
}

// Esc with a copy panel open closes the panel and stays; a dossier opened anew starts on the first
// page of every tab's own page control.
TEST_F(AccountsGuiTest, EscClosesACopyPanelFirstAndANewDossierStartsOnFirstPages) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("13");
    const std::pair<int, const char*> panels[] = {{5, "copieCodePanelFrame"}, {4, "copieUserPanelFrame"}};
    for (const auto& [tab, frame] : panels) {
        ShowTab(tab);
        Button(tab == 5 ? "copieCodePushButton" : "copieUserPushButton")->click();
        ASSERT_TRUE(Shown(frame)) << frame;
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        EXPECT_FALSE(Shown(frame)) << frame;
        EXPECT_TRUE(Shown("pageDossierClientFrame")) << frame;
        EXPECT_EQ(HeldKeys(), std::vector<std::string>{"13"}) << frame;
    }

    const char* inner[] = {"cedulePageTabWidget", "clientUserInfoTabWidget", "dossierAlarmeTabWidget"};
    ShowTab(5, "dossierAlarmeTabWidget", 3);
    Tabs("clientUserInfoTabWidget")->setCurrentIndex(1);
    Tabs("cedulePageTabWidget")->setCurrentIndex(1);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    ASSERT_TRUE(Shown("clientMainFrame"));
    OpenFromFindTab("12");
    EXPECT_EQ(Tabs("pageClientTabWidget")->currentIndex(), 0);
    for (const char* name : inner)
        EXPECT_EQ(Tabs(name)->currentIndex(), 0) << name;
    (void)page;
}

// After No at the save question and a move that finds no other account, the screen shows what is
// stored, not the dropped edit.
TEST_F(AccountsGuiTest, ADeclinedMoveThatFindsNothingShowsWhatIsStored) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("13");
    QTest::keyClicks(Edit("editCliNomLineEdit"), " & Co");
    prompter_.QueueAnswer(Prompter::Answer::No);
    QTest::keyClick(window_.get(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Save"});
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"13"});
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Jones Bakery");
    EXPECT_FALSE(page.dossier().Modified());
}

// A stored partition name longer than the typing limit is shown whole and kept by an edit elsewhere.
TEST_F(AccountsGuiTest, ALongPartitionNameIsShownWholeAndKept) {
    TClientRecord r = Stored("12");
    r.Partitions[2].PartitionName = "Warehouse loading 7"; // 19 characters
    ASSERT_GE(Save(r), 0);
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    QTest::keyClick(window_.get(), Qt::Key_2, Qt::AltModifier);
    QLineEdit* name = Edit("editCliPartNameLineEdit");
    EXPECT_EQ(name->text(), "Warehouse loading 7");
    // Typing at its end and erasing again leaves the name as stored.
    name->setFocus();
    name->end(false);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, "7");
    QTest::keyClicks(Edit("editCliNomLineEdit"), "!");
    QTest::keyClick(window_.get(), Qt::Key_F2);
    EXPECT_EQ(Stored("12").Partitions[2].PartitionName, "Warehouse loading 7");
    EXPECT_FALSE(page.dossier().Modified());
}

// Copying another account's codes and users into an account that has none: the menu item and the
// buttons show the account-number box, Enter in it copies (an unknown account is refused), and the
// other account is left as it was.
TEST_F(AccountsGuiTest, CodesAndUsersCopiedFromAnotherAccount) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("13");
    ShowTab(5);
    QAction* copy = Item("popMenuCopierCodeAction");
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    QLineEdit* number = Edit("copieCodeClinoLineEdit");
    ASSERT_TRUE(number->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), number);
    QTest::keyClicks(number, "99");
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Invalid number"});
    EXPECT_TRUE(number->isVisible());
    number->clear();
    QTest::keyClicks(number, "12");
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_FALSE(number->isVisible());
    auto* grid = Child<QTableWidget>(&page, "grilleCodeTableWidget");
    EXPECT_EQ(grid->item(0, 0)->text(), "100");
    EXPECT_EQ(grid->item(2, 1)->text(), "Round");
    EXPECT_FALSE(copy->isEnabled()); // the account has codes now

    ShowTab(4);
    QPushButton* users = Button("copieUserPushButton");
    ASSERT_TRUE(users->isEnabled());
    users->click();
    QLineEdit* from = Edit("copieUserClinoLineEdit");
    ASSERT_TRUE(from->isVisible());
    QTest::keyClicks(from, "12");
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_FALSE(from->isVisible());
    EXPECT_EQ(Child<QTableWidget>(&page, "clientUserNameTableWidget")->item(1, 0)->text(), "Al");

    const TClientRecord before = Stored("12");
    QTest::keyClick(window_.get(), Qt::Key_F2);
    const TClientRecord after = Stored("12");
    EXPECT_EQ(after.Partitions[0].FirstCodeBlock, before.Partitions[0].FirstCodeBlock);
    EXPECT_EQ(after.Partitions[0].FirstUserBlock, before.Partitions[0].FirstUserBlock);
    const TClientRecord copied = Stored("13");
    EXPECT_NE(copied.Partitions[0].FirstCodeBlock, before.Partitions[0].FirstCodeBlock);
    auto codes = std::make_unique<TCodeTable>();
    TCodeBlockList blocks;
    LoadCodeTable(*codes, blocks, before.Partitions[0].FirstCodeBlock);
    EXPECT_EQ((*codes)[0].CodePattern, "100");
    EXPECT_EQ((*codes)[0].NoteLink, full_.note);
    LoadCodeTable(*codes, blocks, copied.Partitions[0].FirstCodeBlock);
    EXPECT_EQ((*codes)[2].CodePattern, "300");
    EXPECT_EQ((*codes)[0].NoteLink, -1);
}

// A Japanese station: a name typed in the dossier is held to its field's bytes and stored as its
// Shift JIS bytes, the find tab's name search finds the account by a word of it, and the work order
// ticket prints it (read back from the PDF with pdftotext).
TEST_F(AccountsGuiTest, AJapaneseNameIsStoredInShiftJisFoundAndPrinted) {
    // A Japanese input method hands the edit each character it commits (key clicks carry Latin-1 only).
    auto type = [](QLineEdit* edit, const char* utf8) {
        for (const QChar c : QString::fromUtf8(utf8)) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(edit, &commit);
        }
    };
    WriteLanguage(21);
    TSAccount& page = Start();
    ASSERT_EQ(StationCodePage(), 932);
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    QLineEdit* name = Edit("editCliNomLineEdit");
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // The name's field holds 40 bytes: twenty characters of two bytes, whatever more is typed.
    type(name, "東京都千代田区丸の内一丁目二番三号ビル館六階");
    EXPECT_EQ(name->text(), QString::fromUtf8("東京都千代田区丸の内一丁目二番三号ビル館"));
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    type(name, "アーク警備株式会社");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    QTest::keyClick(window_.get(), Qt::Key_Escape); // leaves the dossier through the save question
    ASSERT_TRUE(Shown("clientMainFrame"));
    const TClientRecord stored = Stored("12");
    EXPECT_EQ(stored.ClientName.str(), "\x83\x41\x81\x5B\x83\x4E\x8C\x78\x94\xF5\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0");

    Tabs("gestionClientTabWidget")->setCurrentWidget(Child<QWidget>(&page, "gcModifierTab"));
    Edit("searchNomLineEdit")->setText(QString::fromUtf8("警備"));
    Button("clientModifierOkPushButton")->click();
    QApplication::processEvents();
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_EQ(Edit("clientCliNoLineEdit")->text().left(2), "12");
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), QString::fromUtf8("アーク警備株式会社"));
    QTest::keyClick(window_.get(), Qt::Key_Escape);

    const std::string pdfDir = root_ + "/pdf";
    auto output = std::make_unique<ui::QtPrinterOutput>(pdfDir);
    TStationSettings settings;
    settings.WorkOrderPrinter = 1;
    std::atomic<bool> cancelled{false};
    TCommentBlock comment;
    ClearComment(comment);
    comment.lines[0] = EncodeUtf8Lossy("裏口の窓が割れている", 932);
    bool printed = false;
    ASSERT_TRUE(PrintAlarmSheet({output.get(), settings, cancelled}, window_->model().session(), "E130", comment,
                                stored, {14, 5, 9, 0}, {2006, 12, 31, 0}, "", &printed)
                    .ok());
    ASSERT_TRUE(output->WaitIdle(30000));
    EXPECT_TRUE(output->TakeErrors().empty());
    const std::vector<std::string> files = output->WrittenFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string tool = test::FindOnPath("pdftotext");
    ASSERT_FALSE(tool.empty()) << "pdftotext is missing (poppler-utils; scripts/install-deps installs it)";
    const test::RunResult text = test::RunProgram(tool, {"-layout", files[0], "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // pdftotext reads a few ideographs of the CJK face back as their look-alike radicals (⽰ for 示);
    // the compatibility normal form maps them back.
    const std::string readBack =
        QString::fromStdString(text.out).normalized(QString::NormalizationForm_KC).toStdString();
    for (const char* want : {"作業指示", "契約先 : 12", "アーク警備株式会社", "裏口の窓が割れている", "E130"})
        EXPECT_NE(readBack.find(want), std::string::npos) << "missing: " << want << "\n" << readBack;
}

class Screenshots : public AccountsGuiTest {
protected:
    // Account 12 as an operator would have set it up: partition 0 in Montreal with responsibles and
    // their telephones, codes with procedures and a note, and an opening/closing schedule.
    void DressFullAccount() {
        TClientRecord r = Stored("12");
        r.CityNumber = 1;
        r.SecurityPhone = "Bluebird";
        auto user = [](const char* name, const char* code, const char* p1, const char* t1, const char* p2,
                       const char* t2) {
            TUserEntry u = User(name);
            u.UserCode = code;
            u.UserPhone1 = p1;
            u.PhoneTitle1 = t1;
            u.UserPhone2 = p2;
            u.PhoneTitle2 = t2;
            u.Passcard = "owl";
            return u;
        };
        auto code = [](const char* pattern, const char* description, uint8_t type, uint8_t priority,
                       const char* procedure, uint8_t ticket = kTicketNone) {
            TCodeEntry e = Code(pattern, description, type);
            e.Priority = priority;
            e.Procedure1 = procedure;
            e.TicketKind = ticket;
            e.NoticeFlag = 1;
            return e;
        };
        TCodeEntry fire = code("E110", "Fire, kitchen smoke detector", kCodeTypeNone, 1, "360");
        fire.Procedure2 = "39";
        fire.WindowStart = 1800;
        fire.WindowEnd = 600;
        WritePartition(r, 0,
                       {code("E130", "Burglary front door", kCodeTypeNone, 3, "0679", 1), fire,
                        code("E301", "AC power loss", kCodeTypeNone, 6, "0", 1),
                        code("200", "Daily test", kCodeTypeTestSignal, 9, ""),
                        code("300", "Guard round", kCodeTypeGuardRound, 5, "5"),
                        code("R401", "Opening by user", kCodeTypeOpening, 8, ""),
                        code("R402", "Closing by user", kCodeTypeClosing, 8, "")},
                       {user("Ann Smith", "1", "514 555-0101", "Home", "514 555-0102", "Cell"),
                        user("Al Jones", "2", "514 555-0201", "Cell", "", ""),
                        user("Bea Tremblay", "3", "450 555-0301", "Office", "450 555-0302", "Home")},
                       &full_, true);
        TScheduleRecord s;
        ClearSchedule(s, TCompanyConfig());
        s.Account = "12";
        s.Enabled[0] = s.InForce[0] = 1;
        s.Enabled[1] = s.InForce[1] = 1;
        s.EntryTolerance = 15;
        s.LateOpeningDelay = 30;
        s.ExitTolerance = 15;
        for (int d = 1; d <= 5; ++d) {
            s.Days[static_cast<size_t>(d)].Opening.Time[0] = 800;
            s.Days[static_cast<size_t>(d)].Closing.Time[0] = 1700;
        }
        s.Days[6].Opening.Time[1] = 900;
        s.Days[6].Closing.Time[1] = 1230;
        s.Days[5].Opening.Tolerance[0] = 45;
        int32_t link = -1;
        ASSERT_TRUE(WriteSchedule(link, s).ok());
        r.Partitions[0].ScheduleLink = link;
        ASSERT_GE(Save(r), 0);
    }
};

TEST_F(Screenshots, TheScheduleUsersAndAlarmCodesTabs) {
    DressFullAccount();
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    OpenFromFindTab("12");
    ASSERT_TRUE(Shown("pageDossierClientFrame"));

    ShowTab(2, "cedulePageTabWidget", 0);
    Photograph(page, "korvane-accounts-dossier-schedule.png");
    ShowTab(2, "cedulePageTabWidget", 1);
    Photograph(page, "korvane-accounts-dossier-schedule-setup.png");
    ShowTab(2, "cedulePageTabWidget", 2);
    Photograph(page, "korvane-accounts-dossier-schedule-delay.png");

    ShowTab(4, "clientUserInfoTabWidget", 0);
    Photograph(page, "korvane-accounts-dossier-users.png");
    Child<QTableWidget>(&page, "clientUserNameTableWidget")->setCurrentCell(2, 0);
    ShowTab(4, "clientUserInfoTabWidget", 1);
    Photograph(page, "korvane-accounts-dossier-users-control.png");

    auto* codes = Child<QTableWidget>(&page, "grilleCodeTableWidget");
    ShowTab(5, "dossierAlarmeTabWidget", 0);
    codes->setCurrentCell(1, 0);
    Photograph(page, "korvane-accounts-dossier-codes.png");
    codes->setCurrentCell(0, 0);
    ShowTab(5, "dossierAlarmeTabWidget", 1);
    Photograph(page, "korvane-accounts-dossier-codes-type.png");
    codes->setCurrentCell(3, 0);
    Photograph(page, "korvane-accounts-dossier-codes-autotest.png");
    codes->setCurrentCell(4, 0);
    Photograph(page, "korvane-accounts-dossier-codes-guard.png");
    codes->setCurrentCell(1, 0);
    ShowTab(5, "dossierAlarmeTabWidget", 2);
    Photograph(page, "korvane-accounts-dossier-codes-action.png");
    codes->setCurrentCell(0, 0);
    ShowTab(5, "dossierAlarmeTabWidget", 3);
    QLineEdit* line = Edit("codeNoteLine2LineEdit");
    line->setFocus();
    QTest::keyClicks(line, "Keys: www.keybox.example");
    Edit("codeNoteLine3LineEdit")->setFocus();
    Photograph(page, "korvane-accounts-dossier-codes-note.png");
    ShowTab(5, "dossierAlarmeTabWidget", 4);
    Photograph(page, "korvane-accounts-dossier-codes-notice.png");
}

TEST_F(Screenshots, ManagementPanelDossierAndViewer) {
    TSAccount& page = Start();
    window_->OpenModule(ModuleCode::Accounts);
    Photograph(*window_, "korvane-accounts-management.png");
    Tabs("gestionClientTabWidget")->setCurrentWidget(Child<QWidget>(&page, "gcModifierTab"));
    Edit("searchNomLineEdit")->setText("smith");
    Photograph(page, "korvane-accounts-find.png");
    Edit("searchNomLineEdit")->clear();
    OpenFromFindTab("12");
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_EQ(Edit("editCliNomLineEdit")->text(), "Smith Hardware") << "the dossier of the account found";
    Photograph(*window_, "korvane-accounts-dossier-client.png");
    Tabs("pageClientTabWidget")->setCurrentIndex(1);
    Photograph(page, "korvane-accounts-dossier-misc.png");

    viewer_ = std::make_unique<TSAccount>(
        TSAccount::Mode::Viewer, session_, [] { return std::make_shared<const TCompanyConfig>(); }, nullptr);
    ASSERT_TRUE(viewer_->ShowAccount("13", 0));
    ASSERT_NE(viewer_->findChild<QLineEdit*>("editCliNomLineEdit"), nullptr);
    EXPECT_EQ(viewer_->findChild<QLineEdit*>("editCliNomLineEdit")->text(), "Jones Bakery");
    Photograph(*viewer_, "korvane-accounts-viewer.png");
}

// The accounts module of a French, a German, a Japanese and the two Chinese stations: the
// management panel, the dossier's tabs and its menu (Ctrl+Down).
class LanguageScreenshots : public Screenshots {
protected:
    void PhotographModule(uint8_t code, const QString& tag) {
        DressFullAccount();
        WriteLanguage(code);
        TSAccount& page = Start();
        window_->OpenModule(ModuleCode::Accounts);
        Photograph(*window_, "korvane-accounts-management-" + tag + ".png");
        Tabs("gestionClientTabWidget")->setCurrentWidget(Child<QWidget>(&page, "gcModifierTab"));
        Photograph(page, "korvane-accounts-find-" + tag + ".png");
        OpenFromFindTab("12");
        ASSERT_TRUE(Shown("pageDossierClientFrame"));
        Photograph(*window_, "korvane-accounts-dossier-client-" + tag + ".png");
        Tabs("pageClientTabWidget")->setCurrentIndex(1);
        Photograph(page, "korvane-accounts-dossier-misc-" + tag + ".png");
        ShowTab(2, "cedulePageTabWidget", 0);
        Photograph(page, "korvane-accounts-dossier-schedule-" + tag + ".png");
        ShowTab(2, "cedulePageTabWidget", 1);
        Photograph(page, "korvane-accounts-dossier-schedule-setup-" + tag + ".png");
        ShowTab(4, "clientUserInfoTabWidget", 0);
        Photograph(page, "korvane-accounts-dossier-users-" + tag + ".png");
        ShowTab(5, "dossierAlarmeTabWidget", 0);
        Photograph(page, "korvane-accounts-dossier-codes-" + tag + ".png");
        ShowTab(5, "dossierAlarmeTabWidget", 2);
        Photograph(page, "korvane-accounts-dossier-codes-action-" + tag + ".png");
        QMenu* menu = window_->heldMenu();
        ASSERT_NE(menu, nullptr);
        menu->popup(window_->mapToGlobal(QPoint(20, 160)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        Photograph(*menu, "korvane-accounts-menu-" + tag + ".png");
        menu->close();
    }
};

TEST_F(LanguageScreenshots, French) {
    PhotographModule(2, "fr");
}

TEST_F(LanguageScreenshots, German) {
    PhotographModule(13, "de");
}

TEST_F(LanguageScreenshots, Japanese) {
    PhotographModule(21, "ja");
}

TEST_F(LanguageScreenshots, TraditionalChinese) {
    PhotographModule(32, "zh-tw");
}

TEST_F(LanguageScreenshots, SimplifiedChinese) {
    PhotographModule(20, "zh-cn");
}

// The Lists tab in the module: the choices, a range and a single account handed to the viewer and
// the composer, a refused range, and Cancel during a run.
class ListsGuiTest : public AccountsGuiTest {
protected:
    struct Handed {
        int calls = 0;
        std::string path, address, documents;
        int fontSize = 0;
    };
    accounts::TListsTab& OpenLists(TSAccount& page) {
        window_->OpenModule(ModuleCode::Accounts);
        accounts::TAccountListHooks hooks;
        hooks.showReport = [this](const std::string& path, int font, const std::string& address,
                                  const std::string& documents) {
            ++shown_.calls;
            shown_ = Handed{shown_.calls, path, address, documents, font};
        };
        page.SetListHooks(std::move(hooks));
        Tabs("gestionClientTabWidget")->setCurrentWidget(Child<QWidget>(page_, "gcImprimerTab"));
        QApplication::processEvents();
        return *page.listsTab();
    }
    static std::string FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A list is written off the window's thread: its run has ended and its report was handed over.
    static bool Written(accounts::TListsTab& lists) {
        return test::WaitUntil([&lists] { return !lists.work()->Running(); }, 30000);
    }
    Handed shown_;
};

TEST_F(ListsGuiTest, ListsGoToTheViewerWithTheirAddressAndDocuments) {
    TSAccount& page = Start();
    accounts::TListsTab& lists = OpenLists(page);
    EXPECT_TRUE(lists.isVisible());
    // Detailed waits for a section; the other kinds can run at once.
    EXPECT_TRUE(lists.kindButton(TListKind::Detailed)->isChecked());
    EXPECT_FALSE(lists.okButton()->isEnabled());
    EXPECT_EQ(lists.fromEdit()->text(), "0");
    lists.sectionBox(0)->click();
    EXPECT_TRUE(lists.okButton()->isEnabled());
    lists.kindButton(TListKind::Summary)->click();
    EXPECT_FALSE(lists.sectionBox(0)->isEnabled());

    // A range: the summary of 12 and 13, no address, no documents.
    lists.fromEdit()->setText("12");
    lists.toEdit()->setText("13");
    lists.toEdit()->setFocus();
    QTest::keyClick(lists.toEdit(), Qt::Key_F2);
    ASSERT_TRUE(Written(lists));
    ASSERT_EQ(shown_.calls, 1);
    EXPECT_EQ(shown_.fontSize, 11);
    EXPECT_EQ(shown_.address, "");
    EXPECT_EQ(shown_.documents, "");
    const std::string summary = FileBytes(shown_.path);
    EXPECT_NE(summary.find("Smith Hardware"), std::string::npos);
    EXPECT_NE(summary.find("Jones Bakery"), std::string::npos);
    EXPECT_FALSE(lists.waiting());

    // One account: its own address and documents; address labels are printed at 9 points.
    TClientRecord r = Stored("13");
    r.ClientEmail = "jones@example.com";
    ASSERT_GE(Save(r), 0);
    lists.kindButton(TListKind::AddressLabels)->click();
    lists.fromEdit()->setText("13");
    lists.toEdit()->clear();
    lists.okButton()->click();
    ASSERT_TRUE(Written(lists));
    ASSERT_EQ(shown_.calls, 2);
    EXPECT_EQ(shown_.fontSize, 9);
    EXPECT_EQ(shown_.address, "jones@example.com");
    EXPECT_EQ(shown_.documents, "13");
    EXPECT_NE(FileBytes(shown_.path).find("      Jones Bakery\\par"), std::string::npos);

    // A range upside down is refused with a beep and the message; nothing is shown.
    const int beeps = prompter_.beeps;
    lists.fromEdit()->setText("13");
    lists.toEdit()->setText("12");
    lists.okButton()->click();
    EXPECT_EQ(shown_.calls, 2);
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_EQ(prompter_.texts.back(), "Invalid interval account");
}

TEST_F(ListsGuiTest, CancelStopsTheRunWithoutShowingIt) {
    TSAccount& page = Start();
    accounts::TListsTab& lists = OpenLists(page);
    lists.kindButton(TListKind::Summary)->click();
    lists.fromEdit()->clear();
    lists.toEdit()->clear();
    // The Cancel button is pressed while the list is being written, and the question answered Yes:
    // nothing is shown, even when the writer was done before the answer.
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    lists.okButton()->click();
    EXPECT_TRUE(lists.waiting() && lists.cancelButton()->isVisible());
    EXPECT_TRUE(lists.work()->Running());
    lists.cancelButton()->click();
    ASSERT_TRUE(Written(lists));
    EXPECT_EQ(shown_.calls, 0);
    EXPECT_TRUE(lists.lastReport().empty());
    EXPECT_FALSE(lists.waiting());
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_EQ(prompter_.texts.back(), "Are you sure");

    // Answered No, the run goes on and is shown.
    prompter_.QueueAnswer(Prompter::Answer::No);
    lists.okButton()->click();
    lists.cancelButton()->click();
    ASSERT_TRUE(Written(lists));
    EXPECT_EQ(shown_.calls, 1) << testing::PrintToString(prompter_.texts) << lists.lastReport();
    EXPECT_EQ(lists.lastReport(), shown_.path);
}

TEST_F(ListsGuiTest, F10InADossierSavesAndPrintsTheOpenAccount) {
    TSAccount& page = Start();
    accounts::TListsTab& lists = OpenLists(page);
    OpenFromFindTab("12");
    ASSERT_TRUE(Shown("pageDossierClientFrame"));
    QTest::keyClicks(Edit("editDiversNote1LineEdit"), "Dog on premises");
    QTest::keyClick(window_.get(), Qt::Key_F10);
    // Saved without a question; the Lists tab alone, locked on the account.
    EXPECT_EQ(Stored("12").PermanentMemo[0], "Dog on premises");
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_TRUE(page.printFromDossier());
    EXPECT_TRUE(Shown("clientMainFrame"));
    QTabWidget* g = Tabs("gestionClientTabWidget");
    EXPECT_EQ(g->currentWidget()->objectName(), "gcImprimerTab");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(g->isTabVisible(i)) << i;
    EXPECT_FALSE(lists.fromEdit()->isEnabled());
    EXPECT_FALSE(lists.groupBox(0)->isEnabled());
    EXPECT_FALSE(lists.kindButton(TListKind::Summary)->isEnabled());
    EXPECT_FALSE(lists.okButton()->isEnabled());
    lists.sectionBox(0)->click();
    lists.okButton()->click();
    ASSERT_TRUE(Written(lists));
    ASSERT_EQ(shown_.calls, 1);
    EXPECT_EQ(shown_.documents, "12");
    EXPECT_NE(FileBytes(shown_.path).find("Dog on premises"), std::string::npos);

    // Esc: back to the dossier, still open and held.
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_FALSE(page.printFromDossier());
    EXPECT_TRUE(Shown("pageDossierClientFrame"));
    EXPECT_EQ(HeldKeys(), std::vector<std::string>{"12"});
    EXPECT_TRUE(g->isTabVisible(0));
}

class ListsScreenshots : public ListsGuiTest {};

TEST_F(ListsScreenshots, TheListsTabAndADossierInTheViewer) {
    TSAccount& page = Start();
    accounts::TListsTab& lists = OpenLists(page);
    lists.sectionBox(0)->click();
    lists.sectionBox(1)->click();
    lists.sectionBox(4)->click();
    lists.partitionBox(0)->click();
    lists.fromEdit()->setText("12");
    lists.toEdit()->setText("12");
    lists.fromEdit()->setFocus();
    Photograph(*window_, "korvane-accounts-lists.png");
    lists.okButton()->click();
    ASSERT_TRUE(Written(lists));
    ASSERT_EQ(shown_.calls, 1);

    auto config = std::make_shared<TCompanyConfig>();
    reports::TMailReportFile mailFile(root_ + "/station/KvReport.Rtf");
    reports::TKvEditor::Context c;
    c.config = [config] { return std::shared_ptr<const TCompanyConfig>(config); };
    c.mailFile = &mailFile;
    c.composer = []() -> reports::ReportComposer* { return nullptr; };
    c.alarmCommand = [] {};
    QWidget holder;
    holder.resize(800, 440);
    auto* viewer = new reports::TKvEditor(std::move(c), &holder);
    viewer->move(7, 10);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    ASSERT_TRUE(viewer->ShowReport(shown_.path, shown_.fontSize, true).ok());
    viewer->show();
    Photograph(holder, "korvane-accounts-lists-report.png");
}

} // namespace
} // namespace korv
