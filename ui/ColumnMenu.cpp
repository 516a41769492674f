/*
 * Keeps its own cached table of item rectangles and runs painting, hit testing and keyboard moves
 * from it instead of from QMenu's geometry. Layout() rebuilds that table, m_items, when m_dirty
 * marks it stale; the geometry queries, painting and navigation call it before they read. A change
 * of actions, font, style or direction sets the mark. Pointer and keys share one highlight,
 * m_active, and both carry an item out through Trigger().
 */
#include "ColumnMenu.h"

#include <QActionEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cstdlib>

namespace korv::ui {

namespace {

// An odd width leaves a middle pixel for the line: of 3 pixels the second, with one blank on each
// side.
constexpr int kColumnGap = 3; // room for the line between two columns

} // namespace

TColumnMenu::TColumnMenu(QWidget* parent) : QMenu(parent) {
    // With tracking off, moves arrive only while a button is held, and the highlight would not
    // follow a hovering pointer.
    setMouseTracking(true);
}

void TColumnMenu::StartColumn() {
    m_breakNext = true;
}

void TColumnMenu::actionEvent(QActionEvent* event) {
    QAction* action = event->action();
    // The flag is used up by the first action added, so the ones after it join its column until
    // StartColumn() is called again.
    if (event->type() == QEvent::ActionAdded && m_breakNext) {
        m_breaks.push_back(action);
        m_breakNext = false;
    } else if (event->type() == QEvent::ActionRemoved) {
        std::erase(m_breaks, action);
        // A removed action may be deleted next, so the highlight must not keep its pointer;
        // m_items drops it at the rebuild forced below.
        if (m_active == action)
            m_active = nullptr;
    }
    // Set before the base handler and sizeHint() run, so that a layout asked for from there is
    // already the new one.
    m_dirty = true;
    QMenu::actionEvent(event);
    updateGeometry();
    if (isVisible()) {
        resize(sizeHint());
        update();
    }
}

// Works in two passes, because an item's place depends on the widest item of its column: the first
// measures and assigns columns, the second sets the rectangles. It is const and fills mutable
// members, so that const queries can refresh the table.
void TColumnMenu::Layout() const {
    if (!m_dirty)
        return;
    m_dirty = false;
    m_items.clear();
    m_tabWidths.clear();
    const QFontMetrics fm = fontMetrics();
    const int frame = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    const int hMargin = style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this) + frame;
    const int vMargin = style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this) + frame;

    // Sizes first, column by column, as QMenu measures its items.
    std::vector<int> widths;
    int column = -1;
    for (QAction* a : actions()) {
        if (!a->isVisible())
            continue;
        const bool breaks = std::find(m_breaks.begin(), m_breaks.end(), a) != m_breaks.end();
        // The first visible item opens column 0 whether or not a break was asked for; a break on
        // it adds no empty column before it.
        if (column < 0 || (breaks && !m_items.empty() && m_items.back().column == column)) {
            ++column;
            widths.push_back(0);
            m_tabWidths.push_back(0);
        }
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, a);
        QSize size(2, 2);
        if (!a->isSeparator()) {
            QString text = a->text();
            const qsizetype tab = text.indexOf(QLatin1Char('\t'));
            if (tab >= 0) {
                // Text after a tab counts as the shortcut and takes precedence over the action's
                // own. "Open\tCtrl+O" gives "Open" to the item's width and "Ctrl+O" to the
                // column's shortcut room.
                m_tabWidths[column] = std::max(m_tabWidths[column], fm.horizontalAdvance(text.mid(tab + 1)));
                text = text.left(tab);
            } else if (!a->shortcut().isEmpty()) {
                m_tabWidths[column] = std::max(m_tabWidths[column],
                                               fm.horizontalAdvance(a->shortcut().toString(QKeySequence::NativeText)));
            }
            const QRect box = fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, text);
            size = QSize(box.width(), std::max(box.height(), fm.height()));
        }
        size = style()->sizeFromContents(QStyle::CT_MenuItem, &opt, size, this);
        widths[column] = std::max(widths[column], size.width());
        // Only the height of this rectangle is used later; the second pass sets position and
        // width.
        m_items.push_back({a, QRect(QPoint(), size), column});
    }

    int x = hMargin;
    int y = vMargin;
    int bottom = vMargin;
    int current = 0;
    for (Item& item : m_items) {
        if (item.column != current) {
            // With a margin of 2, texts 100 wide and shortcuts 40 wide, the second column starts
            // at 2 + 100 + 40 + 3 = 145.
            x += widths[current] + m_tabWidths[current] + kColumnGap;
            current = item.column;
            y = vMargin;
        }
        // Each item spans its whole column, so the highlight and the clickable area do not end
        // with a short text.
        item.rect = QRect(x, y, widths[current] + m_tabWidths[current], item.rect.height());
        y += item.rect.height();
        bottom = std::max(bottom, y);
    }
    const int right = m_items.empty() ? hMargin : x + widths[current] + m_tabWidths[current];
    m_size = QSize(right + hMargin, bottom + vMargin);
    // Mirroring needs the final total width, so it comes last: in a menu 300 wide, an item at x 2
    // and 140 wide moves to 300 - 2 - 140 = 158.
    if (layoutDirection() == Qt::RightToLeft)
        for (Item& item : m_items)
            item.rect = QStyle::visualRect(Qt::RightToLeft, QRect(QPoint(), m_size), item.rect);
}

QSize TColumnMenu::sizeHint() const {
    Layout();
    return m_size;
}

QRect TColumnMenu::ItemRect(const QAction* action) const {
    Layout();
    for (const Item& item : m_items)
        if (item.action == action)
            return item.rect;
    return {};
}

int TColumnMenu::ColumnOf(const QAction* action) const {
    Layout();
    for (const Item& item : m_items)
        if (item.action == action)
            return item.column;
    return -1;
}

int TColumnMenu::columnCount() const {
    Layout();
    // Items are stored column by column, so the last one carries the highest column number.
    return m_items.empty() ? 0 : m_items.back().column + 1;
}

// The pointer is into m_items and holds only until the next rebuild. Margins and the gap between
// columns belong to no item and give nullptr.
const TColumnMenu::Item* TColumnMenu::ItemAt(QPoint p) const {
    Layout();
    for (const Item& item : m_items)
        if (item.rect.contains(p))
            return &item;
    return nullptr;
}

QRect MenuItemRect(const QMenu& menu, const QAction* action) {
    if (const auto* columns = qobject_cast<const TColumnMenu*>(&menu))
        return columns->ItemRect(action);
    // actionGeometry() takes a non-const pointer, hence the cast.
    return menu.actionGeometry(const_cast<QAction*>(action));
}

// Hidden actions need no test here, as Layout() leaves them out of m_items.
bool TColumnMenu::Selectable(const Item& item) const {
    return !item.action->isSeparator() && item.action->isEnabled();
}

void TColumnMenu::paintEvent(QPaintEvent*) {
    Layout();
    QPainter p(this);
    QStyleOptionMenuItem panel;
    panel.initFrom(this);
    panel.state = QStyle::State_None;
    panel.checkType = QStyleOptionMenuItem::NotCheckable;
    style()->drawPrimitive(QStyle::PE_PanelMenu, &panel, &p, this);
    panel.menuItemType = QStyleOptionMenuItem::EmptyArea;
    panel.rect = rect();
    panel.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuEmptyArea, &panel, &p, this);

    for (const Item& item : m_items) {
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, item.action);
        // QMenu sets this state from its own current action; it is cleared so that m_active alone
        // decides the highlight.
        opt.state &= ~QStyle::State_Selected;
        if (item.action == m_active && Selectable(item))
            opt.state |= QStyle::State_Selected;
        opt.rect = item.rect;
        opt.menuRect = rect();
        // The shortcut room is per column and must match what Layout() added to the item's width.
        opt.reservedShortcutWidth = m_tabWidths[item.column];
        style()->drawControl(QStyle::CE_MenuItem, &opt, &p, this);
    }
    // A line before each column after the first.
    p.setPen(palette().color(QPalette::Mid));
    for (size_t i = 1; i < m_items.size(); ++i)
        if (m_items[i].column != m_items[i - 1].column) {
            // Both forms hit the middle pixel of the gap. For an item whose left edge is at 145
            // the gap is 142 to 144, and 145 - 1 - 1 = 143.
            const int x = layoutDirection() == Qt::RightToLeft ? m_items[i].rect.right() + kColumnGap / 2 + 1
                                                               : m_items[i].rect.left() - kColumnGap / 2 - 1;
            p.drawLine(x, m_items[i].rect.top(), x, m_size.height() - m_items[i].rect.top());
        }

    QStyleOptionFrame frame;
    frame.rect = rect();
    frame.palette = palette();
    frame.state = QStyle::State_None;
    frame.lineWidth = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    frame.midLineWidth = 0;
    if (frame.lineWidth > 0)
        style()->drawPrimitive(QStyle::PE_FrameMenu, &frame, &p, this);
}

void TColumnMenu::mouseMoveEvent(QMouseEvent* event) {
    const Item* item = ItemAt(event->position().toPoint());
    // Over a separator, a disabled item or bare panel the highlight goes out, even one set by the
    // keys.
    QAction* next = item && Selectable(*item) ? item->action : nullptr;
    if (next != m_active) {
        m_active = next;
        update();
    }
}

void TColumnMenu::mousePressEvent(QMouseEvent* event) {
    // A press outside a pop-up reaches the pop-up: it closes the menu, as any menu does.
    if (!rect().contains(event->position().toPoint()))
        close();
}

// The item under the pointer at release counts, wherever the button went down; a release on
// anything not selectable leaves the menu open.
void TColumnMenu::mouseReleaseEvent(QMouseEvent* event) {
    const Item* item = ItemAt(event->position().toPoint());
    if (item && Selectable(*item))
        Trigger(item->action);
}

void TColumnMenu::Trigger(QAction* action) {
    // Closing runs hide handlers that may delete the action, so it is watched across close(). The
    // parameter is needed too, because hideEvent() clears m_active.
    QPointer<QAction> guard(action);
    close();
    if (guard)
        guard->activate(QAction::Trigger);
}

void TColumnMenu::MoveActive(int step) {
    Layout();
    const int count = static_cast<int>(m_items.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (m_items[i].action == m_active)
            at = i;
    if (at < 0) {
        // Nothing chosen yet: the first item (Down) or the last (Up) of the first column.
        for (int i = 0; i < count; ++i) {
            // Up walks the list from its end and passes over the later columns until it meets
            // column 0. If that column has nothing selectable, the highlight stays unset.
            const Item& item = m_items[step > 0 ? i : count - 1 - i];
            if (item.column == 0 && Selectable(item)) {
                m_active = item.action;
                break;
            }
        }
        update();
        return;
    }
    const int column = m_items[at].column;
    std::vector<int> inColumn;
    for (int i = 0; i < count; ++i)
        if (m_items[i].column == column && Selectable(m_items[i]))
            inColumn.push_back(i);
    const auto pos = std::find(inColumn.begin(), inColumn.end(), at) - inColumn.begin();
    const int n = static_cast<int>(inColumn.size());
    // Wraps within the column; the added n keeps the sum from going negative. With 3 selectable
    // items, Up from position 0 gives (0 - 1 + 3) % 3 = 2, and Down from 2 gives 0.
    m_active = m_items[inColumn[(pos + step + n) % n]].action;
    update();
}

void TColumnMenu::MoveColumn(int step) {
    Layout();
    const int columns = columnCount();
    if (columns == 0)
        return;
    const Item* from = nullptr;
    for (const Item& item : m_items)
        if (item.action == m_active)
            from = &item;
    // The target is the item nearest in height to the present one; with no highlight, height 0
    // favours the topmost.
    const int y = from ? from->rect.center().y() : 0;
    for (int k = 1; k <= columns; ++k) {
        // Columns without a selectable item are passed over by raising k. Of 3 columns, Left from
        // column 0 tries 2, then 1, then 0 itself; adding columns offsets the negative remainder.
        const int column = ((from ? from->column : 0) + step * k % columns + columns) % columns;
        const Item* best = nullptr;
        for (const Item& item : m_items)
            if (item.column == column && Selectable(item) &&
                (!best || std::abs(item.rect.center().y() - y) < std::abs(best->rect.center().y() - y)))
                best = &item;
        if (best) {
            m_active = best->action;
            update();
            return;
        }
    }
}

void TColumnMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        MoveActive(-1);
        break;
    case Qt::Key_Down:
        MoveActive(1);
        break;
    case Qt::Key_Left:
        // MoveColumn() counts in column order, which runs leftwards in a right-to-left layout, so
        // the arrows swap their steps.
        MoveColumn(layoutDirection() == Qt::RightToLeft ? 1 : -1);
        break;
    case Qt::Key_Right:
        MoveColumn(layoutDirection() == Qt::RightToLeft ? -1 : 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_active && m_active->isEnabled())
            Trigger(m_active);
        break;
    case Qt::Key_Escape:
        close();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void TColumnMenu::changeEvent(QEvent* event) {
    // Text widths, style margins and mirroring are all baked into the cached rectangles, so each
    // of these changes makes them stale.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        m_dirty = true;
    QMenu::changeEvent(event);
}

void TColumnMenu::leaveEvent(QEvent* event) {
    if (m_active) {
        m_active = nullptr;
        update();
    }
    QMenu::leaveEvent(event);
}

void TColumnMenu::hideEvent(QHideEvent* event) {
    // The next time the menu opens, no item is highlighted from the last use.
    m_active = nullptr;
    QMenu::hideEvent(event);
}

} // namespace korv::ui
