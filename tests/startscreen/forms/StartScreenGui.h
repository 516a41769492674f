// What the start screen's window tests share: the logo as stored in the program,
// and the picture the window must show.
#pragma once

#include <QImage>
#include <QSize>

namespace korv::test {

// The logo picture stored with the window.
QImage StoredLogo();

// A desktop of `size` where every pixel differs from its neighbours, so that a picture moved by one
// pixel shows.
QImage PatternedDesktop(const QSize& size);

// What the window shows on a screen of `size`: `desktop` (or sky blue where it is null) with the
// logo drawn centred in the logo control, the control centred on the screen.
QImage ExpectedStartScreen(const QSize& size, const QImage& desktop);

// The number of pixels in which `a` and `b` differ (every pixel when their sizes differ).
long DifferentPixels(const QImage& a, const QImage& b);

} // namespace korv::test
