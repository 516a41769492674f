// The alarm screen's create tab and inactive list in the main window, offscreen, on the alarm
// fixture station: the search, the partition list, the options enabled and their panels, the manual
// menu's entries, creating an event that goes to the event page, reactivating from the list; and
// the armed list printed to PDF and read back with pdftotext. The ManualAlarmScreenshots cases run
// under Xvfb and write build/screenshots/korvane-alarm-create*.png.
#include "console/forms/GesAlarm.h"
#include "console/forms/GridPrinter.h"
#include "console/forms/ManualCreateTab.h"
#include "console/forms/Password.h"
#include "console/forms/korv.h"
#include "console/modules/AccountViewer.h"
#include "console/modules/forms/ModulePage.h"
#include "platform/Paths.h"
#include "store/accounts/SideFiles.h"
#include "tests/console/forms/FakePage.h"
#include "tests/console/forms/MainWindowDriver.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/Intake.h"
#include "tests/util/station/AlarmStation.h"
#include "tests/util/station/StationFixture.h"
#include "ui/PageWorkPanel.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace korv {
namespace {

using console::TGestionAlarme;
using console::TMKorvane;

// Records what the alarm screen asks of the accounts module's viewer.
class FakeView final : public console::AccountViewer, public console::ModulePage {
public:
    void ShowAccount(const TClientRecord& client, int32_t eventNumber) override {
        // The event number follows a slash, so a call for account 42 with no event is recorded as
        // "42/-1".
        shown.push_back(client.Account.str() + "/" + std::to_string(eventNumber));
    }
    // This overload records nothing and refuses, so an entry in `shown` proves that the caller
    // passed a full client record.
    bool ShowAccount(std::string_view, int) override { return false; }
    // The widget and the menu are members of the fake, so whoever takes these pointers must drop
    // them before the fake is destroyed.
    QWidget* FrontWidget() override { return &widget; }
    QMenu* PopupMenu() override { return &menu; }
    QColor Colour() const override { return Qt::white; }
    void CloseViewer() override { widget.hide(); }
    void SetClosedHandler(std::function<void()> closed) override { closedHandler = std::move(closed); }
    QWidget widget;
    QMenu menu;
    std::function<void()> closedHandler;
    std::vector<std::string> shown;
};

// Shared state of the alarm screen cases: SetUp writes the station's data, Open builds window_,
// pages_ and alarm_ on top of it, and FindAccount, Written and Child then drive the screen. A case
// has to call Open before it uses one of those three helpers.
class ManualAlarmGuiTest : public test::StationFixture {
protected:
    // Qt needs its application object before the first widget is built, so it is made here, ahead
    // of the suite's tests.
    static void SetUpTestSuite() { test::EnsureGuiApplication("console_forms_tests"); }

    void SetUp() override {
        StationFixture::SetUp();
        WriteUsualOperators();
        test::WriteAlarmStation(harness_.config);
        harness_.settings.WorkOrderPrinter = 1;
    }
    void TearDown() override {
        // The alarm screen goes first because it was built on a reference to the window and its
        // callbacks reach window_. The pages registered with the window go next, then the window,
        // and the base fixture is torn down last.
        alarm_.reset();
        pages_.clear();
        window_.reset();
        StationFixture::TearDown();
    }

    // The main window with the alarm screen open on its manual page, operator 1 logged in.
    TMKorvane& Open() {
        TMKorvane::Options o;
        o.playSound = [](const QString&) {};
        window_ = std::make_unique<TMKorvane>(std::move(o));
        TStartEnvironment env;
        env.hasWaveDevice = false;
        EXPECT_EQ(window_->Create(env), StartRefusal::None);
        test::RegisterFakeModules(*window_, pages_);
        TGestionAlarme::Options a;
        // window_ is read when the callback runs, not when it is set, so the screen must not
        // outlive the window; TearDown keeps that order.
        a.priorityChart = [this] { window_->MajPriorityChart(); };
        a.soundEnabled = [] { return false; };
        a.playSound = [](const QString&) {};
        a.stopSound = [] {};
        a.soundPlaying = [] { return false; };
        // The configuration lambda below captures this reference, which stands for the window
        // itself, so it stays valid after Open returns for as long as window_ is alive.
        TMKorvane& w = *window_;
        alarm_ = std::make_unique<TGestionAlarme>(
            w, w.model().session(), [&w] { return w.model().config(); }, harness_.printing, std::move(a));
        // The window gets a plain pointer; alarm_ keeps the ownership.
        w.RegisterAlarmScreen(alarm_.get());
        w.show();
        // The tests check isVisible(), which is true only once the window and the widget's parents
        // are shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        test::LogInThroughDialog(w, "1", "secret");
        w.OpenAlarmScreen();
        QApplication::processEvents();
        return w;
    }

    // The created event's write (off the window's thread) has ended and the screen shows it.
    void Written() {
        // The wait ends at once if no work is running and gives up after 20 seconds. A failed
        // ASSERT leaves this helper only, so the calling test goes on with the failure recorded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alarm_->work()->Running(); }, 20000)) << "the write never ended";
    }
    // Looks up a widget or action by both type and object name, so renaming one in the screen's
    // form fails here with the old name in the message.
    template <class T> T* Child(const char* name) {
        T* c = alarm_->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Types an account number and presses Enter, then chooses the partition list's `line`.
    void FindAccount(const char* account, int line = -1) {
        auto* number = Child<QLineEdit>("gaCliNoLineEdit");
        number->setFocus();
        QTest::keyClicks(number, account);
        QTest::keyClick(number, Qt::Key_Return);
        // The accounts are read on the screen's page job.
        Written();
        // A negative line leaves the partition list as the search set it.
        if (line >= 0) {
            auto* partitions = Child<QComboBox>("partitionComboBox");
            partitions->setCurrentIndex(line);
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is sent by hand.
            emit partitions->activated(line);
        }
        QApplication::processEvents();
    }

    // Gives the enabled flag of each option in the order of the names below. In {true, true,
    // false, true, true, true} the closed one is therefore radioRetardRadioButton.
    std::vector<bool> RadioStates() {
        std::vector<bool> on;
        for (const char* name :
             {"radioEvtSpecialRadioButton", "radioBilletServiceRadioButton", "radioRetardRadioButton",
              "radioCodeRadioButton", "radioDesactiveDossierRadioButton", "radioDesactiverCodeRadioButton"})
            on.push_back(Child<QRadioButton>(name)->isEnabled());
        return on;
    }

    // Members are destroyed in reverse order, so the harness, whose printing object the alarm
    // screen is built with, outlives the screen, the pages and the window.
    test::IntakeHarness harness_;
    std::unique_ptr<TMKorvane> window_;
    std::vector<std::unique_ptr<test::FakePage>> pages_;
    std::unique_ptr<TGestionAlarme> alarm_;
};

// One long walk through a single window: each step starts from the state left by the one before,
// so moving a block changes what the later checks see.
TEST_F(ManualAlarmGuiTest, TheCreateTabFindsChoosesAndCreates) {
    TMKorvane& w = Open();
    auto* manualPages = Child<QTabWidget>("pageManuelTabWidget");
    EXPECT_EQ(manualPages->currentWidget(), Child<QWidget>("createTab"));
    EXPECT_EQ(w.heldMenu(), alarm_->manualMenu());
    // The manual menu's entries, in order, with their keys.
    std::vector<std::pair<QString, QKeySequence>> entries;
    for (QAction* a : alarm_->manualMenu()->actions())
        if (!a->isSeparator())
            entries.emplace_back(a->text(), a->shortcut());
    // Texts are compared exactly, including the space at the end of "Account display ".
    const std::vector<std::pair<QString, QKeySequence>> expected = {
        {"Create", QKeySequence(Qt::Key_F1)},
        {"Account display ", QKeySequence(Qt::Key_F4)},
        {"Memo", QKeySequence(Qt::Key_F10)},
        {"Search/Next", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"Previous", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {"Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"Exit", QKeySequence(Qt::Key_Escape)},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(Child<QAction>("createAction")->isEnabled());
    EXPECT_FALSE(Child<QAction>("popClientPrecedantAction")->isEnabled());

    // Nothing found yet: every option closed, no list, no panels.
    EXPECT_EQ(RadioStates(), std::vector<bool>(6, false));
    EXPECT_FALSE(Child<QComboBox>("partitionComboBox")->isVisible());
    EXPECT_FALSE(Child<QFrame>("manuelCodeExpirationFrame")->isVisible());

    FindAccount("1234");
    EXPECT_EQ(Child<QLineEdit>("gaCliNomLineEdit")->text(), "Dupuis Hardware");
    auto* partitions = Child<QComboBox>("partitionComboBox");
    ASSERT_TRUE(partitions->isVisible());
    EXPECT_EQ(partitions->count(), 3);
    EXPECT_EQ(partitions->itemText(0), "(Partition )");
    EXPECT_TRUE(Child<QAction>("popClientPrecedantAction")->isEnabled());
    emit partitions->activated(2); // partition 3: no schedule
    QApplication::processEvents();
    EXPECT_EQ(RadioStates(), (std::vector<bool>{true, true, false, true, true, true}));
    EXPECT_TRUE(Child<QRadioButton>("radioEvtSpecialRadioButton")->isChecked());

    // Each option shows its panels.
    struct Case {
        const char* radio;
        bool code, expiration;
    };
    // The four cases cover each combination of the two panels. The last has neither, which proves
    // that panels opened by an earlier option are closed again.
    for (const Case& c :
         {Case{"radioCodeRadioButton", true, false}, Case{"radioDesactiveDossierRadioButton", false, true},
          Case{"radioDesactiverCodeRadioButton", true, true}, Case{"radioEvtSpecialRadioButton", false, false}}) {
        // click() does nothing on a disabled button, so this loop relies on the partition chosen
        // above having opened these four options.
        Child<QRadioButton>(c.radio)->click();
        QApplication::processEvents();
        EXPECT_TRUE(Child<QRadioButton>(c.radio)->isChecked()) << c.radio;
        EXPECT_EQ(Child<QFrame>("manuelCodeFrame")->isVisible(), c.code) << c.radio;
        EXPECT_EQ(Child<QFrame>("manuelExpirationFrame")->isVisible(), c.expiration) << c.radio;
    }

    // The time steppers and keys of the ending time.
    Child<QRadioButton>("radioDesactiveDossierRadioButton")->click();
    auto* time = Child<QLineEdit>("manuelExpirationTimeLineEdit");
    EXPECT_EQ(time->text(), "");
    // The field is still blank here, so the first step has to produce a whole time by itself.
    alarm_->createTab()->TimeStepper(kStepMinute)->stepUp();
    const QTime stepped = QTime::fromString(time->text(), "hh:mm");
    ASSERT_TRUE(stepped.isValid()) << time->text().toStdString();
    // The exact time is not fixed by the test, so only the rule is checked: the minutes are a
    // multiple of the step.
    EXPECT_EQ(stepped.minute() % kManualMinuteStep, 0);
    QTest::keyClick(time, Qt::Key_PageUp);
    // Page Up adds one hour. addSecs wraps at midnight, so a stepped time of 23:00 expects 00:00.
    EXPECT_EQ(time->text(), stepped.addSecs(3600).toString("hh:mm"));

    // A special event goes to the event page.
    Child<QRadioButton>("radioEvtSpecialRadioButton")->click();
    Child<QAction>("createAction")->trigger();
    // The event is written on another thread; the page and list checks below would race with it
    // without this wait.
    Written();
    auto* pages = Child<QTabWidget>("pageAlarmeTabWidget");
    EXPECT_EQ(pages->currentWidget(), Child<QWidget>("autoTab"));
    auto* event = Child<QListWidget>("eventListWidget");
    // Fatal on purpose: item(0) is null when the list is empty, and the next line dereferences it.
    ASSERT_EQ(event->count(), 1);
    EXPECT_TRUE(event->item(0)->text().contains("Special event")) << event->item(0)->text().toStdString();
    EXPECT_EQ(w.heldMenu(), alarm_->autoMenu());
}

TEST_F(ManualAlarmGuiTest, AccountDisplayShowsTheAccountFoundInTheViewer) {
    FakeView view;
    Open();
    // The same fake is passed twice, once as the account viewer and once as the module page that
    // holds it.
    alarm_->SetAccountView(&view, &view);
    auto* display = Child<QAction>("manualAccountAction");
    auto* button = Child<QPushButton>("clientButton");
    EXPECT_FALSE(display->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    FindAccount("42"); // one coded partition: no list, the display open at once
    EXPECT_TRUE(display->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    display->trigger();
    EXPECT_EQ(view.shown, (std::vector<std::string>{"42/-1"}));
    button->click();
    EXPECT_EQ(view.shown.size(), 2u);
    // The fake is a local that dies at the end of this body, while alarm_ lives until TearDown, so
    // the screen must let go of it here.
    alarm_->SetAccountView(nullptr, nullptr);
}

TEST_F(ManualAlarmGuiTest, TheInactiveListReactivatesOnEnter) {
    // Written before Open so that the deactivation is already on disk when the screen starts.
    // Account and extension form the name 1234.Z10, and the grid shows the same entry as P10.
    ASSERT_TRUE(WriteDeactivationFile("1234", TTimeRec{18, 0, 0, 0}, TDateRec{2026, 5, 9, 6}, ".Z10", "E130").ok());
    Open();
    auto* manualPages = Child<QTabWidget>("pageManuelTabWidget");
    manualPages->setCurrentWidget(Child<QWidget>("inactiveTab"));
    QApplication::processEvents();
    auto* grid = Child<QTableWidget>("gaNaGrilleTableWidget");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "1234");
    EXPECT_EQ(grid->item(0, 2)->text(), "Code P10 (E130)");
    QTest::keyClick(grid, Qt::Key_Return);
    Written();
    // Reactivating removes the deactivation file itself, not just the grid's row.
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("1234.Z10")));
    EXPECT_EQ(Child<QTabWidget>("pageAlarmeTabWidget")->currentWidget(), Child<QWidget>("autoTab"));
    EXPECT_TRUE(Child<QListWidget>("eventListWidget")->item(0)->text().contains("Active code(s) (E130)"));
}

// --- The armed list on paper ---

QTableWidget* ArmedGrid(int rows) {
    // The table has no parent, so the caller owns it. With rows at 0 it has only its headings.
    auto* table = new QTableWidget(rows, 5);
    table->setHorizontalHeaderLabels({"Number", "Name", "Partition ", "Date", "Time"});
    const int widths[] = {79, 200, 60, 90, 60};
    for (int c = 0; c < 5; ++c)
        table->setColumnWidth(c, widths[c]);
    for (int r = 0; r < rows; ++r) {
        const QString n = QString::number(r + 1);
        // Numbers start at 1, so row 0 holds "A1" and "Client 1"; the page checks find rows by
        // these numbers.
        table->setItem(r, 0, new QTableWidgetItem("A" + n));
        table->setItem(r, 1, new QTableWidgetItem("Client " + n));
        table->setItem(r, 2, new QTableWidgetItem("0"));
        table->setItem(r, 3, new QTableWidgetItem("26/05/06"));
        table->setItem(r, 4, new QTableWidgetItem("08:15"));
    }
    return table;
}

// The PDF's text, page by page (pdftotext separates pages with a form feed).
QStringList PdfPages(const QString& file) {
    QProcess p;
    // "-layout" keeps the cells of a row on one text line, which the row patterns need, and "-"
    // sends the text to standard output.
    p.start("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(p.waitForFinished(10000)) << "pdftotext did not run: " << p.errorString().toStdString();
    EXPECT_EQ(p.exitCode(), 0);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    // The last page also ends with a form feed, so three pages split into four pieces; the blank
    // fourth is dropped to keep the count right.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

TEST_F(ManualAlarmGuiTest, TheArmedListPrintsToPdfPageByPage) {
    const QString dir = QString::fromStdString(root_ + "/pdf");
    QDir().mkpath(dir);
    // Set before printing so that the list goes to a PDF in this folder. The final 1 replaces a
    // value already in the environment.
    setenv("KORV_PRINT_TO_PDF_DIR", dir.toLocal8Bit().constData(), 1);
    struct Case {
        int rows; // under the heading
        int pages;
    };
    // At 70 lines a page, heading included, 24 rows make 25 lines on one page and 150 rows make
    // 151 lines on three. No rows still gives one page with the heading.
    for (const Case& c : {Case{24, 1}, Case{0, 1}, Case{150, 3}}) {
        std::unique_ptr<QTableWidget> table(ArmedGrid(c.rows));
        QString error, file;
        ASSERT_TRUE(console::PrintListGrid(*table, "Armed", &error, &file)) << error.toStdString();
        const QStringList pages = PdfPages(file);
        // Fatal because the checks below index `pages` up to the expected count.
        ASSERT_EQ(pages.size(), c.pages) << c.rows;
        for (int i = 0; i < c.pages; ++i) {
            const QString& page = pages[i];
            EXPECT_TRUE(page.trimmed().startsWith("Armed")) << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("Page : %1 / %2").arg(i + 1).arg(c.pages))) << page.toStdString();
        }
        EXPECT_TRUE(pages[0].contains(QRegularExpression("Number +Name +Partition +Date +Time")))
            << pages[0].toStdString();
        if (c.rows == 24) {
            // 25 lines (heading and 24 rows) fit on one Letter page, in order.
            const qsizetype first = pages[0].indexOf("Client 1 ");
            const qsizetype last = pages[0].indexOf("Client 24");
            EXPECT_GT(first, 0);
            EXPECT_GT(last, first);
            EXPECT_TRUE(pages[0].contains(QRegularExpression("A24 +Client 24 +0 +26/05/06 +08:15")));
        }
        if (c.rows == 150) {
            // 70 lines a page: the heading and rows 1..69, then 70..139, then 140..150.
            EXPECT_TRUE(pages[0].contains("Client 69 ") && !pages[0].contains("Client 70 "));
            EXPECT_TRUE(pages[1].contains("Client 70 ") && pages[1].contains("Client 139"));
            EXPECT_TRUE(pages[2].contains("Client 140") && pages[2].contains("Client 150") &&
                        !pages[2].contains("Client 139"));
        }
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("KORV_PRINT_TO_PDF_DIR");
}

TEST_F(ManualAlarmGuiTest, ThePrintButtonsOfTheArmedListsPrintTheirOwnList) {
    const QString dir = QString::fromStdString(root_ + "/pdf");
    QDir().mkpath(dir);
    setenv("KORV_PRINT_TO_PDF_DIR", dir.toLocal8Bit().constData(), 1);
    Open();
    Child<QTabWidget>("pageManuelTabWidget")->setCurrentWidget(Child<QWidget>("armedTab"));
    QApplication::processEvents();
    // The fixture's account 1234 has partition 0 armed and partition 3 ("Shop") disarmed.
    struct Case {
        const char* button;
        const char* title;
        const char* partition;
    };
    int printed = 0;
    for (const Case& c :
         {Case{"armedPrintButton", "Armed", "Partition 0"}, Case{"disarmedPrintButton", "Disarmed", "Shop"}}) {
        auto* button = Child<QPushButton>(c.button);
        EXPECT_EQ(button->text(), "Print");
        button->click();
        // Files are numbered from 1 with four digits, so the two clicks are expected to write
        // list-0001.pdf and then list-0002.pdf.
        const QString file = QDir(dir).filePath(QStringLiteral("list-%1.pdf").arg(++printed, 4, 10, QLatin1Char('0')));
        const QStringList pages = PdfPages(file);
        ASSERT_EQ(pages.size(), 1) << c.button;
        // The comparison is case-sensitive and anchored at the start, so a "Disarmed" page cannot
        // pass for "Armed".
        EXPECT_TRUE(pages[0].trimmed().startsWith(c.title)) << pages[0].toStdString();
        EXPECT_TRUE(
            pages[0].contains(QRegularExpression(QStringLiteral("1234 +Dupuis Hardware +%1 ").arg(c.partition))))
            << pages[0].toStdString();
        EXPECT_TRUE(pages[0].contains("Page : 1 / 1")) << pages[0].toStdString();
    }
    unsetenv("KORV_PRINT_TO_PDF_DIR");
}

// Photographs under Xvfb: the create tab with an account found and the partition list, and with
// the code deactivation's panels.
class ManualAlarmScreenshots : public ManualAlarmGuiTest {
protected:
    // Pending events are handled first so that the layout and panels are up to date, then the
    // captions are checked, and only then is the picture taken.
    static void Photograph(QWidget& w, const QString& name) {
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }
};

TEST_F(ManualAlarmScreenshots, CreateTab) {
    // Gives the inactive list a row for the last picture; it must be on disk before the window
    // opens.
    ASSERT_TRUE(WriteDeactivationFile("1234", TTimeRec{18, 0, 0, 0}, TDateRec{2026, 5, 9, 6}, ".Z10", "E130").ok());
    TMKorvane& w = Open();
    FindAccount("1234");
    Photograph(w, "korvane-alarm-create.png");
    emit Child<QComboBox>("partitionComboBox")->activated(2);
    Child<QRadioButton>("radioDesactiverCodeRadioButton")->click();
    // The code is only typed in for the picture; the create action is not triggered, so no event
    // is written.
    QTest::keyClicks(Child<QLineEdit>("manuelCodeEntryLineEdit"), "E130");
    alarm_->createTab()->TimeStepper(kStepHour)->stepUp();
    Photograph(w, "korvane-alarm-create-disable-code.png");
    Child<QTabWidget>("pageManuelTabWidget")->setCurrentWidget(Child<QWidget>("inactiveTab"));
    Photograph(w, "korvane-alarm-inactive.png");
}

} // namespace
} // namespace korv
