/*
 * Prints the billing lines of one account, then the closing total of the whole run. The account
 * writers keep no state: the caller's line count and total come in by reference and go on from
 * account to account. Each price is rounded to whole cents before it is printed, multiplied or
 * added.
 */
#include "reports/lists/BillingLists.h"

#include "store/accounts/Clients.h"
#include "store/base/Money.h"
#include "store/config/Config.h"

namespace korv {

namespace {

bool HasServices(const TClientRecord& client) {
    for (const TServiceLine& s : client.Services)
        if (!s.ServiceText.empty())
            return true;
    return false;
}

} // namespace

void WriteServiceSummary(TListWriter& w, const TClientRecord& client, int& linesLeft, int64_t& total,
                         int16_t ledgerFilter) {
    if (w.Cancelled() || !HasServices(client))
        return;
    int printed = 0;
    for (const TServiceLine& s : client.Services) {
        // A filter of 0 takes services of any ledger number, negative ones included.
        if (s.ServiceText.empty() || (ledgerFilter != 0 && s.GlNumber != ledgerFilter))
            continue;
        std::string line = printed == 0
                               ? PaddedTo("  " + client.Account.str(), 13) + PaddedTo(client.ClientName.view(), 43)
                               : std::string(56, ' ');
        --linesLeft;
        const int64_t price = RoundToCents(s.Price);
        total = AddCents(total, price);
        line += PaddedTo(s.ServiceText.view(), 42) + PaddedLeft(FormatCents(price), 7) + "    " +
                PaddedLeft(FormatAmount(s.Increase), 5) + "  " +
                (s.IncreaseIsPercent != 0 ? std::string("%") : w.config().CurrencySymbol.str());
        if (s.GlNumber >= 0)
            line += "    " + std::to_string(s.GlNumber);
        w.Line(line);
        ++printed;
    }
    // An account whose services were all filtered out leaves no empty line. This separator is not
    // taken off `linesLeft`.
    if (printed > 0)
        w.Line({});
}

void WritePaymentLines(TListWriter& w, const TClientRecord& client, int& linesLeft, bool allPayments, int64_t& total) {
    if (w.Cancelled())
        return;
    const bool listed = allPayments ? client.PaymentsLeft != 0 : client.PaymentsLeft == 1;
    if (!HasServices(client) || !listed) {
        ++linesLeft;
        return;
    }
    std::string line = PaddedTo(" " + client.Account.str(), 15) + PaddedTo(client.ClientName.view(), 44);
    int printed = 0;
    for (const TServiceLine& s : client.Services) {
        if (s.ServiceText.empty())
            continue;
        --linesLeft;
        if (printed > 0)
            line.assign(59, ' ');
        const int64_t price = RoundToCents(s.Price);
        // Multiplying the rounded price keeps the printed columns consistent: 12.34 with 3
        // payments left gives 1234 x 3 = 3702 cents, printed as 37.02.
        const int64_t due = MultiplyCents(price, client.PaymentsLeft);
        line += PaddedTo(s.ServiceText.view(), 44) + PaddedTo(std::to_string(client.PaymentsLeft), 8) +
                PaddedTo(PaddedLeft(FormatCents(price), 6), 10) + PaddedLeft(FormatCents(due), 10);
        total = AddCents(total, due);
        w.Line(line);
        ++printed;
    }
    w.Line({});
}

void WriteBillingTotal(TListWriter& w, char mode, int64_t total) {
    if (w.Cancelled())
        return;
    w.Lines(2);
    // The indents follow the line layouts: 56 + 39 + 10 = 105, where the summary's price ends (98
    // + 7), and 82 + 39 + 10 = 131, where the payment amount ends (121 + 10).
    const int indent = mode == '7' ? 56 : (mode == '8' || mode == '9') ? 82 : 0;
    w.Line(std::string(static_cast<size_t>(indent), ' ') + PaddedTo(w.t().TxtTOTAL.view(), 39) +
           PaddedLeft(FormatCents(total), 10));
}

} // namespace korv
