#include "console/forms/MenuIconUnit.h"

#include "ui_MenuIconUnit.h"

#include <QStyle>

namespace korv::console {

TMenuIcon::TMenuIcon(QWidget* parent) : QFrame(parent), m_ui(new Ui::TMenuIcon) {
    m_ui->setupUi(this);
    QStyle* s = style();
    m_ui->exitButton->setIcon(s->standardIcon(QStyle::SP_BrowserStop));
    m_ui->alarmButton->setIcon(s->standardIcon(QStyle::SP_MessageBoxWarning));
    m_ui->clientButton->setIcon(s->standardIcon(QStyle::SP_DirHomeIcon));
    m_ui->eventButton->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_ui->securityButton->setIcon(s->standardIcon(QStyle::SP_VistaShield));
    m_ui->setupButton->setIcon(s->standardIcon(QStyle::SP_ComputerIcon));
    m_ui->passwordButton->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
    // The active-caption colour until a page gives its own.
    SetColour(palette().color(QPalette::Active, QPalette::Highlight));
}

TMenuIcon::~TMenuIcon() = default;

QAbstractButton* TMenuIcon::Button(Command command) const {
    switch (command) {
    case Command::Menu:
        return m_ui->menuButton;
    case Command::Exit:
        return m_ui->exitButton;
    case Command::Alarm:
        return m_ui->alarmButton;
    case Command::Client:
        return m_ui->clientButton;
    case Command::Billing:
        return m_ui->billingButton;
    case Command::Event:
        return m_ui->eventButton;
    case Command::Security:
        return m_ui->securityButton;
    case Command::Setup:
        return m_ui->setupButton;
    case Command::Password:
        return m_ui->passwordButton;
    }
    return nullptr;
}

void TMenuIcon::SetColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    // Captions stay readable on a dark page colour as on a light one.
    const QColor text = colour.lightness() < 128 ? Qt::white : Qt::black;
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    setPalette(p);
}

void TMenuIcon::SetBarWidth(int width) {
    resize(width, height());
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        b->setVisible(b->geometry().right() < width);
}

void TMenuIcon::on_menuButton_clicked() {
    emit CommandClicked(Command::Menu);
}
void TMenuIcon::on_exitButton_clicked() {
    emit CommandClicked(Command::Exit);
}
void TMenuIcon::on_alarmButton_clicked() {
    emit CommandClicked(Command::Alarm);
}
void TMenuIcon::on_clientButton_clicked() {
    emit CommandClicked(Command::Client);
}
void TMenuIcon::on_billingButton_clicked() {
    emit CommandClicked(Command::Billing);
}
void TMenuIcon::on_eventButton_clicked() {
    emit CommandClicked(Command::Event);
}
void TMenuIcon::on_securityButton_clicked() {
    emit CommandClicked(Command::Security);
}
void TMenuIcon::on_setupButton_clicked() {
    emit CommandClicked(Command::Setup);
}
void TMenuIcon::on_passwordButton_clicked() {
    emit CommandClicked(Command::Password);
}

} // namespace korv::console
