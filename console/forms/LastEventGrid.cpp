/*
 * Sets up and fills the five-column grids of last events. SetUpLastEventGrid fixes the columns,
 * headings and row count and must run before FillLastEventGrid, which writes a text, font and
 * colours into each cell. Setting up again is harmless to the rows and renews the headings from
 * the current text table.
 */
#include "console/forms/LastEventGrid.h"

#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include <QHeaderView>
#include <QTableWidget>

namespace korv::console {

QColor RowTextColour(RowStyle style) {
    // Events stored without a stack entry: the colour value 8421440 (red 64, green 128, blue 128).
    return style == RowStyle::NotQueued ? QColor(64, 128, 128) : QColor(Qt::black);
}

QColor PriorityCellColour(PriorityCell cell) {
    switch (cell) {
    case PriorityCell::Red:
        return QColor(255, 0, 0);
    case PriorityCell::Yellow:
        return QColor(255, 255, 0);
    case PriorityCell::Green:
        return QColor(0, 128, 0);
    case PriorityCell::White:
        // White leaves the switch for the return below, which also answers a value that has no
        // case.
        break;
    }
    return QColor(255, 255, 255);
}

void SetUpLastEventGrid(QTableWidget* grid, const std::array<int, 5>& widths) {
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    // Small enough for a bold time in the 50-pixel column.
    QFont font("Liberation Sans");
    font.setPixelSize(10);
    grid->setFont(font);
    grid->setColumnCount(5);
    grid->setRowCount(kLastEventRows);
    grid->setHorizontalHeaderLabels({ui::StationText(t.TxtClient.view()), ui::StationText(t.TxtTime2.view()), QString(),
                                     ui::StationText(t.TxtCode.view()), ui::StationText(t.TxtDescription.view())});
    QHeaderView* h = grid->horizontalHeader();
    // Must come before the widths are set: the priority column may be only a few pixels wide (9 in
    // the last-events window), less than the minimum a style usually imposes.
    h->setMinimumSectionSize(1);
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setHighlightSections(false);
    for (int c = 0; c < 5; ++c)
        grid->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(16);
    grid->verticalHeader()->setMinimumSectionSize(10);
    grid->horizontalHeader()->setFixedHeight(17);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideNone);
    grid->setFocusPolicy(Qt::NoFocus);
}

void FillLastEventGrid(QTableWidget* grid, const TLastEventRows& rows) {
    QFont regular = grid->font();
    regular.setBold(false);
    QFont bold = regular;
    bold.setBold(true);
    for (int r = 0; r < kLastEventRows; ++r) {
        const TLastEventRow& row = rows[static_cast<size_t>(r)];
        const std::array<std::string, 5> cells = {row.account, row.time, std::string(), row.code, row.description};
        for (int c = 0; c < 5; ++c) {
            QTableWidgetItem* item = grid->item(r, c);
            // Items are made at the first filling and reused afterwards; the table owns them.
            // Text, font and text colour are therefore written every time, or a row would keep the
            // look of the event it showed before.
            if (!item) {
                item = new QTableWidgetItem;
                grid->setItem(r, c, item);
            }
            item->setText(ui::StationText(cells[static_cast<size_t>(c)]));
            item->setFont(row.style == RowStyle::Waiting ? bold : regular);
            item->setForeground(RowTextColour(row.style));
            // Column 2 has no text and shows the priority by its background alone. An empty row
            // gets an empty brush, which clears a colour left from an earlier filling.
            if (c == 2)
                item->setBackground(row.empty ? QBrush() : QBrush(PriorityCellColour(row.priority)));
        }
    }
}

} // namespace korv::console
