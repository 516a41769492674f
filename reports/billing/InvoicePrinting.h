// Printing one account's invoice: the number from the shared counter, the payments left counted
// down on a freshly read record under the account's lock, the journal line, then the page.
#pragma once

#include "Invoice.h"
#include "InvoiceLayout.h"
#include "InvoicePage.h"
#include "platform/Status.h"
#include "store/config/Session.h"
#include "store/text/LangueTable.h"

#include <string_view>

namespace korv::billing {

// Where filled pages go: the printer, a PDF file, a test's list.
class TInvoicePrinter {
public:
    virtual ~TInvoicePrinter() = default;
    // Opens the printer or file; called before a number is taken, again before each invoice (a
    // device already open answers OK at once).
    [[nodiscard]] virtual Status Open() { return Status::OK(); }
    [[nodiscard]] virtual Status PrintPage(const TInvoicePage& page) = 0;
};

// Running sums of a billing run, in cents.
struct TBillingSums {
    int64_t subTotal = 0;
    int64_t tax1 = 0;
    int64_t tax2 = 0;
    int invoices = 0;
};

// What every invoice of a run shares. REQUIRES: texts and session outlive the calls.
struct TInvoiceRunContext {
    const TLangueTable* texts = nullptr;
    const Session* session = nullptr;
    TInvoiceLayout layout{};
    std::string logoPath;
};

// Prints the invoice of `account`. An account without any service text, or inactive by now, gets
// none (*printed false, nothing numbered or saved). Otherwise, under the account's key of
// CLIENT.LCK: the record is read again, the printer opened (a printer that cannot be opened fails
// the call before anything is numbered), the number taken, PaymentsLeft counted down (when above 0) and the record
// saved with the raised prices, touching nothing else; then the journal line (options.writeJournal) and the page. A
// number once taken is never given again, so a page that fails to print leaves a gap. *invoice (when given) receives
// the invoice once it is numbered.
[[nodiscard]] Status PrintInvoice(std::string_view account, const TInvoiceRunContext& context,
                                  const TInvoiceOptions& options, TInvoicePrinter& printer, TBillingSums* sums,
                                  bool* printed = nullptr, TInvoice* invoice = nullptr);

} // namespace korv::billing
