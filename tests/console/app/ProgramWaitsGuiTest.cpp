// The program keeps serving alarms while a page's save waits for a file another station holds:
// through korvane's own start, each action starts while another open holds its file for update (as
// another station's would); meanwhile the clock goes on, an alarm injected reaches the last events and
// the alarm screen takes it. Once the file is free the action's result is stored once; with Cancel
// nothing is written.
#include "admin/forms/Config.h"
#include "admin/forms/GesSecur.h"
#include "admin/forms/GroupTabs.h"
#include "admin/forms/LangueChoix.h"
#include "admin/forms/backup_option.h"
#include "console/forms/DateTimeUnit.h"
#include "console/forms/GesAlarm.h"
#include "console/modules/forms/PageWorkPanel.h"
#include "platform/Paths.h"
#include "reports/forms/Facturation.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/config/InvoiceItems.h"
#include "store/config/Security.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/program/ProgramFixture.h"
#include "tests/util/station/AlarmStation.h"

#include <QApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace korv {
namespace {

using console::TPageWork;

class ProgramWaits : public test::ProgramFixture {
public:
    console::TMKorvane& Window() { return window(); }
    const std::string& Root() const { return root_; }
    void KeyAsOther(std::string_view lockFile, std::string_view key) { LockAsOther(lockFile, key); }
    app::MainProgram& Program() { return program(); }

    template <typename T> T* Child(QObject* in, const char* name) {
        T* w = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Click(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    admin::TConfiguration* Config() {
        window().OpenModule(ModuleCode::Configuration);
        QApplication::processEvents();
        return window().findChild<admin::TConfiguration*>("Configuration");
    }
    void ShowConfigTab(admin::TConfiguration* page, const char* tab) {
        auto* tabs = Child<QTabWidget>(page, "PageConfig");
        tabs->setCurrentWidget(Child<QWidget>(page, tab));
        QApplication::processEvents();
    }
};

// One action: what it waits for, how it is started (returning the page's work), and what the store
// holds of its result.
struct WaitCase {
    const char* name;
    // Takes the file or key as another station would; the function returned lets it go.
    std::function<std::function<void()>(ProgramWaits&)> hold;
    std::function<TPageWork*(ProgramWaits&, const std::string& value)> start;
    std::function<std::string()> stored;
    // What the store holds once the action is done ("fr": the value the action stored).
    std::string done = "fr";
};

// Another open of the file holds it for update, as another station's does.
std::function<std::function<void()>(ProgramWaits&)> HoldFile(std::string_view file, int recordSize) {
    return [file, recordSize](ProgramWaits&) -> std::function<void()> {
        auto other = std::make_shared<TRecordFile>();
        EXPECT_EQ(OpenRecordFileWrite(*other, file, recordSize), 0) << file;
        return [other] { (void)CloseRecordFile(*other); };
    };
}

std::string StoredCompany(const std::function<std::string(const TCompanyConfig&)>& field) {
    TCompanyConfig c;
    EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
    return field(c);
}

std::vector<WaitCase> Cases() {
    return {
        {"configuration tab", HoldFile(kCompanyFile, kCompanyConfigSize),
         [](ProgramWaits& t, const std::string& value) {
             admin::TConfiguration* page = t.Config();
             t.ShowConfigTab(page, "TabInternet");
             t.Child<QLineEdit>(page, "ConfigCentralSMPT")->setText(QString::fromStdString(value));
             t.Click(t.Child<QPushButton>(page, "InternetSaveButton"));
             return page->work();
         },
         [] { return StoredCompany([](const TCompanyConfig& c) { return c.SmtpServer.str(); }); }},
        {"service items", HoldFile(kInvoiceItemsFile, kInvoiceItemsFileSize),
         [](ProgramWaits& t, const std::string& value) {
             admin::TConfiguration* page = t.Config();
             t.ShowConfigTab(page, "TabdescFacture");
             t.Child<QTableWidget>(page, "ConfigServiceList")->item(0, 0)->setText(QString::fromStdString(value));
             t.Click(t.Child<QPushButton>(page, "ConfigServiceSaveButton"));
             return page->work();
         },
         [] {
             TInvoiceItems items;
             EXPECT_TRUE(ReadInvoiceItems(items));
             return items[0].Description.str();
         }},
        {"cities", HoldFile(kCityFile, kCityRecordSize),
         [](ProgramWaits& t, const std::string& value) {
             admin::TConfiguration* page = t.Config();
             t.ShowConfigTab(page, "TabVille");
             auto* tab = page->findChild<admin::TCitiesTab*>();
             tab->list()->setCurrentCell(0, 0);
             tab->field(0)->setText(QString::fromStdString(value));
             t.Click(tab->saveButton());
             return page->work();
         },
         [] {
             TCityRecord c;
             (void)ReadCity(c, 0);
             return c.CityName.str();
         }},
        {"language Ok", HoldFile(kCompanyFile, kCompanyConfigSize),
         [](ProgramWaits& t, const std::string& value) {
             admin::TConfiguration* page = t.Config();
             page->OpenLanguageDialog(true /*fromButton*/);
             admin::TLangueChoix* dialog = page->languageDialog();
             dialog->findChild<QRadioButton*>(value == "fr" ? "RadioButtonFra" : "RadioButtonAng")->setChecked(true);
             t.Click(dialog->okButton());
             return page->work();
         },
         [] { return StoredCompany([](const TCompanyConfig& c) { return c.LanguageCode == 2 ? "fr" : "other"; }); }},
        {"operators and rights", HoldFile(kSecurityFile, kSecurityRecordSize),
         [](ProgramWaits& t, const std::string& value) {
             t.Window().OpenModule(ModuleCode::Security);
             QApplication::processEvents();
             auto* page = t.Window().findChild<admin::TSecurite*>("Securite");
             auto* grid = t.Child<QTableWidget>(page, "SecuriteGestionOperateurList");
             grid->item(1, 1)->setText(QString::fromStdString(value));
             t.Click(t.Child<QPushButton>(page, "SecuriteGestionOperateurSaveButton"));
             return page->work();
         },
         [] {
             TSecurityRecord r;
             EXPECT_TRUE(ReadSecurityFile(r));
             return r.Operators[1].Name.str();
         }},
        {"backup options", HoldFile(kCompanyFile, kCompanyConfigSize),
         [](ProgramWaits& t, const std::string& value) {
             admin::Tbackup_opt* page = t.Program().backupPage();
             page->show();
             QApplication::processEvents();
             t.Child<QLineEdit>(page, "folderEdit")->setText(QString::fromStdString("/tmp/" + value));
             t.Click(t.Child<QPushButton>(page, "saveButton"));
             return page->work();
         },
         [] {
             return StoredCompany([](const TCompanyConfig& c) {
                 const std::string folder = c.BackupFolder.str();
                 return folder.rfind("/tmp/", 0) == 0 ? folder.substr(5) : folder;
             });
         }},
        {"invoice run (an account's key held)",
         [](ProgramWaits& t) -> std::function<void()> {
             t.KeyAsOther(kClientLockFile, "100");
             return [] {
                 platform::SetComputerName(std::string_view(test::kOtherStation));
                 ReleaseLock(kClientLockFile, "100");
                 platform::SetComputerName(std::string_view(test::kStation));
             };
         },
         [](ProgramWaits& t, const std::string&) {
             t.Window().OpenModule(ModuleCode::Billing);
             QApplication::processEvents();
             auto* page = t.Window().findChild<forms::TFacturation*>();
             forms::TBillingPageHooks hooks = page->hooks();
             hooks.askPrinter = [pdf = t.Root() + "/invoice.pdf"](QPrinter& printer) {
                 printer.setOutputFileName(QString::fromStdString(pdf));
                 return true;
             };
             page->SetHooks(hooks);
             page->findChild<QTabWidget*>("PageFacture")->setCurrentIndex(1);
             t.Click(t.Child<QPushButton>(page, "BillingPrintButton"));
             t.Click(t.Child<QPushButton>(page, "FactBillingPrintButton"));
             return page->findChild<TPageWork*>();
         },
         [] {
             TClientRecord r;
             int32_t recno = -1;
             Session nobody;
             LoadClient("100", recno, r, nobody);
             return std::to_string(r.PaymentsLeft);
         },
         "2"},
    };
}

TEST_F(ProgramWaits, AnActionWaitsForAHeldFileWhileTheProgramServesAlarms) {
    test::IntakeHarness harness;
    test::WriteAlarmStation(harness.config);
    // The files the rows hold exist, as on a station in use.
    ASSERT_TRUE(WriteInvoiceItems(TInvoiceItems{}).ok());
    TCityRecord city;
    ClearCity(city);
    city.CityName = "Riverside";
    int32_t at = -1;
    ASSERT_TRUE(WriteCity(city, -1, &at).ok());
    // An account the invoice run bills.
    TClientRecord client;
    ClearClient(client);
    client.LoadedFlag = 1;
    client.Account = "100";
    client.ClientName = "Client 100";
    client.BillingName = "Billing 100";
    client.PaymentsLeft = 3;
    client.Services[0].ServiceText = "Monitoring";
    client.Services[0].Price = 15.50;
    ASSERT_GE(test::SaveClientNumber(client), 0);
    ASSERT_NE(StartProgram(), nullptr);
    int alarms = 0;
    for (const WaitCase& c : Cases()) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cancel ? ", cancelled" : ", waited for"));
            const std::string before = c.stored();
            const std::string value = cancel ? "given-up" : "fr";
            const std::function<void()> release = c.hold(*this);
            const QString clock = window().clockPanel()->timeText();
            TPageWork* work = c.start(*this, cancel ? value : "fr");
            ASSERT_NE(work, nullptr);
            ASSERT_TRUE(work->Running()) << "the action waits for the file";
            QTRY_VERIFY_WITH_TIMEOUT(work->panel()->isVisible(), 10000);

            // The window goes on: its clock, its last events, the alarm screen.
            QTRY_VERIFY_WITH_TIMEOUT(window().clockPanel()->timeText() != clock, 15000);
            ++alarms;
            ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 10, alarms).stored, 1);
            auto* grid = window().findChild<QTableWidget*>("lastEventTable");
            ASSERT_NE(grid, nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(RowsNaming(*grid, "1234") >= alarms, 20000);
            EXPECT_EQ(c.stored(), before) << "nothing stored while the file is held";
            EXPECT_TRUE(work->Running());

            if (cancel) {
                Click(work->cancelButton());
                QTRY_VERIFY_WITH_TIMEOUT(!work->Running(), 10000);
                release();
                QTest::qWait(300);
                EXPECT_EQ(c.stored(), before) << "Cancel writes nothing";
            } else {
                release();
                QTRY_VERIFY_WITH_TIMEOUT(!work->Running(), 20000);
                EXPECT_EQ(c.stored(), c.done) << "stored once the file or key is free";
            }
        }
    }
}

} // namespace
} // namespace korv
