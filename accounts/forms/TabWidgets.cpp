/*
 * Small tools for grids and line edits. The grid functions work with the grid's signals blocked,
 * so filling a table is not mistaken for the user editing it. The two event filters handle key
 * presses before the watched widget does, and return true for those it must not see.
 * TFilteredCellDelegate puts one shared TCharFilter on each cell editor it makes.
 */
#include "accounts/forms/TabWidgets.h"

#include "store/base/CodePage.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTableWidget>

namespace korv::accounts {

void SetUpGrid(QTableWidget* grid, int rows, int columns, const QStringList& columnHeadings, bool editable) {
    const QSignalBlocker block(grid);
    grid->setRowCount(rows);
    grid->setColumnCount(columns);
    grid->setHorizontalHeaderLabels(columnHeadings);
    grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setHighlightSections(false);
}

void SetCellText(QTableWidget* grid, int row, int column, const QString& text) {
    // Blocks the grid's own signals, such as itemChanged. Its model is a separate object and still
    // tells the view to repaint.
    const QSignalBlocker block(grid);
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

// A cell that was never filled has no item and reads as empty text.
QString CellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

void ShowLinkLook(QLineEdit* box, bool link) {
    QFont f = box->font();
    f.setUnderline(link);
    box->setFont(f);
    QPalette p = box->palette();
    // The usual colour is taken from the style's standard palette, so nothing has to be remembered
    // from before the link look.
    p.setColor(QPalette::Text, link ? QColor(Qt::blue) : box->style()->standardPalette().color(QPalette::Text));
    box->setPalette(p);
    if (link)
        box->setCursor(Qt::PointingHandCursor);
    else
        box->unsetCursor();
}

bool TStepKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) {
            m_step(key);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QWidget* TFilteredCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The filter is owned by the delegate, not by the editor, so it outlives each editor and
    // serves the next one.
    editor->installEventFilter(m_filter);
    return editor;
}

bool TCharFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only a single printable character is tested. Backspace, arrows and control combinations
        // give no text or a code below 32, and go through untouched.
        if (text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127) {
            const char16_t typed = text.at(0).unicode();
            char c = static_cast<char>(typed);
            // Codes above 127 are refused before m_accepts sees them, since the cast to char would
            // not keep their value.
            if (typed > 127 || !m_accepts(c)) {
                // What the station's code page cannot hold is named in the edits' own tip.
                const std::string notHeld = UnencodableInStation(text.toStdString());
                if (auto* under = qobject_cast<QWidget*>(watched); under && !notHeld.empty())
                    ui::ShowRefusalTip(under, ui::RefusedCharactersText(notHeld));
                m_refused();
                return true;
            }
            // m_accepts may have changed the character: for a typed 'a' turned into 'A', 97
            // differs from 65, so 'A' is inserted and the original key dropped.
            if (c != static_cast<char>(typed)) {
                if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
                    edit->insert(QString(QChar(c)));
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korv::accounts
