// The page plan of a printed grid (the alarm screen's armed and disarmed lists): where the title,
// the two rules, the page counter and each grid row go on each page. Display-free; the painter
// (console/forms/GridPrinter) follows it.
//
// Units are tenths of a millimetre measured down from the top of the paper. The paper is taken in
// whole millimetres (truncated), as the printed lists always were. On each page:
//   title    font height 48, centred, top at 20
//   rules    pen width 5, across the page at 100 and at page height - 100
//   counter  "Page : i / n", font height 36, centred, top at page height - 150
//   lines    font height 36, the first at 110, then every 36; each cell at the sum of the on-screen
//            widths of the columns before it, times 3
// A page holds the lines that fit between the first line and the counter (70 on Letter paper).
// Row 0 of the grid (its heading) is the first line of page 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kGridPrintTopMargin = 100;
inline constexpr int kGridPrintBottomMargin = 100;
inline constexpr int kGridPrintLineHeight = 36;
inline constexpr int kGridPrintTitleHeight = 48;
inline constexpr int kGridPrintTitleTop = 20;
inline constexpr int kGridPrintFirstLine = 110;
inline constexpr int kGridPrintFooterAboveBottom = 150;
inline constexpr int kGridPrintRuleWidth = 5;
inline constexpr int kGridPrintColumnScale = 3;

struct TGridPrintLine {
    int row = 0; // grid row
    int top = 0; // tenths of a millimetre from the top of the paper
};

struct TGridPrintPage {
    int number = 1;
    std::string counter; // "Page : 1 / 1"
    std::vector<TGridPrintLine> lines;
};

struct TGridPrintPlan {
    int pageWidth = 0; // tenths of a millimetre, whole millimetres
    int pageHeight = 0;
    int linesPerPage = 1;
    int pageCount = 1;
    std::vector<int> columnLeft; // per column, tenths of a millimetre
    std::vector<TGridPrintPage> pages;
};

// Tenths of a millimetre of `devicePixels` at `dotsPerInch`, truncated to whole millimetres; 0
// for a resolution that is not positive.
int WholeMillimetreTenths(int devicePixels, int dotsPerInch);

// The plan for a grid of `rowCount` rows (heading included) with these on-screen column widths, on
// paper of `pageWidth` x `pageHeight` tenths of a millimetre. `pageWord` is the text table's "Page ".
// A page too short to hold a line between its margins still takes one line a page, so that every
// row is printed; a grid without rows prints one page with its title and counter.
TGridPrintPlan PlanGridPrint(int pageWidth, int pageHeight, int rowCount, const std::vector<int>& columnWidths,
                             std::string_view pageWord);

} // namespace korv
