// The operators-and-rights page in the main window, offscreen, with the scripted prompter: tabs by
// rights, the operator grid's save and its refusals, the rights grid's keys, the note editor with its
// question, Esc, and a save refused after another station's change. The Screenshots case runs under
// Xvfb (see CMakeLists.txt).
#include "admin/forms/GesSecur.h"
#include "console/forms/korv.h"
#include "store/config/OperatorNotes.h"
#include "store/config/Security.h"
#include "tests/console/forms/MainWindowDriver.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TypedRefusal.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/station/StationFixture.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace korv::admin {
namespace {

using console::TMKorvane;
using platform::Prompter;

// Drives the operators-and-rights page through a real main window over a station's files, and
// checks each step twice: in the widgets and in what is read back from disk. Start builds the
// window, registers the page, logs an operator in and opens the page; the small finders then reach
// its widgets by object name. Saves started with the operator and rights grids' buttons run as a
// job of the page, so a test waits for the job to end before it looks at the results. The messages
// the page shows gather in the fixture's prompter, where the tests count them.
class SecurityGuiTest : public test::StationFixture {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("admin_forms_tests"); }

    void SetUp() override {
        StationFixture::SetUp();
        std::vector<int> all;
        for (int r = 1; r <= kRightCount; ++r)
            all.push_back(r);
        // Three levels that differ enough to test by: A holds every right, B only right 1, C
        // rights 1 and 12. The passwords matter too, as tests log in with them and check that they
        // outlive a save.
        WriteOperators({{1, "Chief", 'A', "secret"}, {2, "Night", 'B', "owl"}, {3, "Clerk", 'C', "pen"}},
                       {{'A', all}, {'B', {1}}, {'C', {1, 12}}});
    }

    void TearDown() override {
        // The window goes first, while the station it works on is still there.
        window_.reset(); // deletes the pages it owns
        StationFixture::TearDown();
    }

    // The main window with the security module, `number` logged in, on the security page.
    TSecurite& Start(const char* number = "1", const char* password = "secret") {
        TMKorvane::Options o;
        // An empty player keeps the test run silent.
        o.playSound = [](const QString&) {};
        window_ = std::make_unique<TMKorvane>(std::move(o));
        window_->Create(TStartEnvironment());
        page_ = new TSecurite(window_->model().session(), window_.get(), window_.get());
        window_->RegisterModule(ModuleCode::Security, page_);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        test::LogInThroughDialog(*window_, number, password);
        window_->OpenModule(ModuleCode::Security);
        QApplication::processEvents();
        // Messages from the start and the login are dropped, so that a test can count from zero
        // what its own steps bring up.
        prompter_.texts.clear();
        return *page_;
    }

    // Looks up by type and object name together, so a widget renamed in the page fails here with
    // the name that was asked for.
    template <class T> T* W(const char* name) {
        T* c = page_->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QTabWidget* Tabs() { return W<QTabWidget>("PageSecurite"); }
    QTableWidget* Grid() { return W<QTableWidget>("SecuriteGestionOperateurList"); }
    QTableWidget* Rights() { return W<QTableWidget>("NiveauAccess"); }
    QTableWidget* List() { return W<QTableWidget>("OperList"); }
    // The lines are numbered from 1, as in their object names: Line(1) is OperNote1.
    QLineEdit* Line(int i) { return W<QLineEdit>(QString("OperNote%1").arg(i).toUtf8().constData()); }
    // Asks the tab bar and not the tab's own widget, because the widget of a tab that is not
    // current is hidden even when its tab can be chosen.
    bool TabShown(const char* name) { return Tabs()->isTabVisible(Tabs()->indexOf(W<QWidget>(name))); }
    // The key goes straight to `w`, whichever widget has the focus; events are then run so that
    // what the key posted has taken effect on return.
    void Key(QWidget* w, Qt::Key key) {
        QTest::keyClick(w, key);
        QApplication::processEvents();
    }
    // The focus moves to `w` as a click would move it.
    void Focus(QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    // Reads the file afresh at each call, so the checks see what was really written and not what
    // the page still holds in memory.
    TSecurityRecord Read() {
        TSecurityRecord r;
        EXPECT_TRUE(ReadSecurityFile(r));
        return r;
    }

    // A failed ASSERT in here leaves only this helper: the calling test goes on to its next
    // picture, though it counts as failed.
    static void Photograph(QWidget& w, const QString& name) {
        // Saving a pixmap does not create missing folders, so the folder is made first.
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    std::unique_ptr<TMKorvane> window_;
    // Belongs to the window, so it can be used only while window_ lives; each Start sets it to the
    // new page.
    TSecurite* page_ = nullptr;
};

TEST_F(SecurityGuiTest, TabsFollowTheRightsAndTheFocusStartsInAGrid) {
    // Operator 3 is level C: rights 1 and 12 open the message tab alone, which therefore must also
    // be the current one.
    Start("3", "pen");
    EXPECT_FALSE(TabShown("TabOperateur"));
    EXPECT_FALSE(TabShown("TabConfiguration"));
    EXPECT_TRUE(TabShown("TabMessage"));
    EXPECT_EQ(Tabs()->currentWidget(), W<QWidget>("TabMessage"));
    EXPECT_EQ(QApplication::focusWidget(), List());
    EXPECT_EQ(List()->item(2, 0)->text(), "Clerk");

    // Start creates its new window before the assignment would destroy the old one, so the old one
    // is dropped here to keep two from living side by side.
    window_.reset();
    Start();
    EXPECT_TRUE(TabShown("TabOperateur"));
    EXPECT_TRUE(TabShown("TabConfiguration"));
    EXPECT_TRUE(TabShown("TabMessage"));
    EXPECT_EQ(Tabs()->currentWidget(), W<QWidget>("TabOperateur"));
    EXPECT_EQ(QApplication::focusWidget(), Grid());
    EXPECT_EQ(Tabs()->tabText(Tabs()->indexOf(W<QWidget>("TabConfiguration"))), "Setup");
    EXPECT_EQ(Grid()->horizontalHeaderItem(1)->text(), "Operator's name");
    EXPECT_EQ(W<QLabel>("SecuriteConfigAccessLabel16")->text(), "16 - General information(F8)");
    EXPECT_FALSE(W<QLabel>("SecuriteConfigAccessLabel18")->isVisibleTo(page_));
}

TEST_F(SecurityGuiTest, TheOperatorGridSavesAndRefusesABadLevel) {
    Start();
    EXPECT_EQ(Grid()->item(1, 1)->text(), "Night");
    EXPECT_EQ(Grid()->item(1, 2)->text(), "B");
    // Each operator number has its fixed row, number minus 1, used or not: row 8 shows 9 though no
    // operator 9 exists yet.
    EXPECT_EQ(Grid()->item(8, 0)->text(), "9");

    Grid()->item(8, 1)->setText("Relief");
    // Typed in lower case on purpose: the file must hold 'D' after the save.
    Grid()->item(8, 2)->setText("d");
    // A name without a level is what the save has to refuse. Row 9 above is complete, which lets
    // the test see whether a good row gets through beside a bad one.
    Grid()->item(11, 1)->setText("No level");
    W<QPushButton>("SecuriteGestionOperateurSaveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts[0], "Access level  Invalid");
    // The refusal leads the user to the cell to mend: row 11 is operator 12, column 2 the level.
    EXPECT_EQ(Grid()->currentRow(), 11);
    EXPECT_EQ(Grid()->currentColumn(), 2);
    // Operator 9 was valid, yet must not be in the file: one bad row holds back the whole save.
    int slot = -1;
    FindOperatorEntry(9, Read(), slot);
    EXPECT_EQ(slot, -1) << "nothing written";

    Grid()->item(11, 2)->setText("E");
    Grid()->item(1, 1)->setText(""); // operator 2 goes
    W<QPushButton>("SecuriteGestionOperateurSaveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    // Still the one message from the first attempt, so the second save went through without a
    // word.
    EXPECT_EQ(prompter_.texts.size(), 1u);
    const TSecurityRecord r = Read();
    // The file keeps its entries packed and in order of number, unlike the grid. With 2 gone and 9
    // and 12 added, slots 0 to 3 hold 1, 3, 9 and 12, and slot 4 is free, marked by number -1.
    const int numbers[] = {1, 3, 9, 12};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(r.Operators[k].Number, numbers[k]) << k;
    EXPECT_EQ(r.Operators[2].Level, 'D');
    EXPECT_EQ(r.Operators[4].Number, -1);
    // Operator 3 moved from slot 2 to slot 1 when operator 2 went; the password has to move along
    // with the entry.
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[1], "pen"));
}

// The operator grid's name cell refuses, key by key, what the station's code page cannot hold, with
// the tip that names the characters; nothing is written.
TEST_F(SecurityGuiTest, TheNameCellRefusesWhatTheCodePageCannotHoldWithTheTip) {
    Start();
    // The whole file is kept as bytes, so any write that changes it shows at the end, whichever
    // field it touches.
    const std::string before = ReadDataFile("SECURITE.Mda");
    for (const test::TypedCase& c : test::TypedCases()) {
        SCOPED_TRACE(std::string(c.station) + ": " + c.typed);
        test::UseStationOf(c);
        // Types into the name of operator 9, an unused row; what stays in the cell must be the
        // case's `kept` text, and the tip must name what was refused.
        const QString tip = test::TypeIntoCell(Grid(), 8, 1, c);
        EXPECT_EQ(Grid()->item(8, 1)->text().toStdString(), c.kept);
        EXPECT_TRUE(test::NamesRefused(tip, c));
        // And the lines of the note to an operator.
        EXPECT_GT(test::TypeIntoEveryHeldEdit(page_, c), 0);
    }
    LoadLangueAng();
    EXPECT_EQ(ReadDataFile("SECURITE.Mda"), before);
}

TEST_F(SecurityGuiTest, SpaceAndDoubleClickToggleRightsButNeverLevelA) {
    Start();
    Tabs()->setCurrentWidget(W<QWidget>("TabConfiguration"));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Rights());
    // Rows are rights and columns are levels, both from 0: row 11, column 2 is right 12 of level
    // C.
    EXPECT_EQ(Rights()->item(11, 2)->text(), " *") << "level C holds right 12";
    EXPECT_EQ(Rights()->item(4, 0)->text(), " *") << "level A holds every right";

    // Asking for column 0 lands on column 1 of the same row, so the Space below acts on level B
    // and never on A.
    Rights()->setCurrentCell(4, 0);
    EXPECT_EQ(Rights()->currentColumn(), 1) << "the level-A column is never current";
    Key(Rights(), Qt::Key_Space); // right 5 to level B
    EXPECT_EQ(Rights()->item(4, 1)->text(), " *");
    Rights()->setCurrentCell(11, 2);
    Key(Rights(), Qt::Key_Space); // right 12 off level C
    EXPECT_EQ(Rights()->item(11, 2)->text(), "");
    Rights()->setCurrentCell(19, 11);
    // The rectangle is in the viewport's coordinates, so the mouse events must go to the viewport
    // and not to the table itself.
    const QRect cell = Rights()->visualItemRect(Rights()->item(19, 11));
    QTest::mouseClick(Rights()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(Rights()->viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
    // The click and the double click together must leave the right switched on; a toggle for each
    // of them would cancel out.
    EXPECT_EQ(Rights()->item(19, 11)->text(), " *");

    W<QPushButton>("SecuriteConfigSaveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    EXPECT_TRUE(prompter_.texts.empty());
    const TSecurityRecord r = Read();
    // The three changes as the file knows them: cell (4, 1) is right 5 of B, (11, 2) right 12 of
    // C, and (19, 11) right 20 of L.
    EXPECT_TRUE(LevelHasRight(r, 'B', 5));
    EXPECT_FALSE(LevelHasRight(r, 'C', 12));
    EXPECT_TRUE(LevelHasRight(r, 'L', 20));
    EXPECT_TRUE(LevelHasRight(r, 'A', 5));
}

// A double click on any cell of the fixed level-A column changes nothing, on screen or in the file,
// wherever the current cell stood.
TEST_F(SecurityGuiTest, ADoubleClickOnLevelAChangesNothing) {
    Start();
    Tabs()->setCurrentWidget(W<QWidget>("TabConfiguration"));
    QApplication::processEvents();
    const TSecurityRecord before = Read();
    // Takes the text of every cell, not just the one clicked, so a toggle that lands in a
    // neighbouring level is caught as well.
    auto shown = [this] {
        std::vector<QString> cells;
        for (int r = 0; r < Rights()->rowCount(); ++r)
            for (int c = 0; c < Rights()->columnCount(); ++c)
                cells.push_back(Rights()->item(r, c)->text());
        return cells;
    };
    const std::vector<QString> cells = shown();
    for (int row = 0; row < Rights()->rowCount(); ++row) {
        SCOPED_TRACE(row + 1);
        const QRect cell = Rights()->visualItemRect(Rights()->item(row, 0));
        QTest::mouseClick(Rights()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(Rights()->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
        // Compared after each row, so a failure names the right whose double click caused it.
        ASSERT_EQ(shown(), cells);
    }
    W<QPushButton>("SecuriteConfigSaveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    const TSecurityRecord after = Read();
    // All 12 levels by 20 rights, 240 pairs, must read the same after the save as before it.
    for (char level = 'A'; level <= 'L'; ++level)
        for (int right = 1; right <= 20; ++right)
            EXPECT_EQ(LevelHasRight(after, level, right), LevelHasRight(before, level, right)) << level << right;
}

TEST_F(SecurityGuiTest, TheNoteIsAskedForOnSaveAndWrittenToTheChosenOperator) {
    // A session made by hand, holding just the sender's number, lets the test write and read notes
    // without going through the page.
    Session sender;
    sender.op.Number = 1;
    TOperatorNotes pending;
    pending.Lines[0] = "Old";
    ASSERT_TRUE(WriteOperatorNotes(sender, 2, pending).ok());

    Start();
    Tabs()->setCurrentWidget(W<QWidget>("TabMessage"));
    QApplication::processEvents();
    // Row 1 of the list is operator 2, the one the pending note was written to.
    const QRect row = List()->visualItemRect(List()->item(1, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(Line(1)->text(), "Old");
    // A click into the first line starts a new note; the old one stays on disk meanwhile.
    QTest::mouseClick(Line(1), Qt::LeftButton);
    EXPECT_EQ(Line(1)->text(), "");
    Focus(Line(1));
    QTest::keyClicks(Line(1), "Back door open");
    Key(Line(1), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Line(2)) << "Enter moves to the next line";
    QTest::keyClicks(Line(2), "Call the guard");
    // Both new lines are on screen by now, but the file must still hold the old note: typing alone
    // writes nothing.
    TOperatorNotes onDisk;
    ASSERT_TRUE(ReadOperatorNotes(sender, 2, onDisk));
    EXPECT_EQ(onDisk.Lines[0].str(), "Old");

    // Leaving the panel after the edit asks nothing; the click on Save asks.
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    // The focus is moved as a step of its own because click() does not move it; this way a
    // question asked on leaving the editor would show before the one asked by the button.
    Focus(W<QPushButton>("SaveNote"));
    EXPECT_TRUE(prompter_.texts.empty());
    W<QPushButton>("SaveNote")->click();
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts[0], "Save ?");
    ASSERT_TRUE(ReadOperatorNotes(sender, 2, onDisk));
    EXPECT_EQ(onDisk.Lines[0].str(), "Back door open");
    EXPECT_EQ(onDisk.Lines[1].str(), "Call the guard");
    // The save puts the day into the note. The expected text is fixed, so this holds only while
    // the station's clock stands on that day.
    EXPECT_EQ(onDisk.DateText.str(), "2006/12/15");

    // All: one note per operator.
    prompter_.QueueAnswer(Prompter::Answer::All);
    W<QPushButton>("SaveNote")->click();
    // The sender, operator 1, gets a copy too.
    for (int n : {1, 2, 3})
        EXPECT_TRUE(OperatorNotesExist(sender, n)) << n;

    // Operator 2 is still the chosen one, so it is that note which goes, and the editor is emptied
    // with it.
    W<QPushButton>("DeleteNote")->click();
    EXPECT_FALSE(OperatorNotesExist(sender, 2));
    EXPECT_EQ(Line(1)->text(), "");
}

TEST_F(SecurityGuiTest, TheMessageListIsFilledAgainOnlyAfterEsc) {
    Start();
    Grid()->item(6, 1)->setText("Seven");
    Grid()->item(6, 2)->setText("B");
    W<QPushButton>("SecuriteGestionOperateurSaveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    // The message list closes up unused numbers: with 1, 2 and 3 before it, operator 7 belongs in
    // row 3, though the grid has it in row 6. The save alone does not bring it there.
    EXPECT_EQ(List()->item(3, 0)->text(), "");
    window_->OpenModule(ModuleCode::Security); // brought back to the front: not filled again
    QApplication::processEvents();
    EXPECT_EQ(List()->item(3, 0)->text(), "");

    QMenu* menu = page_->PopupMenu();
    // The shortcut and the action are checked apart: first that Esc is bound to it, then what
    // triggering it does.
    QAction* exit = menu->findChild<QAction*>("PopSortir");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::Key_Escape));
    exit->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(page_->isVisible());
    // Opened after a real exit, the page fills its list anew, and operator 7 appears.
    window_->OpenModule(ModuleCode::Security);
    QApplication::processEvents();
    EXPECT_EQ(List()->item(3, 0)->text(), "Seven");
}

TEST_F(SecurityGuiTest, ASaveKeepsAnotherStationsChangesAndNamesTheFieldBothChanged) {
    Start();
    // Both edits are made on what the page read at its start; the other station then changes the
    // file underneath it.
    Grid()->item(1, 1)->setText("Renamed");
    Grid()->item(2, 1)->setText("Mine");
    // Operator 8 is new and touches nothing edited here, while operator 2 is renamed on both
    // sides. So one change has to merge quietly and the other has to clash.
    for (const std::vector<std::string>& theirs :
         {std::vector<std::string>{"operator", "set", "8", "C", "Eight"}, {"operator", "set", "2", "B", "Theirs"}}) {
        const auto run = Korvstore(theirs, test::KorvstoreRun::As(test::kOtherStation));
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    W<QPushButton>("SecuriteGestionOperateurSaveButton")->click();
    ASSERT_TRUE(
        test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // the save runs off the window's thread
    ASSERT_EQ(prompter_.texts.size(), 1u);
    // The message names the field, the operator and the value now in the file, so the user can see
    // what was kept in place of "Renamed".
    EXPECT_NE(prompter_.texts[0].find("Operator's name 2: \"Theirs\""), std::string::npos) << prompter_.texts[0];
    const TSecurityRecord r = Read();
    // Gathered by number, so the comparison does not depend on which slot an entry took; free
    // slots, with a negative number, are left out.
    std::map<int, std::string> stored;
    for (const TOperatorEntry& e : r.Operators)
        if (e.Number >= 0)
            stored[e.Number] = e.Name.str();
    // The clash on operator 2 does not hold back the rest: "Mine" is stored for 3, and 8 stays as
    // the other station wrote it.
    const std::map<int, std::string> expected = {{1, "Chief"}, {2, "Theirs"}, {3, "Mine"}, {8, "Eight"}};
    EXPECT_EQ(stored, expected);
    // The grid shows the file without being shown again.
    for (const auto& [number, name] : expected)
        EXPECT_EQ(Grid()->item(number - 1, 1)->text().toStdString(), name) << number;
}

// Adds nothing but a suite name of its own, by which a test filter can pick the pictures or leave
// them out.
class SecurityScreenshots : public SecurityGuiTest {};

TEST_F(SecurityScreenshots, OperatorsRightsAndTheNoteEditor) {
    Start();
    // These edits are only for the picture and are never saved.
    Grid()->item(8, 1)->setText("Relief operator");
    Grid()->item(8, 2)->setText("D");
    Photograph(*window_, "korvane-security-operators.png");
    Tabs()->setCurrentWidget(W<QWidget>("TabConfiguration"));
    // Column 1, as the level-A column cannot hold the current cell.
    Rights()->setCurrentCell(4, 1);
    Photograph(*window_, "korvane-security-rights.png");
    Tabs()->setCurrentWidget(W<QWidget>("TabMessage"));
    // An operator is chosen first, so that the picture shows the note with its addressee selected.
    const QRect row = List()->visualItemRect(List()->item(1, 0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, row.center());
    Focus(Line(1));
    QTest::keyClicks(Line(1), "The back door of 1204 stays open");
    QTest::keyClicks(Line(2), "until the locksmith comes at 14:00.");
    QTest::keyClicks(Line(3), "Call the guard if it alarms.");
    Photograph(*window_, "korvane-security-note.png");
}

} // namespace
} // namespace korv::admin
