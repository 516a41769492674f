// The group, city and installer tabs offscreen, driven as an operator drives them: the list and its
// add row, the add box and its refusals, the period arrows, the delete question, the printed list,
// Enter as Tab in the panels' edits and adds on the add row. The Screenshots case runs under Xvfb
// and writes build/screenshots/korvane-groups-{list,modify,add}.png, korvane-cities.png and
// korvane-installers.png.
#include "admin/forms/GroupTabs.h"
#include "platform/Paths.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/TempDataRoot.h"
#include "tests/util/TypedRefusal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace korv::admin {
namespace {

using platform::Prompter;

// Fixture shared by the cases below. It gives each one the English texts, a clock stopped at 15
// December 2026 and two stored groups, so a freshly shown group list has NORTH at row 0, SOUTH at
// row 1 and the add row at row 2. Many cases select rows by these numbers: another group made in
// SetUp would shift them.
class GroupTabsGuiTest : public test::TempDataRoot {
protected:
    // Widgets need a QApplication, and a process may hold just one. This runs once per suite, so
    // the check lets a later suite reuse the instance already made. It is never deleted and lives
    // until the process ends.
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            // Static because QApplication keeps a reference to argc and the argv pointers, which
            // must outlive this function.
            static int argc = 1;
            static char arg0[] = "admin_forms_tests";
            static char* argv[] = {arg0, nullptr};
            new QApplication(argc, argv);
        }
    }
    // The base goes first, since the groups made here are stored under the data root it prepares.
    // A failed ASSERT in here makes gtest skip the test body, so no case runs on half a fixture.
    void SetUp() override {
        TempDataRoot::SetUp();
        auto texts = std::make_shared<TLangueTable>();
        FillLangueAng(*texts);
        InstallLangue(texts);
        // The period arrows count from this date when an edit is empty, so the dates expected
        // below depend on it.
        clock_.Set(platform::LocalDateTime{2026, 12, 15, 9, 0, 0, 0, 2});
        config_.InstallationName = "CENTRALE NORD";
        for (const auto& [name, text] :
             {std::pair{"NORTH", "Northern sector"}, std::pair{"SOUTH", "Southern sector"}}) {
            ASSERT_TRUE(CreateGroup(name).ok());
            ASSERT_TRUE(WriteGroupDescription(name, text).ok());
        }
        // SOUTH alone gets a period, so the list has both blank and filled date cells to check.
        // The period also crosses the end of a year.
        ASSERT_TRUE(WriteGroupPeriod("SOUTH", {{2026, 12, 20, 0}, {2027, 1, 3, 0}}).ok());
    }
    // An empty text table replaces the English one, so a later test cannot lean on texts it did
    // not install itself.
    void TearDown() override {
        InstallLangue(std::make_shared<TLangueTable>());
        TempDataRoot::TearDown();
    }
    // Gives an empty string both for a blank cell and for a cell with no item, so a comparison
    // with "" accepts either.
    std::string Cell(QTableWidget* grid, int row, int column) {
        QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text().toStdString() : std::string();
    }
    // Focus moves only in the active window.
    static void ShowActive(QWidget& w) {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
        // checks.
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        w.show();
        // Lets the pending layout and paint events run, so that the check and the grab see the
        // finished window.
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    TCompanyConfig config_;
    // Handed to the tabs by pointer: a test may change the login here after a tab is built and the
    // tab sees it.
    Session station_ = Session::Station();
};

TEST_F(GroupTabsGuiTest, TheListShowsGroupsPeriodsAndTheAddRow) {
    TGroupsTab tab(config_, &station_, {});
    tab.ShowTab();
    QTableWidget* list = tab.list();
    // Two groups and the add row.
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text().toStdString(), "Definition");
    EXPECT_EQ(Cell(list, 0, 0), "NORTH");
    EXPECT_EQ(Cell(list, 0, 2), "");
    EXPECT_EQ(Cell(list, 1, 1), "Southern sector");
    EXPECT_EQ(Cell(list, 1, 2), "2026/12/20");
    EXPECT_EQ(Cell(list, 1, 3), "2027/01/03");
    EXPECT_EQ(Cell(list, 2, 1), "(Add)");
    EXPECT_EQ(list->columnWidth(1), 371);
}

TEST_F(GroupTabsGuiTest, AddingAGroupFromTheAddRowThenGivingItAPeriod) {
    TGroupsTab tab(config_, &station_, {});
    // The window must be active before the hasFocus checks below can hold.
    ShowActive(tab);
    tab.ShowTab();
    // Row 2 is the add row while just two groups exist. Selecting it turns the second sheet from
    // modify to add.
    tab.list()->selectRow(2);
    EXPECT_EQ(tab.sheets()->tabText(1).toStdString(), "Add");
    tab.sheets()->setCurrentIndex(1);
    ASSERT_TRUE(tab.addBox()->isVisible());
    EXPECT_FALSE(tab.periodBox()->isVisible());
    EXPECT_FALSE(tab.deleteButton()->isEnabled());

    // A name that breaks the rule: refused, told, nothing made.
    QTest::keyClicks(tab.newName(), "a b");
    QTest::keyClick(tab.newName(), Qt::Key_Return); // Enter moves on
    EXPECT_TRUE(tab.newDescription()->hasFocus());
    QTest::keyClicks(tab.newDescription(), "East side");
    tab.addButton()->click();
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts[0], "This group name is invalid");
    EXPECT_EQ(prompter_.beeps, 1);
    // After the refusal the cursor is back on the name, and the description typed before it stays:
    // the next add stores "East side" without retyping.
    EXPECT_TRUE(tab.newName()->hasFocus());

    // Typed in lower case but stored in upper case: the group is looked up as EAST-1.
    tab.newName()->setText("east-1");
    tab.addButton()->click();
    EXPECT_TRUE(GroupExists("EAST-1"));
    EXPECT_EQ(ReadGroupDescription("EAST-1"), "East side");
    // The new group becomes the current row wherever it sorts, here ahead of NORTH, so the checks
    // go through currentRow rather than a fixed number.
    EXPECT_EQ(Cell(tab.list(), tab.list()->currentRow(), 0), "EAST-1");
    EXPECT_FALSE(tab.addBox()->isVisible());
    ASSERT_TRUE(tab.periodBox()->isVisible());

    // From tomorrow to the day after, by the day arrows.
    tab.arrow(0, 2, 0)->click();
    // The first argument picks the edit, 0 for the start and 1 for the end. One click takes the
    // start from the 15th to the 16th, two take the end to the 17th.
    tab.arrow(1, 2, 0)->click();
    tab.arrow(1, 2, 0)->click();
    EXPECT_EQ(tab.from()->text().toStdString(), "2026/12/16");
    EXPECT_EQ(tab.till()->text().toStdString(), "2026/12/17");
    // The dates are still just in the edits. There is no stored period to delete until the save,
    // which then enables the button.
    EXPECT_FALSE(tab.periodDelete()->isEnabled());
    tab.periodSave()->click();
    TGroupPeriod period;
    ASSERT_TRUE(ReadGroupPeriod("EAST-1", &period));
    EXPECT_TRUE(tab.periodDelete()->isEnabled());
    EXPECT_EQ(Cell(tab.list(), tab.list()->currentRow(), 2), "2026/12/16");

    tab.periodDelete()->click();
    EXPECT_FALSE(ReadGroupPeriod("EAST-1", &period));
    EXPECT_EQ(tab.from()->text().toStdString(), "");
}

// The sheet is filled again after each save: a second save must not take the text another station
// stored meanwhile for the operator's change and write the sheet's stale text over it.
TEST_F(GroupTabsGuiTest, ASecondSaveKeepsWhatAnotherStationStoredMeanwhile) {
    TGroupsTab tab(config_, &station_, {});
    tab.ShowTab();
    tab.list()->selectRow(0); // NORTH
    tab.sheets()->setCurrentIndex(1);
    ASSERT_EQ(tab.description()->text().toStdString(), "Northern sector");

    // Written straight to the store, so the open sheet still shows "Northern sector".
    ASSERT_TRUE(WriteGroupDescription("NORTH", "North shore").ok()); // another station
    // Only the e-mail is changed by the operator, so the save must carry that and leave the
    // description as stored.
    tab.email()->setText("north@example.com");
    tab.descriptionSave()->click();
    EXPECT_EQ(ReadGroupDescription("NORTH"), "North shore");
    EXPECT_EQ(tab.description()->text().toStdString(), "North shore") << "the sheet shows the file";

    // The same again, now starting from the refilled sheet: the description must survive a second
    // save that changes just the e-mail.
    tab.email()->setText("desk@example.com");
    tab.descriptionSave()->click();
    EXPECT_EQ(ReadGroupDescription("NORTH"), "North shore");
    EXPECT_EQ(ReadGroupEmail("NORTH"), "desk@example.com");
    EXPECT_EQ(Cell(tab.list(), 0, 1), "North shore");
    EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(GroupTabsGuiTest, ANameTypedTooLongIsRefusedWithAWordAndANewGroupsSheetReadsModify) {
    TGroupsTab tab(config_, &station_, {});
    ShowActive(tab);
    tab.ShowTab();
    tab.list()->selectRow(2);
    tab.sheets()->setCurrentIndex(1);
    // One letter more than a name holds: typed whole, then refused, not made under its first eight.
    QTest::keyClicks(tab.newName(), "COMMERCES");
    // The edit takes all nine letters. If it stopped at eight it would hold COMMERCE, a valid
    // name, and the add would quietly make a group the operator never asked for.
    EXPECT_EQ(tab.newName()->text().toStdString(), "COMMERCES");
    QTest::keyClicks(tab.newDescription(), "Shops");
    tab.addButton()->click();
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts[0], "This group name is invalid");
    EXPECT_FALSE(GroupExists("COMMERCE"));
    EXPECT_FALSE(GroupExists("COMMERCES"));
    EXPECT_EQ(tab.list()->rowCount(), 3);

    // A group that sorts last takes the add row's place: its sheet is the modify sheet now.
    tab.newName()->setText("ZONE");
    tab.addButton()->click();
    ASSERT_TRUE(GroupExists("ZONE"));
    // ZONE sorts after SOUTH, so it lands on row 2 and pushes the add row to 3. The current row
    // number is 2 before and after, so a sheet refreshed just when that number changes would go on
    // reading "Add".
    EXPECT_EQ(tab.list()->currentRow(), 2);
    EXPECT_EQ(tab.sheets()->tabText(1).toStdString(), "Modify description");
    EXPECT_TRUE(tab.descriptionBox()->isVisible());
}

TEST_F(GroupTabsGuiTest, DeletingAGroupThatAnAccountNamesAsksFirst) {
    TClientRecord r;
    r.Account = "1234";
    // Fills the record's group slots, so it has to come before the record is saved.
    ASSERT_TRUE(AddClientToGroup("NORTH", &r.GroupSlots, "1234"));
    ASSERT_GE(test::SaveClientNumber(r), 0);
    TGroupsTab tab(config_, &station_, {});
    tab.ShowTab();
    tab.list()->selectRow(0);

    // The question is asked inside click(), so its answer must be queued beforehand.
    prompter_.QueueAnswer(Prompter::Answer::No);
    tab.deleteButton()->click();
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_NE(prompter_.texts[0].find("1 account(s) belong to group NORTH (1234)"), std::string::npos);
    EXPECT_TRUE(GroupExists("NORTH"));

    // Yes is enough: the group goes even though account 1234 still names it.
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    tab.deleteButton()->click();
    EXPECT_FALSE(GroupExists("NORTH"));
    EXPECT_EQ(tab.list()->rowCount(), 2);
    EXPECT_EQ(Cell(tab.list(), 0, 0), "SOUTH");
}

TEST_F(GroupTabsGuiTest, PrintWritesTheListAndHandsItToTheViewer) {
    std::vector<std::string> shown;
    // The callback stands in for the viewer and records each path handed over.
    TGroupsTab tab(config_, &station_, [&](const std::string& path) { shown.push_back(path); });
    tab.ShowTab();
    tab.printButton()->click();
    ASSERT_EQ(shown.size(), 1u);
    const std::string text = test::ReadFileBytes(shown[0]);
    // The report heading is French even with the English texts installed.
    EXPECT_NE(text.find("LISTE DES GROUPES"), std::string::npos);
    EXPECT_NE(text.find("SOUTH           Southern sector"), std::string::npos);

    // A report file that cannot be written: told after the tab's words, with the file's own message.
    std::filesystem::remove(shown[0]);
    // A directory at the report's own path makes opening it for writing fail whatever the user's
    // rights. This relies on the second print using the same path as the first.
    std::filesystem::create_directory(shown[0]);
    tab.printButton()->click();
    EXPECT_EQ(shown.size(), 1u) << "nothing handed to the viewer";
    ASSERT_EQ(prompter_.texts.size(), 1u);
    // Finding the text at position 0 means "starts with". The system's message that follows
    // varies, so it is not compared.
    EXPECT_EQ(prompter_.texts[0].rfind("The group list could not be printed: " + shown[0], 0), 0u)
        << prompter_.texts[0];
}

// The tabs are made before anyone logs in; they follow the login of the moment: an installer's
// login sees only his group (never the hidden "_" groups) and the list is written to the report
// file of the operator logged in.
TEST_F(GroupTabsGuiTest, TheTabsFollowTheLoginOfTheMoment) {
    ASSERT_TRUE(CreateGroup("_HIDDEN").ok());
    std::vector<std::string> shown;
    TGroupsTab groups(config_, &station_, [&](const std::string& path) { shown.push_back(path); });
    TInstallersTab installers(&station_);
    // The login is set after both tabs are built and before ShowTab, which is the order this case
    // is about.
    station_.op.Number = 7;
    station_.op.InUse = 1;
    station_.groupFilter = "NORTH";
    groups.ShowTab();
    installers.ShowTab();
    std::vector<std::string> names;
    for (int r = 0; r < groups.list()->rowCount(); ++r)
        names.push_back(Cell(groups.list(), r, 0));
    // The filter does not narrow this list: SOUTH is there beside NORTH. The last, empty name is
    // the add row, whose "(Add)" stands in column 1.
    EXPECT_EQ(names, (std::vector<std::string>{"NORTH", "SOUTH", ""})) << "no hidden group";
    for (int i = 0; i < installers.group()->count(); ++i)
        EXPECT_NE(installers.group()->itemText(i).toStdString(), "_HIDDEN");
    groups.printButton()->click();
    ASSERT_EQ(shown.size(), 1u);
    // The leading 7 is the operator number set above.
    EXPECT_EQ(std::filesystem::path(shown[0]).filename().string().substr(0, 6), "7IOREP") << shown[0];
    EXPECT_EQ(test::ReadFileBytes(shown[0]).find("_HIDDEN"), std::string::npos);
}

TEST_F(GroupTabsGuiTest, CitiesAreAddedOnTheAddRowAndChangedInPlace) {
    TCitiesTab tab;
    ShowActive(tab);
    tab.ShowTab();
    // The fixture stores no city, so the add row stands alone. Here "(Add)" is in column 0, not in
    // column 1 as for groups.
    ASSERT_EQ(tab.list()->rowCount(), 1);
    EXPECT_EQ(Cell(tab.list(), 0, 0), "(Add)");
    tab.field(0)->setFocus();
    QTest::keyClicks(tab.field(0), "Lyon");
    QTest::keyClick(tab.field(0), Qt::Key_Return);
    EXPECT_TRUE(tab.field(1)->hasFocus());
    QTest::keyClicks(tab.field(1), "17");
    tab.saveButton()->click();
    ASSERT_EQ(tab.list()->rowCount(), 2);
    EXPECT_EQ(Cell(tab.list(), 0, 0), "Lyon");
    EXPECT_EQ(Cell(tab.list(), 1, 0), "(Add)");

    tab.list()->selectRow(0);
    EXPECT_EQ(tab.field(1)->text().toStdString(), "17");
    // Field 4 is the first fire phone, as the record read back shows.
    tab.field(4)->setText("18");
    tab.saveButton()->click();
    TCityRecord city;
    ASSERT_TRUE(ReadCity(city, 0));
    EXPECT_EQ(city.FirePhone1, "18");
    // City numbers start at 0, so one city gives 0. A save that appended would give 1.
    EXPECT_EQ(GetLastCityNumber(), 0) << "changed in place, not added";
}

TEST_F(GroupTabsGuiTest, InstallersTakeAGroupAndOneWithoutIsToldItSeesNothing) {
    TInstallersTab tab(&station_);
    tab.show();
    tab.ShowTab();
    // The choices are NORTH and SOUTH, with neither preselected.
    ASSERT_EQ(tab.group()->count(), 2);
    EXPECT_EQ(tab.group()->currentIndex(), -1);
    tab.field(0)->setText("Alarmes Dupont");
    tab.saveButton()->click();
    // This is a warning, not a refusal: the installer is saved all the same and is picked at row 0
    // below.
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_NE(prompter_.texts[0].find("sees no account"), std::string::npos);

    tab.list()->selectRow(0);
    tab.group()->setCurrentIndex(1);
    tab.saveButton()->click();
    // Still the one text from the first save: with a group chosen, nothing more is said.
    EXPECT_EQ(prompter_.texts.size(), 1u);
    TInstallerRecord installer;
    // The number inside the record tells ReadInstaller which one to fetch, so it is set before the
    // call.
    installer.InstallerNumber = 0;
    ReadInstaller(installer);
    EXPECT_EQ(installer.InstallerName, "Alarmes Dupont");
    EXPECT_EQ(installer.InstallerGroup, "SOUTH");
    // Going to the add row and back shows that the fields follow the selected row: the name
    // empties there, and the group comes back on return.
    tab.list()->selectRow(1);
    EXPECT_EQ(tab.field(0)->text().toStdString(), "");
    tab.list()->selectRow(0);
    EXPECT_EQ(tab.group()->currentText().toStdString(), "SOUTH");
}

// Every edit of the group, city and installer tabs refuses, key by key, what the station's code page
// cannot hold, with the tip that names the characters, and takes the rest; nothing is written.
TEST_F(GroupTabsGuiTest, EveryEditRefusesWhatTheCodePageCannotHoldWithTheTip) {
    // Maps each file's path to its contents, so comparing two snapshots shows a file added,
    // removed or changed.
    auto files = [this] {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_ + "/KORV"))
            if (e.is_regular_file())
                all[e.path().string()] = ReadDataFile(std::filesystem::relative(e.path(), root_ + "/KORV").string());
        return all;
    };
    const auto before = files();
    for (const test::TypedCase& c : test::TypedCases()) {
        SCOPED_TRACE(std::string(c.station) + ": " + c.typed);
        // The station is switched before the tabs are built, and each case gets fresh tabs.
        test::UseStationOf(c);
        TGroupsTab groups(config_, &station_, {});
        TCitiesTab cities;
        TInstallersTab installers(&station_);
        int checked = 0;
        for (QWidget* tab : std::initializer_list<QWidget*>{&groups, &cities, &installers}) {
            tab->show();
            for (QLineEdit* edit : tab->findChildren<QLineEdit*>()) {
                // An editable combo box holds a line edit of its own, which findChildren also
                // returns. It is skipped, as are read-only edits.
                if (edit->isReadOnly() || edit->parent()->inherits("QComboBox"))
                    continue;
                // Names the failing edit by its parent and its length limit.
                SCOPED_TRACE(edit->parentWidget()->objectName().toStdString() + " " +
                             std::to_string(edit->maxLength()));
                edit->clear();
                const QString tip = test::TypeKeys(edit, c);
                EXPECT_EQ(edit->text().toStdString(), c.kept);
                EXPECT_TRUE(test::NamesRefused(tip, c));
                ++checked;
            }
        }
        // Without this count the loop would pass even if it found no edit at all. A tab that gains
        // or loses an edit needs the sum changed.
        EXPECT_EQ(checked, 5 + 10 + 4) << "the group tab's five edits, the city's ten, the installer's four";
    }
    LoadLangueAng();
    EXPECT_TRUE(files() == before) << "typing wrote a file";
}

// The empty subclass gives the pictures a suite name of their own, so a test filter can run or
// leave them out separately.
class GroupTabsScreenshots : public GroupTabsGuiTest {};

TEST_F(GroupTabsScreenshots, TheThreeTabs) {
    // With NORTH and SOUTH this makes eight groups and the add row, and the ZONE names sort after
    // both.
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "ZONE" + std::to_string(n);
        ASSERT_TRUE(CreateGroup(name).ok());
        ASSERT_TRUE(WriteGroupDescription(name, "Accounts of zone " + std::to_string(n)).ok());
    }
    TGroupsTab groups(config_, &station_, {});
    groups.resize(700, 480);
    groups.ShowTab();
    // Row 1 is SOUTH, the group with a period, so the modify picture shows filled dates.
    groups.list()->selectRow(1);
    ::korv::test::ExpectRowsHold(*groups.list(), {"ZONE1", "ZONE2", "ZONE3", "ZONE4", "ZONE5", "ZONE6"}, "groups");
    Photograph(groups, "korvane-groups-list.png");
    groups.sheets()->setCurrentIndex(1);
    Photograph(groups, "korvane-groups-modify.png");
    // Back to the list first, then the add row, so that the second sheet opens as the add sheet.
    groups.sheets()->setCurrentIndex(0);
    groups.list()->selectRow(groups.list()->rowCount() - 1);
    groups.sheets()->setCurrentIndex(1);
    Photograph(groups, "korvane-groups-add.png");

    for (const char* name : {"Lyon", "Villeurbanne", "Saint-Priest"}) {
        TCityRecord city;
        city.CityName = name;
        city.PolicePhone1 = "17";
        city.FirePhone1 = "18";
        city.AmbulancePhone1 = "15";
        // Passing -1 appends a new city instead of overwriting an existing one, so the three calls
        // leave three rows.
        ASSERT_TRUE(WriteCity(city, -1).ok());
    }
    TCitiesTab cities;
    cities.resize(760, 300);
    cities.ShowTab();
    // The pointer is dereferenced just below, so a missing list must end the test here.
    ASSERT_NE(cities.findChild<QAbstractItemView*>(), nullptr);
    ::korv::test::ExpectRowsHold(*cities.findChild<QAbstractItemView*>(), {"Lyon", "Villeurbanne", "Saint-Priest"},
                                 "cities");
    Photograph(cities, "korvane-cities.png");

    for (const char* name : {"Alarmes Dupont", "Securite Rhone"}) {
        TInstallerRecord installer;
        // Comes before the fields are set, as it would wipe them.
        ClearInstaller(installer);
        installer.InstallerName = name;
        installer.InstallerPhone1 = "04 78 00 00 00";
        installer.InstallerGroup = "SOUTH";
        ASSERT_TRUE(AppendInstaller(installer).ok());
    }
    TInstallersTab installers(&station_);
    installers.resize(760, 300);
    installers.ShowTab();
    ASSERT_NE(installers.findChild<QAbstractItemView*>(), nullptr);
    ::korv::test::ExpectRowsHold(*installers.findChild<QAbstractItemView*>(), {"Alarmes Dupont", "Securite Rhone"},
                                 "installers");
    Photograph(installers, "korvane-installers.png");
}

} // namespace
} // namespace korv::admin
