// The program keeps serving alarms while a page's save waits for a file another station holds:
// through korvane's own start, each action starts while another open holds its file for update (as
// another station's would); meanwhile the clock goes on, an alarm injected reaches the last events
// and the alarm screen takes it. Once the file is free the action's result is stored; with Cancel
// nothing is written.
#include "accounts/forms/Clients.h"
#include "admin/forms/Config.h"
#include "admin/forms/GesSecur.h"
#include "admin/forms/GroupTabs.h"
#include "admin/forms/LangueChoix.h"
#include "admin/forms/backup_option.h"
#include "console/NotePage.h"
#include "console/forms/AlarmAckBox.h"
#include "console/forms/AlarmDelayPanel.h"
#include "console/forms/AlarmNotePanel.h"
#include "console/forms/DateTimeUnit.h"
#include "console/forms/GesAlarm.h"
#include "console/forms/Password.h"
#include "history/PeriodLists.h"
#include "history/forms/historic.h"
#include "platform/Paths.h"
#include "reports/billing/InvoiceLayout.h"
#include "reports/forms/Facturation.h"
#include "reports/forms/InvoiceGenerator.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/config/Config.h"
#include "store/config/InvoiceItems.h"
#include "store/config/Security.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventSideFiles.h"
#include "store/events/EventStack.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/StackJournals.h"
#include "tests/util/StationChild.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/PageBoxAnswers.h"
#include "tests/util/program/ProgramFixture.h"
#include "tests/util/station/AlarmStation.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"
#include "ui/prompter/QtPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korv {
namespace {

using console::TPageWork;

// The account the dossier rows open: not the one whose alarms the rows inject.
constexpr char kDossierAccount[] = "5678";
// The accounts whose edits are saved at the question before the dossier is left or moves on.
constexpr char kLeftAccount[] = "5801";
constexpr char kMovedAccount[] = "5802";
// The designer's rows open the one layout and save it over the other.
constexpr char kOpenedLayout[] = "\\KORV\\OPENED.INV";
constexpr char kSavedLayout[] = "\\KORV\\SAVED.INV";

class ProgramWaits : public test::ProgramFixture {
public:
    // The alarm station and the files the rows hold, as on a station in use.
    void WriteStationFiles(const TCompanyConfig& config);
    console::TMKorvane& Window() { return window(); }
    app::MainProgram& Program() { return program(); }
    platform::ScriptedPrompter& Prompter() { return prompter_; }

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
    accounts::TSAccount* Accounts() { return window().findChild<accounts::TSAccount*>("SAccount"); }
    forms::TInvoiceGeneratorForm* Designer() { return window().findChild<forms::TInvoiceGeneratorForm*>(); }
    QAction* DesignerItem(const char* name) {
        QMenu* menu = Designer()->PopupMenu();
        QAction* item = menu->findChild<QAction*>(QLatin1String(name));
        for (QAction* a : menu->actions())
            if (!item && a->objectName() == QLatin1String(name))
                item = a;
        EXPECT_NE(item, nullptr) << name;
        return item;
    }
    // The dossier of `account` (opened by its number unless it is shown), `value` typed as its name.
    accounts::TSAccount* EditDossierName(const std::string& value, const char* account) {
        window().OpenModule(ModuleCode::Accounts);
        QApplication::processEvents();
        accounts::TSAccount* page = Accounts();
        if (page->dossierShown() && page->dossier().client().Account.str() != account)
            Child<QAction>(page, "popClientDossierSortirAction")->trigger();
        if (!page->dossierShown()) {
            auto* manage = Child<QTabWidget>(page, "gestionClientTabWidget");
            manage->setCurrentWidget(Child<QWidget>(page, "gcModifierTab"));
            Child<QLineEdit>(page, "searchNoLineEdit")->setText(account);
            Click(Child<QPushButton>(page, "clientModifierOkPushButton"));
            EXPECT_TRUE(page->dossierShown());
        }
        // Typed, as the dossier takes its edits.
        auto* name = Child<QLineEdit>(page, "editCliNomLineEdit");
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(value));
        return page;
    }
    // The same, and its Save.
    TPageWork* StartDossierSave(const std::string& value) {
        accounts::TSAccount* page = EditDossierName(value, kDossierAccount);
        Child<QAction>(page, "popClientDossierSaveAction")->trigger();
        return page->work();
    }
    // The same, and `item` (Esc, the next account), Yes at its save question.
    TPageWork* StartDossierSaveAtQuestion(const std::string& value, const char* account, const char* item) {
        accounts::TSAccount* page = EditDossierName(value, account);
        prompter_.QueueAnswer(platform::Prompter::Answer::Yes);
        Child<QAction>(page, item)->trigger();
        return page->work();
    }
    // The designer (F2 of the billing page) opens kOpenedLayout and saves it as kSavedLayout.
    TPageWork* StartDesignerSave() {
        window().OpenModule(ModuleCode::Billing);
        QApplication::processEvents();
        window().findChild<forms::TFacturation*>()->ShowDesigner();
        forms::TInvoiceGeneratorForm* designer = Designer();
        forms::TInvoiceDesignerHooks hooks = designer->hooks();
        hooks.askOpenName = [] { return platform::DataPath(kOpenedLayout); };
        hooks.askSaveName = [] { return platform::DataPath(kSavedLayout); };
        designer->SetHooks(hooks);
        EXPECT_TRUE(designer->OpenCommand());
        if (QAction* save = DesignerItem("GsaveInvoice"))
            save->trigger();
        return designer->work();
    }
    // The main window's alarm key (F1 of every page's menu): the alarm screen's automatic tab
    // takes the waiting alarm, its acknowledgement shows the account; the event is closed and the
    // screen left for the page again.
    void TakeAlarm(const char* account) {
        TakeOnScreen(account);
        if (HasFatalFailure())
            return;
        console::TGestionAlarme& a = *program().alarmScreen();
        ASSERT_TRUE(a.session().SaveAlarme()) << "the alarm taken is closed";
        ASSERT_TRUE(test::WaitUntil([&] { return !a.session().writing(); }, 20000)) << "its close never ended";
        window().LeaveAlarmScreen();
        QApplication::processEvents();
    }
    // The same up to the event on screen, its acknowledgement answered.
    void TakeOnScreen(const char* account) {
        console::TGestionAlarme& a = *program().alarmScreen();
        // An operator at another window of the program (the backup options) clicks the main window first.
        if (QWidget* active = QApplication::activeWindow(); active && active != &window() && active->isVisible()) {
            window().activateWindow();
            ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &window(); }, 10000));
        }
        QTest::keyClick(window().windowHandle(), Qt::Key_F1);
        QApplication::processEvents();
        ASSERT_EQ(window().frontPage(), &a) << "no alarm screen";
        auto* tabs = Child<QTabWidget>(&a, "pageAlarmeTabWidget");
        tabs->setCurrentWidget(Child<QWidget>(&a, "autoTab"));
        QPushButton* ack = nullptr;
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                ack = a.acknowledgementBox()->findChild<QPushButton*>(QStringLiteral("ackOkButton"));
                return ack && ack->isVisible();
            },
            20000))
            << "the alarm screen takes no alarm";
        Click(ack);
        ASSERT_TRUE(test::WaitUntil([&] { return a.session().state().eventOnScreen; }, 10000));
        EXPECT_EQ(a.session().state().client->Account.str(), account);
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
    // The action is also started and cancelled.
    bool cancel = true;
    // What the page's panel names while the action waits (empty: not looked at).
    std::vector<std::string> shown = {};
};

// Another open of the file holds it for update, as another station's does.
std::function<std::function<void()>(ProgramWaits&)> HoldFile(std::string_view file, int recordSize) {
    return [file, recordSize](ProgramWaits&) -> std::function<void()> {
        auto other = std::make_shared<TRecordFile>();
        EXPECT_EQ(OpenRecordFileWrite(*other, file, recordSize), 0) << file;
        return [other] { (void)CloseRecordFile(*other); };
    };
}

// Another station's process takes `key` of `lockFile` and gives it back when released, as its
// dossier or its own run would.
std::function<std::function<void()>(ProgramWaits&)> HoldKey(std::string_view lockFile, std::string key,
                                                            const std::function<void(ProgramWaits&)>& before = {}) {
    return [lockFile, key, before](ProgramWaits& t) -> std::function<void()> {
        if (before)
            before(t);
        auto other = std::make_shared<test::StationChild>();
        EXPECT_TRUE(other->Start(
            test::kOtherStation, [lockFile, key] { return AcquireLock(lockFile, key, TLockOwner::Station()); },
            [lockFile, key] {
                ReleaseLock(lockFile, key);
                return true;
            }))
            << key;
        return [other] { EXPECT_TRUE(other->Release()); };
    };
}

// The invoice run's account and where its printer writes.
constexpr char kBilledAccount[] = "700";
std::string InvoicePdf() {
    return platform::DataPath("INVOICES.PDF");
}

// What an invoice run leaves: the next number, the account's payments left, the journal's lines and
// whether a page went to the printer.
std::string StoredInvoiceRun() {
    TCompanyConfig c;
    EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
    TClientRecord r;
    int32_t recno = -1;
    LoadClient(kBilledAccount, recno, r, Session::Station());
    std::ifstream journal(platform::StationPath("INVOICE.TFT"), std::ios::binary);
    const std::string lines((std::istreambuf_iterator<char>(journal)), std::istreambuf_iterator<char>());
    return "number " + std::to_string(c.NextInvoiceNumber) + ", left " + std::to_string(r.PaymentsLeft) + ", journal " +
           std::to_string(std::count(lines.begin(), lines.end(), '\n')) +
           (std::filesystem::exists(InvoicePdf()) ? ", printed" : ", not printed");
}

// A month as the history page lists it, in the station's language.
QString MonthShown(std::string_view period) {
    return ui::StationText(FormatPeriodName(period, *CurrentLangue()));
}

history::THistorique* HistoryTab(ProgramWaits& t, const char* tab) {
    t.Window().OpenModule(ModuleCode::History);
    QApplication::processEvents();
    auto* page = t.Window().findChild<history::THistorique*>("Historique");
    auto* tabs = t.Child<QTabWidget>(page, "pageHistoricTabWidget");
    tabs->setCurrentWidget(t.Child<QWidget>(page, tab));
    QApplication::processEvents();
    return page;
}

std::string StoredCompany(const std::function<std::string(const TCompanyConfig&)>& field) {
    TCompanyConfig c;
    EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
    return field(c);
}

std::string StoredClientName(const char* account) {
    TClientRecord r;
    if (!ReadClientRecordOf(account, FindClientRecord(account), r, Session::Station()))
        return "unreadable";
    return r.ClientName.str();
}

std::string StoredLayout() {
    billing::TInvoiceLayout layout{};
    if (!billing::ReadInvoiceLayout(platform::DataPath(kSavedLayout), &layout).ok())
        return "unreadable";
    return layout == billing::DefaultInvoiceLayout() ? "fr" : "another layout";
}

std::vector<WaitCase> Cases() {
    return {
        {"configuration tab", HoldFile(kCompanyFile, kCompanyConfigSize),
         [](ProgramWaits& t, const std::string& value) {
             admin::TConfiguration* page = t.Config();
             t.ShowConfigTab(page, "TabInternet");
             t.Child<QLineEdit>(page, "sms_delay")->setText("30");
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
        {"installers", HoldFile(kInstallerFile, kInstallerRecordSize),
         [](ProgramWaits& t, const std::string& value) {
             admin::TConfiguration* page = t.Config();
             t.ShowConfigTab(page, "TabInstallateur");
             auto* tab = page->findChild<admin::TInstallersTab*>();
             tab->list()->setCurrentCell(0, 0);
             tab->field(0)->setText(QString::fromStdString(value));
             t.Click(tab->saveButton());
             return page->work();
         },
         [] {
             TInstallerRecord r;
             r.InstallerNumber = 0;
             ReadInstaller(r);
             return r.InstallerName.str();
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
        {"invoice run",
         HoldKey(kClientLockFile, kBilledAccount),
         [](ProgramWaits& t, const std::string&) -> TPageWork* {
             t.Window().OpenModule(ModuleCode::Billing);
             QApplication::processEvents();
             auto* page = t.Window().findChild<forms::TFacturation*>("Facturation");
             forms::TBillingPageHooks hooks = page->hooks();
             hooks.askPrinter = [](QPrinter& printer) {
                 printer.setOutputFileName(QString::fromStdString(InvoicePdf()));
                 return true;
             };
             hooks.openLayout = [](billing::TInvoiceLayout* layout, std::string* logo) {
                 *layout = billing::DefaultInvoiceLayout();
                 logo->clear();
                 return true;
             };
             page->SetHooks(hooks);
             t.Child<QLineEdit>(page, "FactClientDe")->setText(kBilledAccount);
             t.Child<QLineEdit>(page, "FactClientA")->setText(kBilledAccount);
             t.Child<QTabWidget>(page, "PageFacture")->setCurrentIndex(1);
             t.Click(t.Child<QPushButton>(page, "BillingPrintButton"));
             t.Child<QCheckBox>(page, "Exportation")->setChecked(true);
             t.Click(t.Child<QPushButton>(page, "FactBillingPrintButton"));
             return page->work();
         },
         StoredInvoiceRun,
         "number 5002, left 2, journal 1, printed",
         true,
         {"\"700\"", "CLIENT.LCK", test::kOtherStation}},
        {"history month delete",
         [](ProgramWaits& t) {
             // The tab is filled before another station holds the list of months.
             HistoryTab(t, "tabEffacerTab");
             return HoldFile(kPeriodIndexFile, kListRecordSize)(t);
         },
         [](ProgramWaits& t, const std::string&) -> TPageWork* {
             history::THistorique* page = HistoryTab(t, "tabEffacerTab");
             auto* months = t.Child<QComboBox>(page, "listeEvtMonthComboBox");
             months->setCurrentIndex(months->findText(MonthShown("200601")));
             t.Prompter().QueueAnswer(platform::Prompter::Answer::Yes);
             t.Click(t.Child<QPushButton>(page, "delPeriodDeletePushButton"));
             return page->work();
         },
         [] { return std::string(std::filesystem::exists(platform::DataPath("200601.EVT")) ? "kept" : "deleted"); },
         "deleted",
         true,
         {"PERIOD.INX"}},
        {"history reindex",
         HoldKey(kGeneralLockFile, std::string(kLockKeyReindex)),
         [](ProgramWaits& t, const std::string&) -> TPageWork* {
             history::THistorique* page = HistoryTab(t, "tabSheetIndexTab");
             auto* months = t.Child<QComboBox>(page, "eventsMonComboBox");
             const int february = months->findText(MonthShown("200602"));
             t.Prompter().QueueAnswer(platform::Prompter::Answer::Yes);
             months->setCurrentIndex(february);
             emit months->activated(february);
             QApplication::processEvents();
             return page->work();
         },
         [] {
             return std::string(std::filesystem::exists(platform::DataPath(PeriodFileName("200602", kEventIndexFile)))
                                    ? "indexed"
                                    : "not indexed");
         },
         "indexed",
         true,
         {test::kOtherStation}},
        {"groups", HoldFile("\\KORV\\NORTH.GRG", 1),
         [](ProgramWaits& t, const std::string& value) {
             admin::TConfiguration* page = t.Config();
             t.ShowConfigTab(page, "TabGroupe");
             auto* tab = page->findChild<admin::TGroupsTab*>();
             tab->list()->selectRow(0);
             tab->sheets()->setCurrentIndex(1);
             tab->description()->setText(QString::fromStdString(value));
             t.Click(tab->descriptionSave());
             return page->work();
         },
         [] { return ReadGroupDescription("NORTH"); }},
        {"account dossier save", HoldFile(kClientDataFile, kClientRecordSize),
         [](ProgramWaits& t, const std::string& value) { return t.StartDossierSave(value); },
         [] { return StoredClientName(kDossierAccount); }},
        {"account dossier, Yes at Esc", HoldFile(kClientDataFile, kClientRecordSize),
         [](ProgramWaits& t, const std::string& value) {
             return t.StartDossierSaveAtQuestion(value, kLeftAccount, "popClientDossierSortirAction");
         },
         [] { return StoredClientName(kLeftAccount); }},
        {"account dossier, Yes at the next account", HoldFile(kClientDataFile, kClientRecordSize),
         [](ProgramWaits& t, const std::string& value) {
             return t.StartDossierSaveAtQuestion(value, kMovedAccount, "popClientDossierClientSuivantAction");
         },
         [] { return StoredClientName(kMovedAccount); }},
        {"invoice designer save", HoldFile(kSavedLayout, 1),
         [](ProgramWaits& t, const std::string&) { return t.StartDesignerSave(); }, StoredLayout},
    };
}

void ProgramWaits::WriteStationFiles(const TCompanyConfig& config) {
    test::WriteAlarmStation(config);
    ASSERT_TRUE(WriteInvoiceItems(TInvoiceItems{}).ok());
    TCityRecord city;
    ClearCity(city);
    city.CityName = "Riverside";
    int32_t at = -1;
    ASSERT_TRUE(WriteCity(city, -1, &at).ok());
    TInstallerRecord installer;
    ClearInstaller(installer);
    installer.InstallerNumber = 0;
    installer.InstallerName = "North Alarms";
    ASSERT_TRUE(WriteInstaller(installer, false /*erase*/).ok());
    // An account billed at each run, and the next invoice's number.
    TClientRecord billed;
    ClearClient(billed);
    billed.LoadedFlag = 1;
    billed.Account = kBilledAccount;
    billed.ClientName = "Client 700";
    billed.PaymentsLeft = 3;
    billed.Services[0].ServiceText = "Monitoring";
    billed.Services[0].Price = 15.50;
    ASSERT_GE(test::SaveClientNumber(billed), 0);
    for (const char* account : {kLeftAccount, kMovedAccount}) {
        TClientRecord r;
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = account;
        r.ClientName = std::string("Client ") + account;
        ASSERT_GE(test::SaveClientNumber(r), 0);
    }
    TCompanyConfig company;
    (void)ReadCompanyConfig(kCompanyFile, &company); // the defaults when there is none yet
    company.NextInvoiceNumber = 5001;
    WriteConfig(company);
    // Months of history before this one: January can be deleted, February has lost its index.
    for (uint16_t month = 1; month <= 5; ++month) {
        TEventRecord e = Event(0, "1234", "    130 > Burglary", 1, 9, 0, 0);
        e.date = TDateRec{2006, month, 3, static_cast<uint16_t>(DayOfWeek(2006, month, 3))};
        int32_t number = -1;
        ASSERT_TRUE(WriteEvent(e, TCommentBlock{}, "1234", number).ok());
    }
    std::filesystem::remove(platform::DataPath(PeriodFileName("200602", kEventIndexFile)));
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(WriteGroupDescription("NORTH", "Northern sector").ok());
    ASSERT_TRUE(billing::WriteInvoiceLayout(platform::DataPath(kOpenedLayout), billing::DefaultInvoiceLayout()).ok());
    ASSERT_TRUE(billing::WriteLogoCompanion(platform::DataPath(kOpenedLayout), "").ok());
    ASSERT_TRUE(billing::WriteInvoiceLayout(platform::DataPath(kSavedLayout), billing::TInvoiceLayout{}).ok());
}

TEST_F(ProgramWaits, AnActionWaitsForAHeldFileWhileTheProgramServesAlarms) {
    test::IntakeHarness harness;
    ASSERT_NO_FATAL_FAILURE(WriteStationFiles(harness.config));
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    int alarms = 0;
    const std::vector<WaitCase> cases = Cases();
    for (const WaitCase& c : cases) {
        for (const bool cancel : {true, false}) {
            if (cancel && !c.cancel)
                continue;
            SCOPED_TRACE(std::string(c.name) + (cancel ? ", cancelled" : ", waited for"));
            const std::string before = c.stored();
            const std::string value = cancel ? "given-up" : "fr";
            const std::function<void()> release = c.hold(*this);
            const QString clock = window().clockPanel()->timeText();
            TPageWork* work = c.start(*this, cancel ? value : "fr");
            ASSERT_NE(work, nullptr);
            ASSERT_TRUE(work->Running()) << "the action waits for the file; said: "
                                         << (prompter_.texts.empty() ? std::string() : prompter_.texts.back());
            ASSERT_TRUE(test::WaitUntil([&] { return work->panel()->isVisible(); }, 10000))
                << (prompter_.texts.empty() ? std::string() : prompter_.texts.back());
            // The panel names what is waited for, and who holds it.
            for (const std::string& part : c.shown)
                EXPECT_TRUE(test::WaitUntil(
                    [&] { return work->label()->text().toStdString().find(part) != std::string::npos; }, 10000))
                    << part << " in " << work->label()->text().toStdString();

            // The window goes on: its clock, its last events, the alarm screen.
            // The station's clock moves on a minute; the window's clock tick shows it.
            clock_.AdvanceSeconds(61);
            ASSERT_TRUE(test::WaitUntil([&] { return window().clockPanel()->timeText() != clock; }, 15000));
            ++alarms;
            ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 10, alarms).stored, 1);
            auto* grid = window().findChild<QTableWidget*>("lastEventTable");
            ASSERT_NE(grid, nullptr);
            ASSERT_TRUE(test::WaitUntil([&] { return RowsNaming(*grid, "1234") >= alarms; }, 20000));
            TakeAlarm("1234");
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(work->panel()->isVisible()) << "the page is back with its wait";
            EXPECT_EQ(c.stored(), before) << "nothing stored while the file is held";
            EXPECT_TRUE(work->Running());

            if (cancel) {
                Click(work->cancelButton());
                // Not running once the job's thread has ended: nothing of it is left to write, before
                // the release or after it.
                ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 10000));
                EXPECT_EQ(c.stored(), before) << "Cancel writes nothing";
                release();
                EXPECT_EQ(c.stored(), before) << "Cancel writes nothing, the file free again";
            } else {
                release();
                ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 20000));
                EXPECT_EQ(c.stored(), c.done) << "stored once the file or key is free";
            }
        }
    }
}

// While a save waits, its page keeps it: the page's own Save starts no second one, its Esc neither
// drops nor leaves it, another module shown meanwhile does not stop it; once the file is free the
// result is stored and the page still shows what it saved.
TEST_F(ProgramWaits, AWaitingSaveIsNeitherDoubledNorDroppedByThePage) {
    test::IntakeHarness harness;
    ASSERT_NO_FATAL_FAILURE(WriteStationFiles(harness.config));
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    struct PageCase {
        const char* name;
        std::function<std::function<void()>(ProgramWaits&)> hold;
        std::function<TPageWork*(ProgramWaits&)> start;
        // The page's Save and its Esc, as their menu items do them.
        std::function<void(ProgramWaits&)> save, leave;
        std::function<bool(ProgramWaits&)> shown;
        std::function<std::string()> stored;
        // Once saved, the page holds what it saved as saved.
        std::function<bool(ProgramWaits&)> kept;
    };
    const PageCase cases[] = {
        {"account dossier", HoldFile(kClientDataFile, kClientRecordSize),
         [](ProgramWaits& t) { return t.StartDossierSave("fr"); },
         [](ProgramWaits& t) { t.Child<QAction>(t.Accounts(), "popClientDossierSaveAction")->trigger(); },
         [](ProgramWaits& t) { t.Child<QAction>(t.Accounts(), "popClientDossierSortirAction")->trigger(); },
         [](ProgramWaits& t) { return t.Accounts()->dossierShown(); }, [] { return StoredClientName(kDossierAccount); },
         [](ProgramWaits& t) {
             t.Window().OpenModule(ModuleCode::Accounts);
             QApplication::processEvents();
             return t.Accounts()->dossierShown() && !t.Accounts()->dossier().Modified();
         }},
        {"invoice designer", HoldFile(kSavedLayout, 1), [](ProgramWaits& t) { return t.StartDesignerSave(); },
         [](ProgramWaits& t) { t.DesignerItem("GsaveInvoice")->trigger(); },
         [](ProgramWaits& t) { t.DesignerItem("GExit")->trigger(); },
         [](ProgramWaits& t) { return t.Designer()->isVisible(); }, StoredLayout,
         [](ProgramWaits& t) { return t.Designer()->design().fileName() == platform::DataPath(kSavedLayout); }},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.stored();
        const std::function<void()> release = c.hold(*this);
        TPageWork* work = c.start(*this);
        ASSERT_NE(work, nullptr);
        ASSERT_TRUE(work->Running());
        ASSERT_TRUE(test::WaitUntil([&] { return work->panel()->isVisible(); }, 10000));
        prompter_.texts.clear();
        c.save(*this);
        c.leave(*this);
        EXPECT_TRUE(c.shown(*this)) << "Esc left the page while its save waits";
        EXPECT_TRUE(work->Running());
        EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
        window().OpenModule(ModuleCode::Configuration);
        QApplication::processEvents();
        EXPECT_EQ(c.stored(), before) << "nothing stored while the file is held";
        release();
        ASSERT_TRUE(test::WaitUntil([&] { return !work->Running(); }, 20000));
        EXPECT_EQ(c.stored(), "fr");
        EXPECT_TRUE(c.kept(*this)) << "the page holds what it saved";
        EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    }
}

// --- The alarm screen's writes ---

// What another station does meanwhile: it holds the month's file the write goes to for update, or it
// reindexes (its key "15" taken and its progress file held at 40 of 70).
struct AlarmHold {
    const char* name;
    // Takes the hold on the data file `name`; the function returned lets it go.
    std::function<std::function<void()>(const std::string& name)> hold;
    // What the screen's panel names while its write waits (besides the file held).
    std::vector<std::string> shown;
    bool fileHeld = false;
    // The panel's bar shows the reindex's progress (the 40 of 70 it has reached, or beyond).
    bool progress = false;
};

std::string TodaysPeriod() {
    TDateRec today;
    ReadLocalDate(today);
    return MakePeriodName(today);
}

std::vector<AlarmHold> AlarmHolds() {
    return {
        {"the month's file held",
         [](const std::string& name) -> std::function<void()> {
             // By another station's process: a process of this program forked meanwhile (the station
             // that takes the second alarm) would keep an open of this one's.
             auto other = std::make_shared<test::StationChild>();
             static TRecordFile held; // the child's
             EXPECT_TRUE(other->Start(
                 test::kOtherStation, [name] { return OpenRecordFileWrite(held, name, 1) == 0; },
                 [] { return CloseRecordFile(held) == 0; }));
             return [other] { EXPECT_TRUE(other->Release()); };
         },
         {},
         true},
        {"another station reindexes",
         [](const std::string&) -> std::function<void()> {
             auto other = std::make_shared<test::StationChild>();
             static TRecordFile progress; // the child's, held for update while it reindexes
             EXPECT_TRUE(other->Start(
                 test::kOtherStation,
                 [] {
                     const uint8_t position = 40;
                     return AcquireLock(kGeneralLockFile, kLockKeyReindex, TLockOwner::Station()) &&
                            OpenOrCreateRecordFileWrite(progress, kProgressLockFile, 1) == 0 &&
                            progress.WriteAt(0, &position);
                 },
                 [] {
                     // As a reindex ends: the key first, then its progress file.
                     ReleaseLock(kGeneralLockFile, kLockKeyReindex);
                     (void)CloseRecordFile(progress);
                     std::filesystem::remove(platform::DataPath(kProgressLockFile));
                     return true;
                 }));
             return [other] { EXPECT_TRUE(other->Release()); };
         },
         {"Waiting for the reindex run by ", test::kOtherStation},
         false,
         true},
    };
}

// What one write leaves of the event it worked on (1234's burglary, its comment typed first).
struct AlarmStored {
    int actions = 0;       // operator actions logged for it by the write
    int comments = 0;      // comment blocks the month gained
    std::string comment;   // the first line of its stored comment
    int events = 0;        // events the month gained
    int pending = 0;       // times the pending box holds it
    bool followUp = false; // the account's follow-up file
    bool locked = false;   // its account's key still held
};

// Whether an entry of `lockFile` carries `key` (whoever's: the table is only read).
bool KeyInTable(std::string_view lockFile, const std::string& key) {
    std::vector<TLockEntry> entries;
    ReadLockTable(lockFile, &entries);
    return std::any_of(entries.begin(), entries.end(), [&](const TLockEntry& e) { return e.key == key; });
}

int ActionsOf(const std::string& period, int32_t number) {
    std::vector<TActionRecord> actions(1);
    int count = 0;
    (void)FindEventActions(actions, period, number, count);
    return count;
}

AlarmStored ReadAlarmStored(const std::string& period, int32_t number, int32_t clientRecord, int64_t commentsBefore,
                            int64_t eventsBefore, int actionsBefore) {
    AlarmStored r;
    r.actions = ActionsOf(period, number) - actionsBefore;
    int64_t size = 0;
    if (platform::StatFile(platform::DataPath(PeriodFileName(period, kCommentFile)), &size) == 0)
        r.comments = static_cast<int>(size / kCommentBlockSize - commentsBefore);
    if (platform::StatFile(platform::DataPath(PeriodFileName(period, kEventFile)), &size) == 0)
        r.events = static_cast<int>(size / kEventRecordSize - eventsBefore);
    TEventRecord e;
    if (ReadEvent(period, e, number)) {
        TCommentBlock c;
        ReadComment(c, period, e.commentRecord);
        r.comment = c.lines[0].str();
    }
    TPendingBox box;
    if (ReadPendingBox(box, kPendingBoxKind).ok())
        for (int i = 0; i < box.Count(); ++i)
            r.pending += box.items[static_cast<size_t>(i)].eventNumber == number;
    TTimeRec time;
    TDateRec date;
    TEventStackEntry entry;
    r.followUp = ReadFollowUpFile("1234", time, date, kFollowUpExtension, entry);
    r.locked = KeyInTable(kEventLockFile, EventStackKey(clientRecord));
    return r;
}

int64_t RecordsOf(const std::string& period, std::string_view file, int recordSize) {
    int64_t size = 0;
    return platform::StatFile(platform::DataPath(PeriodFileName(period, file)), &size) == 0 ? size / recordSize : 0;
}

// One write of the alarm screen, started on 1234's event as an operator starts it, and what it leaves.
struct AlarmWrite {
    const char* name;
    // The month's file it writes the event's part to, first.
    std::string_view file;
    // What the operator did before the hold (none: the event taken and its comment typed), and the
    // command that starts the write.
    std::function<void(ProgramWaits&, console::TGestionAlarme&)> prepare;
    std::function<void(ProgramWaits&, console::TGestionAlarme&)> start;
    AlarmStored done;
    // The event is still on screen after the write (its key held).
    bool onScreen = false;
    // A manual alarm: made on the manual page (no event on screen before), shown once stored.
    bool manual = false;
    // The file held, when it is not the month's `file` (a data name; `file` is its name as shown).
    std::string held = {};
    // The holds it waits for: a file another station holds, another station's reindex.
    bool waitsForFile = true;
    bool waitsForReindex = true;
    // What else the write left, looked at after the release.
    std::function<void(ProgramWaits&, console::TGestionAlarme&)> check = {};
};

// The manual page's create tab with the corner store found (one coded partition).
void FindCornerStore(ProgramWaits& t, console::TGestionAlarme& a) {
    auto* number = t.Child<QLineEdit>(&a, "gaCliNoLineEdit");
    number->setFocus();
    QTest::keyClicks(number, "42");
    QTest::keyClick(number, Qt::Key_Return);
    // The accounts are read on the screen's page job.
    ASSERT_TRUE(test::WaitUntil([&] { return !a.work()->Running(); }, 20000)) << "the search never ended";
}

constexpr char kTypedNote[] = "New code for the owner";

constexpr char kTypedComment[] = "Smoke seen from the street";

std::vector<AlarmWrite> AlarmWrites() {
    return {
        {"close by the closing row",
         kEventFile,
         {},
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             t.Child<QAction>(&a, "saveAction")->trigger();
             auto* grid = t.Child<QTableWidget>(&a, "procedureTableWidget");
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_Return);
             t.Click(t.Child<QPushButton>(&a, "rowCommentOkButton"));
         },
         {1, 1, kTypedComment, 0, 0, false, false}},
        {"park by F2",
         kEventFile,
         {},
         [](ProgramWaits& t, console::TGestionAlarme& a) { t.Child<QAction>(&a, "pendingAction")->trigger(); },
         {1, 1, kTypedComment, 0, 1, false, false}},
        {"park by Esc",
         kEventFile,
         {},
         [](ProgramWaits& t, console::TGestionAlarme& a) { t.Child<QAction>(&a, "autoExitAction")->trigger(); },
         {1, 1, kTypedComment, 0, 1, false, false}},
        {"follow-up",
         kEventFile,
         {},
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             t.Child<QAction>(&a, "delayFollowUpAction")->trigger();
             ASSERT_TRUE(a.delayPanel()->isVisible());
             QTest::mouseClick(t.Child<QToolButton>(&a, "delayMinuteStepperUpButton"), Qt::LeftButton);
             t.Click(a.delayPanel()->okButton());
         },
         {1, 1, kTypedComment, 0, 0, true, false}},
        {"a row's action",
         kActionFile,
         {},
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             auto* grid = t.Child<QTableWidget>(&a, "procedureTableWidget");
             grid->setCurrentCell(1, 0);
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_Return);
             QTest::keyClicks(t.Child<QLineEdit>(&a, "rowCommentLineEdit"), "patrol 12 sent");
             t.Click(t.Child<QPushButton>(&a, "rowCommentOkButton"));
         },
         {1, 0, "", 0, 0, false, true},
         true},
        {"manual alarm",
         kEventFile,
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             // The corner store found, its special event chosen.
             FindCornerStore(t, a);
             t.Child<QRadioButton>(&a, "radioEvtSpecialRadioButton")->click();
         },
         [](ProgramWaits& t, console::TGestionAlarme& a) { t.Click(t.Child<QPushButton>(&a, "createButton")); },
         {0, 0, "", 1, 0, false, false},
         true,
         true},
        {"the delay panel's Delete",
         "1234.R0",
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             // The partition's closing delay, shown on F6.
             TEventStackEntry marker;
             marker.eventNumber = -1;
             marker.delay = -1;
             TDateRec today;
             ReadLocalDate(today);
             ASSERT_TRUE(
                 WriteFollowUpFile("1234", TTimeRec{23, 0, 0, 0}, today, ClosingDelayExtension(0), marker).ok());
             t.Child<QAction>(&a, "delayFollowUpAction")->trigger();
             ASSERT_TRUE(a.delayPanel()->isVisible());
             ASSERT_TRUE(a.delayPanel()->deleteButton()->isEnabled());
         },
         [](ProgramWaits& t, console::TGestionAlarme& a) { t.Click(a.delayPanel()->deleteButton()); },
         {0, 0, "", 0, 0, false, true},
         true,
         false,
         "\\KORV\\1234.R0",
         true,
         false,
         [](ProgramWaits&, console::TGestionAlarme& a) {
             EXPECT_FALSE(std::filesystem::exists(platform::DataPath("\\KORV\\1234.R0"))) << "the delay stays";
             EXPECT_FALSE(a.delayPanel()->deleteButton()->isEnabled());
         }},
        {"the account note's save",
         "42.BNC",
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             // The corner store's note, there already, opened on F10 and typed anew.
             TClientNote note{};
             note.Lines[0] = "Old code";
             TDateRec today;
             ReadLocalDate(today);
             ASSERT_TRUE(WriteClientNote("42", note, DefaultNoteEndDate(today), "Chief").ok());
             FindCornerStore(t, a);
             t.Child<QAction>(&a, "manualMemoAction")->trigger();
             ASSERT_TRUE(a.notePanel()->isVisible());
             a.notePanel()->memo()->clear();
             QTest::keyClicks(a.notePanel()->memo(), kTypedNote);
         },
         [](ProgramWaits& t, console::TGestionAlarme& a) { t.Child<QAction>(&a, "noteSaveAction")->trigger(); },
         {0, 0, "", 0, 0, false, false},
         false,
         true,
         "\\KORV\\42.BNC",
         true,
         false,
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             TClientNote note{};
             TDateRec end;
             ASSERT_TRUE(ReadClientNote("42", note, end));
             EXPECT_EQ(note.Lines[0].str(), kTypedNote);
             EXPECT_EQ(a.notePanel()->memo()->toPlainText().toStdString(), kTypedNote);
             t.Child<QAction>(&a, "noteExitAction")->trigger();
             // The manual alarms of the corner store would show it.
             (void)EraseAccountFile("42", kClientNoteExtension);
         }},
        {"finding an account on the create tab",
         "",
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             QTest::keyClicks(t.Child<QLineEdit>(&a, "gaCliNoLineEdit"), "42");
         },
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             auto* number = t.Child<QLineEdit>(&a, "gaCliNoLineEdit");
             number->setFocus();
             QTest::keyClick(number, Qt::Key_Return);
         },
         {0, 0, "", 0, 0, false, false},
         false,
         true,
         "",
         false,
         true,
         [](ProgramWaits& t, console::TGestionAlarme& a) {
             EXPECT_EQ(t.Child<QLineEdit>(&a, "gaCliNomLineEdit")->text().toStdString(), "Corner Store");
         }},
    };
}

// Each write of the alarm screen while another station holds the month's events or reindexes: the
// write waits off the window's thread and the screen says for what; the event stays locked and the
// screen takes nothing more; the main window's clock goes on, a second alarm that waited before
// stays counted (charted, sounded) until another station takes it meanwhile; after the release the
// write is stored once.
TEST_F(ProgramWaits, TheAlarmScreensWritesWaitWhileTheProgramServesAlarms) {
    test::IntakeHarness harness;
    ASSERT_NO_FATAL_FAILURE(WriteStationFiles(harness.config));
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    console::TGestionAlarme& a = *program().alarmScreen();
    int minute = 0;
    const std::vector<AlarmWrite> writes = AlarmWrites();
    for (const AlarmHold& h : AlarmHolds()) {
        for (const AlarmWrite& c : writes) {
            if (!(h.fileHeld ? c.waitsForFile : c.waitsForReindex))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + h.name);
            ++minute;
            int32_t number = -1;
            int32_t clientRecord = -1;
            if (c.manual) {
                QTest::keyClick(window().windowHandle(), Qt::Key_F1);
                QApplication::processEvents();
                ASSERT_EQ(window().frontPage(), &a);
                auto* pages = Child<QTabWidget>(&a, "pageManuelTabWidget");
                pages->setCurrentWidget(Child<QWidget>(&a, "createTab"));
                c.prepare(*this, a);
            } else {
                ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 11, minute).stored, 1);
                ASSERT_NO_FATAL_FAILURE(TakeOnScreen("1234"));
                number = a.session().state().eventNumber;
                clientRecord = a.session().state().clientRecordNumber;
                auto* memo = Child<QPlainTextEdit>(&a, "commentPlainTextEdit");
                memo->setFocus();
                QTest::keyClicks(memo, kTypedComment);
                if (c.prepare) {
                    ASSERT_NO_FATAL_FAILURE(c.prepare(*this, a));
                }
            }
            if (HasFatalFailure())
                return;
            // The second alarm waits on the stack before the hold: counted in the priority-2 bar.
            ASSERT_EQ(test::InjectAt(harness.context, "5678 E130", 11, minute, 30).stored, 1);
            MainWindowModel& model = window().model();
            window().MajPriorityChart();
            ASSERT_EQ(model.priorityCounts()[1], 1);
            ASSERT_TRUE(model.eventsWaiting()) << "the waiting-alarm sound stays silent";
            const std::string period = TodaysPeriod();
            const int64_t comments = RecordsOf(period, kCommentFile, kCommentBlockSize);
            const int64_t events = RecordsOf(period, kEventFile, kEventRecordSize);
            const int actions = ActionsOf(period, number);
            prompter_.texts.clear();

            const std::function<void()> release =
                h.hold(c.held.empty() ? PeriodFileName(TodaysPeriod(), c.file) : c.held);
            c.start(*this, a);
            if (HasFatalFailure())
                return;
            TPageWork* work = a.work();
            ASSERT_TRUE(work->Running()) << "the write did not wait; said: "
                                         << (prompter_.texts.empty() ? std::string() : prompter_.texts.back());
            ASSERT_TRUE(test::WaitUntil([&] { return work->panel()->isVisible(); }, 10000));
            std::vector<std::string> shown = h.shown;
            if (h.fileHeld)
                shown.emplace_back(c.file);
            for (const std::string& part : shown)
                EXPECT_TRUE(test::WaitUntil(
                    [&] { return work->label()->text().toStdString().find(part) != std::string::npos; }, 10000))
                    << part << " in " << work->label()->text().toStdString();
            EXPECT_FALSE(work->cancelButton()->isVisible()) << "a Cancel the screen's writes do not have";
            if (h.progress) {
                EXPECT_TRUE(test::WaitUntil(
                    [&] { return work->progressBar()->isVisible() && work->progressBar()->value() >= 40; }, 10000))
                    << "the reindex's progress is not shown";
            }
            // The close's wait, for each hold.
            if (&c == &writes.front()) {
                QDir().mkpath(KORV_SCREENSHOT_DIR);
                const QString shot = QStringLiteral(KORV_SCREENSHOT_DIR "/alarm-screen-write-waits-%1.png")
                                         .arg(h.fileHeld ? QStringLiteral("file") : QStringLiteral("reindex"));
                EXPECT_TRUE(window().grab().save(shot));
            }

            // The window goes on: its clock moves, the second alarm is counted and sounded; the screen
            // keeps the event, locked, and takes nothing more.
            const QString clock = window().clockPanel()->timeText();
            clock_.AdvanceSeconds(61);
            EXPECT_TRUE(test::WaitUntil([&] { return window().clockPanel()->timeText() != clock; }, 15000))
                << "the clock stood still";
            window().MajPriorityChart();
            EXPECT_EQ(model.priorityCounts()[1], 1);
            EXPECT_TRUE(model.eventsWaiting());
            if (!c.manual) {
                EXPECT_TRUE(a.session().state().eventOnScreen);
                EXPECT_EQ(a.session().state().eventNumber, number);
                EXPECT_TRUE(KeyInTable(kEventLockFile, EventStackKey(clientRecord))) << "the account is free meanwhile";
                EXPECT_FALSE(Child<QAction>(&a, "saveAction")->isEnabled()) << "a second write can start";
            }
            // Another station takes the second alarm meanwhile; the window's refresh sees it gone.
            test::StationChild other;
            ASSERT_TRUE(other.Start(test::kOtherStation, [] {
                TEventRecord e;
                TClientRecord client;
                int32_t n = -1, recno = -1;
                return TakeNextEvent(e, client, n, recno, Session::Station()) && e.account.str() == "5678";
            })) << "another station could not take the waiting alarm";
            EXPECT_TRUE(test::WaitUntil([&] { return model.priorityCounts()[1] == 0; }, 20000))
                << "the chart still counts the alarm another station took";
            EXPECT_TRUE(work->Running());
            EXPECT_EQ(RecordsOf(period, kCommentFile, kCommentBlockSize), comments) << "written while held";

            release();
            ASSERT_TRUE(test::WaitUntil([&] { return !work->Running() && !a.session().writing(); }, 30000))
                << "the write never ended after the release";
            other.Kill();
            if (c.manual && c.done.events > 0)
                number = a.session().state().eventNumber; // the alarm made
            const AlarmStored stored = ReadAlarmStored(period, number, clientRecord, comments, events, actions);
            EXPECT_EQ(stored.actions, c.done.actions);
            EXPECT_EQ(stored.comments, c.done.comments);
            EXPECT_EQ(stored.comment, c.done.comment);
            EXPECT_EQ(stored.events, c.done.events);
            EXPECT_EQ(stored.pending, c.done.pending);
            EXPECT_EQ(stored.followUp, c.done.followUp);
            EXPECT_EQ(stored.locked, c.done.locked);
            EXPECT_EQ(a.session().state().eventOnScreen, c.onScreen);
            EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
            if (c.check)
                c.check(*this, a);

            // The next row starts afresh: the event closed, the follow-up and the box emptied.
            if (a.session().state().eventOnScreen) {
                ASSERT_TRUE(a.session().SaveAlarme());
                ASSERT_TRUE(test::WaitUntil([&] { return !a.session().writing(); }, 20000));
            }
            (void)EraseAccountFile("1234", kFollowUpExtension);
            ASSERT_TRUE(WritePendingBox(TPendingBox{}, kPendingBoxKind).ok());
            window().LeaveAlarmScreen();
            QApplication::processEvents();
        }
    }
}

// The stack entries of event `number` of this month.
int StackedTimes(int32_t number) {
    TEventStack stack;
    int times = 0;
    if (ReadEventStack(stack))
        for (const TEventStackEntry& e : stack.entries)
            times += !e.IsFree() && e.eventNumber == number && StackEntryPeriod(e) == TodaysPeriod();
    return times;
}

// The program told to end (a termination signal, the session's end) while a write of the alarm screen
// waits for a file another station holds: the write is given up, nothing of it stored, and the event
// goes back to the stack once, with the comment when its file is free; the account's key is free,
// no box, no follow-up, no action holds it. After the release another station takes it, once.
TEST_F(ProgramWaits, TheProgramsEndWhileAnAlarmScreenWriteWaitsPutsTheAlarmBackOnce) {
    test::IntakeHarness harness;
    ASSERT_NO_FATAL_FAILURE(WriteStationFiles(harness.config));
    int minute = 0;
    for (const AlarmWrite& c : AlarmWrites()) {
        if (c.manual || !c.waitsForFile)
            continue;
        SCOPED_TRACE(c.name);
        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_TRUE(LogIn());
        console::TGestionAlarme& a = *program().alarmScreen();
        ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 12, ++minute).stored, 1);
        ASSERT_NO_FATAL_FAILURE(TakeOnScreen("1234"));
        const int32_t number = a.session().state().eventNumber;
        const int32_t clientRecord = a.session().state().clientRecordNumber;
        auto* memo = Child<QPlainTextEdit>(&a, "commentPlainTextEdit");
        memo->setFocus();
        QTest::keyClicks(memo, kTypedComment);
        if (c.prepare) {
            ASSERT_NO_FATAL_FAILURE(c.prepare(*this, a));
        }
        const std::string period = TodaysPeriod();
        const int64_t comments = RecordsOf(period, kCommentFile, kCommentBlockSize);
        const int64_t events = RecordsOf(period, kEventFile, kEventRecordSize);
        const int actions = ActionsOf(period, number);
        const std::string held = c.held.empty() ? PeriodFileName(period, c.file) : c.held;
        const std::function<void()> release = AlarmHolds().front().hold(held);
        c.start(*this, a);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(a.work()->Running());
        ASSERT_TRUE(test::WaitUntil([&] { return a.work()->panel()->isVisible(); }, 10000));
        if (c.file == kActionFile) {
            // The panel names the row's action by the row (who is called), not by its button.
            const std::string row = a.session().state().procedure.rows.at(1).label + ": ";
            EXPECT_TRUE(
                test::WaitUntil([&] { return a.work()->label()->text().toStdString().rfind(row, 0) == 0; }, 10000))
                << a.work()->label()->text().toStdString();
        }

        program().Terminate();
        EXPECT_FALSE(a.work()->Running());
        EXPECT_FALSE(a.session().state().eventOnScreen);
        // The program has ended: what it left is read once the other station lets go.
        release();
        const AlarmStored stored = ReadAlarmStored(period, number, clientRecord, comments, events, actions);
        const bool eventFileHeld = held == PeriodFileName(period, kEventFile);
        EXPECT_EQ(stored.actions, 0);
        EXPECT_EQ(stored.comments, eventFileHeld ? 0 : 1);
        EXPECT_EQ(stored.comment, eventFileHeld ? "" : kTypedComment);
        // The program's exit event alone, when the month's file was free for it.
        EXPECT_EQ(stored.events, eventFileHeld ? 0 : 1);
        EXPECT_EQ(stored.pending, 0);
        EXPECT_FALSE(stored.followUp);
        EXPECT_FALSE(stored.locked);
        EXPECT_EQ(StackedTimes(number), 1);
        EXPECT_EQ(test::StackJournalFiles(), 0u);

        test::StationChild other;
        ASSERT_TRUE(other.Start(test::kOtherStation, [number] {
            TEventRecord e;
            TClientRecord client;
            int32_t n = -1, recno = -1;
            return TakeNextEvent(e, client, n, recno, Session::Station()) && n == number;
        })) << "another station could not take it";
        other.Kill();
        EXPECT_EQ(StackedTimes(number), 0);
        (void)EraseAccountFile("1234", ClosingDelayExtension(0));
    }
}

// The window's thread keeps the month's EVENT.MDC open across actions (a batch's open, as a reader
// keeps it) from before another station takes its hold: the alarm screen's close started meanwhile
// neither borrows that open nor writes through the hold; it waits, and once the hold ends the event is
// stored once.
TEST_F(ProgramWaits, AnAlarmScreenWriteDoesNotWriteThroughAHoldTakenAfterTheFileWasOpen) {
    test::IntakeHarness harness;
    ASSERT_NO_FATAL_FAILURE(WriteStationFiles(harness.config));
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    console::TGestionAlarme& a = *program().alarmScreen();
    ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 11, 5).stored, 1);
    ASSERT_NO_FATAL_FAILURE(TakeOnScreen("1234"));
    const int32_t number = a.session().state().eventNumber;
    auto* memo = Child<QPlainTextEdit>(&a, "commentPlainTextEdit");
    memo->setFocus();
    QTest::keyClicks(memo, kTypedComment);
    const std::string period = TodaysPeriod();
    const std::string eventFile = PeriodFileName(period, kEventFile);
    const int64_t comments = RecordsOf(period, kCommentFile, kCommentBlockSize);
    const int actions = ActionsOf(period, number);
    TEventRecord before;
    ASSERT_TRUE(ReadEvent(period, before, number));

    const AlarmWrite close = AlarmWrites().front();
    std::function<void()> release;
    {
        TFileBatch kept;
        TRecordFile open;
        ASSERT_EQ(OpenRecordFileRead(open, eventFile, kEventRecordSize), 0);
        release = AlarmHolds().front().hold(eventFile);
        close.start(*this, a);
        TPageWork* work = a.work();
        ASSERT_TRUE(work->Running()) << "the close did not wait for the hold";
        // The close has come to the held file and waits there (its panel names it): nothing of it is
        // stored meanwhile.
        ASSERT_TRUE(test::WaitUntil(
            [&] { return work->label()->text().toStdString().find(kEventFile) != std::string::npos; }, 10000))
            << "the close does not wait for the hold: " << work->label()->text().toStdString();
        EXPECT_TRUE(work->Running());
        TEventRecord meanwhile;
        ASSERT_TRUE(ReadEvent(period, meanwhile, number));
        EXPECT_EQ(meanwhile.commentRecord, before.commentRecord) << "the event was rewritten through the hold";
        EXPECT_EQ(RecordsOf(period, kCommentFile, kCommentBlockSize), comments)
            << "its comment written through the hold";
        (void)CloseRecordFile(open);
    }
    release();
    ASSERT_TRUE(test::WaitUntil([&] { return !a.work()->Running() && !a.session().writing(); }, 30000));
    // The closing row's action (DEMA.MDC, not held) and the event with its comment, each once.
    const AlarmStored stored =
        ReadAlarmStored(period, number, -1, comments, RecordsOf(period, kEventFile, kEventRecordSize), actions);
    EXPECT_EQ(stored.comments, 1);
    EXPECT_EQ(stored.comment, kTypedComment);
    EXPECT_EQ(stored.actions, 1);
    EXPECT_FALSE(a.session().state().eventOnScreen);
}

// The boxes as korvane shows them: over the page in front, modal to that page only.
class ProgramPageBoxes : public ProgramWaits, protected test::PageBoxAnswers {
protected:
    void SetUp() override {
        ProgramWaits::SetUp();
        ShowBoxesThrough(prompter());
    }
    app::MainProgram::Options ProgramOptions() override { return Options(); }
};

// The dossier's save question waits over its page while an alarm comes in: the last events show it,
// F1 opens the alarm screen, which takes it; back on the page the question still waits, its page's
// other keys held, the exit and the login refused, and its Yes then saves.
TEST_F(ProgramPageBoxes, APagesQuestionLeavesTheAlarmScreenFree) {
    test::IntakeHarness harness;
    ASSERT_NO_FATAL_FAILURE(WriteStationFiles(harness.config));
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    accounts::TSAccount* page = EditDossierName("fr", kLeftAccount);
    const std::string before = StoredClientName(kLeftAccount);
    bool asked = false;
    answer_ = [&](QMessageBox& box) -> int {
        asked = true;
        EXPECT_FALSE(box.isWindow()) << "the box is a window of its own";
        EXPECT_TRUE(page->isAncestorOf(&box));
        EXPECT_EQ(window().heldMenu()->objectName(), "pageBoxMenu") << "the page's own keys still act";
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        EXPECT_TRUE(window().grab().save(QStringLiteral(KORV_SCREENSHOT_DIR "/page-box-question.png")));
        // The program goes on: an alarm reaches the last events and the alarm screen takes it.
        EXPECT_EQ(test::InjectAt(harness.context, "1234 E130", 10, 1).stored, 1);
        auto* grid = window().findChild<QTableWidget*>("lastEventTable");
        EXPECT_TRUE(test::WaitUntil([&] { return grid && RowsNaming(*grid, "1234") >= 1; }, 20000))
            << "the last events stood still under the box";
        TakeAlarm("1234");
        EXPECT_EQ(window().frontPage(), page);
        EXPECT_TRUE(box.isVisible()) << "the question is gone from its page";
        EXPECT_TRUE(page->dossierShown());
        EXPECT_EQ(StoredClientName(kLeftAccount), before) << "saved before the answer";
        bool exited = false;
        const QMetaObject::Connection exit =
            QObject::connect(&window(), &console::TMKorvane::ExitRequested, [&exited] { exited = true; });
        for (const char* item : {"hiddenExitAction", "loginAction"})
            window().findChild<QAction*>(QLatin1String(item))->trigger();
        QObject::disconnect(exit);
        EXPECT_FALSE(exited) << "the program ended under the question";
        EXPECT_FALSE(window().loginForm()->isVisible()) << "the login opened under the question";
        return QMessageBox::Yes;
    };
    questionPage_ = page;
    Child<QAction>(page, "popClientDossierSortirAction")->trigger();
    ASSERT_TRUE(asked);
    const std::string refused = CurrentLangue()->TxtWorkStillRunning;
    EXPECT_EQ(overTheSamePage_, (std::vector<std::string>{refused, refused})) << "the exit and the login are told";
    ASSERT_TRUE(WaitForPageWork());
    EXPECT_EQ(StoredClientName(kLeftAccount), "fr");
    EXPECT_FALSE(page->dossierShown()) << "the dossier is left once saved";
    EXPECT_EQ(window().heldMenu(), page->PopupMenu()) << "the page's keys are back";
}

// The account's note shown over the event page as the event is acknowledged: the box is drawn on its
// own background, not on the page's blue panel and teal grid, so that its ten lines can be read.
TEST_F(ProgramPageBoxes, TheNoteOverTheEventPageHasItsOwnBackground) {
    test::IntakeHarness harness;
    ASSERT_NO_FATAL_FAILURE(WriteStationFiles(harness.config));
    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    TClientNote note{};
    for (size_t i = 0; i < note.Lines.size(); ++i)
        note.Lines[i] = "Line " + std::to_string(i + 1) + ": the key is with the neighbour at number 12";
    TDateRec today;
    ReadLocalDate(today);
    ASSERT_TRUE(WriteClientNote("1234", note, DefaultNoteEndDate(today), "Chief").ok());
    ASSERT_EQ(test::InjectAt(harness.context, "1234 E130", 10, 1).stored, 1);
    console::TGestionAlarme& a = *program().alarmScreen();
    bool shown = false;
    answer_ = [&](QMessageBox& box) -> int {
        shown = true;
        EXPECT_TRUE(a.isAncestorOf(&box));
        EXPECT_NE(box.text().indexOf(QStringLiteral("Line 10:")), -1) << box.text().toStdString();
        QApplication::processEvents();
        const QImage image = window().grab().toImage();
        const QColor own = QApplication::palette().color(QPalette::Window);
        // Inside its border, beside its text and under it: the box's own colour.
        for (const QPoint at : {QPoint(4, 4), QPoint(box.width() - 5, box.height() / 2), QPoint(4, box.height() - 5)}) {
            const QPoint p = box.mapTo(&window(), at);
            EXPECT_EQ(image.pixelColor(p), own) << "at " << at.x() << "," << at.y();
        }
        QDir().mkpath(KORV_SCREENSHOT_DIR);
        EXPECT_TRUE(image.save(QStringLiteral(KORV_SCREENSHOT_DIR "/alarm-note-over-event-page.png")));
        return QMessageBox::Ok;
    };
    ASSERT_NO_FATAL_FAILURE(TakeOnScreen("1234"));
    EXPECT_TRUE(shown) << "the note was not shown";
    answer_ = nullptr;
}

} // namespace
} // namespace korv
