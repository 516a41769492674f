// The print preview of the invoice sheet (QPrintPreviewDialog) and the page the layout preview
// shows: the current layout placed, every label with its caption (data labels in brackets).
#pragma once

#include "reports/billing/InvoiceLayout.h"
#include "store/text/LangueTable.h"

#include <functional>
#include <string>

class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace korv::forms {

// The page as the layout preview shows it.
billing::TInvoicePage LayoutPreviewPage(const billing::TInvoiceLayout& layout, std::string_view logoPath,
                                        const TLangueTable& texts);

// Saves the sheet as text (".txt"), HTML (".htm", ".html") or PDF (".pdf"), after the name's
// extension (any other: text).
[[nodiscard]] Status ExportInvoicePage(const billing::TInvoicePage& page, const std::string& path);

// A preview window of `page` on `printer` (prepared for the sheet here), with a Save command that
// exports the sheet. The caller shows or runs it; it deletes itself when closed. `askExportName`
// gives the file (empty: cancelled; unset: a file dialog); `tell` hears a failed export.
// REQUIRES: `printer` outlives the window.
QPrintPreviewDialog* MakeInvoicePreview(const billing::TInvoicePage& page, QPrinter& printer, QWidget* parent,
                                        std::function<std::string()> askExportName = {},
                                        std::function<void(const Status&)> tell = {});

} // namespace korv::forms
