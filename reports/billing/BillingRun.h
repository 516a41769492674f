// A billing run's selection and the invoice run over it.
#pragma once

#include "InvoicePrinting.h"
#include "platform/Status.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace korv::billing {

// The account range a run takes, as typed (each cut to 10 characters): both empty take every
// account from "0" to the highest; only `from` takes that one account; `to` without `from`, or
// `from` above `to` (longer numbers are higher), is refused (InvalidArgument).
[[nodiscard]] Status ResolveAccountRange(std::string_view from, std::string_view to, std::string* first,
                                         std::string* last);

// The chosen groups (each cut to 28 characters), the empty ones left out, the rest moved to the
// front in their order.
std::array<std::string, 5> PackGroups(const std::array<std::string, 5>& chosen);

struct TBillingSelection {
    std::string first; // resolved range
    std::string last;
    std::string groupListFile; // the common members of the chosen groups; empty: every account
    std::string excludedGroup; // applied only while a group list is walked
};

// The accounts of the selection in list order, walked as the list reports walk: accounts not in the
// index, inactive ones and those the operator's group filter hides are passed over; the exclusion
// applies only on a group list.
std::vector<std::string> SelectedAccounts(const TBillingSelection& selection, const Session& session);

// What a run did with its selection.
struct TInvoiceRunOutcome {
    std::vector<std::string> billed;   // numbered and printed, in order
    std::vector<std::string> unbilled; // left when the run stopped or was cancelled, in order
    // The data labels of the last invoice numbered (label name -> text); empty when none was.
    std::vector<std::pair<std::string, std::string>> lastTexts;
    size_t selected = 0;             // accounts the selection held
    std::vector<std::string> passed; // read and given no invoice: nothing to bill on them
    bool cancelled = false;
};

// Prints the invoices of the selection, one account after the other; `cancelled` is asked before
// each account. Stops at the first failure (what was printed before stays counted in *sums);
// *outcome (when given) says which accounts were billed and which were left. `progress` is told the
// accounts done of the selection's before each account and at the end.
[[nodiscard]] Status RunInvoices(const TBillingSelection& selection, const TInvoiceRunContext& context,
                                 const TInvoiceOptions& options, TInvoicePrinter& printer, TBillingSums* sums,
                                 const std::function<bool()>& cancelled = {}, TInvoiceRunOutcome* outcome = nullptr,
                                 const std::function<void(size_t done, size_t total)>& progress = {});

// The operator's message of a run that stopped: the reason, then the accounts billed and those not.
std::string DescribeStoppedRun(const Status& why, const TInvoiceRunOutcome& outcome);

// The operator's message of a run that ended without printing an invoice: that no account was
// invoiced and why (the selection held no active account, or none of its accounts has a service
// to bill, those then listed), in the station's code page. Empty when an invoice was printed or the
// operator cancelled the run.
std::string DescribeEmptyRun(const TInvoiceRunOutcome& outcome, const TLangueTable& texts);

} // namespace korv::billing
