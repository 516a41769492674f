// The print preview of the invoice sheet (QPrintPreviewDialog) and the page the layout preview
// shows: the current layout placed, every label with its caption (data labels in brackets).
#pragma once

#include "reports/billing/InvoiceLayout.h"
#include "store/text/LangueTable.h"

class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace korv::forms {

// The page as the layout preview shows it.
billing::TInvoicePage LayoutPreviewPage(const billing::TInvoiceLayout& layout, std::string_view logoPath,
                                        const TLangueTable& texts);

// A preview window of `page` on `printer` (prepared for the sheet here). The caller shows or runs
// it; it deletes itself when closed. REQUIRES: `printer` outlives the window.
QPrintPreviewDialog* MakeInvoicePreview(const billing::TInvoicePage& page, QPrinter& printer, QWidget* parent);

} // namespace korv::forms
