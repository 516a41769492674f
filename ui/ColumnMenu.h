// A pop-up menu laid out in columns side by side, each column a run of the menu's own actions, so a
// long menu reads as its groups instead of one list taller than the page. The actions stay the
// QMenu's (shortcuts, checks, actions() as every menu's); only the layout, painting, mouse and keys
// are this class's, with the style's own menu items.
#pragma once

#include <QMenu>

#include <vector>

namespace korv::ui {

class TColumnMenu final : public QMenu {
    Q_OBJECT

public:
    explicit TColumnMenu(QWidget* parent = nullptr);

    // The next action added starts a new column (the first column needs no call). Columns run
    // from the right in a right-to-left layout.
    void StartColumn();

    // Where `action` is drawn (empty when hidden); QMenu::actionGeometry knows one column only.
    QRect ItemRect(const QAction* action) const;
    // The column `action` is in (0 for the first), -1 when hidden.
    int ColumnOf(const QAction* action) const;
    int columnCount() const;
    QAction* activeItem() const { return m_active; }

    QSize sizeHint() const override;

protected:
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Item {
        QAction* action;
        QRect rect;
        int column;
    };
    void Layout() const;
    const Item* ItemAt(QPoint p) const;
    bool Selectable(const Item& item) const;
    void MoveActive(int step);
    void MoveColumn(int step);
    void Trigger(QAction* action);

    std::vector<QAction*> m_breaks; // actions that begin a column
    bool m_breakNext = false;
    QAction* m_active = nullptr;
    mutable bool m_dirty = true;
    mutable std::vector<Item> m_items;
    mutable std::vector<int> m_tabWidths; // per column, the room of the shortcuts
    mutable QSize m_size;
};

// Where `action` is drawn in `menu`, a column menu or any other (empty when it is not shown).
QRect MenuItemRect(const QMenu& menu, const QAction* action);

} // namespace korv::ui
