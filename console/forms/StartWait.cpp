/*
 * Polls the start key from a timer while its window shows the holder, and ends the wait with one
 * signal, Free or Abandoned.
 */
#include "console/forms/StartWait.h"

#include "console/ProgramStart.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_StartWait.h"

namespace korv::console {

TStartWaitForm::TStartWaitForm(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TStartWaitForm), m_timer(new QTimer(this)) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setFixedSize(size());
    m_timer->setInterval(kStartKeyPollMs);
    connect(m_timer, &QTimer::timeout, this, &TStartWaitForm::Look);
}

TStartWaitForm::~TStartWaitForm() = default;

bool TStartWaitForm::Begin() {
    TLockEntry holder;
    // When the key is free no signal follows: the caller goes on from the false result.
    if (!IsStartKeyHeld(&holder))
        return false;
    m_ui->exitButton->setText(ui::StationText(CurrentLangue()->TxtExit.view()));
    m_ui->holderLabel->setText(ui::StationText(StartKeyHolderText(holder)));
    show();
    m_timer->start();
    return true;
}

void TStartWaitForm::Look() {
    TLockEntry holder;
    if (IsStartKeyHeld(&holder)) {
        // Written at each look, as the holder may have changed since the last one.
        m_ui->holderLabel->setText(ui::StationText(StartKeyHolderText(holder)));
        return;
    }
    m_timer->stop();
    hide();
    emit Free();
}

void TStartWaitForm::on_exitButton_clicked() {
    // Stopped before the signal, so that no later look can emit Free after Abandoned.
    m_timer->stop();
    hide();
    emit Abandoned();
}

} // namespace korv::console
