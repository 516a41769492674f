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

void WriteServiceSummary(TListWriter& w, const TClientRecord& client, int& linesLeft, double& total,
                         int16_t ledgerFilter) {
    if (w.Cancelled() || !HasServices(client))
        return;
    int printed = 0;
    for (const TServiceLine& s : client.Services) {
        if (s.ServiceText.empty() || (ledgerFilter != 0 && s.GlNumber != ledgerFilter))
            continue;
        std::string line = printed == 0
                               ? PaddedTo("  " + client.Account.str(), 13) + PaddedTo(client.ClientName.view(), 43)
                               : std::string(56, ' ');
        --linesLeft;
        total += s.Price;
        line += PaddedTo(s.ServiceText.view(), 42) + PaddedLeft(FormatAmount(s.Price), 7) + "    " +
                PaddedLeft(FormatAmount(s.Increase), 5) + "  " +
                (s.IncreaseIsPercent != 0 ? std::string("%") : w.config().CurrencySymbol.str());
        if (s.GlNumber >= 0)
            line += "    " + std::to_string(s.GlNumber);
        w.Line(line);
        ++printed;
    }
    if (printed > 0)
        w.Line({});
}

void WritePaymentLines(TListWriter& w, const TClientRecord& client, int& linesLeft, bool allPayments, double& total) {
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
        const double due = client.PaymentsLeft * s.Price;
        line += PaddedTo(s.ServiceText.view(), 44) + PaddedTo(std::to_string(client.PaymentsLeft), 8) +
                PaddedTo(PaddedLeft(FormatAmount(s.Price), 6), 10) + PaddedLeft(FormatAmount(due), 10);
        total += due;
        w.Line(line);
        ++printed;
    }
    w.Line({});
}

void WriteBillingTotal(TListWriter& w, char mode, double total) {
    if (w.Cancelled())
        return;
    w.Lines(2);
    const int indent = mode == '7' ? 56 : (mode == '8' || mode == '9') ? 82 : 0;
    w.Line(std::string(static_cast<size_t>(indent), ' ') + PaddedTo(w.t().TxtTOTAL.view(), 39) +
           PaddedLeft(FormatAmount(total), 10));
}

} // namespace korv
