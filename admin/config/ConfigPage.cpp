/*
 * Turns the stored company record, station settings and invoice items into the values a set of
 * configuration tabs shows, and writes edited tabs back. The caller keeps two copies of a tab: the
 * one the Fill function gave and the one the operator edited. A save describes the tab as a list
 * of fields, checks the changed ones before writing, then merges them into the record as it stands
 * at that moment, filled into a third tab for comparison. Fields that another station changed too
 * are reported after the write, through a status that is not OK.
 */
#include "admin/config/ConfigPage.h"

#include "store/base/FieldMerge.h"
#include "store/base/Money.h"
#include "store/base/TextHelpers.h"
#include "store/config/ConfigUpdate.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace korv::admin {

namespace {

// The limits of StepQuarterHours are minutes since midnight, while its argument is a number
// written as hhmm; the two must not be mixed.
constexpr int kQuarterLeast = 15;          // 00:15, in minutes
constexpr int kQuarterMost = 23 * 60 + 45; // 23:45
constexpr int kBuzzerLeast = 3;
constexpr int kBuzzerMost = 30;
constexpr char kDefaultCurrency[] = "$";
constexpr char kDefaultSmsDelay[] = "10";

// A stored byte counts as ticked only when it is exactly 1; a 0 or a 2 both show as an unticked
// box.
bool Flag(uint8_t v) {
    return v == 1;
}
uint8_t Flag(bool v) {
    return v ? 1 : 0;
}

// The entry of `name` in a list behind its blank entry; -1 when it is not there.
int PortEntry(const std::vector<std::string>& ports, std::string_view name) {
    // Entry 0 of the control is the blank one, so a name's entry is its index plus one: with COM1
    // and COM3 in the list, COM3 gives 2. An empty name selects the blank entry, which is
    // different from -1, no selection.
    if (name.empty())
        return 0;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i] == name)
            return static_cast<int>(i) + 1;
    return -1;
}

// The text of a list's entry: empty for the blank entry and for no selection.
std::string EntryText(const std::vector<std::string>& list, int entry) {
    // An entry beyond the list gives an empty text as well, so a position from a longer list is
    // not used as an index. The subtraction below undoes the shift made by PortEntry: entry 2
    // reads list[1].
    if (entry <= 0 || entry > static_cast<int>(list.size()))
        return {};
    return list[static_cast<size_t>(entry) - 1];
}

// Takes off blanks only, not tabs. The result points into the caller's text, so it must not be
// used after that text is gone.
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
    // The place of the error is optional, the message is not. Fields that have no row pass 0,
    // while the service rows count from 1.
    if (refusal) {
        refusal->control = control;
        refusal->row = row;
    }
    std::string message = texts.TxtInvalidNumber.str();
    if (!caption.empty())
        message += ": " + std::string(caption);
    return Status::InvalidArgument(message);
}

// The save was made; the fields both stations changed, if any, are told.
Status Conflicts(const std::vector<TFieldConflict>& conflicts, const TLangueTable& texts, TConfigRefusal* refusal) {
    // Called after the record is written, so a status that is not OK does not mean here that
    // nothing was saved. The conflict mark in the refusal lets the caller tell this case from a
    // refused field.
    if (conflicts.empty())
        return Status::OK();
    if (refusal)
        refusal->conflict = true;
    return ChangedMeanwhile(texts.TxtChangedMeanwhile, conflicts);
}

} // namespace

// Reads a whole number within min and max, both included, and leaves *value alone when it returns
// false. Blanks around the number are accepted: " 12 " gives 12.
bool ParseConfigInteger(std::string_view text, int64_t min, int64_t max, int64_t* value) {
    text = Trim(text);
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end must be reached, or "12a" would pass as 12. A number too large for 64 bits is
    // reported through ec, so it is refused and not wrapped.
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
        return false;
    *value = v;
    return true;
}

// Accepts a comma or a point as the decimal mark, whatever the locale: "7,5" and "7.5" both give
// 7.5. There is no thousands separator, so "1,234" reads as 1.234 and "1,234.5" is refused for its
// second mark.
bool ParseConfigNumber(std::string_view text, double* value) {
    text = Trim(text);
    if (text.empty() || text.size() > 40)
        return false;
    std::string t(text);
    for (char& c : t)
        if (c == ',')
            c = '.';
    // This pass admits digits, one mark and a sign in first place. It keeps out forms that
    // from_chars would take for a double, such as "1e5", "inf" and "nan".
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
    // A text such as "-" or "." gets through the loop without a digit and is refused here.
    if (!digit)
        return false;
    // from_chars of a double ignores the locale, as a stored rate must.
    double v = 0;
    // The plus sign is skipped for the same reason as in ParseConfigInteger; a minus sign is left
    // for from_chars to read.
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
    // The result serves twice: as the tab shown to the operator and, inside SaveMonitoringTab, as
    // the picture of the current record that the merge compares with. A change in how a value is
    // shown here therefore also changes what counts as a difference there.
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
    // The printer count itself is a valid position: with two printers, 0, 1 and 2 are selected as
    // stored, and 3 becomes -1. SaveMonitoringTab takes -1 as the sign to leave the stored
    // position alone.
    t.alarmPrinter = s.AlarmPrinter <= printers ? s.AlarmPrinter : -1;
    t.workOrderPrinter = s.WorkOrderPrinter <= printers ? s.WorkOrderPrinter : -1;
    t.dialModemPort = PortEntry(lists.ports, s.DialModemPort.view());
    t.smsModemPort = PortEntry(lists.ports, s.SmsModemPort.view());
    // A stored 0 is shown as the default of 10. The save reads the delay from this text, so saving
    // the tab untouched then stores 10.
    t.smsDelay = s.SmsDelay != 0 ? std::to_string(s.SmsDelay) : kDefaultSmsDelay;
    t.dialPrefix = c.DialPrefix.str();
    t.smtpServer = c.SmtpServer.str();
    t.stationEmail = c.StationEmail.str();
    t.smtpUser = c.SmtpUser.str();
    // The tab holds the password in readable form, and the save protects it again. Its field must
    // therefore stay wrapped in Hidden, which keeps the text out of messages.
    t.smtpPassword = RevealSecret(c.SmtpPassword.view());
    t.reportSubject = c.MailReportSubject.str();
    t.reportHeader1 = c.MailReportHeader1.str();
    t.reportHeader2 = c.MailReportHeader2.str();
    t.reportFooter = c.MailReportFooter.str();
    t.eventSubject = c.MailEventSubject.str();
    t.eventHeader1 = c.MailEventHeader1.str();
    t.eventHeader2 = c.MailEventHeader2.str();
    t.eventFooter = c.MailEventFooter.str();
    // One character stands for each priority, '1' meaning ticked: "101" ticks priorities 1 and 3.
    // Positions past the end of a short text count as unticked, so an empty text ticks none.
    const std::string_view priorities = c.NoticePriorities.view();
    for (size_t n = 0; n < t.priorities.size(); ++n)
        t.priorities[n] = n < priorities.size() && priorities[n] == '1';
    return t;
}

TBillingTab FillBillingTab(const TCompanyConfig& c) {
    TBillingTab t;
    t.installationName = c.InstallationName.str();
    t.companyName = c.CompanyName.str();
    t.companyAddress = c.CompanyAddress1.str();
    t.companyCity = c.CompanyCity.str();
    t.companyZip = c.CompanyZip.str();
    t.companyPhone1 = c.CompanyPhone1.str();
    t.companyPhone2 = c.CompanyPhone2.str();
    t.printCompanyName = Flag(c.PrintCompanyName);
    t.tax2OnTax1 = Flag(c.Tax2OnTax1);
    // An empty stored symbol is shown as the default; the currency field of BillingFields applies
    // the same default when the operator clears the text.
    t.currency = c.CurrencySymbol.empty() ? kDefaultCurrency : c.CurrencySymbol.str();
    t.invoiceNumber = std::to_string(c.NextInvoiceNumber);
    // The number can be typed while the stored one is 1 or less, which includes 0 and negative
    // values. The comparison in BillingFields depends on this mark.
    t.invoiceNumberEnabled = c.NextInvoiceNumber <= 1;
    // The rates are held as text with two decimals, so the merge compares what the operator sees
    // and not the bits of a double.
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
        // A negative number means that the item has none and shows as an empty text; 0 is a real
        // number and shows as "0".
        rows[i].gl = items[i].GlNumber >= 0 ? std::to_string(items[i].GlNumber) : std::string();
    }
    return rows;
}

// --- Steppers ---

bool StepQuarterHours(int* hhmm, bool up) {
    // The value is the time written as a number, so hours and minutes are split before any
    // arithmetic: 1045 is 10 * 60 + 45 = 645 minutes. One step up gives 660, which is written back
    // as 1100; adding 15 to 1045 directly would give 1060, which is no time.
    int minutes = (*hhmm / 100) * 60 + *hhmm % 100;
    // Both directions land on the next quarter: 1007 is 607 minutes and becomes 615, so 1015, even
    // on a step down. The cap matters after 23:45: 2350 would round to 24:00 and becomes 2345
    // instead.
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
    // True tells the caller that the value changed; at a limit the function has returned false
    // before writing to *hhmm.
    return true;
}

bool StepBuzzerInterval(int* seconds, bool up) {
    // Only the limit in the direction of the step is tested, so a stored value outside 3 to 30 can
    // be stepped back towards the range: 40 goes down to 39, but not up.
    if (up ? *seconds >= kBuzzerMost : *seconds <= kBuzzerLeast)
        return false;
    *seconds += up ? 1 : -1;
    return true;
}

// --- Saves ---

namespace {

// A caption without the colon and blanks some captions end with.
std::string Caption(std::string_view text) {
    // The trailing characters go in any order and number, so "Account : " becomes "Account". A
    // colon inside the text stays.
    while (!text.empty() && (text.back() == ' ' || text.back() == ':'))
        text.remove_suffix(1);
    return std::string(text);
}

// Puts the group in front because report and event messages share the captions for subject, header
// and footer; without it a message could not tell which of the two is meant.
std::string Caption(std::string_view group, std::string_view text) {
    return Caption(group) + " - " + Caption(text);
}

// A field ties together a caption, a test whether two tabs agree on it, a function that puts the
// tab's value into the record, and one that gives the value as text for messages.
template <class Tab, class Record> using TTabField = TMergeField<Tab, Record>;

// For a field that is one whole member of the tab. Fields that are an element of an array, or that
// need their own comparison, are built by hand in the lists below.
template <class Tab, class Record, class T>
TTabField<Tab, Record> Field(std::string caption, T Tab::*member, std::function<Status(const Tab&, Record*)> put) {
    return MemberField<Tab, Record>(std::move(caption), member, std::move(put));
}

// A check box of a tab into its flag byte of the record.
template <class Tab>
TTabField<Tab, TCompanyConfig> FlagField(const TLangueTable& t, std::string caption, bool Tab::*m,
                                         uint8_t TCompanyConfig::*f) {
    auto field = Field<Tab, TCompanyConfig>(std::move(caption), m, [m, f](const Tab& tab, TCompanyConfig* c) {
        c->*f = Flag(tab.*m);
        return Status::OK();
    });
    // The words are copied into the function, which therefore does not depend on the language
    // table after this call. Without this a conflict message could not show a check box as yes or
    // no.
    field.show = [m, yes = std::string(Trim(t.TxtYes.view())), no = std::string(Trim(t.TxtNo.view()))](const Tab& tab) {
        return tab.*m ? yes : no;
    };
    return field;
}

// A field whose value is never put in a message (a password).
template <class Tab, class Record> TTabField<Tab, Record> Hidden(TTabField<Tab, Record> field) {
    field.show = {};
    return field;
}

// A text of a tab into its field of the record, refused when it does not fit.
template <class Tab, int N>
TTabField<Tab, TCompanyConfig> TextField(std::string caption, std::string Tab::*m, ShortString<N> TCompanyConfig::*f) {
    // N is deduced from the record's member, so the length limit follows the record's declaration
    // and needs no number here. The caption is captured by copy because the function runs long
    // after this call has returned.
    return Field<Tab, TCompanyConfig>(caption, m, [caption, m, f](const Tab& tab, TCompanyConfig* c) {
        return PutText(caption, tab.*m, &(c->*f), CurrentLangue()->TxtMoreThanFieldHolds);
    });
}

using TMonitoringField = TTabField<TMonitoringTab, TCompanyConfig>;
using TBillingField = TTabField<TBillingTab, TCompanyConfig>;
using TServiceField = TTabField<TServiceRows, TInvoiceItems>;

// The company record's fields of the monitoring and Internet tabs (the SMS delay, printers and ports
// are this computer's settings).
std::vector<TMonitoringField> MonitoringFields(const TLangueTable& t, TConfigRefusal* refusal) {
    using Tab = TMonitoringTab;
    using R = TCompanyConfig;
    // Some of the functions in this list keep the refusal pointer and a reference to the language
    // table, so the list must not outlive either. A new setting of the company record needs an
    // entry here as well as a line in FillMonitoringTab; without the entry, an edit of it would
    // not be saved.
    std::vector<TMonitoringField> fields = {
        FlagField<Tab>(t, Caption(t.TxtAutomaticOpeningClosingSort.view()), &Tab::autoLateCheck, &R::AutoLateCheck),
        FlagField<Tab>(t, Caption(t.TxtDisplayLateOpeningDectection.view()), &Tab::showLateOpening,
                       &R::ShowLateOpening),
        FlagField<Tab>(t, Caption(t.TxtFastSaveEvent.view()), &Tab::fastSaveEvent, &R::FastSaveEvent),
        FlagField<Tab>(t, Caption(t.TxtAutomaticSaveEventIf.view()), &Tab::autoSaveSamePriority,
                       &R::AutoSaveSamePriority),
        FlagField<Tab>(t, Caption(t.TxtAutomaticSaveOfAll.view()), &Tab::autoSaveAllEvents, &R::AutoSaveAllEvents),
        FlagField<Tab>(t, Caption(t.TxtAutomaticSaveEventOf.view()), &Tab::autoSaveInvalidAccount,
                       &R::AutoSaveInvalidAccount),
        Field<Tab, R>(Caption(t.TxtIntervalTimeToOpening.view()), &Tab::supervisionInterval,
                      [](const Tab& tab, R* c) {
                          // This value is already a number in the tab, so there is no text to
                          // parse and nothing to refuse; it is only narrowed to the record's type.
                          // The same goes for the two intervals below.
                          c->SupervisionInterval = static_cast<int16_t>(tab.supervisionInterval);
                          return Status::OK();
                      }),
        Field<Tab, R>(Caption(t.TxtIntervalTimeToLine.view()), &Tab::buzzerInterval,
                      [](const Tab& tab, R* c) {
                          c->BuzzerInterval = static_cast<uint8_t>(tab.buzzerInterval);
                          return Status::OK();
                      }),
        Field<Tab, R>(Caption(t.TxtDefaultOpeningClosingDelay.view()), &Tab::defaultOpenCloseDelay,
                      [](const Tab& tab, R* c) {
                          c->DefaultOpenCloseDelay = static_cast<int16_t>(tab.defaultOpenCloseDelay);
                          return Status::OK();
                      }),
        TextField<Tab>(Caption(t.TxtPhoneNumberPrefix), &Tab::dialPrefix, &R::DialPrefix),
        TextField<Tab>(Caption(t.TxtOutgoingServerSMTP.view()), &Tab::smtpServer, &R::SmtpServer),
        TextField<Tab>(Caption(t.TxtEMailAddress.view()), &Tab::stationEmail, &R::StationEmail),
        TextField<Tab>(Caption(t.TxtAccount.view()), &Tab::smtpUser, &R::SmtpUser),
        Hidden(Field<Tab, R>(Caption(t.TxtPassword.view()), &Tab::smtpPassword,
                             [refusal, &t](const Tab& tab, R* c) {
                                 // The limit of 30 is given to ProtectSecret, and the record is
                                 // assigned only after it succeeds. Refuse is called for the
                                 // control it records; its wording about an invalid number is
                                 // replaced by the caption and the length of 29.
                                 std::string stored;
                                 if (!ProtectSecret(tab.smtpPassword, 30, &stored))
                                     return Refuse(refusal, TConfigControl::SmtpPassword, 0, t, t.TxtPassword.view())
                                         .WithMessage(t.TxtPassword.str() + t.TxtMoreThanFieldHolds + "29");
                                 c->SmtpPassword = stored;
                                 return Status::OK();
                             })),
        TextField<Tab>(Caption(t.TxtReportMessage.view(), t.TxtSubject.view()), &Tab::reportSubject,
                       &R::MailReportSubject),
        TextField<Tab>(Caption(t.TxtReportMessage.view(), t.TxtHeader.view()) + " 1", &Tab::reportHeader1,
                       &R::MailReportHeader1),
        TextField<Tab>(Caption(t.TxtReportMessage.view(), t.TxtHeader.view()) + " 2", &Tab::reportHeader2,
                       &R::MailReportHeader2),
        TextField<Tab>(Caption(t.TxtReportMessage.view(), t.TxtFooter.view()), &Tab::reportFooter,
                       &R::MailReportFooter),
        TextField<Tab>(Caption(t.TxtEventMessage.view(), t.TxtSubject.view()), &Tab::eventSubject,
                       &R::MailEventSubject),
        TextField<Tab>(Caption(t.TxtEventMessage.view(), t.TxtHeader.view()) + " 1", &Tab::eventHeader1,
                       &R::MailEventHeader1),
        TextField<Tab>(Caption(t.TxtEventMessage.view(), t.TxtHeader.view()) + " 2", &Tab::eventHeader2,
                       &R::MailEventHeader2),
        TextField<Tab>(Caption(t.TxtEventMessage.view(), t.TxtFooter.view()), &Tab::eventFooter, &R::MailEventFooter),
    };
    // Each notice priority is a field of its own: two stations may tick different boxes.
    for (size_t n = 0; n < 9; ++n)
        fields.push_back({Caption(t.TxtPriority.view()) + " " + std::to_string(n + 1),
                          [n](const Tab& a, const Tab& b) { return a.priorities[n] == b.priorities[n]; },
                          [n](const Tab& tab, R* c) {
                              // Starts from the record's text and not from the tab's nine boxes,
                              // so that ticks saved meanwhile by another station at other
                              // positions survive.
                              std::string p = c->NoticePriorities.str();
                              // Brings the text to nine characters so that p[n] exists: a stored
                              // "1" becomes "100000000", and ticking priority 3 then gives
                              // "101000000". Anything past the ninth character is dropped.
                              p.resize(9, '0');
                              p[n] = tab.priorities[n] ? '1' : '0';
                              c->NoticePriorities = p;
                              return Status::OK();
                          },
                          [n, yes = std::string(Trim(t.TxtYes.view())), no = std::string(Trim(t.TxtNo.view()))](
                              const Tab& tab) { return tab.priorities[n] ? yes : no; }});
    return fields;
}

std::vector<TBillingField> BillingFields(const TLangueTable& t, TConfigRefusal* refusal) {
    using Tab = TBillingTab;
    using R = TCompanyConfig;
    // Builds the field of either tax; the control passed in decides where the focus goes on a
    // refusal. The inner function copies the caption, the member pointers and the control, but
    // refers to the language table, which must live as long as the list.
    auto rate = [refusal, &t](std::string caption, std::string Tab::*m, double R::*f, TConfigControl control) {
        return Field<Tab, R>(caption, m, [=, &t](const Tab& tab, R* c) {
            double v = 0;
            if (!ParseConfigNumber(tab.*m, &v))
                return Refuse(refusal, control, 0, t, caption);
            // Stored as the tab shows it: two decimals.
            double shown = 0;
            (void)ParseConfigNumber(FormatRate(v), &shown);
            // The value stored has made the round trip through its text: 1.23456 is formatted as
            // "1.23" and stored as 1.23. A later fill then shows the same figure that calculations
            // use.
            c->*f = shown;
            return Status::OK();
        });
    };
    return {
        TextField<Tab>(Caption(t.TxtInstallationName.view()), &Tab::installationName, &R::InstallationName),
        TextField<Tab>(Caption(t.TxtCompanyName.view()), &Tab::companyName, &R::CompanyName),
        TextField<Tab>(Caption(t.TxtAddress3.view()), &Tab::companyAddress, &R::CompanyAddress1),
        TextField<Tab>(Caption(t.TxtCityStateProvince3.view()), &Tab::companyCity, &R::CompanyCity),
        TextField<Tab>(Caption(t.TxtZipCodePostalCode3.view()), &Tab::companyZip, &R::CompanyZip),
        TextField<Tab>(Caption(t.TxtPhoneNumber.view()), &Tab::companyPhone1, &R::CompanyPhone1),
        TextField<Tab>(Caption(t.TxtPhoneNumber2.view()), &Tab::companyPhone2, &R::CompanyPhone2),
        FlagField<Tab>(t, Caption(t.TxtPrintCompanyName.view()), &Tab::printCompanyName, &R::PrintCompanyName),
        FlagField<Tab>(t, Caption(t.TxtTaxOnTax.view()), &Tab::tax2OnTax1, &R::Tax2OnTax1),
        Field<Tab, R>(Caption(t.TxtCurrency.view()), &Tab::currency,
                      [caption = Caption(t.TxtCurrency.view())](const Tab& tab, R* c) {
                          // A cleared currency is stored as the default symbol and not as an empty
                          // text; other input goes to PutText as typed, which refuses it when it
                          // is too long.
                          return PutText(caption,
                                         IsEmptyText(tab.currency) ? std::string(kDefaultCurrency) : tab.currency,
                                         &c->CurrencySymbol, CurrentLangue()->TxtMoreThanFieldHolds);
                      }),
        // The number only as the operator typed it (its field is enabled while the stored number is
        // 1 or less); else it is the invoice printing's, which only moves it forward.
        {Caption(t.TxtInvoiceNumber.view()),
         [](const Tab& a, const Tab& b) {
             // While neither tab has the field enabled, different numbers count as equal. If the
             // tab was filled at 120 and invoices have since moved the record to 125, saving an
             // address neither reports a conflict nor puts 120 back. Once either side is enabled,
             // the texts decide.
             return (!a.invoiceNumberEnabled && !b.invoiceNumberEnabled) || a.invoiceNumber == b.invoiceNumber;
         },
         [refusal, &t](const Tab& tab, R* c) {
             int64_t number = 0;
             // The range is that of the record's 32-bit field, so the cast below cannot change the
             // number.
             if (!ParseConfigInteger(tab.invoiceNumber, INT32_MIN, INT32_MAX, &number))
                 return Refuse(refusal, TConfigControl::InvoiceNumber, 0, t, t.TxtInvoiceNumber.view());
             c->NextInvoiceNumber = static_cast<int32_t>(number);
             return Status::OK();
         },
         [](const Tab& tab) { return tab.invoiceNumber; }},
        rate(t.TxtTax.str(), &Tab::tax1Percent, &R::Tax1Percent, TConfigControl::Tax1Percent),
        rate(t.TxtTax2.str(), &Tab::tax2Percent, &R::Tax2Percent, TConfigControl::Tax2Percent),
        TextField<Tab>(Caption(t.TxtTaxNumber.view()), &Tab::tax1Number, &R::Tax1Number),
        TextField<Tab>(Caption(t.TxtTaxNumber2.view()), &Tab::tax2Number, &R::Tax2Number),
    };
}

std::vector<TServiceField> ServiceFields(const TLangueTable& t, TConfigRefusal* refusal) {
    std::vector<TServiceField> fields;
    // Each row gives two fields, the description and the number, so stations that edit different
    // rows, or different halves of one row, do not conflict. The captions and the refusal count
    // rows from 1, the arrays from 0.
    for (size_t i = 0; i < static_cast<size_t>(kInvoiceItemCount); ++i) {
        const std::string row = " " + std::to_string(i + 1);
        const std::string description = Caption(t.TxtDescription.view()) + row;
        fields.push_back(
            {description,
             [i](const TServiceRows& a, const TServiceRows& b) { return a[i].description == b[i].description; },
             [i, description](const TServiceRows& rows, TInvoiceItems* items) {
                 // The row index is captured by value; each function keeps its own, whatever the
                 // loop does afterwards.
                 return PutText(description, rows[i].description, &(*items)[i].Description,
                                CurrentLangue()->TxtMoreThanFieldHolds);
             },
             [i](const TServiceRows& rows) { return rows[i].description; }});
        const std::string gl = t.TxtGL.str() + row;
        fields.push_back({gl, [i](const TServiceRows& a, const TServiceRows& b) { return a[i].gl == b[i].gl; },
                          [i, gl, refusal, &t](const TServiceRows& rows, TInvoiceItems* items) {
                              // A number below 0 would read back as none: only 0..32767, or empty for none.
                              int64_t number = -1;
                              // An empty text skips the parsing and leaves the -1 set above, which
                              // FillServiceRows shows as empty again. "0" is stored as 0, and
                              // "32768" is refused because it does not fit in 16 bits.
                              if (!IsEmptyText(rows[i].gl) && !ParseConfigInteger(rows[i].gl, 0, INT16_MAX, &number))
                                  return Refuse(refusal, TConfigControl::ServiceGlNumber, static_cast<int>(i) + 1, t,
                                                gl);
                              (*items)[i].GlNumber = static_cast<int16_t>(number);
                              return Status::OK();
                          },
                          [i](const TServiceRows& rows) { return rows[i].gl; }});
    }
    return fields;
}

} // namespace

// Saves to two places in a fixed order: the company record shared by the stations, then this
// computer's own settings. `filled` must be the tab as FillMonitoringTab gave it before the
// operator's edits; it is the base against which changes on both sides are found.
Status SaveMonitoringTab(const TMonitoringTab& filled, const TMonitoringTab& tab, const TConfigLists& lists,
                         const TStationSettings& settings, const TLangueTable& texts, TConfigBusy busy,
                         TMonitoringSaved* out) {
    TConfigRefusal* const refusal = &out->refusal;
    *refusal = TConfigRefusal{};
    // Every check first: a refused field leaves both files and the settings file as they were.
    int64_t smsDelay = 0;
    // The delay belongs to this computer's settings and is not in the field list, so it is checked
    // here, changed or not. The upper limit of 255 is what makes the later cast to one byte
    // lossless.
    if (!ParseConfigInteger(tab.smsDelay, 0, 255, &smsDelay))
        return Refuse(refusal, TConfigControl::SmsDelay, 0, texts, texts.TxtDelay2.view());
    const std::vector<TMonitoringField> fields = MonitoringFields(texts, refusal);
    // Tests the operator's changes before the record is opened for the update; a value that is too
    // long or no number ends the save here, with the control noted in the refusal.
    if (Status s = CheckChangedFields(fields, filled, tab); !s.ok())
        return s;

    std::vector<TFieldConflict> conflicts;
    auto change = [&](TCompanyConfig* c) {
        conflicts.clear(); // a change run again after a wait starts over
        // The current record is filled into a tab so that three like things are compared: the tab
        // as first shown, as edited, and as it would be shown now. The settings and lists are
        // passed only because the fill needs them; no field in this list looks at printers, ports
        // or the delay.
        return MergeChangedFields(fields, filled, tab, FillMonitoringTab(*c, settings, lists), c, &conflicts);
    };
    // The update writes into a local copy, so out->config keeps its old content when the update
    // fails.
    TCompanyConfig written;
    if (Status s = UpdateCompanyConfig(change, true /*createWorkingCopy*/, &written, busy == TConfigBusy::Wait);
        !s.ok())
        return s;
    // Set before the settings are written, so that the caller has the new company record even if
    // the write below fails.
    out->config = written;

    // Starts from the settings passed in, so members that the tab does not show keep their values.
    TStationSettings station = settings;
    // A printer list with nothing selected (the stored position is beyond the printers this
    // computer lists now) keeps the stored position: a printer that is away is not forgotten.
    if (tab.alarmPrinter >= 0)
        station.AlarmPrinter = static_cast<uint8_t>(tab.alarmPrinter);
    if (tab.workOrderPrinter >= 0)
        station.WorkOrderPrinter = static_cast<uint8_t>(tab.workOrderPrinter);
    // The tab holds positions in lists.ports, and the settings hold names. The lists must
    // therefore be the ones the tab was filled with, or a position would stand for another port.
    station.DialModemPort = EntryText(lists.ports, tab.dialModemPort);
    station.SmsModemPort = EntryText(lists.ports, tab.smsModemPort);
    station.SmsDelay = static_cast<uint8_t>(smsDelay);
    if (Status s = WriteStationSettings(station); !s.ok())
        return s;
    out->settings = station;
    // Conflicts are told last: their status is not OK, and returning it earlier would leave this
    // computer's settings unwritten.
    return Conflicts(conflicts, texts, refusal);
}

// Follows the order of SaveMonitoringTab, but everything on this tab belongs to the company
// record, so there is one write and no station settings.
Status SaveBillingTab(const TBillingTab& filled, const TBillingTab& tab, const TLangueTable& texts, TConfigBusy busy,
                      TBillingSaved* out) {
    TConfigRefusal* const refusal = &out->refusal;
    *refusal = TConfigRefusal{};
    const std::vector<TBillingField> fields = BillingFields(texts, refusal);
    if (Status s = CheckChangedFields(fields, filled, tab); !s.ok())
        return s;
    std::vector<TFieldConflict> conflicts;
    auto change = [&](TCompanyConfig* c) {
        // The update may call this function again after a wait, with a newer record; conflicts
        // from the first attempt would otherwise be told twice or wrongly.
        conflicts.clear();
        // If a rate was filled as "5.00", is untouched in the tab and now reads "7.00" in the
        // record, the change is the other station's alone and must not be undone by this save.
        return MergeChangedFields(fields, filled, tab, FillBillingTab(*c), c, &conflicts);
    };
    if (Status s = UpdateCompanyConfig(change, false /*createWorkingCopy*/, &out->config, busy == TConfigBusy::Wait);
        !s.ok())
        return s;
    return Conflicts(conflicts, texts, refusal);
}

// Works like the other two saves on the invoice items, which are updated apart from the company
// record. A single refused row stops the save of all rows, because the check comes before the
// update.
Status SaveServiceRows(const TServiceRows& filled, const TServiceRows& rows, const TLangueTable& texts,
                       TServiceRowsSaved* out) {
    TConfigRefusal* const refusal = &out->refusal;
    *refusal = TConfigRefusal{};
    const std::vector<TServiceField> fields = ServiceFields(texts, refusal);
    if (Status s = CheckChangedFields(fields, filled, rows); !s.ok())
        return s;
    std::vector<TFieldConflict> conflicts;
    auto change = [&](TInvoiceItems* items) {
        conflicts.clear();
        // The items are filled into rows afresh at each attempt, so the comparison uses the record
        // that is about to be written and not the one the page was opened with.
        return MergeChangedFields(fields, filled, rows, FillServiceRows(*items), items, &conflicts);
    };
    if (Status s = UpdateInvoiceItems(change, &out->items); !s.ok())
        return s;
    return Conflicts(conflicts, texts, refusal);
}

} // namespace korv::admin
