// The invoice journal INVOICE.TFT in the station folder: one line per invoice, fields separated by
// the byte 0xFE, CR LF at the end, appended by every program that prints invoices.
#pragma once

#include "platform/Status.h"

#include <string_view>

namespace korv::billing {

inline constexpr std::string_view kInvoiceJournalFile = "INVOICE.TFT";
// How long a journal held by another program is waited for before the append is reported failed.
inline constexpr int kJournalWaitMillis = 30000;

// Appends `line` and CR LF in one write, creating the file when missing. A file held by another
// program is tried again for at most `waitMillis`, then reported (Busy); other failures are reported
// with the file's name. Lines of several processes never overwrite or split each other.
[[nodiscard]] Status AppendInvoiceJournal(std::string_view line, int waitMillis = kJournalWaitMillis);

} // namespace korv::billing
