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
    for (const std::string& key : keys) {
        if (CompareLengthFirst(key, sel.first) == kSortsBefore || CompareLengthFirst(key, sel.last) == kSortsAfter)
            continue;
        if (groups && !sel.excludedGroup.empty()) {
            int32_t recno = -1;
            TClientRecord r;
            LoadClient(key, recno, r, session);
            if (recno >= 0 && IsClientInGroup(r.GroupSlots, sel.excludedGroup))
                continue;
        }
        out.push_back(key);
    }
    return out;
}

Status RunInvoices(const TBillingSelection& selection, const TInvoiceRunContext& context,
                   const TInvoiceOptions& options, TInvoicePrinter& printer, TBillingSums* sums,
                   const std::function<bool()>& cancelled) {
    for (const std::string& account : SelectedAccounts(selection, *context.session)) {
        if (cancelled && cancelled())
            return Status::OK();
        if (Status s = PrintInvoice(account, context, options, printer, sums); !s.ok())
            return s;
    }
    return Status::OK();
}

} // namespace korv::billing
