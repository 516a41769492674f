// A pair of small arrow buttons that step the box beside them, one up and one down (the dossier's
// date, time and delay boxes). It holds no value: the tab that owns the box steps it.
#pragma once

#include <QWidget>

class QToolButton;

namespace korv::accounts {

class TUpDown final : public QWidget {
    Q_OBJECT

public:
    explicit TUpDown(QWidget* parent = nullptr);

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void up();
    void down();

private:
    QToolButton* const m_up;
    QToolButton* const m_down;
};

} // namespace korv::accounts
