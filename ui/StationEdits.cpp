#include "ui/StationEdits.h"

#include "store/base/CodePage.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolTip>

namespace korv::ui {

void ShowRefusalTip(QWidget* under, const QString& text) {
    QToolTip::showText(under->mapToGlobal(QPoint(0, under->height())), text, under);
}

void LimitEditToStationBytes(QLineEdit* edit) {
    edit->setValidator(new StationBytesValidator(edit->maxLength(), edit,
                                                 [edit](const QString& text) { ShowRefusalTip(edit, text); }));
}

void LimitEditsToStationBytes(QWidget* root) {
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // QLineEdit's default maximum is 32767 characters: no field of that size.
        if (edit->validator() || edit->maxLength() >= 32767)
            continue;
        LimitEditToStationBytes(edit);
    }
}

QWidget* StationCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        const size_t column = static_cast<size_t>(index.column());
        if (column < capacities_.size() && capacities_[column] > 0)
            edit->setMaxLength(capacities_[column]);
        LimitEditToStationBytes(edit);
    }
    return editor;
}

void LimitCellsToStationBytes(QAbstractItemView* grid, std::vector<int> capacities) {
    grid->setItemDelegate(new StationCellDelegate(std::move(capacities), grid));
}

void LimitTextToStation(QPlainTextEdit* edit) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const QString text = edit->toPlainText();
        const std::string refused = UnencodableInStation(text.toStdString());
        if (refused.empty())
            return;
        // Taken out from the end, so that the positions before stay as they are; each removal is
        // one more change, whose call finds nothing left to take out.
        QTextCursor cursor(edit->document());
        cursor.beginEditBlock();
        for (qsizetype i = text.size(); i > 0;) {
            qsizetype from = i - 1;
            if (from > 0 && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate())
                --from;
            const QString character = text.mid(from, i - from);
            if (!UnencodableInStation(character.toStdString()).empty()) {
                cursor.setPosition(static_cast<int>(from));
                cursor.setPosition(static_cast<int>(i), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
            i = from;
        }
        cursor.endEditBlock();
        ShowRefusalTip(edit, RefusedCharactersText(refused));
    });
}

} // namespace korv::ui
