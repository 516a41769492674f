// The main window's function keys in the program as korvane builds it: a key whose item is off does
// nothing, as its item does; the hidden exit asks and exits without testing the login or the right.
#include "console/Login.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "tests/util/program/ProgramFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace korv {
namespace {

class ProgramKeys : public test::ProgramFixture {};

// The exit events stored in this month.
int ExitEvents() {
    TDateRec today;
    ReadLocalDate(today);
    const std::string period = MakePeriodName(today);
    int count = 0;
    TEventRecord e;
    for (int32_t n = 0; ReadEvent(period, e, n); ++n)
        count += e.account.str() == "0" && e.text.str() == ExitEventText();
    return count;
}

TEST_F(ProgramKeys, LoggedOutTheOffKeysDoNothingAndTheHiddenExitAsks) {
    using A = platform::Prompter::Answer;
    ASSERT_NE(StartProgram(), nullptr);
    console::TMKorvane& w = window();
    QSignalSpy exits(&w, &console::TMKorvane::ExitRequested);
    auto press = [&w](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(w.windowHandle(), key, modifiers);
        QApplication::processEvents();
    };
    struct Key {
        Qt::Key key;
        bool opensLogin; // F7, the login, stays on
    };
    const Key keys[] = {{Qt::Key_F1, false}, {Qt::Key_F2, false}, {Qt::Key_F3, false},
                        {Qt::Key_F4, false}, {Qt::Key_F5, false}, {Qt::Key_F6, false},
                        {Qt::Key_F7, true},  {Qt::Key_F8, false}, {Qt::Key_Escape, false}};
    for (const Key& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
        prompter_.texts.clear();
        prompter_.beeps = 0;
        press(k.key);
        EXPECT_EQ(w.frontPage(), nullptr);
        EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
        EXPECT_EQ(prompter_.beeps, 0);
        EXPECT_EQ(exits.count(), 0);
        QWidget* login = QApplication::activeModalWidget();
        EXPECT_EQ(login != nullptr, k.opensLogin);
        if (login)
            QTest::keyClick(login, Qt::Key_Escape);
        QApplication::processEvents();
    }

    // The hidden exit: its question, without a login; No keeps the program, Yes ends it.
    const int exitEvents = ExitEvents();
    prompter_.texts.clear();
    prompter_.QueueAnswer(A::No);
    press(Qt::Key_Backspace, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Exit"});
    EXPECT_EQ(exits.count(), 0);
    EXPECT_EQ(ExitEvents(), exitEvents);
    prompter_.texts.clear();
    prompter_.QueueAnswer(A::Yes);
    press(Qt::Key_Backspace, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{"Exit"});
    EXPECT_EQ(exits.count(), 1);
    EXPECT_EQ(ExitEvents(), exitEvents + 1);
}

TEST_F(ProgramKeys, AKeyOfAModuleTheOperatorMayNotOpenDoesNothing) {
    ASSERT_NE(StartProgram(), nullptr);
    console::TMKorvane& w = window();
    auto press = [&w](Qt::Key key) {
        QTest::keyClick(w.windowHandle(), key);
        QApplication::processEvents();
    };
    // Operator 2 holds right 1 only: F4 (security) is off, F1 (alarm screen) opens.
    ASSERT_TRUE(LogIn(QStringLiteral("2"), QStringLiteral("owl")));
    prompter_.texts.clear();
    press(Qt::Key_F4);
    EXPECT_EQ(w.frontPage(), nullptr);
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
    press(Qt::Key_F1);
    EXPECT_NE(w.frontPage(), nullptr);
    EXPECT_TRUE(prompter_.texts.empty()) << prompter_.texts.front();
}

} // namespace
} // namespace korv
