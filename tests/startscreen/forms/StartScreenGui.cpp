/*
 * Paints the picture a start screen should show and counts the pixels in which two pictures
 * differ. The expected picture comes from the layout constants and CentredOrigin, with no window
 * made, so tests can hold it against a real window's grab. Pictures are brought to RGB32 before
 * their pixels are compared.
 */
#include "tests/startscreen/forms/StartScreenGui.h"

#include "startscreen/LogoLayout.h"

#include <QPainter>

namespace korv::test {

QImage StoredLogo() {
    return QImage(QStringLiteral(":/startscreen/logo.png")).convertToFormat(QImage::Format_RGB32);
}

QImage PatternedDesktop(const QSize& size) {
    QImage desktop(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            desktop.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 13) & 0xFF, (x + y) & 0xFF));
    return desktop;
}

QImage ExpectedStartScreen(const QSize& size, const QImage& desktop) {
    using namespace startscreen;
    QImage expected(size, QImage::Format_RGB32);
    expected.fill(QColor::fromRgb(kSkyBlue));
    QPainter painter(&expected);
    if (!desktop.isNull())
        painter.drawImage(0, 0, desktop);
    const TOrigin gif = CentredOrigin(size.width(), size.height(), kGif1Width, kGif1Height);
    // The logo is drawn unscaled, with half the control's spare room before it.
    painter.drawImage(gif.left + (kGif1Width - kLogoWidth) / 2, gif.top + (kGif1Height - kLogoHeight) / 2,
                      StoredLogo());
    painter.end();
    return expected;
}

long DifferentPixels(const QImage& a, const QImage& b) {
    // The extra 1 keeps the result above zero even where a is null, so pictures of unequal size
    // never pass as equal.
    if (a.size() != b.size())
        return long(a.width()) * a.height() + 1;
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x)
            if ((ca.pixel(x, y) & 0xFFFFFF) != (cb.pixel(x, y) & 0xFFFFFF))
                ++differing;
    return differing;
}

} // namespace korv::test
