// Long jobs of the pages run while the program serves alarms: through korvane's own start, the Import
// sheet imports a few thousand accounts while another open holds the account index for a while (as
// another station's save would). Meanwhile the sheet shows its progress (client lines done of the
// file's), the clock goes on and an alarm injected reaches the last events. Let run, every account is
// stored once; cancelled, none of the held batch is.
//
// The account list, billing list and history reports over a few thousand accounts run off the
// window's thread too: let run, each is shown in its viewer; cancelled, nothing is shown and the
// operator's report file stays as it was.
#include "accounts/AccountImport.h"
#include "accounts/forms/Clients.h"
#include "accounts/forms/ImportSheet.h"
#include "accounts/forms/ListsTab.h"
#include "console/app/ModulePages.h"
#include "console/forms/DateTimeUnit.h"
#include "history/forms/historic.h"
#include "platform/Paths.h"
#include "reports/forms/Facturation.h"
#include "reports/viewer/ReportViewers.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramFixture.h"
#include "tests/util/station/AlarmStation.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace korv {
namespace {

using console::TPageWork;

class ProgramLongJobs : public test::ProgramFixture {
protected:
    void Key(Qt::Key key) {
        QTest::keyClick(window().windowHandle(), key);
        QApplication::processEvents();
    }
    // The clock changes and an alarm injected reaches the last events.
    void ServesAlarms(test::IntakeHarness& harness, int* alarms) {
        const QString clock = window().clockPanel()->timeText();
        // The station's clock is the test's: it moves on a minute, the window's clock tick shows it.
        clock_.AdvanceSeconds(61);
        ASSERT_TRUE(test::WaitUntil([&] { return window().clockPanel()->timeText() != clock; }, 15000))
            << "the clock stood still";
        ++*alarms;
        ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 10, *alarms).stored, 1);
        auto* grid = window().findChild<QTableWidget*>("lastEventTable");
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(test::WaitUntil([&] { return RowsNaming(*grid, "1234") >= *alarms; }, 20000))
            << "the alarm did not reach the last events";
    }
};

// Client, code and (empty) user files of `count` accounts from `first` on, in the station folder.
std::string WriteImport(const std::string& folder, const char* tag, int first, int count, std::string* codes,
                        std::string* users) {
    const std::string clients = folder + "/client-" + tag + ".txt";
    *codes = folder + "/code-" + tag + ".txt";
    *users = folder + "/user-" + tag + ".txt";
    std::ofstream c(clients, std::ios::binary), k(*codes, std::ios::binary), u(*users, std::ios::binary);
    for (int i = first; i < first + count; ++i) {
        c << i << "\tClient " << i << "\t1 Main Street\n";
        k << i << "\tE130\tBurglary\t255\t2\n";
    }
    return clients;
}

TEST_F(ProgramLongJobs, TheImportShowsItsProgressWhileTheProgramServesAlarms) {
    test::IntakeHarness harness;
    test::WriteAlarmStation(harness.config);
    const int fixtureAccounts = CountClients();
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    Key(Qt::Key_F2);
    auto* page = window().findChild<accounts::TSAccount*>(QStringLiteral("SAccount"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(window().frontPage(), page);
    auto* manage = page->findChild<QTabWidget*>(QStringLiteral("gestionClientTabWidget"));
    auto* sheet = page->findChild<accounts::TImportSheet*>(QStringLiteral("importSheet"));
    ASSERT_TRUE(manage && sheet);
    QTest::mouseClick(manage->tabBar(), Qt::LeftButton, {},
                      manage->tabBar()->tabRect(manage->indexOf(sheet->parentWidget())).center());
    QApplication::processEvents();
    ASSERT_TRUE(sheet->isVisible());
    TPageWork* work = sheet->work();

    constexpr int kAccounts = 3000;
    int alarms = 0;
    int stored = fixtureAccounts;
    struct Run {
        const char* tag;
        int first;
        bool cancel;
    };
    for (const Run& run : {Run{"cancelled", 20000, true}, Run{"let-run", 30000, false}}) {
        SCOPED_TRACE(run.tag);
        std::string codes, users;
        const std::string clients = WriteImport(station_, run.tag, run.first, kAccounts, &codes, &users);
        // Another open holds the account index: the first batch of accounts waits for it.
        auto other = std::make_shared<TRecordFile>();
        ASSERT_EQ(OpenRecordFileWrite(*other, kClientIndexFile, kAccountEntrySize), 0);
        for (const auto& [box, file] : {std::pair{"clientsLineEdit", clients}, std::pair{"codesLineEdit", codes},
                                        std::pair{"usersLineEdit", users}}) {
            auto* edit = sheet->findChild<QLineEdit*>(QLatin1String(box));
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(file));
        }
        QTest::mouseClick(sheet->findChild<QPushButton*>("importPushButton"), Qt::LeftButton);
        ASSERT_TRUE(work->Running());
        ASSERT_TRUE(
            test::WaitUntil([&] { return work->panel()->isVisible() && work->progressBar()->isVisible(); }, 15000))
            << "no progress shown";
        EXPECT_EQ(work->progressBar()->maximum(), kAccounts);
        EXPECT_GT(work->progressBar()->value(), 0);
        EXPECT_TRUE(work->progressBar()->text().endsWith(QStringLiteral(" of 3000")))
            << work->progressBar()->text().toStdString();
        ServesAlarms(harness, &alarms);
        EXPECT_EQ(CountClients(), stored) << "nothing stored while the index is held";
        ASSERT_TRUE(work->Running());
        if (run.cancel) {
            QTest::mouseClick(work->cancelButton(), Qt::LeftButton);
            ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 20000)) << "the job did not end";
            (void)CloseRecordFile(*other);
            EXPECT_EQ(CountClients(), stored) << "the held batch is not stored after Cancel";
            EXPECT_EQ(FindClientRecord(std::to_string(run.first)), -1);
            EXPECT_TRUE(prompter_.texts.empty()) << "a cancelled import is no error: " << prompter_.texts.front();
        } else {
            (void)CloseRecordFile(*other);
            ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 120000)) << "the job did not end";
            stored += kAccounts;
            EXPECT_EQ(CountClients(), stored) << "every account once";
            EXPECT_GE(FindClientRecord(std::to_string(run.first + kAccounts - 1)), 0);
            EXPECT_EQ(sheet->findChild<QLabel*>("numberOfAccountImportLabel")->text(),
                      QString::number(stored) + " Accounts");
        }
    }
}

// A report started on its page: the page's work, and the page's own Print or OK.
struct ReportStart {
    TPageWork* work = nullptr;
    QPushButton* print = nullptr;
};

std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ProgramLongJobs, TheListAndHistoryReportsRunOffTheWindowAndCancelLeavesNoReport) {
    test::IntakeHarness harness;
    test::WriteAlarmStation(harness.config);
    constexpr int kAccounts = 3000;
    constexpr int kFirst = 40000;
    {
        std::string codes, users;
        const std::string clients = WriteImport(station_, "reports", kFirst, kAccounts, &codes, &users);
        ASSERT_TRUE(ImportAccounts({clients, codes, users}, '\t', Session::Station()).status.ok());
        // The last one is billed, for the billing summary to list it.
        TClientRecord billed;
        int32_t recno = -1;
        LoadClient(std::to_string(kFirst + kAccounts - 1), recno, billed, Session::Station());
        ASSERT_GE(recno, 0);
        billed.Services[0].ServiceText = "Monitoring";
        billed.Services[0].Price = 15.50;
        billed.PaymentsLeft = 2;
        ASSERT_GE(test::SaveClientNumber(billed), 0);
    }
    ASSERT_GE(CountClients(), kAccounts);
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    // Operator 1's report file, which both reports replace.
    const std::string report = platform::DataPath("\\KORV\\1IOREP.RTF");
    const std::string lastAccount = std::to_string(kFirst + kAccounts - 1);

    struct Row {
        const char* name;
        reports::TReportModule viewer;
        // What the finished report holds.
        std::string holds;
        // Shows the page with the report's choices (its start reads the accounts, before the hold).
        std::function<void()> open;
        std::function<ReportStart()> start;
    };
    auto accountsPage = [this] { return window().findChild<accounts::TSAccount*>(QStringLiteral("SAccount")); };
    const Row rows[] = {
        {"account list", reports::TReportModule::Accounts, "Client " + lastAccount,
         [this, accountsPage] {
             window().OpenModule(ModuleCode::Accounts);
             accounts::TSAccount* page = accountsPage();
             ASSERT_TRUE(page && page->listsTab());
             auto* manage = page->findChild<QTabWidget*>(QStringLiteral("gestionClientTabWidget"));
             manage->setCurrentWidget(page->findChild<QWidget*>(QStringLiteral("gcImprimerTab")));
             QApplication::processEvents();
             accounts::TListsTab& lists = *page->listsTab();
             lists.kindButton(TListKind::Summary)->click();
             lists.fromEdit()->clear();
             lists.toEdit()->clear();
         },
         [accountsPage]() -> ReportStart {
             accounts::TListsTab& lists = *accountsPage()->listsTab();
             QTest::mouseClick(lists.okButton(), Qt::LeftButton);
             return {lists.work(), lists.okButton()};
         }},
        {"billing summary", reports::TReportModule::Billing, "Client " + lastAccount,
         [this] {
             window().OpenModule(ModuleCode::Billing);
             auto* page = window().findChild<forms::TFacturation*>();
             ASSERT_NE(page, nullptr);
             page->findChild<QTabWidget*>("PageFacture")->setCurrentIndex(2);
             QApplication::processEvents();
         },
         [this]() -> ReportStart {
             auto* page = window().findChild<forms::TFacturation*>();
             auto* print = page->findChild<QPushButton*>("SommairePrintButton");
             QTest::mouseClick(print, Qt::LeftButton);
             return {page->work(), print};
         }},
        {"history report", reports::TReportModule::History, "Dupuis Hardware", // whose alarms were injected
         [this] {
             window().OpenModule(ModuleCode::History);
             auto* page = window().findChild<history::THistorique*>();
             ASSERT_NE(page, nullptr);
             page->findChild<QRadioButton*>("sommaireClientsRadioButton")->setChecked(true);
         },
         [this]() -> ReportStart {
             auto* page = window().findChild<history::THistorique*>();
             auto* print = page->findChild<QPushButton*>("listPrintPushButton");
             QTest::mouseClick(print, Qt::LeftButton);
             return {page->work(), print};
         }},
    };
    // An alarm of the day, for the history report to hold.
    int alarms = 0;
    ServesAlarms(harness, &alarms);
    for (const Row& row : rows) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (cancel ? ", cancelled" : ", let run"));
            row.open();
            if (HasFatalFailure())
                return;
            const bool existed = std::filesystem::exists(report);
            const std::string before = BytesOf(report);
            const ReportStart started = row.start();
            ASSERT_NE(started.work, nullptr);
            TPageWork* work = started.work;
            ASSERT_TRUE(work->Running()) << "the report is written off the window's thread";
            EXPECT_FALSE(started.print->isVisible() && started.print->isEnabled())
                << "the page's own Print cannot start a second run";
            reports::TKvEditor* viewer = program().pages()->viewers()->Viewer(row.viewer);
            if (cancel) {
                work->Cancel(); // the panel's Cancel, before the panel has shown
                ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 60000));
                EXPECT_FALSE(viewer->isVisible()) << "a cancelled report is not shown";
                EXPECT_EQ(std::filesystem::exists(report), existed);
                EXPECT_EQ(BytesOf(report), before) << "no half report";
                EXPECT_TRUE(prompter_.texts.empty()) << "a cancelled report is no error: " << prompter_.texts.front();
            } else {
                ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 120000));
                ASSERT_TRUE(test::WaitUntil([&] { return viewer->isVisible(); }, 30000)) << "the report is not shown";
                const std::string written = BytesOf(report);
                EXPECT_NE(written.find(row.holds), std::string::npos) << "the walk went through the accounts";
                EXPECT_EQ(written.back(), '}') << "a closed report";
            }
        }
    }
}

} // namespace
} // namespace korv
