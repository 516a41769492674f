// The line edits, grid cells and text boxes of a form held to the bytes their fields store.
#pragma once

#include "ui/QtText.h"

#include <QStyledItemDelegate>

#include <vector>

class QAbstractItemView;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace korv::ui {

// Shows `text` as a tip beside `under`, where the operator types, without a box that would take the
// keys: the tip of a refused character. It lies beside the field, not over the next one, and lets
// every click through; it goes after a few seconds or with the next tip.
void ShowRefusalTip(QWidget* under, const QString& text);
// The refusal tip's text while it shows; empty otherwise.
QString ShownRefusalTip();
void HideRefusalTip();

// Holds one line edit to its maximum length in bytes of the station's code page, with the tip
// under it that names the characters the code page cannot hold.
void LimitEditToStationBytes(QLineEdit* edit);

// Gives every line edit under `root` that has a maximum length and no validator a
// StationBytesValidator of that many bytes; characters the station's code page cannot hold are
// refused with a tip under the edit that names them.
void LimitEditsToStationBytes(QWidget* root);

// The cell editors of a grid held as LimitEditToStationBytes holds a line edit: column c to
// capacities[c] bytes (a column without a capacity, or 0, keeps only the code page's rule).
class StationCellDelegate : public QStyledItemDelegate {
public:
    StationCellDelegate(std::vector<int> capacities, QObject* parent)
        : QStyledItemDelegate(parent), capacities_(std::move(capacities)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::vector<int> capacities_;
};
void LimitCellsToStationBytes(QAbstractItemView* grid, std::vector<int> capacities);

// A text box whose typed or pasted characters the station's code page cannot hold are taken out
// again as they come, with the same tip naming them; what it holds can always be stored.
void LimitTextToStation(QPlainTextEdit* edit);

} // namespace korv::ui
