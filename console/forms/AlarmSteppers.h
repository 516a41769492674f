// A pair of small arrow buttons beside a date or time box of the alarm screen: each press steps
// one field up or down.
#pragma once

#include <QWidget>

#include <functional>

namespace korv::console {

class AlarmStepper final : public QWidget {
    Q_OBJECT

public:
    // `step` gets true for up, false for down. The buttons are named <name>UpButton and
    // <name>DownButton; `tip` names the field.
    AlarmStepper(const QString& name, const QString& tip, std::function<void(bool)> step, QWidget* parent);
    void SetTip(const QString& tip);
};

} // namespace korv::console
