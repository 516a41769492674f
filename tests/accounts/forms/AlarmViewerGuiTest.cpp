// The alarm screen with the accounts module's read-only viewer, as the program wires them, offscreen on
// the alarm fixture station: F4 and F9 open the viewer over the screen for the event's account (the
// comment written back first), its menu held while it shows and the screen's back when it closes or
// the screen is left. AlarmViewerScreenshots runs under Xvfb and writes korvane-alarm-viewer.png.
#include "accounts/forms/Clients.h"
#include "console/forms/AlarmAckBox.h"
#include "console/forms/GesAlarm.h"
#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/Intake.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/StationFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace korv {
namespace {

using accounts::TSAccount;
using console::TGestionAlarme;
using console::TMKorvane;

class AlarmViewerGuiTest : public test::StationFixture {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("accounts_forms_tests"); }

    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
        test::WriteAlarmStation(harness_.config);
    }
    void TearDown() override {
        alarm_.reset();
        window_.reset(); // deletes the viewer it owns
        StationFixture::TearDown();
    }

    // The main window, the alarm screen and the viewer made as the program makes them; operator 1 in.
    TMKorvane& Make() {
        TMKorvane::Options o;
        o.playSound = [](const QString&) {};
        window_ = std::make_unique<TMKorvane>(std::move(o));
        TMKorvane& w = *window_;
        const auto config = [&w] { return w.model().config(); };
        view_ = new TSAccount(TSAccount::Mode::Viewer, w.model().session(), config, nullptr, &w);
        EXPECT_EQ(w.Create(TStartEnvironment()), StartRefusal::None);
        TGestionAlarme::Options a;
        a.soundEnabled = [] { return false; };
        a.playSound = [](const QString&) {};
        a.stopSound = [] {};
        a.soundPlaying = [] { return false; };
        alarm_ = std::make_unique<TGestionAlarme>(w, w.model().session(), config, harness_.printing, std::move(a));
        alarm_->SetAccountView(view_);
        w.RegisterAlarmScreen(alarm_.get());
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.LoginCommand();
        auto* login = w.loginForm();
        login->findChild<QLineEdit*>("numberEdit")->setText("1");
        login->findChild<QLineEdit*>("passwordEdit")->setText("secret");
        login->findChild<QPushButton*>("passwordOkButton")->click();
        QApplication::processEvents();
        return w;
    }

    // The fire alarm of account 1234 taken and acknowledged on the event page.
    void TakeFireAlarm(TMKorvane& w) {
        ASSERT_EQ(test::InjectAt(harness_.context, "1234 E110", 10, 20).stored, 1);
        w.OpenAlarmScreen();
        alarm_->findChild<QTabWidget*>("pageAlarmeTabWidget")->setCurrentWidget(alarm_->findChild<QWidget*>("autoTab"));
        QTest::qWait(kAlarmPollFirstMs + 100);
        ASSERT_TRUE(alarm_->session().eventOnScreen());
        alarm_->acknowledgementBox()->findChild<QPushButton*>("ackOkButton")->click();
        QApplication::processEvents();
    }

    QAction* Action(const char* name) { return alarm_->findChild<QAction*>(name); }
    QString ViewerText(const char* name) { return view_->findChild<QLineEdit*>(name)->text(); }

    test::IntakeHarness harness_;
    std::unique_ptr<TMKorvane> window_;
    std::unique_ptr<TGestionAlarme> alarm_;
    TSAccount* view_ = nullptr;
};

TEST_F(AlarmViewerGuiTest, OpensOverTheScreenForTheEventsAccountAndGivesTheMenuBack) {
    TMKorvane& w = Make();
    TakeFireAlarm(w);
    EXPECT_FALSE(view_->isVisible());
    EXPECT_TRUE(Action("accountDisplayAction")->isEnabled());
    EXPECT_TRUE(Action("eventsAction")->isEnabled());
    EXPECT_FALSE(Action("picturesAction")->isEnabled()) << "the viewer has no quote pages";

    // F4: the comment is written back first, then the viewer covers the screen.
    auto* memo = alarm_->findChild<QPlainTextEdit*>("commentPlainTextEdit");
    memo->setFocus();
    QTest::keyClicks(memo, "Smoke seen");
    Action("accountDisplayAction")->trigger();
    ASSERT_TRUE(view_->isVisible());
    EXPECT_EQ(view_->parentWidget(), alarm_->parentWidget());
    EXPECT_EQ(view_->geometry(), alarm_->geometry());
    EXPECT_EQ(ViewerText("editCliNomLineEdit"), "Dupuis Hardware");
    EXPECT_EQ(ViewerText("clientCliNoLineEdit"), "1234 Partition 0");
    EXPECT_EQ(w.heldMenu(), view_->dossierMenu());
    TEventRecord stored;
    ASSERT_TRUE(ReadEvent("200612", stored, alarm_->session().eventNumber()));
    TCommentBlock comment;
    ReadComment(comment, "200612", stored.commentRecord);
    EXPECT_EQ(comment.lines[0].str(), "Smoke seen");
    std::vector<TLockEntry> keys;
    ReadLockTable(kClientLockFile, &keys);
    for (const TLockEntry& e : keys)
        EXPECT_TRUE(e.IsFree()) << "the viewer locks nothing: " << e.key;

    // A poll while it shows leaves it its menu; its Esc item gives the screen its own back.
    QTest::qWait(kAlarmPollMs + 100);
    EXPECT_EQ(w.heldMenu(), view_->dossierMenu());
    view_->findChild<QAction*>("popClientDossierSortirAction")->trigger();
    EXPECT_FALSE(view_->isVisible());
    EXPECT_EQ(w.heldMenu(), alarm_->autoMenu());
    EXPECT_TRUE(alarm_->session().eventOnScreen());

    // F9 opens it again; leaving the screen closes it with the screen.
    Action("eventsAction")->trigger();
    ASSERT_TRUE(view_->isVisible());
    EXPECT_EQ(ViewerText("editCliNomLineEdit"), "Dupuis Hardware");
    w.LeaveAlarmScreen();
    EXPECT_FALSE(view_->isVisible());
    EXPECT_EQ(w.heldMenu(), w.mainMenu());
}

// Under Xvfb: the viewer over the alarm screen, as the operator sees it after F4.
class AlarmViewerScreenshots : public AlarmViewerGuiTest {};

TEST_F(AlarmViewerScreenshots, ViewerOverTheAlarmScreen) {
    TMKorvane& w = Make();
    TakeFireAlarm(w);
    Action("accountDisplayAction")->trigger();
    ASSERT_TRUE(view_->isVisible());
    QDir().mkpath(KORV_SCREENSHOT_DIR);
    QApplication::processEvents();
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/korvane-alarm-viewer.png", "PNG"));
}

} // namespace
} // namespace korv
