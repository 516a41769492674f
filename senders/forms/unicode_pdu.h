// The PDU-mode SMS sender's window: a small stay-on-top window with its progress lines.
#pragma once

#include "senders/forms/SmsWindow.h"

#include <QScopedPointer>

namespace Ui {
class TForm_sms_send;
}

namespace korv::senders {

class TForm_sms_send final : public SmsWindow {
    Q_OBJECT

public:
    explicit TForm_sms_send(QWidget* parent = nullptr);
    ~TForm_sms_send() override;

private:
    const QScopedPointer<Ui::TForm_sms_send> m_ui;
};

} // namespace korv::senders
