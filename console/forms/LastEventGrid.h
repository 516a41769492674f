// The last-events grids of the main window and of the last-events window: headings, column widths,
// and the rows with their colours and fonts.
#pragma once

#include "console/LastEventRows.h"

#include <QColor>

#include <array>

class QTableWidget;

namespace korv::console {

// The colour of a row style and of a priority cell.
QColor RowTextColour(RowStyle style);
QColor PriorityCellColour(PriorityCell cell);

// Sets the five columns (widths as given), the headings from the text table (Client, Time, none,
// Code, Description) and 99 empty rows.
void SetUpLastEventGrid(QTableWidget* grid, const std::array<int, 5>& widths);
// Writes the rows.
void FillLastEventGrid(QTableWidget* grid, const TLastEventRows& rows);

} // namespace korv::console
