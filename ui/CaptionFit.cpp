#include "ui/CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace korv::ui {

namespace {

// The size the form gave the widget, kept once the widget was made smaller.
constexpr const char* kOwnSize = "korvOwnPointSize";
// The tab widget fits each page it brings in front.
constexpr const char* kFollowsTabs = "korvFitsTabPages";

QString Plain(QString text) {
    // A mnemonic's ampersand takes no room.
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// A font's size in points, or in pixels (negative) where the form sized it so.
double SizeOf(const QFont& f) {
    return f.pointSizeF() > 0 ? f.pointSizeF() : -double(f.pixelSize());
}

void SetSize(QWidget* w, double size) {
    if (!w->property(kOwnSize).isValid()) {
        if (size == SizeOf(w->font()))
            return;
        w->setProperty(kOwnSize, SizeOf(w->font()));
    }
    QFont f = w->font();
    if (size > 0)
        f.setPointSizeF(size);
    else
        f.setPixelSize(int(-size));
    w->setFont(f);
}

template <class Fits> void Fit(QWidget* w, Fits fits) {
    const QVariant kept = w->property(kOwnSize);
    const double own = kept.isValid() ? kept.toDouble() : SizeOf(w->font());
    SetSize(w, own);
    // Points by halves, pixels one by one, down to the floor (about 9 pixels for 6.5 points).
    const bool points = own > 0;
    const double floor = points ? kSmallestCaptionPointSize : -std::round(kSmallestCaptionPointSize * 96 / 72);
    for (double size = std::abs(own); !fits() && size > std::abs(floor);) {
        size = std::max(std::abs(floor), size - (points ? 0.5 : 1.0));
        SetSize(w, points ? size : -size);
    }
}

int Widest(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(Plain(line)));
    return widest;
}

void FitLabel(QLabel* l) {
    if (l->textFormat() == Qt::RichText || !l->pixmap().isNull() || l->text().isEmpty())
        return;
    Fit(l, [l] {
        const QRect room = l->contentsRect();
        if (l->wordWrap())
            return l->fontMetrics().boundingRect(room, Qt::TextWordWrap | int(l->alignment()), l->text()).height() <=
                   room.height();
        return Widest(l->fontMetrics(), l->text()) <= room.width();
    });
}

void FitButton(QAbstractButton* b) {
    if (b->text().isEmpty())
        return;
    if (auto* tool = qobject_cast<QToolButton*>(b); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    Fit(b, [b] {
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            return b->sizeHint().width() - kCheckBoxHintSlack <= b->width();
        int needed = Widest(b->fontMetrics(), b->text());
        if (!b->icon().isNull())
            needed += b->iconSize().width() + kButtonIconGap;
        return needed <= b->contentsRect().width() - (qobject_cast<QPushButton*>(b) ? kPushButtonBevel : 0);
    });
}

void FitTabs(QTabBar* t) {
    auto* tabs = qobject_cast<QTabWidget*>(t->parentWidget());
    Fit(t, [t, tabs] {
        // The tab widget gives its bar the room of the new size first.
        if (tabs) {
            QEvent relayout(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(tabs, &relayout);
        }
        // The bar's hint is its tabs at full length: beyond its width they are cut.
        if (t->sizeHint().width() > t->width())
            return false;
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i))
                continue;
            const QRect r = t->tabRect(i);
            if (r.left() < 0 || r.right() > t->width() ||
                t->fontMetrics().horizontalAdvance(Plain(t->tabText(i))) + kTabTextMargin > r.width())
                return false;
        }
        return true;
    });
}

void FitHeader(QHeaderView* h) {
    if (h->orientation() != Qt::Horizontal || !h->model())
        return;
    Fit(h, [h] {
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) <= 0)
                continue;
            const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
            if (!text.isEmpty() && h->fontMetrics().horizontalAdvance(text) + kColumnCaptionMargin > h->sectionSize(i))
                return false;
        }
        return true;
    });
}

void FitGroupBox(QGroupBox* g) {
    if (g->title().isEmpty())
        return;
    auto fits = [g] { return Widest(g->fontMetrics(), g->title()) + kGroupTitleMargin <= g->width(); };
    if (!g->property(kOwnSize).isValid() && fits())
        return;
    // The box's font reaches the widgets inside it: they keep their own size.
    for (QWidget* c : g->findChildren<QWidget*>()) {
        QFont f = c->font();
        if (!(f.resolveMask() & QFont::SizeResolved)) {
            if (f.pointSizeF() > 0)
                f.setPointSizeF(f.pointSizeF());
            else
                f.setPixelSize(f.pixelSize());
            c->setFont(f);
        }
    }
    Fit(g, fits);
}

void FitOne(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        FitLabel(l);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        FitButton(b);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        FitGroupBox(g);
    else if (auto* t = qobject_cast<QTabBar*>(w))
        FitTabs(t);
    else if (auto* h = qobject_cast<QHeaderView*>(w))
        FitHeader(h);
}

} // namespace

void FitCaptions(QWidget* root) {
    if (!root)
        return;
    FitOne(root);
    for (QWidget* w : root->findChildren<QWidget*>())
        FitOne(w);
    // A tab's page may be captioned or laid out only as it comes in front.
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        if (tabs->property(kFollowsTabs).toBool())
            continue;
        tabs->setProperty(kFollowsTabs, true);
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [tabs](int) { FitCaptions(tabs->currentWidget()); });
    }
}

} // namespace korv::ui
