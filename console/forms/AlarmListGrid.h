// The grids of the alarm screen's manual page (boxes, selective list, follow-ups, armed lists):
// read-only rows selected whole, the headings shown as the header rather than as a first row, "(None)"
// in one column and the grid disabled when nothing is listed.
#pragma once

#include <QColor>

#include <string>
#include <vector>

class QTableWidget;
class QWidget;

namespace korv::console {

// A grid filling `tab` (below its other children when `top` > 0), its columns `widths` wide, the
// last one taking the rest. Enter on it activates the current row (cellActivated).
QTableWidget* MakeListGrid(QWidget* tab, const char* objectName, const std::vector<int>& widths, int top = 0);

// Fills the grid: one row per entry of `rows`; with none, one row showing "(None)" (`none`) in
// column `noneColumn` and the grid disabled.
void FillListGrid(QTableWidget* grid, const std::vector<std::string>& headings,
                  const std::vector<std::vector<std::string>>& rows, int noneColumn, const std::string& none);

// The background of one cell.
void PaintCell(QTableWidget* grid, int row, int column, const QColor& colour);

} // namespace korv::console
