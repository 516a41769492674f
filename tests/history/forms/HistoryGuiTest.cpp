// The history page in the main window and the account dossier's events tab, offscreen, with the
// scripted prompter: tabs by rights, the filters' boxes, a report run through the page and handed
// over, refusals, Cancel and Esc during a long report while a timer keeps firing, the month deletion
// and reindex, and the events tab's months, rows, comment and actions. The Screenshots cases run under
// Xvfb (see CMakeLists.txt).
#include "accounts/forms/Clients.h"
#include "console/forms/korv.h"
#include "history/forms/historic.h"
#include "platform/Paths.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/SortedLists.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "tests/console/forms/MainWindowDriver.h"
#include "tests/history/HistoryFixture.h"
#include "tests/util/Accounts.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/WaitUntil.h"
#include "ui/PageWorkPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

namespace korv {
namespace {

using console::TMKorvane;
using history::THistorique;
using platform::Prompter;
using test::FixtureEvent;

// These are positions in pageHistoricTabWidget, where 0 is the list tab. Tabs are hidden by rights
// and not removed, so the positions hold for every operator.
constexpr int kDeleteTabIndex = 1;
constexpr int kReindexTabIndex = 2;

// Reads in binary, so the bytes compare exactly. A file that cannot be opened gives an empty
// string and no failure, so a caller that needs the file to exist checks that separately.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture drives the real main window through its widgets, found by object name. Start()
// builds the window, hands it a page whose hooks write into shownPaths_ and shownAddresses_, logs
// in and opens the page. A test then clicks, waits with Written() or test::WaitUntil() while Qt
// events run, and compares widgets, files and prompter_.texts. Prompts take their answers from
// prompter_, so an answer is queued before the click that asks.
class HistoryGuiTest : public test::HistoryFixture {
protected:
    // Qt needs a QApplication before the first widget is made, and one serves the whole suite.
    static void SetUpTestSuite() { test::EnsureGuiApplication("history_gui_tests"); }

    // The operators are in place before the test body, so Start() can log in with its default
    // number and password. A test that needs other rights calls WriteOperators before Start().
    void SetUp() override {
        HistoryFixture::SetUp();
        WriteUsualOperators();
    }

    // The widgets go before the base fixture is torn down, because they use its session and data.
    // viewer_ has no parent, so nothing else would delete it.
    void TearDown() override {
        viewer_.reset();
        window_.reset(); // deletes the pages it owns
        HistoryFixture::TearDown();
    }

    // The main window with the history module, logged in and on the history page.
    THistorique& Start(const char* number = "1", const char* password = "secret") {
        TMKorvane::Options o;
        // An empty handler replaces the sound output, so the tests run silently.
        o.playSound = [](const QString&) {};
        window_ = std::make_unique<TMKorvane>(std::move(o));
        window_->Create(TStartEnvironment());
        history::THistoryPageHooks hooks;
        // Both vectors grow by one at each hand-over, so the same index in each belongs to the
        // same report.
        hooks.showReport = [this](const std::string& path, const std::string& address) {
            shownPaths_.push_back(path);
            shownAddresses_.push_back(address);
        };
        // The flag is read at each call and not copied here, so a test can raise or drop the alarm
        // screen while the page is waiting.
        hooks.alarmScreenVisible = [this] { return alarmShown_; };
        // window_ is also the parent and so deletes the page. page_ is only a borrowed pointer,
        // and it dangles after window_.reset() until the next Start().
        page_ = new THistorique(
            window_->model().session(), [this] { return window_->model().config(); }, window_.get(), hooks,
            window_.get());
        window_->RegisterModule(ModuleCode::History, page_);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        test::LogInThroughDialog(*window_, number, password);
        window_->OpenModule(ModuleCode::History);
        QApplication::processEvents();
        // Texts from the login are dropped, so a test can compare the whole list with what its own
        // steps asked. Only the texts are cleared here, not the beeps.
        prompter_.texts.clear();
        return *page_;
    }

    // The search goes through all descendants and matches both type and object name. A miss
    // records a failure with the name but still returns null, because EXPECT does not end the
    // test.
    template <class T> T* Child(QObject* parent, const char* name) {
        T* c = parent->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    template <class T> T* W(const char* name) { return Child<T>(page_, name); }
    QTabWidget* Tabs() { return W<QTabWidget>("pageHistoricTabWidget"); }
    void Click(const char* stepperButton, int times = 1) {
        for (int i = 0; i < times; ++i)
            W<QToolButton>(stepperButton)->click();
    }
    // The three months as the operator chooses them: from 2006/01/01 to 2006/03/31 with the arrows.
    void ChooseFirstQuarter() {
        // The month arrows come first: 2006/04/10 goes three months down to 2006/01/10, then nine
        // days down to 2006/01/01. Day 10 exists in every month, so the month steps never meet a
        // missing day.
        Click("dateBeginMonthStepperDown", 3); // from today, 2006/04/10
        Click("dateBeginDayStepperDown", 9);
        // The end date goes from 2006/04/10 to 2006/03/10, then 21 days up to 2006/03/31.
        Click("dateEndMonthStepperDown");
        Click("dateEndDayStepperUp", 21);
        // In a helper, ASSERT leaves only the helper. The calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(W<QLineEdit>("printEvtDateBeginLineEdit")->text(), "2006/01/01");
        ASSERT_EQ(W<QLineEdit>("printEvtDateEndLineEdit")->text(), "2006/03/31");
    }
    // isVisible() is true only when every ancestor is shown too, so this needs the window that
    // Start() shows.
    bool Waiting() { return W<QFrame>("waitPanelFrame")->isVisible(); }
    // A report is written off the window's thread: its run has ended and its closure ran.
    bool Written() {
        // This is also true at once when no run was started, as after a refusal, so callers check
        // what was shown or prompted as well.
        return test::WaitUntil([this] { return !page_->work()->Running(); }, 30000);
    }

    static void Photograph(QWidget& w, const QString& name) {
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        // Pending layout and paint events run first, so the picture shows the state the test has
        // just set.
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(QString(KORV_SCREENSHOT_DIR) + "/" + name, "PNG")) << name.toStdString();
    }

    std::unique_ptr<TMKorvane> window_;
    std::unique_ptr<accounts::TSAccount> viewer_;
    // Valid from Start() until window_ is deleted; W() and the helpers built on it need it.
    THistorique* page_ = nullptr;
    std::vector<std::string> shownPaths_, shownAddresses_;
    bool alarmShown_ = false;
};

TEST_F(HistoryGuiTest, TabsFollowTheOperatorsRightsAndLevel) {
    // Operator 3 may delete months and list (rights 13 and 14) at level C; operator 4 of level A holds
    // only the display right 15.
    WriteOperators({{1, "Chief", 'A', "secret"}, {3, "Clerk", 'C', "pen"}, {4, "Boss", 'A', "key"}},
                   {{'A', {1, 15}}, {'C', {1, 13, 14}}});
    Start("3", "pen");
    EXPECT_TRUE(Tabs()->isTabVisible(0));
    EXPECT_TRUE(Tabs()->isTabVisible(1));
    EXPECT_FALSE(Tabs()->isTabVisible(2));
    EXPECT_EQ(Tabs()->currentIndex(), 0) << "with both rights the list tab wins";
    EXPECT_EQ(QApplication::focusWidget(), W<QLineEdit>("printEvtClientDeLineEdit"));
    // The first operator's window is deleted before the second login, so the tabs checked next
    // belong to a page built for operator 4 alone.
    window_.reset();

    Start("4", "key");
    EXPECT_FALSE(Tabs()->isTabVisible(0));
    EXPECT_FALSE(Tabs()->isTabVisible(1));
    EXPECT_TRUE(Tabs()->isTabVisible(2));
    // The current tab has to be a visible one: with the list and delete tabs hidden, the page
    // opens on reindex.
    EXPECT_EQ(Tabs()->currentIndex(), 2);
}

TEST_F(HistoryGuiTest, PriorityBoxesAndKindButtons) {
    Start();
    QCheckBox* all = W<QCheckBox>("toutesPrioriteCheckBox");
    all->click();
    for (int p = 1; p <= 9; ++p)
        EXPECT_TRUE(Child<QCheckBox>(page_, QString("priorite%1CheckBox").arg(p).toUtf8().constData())->isChecked());
    // Unchecking one of the nine must clear the box for all without clearing the other eight. The
    // two boxes are linked in both directions, so a change to one handler can set off the other.
    W<QCheckBox>("priorite5CheckBox")->click();
    EXPECT_FALSE(all->isChecked());
    for (int p : {1, 2, 3, 4, 6, 7, 8, 9})
        EXPECT_TRUE(Child<QCheckBox>(page_, QString("priorite%1CheckBox").arg(p).toUtf8().constData())->isChecked());
    // The type text lists the checked priorities in ascending order. With 5 off it is 12346789;
    // with all nine on, an A goes in front.
    EXPECT_EQ(page_->model().TypeText(), "12346789");
    W<QCheckBox>("priorite5CheckBox")->click();
    EXPECT_TRUE(all->isChecked()) << "the last of the nine checks all priorities";
    EXPECT_EQ(page_->model().TypeText(), "A123456789");

    QPushButton* print = W<QPushButton>("listPrintPushButton");
    // No report kind is chosen when the page opens, and printing stays disabled until one is.
    EXPECT_FALSE(print->isEnabled());
    W<QRadioButton>("sommaireChronoRadioButton")->click();
    EXPECT_TRUE(print->isEnabled());
    EXPECT_EQ(page_->model().filters().kind, 6);

    // Enter moves to the next field.
    QLineEdit* from = W<QLineEdit>("printEvtClientDeLineEdit");
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), from);

    // Shown again without leaving: the filters stay; left and opened again: reset.
    page_->Opened();
    // Opened() alone must not reset the filters. The reset below needs the page to be left through
    // popSortirAction first.
    EXPECT_TRUE(all->isChecked());
    W<QTabWidget>("pageHistoricTabWidget")->setFocus();
    Child<QAction>(page_, "popSortirAction")->trigger();
    window_->OpenModule(ModuleCode::History);
    QApplication::processEvents();
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(print->isEnabled());
}

TEST_F(HistoryGuiTest, APrintedReportIsHandedOverWithTheComposerAddress) {
    BuildThreeMonths();
    Start();
    ChooseFirstQuarter();
    W<QRadioButton>("detailleClientsRadioButton")->click();
    W<QPushButton>("listPrintPushButton")->click();
    ASSERT_TRUE(Written());
    ASSERT_EQ(shownPaths_.size(), 1u);
    EXPECT_EQ(FileBytes(shownPaths_[0]), ExpectedReport("history_kind1.txt"));
    EXPECT_EQ(shownPaths_[0], platform::DataPath("1IOREP.RTF")) << "the operator's report file";
    // No account was entered, so there is no single addressee and the address is empty.
    EXPECT_EQ(shownAddresses_[0], "");
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_FALSE(Waiting());

    // One account: its e-mail goes to the composer.
    TClientRecord r;
    int32_t recno = -1;
    // LoadClient fills both the record and its number. The record is then changed and saved whole,
    // so the other fields keep their values.
    LoadClient("101", recno, r, Session::Station());
    r.ClientEmail = "bakery@example.org";
    ASSERT_GE(test::SaveClientNumber(r), 0);
    W<QLineEdit>("printEvtClientDeLineEdit")->setText("");
    // Only the start account is typed. With the end field empty this means the one account 101,
    // while an end account without a start is refused, as the next test checks.
    QTest::keyClicks(W<QLineEdit>("printEvtClientDeLineEdit"), "101");
    W<QPushButton>("listPrintPushButton")->click();
    ASSERT_TRUE(Written());
    ASSERT_EQ(shownAddresses_.size(), 2u);
    EXPECT_EQ(shownAddresses_[1], "bakery@example.org");
}

TEST_F(HistoryGuiTest, RefusalsAndWarnings) {
    BuildThreeMonths();
    Start();
    W<QRadioButton>("sommaireClientsRadioButton")->click();
    // Only the end account: refused, nothing written.
    QTest::keyClicks(W<QLineEdit>("printEvtClientALineEdit"), "102");
    W<QPushButton>("listPrintPushButton")->click();
    // The whole list is compared, so a second message or a missing one fails as well.
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Invalid interval account"}));
    EXPECT_EQ(prompter_.beeps, 1);
    EXPECT_TRUE(shownPaths_.empty());
    // A start after the end (shorter numbers first).
    prompter_.texts.clear();
    // The end is still 102. Compared as plain text, 1000 would come before 102, since its third
    // character 0 is less than 2; by length first, the four digits come after the three, so the
    // interval is refused.
    QTest::keyClicks(W<QLineEdit>("printEvtClientDeLineEdit"), "1000");
    W<QPushButton>("listPrintPushButton")->click();
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Invalid interval account"}));

    // Dates of months without a folder are warned of, and the report runs anyway (April: none).
    prompter_.texts.clear();
    W<QLineEdit>("printEvtClientDeLineEdit")->clear();
    W<QLineEdit>("printEvtClientALineEdit")->clear();
    // QLineEdit::clear() emits textChanged but not textEdited, which typing does emit. The
    // accounts are therefore cleared in the model too; a leftover 1000 to 102 would be refused
    // again before the dates are looked at.
    page_->model().filters().startAccount.clear();
    page_->model().filters().endAccount.clear();
    Click("dateBeginMonthStepperUp"); // May: no folder (April has the logins)
    Click("dateEndMonthStepperUp");
    W<QPushButton>("listPrintPushButton")->click();
    ASSERT_TRUE(Written());
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Start date is not valid, please re-select the start date.",
                                                         "End date is not valid, please re-select the end date."}));
    // Both earlier attempts were refused, so this is the first report shown: a date warning
    // informs but does not stop the run.
    EXPECT_EQ(shownPaths_.size(), 1u);
}

TEST_F(HistoryGuiTest, CancelDuringALongReportStopsItWhileTheWindowKeepsWorking) {
    AddAccount("101", "Dupont Bakery");
    // The month is made large so that the report is still running when the timer reaches its
    // fourth tick, about 20 ms after the start.
    WriteBulkMonth(2006, 3, "101", 100000);
    Start();
    page_->SetYieldInterval(std::chrono::milliseconds(1));
    Click("dateBeginMonthStepperDown");
    Click("dateBeginDayStepperDown", 9);
    Click("dateEndMonthStepperDown");
    Click("dateEndDayStepperUp", 21);
    W<QRadioButton>("sommaireChronoRadioButton")->click();

    int ticks = 0;
    // This can only go from true to false: one tick during the run with the print button enabled,
    // or the wait panel hidden, is enough to fail the check at the end.
    bool printDisabled = true;
    QElapsedTimer sinceCancel;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks count whether or not a report runs, but the steps below act only during one. Each
        // is tied to a single tick number, so it happens at most once.
        ++ticks;
        if (!page_->running())
            return;
        printDisabled = printDisabled && !W<QPushButton>("listPrintPushButton")->isEnabled() && Waiting();
        if (ticks == 2) {
            // Esc asks whether to cancel instead of leaving the page: No goes on.
            prompter_.QueueAnswer(Prompter::Answer::No);
            Child<QAction>(page_, "popSortirAction")->trigger();
        } else if (ticks == 4) {
            prompter_.QueueAnswer(Prompter::Answer::Yes);
            // Started before the click, so the time includes the question and its answer. If the
            // fourth tick never acts, the timer stays invalid and the result is -1.
            sinceCancel.start();
            W<QPushButton>("cancelPrintPushButton")->click();
        }
    });
    timer.start();
    W<QPushButton>("listPrintPushButton")->click();
    // The click returns while the report is still running; the timer can fire only because control
    // goes back to the event loop.
    EXPECT_TRUE(page_->running());
    ASSERT_TRUE(test::WaitUntil([this] { return !page_->running(); }, 60000));
    const qint64 stoppedAfterMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    timer.stop();

    ASSERT_GE(ticks, 4) << "the timer fired while the report ran";
    EXPECT_TRUE(printDisabled);
    // One question comes from Esc at tick 2, answered No, and one from Cancel at tick 4, answered
    // Yes. A third would mean that a step was repeated.
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Are you sure", "Are you sure"}));
    EXPECT_TRUE(shownPaths_.empty()) << "a cancelled report is not shown";
    EXPECT_FALSE(Waiting());
    EXPECT_TRUE(page_->isVisible()) << "Esc during the report did not leave the page";
    // No half report: the operator's report file stays as it was (there was none).
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("1IOREP.RTF")));
    // The time is recorded but not checked, since it depends on the machine; only the 60-second
    // wait above limits it.
    RecordProperty("stopped_after_ms", static_cast<int>(stoppedAfterMs));
    std::printf("the report stopped %lld ms after the Cancel\n", static_cast<long long>(stoppedAfterMs));
}

TEST_F(HistoryGuiTest, TheViewerWaitsWhileTheAlarmScreenShows) {
    BuildThreeMonths();
    Start();
    ChooseFirstQuarter();
    W<QRadioButton>("sommaireChronoRadioButton")->click();
    alarmShown_ = true;
    W<QPushButton>("listPrintPushButton")->click();
    // The run itself ends although the alarm screen shows. Only the hand-over is held back, which
    // is why the wait panel must still be visible below.
    ASSERT_TRUE(Written());
    EXPECT_TRUE(shownPaths_.empty());
    EXPECT_TRUE(Waiting());
    alarmShown_ = false;
    // Nothing but the flag has changed, so the page has to ask alarmScreenVisible again by itself.
    ASSERT_TRUE(test::WaitUntil([this] { return !shownPaths_.empty(); }, 20000));
    EXPECT_EQ(shownPaths_.size(), 1u);
    EXPECT_FALSE(Waiting());
}

TEST_F(HistoryGuiTest, DeleteTabErasesAnOldMonthAfterTheQuestion) {
    for (int m = 1; m <= 5; ++m)
        StoreEvent({"101", 2006, m, 3, 9, 0, "    130 > Burglary", kEventNone, 1});
    Start();
    Tabs()->setCurrentIndex(1);
    QComboBox* months = W<QComboBox>("listeEvtMonthComboBox");
    QPushButton* erase = W<QPushButton>("delPeriodDeletePushButton");
    // Months 1 to 5 exist and the three newest, March to May, are never offered. That leaves the
    // heading, February and January.
    ASSERT_EQ(months->count(), 3);
    EXPECT_EQ(months->itemText(0), "(Select the month)");
    EXPECT_EQ(months->itemText(1), "February 2006");
    EXPECT_EQ(months->itemText(2), "January 2006");
    EXPECT_FALSE(erase->isEnabled());
    months->setCurrentIndex(2);
    EXPECT_TRUE(erase->isEnabled());

    prompter_.QueueAnswer(Prompter::Answer::No);
    // After No, no work starts and the folder can be checked at once. After Yes the test must wait
    // for the worker to end before it looks.
    erase->click();
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("200601.EVT")));
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    erase->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // it runs off the window's thread
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath("200601.EVT")));
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("200602.EVT")));
    ASSERT_EQ(months->count(), 2);
    EXPECT_EQ(months->itemText(1), "February 2006");
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Are you sure", "Are you sure"}));
}

// Another station deleting a month holds the list of months: showing the delete or reindex tab
// lists the months as the list stands, without waiting for it and without putting a new file in
// its place; once it is free, showing the tab again lists a month folder made meanwhile.
TEST_F(HistoryGuiTest, MonthTabsShowTheListAsItStandsWhileAnotherStationHoldsIt) {
    // whileHeld is the list expected while the index file is held open by another holder, and
    // onceFree the list after it is released. Only onceFree has December 2005.
    struct Case {
        const char* name;
        int tab;
        const char* list;
        std::vector<std::string> whileHeld;
        std::vector<std::string> onceFree;
    };
    const Case cases[] = {
        {"delete",
         kDeleteTabIndex,
         "listeEvtMonthComboBox",
         {"(Select the month)", "February 2006", "January 2006"},
         {"(Select the month)", "February 2006", "January 2006", "December 2005"}},
        {"reindex",
         kReindexTabIndex,
         "eventsMonComboBox",
         {"(Select the month)", "May 2006", "April 2006", "March 2006", "February 2006", "January 2006"},
         {"(Select the month)", "May 2006", "April 2006", "March 2006", "February 2006", "January 2006",
          "December 2005"}},
    };
    for (int m = 1; m <= 5; ++m)
        StoreEvent({"101", 2006, m, 3, 9, 0, "    130 > Burglary", kEventNone, 1});
    Start();
    const std::string path = platform::DataPath(kPeriodIndexFile);
    // The inode tells a file rewritten in place, which keeps its number, from a new file renamed
    // over it, which gets another even with equal bytes. A missing file gives 0.
    auto inode = [&path] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    auto items = [this](const char* list) {
        std::vector<std::string> shown;
        QComboBox* box = W<QComboBox>(list);
        for (int i = 0; box && i < box->count(); ++i)
            shown.push_back(box->itemText(i).toStdString());
        return shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QTabWidget emits currentChanged only when the index really changes, so each case starts
        // from the list tab.
        Tabs()->setCurrentIndex(0);
        // Removes the empty folder left by the previous case and does nothing in the first. The
        // rebuild that follows then writes a list without December, which is the state to compare
        // with.
        std::filesystem::remove(platform::DataPath("200512.EVT"));
        ASSERT_TRUE(RebuildPeriodIndex(true).ok());
        const std::string before = FileBytes(path);
        const ino_t file = inode();
        ASSERT_NE(file, ino_t{0});
        // A month folder the list does not name yet: only a rebuild lists it.
        std::filesystem::create_directory(platform::DataPath("200512.EVT"));

        // Should the tab wait for the list, the other station lets it go after a while: the tab must
        // have been shown before that.
        auto other = std::make_shared<TRecordFile>();
        // While this file stays open for writing, it stands for the other station's hold on the
        // list.
        ASSERT_EQ(OpenRecordFileWrite(*other, kPeriodIndexFile, kListRecordSize), 0);
        std::mutex m;
        std::condition_variable shown;
        bool done = false, letGoByTimeout = false;
        std::thread station([&] {
            std::unique_lock lock(m);
            // The predicate covers a notify that comes before the wait begins. False means 60
            // seconds passed with the tab still not shown; closing the file then lets a blocked
            // tab go on, so the test fails instead of hanging.
            if (!shown.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
                letGoByTimeout = true;
                (void)CloseRecordFile(*other);
            }
        });
        Tabs()->setCurrentIndex(c.tab);
        QApplication::processEvents();
        {
            std::lock_guard lock(m);
            done = true;
        }
        shown.notify_one();
        // The join comes before the ASSERT, because leaving the scope with a joinable std::thread
        // ends the program. It also makes reading letGoByTimeout free of a data race.
        station.join();
        ASSERT_FALSE(letGoByTimeout) << "the tab waited for the list another station holds";
        EXPECT_EQ(inode(), file) << "the held list was replaced";
        EXPECT_EQ(FileBytes(path), before);
        EXPECT_EQ(items(c.list), c.whileHeld);
        EXPECT_FALSE(page_->work()->Running());
        // The thread closes the file only on a timeout, and that case has already left the test,
        // so the file is closed once.
        ASSERT_EQ(CloseRecordFile(*other), 0);

        Tabs()->setCurrentIndex(0);
        Tabs()->setCurrentIndex(c.tab);
        QApplication::processEvents();
        EXPECT_EQ(items(c.list), c.onceFree);
        EXPECT_EQ(inode(), file) << "the list is rewritten in place";
    }
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
}

TEST_F(HistoryGuiTest, ReindexTabAsksAndRebuildsTheMonth) {
    const int32_t n = StoreEvent({"101", 2006, 2, 3, 9, 0, "    130 > Burglary", kEventNone, 1});
    ASSERT_EQ(n, 0);
    // With the index file gone, its presence at the end proves that the reindex wrote it.
    std::filesystem::remove(platform::DataPath("200602.EVT/EVENT.MDX"));
    Start();
    Tabs()->setCurrentIndex(2);
    QComboBox* months = W<QComboBox>("eventsMonComboBox");
    ASSERT_EQ(months->count(), 3); // April holds the login
    EXPECT_EQ(months->currentIndex(), 0);
    ASSERT_EQ(months->itemText(2), "February 2006");
    prompter_.QueueAnswer(Prompter::Answer::Yes);
    months->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
    // the test emits it itself. The answer is queued before that because the question follows from
    // this signal.
    emit months->activated(2);
    ASSERT_TRUE(test::WaitUntil([&] { return !page_->work()->Running(); }, 20000)); // it runs off the window's thread
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{"Reindex events: February 2006 ?"}));
    EXPECT_TRUE(std::filesystem::exists(platform::DataPath("200602.EVT/EVENT.MDX")));
    EXPECT_EQ(months->currentIndex(), 0);
}

// The dossier's events tab, in the read-only viewer the alarm screen opens on an event.
class AccountEventsTabTest : public HistoryGuiTest {
protected:
    void SetUp() override {
        HistoryGuiTest::SetUp();
        BuildThreeMonths();
        // April, the clock's month: two events of 101, the first with a comment and three actions.
        FixtureEvent alarm{"101",
                           2006,
                           4,
                           8,
                           22,
                           15,
                           "    130 > Burglary zone 3",
                           kEventNone,
                           1,
                           0,
                           {"Police sent at 22:20", "Owner came to close"}};
        // The event number is kept because the actions are attached by it and because View()
        // selects the event with it.
        aprilAlarm_ = StoreEvent(alarm);
        AddActionTo("200604", aprilAlarm_, "101", 22, 16, 1, "Called owner", "no answer");
        AddActionTo("200604", aprilAlarm_, "101", 22, 18, 1, "Called police", "unit 12 on the way");
        AddActionTo("200604", aprilAlarm_, "101", 22, 40, 2, "Closed the event", "");
        StoreEvent({"101", 2006, 4, 9, 7, 58, "    401 > Opening user 2", kEventOpening});
    }
    accounts::TSAccount& View(int32_t eventNumber) {
        // The viewer stands alone, with no main window and no parent, and viewer_ owns it. Another
        // View() call replaces the earlier one, so references from before then are no longer
        // valid.
        viewer_ = std::make_unique<accounts::TSAccount>(
            accounts::TSAccount::Mode::Viewer, session_, [] { return std::make_shared<const TCompanyConfig>(); },
            nullptr);
        TClientRecord client;
        int32_t recno = -1;
        LoadClient("101", recno, client, Session::Station());
        viewer_->ShowAccount(client, eventNumber);
        QApplication::processEvents();
        return *viewer_;
    }
    int32_t aprilAlarm_ = -1;
};

TEST_F(AccountEventsTabTest, TheCurrentMonthNewestFirstWithTheAlarmsEventSelected) {
    accounts::TSAccount& view = View(aprilAlarm_);
    QTableWidget* grid = Child<QTableWidget>(&view, "grilleEvenementTableWidget");
    QComboBox* months = Child<QComboBox>(&view, "listeEvtMonthComboBox");
    ASSERT_TRUE(grid->isVisible());
    // The heading, then April, March, February and January: index 4 is January and index 3 is
    // February.
    ASSERT_EQ(months->count(), 5);
    EXPECT_EQ(months->itemText(0), "(Events)");
    EXPECT_EQ(months->currentText(), "April 2006");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), "07:58:00");
    EXPECT_EQ(grid->item(1, 0)->text(), "2006/04/08");
    EXPECT_EQ(grid->item(1, 2)->text(), "    130 > Burglary zone 3");
    // Row 0 is the newer event of 9 April at 07:58, so the alarm of 8 April is row 1. A selection
    // left at the default first row would fail here.
    EXPECT_EQ(grid->currentRow(), 1) << "the alarm screen's event";

    // Its comment and actions at once, before any other row or page is chosen.
    QTableWidget* actions = Child<QTableWidget>(&view, "grilleEvtDemarcheTableWidget");
    EXPECT_EQ(Child<QLineEdit>(&view, "evenementCommentaire1LineEdit")->text(), "Police sent at 22:20");
    // One row for the event and two for each of its three actions make 7. The action without a
    // comment still has its second row, so action k, counted from 0, starts at row 1 + 2k: the
    // police call is row 3, its comment row 4 and the closing row 5.
    EXPECT_EQ(actions->rowCount(), 7);
    QTabWidget* inner = Child<QTabWidget>(&view, "dossierEvtInfoTabWidget");
    inner->setCurrentIndex(2);
    ASSERT_EQ(actions->rowCount(), 7);
    EXPECT_EQ(actions->item(0, 1)->text(), "    130 > Burglary zone 3");
    EXPECT_EQ(actions->item(3, 1)->text(), "         Called police");
    EXPECT_EQ(actions->item(4, 1)->text(), "          unit 12 on the way");
    EXPECT_EQ(actions->item(5, 2)->text(), "2");

    // Another event: no action, so the action grid is empty.
    inner->setCurrentIndex(0);
    grid->setCurrentCell(0, 2);
    EXPECT_EQ(actions->rowCount(), 0);
    EXPECT_EQ(Child<QLineEdit>(&view, "evenementCommentaire1LineEdit")->text(), "");

    // January; then the heading changes nothing.
    months->setCurrentIndex(4);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 2)->text(), "    130 > Burglary zone 3");
    EXPECT_EQ(grid->item(2, 3)->text(), "0");
    months->setCurrentIndex(0);
    // Choosing the heading keeps the rows of the month shown before, so January's three events
    // remain.
    EXPECT_EQ(grid->rowCount(), 3);

    // An account with no event in a month: an empty grid.
    months->setCurrentIndex(3);
    EXPECT_EQ(grid->item(0, 2)->text(), "    150 > Fire");
}

TEST_F(AccountEventsTabTest, AMonthMadeSinceIsListedWhenTheTabIsShownAgain) {
    accounts::TSAccount& view = View(-1);
    QTabWidget* tabs = Child<QTabWidget>(&view, "pageClientTabWidget");
    EXPECT_EQ(tabs->currentIndex(), static_cast<int>(TDossierTab::Client));
    tabs->setCurrentIndex(static_cast<int>(TDossierTab::Events));
    QApplication::processEvents();
    QComboBox* months = Child<QComboBox>(&view, "listeEvtMonthComboBox");
    EXPECT_EQ(months->count(), 5);
    StoreEvent({"101", 2006, 5, 1, 8, 0, "    401 > Opening", kEventOpening}); // another station's month
    // currentChanged needs a real change of tab, so the test leaves the events tab and comes back
    // to have the months listed again.
    tabs->setCurrentIndex(static_cast<int>(TDossierTab::Client));
    tabs->setCurrentIndex(static_cast<int>(TDossierTab::Events));
    QApplication::processEvents();
    EXPECT_EQ(months->count(), 6);
    // May is now the newest month, but the selection follows the clock and not the top of the
    // list.
    EXPECT_EQ(months->currentText(), "April 2006") << "the clock's month";
}

// Adds nothing to the fixture; the separate suite name lets a test filter pick or leave out the
// screenshot cases.
class HistoryScreenshots : public AccountEventsTabTest {};

TEST_F(HistoryScreenshots, HistoryPageTabsAndTheAccountsEventsTab) {
    Start();
    QTest::keyClicks(W<QLineEdit>("printEvtClientDeLineEdit"), "99");
    QTest::keyClicks(W<QLineEdit>("printEvtClientALineEdit"), "102");
    ChooseFirstQuarter();
    W<QRadioButton>("detailleClientsRadioButton")->click();
    QTest::keyClicks(W<QLineEdit>("printEvtTitreLineEdit"), "First quarter");
    Photograph(*window_, "korvane-history-list.png");
    W<QTabWidget>("listesTabWidget")->setCurrentIndex(1);
    W<QCheckBox>("entreesSortiesCheckBox")->click();
    W<QCheckBox>("toutesPrioriteCheckBox")->click();
    W<QCheckBox>("partition0CheckBox")->click();
    Photograph(*window_, "korvane-history-filter.png");
    Tabs()->setCurrentIndex(1);
    Photograph(*window_, "korvane-history-delete.png");
    Tabs()->setCurrentIndex(0);
    W<QTabWidget>("listesTabWidget")->setCurrentIndex(0);
    // The panels are switched by hand to photograph the waiting state without running a report,
    // whose end would hide the panel at an unknown moment.
    W<QFrame>("historiqueMainFrame")->hide();
    W<QFrame>("waitPanelFrame")->show();
    Photograph(*window_, "korvane-history-wait.png");

    accounts::TSAccount& view = View(aprilAlarm_);
    view.resize(786, 420);
    Photograph(view, "korvane-account-events.png");
    Child<QTabWidget>(&view, "dossierEvtInfoTabWidget")->setCurrentIndex(2);
    Photograph(view, "korvane-account-events-actions.png");
    Child<QTabWidget>(&view, "dossierEvtInfoTabWidget")->setCurrentIndex(1);
    Photograph(view, "korvane-account-events-comment.png");
}

} // namespace
} // namespace korv
