#include "admin/config/ConfigPage.h"

#include "admin/config/ConfigUpdate.h"
#include "store/base/Money.h"
#include "store/base/TextHelpers.h"

#include <charconv>
#include <cmath>

namespace korv::admin {

namespace {

constexpr int kQuarterLeast = 15;          // 00:15, in minutes
constexpr int kQuarterMost = 23 * 60 + 45; // 23:45
constexpr int kBuzzerLeast = 3;
constexpr int kBuzzerMost = 30;
constexpr char kDefaultCurrency[] = "$";
constexpr char kDefaultSmsDelay[] = "10";

bool Flag(uint8_t v) {
    return v == 1;
}
uint8_t Flag(bool v) {
    return v ? 1 : 0;
}

// The entry of `name` in a list behind its blank entry; -1 when it is not there.
int PortEntry(const std::vector<std::string>& ports, std::string_view name) {
    if (name.empty())
        return 0;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i] == name)
            return static_cast<int>(i) + 1;
    return -1;
}

// The text of a list's entry: empty for the blank entry and for no selection.
std::string EntryText(const std::vector<std::string>& list, int entry) {
    if (entry <= 0 || entry > static_cast<int>(list.size()))
        return {};
    return list[static_cast<size_t>(entry) - 1];
}

std::string_view Trim(std::string_view t) {
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    return t;
}

// The refusal of a field: the control for the focus, the message naming the field by its caption.
Status Refuse(TConfigRefusal* refusal, TConfigControl control, int row, const TLangueTable& texts,
              std::string_view caption) {
    if (refusal) {
        refusal->control = control;
        refusal->row = row;
    }
    std::string message = texts.TxtInvalidNumber.str();
    if (!caption.empty())
        message += ": " + std::string(caption);
    return Status::InvalidArgument(message);
}

} // namespace

bool ParseConfigInteger(std::string_view text, int64_t min, int64_t max, int64_t* value) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
        return false;
    *value = v;
    return true;
}

bool ParseConfigNumber(std::string_view text, double* value) {
    text = Trim(text);
    if (text.empty() || text.size() > 40)
        return false;
    std::string t(text);
    for (char& c : t)
        if (c == ',')
            c = '.';
    bool digit = false, mark = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !mark)
            mark = true;
        else if (!((c == '-' || c == '+') && i == 0))
            return false;
    }
    if (!digit)
        return false;
    // from_chars of a double ignores the locale, as a stored rate must.
    double v = 0;
    const char* begin = t.data() + (t.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

std::string FormatRate(double percent) {
    // Rounded as every printed amount is; "0.00" already takes the four characters.
    return FormatAmount(percent);
}

// --- Filling ---

TMonitoringTab FillMonitoringTab(const TCompanyConfig& c, const TStationSettings& s, const TConfigLists& lists) {
    TMonitoringTab t;
    t.autoLateCheck = Flag(c.AutoLateCheck);
    t.showLateOpening = Flag(c.ShowLateOpening);
    t.fastSaveEvent = Flag(c.FastSaveEvent);
    t.autoSaveSamePriority = Flag(c.AutoSaveSamePriority);
    t.autoSaveAllEvents = Flag(c.AutoSaveAllEvents);
    t.autoSaveInvalidAccount = Flag(c.AutoSaveInvalidAccount);
    t.supervisionInterval = c.SupervisionInterval;
    t.buzzerInterval = c.BuzzerInterval;
    t.defaultOpenCloseDelay = c.DefaultOpenCloseDelay;
    const int printers = static_cast<int>(lists.printers.size());
    t.alarmPrinter = s.AlarmPrinter <= printers ? s.AlarmPrinter : -1;
    t.workOrderPrinter = s.WorkOrderPrinter <= printers ? s.WorkOrderPrinter : -1;
    t.dialModemPort = PortEntry(lists.ports, s.DialModemPort.view());
    t.smsModemPort = PortEntry(lists.ports, s.SmsModemPort.view());
    t.smsDelay = s.SmsDelay != 0 ? std::to_string(s.SmsDelay) : kDefaultSmsDelay;
    t.dialPrefix = c.DialPrefix.str();
    t.smtpServer = c.SmtpServer.str();
    t.stationEmail = c.StationEmail.str();
    t.smtpUser = c.SmtpUser.str();
    t.smtpPassword = RevealSecret(c.SmtpPassword.view());
    t.reportSubject = c.MailReportSubject.str();
    t.reportHeader1 = c.MailReportHeader1.str();
    t.reportHeader2 = c.MailReportHeader2.str();
    t.reportFooter = c.MailReportFooter.str();
    t.eventSubject = c.MailEventSubject.str();
    t.eventHeader1 = c.MailEventHeader1.str();
    t.eventHeader2 = c.MailEventHeader2.str();
    t.eventFooter = c.MailEventFooter.str();
    const std::string_view priorities = c.NoticePriorities.view();
    for (size_t n = 0; n < t.priorities.size(); ++n)
        t.priorities[n] = n < priorities.size() && priorities[n] == '1';
    return t;
}

TBillingTab FillBillingTab(const TCompanyConfig& c) {
    TBillingTab t;
    t.companyName = c.CompanyName.str();
    t.companyAddress = c.CompanyAddress1.str();
    t.companyCity = c.CompanyCity.str();
    t.companyZip = c.CompanyZip.str();
    t.companyPhone1 = c.CompanyPhone1.str();
    t.companyPhone2 = c.CompanyPhone2.str();
    t.printCompanyName = Flag(c.PrintCompanyName);
    t.tax2OnTax1 = Flag(c.Tax2OnTax1);
    t.currency = c.CurrencySymbol.empty() ? kDefaultCurrency : c.CurrencySymbol.str();
    t.invoiceNumber = std::to_string(c.NextInvoiceNumber);
    t.invoiceNumberEnabled = c.NextInvoiceNumber <= 1;
    t.tax1Percent = FormatRate(c.Tax1Percent);
    t.tax2Percent = FormatRate(c.Tax2Percent);
    t.tax1Number = c.Tax1Number.str();
    t.tax2Number = c.Tax2Number.str();
    return t;
}

TServiceRows FillServiceRows(const TInvoiceItems& items) {
    TServiceRows rows;
    for (size_t i = 0; i < items.size(); ++i) {
        rows[i].description = items[i].Description.str();
        rows[i].gl = items[i].GlNumber >= 0 ? std::to_string(items[i].GlNumber) : std::string();
    }
    return rows;
}

// --- Steppers ---

bool StepQuarterHours(int* hhmm, bool up) {
    int minutes = (*hhmm / 100) * 60 + *hhmm % 100;
    if (minutes % 15 != 0) {
        // Off the quarter: rounded up to it, no other step.
        minutes = std::min((minutes / 15 + 1) * 15, kQuarterMost);
    } else if (up) {
        if (minutes >= kQuarterMost)
            return false;
        minutes += 15;
    } else {
        if (minutes <= kQuarterLeast)
            return false;
        minutes -= 15;
    }
    *hhmm = (minutes / 60) * 100 + minutes % 60;
    return true;
}

bool StepBuzzerInterval(int* seconds, bool up) {
    if (up ? *seconds >= kBuzzerMost : *seconds <= kBuzzerLeast)
        return false;
    *seconds += up ? 1 : -1;
    return true;
}

// --- Saves ---

Status SaveMonitoringTab(const TMonitoringTab& tab, const TConfigLists& lists, const TStationSettings& settings,
                         const TLangueTable& texts, TConfigRefusal* refusal, TCompanyConfig* saved,
                         TStationSettings* savedSettings) {
    if (refusal)
        *refusal = TConfigRefusal{};
    // Every check first: a refused field leaves both files and the settings file as they were.
    int64_t smsDelay = 0;
    if (!ParseConfigInteger(tab.smsDelay, 0, 255, &smsDelay))
        return Refuse(refusal, TConfigControl::SmsDelay, 0, texts, texts.TxtDelay2.view());
    std::string password;
    if (!ProtectSecret(tab.smtpPassword, 30, &password))
        return Refuse(refusal, TConfigControl::SmtpPassword, 0, texts, texts.TxtPassword.view())
            .WithMessage(texts.TxtPassword.str() + ": " + std::to_string(tab.smtpPassword.size()) +
                         " bytes, more than the field holds (29)");
    std::string priorities;
    for (bool p : tab.priorities)
        priorities += p ? '1' : '0';

    auto change = [&](TCompanyConfig* c) {
        c->AutoLateCheck = Flag(tab.autoLateCheck);
        c->ShowLateOpening = Flag(tab.showLateOpening);
        c->FastSaveEvent = Flag(tab.fastSaveEvent);
        c->AutoSaveSamePriority = Flag(tab.autoSaveSamePriority);
        c->AutoSaveAllEvents = Flag(tab.autoSaveAllEvents);
        c->AutoSaveInvalidAccount = Flag(tab.autoSaveInvalidAccount);
        c->SupervisionInterval = static_cast<int16_t>(tab.supervisionInterval);
        c->BuzzerInterval = static_cast<uint8_t>(tab.buzzerInterval);
        c->DefaultOpenCloseDelay = static_cast<int16_t>(tab.defaultOpenCloseDelay);
        c->SmtpServer = tab.smtpServer;
        c->StationEmail = tab.stationEmail;
        c->SmtpUser = tab.smtpUser;
        c->SmtpPassword = password;
        c->MailReportSubject = tab.reportSubject;
        c->MailReportHeader1 = tab.reportHeader1;
        c->MailReportHeader2 = tab.reportHeader2;
        c->MailReportFooter = tab.reportFooter;
        c->MailEventSubject = tab.eventSubject;
        c->MailEventHeader1 = tab.eventHeader1;
        c->MailEventHeader2 = tab.eventHeader2;
        c->MailEventFooter = tab.eventFooter;
        c->DialPrefix = tab.dialPrefix;
        c->NoticePriorities = priorities;
    };
    TCompanyConfig written;
    if (Status s = UpdateCompanyConfig(change, true /*createWorkingCopy*/, &written); !s.ok())
        return s;
    if (saved)
        *saved = written;

    TStationSettings station = settings;
    // A printer list with nothing selected (the stored position is beyond the printers this
    // computer lists now) keeps the stored position: a printer that is away is not forgotten.
    if (tab.alarmPrinter >= 0)
        station.AlarmPrinter = static_cast<uint8_t>(tab.alarmPrinter);
    if (tab.workOrderPrinter >= 0)
        station.WorkOrderPrinter = static_cast<uint8_t>(tab.workOrderPrinter);
    station.DialModemPort = EntryText(lists.ports, tab.dialModemPort);
    station.SmsModemPort = EntryText(lists.ports, tab.smsModemPort);
    station.SmsDelay = static_cast<uint8_t>(smsDelay);
    if (Status s = WriteStationSettings(station); !s.ok())
        return s;
    if (savedSettings)
        *savedSettings = station;
    return Status::OK();
}

Status SaveBillingTab(const TBillingTab& tab, const TLangueTable& texts, TConfigRefusal* refusal,
                      TCompanyConfig* saved) {
    if (refusal)
        *refusal = TConfigRefusal{};
    int64_t invoiceNumber = 0;
    if (tab.invoiceNumberEnabled && !ParseConfigInteger(tab.invoiceNumber, INT32_MIN, INT32_MAX, &invoiceNumber))
        return Refuse(refusal, TConfigControl::InvoiceNumber, 0, texts, texts.TxtInvoiceNumber.view());
    double tax1 = 0, tax2 = 0;
    if (!ParseConfigNumber(tab.tax1Percent, &tax1))
        return Refuse(refusal, TConfigControl::Tax1Percent, 0, texts, texts.TxtTax.view());
    if (!ParseConfigNumber(tab.tax2Percent, &tax2))
        return Refuse(refusal, TConfigControl::Tax2Percent, 0, texts, texts.TxtTax2.view());

    auto change = [&](TCompanyConfig* c) {
        c->CompanyName = tab.companyName;
        c->CompanyAddress1 = tab.companyAddress;
        c->CompanyCity = tab.companyCity;
        c->CompanyZip = tab.companyZip;
        c->CompanyPhone1 = tab.companyPhone1;
        c->CompanyPhone2 = tab.companyPhone2;
        c->CurrencySymbol = IsEmptyText(tab.currency) ? std::string(kDefaultCurrency) : tab.currency;
        c->Tax1Number = tab.tax1Number;
        c->Tax2Number = tab.tax2Number;
        c->PrintCompanyName = Flag(tab.printCompanyName);
        c->Tax2OnTax1 = Flag(tab.tax2OnTax1);
        // A disabled number is the invoice printing's: the file's value stands.
        if (tab.invoiceNumberEnabled)
            c->NextInvoiceNumber = static_cast<int32_t>(invoiceNumber);
        c->Tax1Percent = tax1;
        c->Tax2Percent = tax2;
    };
    return UpdateCompanyConfig(change, false /*createWorkingCopy*/, saved);
}

Status SaveServiceRows(const TServiceRows& rows, const TLangueTable& texts, TConfigRefusal* refusal,
                       TInvoiceItems* saved) {
    if (refusal)
        *refusal = TConfigRefusal{};
    TInvoiceItems items;
    for (size_t i = 0; i < rows.size(); ++i) {
        items[i].Description = rows[i].description;
        int64_t gl = -1;
        if (!rows[i].gl.empty() && !ParseConfigInteger(rows[i].gl, INT16_MIN, INT16_MAX, &gl))
            return Refuse(refusal, TConfigControl::ServiceGlNumber, static_cast<int>(i) + 1, texts,
                          texts.TxtGL.str() + " " + std::to_string(i + 1));
        items[i].GlNumber = static_cast<int16_t>(gl);
    }
    if (Status s = WriteInvoiceItems(items); !s.ok())
        return s;
    if (saved)
        *saved = items;
    return Status::OK();
}

} // namespace korv::admin
