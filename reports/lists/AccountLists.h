// The account list reports: one driver over a range of accounts (or a sorted list of them) that
// writes each account in the form of the report mode into the operator's report file.
//
//   '1' detailed dossier (Dossier.h): a cover page when the range is more than one account
//   '2' summary list: 11 accounts a page, 4 lines each, a page heading with the page number
//   '3' premises address labels, 6 lines each     '4' billing address labels, 6 lines each
//   '5' reminder letters, a page per partition that has users
//   '6' invoices: handed to the invoice printer of the environment, one call per account
//   '7' billing summary, '8' all payments, '9' last payments (BillingLists.h): pages of 40 lines
//       with a 130-column heading, the grand total at the end when it is above 0
//   'A' user passcard labels: 6 lines per partition-0 user with a name and a passcard
// Any other mode writes an empty report.
//
// The walk: without a sorted list, every active account from the first one not below the start
// up to the end account (length first, then byte order: "1A" lies between "19" and "20"). With a
// sorted list of accounts, its keys within the range, less the inactive accounts, those missing
// from the index and the members of the excluded group. Accounts the session may not see are
// passed over on both walks.
//
// Headings and covers (80 columns, 130 for modes 7 to 9): cover: 20 empty lines, the installation
// name, the title, "<group caption> :<title>" when there is a group title, "From <from> To <to>",
// today (yy/mm/dd), all centred, a page break. Page heading: an empty line, "Page n" at column
// w - 9, an empty line, the same centred lines, two empty lines, the column captions and the rule.
#pragma once

#include "history/ReportContext.h"
#include "platform/Status.h"
#include "reports/lists/Dossier.h"

#include <cstdint>
#include <functional>
#include <string>

namespace korv {

struct Session;
struct TCompanyConfig;
struct TLangueTable;
struct TClientRecord;
struct TCityRecord;

struct TAccountListRequest {
    char mode = '2';
    std::string fromAccount = "0";
    std::string toAccount;
    // Data-folder name of a sorted account list (GroupListsIntersect); empty: every account.
    std::string groupListFile;
    // Members of this group are left out (with a sorted list only).
    std::string excludedGroup;
    // Shown in the headings after the group caption when not empty.
    std::string groupTitle;
    // Billing summary: only the services of this ledger number; 0 every service.
    int16_t serviceFilter = 0;
    // Mode '1' only.
    TDossierSections sections;
    // "0".."9", "A": the partitions of the codes, memo and ID sections, in the order to print.
    std::string partitions = "0123456789A";
};

// The running sums an invoice run carries from account to account.
struct TBillingTotals {
    int64_t subTotal = 0; // cents
    int64_t tax1 = 0;
    int64_t tax2 = 0;
};

// Prints one invoice (mode '6').
using TInvoicePrinter = std::function<void(const TClientRecord&, const TCityRecord&, TBillingTotals&)>;

struct TAccountListEnvironment {
    const Session* session = nullptr;       // whose accounts are visible; whose report file
    const TCompanyConfig* config = nullptr; // installation name, currency symbol, schedule defaults
    const TLangueTable* texts = nullptr;    // captions
    // The file to write; empty: the session operator's report file.
    std::string outputPath;
    // A cancelled report leaves the file as it was before the run (WriteReportFileAt).
    bool dropCancelled = false;
    TInvoicePrinter printInvoice;
};

struct TAccountListStats {
    int accounts = 0;       // accounts written
    int pages = 0;          // pages of the file
    int64_t grandTotal = 0; // cents
    bool cancelled = false;
};

bool IsAccountListMode(char mode);

// Writes the report. When the run is cancelled before it starts, nothing is written and *path is
// left as given; otherwise *path is the file's path and the file is closed well-formed, cancelled or
// not (unless env.dropCancelled). Fails only when the file cannot be opened or written. The context's
// progress counts the places of the account list walked (done of the list's length).
Status PrintClientReport(const TAccountListRequest& request, const TAccountListEnvironment& env, ReportContext& context,
                         std::string* path, TAccountListStats* stats = nullptr);

} // namespace korv
