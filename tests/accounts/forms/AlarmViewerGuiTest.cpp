// The alarm screen with the accounts module's read-only viewer, as the program wires them, offscreen on
// the alarm fixture station: F4 and F9 open the viewer over the screen for the event's account (the
// comment written back first), its menu held while it shows and the screen's back when it closes or
// the screen is left. AlarmViewerScreenshots runs under Xvfb and writes korvane-alarm-viewer.png.
#include "accounts/AccountPictures.h"
#include "accounts/forms/Clients.h"
#include "accounts/forms/TabDevis.h"
#include "console/forms/AlarmAckBox.h"
#include "console/forms/GesAlarm.h"
#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/Intake.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/StationFixture.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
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
        alarm_->SetAccountView(view_, view_);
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
        ASSERT_TRUE(test::WaitUntil([&] { return alarm_->acknowledgementBox()->isVisible(); }, 20000))
            << "the poll took no event";
        ASSERT_TRUE(alarm_->session().state().eventOnScreen);
        alarm_->acknowledgementBox()->findChild<QPushButton*>("ackOkButton")->click();
        QApplication::processEvents();
    }

    QAction* Action(const char* name) { return alarm_->findChild<QAction*>(name); }
    // The comment's write (off the window's thread) has ended and the viewer is shown.
    void Written() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alarm_->session().writing(); }, 20000)) << "the write never ended";
    }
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
    Written();
    ASSERT_TRUE(view_->isVisible());
    EXPECT_EQ(view_->parentWidget(), alarm_->parentWidget());
    EXPECT_EQ(view_->geometry(), alarm_->geometry());
    EXPECT_EQ(ViewerText("editCliNomLineEdit"), "Dupuis Hardware");
    EXPECT_EQ(ViewerText("clientCliNoLineEdit"), "1234 Partition 0");
    EXPECT_EQ(w.heldMenu(), view_->dossierMenu());
    TEventRecord stored;
    ASSERT_TRUE(ReadEvent("200612", stored, alarm_->session().state().eventNumber));
    TCommentBlock comment;
    ReadComment(comment, "200612", stored.commentRecord);
    EXPECT_EQ(comment.lines[0].str(), "Smoke seen");
    std::vector<TLockEntry> keys;
    ReadLockTable(kClientLockFile, &keys);
    for (const TLockEntry& e : keys)
        EXPECT_TRUE(e.IsFree()) << "the viewer locks nothing: " << e.key;

    // A poll while it shows leaves it its menu; its Esc item gives the screen its own back.
    QSignalSpy polls(alarm_->pollTimer(), &QTimer::timeout);
    EXPECT_TRUE(test::WaitUntil([&] { return polls.count() >= 1; }, 20000)) << "no poll";
    EXPECT_EQ(w.heldMenu(), view_->dossierMenu());
    view_->findChild<QAction*>("popClientDossierSortirAction")->trigger();
    EXPECT_FALSE(view_->isVisible());
    EXPECT_EQ(w.heldMenu(), alarm_->autoMenu());
    EXPECT_TRUE(alarm_->session().state().eventOnScreen);

    // F9 opens it again; leaving the screen closes it with the screen.
    Action("eventsAction")->trigger();
    Written();
    ASSERT_TRUE(view_->isVisible());
    EXPECT_EQ(ViewerText("editCliNomLineEdit"), "Dupuis Hardware");
    w.LeaveAlarmScreen();
    EXPECT_FALSE(view_->isVisible());
    EXPECT_EQ(w.heldMenu(), w.mainMenu());
}

// Account 1234 with a PDF document and two pictures: the account box blinks, F3 opens the viewer on its
// quote pages, read-only, the document loaded.
class AlarmViewerQuoteTest : public AlarmViewerGuiTest {
protected:
    void GiveDocumentAndPictures() {
        const std::string pdf = station_ + "/plan.pdf";
        {
            QPdfWriter writer(QString::fromStdString(pdf));
            writer.setResolution(72);
            QPainter p(&writer);
            QFont f = p.font();
            f.setPointSize(28);
            p.setFont(f);
            p.drawText(QRect(40, 40, 500, 80), "Dupuis Hardware: floor plan");
            p.drawRect(40, 160, 480, 300);
        }
        ASSERT_TRUE(ImportPdf("1234", pdf).ok());
        for (int slot : {1, 2}) {
            QImage image(320, 200, QImage::Format_RGB32);
            image.fill(slot == 1 ? QColor(40, 90, 140) : QColor(60, 120, 60));
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(image.save(&buffer, "JPG"));
            ASSERT_TRUE(SavePicture("1234", slot, std::string_view(jpeg.constData(), jpeg.size())).ok());
        }
    }
    // The account box turns red while it blinks (it alternates with its blue).
    bool WaitForRedBox() {
        auto* box = alarm_->findChild<QListWidget*>("clientListWidget");
        for (int i = 0; i < 40 && !box->styleSheet().contains("#ff0000"); ++i)
            QTest::qWait(50);
        return box->styleSheet().contains("#ff0000");
    }
};

TEST_F(AlarmViewerQuoteTest, TheAccountBoxBlinksAndF3ShowsTheQuotePages) {
    GiveDocumentAndPictures();
    TMKorvane& w = Make();
    TakeFireAlarm(w);
    EXPECT_TRUE(alarm_->session().state().clientBoxBlinks());
    EXPECT_TRUE(WaitForRedBox());
    ASSERT_TRUE(Action("picturesAction")->isEnabled());
    Action("picturesAction")->trigger();
    Written();
    ASSERT_TRUE(view_->isVisible());
    auto* tabs = view_->findChild<QTabWidget*>("pageClientTabWidget");
    EXPECT_EQ(tabs->currentIndex(), static_cast<int>(TDossierTab::Pictures));
    auto* pages = view_->findChild<accounts::TTabDevis*>();
    ASSERT_NE(pages, nullptr);
    pages->pages()->setCurrentIndex(accounts::TTabDevis::kPdfPage);
    EXPECT_EQ(pages->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_FALSE(pages->invitationShown());
    prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
    pages->RemovePdfCommand();
    EXPECT_TRUE(HasPdf("1234")) << "the viewer removes nothing";
    pages->pages()->setCurrentIndex(accounts::TTabDevis::kJpegPage);
    EXPECT_TRUE(pages->pictureShown(1));
    EXPECT_TRUE(pages->pictureShown(2));
}

// Under Xvfb: the viewer over the alarm screen, as the operator sees it after F4.
class AlarmViewerScreenshots : public AlarmViewerQuoteTest {};

TEST_F(AlarmViewerScreenshots, ViewerOverTheAlarmScreen) {
    TMKorvane& w = Make();
    TakeFireAlarm(w);
    Action("accountDisplayAction")->trigger();
    Written();
    ASSERT_TRUE(view_->isVisible());
    QDir().mkpath(KORV_SCREENSHOT_DIR);
    QApplication::processEvents();
    ::korv::test::ExpectShownWhole(w, "the alarm screen");
    ::korv::test::ExpectShownWhole(*view_, "the viewer over it");
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/korvane-alarm-viewer.png", "PNG"));
}

// The account box blinking red for an account with a PDF, then its quote pages on F3.
TEST_F(AlarmViewerScreenshots, BlinkingAccountBoxAndQuotePages) {
    GiveDocumentAndPictures();
    TMKorvane& w = Make();
    TakeFireAlarm(w);
    QDir().mkpath(KORV_SCREENSHOT_DIR);
    ASSERT_TRUE(WaitForRedBox());
    ::korv::test::ExpectShownWhole(w, "the alarm screen");
    ASSERT_TRUE(w.grab().save(QString(KORV_SCREENSHOT_DIR) + "/korvane-alarm-blinking-account.png", "PNG"));
    Action("picturesAction")->trigger();
    Written();
    auto* pages = view_->findChild<accounts::TTabDevis*>();
    ASSERT_NE(pages, nullptr);
    pages->pages()->setCurrentIndex(accounts::TTabDevis::kJpegPage);
    QApplication::processEvents();
    EXPECT_TRUE(pages->isVisible());
    ASSERT_TRUE(w.grab().save(QString(KORV_SCREENSHOT_DIR) + "/korvane-alarm-viewer-pictures.png", "PNG"));
    pages->pages()->setCurrentIndex(accounts::TTabDevis::kPdfPage);
    QTest::qWait(800); // the document's pages are drawn on a thread of their own
    ASSERT_TRUE(w.grab().save(QString(KORV_SCREENSHOT_DIR) + "/korvane-alarm-viewer-pdf.png", "PNG"));
}

} // namespace
} // namespace korv
