#include "ui/StationEdits.h"

#include "store/base/CodePage.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace korv::ui {

namespace {

// The tip of a refused character: a label of its own beside the field, which no click can reach (a
// click meant for the next field goes to it) and which takes no key or focus.
class RefusalTip final : public QLabel {
public:
    RefusalTip()
        : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                              Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("refusalTip"));
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(3);
        setWordWrap(false);
        hideTimer_.setSingleShot(true);
        QObject::connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    }

    void ShowBeside(QWidget* field, const QString& text) {
        setText(text);
        adjustSize();
        const QRect screen = field->screen() ? field->screen()->availableGeometry() : QRect();
        const bool rightToLeft = field->isRightToLeft();
        QPoint at = field->mapToGlobal(rightToLeft ? QPoint(-width() - kGap, 0) : QPoint(field->width() + kGap, 0));
        // No room on that side: the other one.
        if (!screen.isEmpty() && (at.x() + width() > screen.right() || at.x() < screen.left()))
            at = field->mapToGlobal(rightToLeft ? QPoint(field->width() + kGap, 0) : QPoint(-width() - kGap, 0));
        if (!screen.isEmpty())
            at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - width())));
        move(at);
        show();
        raise();
        hideTimer_.start(kShownMs);
    }

private:
    static constexpr int kGap = 4;
    static constexpr int kShownMs = 8000;
    QTimer hideTimer_;
};

RefusalTip& TheRefusalTip() {
    static RefusalTip* tip = new RefusalTip; // lives as long as the application's windows
    return *tip;
}

} // namespace

void ShowRefusalTip(QWidget* under, const QString& text) {
    TheRefusalTip().ShowBeside(under, text);
}

QString ShownRefusalTip() {
    const RefusalTip& tip = TheRefusalTip();
    return tip.isVisible() ? tip.text() : QString();
}

void HideRefusalTip() {
    TheRefusalTip().hide();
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
        if (column < capacities_.size() && capacities_[column] > 0) {
            // A text too long (typed or pasted) is refused with the field's capacity named under
            // the column's caption, not cut without a word.
            const int capacity = capacities_[column];
            const QString caption = index.model()->headerData(index.column(), Qt::Horizontal).toString();
            edit->setValidator(new StationBytesValidator(
                capacity, edit, [edit](const QString& text) { ShowRefusalTip(edit, text); },
                caption.isEmpty() ? QStringLiteral("#%1").arg(index.column() + 1) : caption));
        } else {
            LimitEditToStationBytes(edit);
        }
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
