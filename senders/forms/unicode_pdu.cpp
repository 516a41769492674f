/*
 * Builds the form with three labels hidden until an update shows them, then binds all six.
 */
#include "senders/forms/unicode_pdu.h"

#include "ui_unicode_pdu.h"

namespace korv::senders {

TForm_sms_send::TForm_sms_send(QWidget* parent) : SmsWindow(parent), m_ui(new Ui::TForm_sms_send) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    move(700, 51);
    m_ui->Label1->hide();
    m_ui->Label5->hide();
    m_ui->Label6->hide();
    BindLabels({m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5, m_ui->Label6});
}

// Defaulted where the Ui class is complete, since m_ui deletes it.
TForm_sms_send::~TForm_sms_send() = default;

} // namespace korv::senders
