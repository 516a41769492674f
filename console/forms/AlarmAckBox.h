// The box that asks the operator to acknowledge an event the alarm screen just took: "Warning" and
// OK, modal over the main window. It is opened without a nested event loop (open(), not exec()):
// the screen's sound timer replays the priority sound meanwhile and nothing else runs underneath a
// caller; closing it, by OK or Esc, emits finished.
#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class TAlarmAckBox;
}

namespace korv::console {

class TAlarmAckBox final : public QDialog {
    Q_OBJECT

public:
    explicit TAlarmAckBox(QWidget* parent = nullptr);
    ~TAlarmAckBox() override;

    // The captions of the language shown.
    void InitLangue();

private slots:
    void on_ackOkButton_clicked();

private:
    const QScopedPointer<Ui::TAlarmAckBox> m_ui;
};

} // namespace korv::console
