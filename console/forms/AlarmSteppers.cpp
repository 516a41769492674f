/*
 * Stacks an up and a down button and turns each click into a call of the owner's callback. It
 * keeps no value and no range: what a step does is the owner's affair.
 */
#include "console/forms/AlarmSteppers.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace korv::console {

AlarmStepper::AlarmStepper(const QString& name, const QString& tip, std::function<void(bool)> step, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    // Dark arrows on light buttons, whatever colours the panel around them has.
    QPalette p = palette();
    p.setColor(QPalette::Button, QColor(224, 224, 224));
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const bool up : {true, false}) {
        auto* b = new QToolButton(this);
        b->setObjectName(name + (up ? "UpButton" : "DownButton"));
        b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(18, 12);
        // The buttons take no focus, so the box being edited keeps it while they are pressed.
        b->setFocusPolicy(Qt::NoFocus);
        // Holding a button down repeats `clicked`, so one long press makes a run of steps.
        b->setAutoRepeat(true);
        connect(b, &QToolButton::clicked, this, [step, up] { step(up); });
        layout->addWidget(b);
    }
    SetTip(tip);
}

void AlarmStepper::SetTip(const QString& tip) {
    setToolTip(tip);
    for (QWidget* w : findChildren<QWidget*>())
        w->setToolTip(tip);
}

} // namespace korv::console
