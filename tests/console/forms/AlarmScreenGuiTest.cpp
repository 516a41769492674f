// The alarm screen in the main window, offscreen, on the alarm fixture station with the fixed clock and
// a scripted prompter: the poll takes the fire alarm, the acknowledgement box with its sound, rows
// worked by double click and typing, the comment's limits, the pass-word panel, closing to the next
// event, Esc to park and to leave; the viewer's commands. The AlarmScreenshots cases run under Xvfb
// and write build/screenshots/korvane-alarm-*.png.
#include "console/forms/AlarmAckBox.h"
#include "console/forms/GesAlarm.h"
#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "store/accounts/Installers.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"
#include "tests/console/forms/FakePage.h"
#include "tests/console/forms/MainWindowDriver.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/Intake.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/StationFixture.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace korv {
namespace {

using console::TGestionAlarme;
using console::TMKorvane;

// The accounts module's viewer as the alarm screen sees it: what it is asked to show, and the page
// placed over the screen.
class FakeViewer final : public console::AccountViewer, public console::ModulePage {
public:
    ~FakeViewer() override { delete widget; } // unless the window it was placed in took it along
    // Logs each request as account/event number, so opening an account with no event picked reads
    // "1234/-1". The widget is shown because the tests look at where the screen has put it.
    void ShowAccount(const TClientRecord& client, int32_t eventNumber) override {
        shown.push_back(client.Account.str() + "/" + std::to_string(eventNumber));
        widget->show();
    }
    bool ShowAccount(std::string_view, int) override { return false; }
    void CloseViewer() override { widget->hide(); }
    void SetClosedHandler(std::function<void()>) override {}
    // Keeps the account the screen asked about as well as answering, so a test can check that the
    // question was put for the account of the event taken.
    bool HasQuotePages(std::string_view a) override {
        account = std::string(a);
        return quotePages;
    }
    void ShowQuotePages() override { shown.push_back("quote pages"); }
    QWidget* FrontWidget() override { return widget; }
    QMenu* PopupMenu() override { return &menu; }
    QColor Colour() const override { return Qt::white; }
    bool quotePages = false;
    std::string account;
    std::vector<std::string> shown;
    // Once the screen places this widget in the main window, the window owns it and deletes it.
    // QPointer then turns null and the destructor's delete does nothing; a plain pointer would be
    // freed twice.
    QPointer<QWidget> widget = new QWidget;
    QMenu menu;
};

// Each test injects its events first, then calls Make for a logged-in window, OpenEventPage to let
// the poll take an event, and Acknowledge to get past the box. Acknowledge fails if no box is up,
// so that order matters.
class AlarmScreenGuiTest : public test::StationFixture {
protected:
    // The application has to exist before the fixture object does: the viewer_ member creates a
    // QWidget and a QMenu as it is constructed, which is before SetUp runs. Making it in SetUp
    // would be too late.
    static void SetUpTestSuite() { test::EnsureGuiApplication("console_forms_tests"); }

    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
        // Sounds present: the players record what they play.
        for (const std::string& name : {std::string("SOUNDS\\NOTIFY.WAV"), std::string("SOUNDS\\NOTIFY1.WAV")})
            WriteSound(name);
        // One file for each priority from 0 to 9, so whichever priority an event has, its sound is
        // found on disk.
        for (int p = 0; p <= 9; ++p)
            WriteSound(PrioritySoundName(p));
        test::WriteAlarmStation(harness_.config);
    }
    // The order is needed. The alarm screen holds a reference to the window's session, callbacks
    // that reach into the window, and a pointer to viewer_. Left to the members' own destruction,
    // viewer_ would go before alarm_, as it is declared after it.
    void TearDown() override {
        alarm_.reset();
        pages_.clear();
        window_.reset();
        StationFixture::TearDown();
    }

    // Four bytes are enough: the play callbacks given in Make take only the path and nothing there
    // opens the file.
    void WriteSound(const std::string& name) {
        std::filesystem::create_directories(platform::DataPath("SOUNDS"));
        std::ofstream(platform::DataPath(name)) << "RIFF";
    }

    // The main window with the fake module pages and the real alarm screen, shown, operator 1 logged in.
    TMKorvane& Make(int operatorNumber = 1, const char* password = "secret") {
        TMKorvane::Options o;
        o.hooks.languePacks = LangueFillers();
        // The window's own sounds are dropped, so played_ holds only what the alarm screen plays.
        o.playSound = [](const QString&) {};
        window_ = std::make_unique<TMKorvane>(std::move(o));
        TStartEnvironment env;
        env.hasWaveDevice = true;
        EXPECT_EQ(window_->Create(env), StartRefusal::None);
        test::RegisterFakeModules(*window_, pages_);
        TGestionAlarme::Options a;
        a.priorityChart = [this] { window_->MajPriorityChart(); };
        a.soundEnabled = [this] { return window_->model().soundEnabled(); };
        // Records the bare file name, as the data directory differs between runs, and marks the
        // sound as playing. It stays so until the screen calls stopSound or a test clears playing_
        // to act out the end of the sound.
        a.playSound = [this](const QString& path) {
            played_.push_back(QFileInfo(path).fileName());
            playing_ = true;
        };
        a.stopSound = [this] {
            ++stops_;
            playing_ = false;
        };
        a.soundPlaying = [this] { return playing_; };
        // The config callback below captures the window object through this reference. That object
        // belongs to window_, not to this function, so the callback stays valid after Make
        // returns, until TearDown resets the window.
        TMKorvane& w = *window_;
        alarm_ = std::make_unique<TGestionAlarme>(
            w, w.model().session(), [&w] { return w.model().config(); }, harness_.printing, std::move(a));
        // The same object is passed twice because it plays two parts: the viewer that takes the
        // commands and the module page that supplies the widget and the menu.
        alarm_->SetAccountView(&viewer_, &viewer_);
        w.RegisterAlarmScreen(alarm_.get());
        w.show();
        // The login dialog is driven only after the window is really on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        test::LogInThroughDialog(w, QString::number(operatorNumber), password);
        return w;
    }

    // A missing name is reported but null is still returned, since ASSERT cannot be used in a
    // function that returns a value. A renamed widget therefore shows as this failure, followed by
    // a crash where the caller uses the pointer.
    template <class T> T* Child(const char* name) {
        T* c = alarm_->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QAction* Action(const char* name) { return Child<QAction>(name); }
    // The screen's write has ended (it runs off the window's thread) and its outcome is drawn.
    void Written() {
        // ASSERT leaves only this helper. The calling test carries on after a timeout, so the
        // failures that follow may just be results of this one.
        ASSERT_TRUE(test::WaitUntil([&] { return !alarm_->session().writing(); }, 20000)) << "the write never ended";
    }

    // Exactly one event must be stored. A line that is rejected gives 0 and would leave the poll
    // nothing to take.
    void Inject(std::string_view line, int hour, int minute) {
        ASSERT_EQ(test::InjectAt(harness_.context, line, hour, minute).stored, 1) << line;
    }

    // The alarm screen in front on its event page, the poll's first look done.
    void OpenEventPage(TMKorvane& w) {
        w.OpenAlarmScreen();
        ASSERT_EQ(w.frontPage(), alarm_.get());
        auto* pages = Child<QTabWidget>("pageAlarmeTabWidget");
        // Making this tab current is what starts the poll; on the manual page the timer stands
        // still.
        pages->setCurrentWidget(Child<QWidget>("autoTab"));
        EXPECT_TRUE(alarm_->pollTimer()->isActive());
        // Has to be read before the wait below, which lets the timer fire. After the first look
        // the interval changes to kAlarmPollMs.
        EXPECT_EQ(alarm_->pollTimer()->interval(), kAlarmPollFirstMs);
        ASSERT_TRUE(test::WaitUntil([&] { return alarm_->acknowledgementBox()->isVisible(); }, 20000))
            << "the poll took no event";
    }

    // Works only with the box already up. Events are processed after the click so that whatever
    // the closing queued has run before the caller looks at the screen.
    void Acknowledge() {
        auto* box = alarm_->acknowledgementBox();
        ASSERT_TRUE(box->isVisible());
        box->findChild<QPushButton*>("ackOkButton")->click();
        QApplication::processEvents();
        EXPECT_FALSE(box->isVisible());
    }

    // Expects an item in every row of the column; a cell without one would give a null pointer
    // here.
    std::vector<QString> Cells(int column) {
        auto* grid = Child<QTableWidget>("procedureTableWidget");
        std::vector<QString> out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out.push_back(grid->item(r, column)->text());
        return out;
    }

    void DoubleClickRow(int row) {
        auto* grid = Child<QTableWidget>("procedureTableWidget");
        // visualRect answers in viewport coordinates, which is why the clicks go to the viewport
        // and not to the table itself. Column 0 is enough to pick the row.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        // A double click follows a press on the same cell, as a mouse makes it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
    }

    test::IntakeHarness harness_;
    std::unique_ptr<TMKorvane> window_;
    std::vector<std::unique_ptr<test::FakePage>> pages_;
    std::unique_ptr<TGestionAlarme> alarm_;
    FakeViewer viewer_;
    std::vector<QString> played_;
    // Read by the screen through soundPlaying. While it is true the sound counts as still running.
    bool playing_ = false;
    int stops_ = 0;
};

// Two events a minute apart: the fire alarm of account 1234 is expected first, and account 42 must
// follow by itself once the first is saved.
TEST_F(AlarmScreenGuiTest, TakesTheFireAlarmWorksItsRowsAndClosesToTheNext) {
    Inject("1234 E110", 10, 20);
    Inject("42 E130", 10, 21);
    TMKorvane& w = Make();
    w.OpenAlarmScreen();
    EXPECT_EQ(w.heldMenu(), alarm_->manualMenu()) << "the manual page first";
    EXPECT_FALSE(alarm_->pollTimer()->isActive());
    w.LeaveAlarmScreen();

    OpenEventPage(w);
    EXPECT_EQ(w.heldMenu(), alarm_->autoMenu());
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    // The first look is over, so the timer now runs at its regular interval.
    EXPECT_EQ(alarm_->pollTimer()->interval(), kAlarmPollMs);
    EXPECT_FALSE(Child<QWidget>("alarmAutoHideFrame")->isVisible());

    // The acknowledgement: the priority sound played and replayed while the box waits.
    ASSERT_TRUE(alarm_->acknowledgementBox()->isVisible());
    EXPECT_EQ(played_, std::vector<QString>{"P1SOUND.WAV"});
    // Acts out the end of the sound. With the box still waiting, the screen is to notice this and
    // play it a second time.
    playing_ = false;
    EXPECT_TRUE(test::WaitUntil([&] { return played_.size() >= 2; }, 20000)) << "played again once it ended";
    // Counted beforehand because earlier steps may have left texts with the prompter; only a new
    // one proves that the acknowledgement brought the note.
    const size_t before = prompter_.texts.size();
    Acknowledge();
    EXPECT_GE(stops_, 1);
    ASSERT_GT(prompter_.texts.size(), before) << "the account's memo note";
    // The expected text is 37 characters long, so only the start of the note is compared and
    // anything after it is left open.
    EXPECT_EQ(prompter_.texts.back().substr(0, 37), "Owner away until the end of the month");

    auto* client = Child<QListWidget>("clientListWidget");
    ASSERT_EQ(client->count(), 8);
    EXPECT_EQ(client->item(1)->text(), "Dupuis Hardware");
    EXPECT_EQ(client->item(7)->text(), " 10:20:00                      2006/12/15");
    EXPECT_TRUE(Child<QListWidget>("eventListWidget")->styleSheet().contains("#ff0000"));
    EXPECT_EQ(Child<QLabel>("stripStateLabel")->text(), "Open");
    // Seven rows, numbered 0 to 6. Row 1 is the police row worked below, and row 6 is the closing
    // row that the save action goes to.
    EXPECT_EQ(Cells(0), (std::vector<QString>{"Account phone number", "Police", "Police", "Police", "Fire Dept.",
                                              "Marie Dupuis", "***** Save Event *****"}));
    EXPECT_EQ(Cells(2)[1], "911");
    auto* schedule = Child<QTableWidget>("scheduleTableWidget");
    EXPECT_EQ(schedule->item(0, 1)->text(), "Friday");
    EXPECT_EQ(schedule->item(0, 2)->text(), "Friday") << "period 2 on Fridays";

    // Clicking the account box swaps it with the installer box, and back.
    QTest::mouseClick(client->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    auto* installer = Child<QListWidget>("installerListWidget");
    EXPECT_TRUE(installer->isVisible());
    EXPECT_FALSE(client->isVisible());
    QTest::mouseClick(installer->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(client->isVisible());

    // The police row: comment panel, OK enabled by typing, the row logged.
    DoubleClickRow(1);
    auto* rowFrame = Child<QWidget>("rowEntryFrame");
    auto* ok = Child<QPushButton>("rowCommentOkButton");
    ASSERT_TRUE(rowFrame->isVisible());
    EXPECT_FALSE(Child<QPlainTextEdit>("commentPlainTextEdit")->isVisible());
    // While a row is being worked its panel replaces the comment and the table is locked, so a
    // second row cannot be started before this one is finished.
    EXPECT_FALSE(Child<QTableWidget>("procedureTableWidget")->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(Child<QLineEdit>("rowCommentLineEdit"), "patrol 12 sent");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(ok->text(), "Ok");
    ok->click();
    Written();
    EXPECT_FALSE(rowFrame->isVisible());
    // Logging row 1 moves the selection on to row 2, ready for the next call.
    EXPECT_EQ(Child<QTableWidget>("procedureTableWidget")->currentRow(), 2);

    // A comment, then F1 and the closing row: saved, and the next event comes with its box.
    auto* memo = Child<QPlainTextEdit>("commentPlainTextEdit");
    memo->setFocus();
    QTest::keyClicks(memo, "Smoke seen from the street");
    // The action only moves to the closing row, here row 6; nothing is saved yet. Return then
    // opens that row's panel, whose button reads Save and is enabled without typing, unlike the
    // police row's.
    Action("saveAction")->trigger();
    EXPECT_EQ(Child<QTableWidget>("procedureTableWidget")->currentRow(), 6);
    QTest::keyClick(Child<QTableWidget>("procedureTableWidget"), Qt::Key_Return);
    EXPECT_EQ(ok->text(), "Save");
    EXPECT_TRUE(ok->isEnabled());
    // Must be taken before the click: once the save has ended, the session's state already
    // describes the next event.
    const int32_t fire = alarm_->session().state().eventNumber;
    ok->click();
    Written();
    TEventRecord stored;
    // The month key is the year and month of the station's clock. The comment is a record of its
    // own, reached through the number kept in the event, so the event has to be read first.
    ASSERT_TRUE(ReadEvent("200612", stored, fire));
    TCommentBlock comment;
    ReadComment(comment, "200612", stored.commentRecord);
    EXPECT_EQ(comment.lines[0].str(), "Smoke seen from the street");
    std::vector<TActionRecord> actions(1);
    int count = 0;
    ASSERT_TRUE(FindEventActions(actions, "200612", fire, count));
    // Three actions are on file for the event, and the police row's is the second, at index 1.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(actions[1].comment.str(), "patrol 12 sent");
    EXPECT_EQ(actions[1].operatorNumber, 1);

    // Nothing was pressed between the save and this check: the screen fetched account 42's event
    // by itself.
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    EXPECT_EQ(alarm_->session().state().event.account.str(), "42");
    Acknowledge();
    EXPECT_TRUE(memo->toPlainText().isEmpty()) << "the next event's own comment";

    // Esc parks it and shows the manual page; Esc there leaves the screen.
    Action("autoExitAction")->trigger();
    // Parking an event writes too, and the page changes only with its outcome, so the checks wait
    // for it.
    Written();
    EXPECT_FALSE(alarm_->session().state().eventOnScreen);
    EXPECT_EQ(Child<QTabWidget>("pageAlarmeTabWidget")->currentWidget(), Child<QWidget>("manualTab"));
    EXPECT_EQ(w.heldMenu(), alarm_->manualMenu());
    EXPECT_FALSE(alarm_->pollTimer()->isActive());
    // The parked event must still be on file as pending, not lost with the screen it left.
    EXPECT_FALSE(IsPendingBoxEmpty(kPendingBoxKind));
    Action("manualExitAction")->trigger();
    EXPECT_EQ(w.frontPage(), nullptr);
    EXPECT_EQ(w.heldMenu(), w.mainMenu());
}

TEST_F(AlarmScreenGuiTest, TheCommentKeepsItsLimitsAndThePassWordPanelAddsAName) {
    Inject("1234 E130", 10, 20);
    TMKorvane& w = Make();
    OpenEventPage(w);
    Acknowledge();
    auto* memo = Child<QPlainTextEdit>("commentPlainTextEdit");
    memo->setFocus();
    QTest::keyClicks(memo, QString(72, 'a'));
    QTest::keyClicks(memo, "b");
    EXPECT_EQ(memo->toPlainText(), QString(72, 'a') + "\nb") << "the 73rd character starts a new line";
    // Two lines and eight more make ten, the most the comment takes. The ninth Return below is
    // therefore the first to be refused, with one beep.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->blockCount(), 10);
    const int beeps = prompter_.beeps;
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->blockCount(), 10) << "an eleventh line is refused";
    EXPECT_EQ(prompter_.beeps, beeps + 1);
    // The cursor stands on the empty tenth line, so Backspace removes that line and leaves nine.
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(memo->blockCount(), 9) << "deleting is never refused";

    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    auto* panel = Child<QWidget>("passWordFrame");
    ASSERT_TRUE(panel->isVisible());
    QTest::keyClicks(Child<QLineEdit>("passWordLineEdit"), "nobody");
    Child<QPushButton>("passWordOkButton")->click();
    EXPECT_TRUE(panel->isVisible()) << "no such user: a beep";
    // The refused entry is cleared and the panel stays open, so the next try is typed into an
    // empty field.
    EXPECT_EQ(Child<QLineEdit>("passWordLineEdit")->text(), "");
    QTest::keyClicks(Child<QLineEdit>("passWordLineEdit"), "LUNE");
    Child<QPushButton>("passWordOkButton")->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(memo->toPlainText().endsWith("Jean Roy"));
    // The session keeps its own copy of the comment, and that copy is checked as well as the
    // editor: a name added by the panel and not typed must reach both.
    EXPECT_TRUE(alarm_->session().state().commentText.ends_with("Jean Roy"));
}

TEST_F(AlarmScreenGuiTest, ThePartitionRowAsksForThePassWordAndTheViewerCommands) {
    // Set before the window is made, so the answer is ready when the screen asks about the
    // account; the pictures command is then enabled.
    viewer_.quotePages = true;
    harness_.settings.WorkOrderPrinter = 1;
    Inject("1234 E130", 10, 20);
    TMKorvane& w = Make();
    OpenEventPage(w);
    Acknowledge();
    EXPECT_EQ(viewer_.account, "1234");
    EXPECT_TRUE(Action("picturesAction")->isEnabled());
    auto* client = Child<QListWidget>("clientListWidget");
    // Each wait runs the event loop until its colour turns up, for at most four blink intervals,
    // so it does not matter which colour shows when the test gets here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client->styleSheet().contains("#ff0000"); }, 4 * kClientBlinkMs))
        << "the account box blinks red";
    EXPECT_TRUE(QTest::qWaitFor([&] { return client->styleSheet().contains("#0000ff"); }, 4 * kClientBlinkMs))
        << "and blue";

    DoubleClickRow(0);
    auto* passWord = Child<QLineEdit>("rowPassWordLineEdit");
    // Asks the window which child has the focus. hasFocus would also need the window to be the
    // active one, which is not certain offscreen.
    EXPECT_EQ(passWord->window()->focusWidget(), passWord) << "the pass word first";
    QTest::keyClicks(passWord, "rose-12");
    QTest::keyClick(passWord, Qt::Key_Return);
    // Return in the pass-word field looks up the person and puts the name in the comment, with a
    // space ready for more text. The name alone is enough to enable OK.
    EXPECT_EQ(Child<QLineEdit>("rowCommentLineEdit")->text(), "Marie Dupuis ");
    EXPECT_TRUE(Child<QPushButton>("rowCommentOkButton")->isEnabled());
    QTest::keyClick(Child<QLineEdit>("rowCommentLineEdit"), Qt::Key_Return);
    Written();
    EXPECT_FALSE(Child<QWidget>("rowEntryFrame")->isVisible());

    // Each command is followed by a wait, so that the next one does not meet a write still
    // running.
    Action("eventsAction")->trigger();
    Written();
    Action("picturesAction")->trigger();
    Written();
    Action("accountDisplayAction")->trigger();
    Written();
    // F9 with the event on screen selected, F3 the quote pages, F4 the client page; in the screen's place.
    const std::string account = "1234/-1", event = "1234/" + std::to_string(alarm_->session().state().eventNumber);
    // Three commands leave four entries, because the pictures command first shows the account and
    // then its quote pages. Only the events command passes the event's number; the others pass -1.
    EXPECT_EQ(viewer_.shown, (std::vector<std::string>{event, account, "quote pages", account}));
    // The viewer's widget now has the same parent and the same place as the alarm screen, and the
    // window holds the viewer's menu instead of the screen's.
    EXPECT_EQ(viewer_.widget->parentWidget(), alarm_->parentWidget());
    EXPECT_EQ(viewer_.widget->geometry(), alarm_->geometry());
    EXPECT_EQ(w.heldMenu(), &viewer_.menu);
    Action("workOrderAction")->trigger();
    // One work order for each event: the action is disabled as soon as it has been used, and the
    // event records the kind of ticket.
    EXPECT_FALSE(Action("workOrderAction")->isEnabled());
    EXPECT_EQ(alarm_->session().state().event.ticketKind, 1);
}

// Operator 3 has the number 0 in angle brackets in its name, the same number as the installer
// record that is given a group here. The screen still opens for this login, but without its event
// page.
TEST_F(AlarmScreenGuiTest, AnInstallerLoginHasNoEventPage) {
    WriteOperators({{1, "Chief", 'A', "secret"}, {3, "Tech <0>", 'A', "tool"}}, {{'A', {1}}});
    TInstallerRecord installer;
    // The number has to be set before the read, as it is what tells which installer is meant. The
    // group is then changed on top of whatever was read.
    installer.InstallerNumber = 0;
    ReadInstaller(installer);
    installer.InstallerGroup = "NORTH";
    ASSERT_TRUE(WriteInstaller(installer, false).ok());
    TMKorvane& w = Make(3, "tool");
    w.OpenAlarmScreen();
    ASSERT_EQ(w.frontPage(), alarm_.get());
    auto* pages = Child<QTabWidget>("pageAlarmeTabWidget");
    // The tab is hidden, not removed: indexOf still finds it, and only its visibility is checked.
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Child<QWidget>("autoTab"))));
}

// Photographs under Xvfb: the fire alarm taken (rows, account lines, schedule), its acknowledgement
// box, a row being worked, an opening with its schedule, the manual page.
class AlarmScreenshots : public AlarmScreenGuiTest {
protected:
    // The directory is made on demand; mkpath also succeeds when it is already there. A failure
    // here ends only this helper, so the remaining photographs are still taken.
    static void Photograph(const QPixmap& shot, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }
    // Pending layout and paint work is run first, otherwise the picture could show the state
    // before the last click. The widget is also checked for being shown whole before it is
    // grabbed.
    static QPixmap Grab(QWidget& w) {
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, w.objectName());
        return w.grab();
    }
};

TEST_F(AlarmScreenshots, FireAlarm) {
    Inject("1234 E110", 10, 20);
    // The second event is there to be taken after the fire alarm is saved; it supplies the last
    // picture.
    Inject("1234 O1", 10, 22);
    TMKorvane& w = Make();
    w.OpenAlarmScreen();
    Photograph(Grab(w), "korvane-alarm-manual.png");
    OpenEventPage(w);

    // The box over the main window, as the operator sees it.
    auto* box = alarm_->acknowledgementBox();
    ASSERT_TRUE(box->isVisible());
    QPixmap screen = Grab(w);
    {
        // The painter has to be finished before the pixmap is saved, hence the block around it.
        QPainter painter(&screen);
        // The box is a window of its own, so grabbing the main window leaves it out and it is
        // painted in here. Both positions are on the screen: a box at (300, 200) over a window at
        // (100, 50) is drawn at (200, 150).
        const QPoint at = box->geometry().topLeft() - w.geometry().topLeft();
        painter.drawPixmap(at, Grab(*box));
    }
    Photograph(screen, "korvane-alarm-acknowledge.png");
    Photograph(Grab(*box), "korvane-alarm-acknowledge-box.png");
    Acknowledge();
    // The fire alarm's account and its procedure's rows, as the event page shows them.
    EXPECT_EQ(Child<QListWidget>("clientListWidget")->item(1)->text(), "Dupuis Hardware");
    ::korv::test::ExpectRowsHold(
        *Child<QTableWidget>("procedureTableWidget"),
        {"Account phone number", "Police", "Fire Dept.", "Marie Dupuis", "***** Save Event *****"}, "the procedure");
    Photograph(Grab(w), "korvane-alarm-fire.png");
    Action("schedulesAction")->trigger();
    ASSERT_TRUE(Child<QWidget>("scheduleFrame")->isVisible());
    Photograph(Grab(*alarm_), "korvane-alarm-fire-schedule.png");
    // F5 brings the comment back with the users' pass-word panel; F5 again hides the panel.
    Action("commentsAction")->trigger();
    auto* memo = Child<QPlainTextEdit>("commentPlainTextEdit");
    ASSERT_TRUE(memo->isVisible());
    QTest::keyClicks(memo, "Smoke seen from the street, owner called");
    QTest::keyClicks(Child<QLineEdit>("passWordLineEdit"), "lune");
    Photograph(Grab(*alarm_), "korvane-alarm-password.png");
    // The pass word was typed only for the picture and never confirmed. It is cleared before the
    // panel is hidden, so nothing is added to the comment.
    Child<QLineEdit>("passWordLineEdit")->clear();
    Action("commentsAction")->trigger();
    ASSERT_FALSE(Child<QWidget>("passWordFrame")->isVisible());
    Photograph(Grab(*alarm_), "korvane-alarm-screen.png");

    DoubleClickRow(0);
    QTest::keyClicks(Child<QLineEdit>("rowPassWordLineEdit"), "rose-12");
    QTest::keyClick(Child<QLineEdit>("rowPassWordLineEdit"), Qt::Key_Return);
    // Goes in after the name that the pass word has put in the field.
    QTest::keyClicks(Child<QLineEdit>("rowCommentLineEdit"), "on her way");
    Photograph(Grab(*alarm_), "korvane-alarm-row.png");
    Child<QPushButton>("rowCommentOkButton")->click();
    Written();

    Action("saveAction")->trigger();
    // The save action has only selected the closing row; the double click opens its panel and OK
    // saves. The row number comes from the procedure itself, so it holds however many rows there
    // are.
    DoubleClickRow(alarm_->session().state().procedure.lastRow);
    Child<QPushButton>("rowCommentOkButton")->click();
    Written();
    ASSERT_TRUE(alarm_->session().state().eventOnScreen);
    Acknowledge();
    Photograph(Grab(*alarm_), "korvane-alarm-opening.png");
}

// The alarm screen of a French, a German, a Japanese and the two Chinese stations: the manual
// page's tabs and buttons, the fire alarm with its procedure rows, its acknowledgement box and the
// event page's menu (Ctrl+Down).
class AlarmLanguageScreenshots : public AlarmScreenshots {
protected:
    // The language goes into the configuration, in memory and on file, before Make builds the
    // window. The tag only ends the file names, so "fr" gives korvane-alarm-fire-fr.png.
    void PhotographFireAlarm(uint8_t code, const QString& tag) {
        harness_.config.LanguageCode = code;
        WriteConfig(harness_.config);
        Inject("1234 E110", 10, 20);
        TMKorvane& w = Make();
        w.OpenAlarmScreen();
        Photograph(Grab(w), "korvane-alarm-manual-" + tag + ".png");
        OpenEventPage(w);
        Photograph(Grab(*alarm_->acknowledgementBox()), "korvane-alarm-acknowledge-box-" + tag + ".png");
        Acknowledge();
        // A row count can be checked in every language, where the translated row texts would
        // differ.
        EXPECT_GE(Child<QTableWidget>("procedureTableWidget")->rowCount(), 7) << tag.toStdString();
        Photograph(Grab(w), "korvane-alarm-fire-" + tag + ".png");
        QMenu* menu = alarm_->autoMenu();
        // popup returns at once, where exec would block the test until someone closed the menu.
        // The wait after it makes sure the menu is on the screen before it is grabbed.
        menu->popup(w.mapToGlobal(QPoint(20, 160)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        Photograph(Grab(*menu), "korvane-alarm-menu-" + tag + ".png");
        menu->close();
    }
};

TEST_F(AlarmLanguageScreenshots, French) {
    PhotographFireAlarm(2, "fr");
}

TEST_F(AlarmLanguageScreenshots, German) {
    PhotographFireAlarm(13, "de");
}

TEST_F(AlarmLanguageScreenshots, Greek) {
    PhotographFireAlarm(6, "el");
}

TEST_F(AlarmLanguageScreenshots, Russian) {
    PhotographFireAlarm(12, "ru");
}

TEST_F(AlarmLanguageScreenshots, Arabic) {
    PhotographFireAlarm(33, "ar");
    // Arabic is the one language here that must also turn the layout round, which a picture alone
    // would not check.
    EXPECT_TRUE(alarm_->isRightToLeft());
}

TEST_F(AlarmLanguageScreenshots, Japanese) {
    PhotographFireAlarm(21, "ja");
}

TEST_F(AlarmLanguageScreenshots, TraditionalChinese) {
    PhotographFireAlarm(32, "zh-tw");
}

TEST_F(AlarmLanguageScreenshots, SimplifiedChinese) {
    PhotographFireAlarm(20, "zh-cn");
}

} // namespace
} // namespace korv
