// The port settings dialog of the receiver window (Port settings): the baud rate, data bits, stop bits
// and parity that the shown port's setup will store. It is opened without a nested event loop
// (QDialog::open); the window takes the choice when it is accepted.
#pragma once

#include "receiver/program/ComMainModel.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class TPortSettingsDialog;
}

namespace korv {

class TPortSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    explicit TPortSettingsDialog(QWidget* parent = nullptr);
    ~TPortSettingsDialog() override;

    // Shows `line`; an index outside a list leaves that list without a choice.
    void Load(const TLineIndexes& line);
    // The choices; a list without one keeps the index Load gave.
    TLineIndexes Chosen() const;

private:
    const QScopedPointer<Ui::TPortSettingsDialog> m_ui;
    TLineIndexes m_loaded;
};

} // namespace korv
