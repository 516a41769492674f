/*
 * Turns a typed account range and group choice into a list of account keys, invoices them one by
 * one and words the result for the operator. SelectedAccounts reads a sorted key list and filters
 * it; RunInvoices calls it once, then hands each key to PrintInvoice and files it as billed,
 * passed or unbilled. The two Describe functions work from that outcome alone. The selection's
 * bounds must already be resolved, because the walk compares every key with both of them.
 */
#include "BillingRun.h"

#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"

#include <algorithm>

namespace korv::billing {

Status ResolveAccountRange(std::string_view from, std::string_view to, std::string* first, std::string* last) {
    const std::string f(from.substr(0, 10)), t(to.substr(0, 10));
    if (f.empty() && t.empty()) {
        *first = "0";
        ReadHighestAccount(*last);
        return Status::OK();
    }
    // Lengths are compared before digits, so from "100" to "99" is refused although "100" comes
    // first as plain text. On refusal neither output is written.
    if (f.empty() || (!t.empty() && CompareLengthFirst(f, t) == kSortsAfter))
        return Status::InvalidArgument("invalid account interval");
    *first = f;
    *last = t.empty() ? f : t;
    return Status::OK();
}

std::array<std::string, 5> PackGroups(const std::array<std::string, 5>& chosen) {
    std::array<std::string, 5> packed;
    size_t n = 0;
    for (const std::string& g : chosen) {
        if (g.empty())
            continue;
        // Both arrays hold five entries, so n cannot run past the end. {"", "A", "", "B", ""}
        // becomes {"A", "B", "", "", ""}.
        packed[n].assign(g, 0, std::min<size_t>(g.size(), 28));
        ++n;
    }
    return packed;
}

std::vector<std::string> SelectedAccounts(const TBillingSelection& sel, const Session& session) {
    std::vector<std::string> keys;
    const bool groups = !sel.groupListFile.empty();
    ReadSortedList(groups ? std::string_view(sel.groupListFile) : std::string_view(kClientListFile), &keys);
    std::vector<std::string> out;
    TClientRecord r;
    for (const std::string& key : keys) {
        // Both bounds are inclusive: a key equal to first or last stays in.
        if (CompareLengthFirst(key, sel.first) == kSortsBefore || CompareLengthFirst(key, sel.last) == kSortsAfter)
            continue;
        // As the list reports walk: inactive accounts and those hidden from the operator are passed over.
        int32_t recno = -1;
        LoadClient(key, recno, r, session);
        // The record number starts at -1 for each key, and the negative test comes first so that
        // IsClientInactive is not asked about a record that was not found.
        if (recno < 0 || IsClientInactive(recno) != 0 || r.LoadedFlag == 0)
            continue;
        if (groups && !sel.excludedGroup.empty() && IsClientInGroup(r.GroupSlots, sel.excludedGroup))
            continue;
        out.push_back(key);
    }
    return out;
}

Status RunInvoices(const TBillingSelection& selection, const TInvoiceRunContext& context,
                   const TInvoiceOptions& options, TInvoicePrinter& printer, TBillingSums* sums,
                   const std::function<bool()>& cancelled, TInvoiceRunOutcome* outcome,
                   const std::function<void(size_t done, size_t total)>& progress) {
    TInvoiceRunOutcome done;
    const std::vector<std::string> accounts = SelectedAccounts(selection, *context.session);
    Status s;
    size_t next = 0;
    done.selected = accounts.size();
    for (; next < accounts.size(); ++next) {
        if (progress)
            progress(next, accounts.size());
        if (cancelled && cancelled()) {
            done.cancelled = true;
            break;
        }
        bool printed = false;
        TInvoice invoice;
        s = PrintInvoice(accounts[next], context, options, printer, sums, &printed, &invoice);
        if (printed) {
            done.billed.push_back(accounts[next]);
            done.lastTexts = std::move(invoice.texts);
        }
        if (!s.ok()) {
            // `next` marks where the unbilled accounts begin. If the call at index 3 fails after
            // printing, that account is already in billed and unbilled starts at 4; if it printed
            // nothing, unbilled starts at 3.
            next += printed ? 1 : 0;
            break;
        }
        if (!printed)
            done.passed.push_back(accounts[next]);
    }
    // A cancelled run leaves `next` on the account not yet started, and a complete run leaves it
    // at the end, which makes this list empty. Passed accounts lie before `next` and so are not
    // repeated here.
    done.unbilled.assign(accounts.begin() + static_cast<std::ptrdiff_t>(next), accounts.end());
    if (progress)
        progress(next, accounts.size());
    if (outcome)
        *outcome = std::move(done);
    // Cancelling puts no error into s, so a caller has to read outcome.cancelled to tell a
    // cancelled run from a complete one.
    return s;
}

// Beyond this many, a message names the first and the last account of a list and counts them.
constexpr size_t kListedAccounts = 12;

namespace {

std::string AccountList(const std::vector<std::string>& accounts) {
    if (accounts.empty())
        return "none";
    // Twelve accounts are still written out; thirteen become "13 accounts, from ... to ...".
    if (accounts.size() > kListedAccounts)
        return std::to_string(accounts.size()) + " accounts, from " + accounts.front() + " to " + accounts.back();
    std::string text;
    for (const std::string& a : accounts)
        text += (text.empty() ? "" : ", ") + a;
    return text;
}

} // namespace

std::string DescribeStoppedRun(const Status& why, const TInvoiceRunOutcome& outcome) {
    return why.message() + "\nInvoiced: " + AccountList(outcome.billed) +
           ".\nNot invoiced: " + AccountList(outcome.unbilled) + ".";
}

std::string DescribeEmptyRun(const TInvoiceRunOutcome& outcome, const TLangueTable& texts) {
    if (!outcome.billed.empty() || outcome.cancelled)
        return {};
    if (outcome.selected == 0 || outcome.passed.empty())
        return texts.TxtNoAccountToInvoice;
    return texts.TxtNoServiceToInvoice + "\r\n" + AccountList(outcome.passed) + ".";
}

} // namespace korv::billing
