// The program's other windows walked as an operator meets them, in five languages, on a station with
// three waiting alarms: the wait while another station holds the start key, the login dialog (F7), the clock panel, the
// About window and the backup page from the main menu (Ctrl+Down, a click on the item), the last-events window (a click
// on the grid); the alarm screen (the event page's tab clicked) with its acknowledgement box, schedules (F8), comments
// (F5), delay panel (F6), the wait for the boxes' key another station holds (F2), the manual page's lists, the manual
// alarm's options and a special event created, the account note (F10) and its print (F3) in the viewer; the history
// page's report in its viewer, the e-mail composer (F4) and the reindex question; the configuration page's group list
// in the viewer and its language dialog (Ctrl+Down); the exit question and an off key doing nothing; and the receiver
// program's window with its port settings. Every box the program shows goes through the real
// message box. Each window is photographed into build/screenshots/korvane-walk-*.png; the walk
// fails on a window that does not open and on a visible caption that is empty, wider than its room
// or holding bytes its code page does not decode.
#include "admin/forms/GroupTabs.h"
#include "admin/forms/LangueChoix.h"
#include "console/forms/AboutUnit.h"
#include "console/forms/AlarmAckBox.h"
#include "console/forms/AlarmDelayPanel.h"
#include "console/forms/AlarmNotePanel.h"
#include "console/forms/BoxKeyWaitBox.h"
#include "console/forms/DateTimeUnit.h"
#include "console/forms/GesAlarm.h"
#include "console/forms/LastEvtUnit.h"
#include "console/forms/MenuIconUnit.h"
#include "console/forms/Password.h"
#include "console/forms/StartWait.h"
#include "platform/Paths.h"
#include "receiver/forms/KvComUnit.h"
#include "receiver/forms/PortSettings.h"
#include "reports/viewer/EditorPrint.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/config/BackupStamp.h"
#include "store/text/LangueTable.h"
#include "tests/util/Intake.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramWalk.h"
#include "tests/util/station/AlarmStation.h"
#include "ui/ColumnMenu.h"
#include "ui/PageWorkPanel.h"
#include "ui/prompter/QtPrompter.h"

#include <QComboBox>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace korv {
namespace {

using test::CaptionCheck;

class ProgramWindowsWalk : public test::ProgramWalk {
protected:
    // The program shows its boxes through the walk's prompter too.
    void SetUp() override {
        ProgramWalk::SetUp();
        ShowBoxesThrough(boxes_);
    }

    // Checks the captions of `w` and photographs it as `name`.
    void Look(QWidget& w, const QString& name) {
        QApplication::processEvents();
        CaptionCheck check(name);
        check.Widgets(&w);
        faults_.insert(faults_.end(), check.faults().begin(), check.faults().end());
        Photograph(w, name);
    }
    // The whole screen, for a window over the main one.
    void LookOver(QWidget& w, const QString& name) {
        Look(w, name);
        QApplication::processEvents();
        EXPECT_TRUE(
            QGuiApplication::primaryScreen()->grabWindow(0).save(Shot(name + QStringLiteral("-screen")), "PNG"));
    }

    // A left click at `at` of `target`, through the window system where the main window shows it.
    void Click(QWidget* target, QPoint at) {
        QTest::mouseClick(Handle(), Qt::LeftButton, {}, target->mapTo(&window(), at));
        QApplication::processEvents();
    }
    // A window of its own closed: the operator is back on the main window.
    void Close(QWidget* w) {
        w->close();
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    // A click on the round mark of a choice, which a right-to-left page shows at the right.
    void Choose(QAbstractButton* b) {
        Click(b, QPoint(b->isRightToLeft() ? b->width() - 8 : 8, b->height() / 2));
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
    }
    void ClickTab(QTabWidget* tabs, QWidget* tab) {
        QTabBar* bar = tabs->tabBar();
        Click(bar, bar->tabRect(tabs->indexOf(tab)).center());
    }

    // What the walk met so far.
    std::vector<std::string> faults_;
    // The boxes shown, by the name of the step that showed them.
    std::vector<QString> boxesSeen_;
    // The texts of the boxes shown, in their order.
    QStringList boxTexts_;
    // The captions of the buttons of the box shown last.
    QStringList lastBoxButtons_;
    QString step_;
    QMessageBox::StandardButton answer_ = QMessageBox::Yes;

    ui::QtPrompter boxes_{QStringLiteral("Korvane"), [this](QMessageBox& b) {
                              b.show();
                              QTest::qWait(50);
                              const QString name = QStringLiteral("box-%1-%2").arg(step_).arg(boxesSeen_.size());
                              boxesSeen_.push_back(step_);
                              boxTexts_.push_back(b.text());
                              lastBoxButtons_.clear();
                              for (QAbstractButton* button : b.buttons())
                                  lastBoxButtons_.append(button->text());
                              Look(b, name);
                              // A question gets the step's answer; a message is read and closed.
                              return b.standardButtons() & answer_ ? answer_ : QMessageBox::Ok;
                          }};
};

std::string Lines(const std::vector<std::string>& faults) {
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    return all;
}

class ProgramWindowsWalkSteps : public ProgramWindowsWalk {
protected:
    // French gives these texts: none of their English words is left in what was shown.
    void ExpectNoEnglish(const QStringList& shown, const std::vector<std::string>& english) {
        if (GetParam().code != 2)
            return;
        for (const QString& text : shown)
            for (const std::string& e : english)
                EXPECT_FALSE(text.contains(QString::fromStdString(StationToUtf8(e)).trimmed()))
                    << e << " in " << text.toStdString();
    }
    // The configuration page (F8) on its group tab; `groups` stays null on a failure.
    struct GroupTab {
        QWidget* page = nullptr;
        QTabWidget* tabs = nullptr;
        admin::TGroupsTab* groups = nullptr;
    };
    GroupTab OpenGroupTab() {
        QWidget* page = PageOf(Qt::Key_F8);
        EXPECT_NE(page, nullptr);
        QWidget* tab = page ? Child<QWidget>(page, "TabGroupe") : nullptr;
        auto* tabs = tab ? qobject_cast<QTabWidget*>(tab->parentWidget()->parentWidget()) : nullptr;
        EXPECT_NE(tabs, nullptr);
        auto* groups = tabs ? page->findChild<admin::TGroupsTab*>() : nullptr;
        EXPECT_NE(groups, nullptr);
        if (!groups)
            return {};
        ClickTab(tabs, tab);
        return {page, tabs, groups};
    }
    console::TGestionAlarme& Alarm() { return *program().alarmScreen(); }
    // The alarm screen's write (off the window's thread) has ended and its outcome is drawn.
    void Written() {
        for (int i = 0; i < 400 && Alarm().work()->Running(); ++i)
            QTest::qWait(50);
        ASSERT_FALSE(Alarm().work()->Running()) << "the alarm screen's write never ended";
    }

    void AckWithTheMouse(const QString& name) {
        console::TAlarmAckBox* box = Alarm().acknowledgementBox();
        for (int i = 0; i < 100 && !box->isVisible(); ++i)
            QTest::qWait(50);
        ASSERT_TRUE(box->isVisible()) << "no acknowledgement box";
        LookOver(*box, name);
        auto* ok = Child<QPushButton>(box, "ackOkButton");
        QTest::mouseClick(ok, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(box->isVisible());
        // The window manager's part: the main window active again.
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    // The windows in the order the walk reaches them; each step opens its window as the operator
    // does, checks and photographs it, and leaves what the next step starts from.
    struct Step {
        const char* name;
        std::function<void(ProgramWindowsWalkSteps&)> walk;
    };
    std::vector<Step> Steps();

    // A report viewer shown (in front, or over the page it covers), waited for a while.
    bool WaitForViewer() {
        auto shown = [this] {
            for (reports::TKvEditor* v : window().findChildren<reports::TKvEditor*>())
                if (v->isVisible())
                    return true;
            return false;
        };
        for (int i = 0; i < 100 && !shown(); ++i)
            QTest::qWait(50);
        return shown();
    }
    // The page that `key` brings to the front.
    QWidget* PageOf(Qt::Key key) {
        Key(key);
        QWidget* page = window().frontPage();
        EXPECT_NE(page, nullptr) << "its key opens nothing";
        return page;
    }

    // The other station lets go of `key` of GENERAL.LCK.
    void ReleaseAsOther(std::string_view key) {
        platform::SetComputerName(std::string_view(test::kOtherStation));
        ReleaseLock(kGeneralLockFile, key);
        platform::SetComputerName(std::string_view(test::kStation));
    }

    // Types `account` into the create tab's number and presses Enter.
    void FindAccount(const char* account) {
        auto* number = Child<QLineEdit>(&Alarm(), "gaCliNoLineEdit");
        Click(number, number->rect().center());
        QTest::keyClicks(number, account);
        QTest::keyClick(number, Qt::Key_Return);
        QApplication::processEvents();
        // The accounts are read on the screen's page job.
        Written();
    }
};

std::vector<ProgramWindowsWalkSteps::Step> ProgramWindowsWalkSteps::Steps() {
    return {
        {"start-wait",
         [](ProgramWindowsWalkSteps& t) {
             // As korvane's main: the wait while another station holds the start key, then the
             // main window.
             t.LockAsOther(kGeneralLockFile, kLockKeyStart);
             console::TStartWaitForm wait;
             bool free = false;
             QObject::connect(&wait, &console::TStartWaitForm::Free, [&free] { free = true; });
             ASSERT_TRUE(wait.Begin());
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
             t.LookOver(wait, QStringLiteral("start-wait"));
             t.ReleaseAsOther(kLockKeyStart);
             for (int i = 0; i < 100 && !free; ++i)
                 QTest::qWait(50);
             ASSERT_TRUE(free) << "the wait does not end when the key is let go";
             t.Close(&wait);
         }},
        {"login",
         [](ProgramWindowsWalkSteps& t) {
             t.Key(Qt::Key_F7);
             console::TLoginForm* d = t.window().loginForm();
             ASSERT_TRUE(d->isVisible()) << "F7 opens no login dialog";
             t.LookOver(*d, QStringLiteral("login"));
             ASSERT_TRUE(t.LogIn());
         }},
        {"clock",
         [](ProgramWindowsWalkSteps& t) {
             ASSERT_TRUE(t.window().clockPanel()->isVisible());
             t.Look(*t.window().clockPanel(), QStringLiteral("clock"));
         }},
        {"about",
         [](ProgramWindowsWalkSteps& t) {
             ASSERT_TRUE(t.ChooseFromMenu("aboutAction"));
             console::TAboutForm* about = t.window().aboutWindow();
             ASSERT_TRUE(about->isVisible()) << "the About item opens nothing";
             t.LookOver(*about, QStringLiteral("about"));
             t.Close(about);
         }},
        {"last-events",
         [](ProgramWindowsWalkSteps& t) {
             t.window().Refresh();
             auto* grid = t.Child<QTableWidget>(&t.window(), "lastEventTable");
             ASSERT_GT(grid->rowCount(), 0);
             t.Click(grid->viewport(), grid->visualRect(grid->model()->index(0, 3)).center());
             console::TLastEvtForm* last = t.window().lastEventsWindow();
             ASSERT_TRUE(last->isVisible()) << "a click on the last events opens nothing";
             t.LookOver(*last, QStringLiteral("last-events"));
             t.Close(last);
         }},
        {"backup",
         [](ProgramWindowsWalkSteps& t) {
             ASSERT_TRUE(t.ChooseFromMenu("backupAction"));
             QWidget* backup = t.program().backupPage();
             ASSERT_TRUE(backup->isVisible()) << "the backup item opens nothing";
             t.LookOver(*backup, QStringLiteral("backup"));
             // Without a folder, a start and a save are refused in a box, in the station's language.
             const qsizetype before = t.boxTexts_.size();
             for (const char* name : {"startButton", "saveButton"}) {
                 auto* button = t.Child<QPushButton>(backup, name);
                 const qsizetype shown = t.boxTexts_.size();
                 // The page is a window of its own: the mouse goes to it.
                 QTest::mouseClick(button, Qt::LeftButton);
                 ASSERT_TRUE(test::WaitUntil([&] { return t.boxTexts_.size() > shown; }, 20000)) << name;
             }
             TLangueTable english;
             FillLangueAng(english);
             t.ExpectNoEnglish(t.boxTexts_.mid(before), {english.TxtThereIsNoDestination});
             t.Close(backup);
             QApplication::processEvents();
         }},
        {"alarm",
         [](ProgramWindowsWalkSteps& t) {
             t.Key(Qt::Key_F1);
             console::TGestionAlarme& a = t.Alarm();
             ASSERT_EQ(t.window().frontPage(), &a);
             t.ClickTab(t.Child<QTabWidget>(&a, "pageAlarmeTabWidget"), t.Child<QWidget>(&a, "autoTab"));
             ASSERT_TRUE(test::WaitUntil([&] { return a.acknowledgementBox()->isVisible(); }, 20000))
                 << "the poll took no event";
             t.AckWithTheMouse(QStringLiteral("alarm-acknowledge"));
             ASSERT_TRUE(a.session().state().eventOnScreen);
             t.Look(t.window(), QStringLiteral("alarm-event"));
             t.Key(Qt::Key_F8);
             t.Look(a, QStringLiteral("alarm-schedules"));
             t.Key(Qt::Key_F5);
             t.Look(a, QStringLiteral("alarm-comments"));
         }},
        {"delay",
         [](ProgramWindowsWalkSteps& t) {
             console::TGestionAlarme& a = t.Alarm();
             t.Key(Qt::Key_F6);
             ASSERT_TRUE(a.delayPanel()->isVisible())
                 << "F6 opens no delay panel; its item is " << (a.delayFollowUpAction()->isEnabled() ? "on" : "off")
                 << ", focus "
                 << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
             t.Look(a, QStringLiteral("alarm-delay"));
             // Nothing lies over its buttons (the comment's pass-word panel was shown by F5).
             for (QPushButton* b : {a.delayPanel()->okButton(), a.delayPanel()->deleteButton()}) {
                 if (!b->isVisible())
                     continue;
                 const QPoint centre = b->mapTo(&a, b->rect().center());
                 EXPECT_EQ(a.childAt(centre), b) << b->objectName().toStdString() << " is covered";
             }
             QTest::mouseClick(a.delayPanel()->okButton(), Qt::LeftButton);
             QApplication::processEvents();
             t.Written();
         }},
        {"park",
         [](ProgramWindowsWalkSteps& t) {
             console::TGestionAlarme& a = t.Alarm();
             // The bakery's alarm comes next; F2 parks it in the pending box, once the station
             // that holds the boxes' key lets it go.
             t.AckWithTheMouse(QStringLiteral("alarm-acknowledge-next"));
             ASSERT_TRUE(a.session().state().eventOnScreen);
             t.LockAsOther(kGeneralLockFile, kLockKeyBoxes);
             t.Key(Qt::Key_F2);
             for (int i = 0; i < 100 && !a.boxKeyWaitBox()->isVisible(); ++i)
                 QTest::qWait(50);
             ASSERT_TRUE(a.boxKeyWaitBox()->isVisible()) << "F2 waits for the boxes' key without a word";
             t.LookOver(*a.boxKeyWaitBox(), QStringLiteral("alarm-box-key-wait"));
             t.ReleaseAsOther(kLockKeyBoxes);
             for (int i = 0; i < 100 && a.boxKeyWaitBox()->isVisible(); ++i)
                 QTest::qWait(50);
             ASSERT_FALSE(a.boxKeyWaitBox()->isVisible());
             t.Written();
             t.window().activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(&t.window()));
             // The main window counts the parked event at once, not at its next refresh.
             auto* count = t.Child<QLineEdit>(&t.window(), "pendingCountEdit");
             EXPECT_EQ(count->text(), QStringLiteral("1")) << "after F2";
             // The corner store's alarm comes next.
             t.AckWithTheMouse(QStringLiteral("alarm-acknowledge-third"));
             t.Key(Qt::Key_Escape);
             t.Written();
             ASSERT_EQ(a.session().state().page, TAlarmPage::Manual);
             EXPECT_EQ(count->text(), QStringLiteral("2")) << "after Esc";
             // Taken back from the pending box, it leaves the count with its row; parked again, both
             // come back together.
             auto* pending = t.Child<QTabWidget>(&a, "pageManuelTabWidget");
             t.ClickTab(pending, t.Child<QWidget>(&a, "pendingTab"));
             auto* grid = a.findChild<QWidget*>(QStringLiteral("pendingTab"))->findChild<QTableWidget*>();
             ASSERT_NE(grid, nullptr);
             ASSERT_EQ(grid->rowCount(), 2);
             // A double click follows a press on the same cell, as a mouse makes it.
             const QPoint row = grid->visualRect(grid->model()->index(0, 2)).center();
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row);
             QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row);
             QApplication::processEvents();
             t.Written();
             ASSERT_TRUE(a.session().state().eventOnScreen) << "a double click takes nothing back";
             EXPECT_EQ(count->text(), QStringLiteral("1")) << "after the take back";
             t.Key(Qt::Key_Escape);
             t.Written();
             ASSERT_EQ(a.session().state().page, TAlarmPage::Manual);
             EXPECT_EQ(count->text(), QStringLiteral("2")) << "parked again";
             EXPECT_EQ(grid->rowCount(), 2);
             auto* manual = t.Child<QTabWidget>(&a, "pageManuelTabWidget");
             for (int i = 0; i < manual->count(); ++i) {
                 if (!manual->isTabVisible(i) || !manual->isTabEnabled(i))
                     continue;
                 t.ClickTab(manual, manual->widget(i));
                 t.Look(t.window(), QStringLiteral("alarm-manual-%1").arg(manual->widget(i)->objectName()));
             }
         }},
        {"note",
         [](ProgramWindowsWalkSteps& t) {
             console::TGestionAlarme& a = t.Alarm();
             auto* manual = t.Child<QTabWidget>(&a, "pageManuelTabWidget");
             t.ClickTab(manual, t.Child<QWidget>(&a, "createTab"));
             t.FindAccount("42");
             t.Look(t.window(), QStringLiteral("alarm-manual-found"));
             t.Key(Qt::Key_F10);
             ASSERT_TRUE(a.notePanel()->isVisible()) << "F10 opens no note";
             QTest::keyClicks(a.notePanel()->memo(), "Alarm panel replaced on 12 December; new code for the owner");
             t.Key(Qt::Key_F1);
             // F1 saves the note on the screen's page job; the panel shows it saved once that ends.
             t.Written();
             t.Look(t.window(), QStringLiteral("alarm-note"));
             // F3 prints the note into the viewer over the screen.
             t.Key(Qt::Key_F3);
             for (int i = 0; i < 100 && !a.reportShown(); ++i)
                 QTest::qWait(50);
             ASSERT_TRUE(a.reportShown()) << "F3 shows the note in no viewer";
             t.Look(t.window(), QStringLiteral("alarm-note-viewer"));
             t.Key(Qt::Key_Escape);
             t.BackToMain("alarm");
         }},
        {"manual-create",
         [](ProgramWindowsWalkSteps& t) {
             // Each option of a manual alarm shows its panels; a special event goes to the event page.
             t.Key(Qt::Key_F1);
             console::TGestionAlarme& a = t.Alarm();
             ASSERT_EQ(t.window().frontPage(), &a);
             t.ClickTab(t.Child<QTabWidget>(&a, "pageManuelTabWidget"), t.Child<QWidget>(&a, "createTab"));
             t.FindAccount("42");
             for (const char* option :
                  {"radioCodeRadioButton", "radioDesactiveDossierRadioButton", "radioDesactiverCodeRadioButton"}) {
                 t.Choose(t.Child<QRadioButton>(&a, option));
                 t.Look(t.window(), QStringLiteral("alarm-manual-%1").arg(QString::fromLatin1(option)));
             }
             t.Choose(t.Child<QRadioButton>(&a, "radioEvtSpecialRadioButton"));
             auto* create = t.Child<QPushButton>(&a, "createButton");
             t.Click(create, create->rect().center());
             t.Written();
             ASSERT_TRUE(a.session().state().eventOnScreen) << "the special event is not on the screen";
             t.Look(t.window(), QStringLiteral("alarm-manual-created"));
             t.BackToMain("alarm");
         }},
        {"alarm-exit",
         [](ProgramWindowsWalkSteps& t) {
             // Opened from the main window with no module under it, and nothing waiting.
             console::TGestionAlarme& a = t.Alarm();
             auto* pages = t.Child<QTabWidget>(&a, "pageAlarmeTabWidget");
             t.Key(Qt::Key_F1);
             ASSERT_EQ(t.window().frontPage(), &a);
             ASSERT_EQ(a.session().state().page, TAlarmPage::Manual);
             t.Key(Qt::Key_Escape);
             EXPECT_EQ(t.window().frontPage(), nullptr) << "Esc on the manual page does not leave the screen";
             EXPECT_EQ(t.window().iconBar()->width(), kIconBarFull);
             // The event page without an event: Esc shows the manual page, the next Esc leaves.
             t.Key(Qt::Key_F1);
             ASSERT_EQ(t.window().frontPage(), &a);
             t.ClickTab(pages, t.Child<QWidget>(&a, "autoTab"));
             ASSERT_EQ(a.session().state().page, TAlarmPage::Auto);
             ASSERT_FALSE(a.session().state().eventOnScreen);
             t.Key(Qt::Key_Escape);
             EXPECT_EQ(a.session().state().page, TAlarmPage::Manual) << "Esc on the empty event page";
             EXPECT_EQ(t.window().frontPage(), &a);
             t.Key(Qt::Key_Escape);
             EXPECT_EQ(t.window().frontPage(), nullptr) << "Esc after the event page does not leave the screen";
             // Menu › Exit with the mouse: the icon bar's menu button, then the item.
             t.Key(Qt::Key_F1);
             ASSERT_EQ(t.window().frontPage(), &a);
             QAbstractButton* menuButton = t.window().iconBar()->Button(console::TMenuIcon::Command::Menu);
             t.Click(menuButton, menuButton->rect().center());
             QMenu* menu = t.OpenedMenu();
             ASSERT_NE(menu, nullptr) << "the menu button opens no menu";
             QAction* exit = nullptr;
             for (QAction* item : menu->actions())
                 if (item->shortcut() == QKeySequence(Qt::Key_Escape))
                     exit = item;
             ASSERT_NE(exit, nullptr) << "the menu has no Exit";
             QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exit).center());
             QApplication::processEvents();
             EXPECT_EQ(t.window().frontPage(), nullptr) << "Menu > Exit does not leave the screen";
             // From a module page: back to it.
             QWidget* accounts = t.PageOf(Qt::Key_F2);
             ASSERT_NE(accounts, nullptr);
             t.Key(Qt::Key_F1);
             ASSERT_EQ(t.window().frontPage(), &a);
             t.Key(Qt::Key_Escape);
             EXPECT_EQ(t.window().frontPage(), accounts) << "Esc does not lead back to the accounts page";
             t.BackToMain("accounts");
         }},
        {"history-viewer",
         [](ProgramWindowsWalkSteps& t) {
             QWidget* page = t.PageOf(Qt::Key_F5);
             ASSERT_NE(page, nullptr);
             auto* kind = t.Child<QRadioButton>(page, "detailleChronoRadioButton");
             t.Choose(kind);
             auto* print = t.Child<QPushButton>(page, "listPrintPushButton");
             ASSERT_TRUE(print->isEnabled());
             t.Click(print, print->rect().center());
             ASSERT_TRUE(t.WaitForViewer()) << "the history report shows in no viewer";
             t.Look(t.window(), QStringLiteral("viewer"));
         }},
        {"composer",
         [](ProgramWindowsWalkSteps& t) {
             t.step_ = QStringLiteral("composer");
             t.Key(Qt::Key_F4);
             ASSERT_TRUE(WaitForPageWork()) << "the report's copy for the e-mail never ends";
             QWidget* composer = t.window().frontPage();
             ASSERT_NE(composer, nullptr);
             ASSERT_EQ(qobject_cast<reports::TKvEditor*>(composer), nullptr)
                 << "F4 opens no composer; boxes: " << t.boxesSeen_.size();
             t.Look(t.window(), QStringLiteral("composer"));
             t.BackToMain("history");
         }},
        {"history-reindex",
         [](ProgramWindowsWalkSteps& t) {
             // The month's reindex asks first; the operator thinks better of it.
             QWidget* page = t.PageOf(Qt::Key_F5);
             ASSERT_NE(page, nullptr);
             auto* tabs = t.Child<QTabWidget>(page, "pageHistoricTabWidget");
             t.ClickTab(tabs, t.Child<QWidget>(page, "tabEffacerTab"));
             t.Look(t.window(), QStringLiteral("history-delete"));
             t.ClickTab(tabs, t.Child<QWidget>(page, "tabSheetIndexTab"));
             auto* months = t.Child<QComboBox>(page, "eventsMonComboBox");
             ASSERT_GT(months->count(), 1);
             t.answer_ = QMessageBox::No;
             const size_t before = t.boxesSeen_.size();
             t.Click(months, months->rect().center());
             QTest::keyClick(months->view(), Qt::Key_Down);
             QTest::keyClick(months->view(), Qt::Key_Return);
             QApplication::processEvents();
             t.answer_ = QMessageBox::Yes;
             EXPECT_GT(t.boxesSeen_.size(), before) << "the reindex asks nothing";
             t.BackToMain("history");
         }},
        {"group-list",
         [](ProgramWindowsWalkSteps& t) {
             // The configuration page's group list, printed into the viewer by its button.
             const auto [page, tabs, groups] = t.OpenGroupTab();
             ASSERT_NE(groups, nullptr);
             t.Look(t.window(), QStringLiteral("configuration-groups"));
             // The tab fits the page: its sheets scroll their own lists, the page does not scroll.
             auto* scroll = t.Child<QScrollArea>(page, "TabGroupeScroll");
             EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the group tab scrolls in the page";
             t.ClickTab(groups->sheets(), groups->sheets()->widget(1));
             t.Look(t.window(), QStringLiteral("configuration-groups-modify"));
             EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the modify sheet scrolls in the page";
             t.ClickTab(groups->sheets(), groups->sheets()->widget(0));
             QPushButton* print = nullptr;
             for (QPushButton* b : groups->findChildren<QPushButton*>())
                 if (b->toolTip() == QLatin1String("<F10>"))
                     print = b;
             ASSERT_NE(print, nullptr);
             ASSERT_TRUE(print->isEnabled());
             t.Click(print, print->rect().center());
             ASSERT_TRUE(t.WaitForViewer()) << "the print shows the group list in no viewer";
             t.Look(t.window(), QStringLiteral("configuration-group-list"));
             t.BackToMain("configuration");
         }},
        {"group-questions",
         [](ProgramWindowsWalkSteps& t) {
             // The group tab's delete question (an account names the group; the operator says no),
             // its period arrows, and the installer saved without a group: in the station's language.
             const auto [page, tabs, groups] = t.OpenGroupTab();
             ASSERT_NE(groups, nullptr);
             t.ClickTab(groups->sheets(), groups->sheets()->widget(0));
             groups->list()->setCurrentCell(0, 0);
             QPushButton* remove = nullptr;
             for (QPushButton* b : groups->findChildren<QPushButton*>())
                 if (b->toolTip() == QLatin1String("<Del>"))
                     remove = b;
             ASSERT_NE(remove, nullptr);
             const qsizetype before = t.boxTexts_.size();
             t.answer_ = QMessageBox::No;
             t.Click(remove, remove->rect().center());
             ASSERT_TRUE(test::WaitUntil([&] { return t.boxTexts_.size() > before; }, 20000))
                 << "no delete question: row " << groups->list()->currentRow() << ", button "
                 << (remove->isEnabled() ? "enabled" : "disabled") << ", groups " << ListGroups("").size();
             t.answer_ = QMessageBox::Yes;
             QStringList shown = t.boxTexts_.mid(before);
             t.ClickTab(groups->sheets(), groups->sheets()->widget(1));
             for (int last = 0; last < 2; ++last)
                 for (int unit = 0; unit < 3; ++unit)
                     for (int down = 0; down < 2; ++down)
                         shown.append(groups->arrow(last, unit, down)->text());
             t.Look(t.window(), QStringLiteral("configuration-groups-period"));
             auto* installers = page->findChild<admin::TInstallersTab*>();
             ASSERT_NE(installers, nullptr);
             t.ClickTab(tabs, t.Child<QWidget>(page, "TabInstallateur"));
             installers->list()->setCurrentCell(installers->list()->rowCount() - 1, 0);
             installers->field(0)->setText(QStringLiteral("Alarmco"));
             const qsizetype warned = t.boxTexts_.size();
             t.Click(installers->saveButton(), installers->saveButton()->rect().center());
             ASSERT_TRUE(test::WaitUntil([&] { return t.boxTexts_.size() > warned; }, 20000)) << "no warning";
             shown.append(t.boxTexts_.mid(warned));
             TLangueTable english;
             FillLangueAng(english);
             t.ExpectNoEnglish(shown, {english.TxtAccountsBelongToGroup, english.TxtTakeGroupOutAndDelete,
                                       english.TxtInstallerWord, english.TxtInstallerHasNoGroup,
                                       english.TxtYearStep + "+", english.TxtDayStep + "-"});
             t.BackToMain("configuration");
         }},
        {"exit",
         [](ProgramWindowsWalkSteps& t) {
             // The exit asks first; the operator stays.
             t.answer_ = QMessageBox::No;
             const size_t before = t.boxesSeen_.size();
             ASSERT_TRUE(t.ChooseFromMenu("exitAction"));
             t.answer_ = QMessageBox::Yes;
             EXPECT_GT(t.boxesSeen_.size(), before) << "the exit asks nothing";
             EXPECT_TRUE(t.window().isVisible());
             // Its buttons speak the station's language, as the window toolkit words them.
             struct YesNo {
                 uint8_t code;
                 const char* yes;
                 const char* no;
             };
             const YesNo words[] = {{1, "Yes", "No"},
                                    {2, "Oui", "Non"},
                                    {12, "\u0414\u0430", "\u041D\u0435\u0442"},
                                    {21, "\u306F\u3044", "\u3044\u3044\u3048"},
                                    {33, "\u0646\u0639\u0645", "\u0644\u0627"}};
             const QString buttons = t.lastBoxButtons_.join(u'|');
             for (const YesNo& w : words) {
                 if (w.code != t.GetParam().code)
                     continue;
                 EXPECT_TRUE(buttons.contains(QString::fromUtf8(w.yes)) && buttons.contains(QString::fromUtf8(w.no)))
                     << "the exit question's buttons: " << buttons.toStdString();
             }
         }},
        {"language",
         [](ProgramWindowsWalkSteps& t) {
             t.Key(Qt::Key_F8);
             ASSERT_NE(t.window().frontPage(), nullptr);
             ASSERT_TRUE(t.ChooseFromMenu("PopLangue")) << "no language item";
             auto* dialog = t.window().frontPage()->window()->findChild<admin::TLangueChoix*>();
             ASSERT_NE(dialog, nullptr);
             ASSERT_TRUE(dialog->isVisible());
             t.LookOver(*dialog, QStringLiteral("language"));
             t.Close(dialog);
             t.BackToMain("configuration");
         }},
        {"denied",
         [](ProgramWindowsWalkSteps& t) {
             // Operator 2 may only watch alarms: F2, off for him, does nothing, as its item does.
             t.Key(Qt::Key_F7);
             ASSERT_TRUE(t.LogIn(QStringLiteral("2"), QStringLiteral("owl")));
             t.step_ = QStringLiteral("denied");
             const size_t before = t.boxesSeen_.size();
             QWidget* const front = t.window().frontPage();
             t.Key(Qt::Key_F2);
             EXPECT_EQ(t.boxesSeen_.size(), before) << "an off key shows a box";
             EXPECT_EQ(t.window().frontPage(), front);
         }},
    };
}

TEST_P(ProgramWindowsWalkSteps, EveryWindowAndDialogByKeyAndMouseCaptionsWhole) {
    WriteLanguage(GetParam().code);
    // A station that sends e-mail: the viewers offer it.
    TCompanyConfig config;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config).ok());
    config.StationEmail = "station@example.com";
    config.SmtpServer = "127.0.0.1";
    WriteConfig(config);
    WriteDataFile("EMAIL.AVI", "RIFF");
    test::IntakeHarness harness;
    test::WriteAlarmStation(harness.config);
    // A group, for the group list to show.
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(WriteGroupDescription("NORTH", "Accounts north of the river").ok());
    // An account that names it, so that its delete asks first.
    {
        int32_t recno = -1;
        TClientRecord r;
        LoadClient("1234", recno, r, Session::Station());
        ASSERT_GE(recno, 0);
        r.GroupSlots.SetSlot(0, "NORTH");
        ASSERT_TRUE(SaveClient(r, Session::Station()).ok());
        ASSERT_TRUE(SortedListInsert(GroupFileName("NORTH", ".GRP"), "1234").ok());
    }
    ASSERT_EQ(test::InjectAt(harness.context, "1234 E110", 10, 20).stored, 1);
    ASSERT_EQ(test::InjectAt(harness.context, "5678 E130", 10, 21).stored, 1);
    ASSERT_EQ(test::InjectAt(harness.context, "42 E130", 10, 22).stored, 1);
    // A station that has backed up before.
    TBackupStamp stamp;
    stamp.When = PackDateTime(TDateRec{2006, 12, 14, 4}, TTimeRec{23, 0, 0, 0});
    stamp.Computer = test::kStation;
    ASSERT_TRUE(WriteBackupStamp(stamp).ok());
    ASSERT_NE(StartProgram(), nullptr);
    QTest::qWait(200);
    for (const Step& s : Steps()) {
        SCOPED_TRACE(s.name);
        step_ = QString::fromLatin1(s.name);
        s.walk(*this);
        if (HasFatalFailure())
            break;
    }
    EXPECT_TRUE(faults_.empty()) << faults_.size() << " caption faults:\n" << Lines(faults_);
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgramWindowsWalkSteps, test::WalkLanguages(), test::PrintLanguage);

// The receiver program's window on this station, in the station's language, its setup unlocked.
using ReceiverWindowWalk = ProgramWindowsWalk;

TEST_P(ReceiverWindowWalk, TheReceiverWindowCaptionsWhole) {
    WriteLanguage(GetParam().code);
    std::ofstream(station_ + "/portmap.txt") << "";
    {
        TComMain w(ComMainOptions{});
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Look(w, QStringLiteral("kvreceiver-locked"));
        Child<QPushButton>(&w, "setupButton")->click();
        Child<QLineEdit>(&w, "passwordEdit")->setText(QStringLiteral("secret"));
        Child<QPushButton>(&w, "passwordButton")->click();
        QApplication::processEvents();
        Look(w, QStringLiteral("kvreceiver-unlocked"));
        Child<QPushButton>(&w, "portSettingsButton")->click();
        ASSERT_NE(w.portSettingsDialog(), nullptr);
        Look(*w.portSettingsDialog(), QStringLiteral("kvreceiver-port-settings"));
        w.portSettingsDialog()->reject();
    }
    LoadLangueAng();
    EXPECT_TRUE(faults_.empty()) << faults_.size() << " caption faults:\n" << Lines(faults_);
}

INSTANTIATE_TEST_SUITE_P(Languages, ReceiverWindowWalk, test::WalkLanguages(), test::PrintLanguage);

} // namespace
} // namespace korv
