// The GUI test helper builds a form: uic made its class from the .ui, moc its signal, and the test
// program runs Qt headless.
#include "tests/build/gui/HelperCheckForm.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korv::test {
namespace {

TEST(GuiHelper, FormFromUiWithSignals) {
    int argc = 1;
    char name[] = "build_gui_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    EXPECT_EQ(QApplication::platformName(), "offscreen");

    HelperCheckForm form;
    auto* button = form.findChild<QPushButton*>("pressButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "pressButton");
    int presses = 0;
    QObject::connect(&form, &HelperCheckForm::pressed, [&presses] { ++presses; });
    button->click();
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace korv::test
