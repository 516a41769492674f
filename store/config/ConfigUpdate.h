// A save of some fields of the configuration record that never undoes another station's save: the
// record is read again while the company file is held open for update, the caller's fields are put
// into it, and it is written back to the company file and its working copy. Every writer of the
// company record goes through it (the pages, the language choice, the invoice counter).
#pragma once

#include "platform/Status.h"
#include "store/config/Config.h"
#include "store/config/InvoiceItems.h"

#include <functional>

namespace korv {

// Holds "\KORV\KVCIE.DTA" open for update (others may read; another saver waits), reads the record
// as ReadCompanyConfig does, applies `change` to it and writes it to the company file, then to the
// working copy "\KORV\KvConfig.dta" (made when missing if `createWorkingCopy`, else only when it
// exists). *saved (when given) receives the record as written. Nothing is written when the record
// cannot be read (the failure names the file) or when `change` refuses (its Status is returned).
// Without `waitIfBusy`, a company file that another station holds answers Busy at once, nothing
// written, so that a window can wait for it without stopping.
[[nodiscard]] Status UpdateCompanyConfig(const std::function<Status(TCompanyConfig*)>& change, bool createWorkingCopy,
                                         TCompanyConfig* saved = nullptr, bool waitIfBusy = true);

// The same for the ten invoice items of "\KORV\INVOICE.DAC" (created when missing): read again
// under the file's hold, changed, written; nothing written when `change` refuses.
[[nodiscard]] Status UpdateInvoiceItems(const std::function<Status(TInvoiceItems*)>& change,
                                        TInvoiceItems* saved = nullptr);

} // namespace korv
