// Widget helpers the dossier's tabs share: grids of text cells, the link look of a box, the keys of
// the read-only boxes that step a date or a time, and the digit filter of a grid's cells.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <string_view>

class QTableWidget;

namespace korv::accounts {

// Sets up a grid of `rows` x `columns` text cells with its headings; `editable` says whether a
// double click or typing edits a cell.
void SetUpGrid(QTableWidget* grid, int rows, int columns, const QStringList& columnHeadings, bool editable);
// The cell's text (the item is made when missing), without any signal of the grid.
void SetCellText(QTableWidget* grid, int row, int column, const QString& text);
QString CellText(const QTableWidget* grid, int row, int column);

// The link look: underlined, blue and the hand cursor when `link`, else the box's usual look.
void ShowLinkLook(QLineEdit* box, bool link);

// Keys of a read-only box that steps its value: Page Up/Down and the Up/Down arrows call `step` with
// the key; the box does nothing else with them.
class TStepKeys final : public QObject {
public:
    TStepKeys(QObject* parent, std::function<void(int key)> step) : QObject(parent), m_step(std::move(step)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int key)> m_step;
};

// Lets into a line edit only the characters `accepts` allows (the editing keys always), as `accepts`
// changes them (upper case); any other character is dropped after `refused` (a beep), those the
// station's code page cannot hold named in the tip the station's edits show.
class TCharFilter final : public QObject {
public:
    TCharFilter(QObject* parent, std::function<bool(char&)> accepts, std::function<void()> refused)
        : QObject(parent), m_accepts(std::move(accepts)), m_refused(std::move(refused)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(char&)> m_accepts;
    std::function<void()> m_refused;
};

// A grid's cell editor with a character filter.
class TFilteredCellDelegate final : public QStyledItemDelegate {
public:
    TFilteredCellDelegate(QObject* parent, std::function<bool(char&)> accepts, std::function<void()> refused)
        : QStyledItemDelegate(parent), m_filter(new TCharFilter(this, std::move(accepts), std::move(refused))) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TCharFilter* const m_filter;
};

} // namespace korv::accounts
