// One account's invoice: the page texts, the figures and the journal line, composed without touching
// a file. Printing (InvoicePrinting.h) numbers it, saves the account and the counter, journals it.
#pragma once

#include "InvoiceAmounts.h"
#include "InvoicePage.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <cstdint>
#include <string>

namespace korv::billing {

// What the billing run gives every invoice of the run.
struct TInvoiceOptions {
    TDateRec date{};
    std::string description;
    std::string message1;
    std::string message2;
    bool applyIncrease = false; // raise each service's price by its increase first
    bool writeJournal = false;  // append the invoice's line to INVOICE.TFT
};

// Separator of the journal's fields.
inline constexpr char kJournalSeparator = '\xFE';

struct TInvoice {
    int32_t number = 0;
    TTaxFigures figures;
    std::string journalLine; // without the line end
    // Label name -> text, for every data label of the page (those the layout does not place too).
    std::vector<std::pair<std::string, std::string>> texts;
};

// True when the account has at least one service text: otherwise no invoice is made.
bool HasBilledService(const TClientRecord& account);

// Composes the invoice numbered `number`. `account` is the caller's copy: with applyIncrease its
// prices are raised (they are stored when the account is saved). `cityName` is the protected
// address's city (cut to 40). REQUIRES: HasBilledService(account).
TInvoice ComposeInvoice(TClientRecord& account, const TCompanyConfig& config, const TLangueTable& texts,
                        const TInvoiceOptions& options, int32_t number, std::string_view cityName);

// Puts the invoice's texts into the page's labels (their on/off state is the layout's).
void FillInvoicePage(const TInvoice& invoice, TInvoicePage& page);

} // namespace korv::billing
