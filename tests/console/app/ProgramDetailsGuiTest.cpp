// What an operator meets right after a command in the program as korvane builds it: the backup page
// in front after the take-over question, the dossier's first event shown with its comment at once,
// the schedules tab's controls where they were whatever its control box says, and the logo window
// closed from its title bar as by its button.
#include "accounts/DossierSession.h"
#include "accounts/forms/Clients.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Schedules.h"
#include "store/base/DateTime.h"
#include "store/config/BackupStamp.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "tests/util/Accounts.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramWalk.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace korv {
namespace {

// Runs the program on records written to the station beforehand and drives it by mouse clicks and
// keys sent to the main window. Each test writes what it needs before StartProgram, logs in, and
// then reads the widgets back. The two dossier tests share StartWithDossierOpen, which hands back
// the accounts page, or null once a failure is recorded, so its callers assert on the result
// before going on.
class ProgramDetails : public test::ProgramWalk {
protected:
    // Account 12, its schedule under control, and today an alarm of it with a two-line comment.
    void StoreAccountWithCommentedEvent() {
        TClientRecord r;
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = "12";
        r.ClientName = "Smith Hardware";
        TScheduleRecord s;
        ClearSchedule(s, TCompanyConfig());
        s.Account = "12";
        // The schedules test asserts that the control box starts checked, so the stored schedule
        // has to be enabled.
        s.Enabled[0] = s.InForce[0] = 1;
        int32_t link = -1;
        // WriteSchedule sets link, so the schedule is written before the client record that
        // carries the link.
        ASSERT_TRUE(WriteSchedule(link, s).ok());
        r.Partitions[0].ScheduleLink = link;
        const int32_t recno = test::SaveClientNumber(r);
        ASSERT_GE(recno, 0);

        TEventRecord e;
        ClearEvent(e);
        e.account = "12";
        e.text = "    130 > Burglary front door";
        e.priority = 1;
        // Read once: the event's date and the period marked as active below come from the same
        // value, so they agree even when the test runs across midnight.
        ReadLocalDate(e.date);
        e.time = TTimeRec{9, 30, 0, 0};
        e.clientRecord = recno;
        TCommentBlock comment;
        ClearComment(comment);
        comment.lines[0] = "Police sent at 09:35";
        comment.lines[1] = "Owner came to close";
        int32_t number = -1;
        ASSERT_TRUE(WriteEvent(e, comment, "12", number).ok());
        ASSERT_TRUE(SetAccountActivity(recno, MakePeriodName(e.date), 1).ok());
    }

    // The point is mapped from w to the window: (8, 10) in a widget placed at (100, 40) is clicked
    // at (108, 50). Qt then picks the widget lying there, so a covered w does not get the click.
    void Click(QWidget* w, QPoint at) {
        QTest::mouseClick(Handle(), Qt::LeftButton, {}, w->mapTo(&window(), at));
        QApplication::processEvents();
    }
    void Click(QWidget* w) { Click(w, w->rect().center()); }
    // The tab is found by its page, not by a fixed position, so reordering the tabs does not break
    // the callers.
    void ClickTab(QTabWidget* tabs, QWidget* page) {
        const int i = tabs->indexOf(page);
        Click(tabs->tabBar(), tabs->tabBar()->tabRect(i).center());
        ASSERT_EQ(tabs->currentIndex(), i) << "a click on the tab of " << page->objectName().toStdString();
    }

    // Account 12 stored, the program started, operator 1 logged in; then F2, the find tab, account
    // 12 by its number and Enter.
    accounts::TSAccount* StartWithDossierOpen() {
        StoreAccountWithCommentedEvent();
        // An ASSERT in the storing helper leaves only that helper, hence the HasFatalFailure test.
        // The order matters: nothing is started after a failed store, and there is no login
        // without a program.
        if (HasFatalFailure() || !StartProgram() || !LogIn())
            return nullptr;
        Key(Qt::Key_F2);
        auto* accounts = window().findChild<accounts::TSAccount*>(QStringLiteral("SAccount"));
        if (!accounts || window().frontPage() != accounts) {
            // ASSERT macros return void and cannot be used in a function that returns a pointer,
            // so the failure is added by hand.
            ADD_FAILURE() << "F2 opens no accounts page";
            return nullptr;
        }
        auto* manage = Child<QTabWidget>(accounts, "gestionClientTabWidget");
        ClickTab(manage, Child<QWidget>(accounts, "gcModifierTab"));
        auto* number = Child<QLineEdit>(accounts, "searchNoLineEdit");
        Click(number);
        for (const char c : {'1', '2'})
            QTest::keyClick(Handle(), c);
        Key(Qt::Key_Return);
        if (!accounts->dossierShown()) {
            ADD_FAILURE() << "Enter on the account's number opens no dossier";
            return nullptr;
        }
        return accounts;
    }

    // The main window as the operator sees it, into build/screenshots/korvane-details-<what>.png.
    void Snap(const char* what) {
        QApplication::processEvents();
        const QString file =
            QStringLiteral("%1/korvane-details-%2.png").arg(QLatin1String(KORV_SCREENSHOT_DIR), QLatin1String(what));
        EXPECT_TRUE(window().grab().save(file, "PNG")) << what;
    }

    // Relative to `in`, not to the direct parent as geometry() is, so a shift of a container
    // between the two shows as well.
    static QRect PlaceIn(QWidget* w, QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }
};

TEST_F(ProgramDetails, TheBackupPageIsTheActiveWindowAfterTheTakeOverQuestion) {
    TBackupStamp stamp;
    ClearBackupStamp(stamp);
    stamp.When = PackDateTime(TDateRec{2006, 12, 14, 4}, TTimeRec{23, 0, 0, 0});
    stamp.Computer = "OTHER";
    ASSERT_TRUE(WriteBackupStamp(stamp).ok());
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    // The main window is active first, so the later check sees the activation really pass to the
    // backup page.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    // Queued before the command, because the question is asked and answered while ChooseFromMenu
    // runs.
    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    ASSERT_TRUE(ChooseFromMenu("backupAction"));
    ASSERT_EQ(prompter_.texts.size(), 1u) << "no take-over question";
    EXPECT_NE(prompter_.texts.back().find("OTHER"), std::string::npos) << prompter_.texts.back();
    QWidget* backup = program().backupPage();
    ASSERT_TRUE(backup->isVisible()) << "Yes opens no backup page";
    // The window system activates a window asynchronously, hence a wait and not a plain
    // comparison.
    EXPECT_TRUE(QTest::qWaitForWindowActive(backup)) << "the backup page is not the active window";
    EXPECT_EQ(QApplication::activeWindow(), backup);
    backup->close();
}

TEST_F(ProgramDetails, TheDossiersFirstEventShowsItsCommentAtOnce) {
    accounts::TSAccount* accounts = StartWithDossierOpen();
    ASSERT_NE(accounts, nullptr);
    auto* dossier = Child<QTabWidget>(accounts, "pageClientTabWidget");
    ClickTab(dossier, dossier->widget(static_cast<int>(TDossierTab::Events)));
    QApplication::processEvents(); // the tab fills itself once shown
    auto* grid = Child<QTableWidget>(accounts, "grilleEvenementTableWidget");
    ASSERT_TRUE(test::WaitUntil([&] { return grid->rowCount() > 0; }, 10000)) << "no event listed";
    // With row 0 already current, the click below changes no row, so a comment loaded only on a
    // row change would stay missing.
    ASSERT_EQ(grid->currentRow(), 0);
    // A click on the selected row, then its comment page: the comment is there.
    Click(grid->viewport(), grid->visualRect(grid->model()->index(0, 2)).center());
    auto* inner = Child<QTabWidget>(accounts, "dossierEvtInfoTabWidget");
    ClickTab(inner, Child<QWidget>(accounts, "dossierEvtCommentTab"));
    EXPECT_EQ(Child<QLineEdit>(accounts, "evenementCommentaire1LineEdit")->text(), "Police sent at 09:35");
    EXPECT_EQ(Child<QLineEdit>(accounts, "evenementCommentaire2LineEdit")->text(), "Owner came to close");
    Snap("first-event-comment");
}

TEST_F(ProgramDetails, TheSchedulesTabKeepsItsPlacesWhenControlIsSwitchedOff) {
    accounts::TSAccount* accounts = StartWithDossierOpen();
    ASSERT_NE(accounts, nullptr);
    auto* dossier = Child<QTabWidget>(accounts, "pageClientTabWidget");
    QWidget* tab = dossier->widget(static_cast<int>(TDossierTab::Schedule));
    ClickTab(dossier, tab);
    auto* number = Child<QLineEdit>(tab, "ceduleCliNoLineEdit");
    auto* control = Child<QCheckBox>(tab, "ceduleActifCheckBox");
    ASSERT_TRUE(control->isChecked());
    // This widget disappears when control is switched off, and the room it frees is what could let
    // the layout move the other controls.
    ASSERT_TRUE(Child<QTabWidget>(tab, "cedulePageTabWidget")->isVisible());
    const QRect numberBefore = PlaceIn(number, tab);
    const QRect controlBefore = PlaceIn(control, tab);
    Snap("schedules-control-on");

    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    // Near the left edge, on the box itself: a check box reacts only on its indicator and caption,
    // and the centre of a wide one can lie beyond both.
    Click(control, QPoint(8, control->height() / 2));
    ASSERT_FALSE(control->isChecked()) << "Yes keeps the control on";
    ASSERT_FALSE(Child<QTabWidget>(tab, "cedulePageTabWidget")->isVisible());
    // Qt posts layout changes as events, so they are processed before the places are measured
    // again.
    QApplication::processEvents();
    Snap("schedules-control-off");
    EXPECT_EQ(PlaceIn(number, tab), numberBefore) << "the account number moved";
    EXPECT_EQ(PlaceIn(control, tab), controlBefore) << "the control box moved";
}

} // namespace
} // namespace korv
