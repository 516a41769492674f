// What an operator would see wrong in a window's captions (empty, cut or undecoded) and in its
// widgets' places, and what every photographed window must show besides being photographed.
#pragma once

#include "ui/CaptionFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace korv::test {

inline QString Plain(QString text) {
    // A mnemonic's ampersand takes no room.
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

inline bool Undecoded(const QString& text) {
    return text.contains(QChar::ReplacementCharacter);
}

// What is wrong with the captions of the visible widgets under `root`, each fault one line.
class CaptionCheck {
public:
    explicit CaptionCheck(QString where) : where_(std::move(where)) {}

    void Widgets(QWidget* root) {
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            if (!w->isVisible() || w->window()->inherits("QMenu"))
                continue;
            if (auto* l = qobject_cast<QLabel*>(w))
                Label(l);
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                Button(b);
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                Text(g, g->title(), g->fontMetrics().horizontalAdvance(Plain(g->title())) + ui::kGroupTitleMargin,
                     g->width(), false);
            else if (auto* t = qobject_cast<QTabBar*>(w))
                Tabs(t);
            else if (auto* h = qobject_cast<QHeaderView*>(w))
                Header(h);
        }
    }

    void Menu(QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->text().trimmed().isEmpty())
                Fault(QStringLiteral("menu item %1 has no caption").arg(a->objectName()));
            if (Undecoded(a->text()))
                Fault(QStringLiteral("menu item %1 holds undecoded bytes: %2").arg(a->objectName(), a->text()));
        }
    }

    const std::vector<std::string>& faults() const { return faults_; }

private:
    void Label(QLabel* l) {
        // A picture's place (scaled to it) shows a picture or nothing.
        if (l->textFormat() == Qt::RichText || !l->pixmap().isNull() || l->movie() || l->hasScaledContents())
            return;
        if (l->text().trimmed().isEmpty()) {
            Fault(QStringLiteral("label %1 has no caption").arg(Name(l)));
            return;
        }
        const QString text = l->text();
        const QRect room = l->contentsRect();
        if (l->wordWrap()) {
            const QRect needed = l->fontMetrics().boundingRect(room, Qt::TextWordWrap | int(l->alignment()), text);
            Text(l, text, needed.height(), room.height(), true);
            return;
        }
        // The widest line against the room across.
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, l->fontMetrics().horizontalAdvance(Plain(line)));
        Text(l, text, widest, room.width(), true);
    }

    void Button(QAbstractButton* b) {
        const QString text = b->text();
        if (text.trimmed().isEmpty() && b->icon().isNull()) {
            // A box that only ticks, a stepper's arrow and a grid's corner need no caption.
            auto* tool = qobject_cast<QToolButton*>(b);
            const bool arrow = tool && tool->arrowType() != Qt::NoArrow;
            const bool corner = qobject_cast<QAbstractItemView*>(b->parentWidget()) != nullptr;
            if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b) && !arrow && !corner)
                Fault(QStringLiteral("button %1 has no caption").arg(Name(b)));
            return;
        }
        if (text.isEmpty())
            return;
        int needed = b->fontMetrics().horizontalAdvance(Plain(text));
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            needed = b->sizeHint().width() - ui::kCheckBoxHintSlack;
        else if (!b->icon().isNull())
            needed += b->iconSize().width() + ui::kButtonIconGap;
        if (auto* tool = qobject_cast<QToolButton*>(b); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        Text(b, text, needed, b->contentsRect().width() - (qobject_cast<QPushButton*>(b) ? ui::kPushButtonBevel : 0),
             false);
    }

    void Tabs(QTabBar* t) {
        // The bar's hint is its tabs at full length: a bar narrower than that cuts them.
        if (t->sizeHint().width() > t->width())
            Fault(QStringLiteral("the tabs of %1 are cut (%2 > %3)")
                      .arg(Name(t))
                      .arg(t->sizeHint().width())
                      .arg(t->width()));
        for (int i = 0; i < t->count(); ++i) {
            if (!t->isTabVisible(i))
                continue;
            const QString text = t->tabText(i);
            if (text.trimmed().isEmpty())
                Fault(QStringLiteral("tab %1 of %2 has no caption").arg(i).arg(Name(t)));
            if (Undecoded(text))
                Fault(QStringLiteral("tab %1 holds undecoded bytes: %2").arg(Name(t), text));
            const QRect r = t->tabRect(i);
            if (r.right() > t->width() || r.left() < 0)
                Fault(QStringLiteral("tab \"%1\" of %2 lies beyond its bar").arg(text, Name(t)));
            else if (t->fontMetrics().horizontalAdvance(Plain(text)) + ui::kTabTextMargin > r.width())
                Fault(QStringLiteral("tab \"%1\" of %2 is cut (%3 > %4)")
                          .arg(text, Name(t))
                          .arg(t->fontMetrics().horizontalAdvance(Plain(text)) + ui::kTabTextMargin)
                          .arg(r.width()));
        }
    }

    void Header(QHeaderView* h) {
        if (h->orientation() != Qt::Horizontal || !h->model())
            return;
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) <= 0)
                continue;
            const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            if (Undecoded(text))
                Fault(QStringLiteral("column %1 of %2 holds undecoded bytes: %3").arg(i).arg(Name(h), text));
            const int needed = h->fontMetrics().horizontalAdvance(text) + ui::kColumnCaptionMargin;
            if (needed > h->sectionSize(i))
                Fault(QStringLiteral("column \"%1\" of %2 is cut (%3 > %4)")
                          .arg(text, Name(h))
                          .arg(needed)
                          .arg(h->sectionSize(i)));
        }
    }

    void Text(QWidget* w, const QString& text, int needed, int room, bool label) {
        (void)label;
        if (Undecoded(text))
            Fault(QStringLiteral("%1 holds undecoded bytes: %2").arg(Name(w), text));
        if (needed > room)
            Fault(QStringLiteral("\"%1\" of %2 is cut (%3 > %4)").arg(text, Name(w)).arg(needed).arg(room));
    }

    static QString Name(QWidget* w) {
        QString name = w->objectName();
        for (QWidget* p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
            name = p->objectName().isEmpty() ? name : QStringLiteral("(child of %1)").arg(p->objectName());
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
    }

    void Fault(const QString& what) {
        const std::string line = (where_ + QStringLiteral(": ") + what).toStdString();
        if (seen_.insert(line).second)
            faults_.push_back(line);
    }

    QString where_;
    std::set<std::string> seen_;
    std::vector<std::string> faults_;

public:
    // Where the visible widgets under `root` are placed: a widget that reaches beyond a parent (cut
    // by it), one that a scroll bar not its own covers, and a grid's column beyond a view that cannot
    // scroll to it. What a scroll area scrolls is in sight once scrolled to.
    void Placement(QWidget* root) {
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        QList<QScrollBar*> bars;
        for (QScrollBar* s : root->window()->findChildren<QScrollBar*>())
            if (s->isVisible())
                bars.append(s);
        for (QWidget* w : all) {
            if (!w->isVisible() || w->window()->inherits("QMenu"))
                continue;
            if (auto* h = qobject_cast<QHeaderView*>(w))
                Columns(h);
            if (!qobject_cast<QScrollBar*>(w))
                Sight(w, bars);
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))
                Overlap(w);
        }
    }

private:
    static bool Scrolled(const QWidget* w) {
        auto* area =
            w->parentWidget() ? qobject_cast<QAbstractScrollArea*>(w->parentWidget()->parentWidget()) : nullptr;
        return area && area->viewport() == w->parentWidget();
    }

    void Sight(QWidget* w, const QList<QScrollBar*>& bars) {
        const QRect own(w->mapToGlobal(QPoint(0, 0)), w->size());
        QRect shown = own;
        QWidget* cutBy = nullptr;
        // What a scroll area scrolls is not cut by its viewport, nor by what holds the area.
        for (QWidget* c = w; c->parentWidget() && !c->isWindow() && !Scrolled(c); c = c->parentWidget()) {
            QWidget* p = c->parentWidget();
            const QRect room(p->mapToGlobal(QPoint(0, 0)), p->size());
            if (!room.contains(shown.adjusted(1, 1, -1, -1)) && !cutBy)
                cutBy = p;
            shown &= room;
        }
        if (cutBy)
            Fault(QStringLiteral("%1 reaches beyond %2 (%3x%4 at %5,%6 in %7x%8)")
                      .arg(Name(w), Name(cutBy))
                      .arg(own.width())
                      .arg(own.height())
                      .arg(own.x() - cutBy->mapToGlobal(QPoint(0, 0)).x())
                      .arg(own.y() - cutBy->mapToGlobal(QPoint(0, 0)).y())
                      .arg(cutBy->width())
                      .arg(cutBy->height()));
        for (QScrollBar* s : bars) {
            if (s == w || s->isAncestorOf(w) || w->isAncestorOf(s) || s->window() != w->window() || !Above(s, w))
                continue;
            const QRect bar(s->mapToGlobal(QPoint(0, 0)), s->size());
            if (bar.intersects(shown.adjusted(1, 1, -1, -1)))
                Fault(QStringLiteral("%1 lies under the scroll bar %2").arg(Name(w), Name(s)));
        }
    }

    // A caption laid over a sibling hides it or is hidden by it. What a scroll area shows (a sheet's
    // elements, a grid's cells) is placed by the operator or the grid.
    void Overlap(QWidget* w) {
        for (QWidget* c = w; c; c = c->parentWidget())
            if (Scrolled(c))
                return;
        if (!w->parentWidget())
            return;
        const QRect own = w->geometry().adjusted(1, 1, -1, -1);
        for (QObject* o : w->parentWidget()->children()) {
            auto* other = qobject_cast<QWidget*>(o);
            if (other && other != w && other->isVisible() && !other->isWindow() && other->geometry().intersects(own))
                Fault(QStringLiteral("%1 overlaps %2").arg(Name(w), Name(other)));
        }
    }

    // True when `top` is drawn over `under`: its branch comes later under their common parent.
    static bool Above(QWidget* top, QWidget* under) {
        for (QWidget* a = under; a->parentWidget(); a = a->parentWidget()) {
            QWidget* p = a->parentWidget();
            if (!p->isAncestorOf(top))
                continue;
            QWidget* b = top;
            while (b->parentWidget() != p)
                b = b->parentWidget();
            return p->children().indexOf(b) > p->children().indexOf(a);
        }
        return false;
    }

    void Columns(QHeaderView* h) {
        if (h->orientation() != Qt::Horizontal || !h->model())
            return;
        auto* view = qobject_cast<QAbstractScrollArea*>(h->parentWidget());
        if (view && view->horizontalScrollBar()->isVisible())
            return;
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) <= 0)
                continue;
            const int left = h->sectionViewportPosition(i);
            if (left < 0 || left + h->sectionSize(i) > h->viewport()->width() + 1)
                Fault(QStringLiteral("column \"%1\" of %2 lies beyond its grid (%3..%4 of %5)")
                          .arg(h->model()->headerData(i, Qt::Horizontal).toString(), Name(h))
                          .arg(left)
                          .arg(left + h->sectionSize(i))
                          .arg(h->viewport()->width()));
        }
    }
};

// A photographed window shows what it must: it is on screen at a size, and every caption of its
// visible widgets is there, whole and decoded. `name` names it in the faults; `emptyLines` names
// the labels that are lines of information with nothing to say in the photographed state.
inline void ExpectShownWhole(QWidget& w, const QString& name, const std::vector<QString>& emptyLines = {}) {
    EXPECT_TRUE(w.isVisible()) << name.toStdString() << ": not shown";
    EXPECT_FALSE(w.isMinimized()) << name.toStdString();
    EXPECT_GT(w.width(), 0) << name.toStdString();
    EXPECT_GT(w.height(), 0) << name.toStdString();
    CaptionCheck check(name);
    check.Widgets(&w);
    std::vector<std::string> faults;
    for (const std::string& fault : check.faults()) {
        const bool allowed = std::any_of(emptyLines.begin(), emptyLines.end(), [&fault](const QString& label) {
            return fault.find(" " + label.toStdString() + " has no caption") != std::string::npos;
        });
        if (!allowed)
            faults.push_back(fault);
    }
    EXPECT_EQ(faults, std::vector<std::string>()) << name.toStdString();
}

// The grid `view` holds a row for each of `texts`: a cell of its model shows it.
inline void ExpectRowsHold(const QAbstractItemView& view, const QStringList& texts, const QString& name) {
    const QAbstractItemModel* model = view.model();
    ASSERT_NE(model, nullptr) << name.toStdString();
    QStringList cells;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            cells.append(model->index(r, c).data().toString());
    for (const QString& text : texts)
        EXPECT_TRUE(cells.contains(text)) << name.toStdString() << ": no row shows " << text.toStdString() << " in "
                                          << cells.join(QStringLiteral(" | ")).toStdString();
}

} // namespace korv::test
