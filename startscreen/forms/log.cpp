/*
 * Stacks the start screen from its own colour, the desktop picture and the logo control, all
 * placed once in the constructor from the screen size it is given.
 */
#include "startscreen/forms/log.h"

#include "startscreen/LogoLayout.h"
#include "ui_log.h"

#include <QPalette>
#include <QPixmap>

namespace korv::startscreen {

TForm1::TForm1(const QSize& screen, const QPixmap& desktop, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_ui(new Ui::TForm1) {
    m_ui->setupUi(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgb(kSkyBlue));
    setPalette(colours);
    setAutoFillBackground(true);

    m_ui->Image1->setGeometry(0, 0, screen.width(), screen.height());
    if (!desktop.isNull())
        m_ui->Image1->setPixmap(desktop);
    // On a 1920 x 1080 screen this gives left 960 - 348 = 612 and top 540 - 272 = 268.
    const TOrigin gif = CentredOrigin(screen.width(), screen.height(), kGif1Width, kGif1Height);
    m_ui->Gif1->setGeometry(gif.left, gif.top, kGif1Width, kGif1Height);
}

TForm1::~TForm1() = default;

void TForm1::ShowMaximizedOn(const QRect& screenGeometry) {
    setGeometry(screenGeometry);
    showMaximized();
}

} // namespace korv::startscreen
