// The box shown while the alarm screen waits for the boxes' key that another workstation holds:
// "<box>: busy on <computer>" and Cancel. Like the acknowledgement box it is opened without a
// nested event loop (open(), not exec()): the window's clocks and timers go on, and the screen's
// retry timer tries the key again meanwhile. Cancel or Esc gives up (emits finished, rejected).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace korv::console {

class TBoxKeyWaitBox final : public QDialog {
    Q_OBJECT

public:
    explicit TBoxKeyWaitBox(QWidget* parent = nullptr);

    // Shows `text` (station bytes) with the captions of the language.
    void SetText(const std::string& text);
    QLabel* label() const { return m_label; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* const m_label;
    QPushButton* const m_cancel;
};

} // namespace korv::console
