// The invoice sheet saved from its preview as text or HTML. Texts stay station bytes: the HTML file
// names the station's code page as its character set.
#pragma once

#include "InvoicePage.h"
#include "platform/Status.h"

#include <string>

namespace korv::billing {

// The switched-on labels laid on a character grid of 9 x 17 pixels: label at (x, y) starts in
// column x / 9 of line y / 17; the amounts end at the right of their 90 pixels. A later label
// overwrites an earlier one where they meet; blanks at line ends and empty lines at the end go.
std::string InvoicePageText(const TInvoicePage& page);
// A page of the sheet's size with every switched-on label and the logo at its pixel position.
std::string InvoicePageHtml(const TInvoicePage& page, int codePage);

// Writes one of them to `path` (written beside and renamed into place).
[[nodiscard]] Status ExportInvoicePageText(const TInvoicePage& page, const std::string& path);
[[nodiscard]] Status ExportInvoicePageHtml(const TInvoicePage& page, const std::string& path);

} // namespace korv::billing
