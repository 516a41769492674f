/*
 * Dims the screen behind a given window: a black, frameless, translucent window is stretched over
 * that window's screen and shown, and the given window is then lifted above it.
 */
#include "console/forms/BackPlaneUnit.h"

#include "ui_BackPlaneUnit.h"

#include <QScreen>

namespace korv::console {

namespace {
constexpr double kOpacity = 150.0 / 255.0;
}

TBackPlane::TBackPlane(QWidget* parent) : QWidget(parent), m_ui(new Ui::TBackPlane) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowOpacity(kOpacity);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    // It swallows the clicks meant for whatever lies under it.
    setEnabled(false);
}

TBackPlane::~TBackPlane() = default;

void TBackPlane::ShowBehind(QWidget* front) {
    if (QScreen* screen = front ? front->screen() : nullptr)
        setGeometry(screen->geometry());
    // Shown first and `front` raised afterwards, because a window just shown may come out on top.
    show();
    if (front) {
        front->raise();
        front->activateWindow();
    }
}

} // namespace korv::console
