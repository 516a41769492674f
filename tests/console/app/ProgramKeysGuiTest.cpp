// The main window's function keys in the program as korvane builds it: a key whose page the
// operator may not open says why instead of doing nothing.
#include "tests/util/program/ProgramFixture.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace korv {
namespace {

class ProgramKeys : public test::ProgramFixture {};

TEST_F(ProgramKeys, ADeniedFunctionKeySaysWhy) {
    ASSERT_NE(StartProgram(), nullptr);
    console::TMKorvane& w = window();
    auto press = [&w](Qt::Key key) {
        QTest::keyClick(w.windowHandle(), key);
        QApplication::processEvents();
    };
    // Nobody logged in: every module is refused, with the reason.
    press(Qt::Key_F2);
    EXPECT_EQ(w.frontPage(), nullptr);
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts.back(), "Access denied !!!");

    // Operator 2 holds right 1 only: F4 (security) is refused, F1 (alarm screen) opens.
    ASSERT_TRUE(LogIn(QStringLiteral("2"), QStringLiteral("owl")));
    prompter_.texts.clear();
    press(Qt::Key_F4);
    EXPECT_EQ(w.frontPage(), nullptr);
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_EQ(prompter_.texts.back(), "Access denied !!!");
    press(Qt::Key_F1);
    EXPECT_NE(w.frontPage(), nullptr);
    EXPECT_EQ(prompter_.texts.size(), 1u);
}

} // namespace
} // namespace korv
