/*
 * Builds and fills the read-only grids that the alarm screen's lists share. MakeListGrid sets a
 * grid up once inside its tab; FillListGrid can then be called repeatedly, each call replacing the
 * headings and rows of the one before. PaintCell belongs after a fill, since the next fill
 * discards the cell items together with their colours.
 */
#include "console/forms/AlarmListGrid.h"

#include "ui/QtText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korv::console {

using ui::StationText;

namespace {

// Enter activates the current row, as a double click does.
class ListGrid final : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // currentRow() is -1 when no cell is current, and Enter then goes to the base class.
        // Otherwise the key stops here, because the base class could activate the row a second
        // time.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
            emit cellActivated(currentRow(), 0);
            return;
        }
        QTableWidget::keyPressEvent(event);
    }
};

} // namespace

QTableWidget* MakeListGrid(QWidget* tab, const char* objectName, const std::vector<int>& widths, int top) {
    auto* grid = new ListGrid(tab);
    grid->setObjectName(objectName);
    grid->setAccessibleName(objectName);
    grid->setColumnCount(static_cast<int>(widths.size()));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // Stops before the last column, which stretches: widths of 79, 90, 290 and 423 set columns 0
    // to 2 only.
    for (size_t c = 0; c + 1 < widths.size(); ++c)
        grid->setColumnWidth(static_cast<int>(c), widths[c]);
    grid->setStyleSheet("QTableWidget { background: white; color: black; gridline-color: #c0c0c0; }"
                        "QTableWidget::item:selected { background: #000080; color: white; }");
    // A tab that already has a vertical layout keeps it with its margins, so `top` counts only
    // when the layout is made here.
    auto* layout = qobject_cast<QVBoxLayout*>(tab->layout());
    if (!layout) {
        layout = new QVBoxLayout(tab);
        layout->setContentsMargins(2, 2 + top, 2, 2);
    }
    layout->addWidget(grid);
    return grid;
}

void FillListGrid(QTableWidget* grid, const std::vector<std::string>& headings,
                  const std::vector<std::vector<std::string>>& rows, int noneColumn, const std::string& none) {
    QStringList header;
    for (const std::string& h : headings)
        header << StationText(h);
    grid->setHorizontalHeaderLabels(header);
    grid->clearContents();
    grid->setRowCount(rows.empty() ? 1 : static_cast<int>(rows.size()));
    if (rows.empty()) {
        grid->setItem(0, noneColumn, new QTableWidgetItem(StationText(none)));
        grid->setEnabled(false);
        return;
    }
    grid->setEnabled(true);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& cells = rows[static_cast<size_t>(r)];
        // Cells beyond the last column are dropped; a shorter row leaves places without an item,
        // which PaintCell passes over.
        for (int c = 0; c < static_cast<int>(cells.size()) && c < grid->columnCount(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(StationText(cells[static_cast<size_t>(c)])));
    }
    // Makes the first row current, so that Enter has a row to activate straight after a fill.
    grid->setCurrentCell(0, 0);
}

void PaintCell(QTableWidget* grid, int row, int column, const QColor& colour) {
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setBackground(colour);
}

} // namespace korv::console
