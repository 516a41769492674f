// The start screen's window offscreen: a border-less window on top, the desktop picture under the
// logo centred on the screen, sky blue where there is no picture; the logo as stored with it.
#include "startscreen/LogoLayout.h"
#include "startscreen/forms/log.h"
#include "tests/startscreen/forms/StartScreenGui.h"
#include "tests/util/GuiApplication.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace korv::startscreen {
namespace {

class TForm1Test : public ::testing::Test {
protected:
    // Runs once before the first test of the suite: Qt needs a GUI application object before
    // pixmaps and widgets are made.
    static void SetUpTestSuite() { test::EnsureGuiApplication("startscreen_forms_tests"); }
};

// A 24-bit RGB picture of the logo's size: the PNG header says so.
TEST_F(TForm1Test, TheLogoIsAPictureOfItsSizeAt24BitsAPixel) {
    QFile stored(QStringLiteral(":/startscreen/logo.png"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << "no logo stored with the window";
    const QByteArray png = stored.readAll();
    // The 8 signature bytes and the 25 of the IHDR chunk (length 4, type 4, data 13, checksum 4)
    // must be there before the fixed offsets below are read.
    ASSERT_GE(png.size(), 33);
    EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    // PNG stores numbers high byte first. Each byte goes through uint8_t so that one of 0x80 or
    // more is not sign-extended where char is signed. The bytes 00 00 01 90 give 400.
    auto be32 = [&png](int at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), uint32_t(kLogoWidth));
    EXPECT_EQ(be32(20), uint32_t(kLogoHeight));
    // Eight bits for each of three channels make the 24 bits a pixel.
    EXPECT_EQ(int(png[24]), 8) << "bits per colour";
    EXPECT_EQ(int(png[25]), 2) << "colour type: RGB without alpha";
}

TEST_F(TForm1Test, AsMadeTheWindowHasNoBorderStaysOnTopAndCentresTheLogo) {
    // Uneven room shows the rounding: (1024 - 697) / 2 = 163.5 gives 164, while a width of 1023
    // gives exactly 163. On 640 x 480 the control is larger than the screen, so its origin is
    // negative: -28.5 gives -28.
    const struct {
        QSize screen;
        QRect gif;
    } cases[] = {
        {QSize(1024, 768), QRect(164, 112, 697, 545)},
        {QSize(1023, 767), QRect(163, 111, 697, 545)},
        {QSize(640, 480), QRect(-28, -32, 697, 545)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.width());
        TForm1 form(c.screen, QPixmap());
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
        auto* image1 = form.findChild<QLabel*>("Image1");
        auto* gif1 = form.findChild<QLabel*>("Gif1");
        ASSERT_TRUE(image1 && gif1);
        EXPECT_EQ(image1->geometry(), QRect(QPoint(0, 0), c.screen));
        EXPECT_EQ(gif1->geometry(), c.gif);
        // The lookup above asks for a QLabel, so the class name is what shows that the control is
        // a TGif.
        EXPECT_STREQ(gif1->metaObject()->className(), "korv::lumvex::TGif");
        EXPECT_EQ(gif1->pixmap().size(), QSize(kLogoWidth, kLogoHeight));
    }
}

TEST_F(TForm1Test, TheDesktopPictureUnderTheLogoOrSkyBlueWhereThereIsNone) {
    const struct {
        QSize screen;
        bool desktop;
    } cases[] = {
        {QSize(1024, 768), true},
        {QSize(1024, 768), false},
        {QSize(1023, 767), true},
        {QSize(640, 480), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.width()) + (c.desktop ? " with a desktop" : " without"));
        const QImage desktop = c.desktop ? test::PatternedDesktop(c.screen) : QImage();
        TForm1 form(c.screen, QPixmap::fromImage(desktop));
        // grab() renders the widget at its current size, and DifferentPixels counts pictures of
        // unequal size as different.
        form.resize(c.screen);
        const QImage shown = form.grab().toImage();
        EXPECT_EQ(test::DifferentPixels(shown, test::ExpectedStartScreen(c.screen, desktop)), 0);
    }
}

TEST_F(TForm1Test, ShownMaximised) {
    TForm1 form(QSize(800, 600), QPixmap());
    form.ShowMaximizedOn(QRect(0, 0, 800, 600));
    // Visibility and the state flag are checked here, not the geometry the window ends up with.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

} // namespace
} // namespace korv::startscreen
