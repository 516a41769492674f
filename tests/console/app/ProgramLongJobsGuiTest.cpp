// Long jobs of the pages run while the program serves alarms: through korvane's own start, the Import
// sheet imports a few thousand accounts while another open holds the account index for a while (as
// another station's save would). Meanwhile the sheet shows its progress (client lines done of the
// file's), the clock goes on and an alarm injected reaches the last events. Let run, every account is
// stored once; cancelled, none of the held batch is.
#include "accounts/AccountImport.h"
#include "accounts/forms/Clients.h"
#include "accounts/forms/ImportSheet.h"
#include "console/forms/DateTimeUnit.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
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
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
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

} // namespace
} // namespace korv
