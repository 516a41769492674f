// Prints a string grid page by page (the alarm screen's armed and disarmed lists): a centred title,
// two rules, the page counter and the grid's rows, laid out by the page plan of
// console/GridPrintPlan.h with QtPrintSupport.
#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <vector>

class QPrinter;
class QTableWidget;

namespace korv::console {

// What a grid prints: its rows (row 0 is the heading) and its on-screen column widths in pixels.
struct TPrintedGrid {
    std::vector<QStringList> rows;
    std::vector<int> columnWidths;
};

// The heading (the header's labels, or the first row when the header is hidden) and every row of
// the table as shown, with the widths of its columns.
TPrintedGrid PrintedGridOf(const QTableWidget& table);

// Prints `grid` under `title` on `printer` in `orientation` (PrintGrid). False and *error when the
// printer could not start. `printer`'s paper is left as the caller set it.
bool PrintGrid(const TPrintedGrid& grid, const QString& title, QPageLayout::Orientation orientation, QPrinter& printer,
               QString* error);

// The list's Print button: Letter paper, portrait, on the default printer, or into the next free
// "list-<nnnn>.pdf" of KORV_PRINT_TO_PDF_DIR when that is set. False and *error when there is no
// printer or it could not start; *file names the PDF written.
bool PrintListGrid(const QTableWidget& table, const QString& title, QString* error, QString* file = nullptr);

} // namespace korv::console
