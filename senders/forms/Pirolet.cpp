/*
 * Builds the form, places it on screen and hands its six labels to SmsWindow, which writes them.
 */
#include "senders/forms/Pirolet.h"

#include "ui_Pirolet.h"

namespace korv::senders {

TForm1::TForm1(QWidget* parent) : SmsWindow(parent), m_ui(new Ui::TForm1) {
    m_ui->setupUi(this);
    // Only the system menu on the title bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    move(711, 164);
    m_ui->Label1->hide();
    BindLabels({m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5, m_ui->Label6});
}

// Defaulted here, where Ui::TForm1 is complete, because m_ui has to delete it.
TForm1::~TForm1() = default;

} // namespace korv::senders
