// The text-mode SMS sender's window: a small stay-on-top window with its progress lines.
#pragma once

#include "senders/forms/SmsWindow.h"

#include <QScopedPointer>

namespace Ui {
class TForm1;
}

namespace korv::senders {

class TForm1 final : public SmsWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

private:
    const QScopedPointer<Ui::TForm1> m_ui;
};

} // namespace korv::senders
