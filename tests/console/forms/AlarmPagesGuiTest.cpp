// The alarm screen's side pages in the main window, offscreen, on the alarm fixture station at the
// fixed clock (15 December 2006): the note panel (F10 on the manual page), the pending and
// work-order boxes, the delay panel (F6), the selective and follow-up lists and the armed lists; the
// printed note in the report viewer over the screen.
// The AlarmPagesScreenshots case runs under Xvfb and writes build/screenshots/korvane-alarm-*.png.
#include "console/forms/AlarmAckBox.h"
#include "console/forms/AlarmDelayPanel.h"
#include "console/forms/AlarmManualLists.h"
#include "console/forms/AlarmNotePanel.h"
#include "console/forms/BoxKeyWaitBox.h"
#include "console/forms/DateTimeUnit.h"
#include "console/forms/GesAlarm.h"
#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "platform/Paths.h"
#include "reports/viewer/ReportView.h"
#include "reports/viewer/ReportViewers.h"
#include "store/accounts/Installers.h"
#include "store/accounts/SideFiles.h"
#include "store/base/LockFiles.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventStack.h"
#include "tests/console/forms/FakePage.h"
#include "tests/console/forms/MainWindowDriver.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/Intake.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/StationFixture.h"
#include "ui/PageWorkPanel.h"
#include "ui/prompter/QtPrompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace korv {
namespace {

using console::TGestionAlarme;
using console::TMKorvane;

class AlarmPagesGuiTest : public test::StationFixture {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("console_forms_tests"); }
    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
        test::WriteAlarmStation(harness_.config);
    }
    void TearDown() override {
        alarm_.reset();
        pages_.clear();
        window_.reset();
        viewers_.reset();
        StationFixture::TearDown();
    }

    // The main window with fake module pages and the alarm screen, shown, operator 1 logged in, the
    // alarm screen in front on its manual page. With `viewers`, the program's report viewers, which
    // the screen's printed note opens in.
    TMKorvane& Make(bool viewers = false) {
        window_ = std::make_unique<TMKorvane>(TMKorvane::Options{});
        TStartEnvironment env;
        EXPECT_EQ(window_->Create(env), StartRefusal::None);
        test::RegisterFakeModules(*window_, pages_);
        TGestionAlarme::Options a;
        a.playSound = [](const QString&) {};
        a.stopSound = [] {};
        a.soundPlaying = [] { return false; };
        TMKorvane& w = *window_;
        if (viewers) {
            reports::TKvEditor::Context c;
            c.config = [&w] { return w.model().config(); };
            viewers_ = std::make_unique<reports::ReportViewers>(std::move(c), root_ + "/station/KvReport.Rtf");
            a.reportViewer = [this] { return viewers_->CurrentOrAccounts(); };
        }
        alarm_ = std::make_unique<TGestionAlarme>(
            w, w.model().session(), [&w] { return w.model().config(); }, harness_.printing, std::move(a));
        w.RegisterAlarmScreen(alarm_.get());
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        test::LogInThroughDialog(w, "1", "secret");
        w.OpenAlarmScreen();
        EXPECT_EQ(w.frontPage(), alarm_.get());
        return w;
    }

    template <class T> T* Child(const char* name) {
        T* c = alarm_->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QAction* Action(const char* name) { return Child<QAction>(name); }

    void Inject(std::string_view line, int hour, int minute) {
        ASSERT_EQ(test::InjectAt(harness_.context, line, hour, minute).stored, 1) << line;
    }

    // The event page: the poll takes the next event; its acknowledgement box is answered.
    void TakeNext() {
        Child<QTabWidget>("pageAlarmeTabWidget")->setCurrentWidget(Child<QWidget>("autoTab"));
        ASSERT_TRUE(test::WaitUntil(
            [&] { return alarm_->acknowledgementBox()->isVisible() || alarm_->session().state().eventOnScreen; },
            20000))
            << "the poll took no event";
        AckIfAsked();
        ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    }
    // The screen's write has ended (it runs off the window's thread) and its outcome is drawn.
    void Written() {
        ASSERT_TRUE(test::WaitUntil([&] { return !alarm_->session().writing() && !alarm_->work()->Running(); }, 20000))
            << "the write never ended";
    }
    void AckIfAsked() {
        QApplication::processEvents();
        if (alarm_->acknowledgementBox()->isVisible()) {
            alarm_->acknowledgementBox()->findChild<QPushButton*>("ackOkButton")->click();
            QApplication::processEvents();
        }
    }
    void ShowManualTab(const char* tab) {
        Child<QTabWidget>("pageManuelTabWidget")->setCurrentWidget(Child<QWidget>(tab));
        QApplication::processEvents();
    }
    void ActivateRow(QTableWidget* grid, int row) {
        grid->setCurrentCell(row, 0);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QApplication::processEvents();
        Written();
    }
    QString Cell(QTableWidget* grid, int row, int column) {
        QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }
    void Click(const char* button) {
        auto* b = Child<QToolButton>(button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // A lock entry of computer `computer` carrying the boxes' key, as a station elsewhere writes it.
    void HoldBoxKeyAs(const std::string& computer) {
        TLockEntry e;
        e.computerName = computer;
        e.key = std::string(kLockKeyBoxes);
        uint8_t b[kLockEntrySize];
        EncodeLockEntry(e, b);
        WriteDataFile("GENERAL.LCK",
                      ReadDataFile("GENERAL.LCK") + std::string(reinterpret_cast<char*>(b), kLockEntrySize));
    }
    // That station lets go of every key it holds there.
    void LetGoAs(const std::string& computer) {
        std::string bytes = ReadDataFile("GENERAL.LCK");
        for (size_t at = 0; at + kLockEntrySize <= bytes.size(); at += kLockEntrySize) {
            auto* p = reinterpret_cast<uint8_t*>(bytes.data() + at);
            TLockEntry e = DecodeLockEntry(p);
            if (e.computerName == computer) {
                e.key.clear();
                EncodeLockEntry(e, p);
            }
        }
        WriteDataFile("GENERAL.LCK", bytes);
    }
    std::vector<std::string> BoxKeyHolders() {
        std::vector<TLockEntry> entries;
        ReadLockTable(kGeneralLockFile, &entries);
        std::vector<std::string> holders;
        for (const TLockEntry& e : entries)
            if (e.key == kLockKeyBoxes)
                holders.push_back(e.computerName);
        return holders;
    }
    int BoxCount(int kind) {
        TPendingBox box;
        EXPECT_TRUE(ReadPendingBox(box, kind).ok());
        return box.Count();
    }
    // The first parked event points at a record its month does not hold.
    void LoseFirstParkedEvent() {
        TPendingBox box;
        ASSERT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
        box.items[0].eventNumber = 900;
        ASSERT_TRUE(WritePendingBox(box, kPendingBoxKind).ok());
    }

    test::IntakeHarness harness_;
    // The manual page's note panel open on account 42 with a saved note (its event closed first).
    // Types an account number on the create tab and presses Enter.
    void FindAccount(const char* account) {
        ShowManualTab("createTab");
        auto* number = Child<QLineEdit>("gaCliNoLineEdit");
        number->setFocus();
        QTest::keyClicks(number, account);
        QTest::keyClick(number, Qt::Key_Return);
        // The accounts are read on the screen's page job.
        Written();
    }
    void OpenSavedNote(const QString& text) {
        Inject("42 E130", 10, 20);
        TakeNext();
        Action("saveAction")->trigger(); // the last row
        QTest::keyClick(Child<QTableWidget>("procedureTableWidget"), Qt::Key_Return);
        Child<QPushButton>("rowCommentOkButton")->click();
        Written();
        ASSERT_FALSE(alarm_->session().state().eventOnScreen);
        Action("autoExitAction")->trigger();
        Written();
        FindAccount("42");
        Action("manualMemoAction")->trigger();
        ASSERT_TRUE(alarm_->notePanel()->isVisible());
        QTest::keyClicks(alarm_->notePanel()->memo(), text);
        Action("noteSaveAction")->trigger();
        Written();
    }

    std::unique_ptr<reports::ReportViewers> viewers_;
    std::unique_ptr<TMKorvane> window_;
    std::vector<std::unique_ptr<test::FakePage>> pages_;
    std::unique_ptr<TGestionAlarme> alarm_;
};

TEST_F(AlarmPagesGuiTest, F10OnTheManualPageWritesTheAccountNoteWrappedAt70) {
    Inject("42 E130", 10, 20);
    TMKorvane& w = Make();
    TakeNext();
    Action("saveAction")->trigger(); // the last row
    QTest::keyClick(Child<QTableWidget>("procedureTableWidget"), Qt::Key_Return);
    Child<QPushButton>("rowCommentOkButton")->click();
    Written();
    ASSERT_FALSE(alarm_->session().state().eventOnScreen);
    Action("autoExitAction")->trigger(); // Esc without an event: the manual page
    ASSERT_EQ(alarm_->session().state().page, TAlarmPage::Manual);

    // No account found on the create tab: F10 has no account, not the last event's.
    Action("manualMemoAction")->trigger();
    EXPECT_FALSE(alarm_->notePanel()->isVisible());
    EXPECT_FALSE(Action("manualMemoAction")->isEnabled());
    FindAccount("42");
    EXPECT_TRUE(Action("manualMemoAction")->isEnabled());
    Action("manualMemoAction")->trigger();
    auto* panel = alarm_->notePanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(w.heldMenu(), panel->menu());
    EXPECT_EQ(panel->dateEdit()->text(), "2007/01/15") << "a month after 15 December";
    EXPECT_FALSE(Child<QAction>("noteDeleteAction")->isEnabled());
    QPlainTextEdit* memo = panel->memo();
    EXPECT_EQ(w.focusWidget(), memo);
    QTest::keyClicks(memo, QString(75, 'a'));
    ASSERT_EQ(memo->blockCount(), 2);
    EXPECT_EQ(memo->document()->firstBlock().text().size(), 70);
    Click("noteDayStepperUpButton");
    EXPECT_EQ(panel->dateEdit()->text(), "2007/01/16");
    Action("noteSaveAction")->trigger();
    Written();
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("\\KORV\\42.BNC")));
    EXPECT_EQ(panel->infoLabel()->text(), "Ending date 2007/01/16 By Chief");
    EXPECT_TRUE(Child<QAction>("noteDeleteAction")->isEnabled());

    // Print: the report of the saved note.
    Action("notePrintAction")->trigger();
    EXPECT_TRUE(std::filesystem::exists(panel->lastReport()));

    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(w.heldMenu(), alarm_->manualMenu());
}

TEST_F(AlarmPagesGuiTest, TheNotesEnterOnItsTenthLineRefusesEveryKeyAfterIt) {
    Make();
    OpenSavedNote("line 0");
    QPlainTextEdit* memo = alarm_->notePanel()->memo();
    memo->moveCursor(QTextCursor::End);
    for (int i = 1; i < 10; ++i) {
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("line %1").arg(i));
    }
    ASSERT_EQ(memo->blockCount(), 10);
    const int beeps = prompter_.beeps;
    // Enter at the tenth line's end starts an eleventh; every key after it is refused with a beep.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "xyz");
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(prompter_.beeps, beeps + 4);
    EXPECT_EQ(memo->document()->findBlockByNumber(9).text(), "line 9");
    EXPECT_TRUE(memo->document()->lastBlock().text().isEmpty());
    Action("noteSaveAction")->trigger();
    Written();
    TClientNote note{};
    TDateRec end;
    ASSERT_TRUE(ReadClientNote("42", note, end));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(note.Lines[static_cast<size_t>(i)].str(), "line " + std::to_string(i));
}

TEST_F(AlarmPagesGuiTest, F3OnTheNoteShowsItsReportInTheViewerOverTheScreen) {
    TMKorvane& w = Make(true /*viewers*/);
    OpenSavedNote("Dog in the yard");
    QPlainTextEdit* memo = alarm_->notePanel()->memo();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)); // the keys of the held menu act in the active window

    // No module opened yet: the accounts module's viewer takes it.
    reports::TKvEditor* viewer = viewers_->KvEditorAccounts();
    QTest::keyClick(memo, Qt::Key_F3);
    ASSERT_TRUE(viewer->IsOpen());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->parentWidget(), alarm_->parentWidget());
    EXPECT_EQ(viewer->geometry(), alarm_->geometry());
    EXPECT_TRUE(alarm_->isVisible()) << "the screen stays under the viewer";
    EXPECT_EQ(w.frontPage(), alarm_.get());
    EXPECT_EQ(w.heldMenu(), viewer->PopEditor());
    EXPECT_EQ(viewer->fileName(), alarm_->notePanel()->lastReport());
    EXPECT_EQ(viewer->GetTextAttributes(), (reports::TTextAttributes{"Courier New", 11, false, true}));
    QStringList lines;
    ASSERT_TRUE(viewer->editor()->report()->Lines(0, viewer->editor()->report()->lineCount(), &lines).ok());
    const QString text = lines.join(u'\n');
    EXPECT_TRUE(text.contains("   Dog in the yard")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString(38, ' ') + "Memo")) << text.toStdString();

    // Esc leaves it; the note panel is in front again with its menu.
    QTest::keyClick(viewer->editor(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->IsOpen());
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_TRUE(alarm_->notePanel()->isVisible());
    EXPECT_EQ(w.heldMenu(), alarm_->notePanel()->menu());

    // With the history module current, its viewer takes the next one.
    viewers_->SelectModule(reports::TReportModule::History);
    Action("notePrintAction")->trigger();
    EXPECT_TRUE(viewers_->KvEditorHistory()->IsOpen());
    EXPECT_FALSE(viewer->IsOpen());
    EXPECT_EQ(w.heldMenu(), viewers_->KvEditorHistory()->PopEditor());
}

TEST_F(AlarmPagesGuiTest, APendingEventIsTakenBackFromItsTab) {
    Inject("1234 E110", 10, 20);
    Make();
    TakeNext();
    Action("workOrderPendingAction")->trigger();
    Written();
    ASSERT_FALSE(alarm_->session().state().eventOnScreen);
    ShowManualTab("workOrderTab");
    QTableWidget* grid = alarm_->manualLists()->workOrderGrid();
    ASSERT_TRUE(grid->isEnabled());
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(Cell(grid, 0, 1), "1234");
    EXPECT_EQ(Cell(grid, 0, 2), "Dupuis Hardware");
    ShowManualTab("pendingTab");
    EXPECT_FALSE(alarm_->manualLists()->pendingGrid()->isEnabled());
    EXPECT_EQ(Cell(alarm_->manualLists()->pendingGrid(), 0, 2), "(None)");

    ShowManualTab("workOrderTab");
    ActivateRow(grid, 0);
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    EXPECT_EQ(alarm_->session().state().event.account.str(), "1234");
    EXPECT_EQ(Child<QTabWidget>("pageAlarmeTabWidget")->currentWidget(), Child<QWidget>("autoTab"));
    // Esc parks it where it came from.
    Action("autoExitAction")->trigger();
    Written();
    TPendingBox box;
    ASSERT_TRUE(ReadPendingBox(box, kWorkOrderBoxKind).ok());
    EXPECT_EQ(box.Count(), 1);
}

// The keyboard's path through the manual page: where each opening lands, where the focus goes after
// F2, a take-back and Esc-park, the box read again on the way back, and Ctrl+Tab between the pages.
TEST_F(AlarmPagesGuiTest, OpeningsLandOnTheirTabAndTheFocusWhereTypingGoesOn) {
    Inject("1234 E110", 10, 20);
    TMKorvane& w = Make();
    // The window's own focus: the dimming backdrop may hold the application's active window.
    auto focused = [&w] { return w.focusWidget(); };
    QTabWidget* manual = Child<QTabWidget>("pageManuelTabWidget");
    QTabWidget* pages = Child<QTabWidget>("pageAlarmeTabWidget");
    QWidget* createTab = Child<QWidget>("createTab");
    auto numberField = [&] {
        QWidget* f = focused();
        return qobject_cast<QLineEdit*>(f) != nullptr && createTab->isAncestorOf(f);
    };
    EXPECT_EQ(manual->currentWidget(), createTab);
    EXPECT_TRUE(numberField()) << (focused() ? focused()->objectName().toStdString() : "none");

    // F2 on an event taken from the stack parks it and waits for the next; Esc goes to the manual
    // page, where typing goes to the number field.
    TakeNext();
    Action("pendingAction")->trigger();
    Written();
    QApplication::processEvents();
    ASSERT_FALSE(alarm_->session().state().eventOnScreen);
    EXPECT_EQ(pages->currentWidget(), Child<QWidget>("autoTab"));
    Action("autoExitAction")->trigger();
    Written();
    QApplication::processEvents();
    EXPECT_EQ(pages->currentWidget(), Child<QWidget>("manualTab"));
    EXPECT_TRUE(numberField());

    // Taken back from its box (the focus on the rows), then parked again with F2 and with Esc: each
    // time the box shows it at once, with the focus on its list.
    ShowManualTab("pendingTab");
    QTableWidget* box = alarm_->manualLists()->pendingGrid();
    for (const char* park : {"pendingAction", "autoExitAction"}) {
        SCOPED_TRACE(park);
        ASSERT_EQ(Cell(box, 0, 1), "1234");
        ActivateRow(box, 0);
        ASSERT_TRUE(alarm_->session().state().eventOnScreen);
        EXPECT_EQ(focused(), Child<QTableWidget>("procedureTableWidget"));
        Action(park)->trigger();
        Written();
        ASSERT_FALSE(alarm_->session().state().eventOnScreen);
        EXPECT_EQ(pages->currentWidget(), Child<QWidget>("manualTab"));
        EXPECT_EQ(manual->currentWidget(), Child<QWidget>("pendingTab"));
        ASSERT_EQ(box->rowCount(), 1);
        EXPECT_EQ(Cell(box, 0, 1), "1234") << "the parked event is in its box";
        EXPECT_EQ(focused(), box);
    }

    // Ctrl+Tab: to the manual page's tabs, to the screen's pages, and back.
    QAction* ctrlTab = Action("ctrlTabAction");
    EXPECT_EQ(ctrlTab->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Tab));
    for (QWidget* next : {static_cast<QWidget*>(manual->tabBar()), static_cast<QWidget*>(pages->tabBar()),
                          static_cast<QWidget*>(manual->tabBar())}) {
        ctrlTab->trigger();
        EXPECT_EQ(focused(), next);
    }
    EXPECT_EQ(manual->currentWidget(), Child<QWidget>("pendingTab")) << "Ctrl+Tab moves the focus, not the tab";

    // The top panel's links open the selective list and the pending box; the alarm command the
    // create tab, whatever was shown last. Each with the focus on its list or field.
    Inject("5678 E130", 10, 25);
    struct Case {
        const char* link;
        const char* tab;
    };
    for (const Case& c :
         {Case{"trafficLabel", "selectiveTab"}, Case{"pendingLabel", "pendingTab"}, Case{nullptr, "createTab"}}) {
        SCOPED_TRACE(c.tab);
        Action("manualExitAction")->trigger();
        QApplication::processEvents();
        ASSERT_NE(w.frontPage(), alarm_.get());
        if (c.link) {
            auto* link = w.findChild<QLabel*>(c.link);
            ASSERT_NE(link, nullptr);
            QTest::mouseClick(link, Qt::LeftButton);
        } else {
            w.OpenAlarmScreen();
        }
        QApplication::processEvents();
        ASSERT_EQ(w.frontPage(), alarm_.get());
        EXPECT_EQ(manual->currentWidget(), Child<QWidget>(c.tab));
        ASSERT_NE(focused(), nullptr);
        EXPECT_TRUE(qobject_cast<QTableWidget*>(focused()) || numberField()) << focused()->objectName().toStdString();
    }
}

TEST_F(AlarmPagesGuiTest, F6SetsAFollowUpThatTheFollowUpTabTakesBack) {
    Inject("1234 E130", 10, 20);
    Make();
    TakeNext();
    ASSERT_TRUE(Action("delayFollowUpAction")->isEnabled());
    Action("delayFollowUpAction")->trigger();
    auto* delay = alarm_->delayPanel();
    ASSERT_TRUE(delay->isVisible());
    EXPECT_FALSE(Child<QPlainTextEdit>("commentPlainTextEdit")->isVisible());
    EXPECT_EQ(delay->dateEdit()->text(), "2006/12/15");
    EXPECT_EQ(delay->timeEdit()->text(), "10:30");
    EXPECT_FALSE(delay->deleteButton()->isEnabled());
    Click("delayMinuteStepperUpButton");
    EXPECT_EQ(delay->timeEdit()->text(), "10:45");
    QTest::keyClick(delay->timeEdit(), Qt::Key_PageUp);
    EXPECT_EQ(delay->timeEdit()->text(), "11:45");
    delay->okButton()->click();
    Written();
    QApplication::processEvents();
    EXPECT_FALSE(alarm_->session().state().eventOnScreen);
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("\\KORV\\1234.FUP")));

    ShowManualTab("followUpTab");
    QTableWidget* grid = alarm_->manualLists()->followUpGrid();
    ASSERT_TRUE(grid->isEnabled());
    EXPECT_EQ(Cell(grid, 0, 1), "1234");
    ActivateRow(grid, 0);
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    EXPECT_TRUE(Child<QListWidget>("eventListWidget")->item(0)->text().startsWith("********** Follow Up"));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("\\KORV\\1234.FUP")));
}

TEST_F(AlarmPagesGuiTest, TheSelectiveListTakesTheChosenEventAndTheArmedListsShowThePartitions) {
    Inject("1234 E110", 10, 20);
    Inject("5678 E130", 10, 21);
    Make();
    ShowManualTab("selectiveTab");
    QTableWidget* grid = alarm_->manualLists()->selectiveGrid();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(Cell(grid, 0, 0), "1");
    EXPECT_EQ(grid->item(0, 0)->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(Cell(grid, 1, 2), "5678");
    ActivateRow(grid, 1);
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    EXPECT_EQ(alarm_->session().state().event.account.str(), "5678");

    ShowManualTab("armedTab");
    QTableWidget* armed = alarm_->manualLists()->armedGrid();
    ASSERT_GE(armed->rowCount(), 1);
    EXPECT_EQ(Cell(armed, 0, 0), "1234");
    EXPECT_EQ(Cell(armed, 0, 2), "Partition 0");
    EXPECT_EQ(Cell(alarm_->manualLists()->disarmedGrid(), 0, 2), "Shop");
    EXPECT_EQ(alarm_->manualLists()->armedPrintButton()->text(), "Print");
}

TEST_F(AlarmPagesGuiTest, AnInstallerLoginSeesNoListOfWaitingEvents) {
    WriteOperators({{1, "Tech <0>", 'A', "secret"}}, {{'A', {1}}});
    TInstallerRecord installer;
    installer.InstallerNumber = 0;
    ReadInstaller(installer);
    installer.InstallerGroup = "NORTH";
    ASSERT_TRUE(WriteInstaller(installer, false).ok());
    Make();
    auto* tabs = Child<QTabWidget>("pageManuelTabWidget");
    for (const char* tab : {"pendingTab", "workOrderTab", "selectiveTab", "followUpTab"})
        EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(Child<QWidget>(tab)))) << tab;
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(Child<QWidget>("armedTab"))));
}

// Another station holds the boxes' key: F2 waits with the window running (the clock goes on) and
// says who holds the key; Esc gives up with the key, the box and the stack as they were; the wait
// ends by itself once the key is let go, for parking and for taking back.
TEST_F(AlarmPagesGuiTest, TheBoxKeyIsAwaitedWithTheWindowRunningAndCanBeGivenUp) {
    Inject("1234 E110", 10, 20);
    Inject("5678 E130", 10, 21);
    TMKorvane& w = Make();
    TakeNext();
    const int32_t number = alarm_->session().state().eventNumber;
    TEventStack before;
    ReadEventStack(before);
    HoldBoxKeyAs("DESK-7");

    Action("pendingAction")->trigger();
    console::TBoxKeyWaitBox* wait = alarm_->boxKeyWaitBox();
    ASSERT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->label()->text(), "Pending: busy on DESK-7");
    EXPECT_EQ(wait->cancelButton()->text(), "Cancel");
    // The window is not held up: its clock shows the time moving on, the screen tries again.
    const QString shown = w.clockPanel()->timeText();
    clock_.AdvanceSeconds(90);
    ASSERT_TRUE(test::WaitUntil([&] { return w.clockPanel()->timeText() != shown; }, 20000)) << "the clock stood still";
    EXPECT_TRUE(alarm_->boxKeyRetryTimer()->isActive());
    QSignalSpy retries(alarm_->boxKeyRetryTimer(), &QTimer::timeout);
    EXPECT_TRUE(test::WaitUntil([&] { return retries.count() >= 2; }, 20000)) << "no second try";
    EXPECT_TRUE(wait->isVisible());

    QTest::keyClick(wait, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(wait->isVisible());
    EXPECT_FALSE(alarm_->boxKeyRetryTimer()->isActive());
    EXPECT_TRUE(alarm_->session().state().eventOnScreen);
    EXPECT_EQ(alarm_->session().state().eventNumber, number);
    EXPECT_EQ(BoxKeyHolders(), std::vector<std::string>{"DESK-7"});
    EXPECT_EQ(BoxCount(kPendingBoxKind), 0);
    TEventStack after;
    ReadEventStack(after);
    EXPECT_EQ(after.entries, before.entries) << "the waiting event stays on the stack";

    // F2 again; the key let go meanwhile: parked without a further key press.
    Action("pendingAction")->trigger();
    ASSERT_TRUE(wait->isVisible());
    LetGoAs("DESK-7");
    ASSERT_TRUE(test::WaitUntil([&] { return !wait->isVisible(); }, 20000)) << "the wait box stayed after the release";
    Written();
    AckIfAsked();
    EXPECT_EQ(BoxCount(kPendingBoxKind), 1);
    EXPECT_TRUE(BoxKeyHolders().empty());
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    EXPECT_NE(alarm_->session().state().eventNumber, number) << "the next waiting event came";

    // Taking back waits the same way.
    Action("autoExitAction")->trigger();
    Written();
    ASSERT_FALSE(alarm_->session().state().eventOnScreen);
    HoldBoxKeyAs("DESK-7");
    ShowManualTab("pendingTab");
    QTableWidget* grid = alarm_->manualLists()->pendingGrid();
    ASSERT_EQ(grid->rowCount(), 2);
    ActivateRow(grid, 0);
    ASSERT_TRUE(wait->isVisible());
    EXPECT_FALSE(alarm_->session().state().eventOnScreen);
    LetGoAs("DESK-7");
    ASSERT_TRUE(test::WaitUntil([&] { return alarm_->session().state().eventOnScreen; }, 20000))
        << "the event did not come on screen after the release";
    EXPECT_FALSE(wait->isVisible());
    EXPECT_EQ(alarm_->session().state().eventNumber, number);
    EXPECT_EQ(BoxCount(kPendingBoxKind), 1);
}

// A parked event whose month no longer gives it back: Enter on its row says so and asks; No keeps
// it, Yes removes it and frees its place.
TEST_F(AlarmPagesGuiTest, AnUnreadableParkedEventIsRemovedFromItsBoxOnConfirmation) {
    Inject("1234 E110", 10, 20);
    Make();
    TakeNext();
    Action("pendingAction")->trigger();
    Written();
    LoseFirstParkedEvent();
    Action("autoExitAction")->trigger();
    Written();
    ShowManualTab("pendingTab");
    QTableWidget* grid = alarm_->manualLists()->pendingGrid();
    ASSERT_EQ(grid->rowCount(), 1);

    prompter_.QueueAnswer(platform::Prompter::Answer::No);
    ActivateRow(grid, 0);
    ASSERT_FALSE(prompter_.texts.empty());
    EXPECT_EQ(prompter_.texts.back(),
              "1234: \\KORV\\200612.EVT\\EVENT.MDC: event 900 is not stored\n\nRemove it from the Pending box?");
    EXPECT_EQ(BoxCount(kPendingBoxKind), 1);
    EXPECT_FALSE(alarm_->session().state().eventOnScreen);

    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    ActivateRow(grid, 0);
    EXPECT_EQ(BoxCount(kPendingBoxKind), 0);
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_EQ(Cell(grid, 0, 2), "(None)");
    EXPECT_TRUE(BoxKeyHolders().empty());
}

// Photographs under Xvfb: the note panel, the two boxes, the delay panel, the lists.
class AlarmPagesScreenshots : public AlarmPagesGuiTest {
protected:
    void Photograph(QWidget& w, const QString& name) {
        QApplication::processEvents();
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        // The note's information line says something only for a note that has some.
        ::korv::test::ExpectShownWhole(w, QString(name), {QStringLiteral("noteInfoLabel")});
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }
    void PhotographScreen(const QString& name) {
        QApplication::processEvents();
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }
};

// Where the keyboard leaves the operator after F2, a take-back and Esc-park.
TEST_F(AlarmPagesScreenshots, AfterF2TakeBackAndEscPark) {
    Inject("1234 E110", 10, 20);
    TMKorvane& w = Make();
    TakeNext();
    Action("pendingAction")->trigger();
    Written();
    Photograph(w, "korvane-alarm-after-f2.png");
    Action("autoExitAction")->trigger();
    Written();
    ShowManualTab("pendingTab");
    ActivateRow(alarm_->manualLists()->pendingGrid(), 0);
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    Photograph(w, "korvane-alarm-after-take-back.png");
    Action("autoExitAction")->trigger();
    Written();
    Photograph(w, "korvane-alarm-after-esc-park.png");
}

TEST_F(AlarmPagesScreenshots, NotePageBoxesDelayAndLists) {
    Inject("1234 E110", 10, 20);
    Inject("5678 E130", 10, 21);
    Inject("42 E130", 10, 22);
    Inject("1234 E130", 10, 23);
    TMKorvane& w = Make(true /*viewers*/);
    TakeNext(); // the fire alarm
    QTest::keyClicks(Child<QPlainTextEdit>("commentPlainTextEdit"), "Smoke seen, fire department called");
    Action("pendingAction")->trigger(); // parked; the bakery comes next
    Written();
    AckIfAsked();
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    Action("workOrderPendingAction")->trigger(); // the corner store comes next
    Written();
    AckIfAsked();
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    Action("delayFollowUpAction")->trigger();
    Click("delayMinuteStepperUpButton");
    Photograph(*alarm_, "korvane-alarm-delay.png");
    alarm_->delayPanel()->okButton()->click();
    Written();
    AckIfAsked();
    Action("autoExitAction")->trigger(); // the second 1234 event parked too
    Written();
    ASSERT_EQ(alarm_->session().state().page, TAlarmPage::Manual);

    ShowManualTab("pendingTab");
    Photograph(w, "korvane-alarm-pending.png");
    ShowManualTab("workOrderTab");
    Photograph(*alarm_, "korvane-alarm-workorder.png");
    ShowManualTab("followUpTab");
    Photograph(*alarm_, "korvane-alarm-followup.png");
    ShowManualTab("armedTab");
    Photograph(*alarm_, "korvane-alarm-armed.png");
    Inject("1234 E110", 10, 40);
    Inject("42 E130", 10, 41);
    ShowManualTab("selectiveTab");
    Photograph(*alarm_, "korvane-alarm-selective.png");

    FindAccount("42");
    Action("manualMemoAction")->trigger();
    ASSERT_TRUE(alarm_->notePanel()->isVisible());
    QTest::keyClicks(alarm_->notePanel()->memo(), "Alarm panel replaced on 12 December; new code for the owner");
    Photograph(w, "korvane-alarm-note.png");
    Action("noteSaveAction")->trigger();
    Written();
    EXPECT_FALSE(alarm_->notePanel()->infoLabel()->text().isEmpty());
    Photograph(*alarm_, "korvane-alarm-note-saved.png");
    Action("notePrintAction")->trigger();
    ASSERT_TRUE(viewers_->KvEditorAccounts()->IsOpen());
    Photograph(w, "korvane-alarm-note-viewer.png");
}

// The wait for the box key held by another station, and the question about an unreadable parked
// event, as the operator sees them (the whole screen: both are boxes of their own).
TEST_F(AlarmPagesScreenshots, BoxKeyWaitAndUnreadableRemoval) {
    Inject("1234 E110", 10, 20);
    Make();
    TakeNext();
    HoldBoxKeyAs("DESK-7");
    Action("pendingAction")->trigger();
    Written();
    ASSERT_TRUE(alarm_->boxKeyWaitBox()->isVisible());
    QTest::qWait(300);
    PhotographScreen("korvane-alarm-box-key-wait.png");
    LetGoAs("DESK-7");
    ASSERT_TRUE(test::WaitUntil([&] { return !alarm_->boxKeyWaitBox()->isVisible(); }, 20000))
        << "the box key wait stayed after the release";

    LoseFirstParkedEvent();
    Action("autoExitAction")->trigger();
    Written();
    ShowManualTab("pendingTab");
    // The program's message boxes, photographed before they are answered.
    ui::QtPrompter boxes(QStringLiteral("Korvane"), [this](QMessageBox& b) {
        b.show();
        QTest::qWait(300);
        PhotographScreen("korvane-alarm-remove-unreadable.png");
        return QMessageBox::Yes;
    });
    const platform::Services& current = platform::CurrentServices();
    const platform::Services withBoxes{current.clock, &boxes, current.waits, current.notices};
    const platform::ServicesScope scope(withBoxes);
    ActivateRow(alarm_->manualLists()->pendingGrid(), 0);
    EXPECT_EQ(BoxCount(kPendingBoxKind), 0);
}

} // namespace
} // namespace korv
