// The configuration page's decisions, without widgets (Config): what each tab shows when it is
// filled from the records, the steppers of the monitoring tab, and the three saves. Texts are
// station bytes; the page converts them at its widgets.
//
// A save checks every field the operator changed before anything is written; a refused field names
// itself in the message and is given back for the focus, and neither the files nor anything in
// memory keep a part of the refused attempt. A save is given the tab as it was filled and as the
// operator left it, reads the record again under the file's hold and writes only the fields the
// operator changed: a field that another station saved meanwhile and the operator did not touch
// stands; one that both changed keeps the other station's value and is named with it in the
// refusal (TConfigRefusal::conflict), while the operator's other changes are saved.
// A text longer than its field is refused, never cut.
#pragma once

#include "platform/Status.h"
#include "store/config/Config.h"
#include "store/config/InvoiceItems.h"
#include "store/config/StationSettings.h"
#include "store/text/LangueTable.h"

#include <array>
#include <string>
#include <vector>

namespace korv::admin {

// The lists of this computer that the monitoring tab offers, each behind a blank entry.
struct TConfigLists {
    std::vector<std::string> printers; // the system's printers, in their order (a position counts from 1)
    std::vector<std::string> ports;    // the serial ports' names, COM1 first
};

// The monitoring and Internet tabs as their controls hold them.
struct TMonitoringTab {
    // The six check boxes.
    bool autoLateCheck = false;
    bool showLateOpening = false;
    bool fastSaveEvent = false; // its box is hidden
    bool autoSaveSamePriority = false;
    bool autoSaveAllEvents = false;
    bool autoSaveInvalidAccount = false;
    // The steppers' values (hhmm, seconds, hhmm).
    int supervisionInterval = 15;
    int buzzerInterval = 10;
    int defaultOpenCloseDelay = 30;
    // Entries of the lists: 0 the blank entry, n the n-th printer or port; -1 nothing selected.
    int alarmPrinter = 0;
    int workOrderPrinter = 0;
    int dialModemPort = 0;
    int smsModemPort = 0;
    std::string smsDelay = "10";
    std::string dialPrefix;
    // The Internet tab; the password as typed (it is stored protected).
    std::string smtpServer, stationEmail, smtpUser, smtpPassword;
    std::string reportSubject, reportHeader1, reportHeader2, reportFooter;
    std::string eventSubject, eventHeader1, eventHeader2, eventFooter;
    std::array<bool, 9> priorities{}; // box n is priorities[n - 1]
};

// The billing tab as its controls hold it.
struct TBillingTab {
    // The name on every report heading and the sender's name of mailed reports.
    std::string installationName;
    std::string companyName, companyAddress, companyCity, companyZip, companyPhone1, companyPhone2;
    bool printCompanyName = true;
    bool tax2OnTax1 = true;
    std::string currency = "$";
    std::string invoiceNumber = "1";
    // Only while the stored number is 1 or less; a disabled field is not saved.
    bool invoiceNumberEnabled = true;
    std::string tax1Percent = "0.00", tax2Percent = "0.00";
    std::string tax1Number, tax2Number;
};

// The service items tab's rows: description and G/L cell.
struct TServiceRow {
    std::string description;
    std::string gl;
};
using TServiceRows = std::array<TServiceRow, kInvoiceItemCount>;

// The control a refused save puts the focus on.
enum class TConfigControl {
    None,
    SmsDelay,        // sms_delay
    SmtpPassword,    // Edit_pass
    InvoiceNumber,   // ConfigBillingNoInvoice
    Tax1Percent,     // ConfigBillingTax1
    Tax2Percent,     // ConfigBillingTax2
    ServiceGlNumber, // a G/L cell of ConfigServiceList
};

// Why a save was refused: the control, and for a G/L cell its row (1..10). The message is the
// Status's.
struct TConfigRefusal {
    TConfigControl control = TConfigControl::None;
    int row = 0;
    // Another station saved a field that the operator changed too: it keeps that station's value,
    // the operator's other changes were saved, and the page is filled from the files.
    bool conflict = false;
};

// --- Filling ---

// The monitoring and Internet tabs from the records: each box as its flag, the steppers' values, the
// lists' entries of the stored printers and ports (a printer position beyond the list and a port not
// in the list select nothing), the SMS delay ("10" while none is stored) and the texts.
TMonitoringTab FillMonitoringTab(const TCompanyConfig& config, const TStationSettings& settings,
                                 const TConfigLists& lists);
// The billing tab: "$" while no currency is stored, the rates with two decimals, the invoice
// number disabled once it is past 1.
TBillingTab FillBillingTab(const TCompanyConfig& config);
// The rows of the ten items: a G/L number below 0 shows empty.
TServiceRows FillServiceRows(const TInvoiceItems& items);

// A rate as the billing tab shows it: two decimals, a full stop, at least four characters.
std::string FormatRate(double percent);

// --- Steppers (false: refused, the page beeps and nothing changed) ---

// ConfigSortHour and ConfigESMinuteMinute: 00:15 to 23:45 in quarter hours; a value off the quarter
// is first rounded up to it.
[[nodiscard]] bool StepQuarterHours(int* hhmm, bool up);
// ConfigBipsecond: 3 to 30 seconds.
[[nodiscard]] bool StepBuzzerInterval(int* seconds, bool up);

// --- Saves ---

// Whether a save of the company record waits while another station holds the company file, or
// answers Busy at once, nothing written, so that a window can wait for it without stopping
// (UpdateCompanyConfig).
enum class TConfigBusy {
    Wait,
    AnswerBusy,
};

// What the saves hand back beside their Status. `refusal` is always set (None after a save); the
// records are what was written, left as they were when nothing was.
struct TMonitoringSaved {
    TConfigRefusal refusal;
    TCompanyConfig config;
    TStationSettings settings;
};
struct TBillingSaved {
    TConfigRefusal refusal;
    TCompanyConfig config;
};
struct TServiceRowsSaved {
    TConfigRefusal refusal;
    TInvoiceItems items;
};

// Both Save buttons of the monitoring and Internet tabs: the SMS delay and the fields the operator
// changed since `filled` are checked; then those of the configuration record are written to the
// company file and to its working copy (made when missing), and this computer's printers, ports and
// SMS delay to its settings file. `settings` is this computer's record as read (its other bytes are
// kept). out->config / out->settings receive what was written. A refusal writes nothing:
// out->refusal names the control and the Status carries TxtInvalidNumber with the field's caption.
// REQUIRES: out.
[[nodiscard]] Status SaveMonitoringTab(const TMonitoringTab& filled, const TMonitoringTab& tab,
                                       const TConfigLists& lists, const TStationSettings& settings,
                                       const TLangueTable& texts, TConfigBusy busy, TMonitoringSaved* out);

// The billing tab's Save: of the name on reports, the company block, the currency ("$" when empty), the tax numbers and
// flags, the invoice number (only as the operator typed it: else the invoice printing's counter
// stands) and the two rates (stored with the two decimals shown), what the operator changed, written
// to the company file and to the working copy when it exists. REQUIRES: out.
[[nodiscard]] Status SaveBillingTab(const TBillingTab& filled, const TBillingTab& tab, const TLangueTable& texts,
                                    TConfigBusy busy, TBillingSaved* out);

// The service items' Save: the descriptions and G/L numbers the operator changed (empty: -1; a
// number 0 to 32767), written to "\KORV\INVOICE.DAC" once all are valid. REQUIRES: out.
[[nodiscard]] Status SaveServiceRows(const TServiceRows& filled, const TServiceRows& rows, const TLangueTable& texts,
                                     TServiceRowsSaved* out);

// Reads a decimal integer (blanks around it allowed, an optional sign); false for anything else or a
// value outside [min, max].
bool ParseConfigInteger(std::string_view text, int64_t min, int64_t max, int64_t* value);
// Reads a decimal number with a full stop (or a comma) as decimal mark; false for anything else.
bool ParseConfigNumber(std::string_view text, double* value);

} // namespace korv::admin
