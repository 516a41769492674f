// The invoice layout: where each element of the sheet has its top-left corner, as a grid of 80
// columns by 60 rows.
//
// Layout file (.INV), 4800 bytes, no header: column-major, the cell of column c (1..80) and row r
// (1..60) is byte (c - 1) x 60 + (r - 1); 0 = empty, otherwise the element id (1..26, 32..36).
// Column c has its left edge at x = 9c + 22 pixels, row r its top edge at y = 17r - 8.
//
// Companion file: the layout's full name followed by ".INP", a rich-text document whose only
// paragraph is the logo picture's full path (a plain-text file holding the path is read too).
#pragma once

#include "InvoicePage.h"
#include "platform/Status.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korv::billing {

inline constexpr int kLayoutColumns = 80;
inline constexpr int kLayoutRows = 60;
inline constexpr int kLayoutSize = kLayoutColumns * kLayoutRows;
static_assert(kLayoutSize == 4800, "a layout file is 4800 bytes");
inline constexpr int kLogoElement = 14;

using TInvoiceLayout = std::array<uint8_t, kLayoutSize>;

// Byte of cell (column, row); REQUIRES: 1 <= column <= 80, 1 <= row <= 60.
constexpr int LayoutCell(int column, int row) {
    return (column - 1) * kLayoutRows + (row - 1);
}
constexpr int ColumnX(int column) {
    return 9 * column + 22;
}
constexpr int RowY(int row) {
    return 17 * row - 8;
}

enum class ElementKind { Static, Data, Separator };

// One element of a layout: its id in the grid, the designer's label and menu item, the page labels
// it owns (one, or `lines` numbered ones stacked 17 pixels apart; none for the logo picture).
struct TLayoutElement {
    int id;
    const char* designerLabel;
    const char* menuItem;
    const char* pageLabel; // single label, or the stem of numbered ones; nullptr: the logo
    int lines;             // 0: single label
    ElementKind kind;
};

// The 31 elements in the order they are placed (ids 1..26, then 32..36).
std::span<const TLayoutElement> LayoutElements();
// The element of that id; nullptr for a byte that is not an element (ignored wherever read).
const TLayoutElement* FindLayoutElement(int id);

// The cell of element `id`: the last cell column by column (column 1..80, within it row 1..60) that
// holds it. False when no cell does.
bool FindElementCell(const TInvoiceLayout& layout, int id, int* column, int* row);

// Switches on and positions the page labels of every element the layout holds (ids 1..26, then
// 32..36; an id in several cells takes the last cell column by column). Unknown ids are ignored.
// The logo element switches the picture on and loads `logoPath` into it. Nothing is switched off.
void PlaceLayout(const TInvoiceLayout& layout, std::string_view logoPath, TInvoicePage& page);

// True when the layout places the logo element.
bool LayoutHasLogo(const TInvoiceLayout& layout);

// The layout a station prints with until an operator designs one: every element but the logo and
// the terms, in a plain invoice arrangement.
TInvoiceLayout DefaultInvoiceLayout();

// Reads a layout file (full path). A file shorter than 4800 bytes is refused (Corruption); extra
// bytes are ignored.
[[nodiscard]] Status ReadInvoiceLayout(const std::string& path, TInvoiceLayout* layout);
[[nodiscard]] Status WriteInvoiceLayout(const std::string& path, const TInvoiceLayout& layout);

// The default layout of the data folder, "\KORV\DEFAULT.INV"; written from DefaultInvoiceLayout()
// when it does not exist yet.
inline constexpr std::string_view kDefaultLayoutFile = "\\KORV\\DEFAULT.INV";
[[nodiscard]] Status OpenDefaultInvoiceLayout(TInvoiceLayout* layout, std::string* path);

// Companion file of a layout: reads the logo path (empty when the file holds none), writes it.
[[nodiscard]] Status ReadLogoCompanion(const std::string& layoutPath, std::string* logoPath);
[[nodiscard]] Status WriteLogoCompanion(const std::string& layoutPath, std::string_view logoPath);
// The text of a companion file's bytes: the plain text of a rich-text document, or the bytes
// themselves, without the trailing line end. Exposed for tests.
std::string CompanionText(std::string_view bytes);

} // namespace korv::billing
