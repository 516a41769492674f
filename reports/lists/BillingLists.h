// The billing summary and the two payment lists: the lines of one account and the closing total.
//
// Billing summary line (columns from 1): the account's first printed line carries "  <account>" to
// column 13 and the name to column 56, later lines 56 blanks; the service text to column 98; the
// price as an amount padded on the left to 7, 4 blanks; the increase padded to 5, 2 blanks; "%" for a
// percentage, else the currency symbol; when the ledger number is 0 or more, 4 blanks and the number.
// An empty line follows an account that printed a line.
//
// Payment line: " <account>" to column 15 and the name to 59 on the account's first line (59
// blanks on the later ones); the service to 103; the payments left to 111; the price padded on the
// left to 6, then to column 121; payments left x price padded on the left to 10. An empty line
// after the account.
//
// Total: two empty lines, 56 (summary) or 82 (payments) blanks, the total caption padded to 39, the
// total padded on the left to 10: its amount ends under the price (summary) or the amount column.
// Amounts and the total are whole cents (store/base/Money.h): the total is the sum of the printed
// amounts.
#pragma once

#include "reports/lists/ListWriter.h"

#include <cstdint>

namespace korv {

struct TClientRecord;

// The services of the account (those of ledger `ledgerFilter` only, when it is not 0). Counts
// `linesLeft` down by one a line and adds each stored price's cents to `total`.
void WriteServiceSummary(TListWriter& w, const TClientRecord& client, int& linesLeft, int64_t& total,
                         int16_t ledgerFilter);

// All payments: an account with payments left; last payments: one with exactly one left. Counts
// `linesLeft` down by one a line and adds payments left x price to `total`. An account that is not
// listed gives one line back to `linesLeft`.
void WritePaymentLines(TListWriter& w, const TClientRecord& client, int& linesLeft, bool allPayments, int64_t& total);

// The closing line of mode '7' (summary), '8' or '9' (payments).
void WriteBillingTotal(TListWriter& w, char mode, int64_t total);

} // namespace korv
