// The configuration page's logic on a temporary data folder: the steppers, the tabs filled from the
// records and saved back, refusals that leave every file as it was, and saves that keep what another
// station saved meanwhile.
#include "admin/config/ConfigPage.h"
#include "platform/Paths.h"
#include "store/config/Config.h"
#include "store/config/ConfigUpdate.h"
#include "store/config/InvoiceItems.h"
#include "store/config/StationSettings.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace korv::admin {
namespace {

namespace fs = std::filesystem;

// The saves for the cases that look at the files alone, not at what a save hands back.
Status SaveBillingAlone(const TBillingTab& filled, const TBillingTab& tab) {
    TBillingSaved saved;
    return SaveBillingTab(filled, tab, *CurrentLangue(), TConfigBusy::Wait, &saved);
}
Status SaveRowsAlone(const TServiceRows& filled, const TServiceRows& rows) {
    TServiceRowsSaved saved;
    return SaveServiceRows(filled, rows, *CurrentLangue(), &saved);
}

TEST(ConfigSteppers, QuarterHoursStayBetween0015And2345) {
    struct Case {
        int from;
        bool up;
        int to;
        bool stepped;
    } cases[] = {
        {15, false, 15, false},    // down at 00:15 only beeps
        {2345, true, 2345, false}, // up at 23:45 beeps
        {45, true, 100, true},     // 00:45 up gives 01:00
        {100, false, 45, true},    // 01:00 down gives 00:45
        {30, false, 15, true},     {1230, true, 1245, true},
        {20, true, 30, true},     // off the quarter: rounded up, no other step
        {20, false, 30, true},    // in either direction
        {2350, true, 2345, true}, // rounding never passes 23:45
        {0, false, 0, false},
    };
    for (const Case& c : cases) {
        int v = c.from;
        EXPECT_EQ(StepQuarterHours(&v, c.up), c.stepped) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(v, c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST(ConfigSteppers, BuzzerStaysBetween3And30) {
    struct Case {
        int from;
        bool up;
        int to;
        bool stepped;
    } cases[] = {
        {3, false, 3, false}, {4, false, 3, true},  {30, true, 30, false}, {29, true, 30, true},
        {10, true, 11, true}, {10, false, 9, true}, {2, false, 2, false},  {31, true, 31, false},
    };
    for (const Case& c : cases) {
        int v = c.from;
        EXPECT_EQ(StepBuzzerInterval(&v, c.up), c.stepped) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(v, c.to) << c.from;
    }
}

TEST(ConfigNumbers, IntegersAndRatesAreReadStrictly) {
    int64_t i = 0;
    EXPECT_TRUE(ParseConfigInteger(" 42 ", 0, 255, &i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(ParseConfigInteger("-1", -5, 5, &i));
    EXPECT_EQ(i, -1);
    for (const char* bad : {"", " ", "4a", "a4", "1.5", "256", "0x10", "--1"})
        EXPECT_FALSE(ParseConfigInteger(bad, 0, 255, &i)) << bad;
    double d = 0;
    for (auto [text, value] : {std::pair{"14.976", 14.976}, {"7,5", 7.5}, {" 0 ", 0.0}, {".5", 0.5}, {"-2", -2.0}}) {
        EXPECT_TRUE(ParseConfigNumber(text, &d)) << text;
        EXPECT_DOUBLE_EQ(d, value) << text;
    }
    for (const char* bad : {"", "abc", "1.2.3", "1e5", "nan", "inf", "5%", "1 000"})
        EXPECT_FALSE(ParseConfigNumber(bad, &d)) << bad;
    EXPECT_EQ(FormatRate(7.5), "7.50");
    EXPECT_EQ(FormatRate(14.976), "14.98");
    EXPECT_EQ(FormatRate(0), "0.00");
    EXPECT_EQ(FormatRate(1.125), "1.13") << "half away from zero, as every printed amount";
}

class ConfigPageTest : public test::TempDataRoot {
public:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        platform::SetStationFolder(root_ + "/station");
        TCompanyConfig c;
        ASSERT_TRUE(LoadCompanyConfigAtStart(&c).ok());
        lists_.printers = {"Laser", "Tickets"};
        lists_.ports = {"COM1", "COM2", "COM3"};
    }
    void TearDown() override {
        platform::SetStationFolder(std::nullopt);
        TempDataRoot::TearDown();
    }
    // The record as the company file holds it.
    static TCompanyConfig Stored() {
        TCompanyConfig c;
        EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
        return c;
    }
    // Another station's save of the whole record.
    static void SaveElsewhere(const std::function<void(TCompanyConfig&)>& change) {
        TCompanyConfig c = Stored();
        change(c);
        ASSERT_TRUE(WriteCompanyConfig(c, kCompanyFile, false).ok());
    }
    static TStationSettings Settings() {
        TStationSettings s;
        ReadStationSettings(&s);
        return s;
    }
    static std::string Bytes(const std::string& path) { return test::ReadFileBytes(path); }
    std::string CompanyBytes() const { return Bytes(platform::DataPath(kCompanyFile)); }
    std::string WorkingBytes() const { return Bytes(platform::DataPath(kWorkingConfigFile)); }

    // A save of a page filled just now, or of one filled as `filled`.
    Status SaveMonitoring(const TMonitoringTab& tab, TConfigRefusal* refusal = nullptr) {
        return SaveMonitoring(FillMonitoring(), tab, refusal);
    }
    Status SaveMonitoring(const TMonitoringTab& filled, const TMonitoringTab& tab, TConfigRefusal* refusal) {
        TMonitoringSaved saved;
        const Status s =
            SaveMonitoringTab(filled, tab, lists_, Settings(), *CurrentLangue(), TConfigBusy::Wait, &saved);
        if (refusal)
            *refusal = saved.refusal;
        return s;
    }
    static Status SaveBilling(const TBillingTab& tab, TConfigRefusal* refusal = nullptr) {
        TBillingSaved saved;
        const Status s = SaveBillingTab(FillBillingTab(Stored()), tab, *CurrentLangue(), TConfigBusy::Wait, &saved);
        if (refusal)
            *refusal = saved.refusal;
        return s;
    }
    TMonitoringTab FillMonitoring() const { return FillMonitoringTab(Stored(), Settings(), lists_); }

    TConfigLists lists_;
};

// The page's edge cases, each from the records to what the page shows and what a save stores.
TEST_F(ConfigPageTest, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(ConfigPageTest&)> run;
    };
    const Case cases[] = {
        {"SMS delay 0 shows 10 and a save stores 10",
         [](ConfigPageTest& t) {
             TStationSettings s;
             s.SmsDelay = 0;
             ASSERT_TRUE(WriteStationSettings(s).ok());
             TMonitoringTab tab = t.FillMonitoring();
             EXPECT_EQ(tab.smsDelay, "10");
             ASSERT_TRUE(t.SaveMonitoring(tab).ok());
             EXPECT_EQ(Settings().SmsDelay, 10);
         }},
        {"invoice number 2: the field is disabled and its text is not saved",
         [](ConfigPageTest& t) {
             SaveElsewhere([](TCompanyConfig& c) { c.NextInvoiceNumber = 2; });
             TBillingTab tab = FillBillingTab(Stored());
             EXPECT_FALSE(tab.invoiceNumberEnabled);
             EXPECT_EQ(tab.invoiceNumber, "2");
             const TBillingTab filled = tab;
             tab.invoiceNumber = "oops";
             // Meanwhile an invoice is printed elsewhere.
             SaveElsewhere([](TCompanyConfig& c) { c.NextInvoiceNumber = 3; });
             ASSERT_TRUE(SaveBillingAlone(filled, tab).ok());
             EXPECT_EQ(Stored().NextInvoiceNumber, 3);
             EXPECT_TRUE(FillBillingTab(Stored()).invoiceNumberEnabled == false);
             (void)t;
         }},
        {"invoice number 1 is editable and saved",
         [](ConfigPageTest&) {
             TBillingTab tab = FillBillingTab(Stored());
             EXPECT_TRUE(tab.invoiceNumberEnabled);
             tab.invoiceNumber = "1500";
             ASSERT_TRUE(SaveBilling(tab).ok());
             EXPECT_EQ(Stored().NextInvoiceNumber, 1500);
         }},
        {"empty currency stores $",
         [](ConfigPageTest&) {
             TBillingTab tab = FillBillingTab(Stored());
             EXPECT_EQ(tab.currency, "$");
             tab.currency = "";
             ASSERT_TRUE(SaveBilling(tab).ok());
             EXPECT_EQ(Stored().CurrencySymbol.str(), "$");
             tab.currency = "EURO";
             const Status s = SaveBilling(tab);
             EXPECT_FALSE(s.ok()) << "refused, not cut";
             EXPECT_NE(s.message().find("Currency"), std::string::npos) << s.message();
             EXPECT_EQ(Stored().CurrencySymbol.str(), "$");
         }},
        {"a rate of 14.976 shows as 14.98; typed, it is stored as shown",
         [](ConfigPageTest&) {
             SaveElsewhere([](TCompanyConfig& c) { c.Tax1Percent = 14.976; });
             TBillingTab tab = FillBillingTab(Stored());
             EXPECT_EQ(tab.tax1Percent, "14.98");
             EXPECT_EQ(tab.tax2Percent, "0.00");
             ASSERT_TRUE(SaveBilling(tab).ok());
             EXPECT_DOUBLE_EQ(Stored().Tax1Percent, 14.976) << "untouched: not written";
             tab.tax2Percent = "7.125";
             ASSERT_TRUE(SaveBilling(tab).ok());
             EXPECT_DOUBLE_EQ(Stored().Tax2Percent, 7.13);
             EXPECT_EQ(FillBillingTab(Stored()).tax2Percent, "7.13");
         }},
        {"an empty G/L cell stores -1 and shows empty again",
         [](ConfigPageTest&) {
             TInvoiceItems items;
             ReadInvoiceItems(items);
             TServiceRows rows = FillServiceRows(items);
             const TServiceRows filled = rows;
             rows[0] = {"Monitoring", "4100"};
             rows[1] = {"Repairs", ""};
             TServiceRowsSaved saved;
             ASSERT_TRUE(SaveServiceRows(filled, rows, *CurrentLangue(), &saved).ok());
             ReadInvoiceItems(items);
             EXPECT_EQ(items[0].GlNumber, 4100);
             EXPECT_EQ(items[1].GlNumber, -1);
             EXPECT_EQ(items[1].Description.str(), "Repairs");
             EXPECT_EQ(FillServiceRows(items)[1].gl, "");
             EXPECT_EQ(FillServiceRows(items)[0].gl, "4100");
         }},
        {"a letter in a G/L cell stops the save and writes nothing",
         [](ConfigPageTest& t) {
             const TServiceRows filled;
             TServiceRows rows;
             rows[0] = {"Monitoring", "4100"};
             rows[3] = {"Keys", "41a"};
             TServiceRowsSaved saved;
             const Status s = SaveServiceRows(filled, rows, *CurrentLangue(), &saved);
             EXPECT_FALSE(s.ok());
             EXPECT_EQ(s.message(), "Invalid number: G/L # 4");
             EXPECT_EQ(saved.refusal.control, TConfigControl::ServiceGlNumber);
             EXPECT_EQ(saved.refusal.row, 4);
             EXPECT_FALSE(fs::exists(platform::DataPath(kInvoiceItemsFile)));
             rows[3].gl = "70000"; // beyond the 16 bits it is kept in
             EXPECT_FALSE(SaveRowsAlone(filled, rows).ok());
             (void)t;
         }},
        {"opening and saving the monitoring tab keeps NoticePriorities",
         [](ConfigPageTest& t) {
             SaveElsewhere([](TCompanyConfig& c) { c.NoticePriorities = "101000001"; });
             TMonitoringTab tab = t.FillMonitoring();
             EXPECT_TRUE(tab.priorities[0] && !tab.priorities[1] && tab.priorities[2] && tab.priorities[8]);
             ASSERT_TRUE(t.SaveMonitoring(tab).ok());
             EXPECT_EQ(Stored().NoticePriorities.str(), "101000001");
         }},
        {"a dial modem port no longer in the system shows no selection and is stored empty",
         [](ConfigPageTest& t) {
             TStationSettings s;
             s.DialModemPort = "COM7";
             s.SmsModemPort = "COM2";
             s.AlarmPrinter = 2;
             s.WorkOrderPrinter = 5; // beyond the printers listed now
             ASSERT_TRUE(WriteStationSettings(s).ok());
             TMonitoringTab tab = t.FillMonitoring();
             EXPECT_EQ(tab.dialModemPort, -1);
             EXPECT_EQ(tab.smsModemPort, 2);
             EXPECT_EQ(tab.alarmPrinter, 2);
             EXPECT_EQ(tab.workOrderPrinter, -1);
             ASSERT_TRUE(t.SaveMonitoring(tab).ok());
             EXPECT_EQ(Settings().DialModemPort.str(), "");
             EXPECT_EQ(Settings().SmsModemPort.str(), "COM2");
             EXPECT_EQ(Settings().AlarmPrinter, 2);
             EXPECT_EQ(Settings().WorkOrderPrinter, 5) << "a printer that is away keeps its place";
         }},
        {"saving the monitoring tab without a working copy creates it",
         [](ConfigPageTest& t) {
             fs::remove(platform::DataPath(kWorkingConfigFile));
             TMonitoringTab tab = FillMonitoringTab(TCompanyConfig{}, TStationSettings{}, t.lists_);
             tab.smtpServer = "mail.example:587";
             ASSERT_TRUE(t.SaveMonitoring(tab).ok());
             ASSERT_EQ(t.WorkingBytes().size(), size_t(kCompanyConfigSize));
             EXPECT_EQ(t.WorkingBytes(), t.CompanyBytes());
             EXPECT_EQ(Stored().SmtpServer.str(), "mail.example:587");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from a fresh station.
        fs::remove(platform::DataPath(kInvoiceItemsFile));
        fs::remove(StationSettingsPath());
        ASSERT_TRUE(WriteCompanyConfig(TCompanyConfig{}, kCompanyFile, false).ok());
        c.run(*this);
    }
}

TEST_F(ConfigPageTest, MonitoringTabRoundTrip) {
    SaveElsewhere([](TCompanyConfig& c) {
        c.AutoLateCheck = 0;
        c.ShowLateOpening = 1;
        c.SupervisionInterval = 130;
        c.BuzzerInterval = 7;
        c.DefaultOpenCloseDelay = 45;
    });
    TMonitoringTab tab = FillMonitoring();
    EXPECT_FALSE(tab.autoLateCheck);
    EXPECT_TRUE(tab.showLateOpening);
    EXPECT_EQ(tab.supervisionInterval, 130);
    EXPECT_EQ(tab.buzzerInterval, 7);
    EXPECT_EQ(tab.defaultOpenCloseDelay, 45);
    tab.autoLateCheck = true;
    tab.autoSaveAllEvents = true;
    ASSERT_TRUE(StepQuarterHours(&tab.supervisionInterval, true));
    ASSERT_TRUE(StepBuzzerInterval(&tab.buzzerInterval, false));
    tab.dialModemPort = 3;
    tab.alarmPrinter = 1;
    tab.smsDelay = "25";
    tab.dialPrefix = "9,";
    tab.smtpUser = "station";
    tab.smtpPassword = "s3cret";
    tab.eventSubject = "Alarm";
    tab.reportFooter = "Regards";
    tab.priorities = {false, true, false, false, false, false, false, false, true};
    TMonitoringSaved saved;
    ASSERT_TRUE(
        SaveMonitoringTab(FillMonitoring(), tab, lists_, Settings(), *CurrentLangue(), TConfigBusy::Wait, &saved).ok());
    const TCompanyConfig c = Stored();
    EXPECT_EQ(c.AutoLateCheck, 1);
    EXPECT_EQ(c.AutoSaveAllEvents, 1);
    EXPECT_EQ(c.ShowLateOpening, 1);
    EXPECT_EQ(c.SupervisionInterval, 145);
    EXPECT_EQ(c.BuzzerInterval, 6);
    EXPECT_EQ(c.DialPrefix.str(), "9,");
    EXPECT_EQ(c.SmtpUser.str(), "station");
    EXPECT_TRUE(IsProtectedSecret(c.SmtpPassword.view())) << "never stored in clear";
    EXPECT_EQ(RevealSecret(c.SmtpPassword.view()), "s3cret");
    EXPECT_EQ(c.MailEventSubject.str(), "Alarm");
    EXPECT_EQ(c.MailReportFooter.str(), "Regards");
    EXPECT_EQ(c.NoticePriorities.str(), "010000001");
    EXPECT_EQ(CompanyBytes(), WorkingBytes());
    const TStationSettings s = Settings();
    EXPECT_EQ(s.DialModemPort.str(), "COM3");
    EXPECT_EQ(s.AlarmPrinter, 1);
    EXPECT_EQ(s.SmsDelay, 25);
    // What the page shows again is what it saved.
    const TMonitoringTab again = FillMonitoring();
    EXPECT_EQ(again.smtpPassword, "s3cret");
    EXPECT_EQ(again.priorities, tab.priorities);
    EXPECT_EQ(again.smsDelay, "25");
    // The save hands back what it wrote.
    EXPECT_EQ(saved.config.MailEventSubject.str(), "Alarm");
    EXPECT_EQ(saved.settings.DialModemPort.str(), "COM3");
    EXPECT_EQ(saved.settings.SmsDelay, 25);
}

// A refused save writes nothing: both configuration files and this computer's settings keep every
// byte, and nothing of the attempt is handed back to be saved later.
TEST_F(ConfigPageTest, RefusedSaveLeavesEveryFileByteIdentical) {
    SaveElsewhere([](TCompanyConfig& c) {
        c.CompanyName = "Guard Co";
        c.Tax1Percent = 5;
    });
    TStationSettings settings;
    settings.SmsDelay = 30;
    settings.DialModemPort = "COM1";
    ASSERT_TRUE(WriteStationSettings(settings).ok());
    struct Case {
        const char* name;
        std::function<Status(TConfigRefusal*, TCompanyConfig*)> save;
        TConfigControl control;
        std::string message;
    };
    const TBillingTab billing = FillBillingTab(Stored());
    auto billingWith = [billing](std::function<void(TBillingTab&)> change) {
        return [billing, change](TConfigRefusal* r, TCompanyConfig* saved) {
            TBillingTab tab = billing;
            tab.companyName = "Changed";
            change(tab);
            TBillingSaved out;
            out.config = *saved;
            const Status s = SaveBillingTab(billing, tab, *CurrentLangue(), TConfigBusy::Wait, &out);
            *r = out.refusal;
            *saved = out.config;
            return s;
        };
    };
    const TMonitoringTab monitoring = FillMonitoring();
    auto monitoringWith = [this, monitoring](std::function<void(TMonitoringTab&)> change) {
        return [this, monitoring, change](TConfigRefusal* r, TCompanyConfig* saved) {
            TMonitoringTab tab = monitoring;
            tab.smtpServer = "changed.example";
            tab.alarmPrinter = 2;
            change(tab);
            TMonitoringSaved out;
            out.config = *saved;
            const Status s =
                SaveMonitoringTab(monitoring, tab, lists_, Settings(), *CurrentLangue(), TConfigBusy::Wait, &out);
            *r = out.refusal;
            *saved = out.config;
            return s;
        };
    };
    const Case cases[] = {
        {"letters in tax 1", billingWith([](TBillingTab& t) { t.tax1Percent = "abc"; }), TConfigControl::Tax1Percent,
         "Invalid number: % Tax 1"},
        {"two marks in tax 2", billingWith([](TBillingTab& t) { t.tax2Percent = "1.2.3"; }),
         TConfigControl::Tax2Percent, "Invalid number: % Tax 2"},
        {"invoice number", billingWith([](TBillingTab& t) { t.invoiceNumber = "12x"; }), TConfigControl::InvoiceNumber,
         "Invalid number: Invoice number"},
        {"SMS delay letters", monitoringWith([](TMonitoringTab& t) { t.smsDelay = "ten"; }), TConfigControl::SmsDelay,
         ""},
        {"SMS delay beyond a byte", monitoringWith([](TMonitoringTab& t) { t.smsDelay = "300"; }),
         TConfigControl::SmsDelay, ""},
        {"password too long", monitoringWith([](TMonitoringTab& t) { t.smtpPassword = std::string(30, 'p'); }),
         TConfigControl::SmtpPassword, ""},
    };
    const std::string company = CompanyBytes(), working = WorkingBytes();
    const std::string station = Bytes(StationSettingsPath());
    ASSERT_EQ(company.size(), size_t(kCompanyConfigSize));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConfigRefusal refusal;
        TCompanyConfig saved;
        saved.CompanyName = "untouched";
        const Status s = c.save(&refusal, &saved);
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(refusal.control, c.control);
        if (!c.message.empty()) {
            EXPECT_EQ(s.message(), c.message);
        }
        EXPECT_EQ(saved.CompanyName.str(), "untouched") << "nothing handed back";
        EXPECT_EQ(CompanyBytes(), company);
        EXPECT_EQ(WorkingBytes(), working);
        EXPECT_EQ(Bytes(StationSettingsPath()), station);
    }
    EXPECT_EQ(Stored().CompanyName.str(), "Guard Co");
    // The next good save takes only what it is given.
    TBillingTab tab = billing;
    ASSERT_TRUE(SaveBillingAlone(billing, tab).ok());
    EXPECT_EQ(Stored().CompanyName.str(), "Guard Co");
}

// Another station saves while a tab is open: a field of another tab, a field of the same tab that the
// operator did not touch, the very field the operator changed. Every save of the page keeps the first
// two and refuses the third, naming it, with nothing written.
TEST_F(ConfigPageTest, SavesWriteOnlyWhatTheOperatorChanged) {
    // A value of the record or the items as text, and its change by the other station.
    struct Place {
        std::function<std::string()> read;
        std::function<void(const std::string&)> write;
    };
    auto company = [](auto TCompanyConfig::*field) {
        return Place{[field] { return (Stored().*field).str(); },
                     [field](const std::string& v) { SaveElsewhere([&](TCompanyConfig& c) { c.*field = v; }); }};
    };
    auto item = [](size_t row, bool gl) {
        return Place{[row, gl] {
                         TInvoiceItems items;
                         ReadInvoiceItems(items);
                         return gl ? std::to_string(items[row].GlNumber) : items[row].Description.str();
                     },
                     [row, gl](const std::string& v) {
                         TInvoiceItems items;
                         ReadInvoiceItems(items);
                         if (gl)
                             items[row].GlNumber = static_cast<int16_t>(std::stoi(v));
                         else
                             items[row].Description = v;
                         ASSERT_TRUE(WriteInvoiceItems(items).ok());
                     }};
    };
    struct Case {
        const char* save;
        Place mine;      // the field the operator changes to "mine" ("41" for a number)
        Place otherTab;  // a field of another tab
        Place untouched; // a field of the same tab
        std::string caption;
        // Fills the tab, lets `meanwhile` run, then saves with the operator's change.
        std::function<Status(ConfigPageTest&, const std::function<void()>& meanwhile)> run;
    };
    // The service items' save with the operator's change of the rows.
    auto serviceSave = [](std::function<void(TServiceRows&)> change) {
        return [change](ConfigPageTest&, const std::function<void()>& meanwhile) {
            TInvoiceItems items;
            ReadInvoiceItems(items);
            const TServiceRows filled = FillServiceRows(items);
            TServiceRows rows = filled;
            change(rows);
            meanwhile();
            return SaveRowsAlone(filled, rows);
        };
    };
    // The billing tab's save with the operator's "mine" in one of its texts.
    auto billingSave = [](std::string TBillingTab::*field) {
        return [field](ConfigPageTest&, const std::function<void()>& meanwhile) {
            const TBillingTab filled = FillBillingTab(Stored());
            TBillingTab tab = filled;
            tab.*field = "mine";
            meanwhile();
            return SaveBillingAlone(filled, tab);
        };
    };
    const Case cases[] = {
        {"monitoring", company(&TCompanyConfig::SmtpServer), company(&TCompanyConfig::CompanyName),
         company(&TCompanyConfig::StationEmail), "Outgoing server (SMTP)",
         [](ConfigPageTest& t, const std::function<void()>& meanwhile) {
             const TMonitoringTab filled = t.FillMonitoring();
             TMonitoringTab tab = filled;
             tab.smtpServer = "mine";
             meanwhile();
             TConfigRefusal refusal;
             const Status s = t.SaveMonitoring(filled, tab, &refusal);
             EXPECT_EQ(refusal.conflict, s.IsRefused());
             return s;
         }},
        {"billing", company(&TCompanyConfig::CompanyPhone1), company(&TCompanyConfig::SmtpUser),
         company(&TCompanyConfig::Tax1Number), "Phone Number 1", billingSave(&TBillingTab::companyPhone1)},
        {"name on reports", company(&TCompanyConfig::InstallationName), company(&TCompanyConfig::SmtpUser),
         company(&TCompanyConfig::CompanyName), "Name on reports", billingSave(&TBillingTab::installationName)},
        {"service items", item(0, false), company(&TCompanyConfig::CompanyName), item(1, false), "Description 1",
         serviceSave([](TServiceRows& rows) { rows[0].description = "mine"; })},
        {"service G/L", item(2, true), company(&TCompanyConfig::CompanyName), item(2, false), "G/L # 3",
         serviceSave([](TServiceRows& rows) { rows[2].gl = "41"; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        const std::string mine = c.mine.read() == "-1" ? "41" : "mine";
        auto fresh = [] {
            fs::remove(platform::DataPath(kInvoiceItemsFile));
            ASSERT_TRUE(WriteCompanyConfig(TCompanyConfig{}, kCompanyFile, false).ok());
        };
        fresh();
        ASSERT_TRUE(c.run(*this, [&] { c.otherTab.write("77"); }).ok());
        EXPECT_EQ(c.otherTab.read(), "77") << "(a) another tab's field is kept";
        EXPECT_EQ(c.mine.read(), mine);

        fresh();
        ASSERT_TRUE(c.run(*this, [&] { c.untouched.write("88"); }).ok());
        EXPECT_EQ(c.untouched.read(), "88") << "(b) an untouched field of the tab is kept";
        EXPECT_EQ(c.mine.read(), mine);

        fresh();
        const Status s = c.run(*this, [&] { c.mine.write("99"); });
        EXPECT_TRUE(s.IsRefused()) << "(c) both changed the field: " << s.ToString();
        EXPECT_NE(s.message().find(c.caption), std::string::npos) << s.message();
        EXPECT_NE(s.message().find("\"99\""), std::string::npos) << "the other's value: " << s.message();
        EXPECT_EQ(c.mine.read(), "99") << "nothing written";
    }
}

// A field both stations changed keeps the other station's value and is named with it; the
// operator's other changes, on both tabs of the shared save, are stored all the same.
TEST_F(ConfigPageTest, AConflictRefusesOnlyTheFieldsBothChanged) {
    const TMonitoringTab filled = FillMonitoring();
    TMonitoringTab tab = filled;
    tab.buzzerInterval = 12;         // monitoring tab
    tab.reportSubject = "Daily";     // Internet tab
    tab.smtpServer = "mine.example"; // both change it
    SaveElsewhere([&](TCompanyConfig& c) {
        c.SmtpServer = "theirs.example";
        c.CompanyName = "Theirs";
    });
    TConfigRefusal refusal;
    const Status s = SaveMonitoring(filled, tab, &refusal);
    ASSERT_TRUE(s.IsRefused()) << s.ToString();
    EXPECT_TRUE(refusal.conflict);
    EXPECT_NE(s.message().find("Outgoing server (SMTP): \"theirs.example\""), std::string::npos) << s.message();
    const TCompanyConfig stored = Stored();
    EXPECT_EQ(stored.SmtpServer.str(), "theirs.example");
    EXPECT_EQ(stored.BuzzerInterval, 12) << "the operator's other change is stored";
    EXPECT_EQ(stored.MailReportSubject.str(), "Daily");
    EXPECT_EQ(stored.CompanyName.str(), "Theirs");
}

// The invoice counter belongs to the invoice printing: a page filled before invoices were printed
// elsewhere never sets it back; only a number the operator typed replaces it.
TEST_F(ConfigPageTest, InvoiceCounterOnlyMovesForward) {
    const TBillingTab billing = FillBillingTab(Stored());
    const TMonitoringTab monitoring = FillMonitoring();
    ASSERT_EQ(billing.invoiceNumber, "1");
    ASSERT_TRUE(billing.invoiceNumberEnabled);
    SaveElsewhere([](TCompanyConfig& c) { c.NextInvoiceNumber = 57; });
    TBillingTab b = billing;
    b.companyName = "Guard Co";
    ASSERT_TRUE(SaveBillingAlone(billing, b).ok());
    EXPECT_EQ(Stored().NextInvoiceNumber, 57);
    TMonitoringTab m = monitoring;
    m.buzzerInterval = 12;
    ASSERT_TRUE(SaveMonitoring(monitoring, m, nullptr).ok());
    EXPECT_EQ(Stored().NextInvoiceNumber, 57);
    TCompanyConfig working;
    ASSERT_TRUE(ReadCompanyConfig(kWorkingConfigFile, &working).ok());
    EXPECT_EQ(working.NextInvoiceNumber, 57);
    // A number typed on the stale page is refused, not written over the printed ones.
    b.invoiceNumber = "5";
    EXPECT_TRUE(SaveBillingAlone(billing, b).IsRefused());
    EXPECT_EQ(Stored().NextInvoiceNumber, 57);
    // On a page that shows the counter at 1 a typed number stands.
    SaveElsewhere([](TCompanyConfig& c) { c.NextInvoiceNumber = 1; });
    const TBillingTab fresh = FillBillingTab(Stored());
    b = fresh;
    b.invoiceNumber = "1000";
    ASSERT_TRUE(SaveBillingAlone(fresh, b).ok());
    EXPECT_EQ(Stored().NextInvoiceNumber, 1000);
}

// What the page shows after a save is what the files hold: a value that does not fit is refused with
// its field named, never cut, and a value that is normalised shows as stored.
TEST_F(ConfigPageTest, AfterASaveThePageShowsWhatTheFileHolds) {
    struct Case {
        const char* name;
        std::function<Status()> save; // from a page filled just now
        std::string shown;            // what the page shows filled again; empty: refused
        std::string refusal;          // a part of the message of a refusal
        std::function<std::string()> fill;
    };
    auto billing = [](std::function<void(TBillingTab&)> change) {
        return [change] {
            TBillingTab tab = FillBillingTab(Stored());
            change(tab);
            return SaveBilling(tab);
        };
    };
    auto rows = [](std::function<void(TServiceRows&)> change) {
        return [change] {
            TInvoiceItems items;
            ReadInvoiceItems(items);
            const TServiceRows filled = FillServiceRows(items);
            TServiceRows tab = filled;
            change(tab);
            return SaveRowsAlone(filled, tab);
        };
    };
    auto filledRows = [](size_t row, bool gl) {
        return [row, gl] {
            TInvoiceItems items;
            ReadInvoiceItems(items);
            const TServiceRow r = FillServiceRows(items)[row];
            return gl ? r.gl : r.description;
        };
    };
    const Case cases[] = {
        {"company name of 41 characters", billing([](TBillingTab& t) { t.companyName = std::string(41, 'n'); }), "",
         "Company name", [] { return FillBillingTab(Stored()).companyName; }},
        {"company name of 40 characters", billing([](TBillingTab& t) { t.companyName = std::string(40, 'n'); }),
         std::string(40, 'n'), "", [] { return FillBillingTab(Stored()).companyName; }},
        {"name on reports of 41 characters", billing([](TBillingTab& t) { t.installationName = std::string(41, 'i'); }),
         "", "Name on reports", [] { return FillBillingTab(Stored()).installationName; }},
        {"name on reports of 40 characters", billing([](TBillingTab& t) { t.installationName = std::string(40, 'i'); }),
         std::string(40, 'i'), "", [] { return FillBillingTab(Stored()).installationName; }},
        {"service description of 41 characters", rows([](TServiceRows& r) { r[4].description = std::string(41, 'd'); }),
         "", "Description 5", filledRows(4, false)},
        {"G/L number -5", rows([](TServiceRows& r) { r[1].gl = "-5"; }), "", "G/L # 2", filledRows(1, true)},
        {"G/L number 32767", rows([](TServiceRows& r) { r[1].gl = "32767"; }), "32767", "", filledRows(1, true)},
        {"G/L number 0", rows([](TServiceRows& r) { r[1].gl = " 0 "; }), "0", "", filledRows(1, true)},
        {"rate 7.125", billing([](TBillingTab& t) { t.tax1Percent = "7.125"; }), "7.13", "",
         [] { return FillBillingTab(Stored()).tax1Percent; }},
        {"empty currency", billing([](TBillingTab& t) { t.currency = ""; }), "$", "",
         [] { return FillBillingTab(Stored()).currency; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(platform::DataPath(kInvoiceItemsFile));
        ASSERT_TRUE(WriteCompanyConfig(TCompanyConfig{}, kCompanyFile, false).ok());
        const std::string before = c.fill();
        const Status s = c.save();
        if (c.shown.empty()) {
            EXPECT_FALSE(s.ok());
            EXPECT_NE(s.message().find(c.refusal), std::string::npos) << s.message();
            EXPECT_EQ(c.fill(), before) << "nothing written";
        } else {
            ASSERT_TRUE(s.ok()) << s.ToString();
            EXPECT_EQ(c.fill(), c.shown);
        }
    }
}

TEST_F(ConfigPageTest, UpdateWritesNothingWithoutACompanyFile) {
    fs::remove(platform::DataPath(kCompanyFile));
    fs::remove(platform::DataPath(kWorkingConfigFile));
    bool changed = false;
    EXPECT_FALSE(UpdateCompanyConfig(
                     [&](TCompanyConfig*) {
                         changed = true;
                         return Status::OK();
                     },
                     true)
                     .ok());
    EXPECT_FALSE(changed);
    EXPECT_FALSE(fs::exists(platform::DataPath(kCompanyFile)));
    EXPECT_FALSE(fs::exists(platform::DataPath(kWorkingConfigFile)));
}

} // namespace
} // namespace korv::admin
