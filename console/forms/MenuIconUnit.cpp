/*
 * Runs a strip of command buttons that decides nothing itself. The constructor builds the buttons
 * and their icons; each click slot then turns its button into a Command and emits CommandClicked,
 * which the main window handles. In return the main window reaches the buttons through Button for
 * captions, tips and enabled state, and sets the strip's colour and width as the page in front
 * changes.
 */
#include "console/forms/MenuIconUnit.h"

#include "ui_MenuIconUnit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace korv::console {

namespace {

// The security button's shield: the style's own where it has one (this platform's styles leave it
// empty), else drawn here.
QIcon ShieldIcon(QStyle* style) {
    QIcon icon = style->standardIcon(QStyle::SP_VistaShield);
    if (!icon.availableSizes().isEmpty())
        return icon;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(8, 1);
    shield.lineTo(14, 3);
    // The two curves mirror each other about x = 8: from the right shoulder (14, 3) down to the
    // point (8, 15), then up to the left shoulder (2, 3).
    shield.cubicTo(14, 9, 12, 12.5, 8, 15);
    shield.cubicTo(4, 12.5, 2, 9, 2, 3);
    shield.closeSubpath();
    p.setPen(QPen(QColor(0, 48, 128), 1));
    p.setBrush(QColor(64, 128, 224));
    p.drawPath(shield);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(5, 8), QPointF(7.5, 10.5));
    p.drawLine(QPointF(7.5, 10.5), QPointF(11.5, 5.5));
    return QIcon(pixmap);
}

} // namespace

TMenuIcon::TMenuIcon(QWidget* parent) : QFrame(parent), m_ui(new Ui::TMenuIcon) {
    // setupUi also connects the click slots by object name, so a button or slot renamed on one
    // side alone no longer answers clicks.
    m_ui->setupUi(this);
    QStyle* s = style();
    // The menu and billing buttons get no icon here: the main window gives them text.
    m_ui->exitButton->setIcon(s->standardIcon(QStyle::SP_BrowserStop));
    m_ui->alarmButton->setIcon(s->standardIcon(QStyle::SP_MessageBoxWarning));
    m_ui->clientButton->setIcon(s->standardIcon(QStyle::SP_DirHomeIcon));
    m_ui->eventButton->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_ui->securityButton->setIcon(ShieldIcon(s));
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
    // Reached only by a value outside the enum. The main window uses the result unchecked, so a
    // new Command needs its case above.
    return nullptr;
}

// Lightness is the mean of the largest and smallest component: the work area's (0, 48, 96) gives
// 48, below 128, so its captions are white.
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
    // right() is the last pixel inside the button: one at x = 100, 24 wide, ends at 123 and needs
    // a width of 124. Hidden buttons keep their geometry, so a wider bar shows them again.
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
