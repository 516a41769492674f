/*
 * Builds a small application-modal warning box with one button, which closes it as accepted. The
 * constructor sets no captions, so InitLangue has to be called before the box is shown, and again
 * after a language change.
 */
#include "console/forms/AlarmAckBox.h"

#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_AlarmAckBox.h"

#include <QApplication>
#include <QStyle>

namespace korv::console {

TAlarmAckBox::TAlarmAckBox(QWidget* parent) : QDialog(parent), m_ui(new Ui::TAlarmAckBox) {
    m_ui->setupUi(this);
    // CustomizeWindowHint turns off the default title bar buttons, which leaves the title alone.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(size());
    // The label's width is known only after setupUi; it sizes the icon.
    const int side = m_ui->warningIconLabel->width();
    m_ui->warningIconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
}

TAlarmAckBox::~TAlarmAckBox() = default;

void TAlarmAckBox::InitLangue() {
    const auto texts = CurrentLangue();
    setWindowTitle(QApplication::applicationName());
    m_ui->warningLabel->setText(ui::StationText(texts->TxtWarning.view()));
    m_ui->ackOkButton->setText(ui::StationText(texts->TxtOk.view()));
}

void TAlarmAckBox::on_ackOkButton_clicked() {
    accept();
}

} // namespace korv::console
