/*
 * Stacks two arrow buttons and passes their clicks on as the up and down signals.
 */
#include "accounts/forms/UpDown.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace korv::accounts {

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {m_up, m_down}) {
        b->setFixedSize(16, 12);
        b->setFocusPolicy(Qt::NoFocus);
        // Holding an arrow down repeats clicked, and so the step.
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName("upToolButton");
    m_down->setObjectName("downToolButton");
    // Two buttons of 12 with no spacing or margins fill the 24 exactly.
    setFixedSize(16, 24);
    connect(m_up, &QToolButton::clicked, this, &TUpDown::up);
    connect(m_down, &QToolButton::clicked, this, &TUpDown::down);
}

} // namespace korv::accounts
