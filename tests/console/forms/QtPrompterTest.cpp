// The main program's prompter from other threads: every box is made and answered on the GUI thread,
// and each caller gets its own answer back.
#include "ui/prompter/QtPrompter.h"
#include "tests/util/GuiApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace korv {
namespace {

using Answer = platform::Prompter::Answer;
using Buttons = platform::Prompter::Buttons;

class QtPrompterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("console_forms_tests"); }

    // Runs the GUI thread's events until `done` (a deadline only against a hang).
    static void RunEventsUntil(const std::atomic<int>& done, int wanted) {
        QElapsedTimer clock;
        clock.start();
        while (done.load() < wanted && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

struct SeenBox {
    QString text;
    QString title;
    bool onGuiThread;
};

TEST_F(QtPrompterTest, BoxesAskedFromWorkersAreMadeAndAnsweredOnTheGuiThread) {
    std::vector<SeenBox> seen; // touched by the runner only, on the thread the box is on
    ui::QtPrompter prompter(QStringLiteral("Korvane"), [&seen](QMessageBox& box) {
        seen.push_back({box.text(), box.windowTitle(), QThread::currentThread() == qApp->thread()});
        // Each question gets an answer of its own, so that a caller given another's shows.
        return box.text().endsWith(QLatin1String("1?")) ? QMessageBox::No : QMessageBox::Yes;
    });
    struct Case {
        std::string text;
        Buttons buttons;
        Answer want;
    };
    const std::vector<Case> cases = {
        {"Delete account 1?", Buttons::YesNo, Answer::No},
        {"Delete account 2?", Buttons::YesNo, Answer::Yes},
        {"Reindex 3?", Buttons::YesNoCancel, Answer::Yes},
        {"Purge 4?", Buttons::YesNo, Answer::Yes},
    };
    std::vector<Answer> answers(cases.size(), Answer::Abort);
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (size_t i = 0; i < cases.size(); ++i)
        workers.emplace_back([&, i] {
            answers[i] = prompter.Ask(cases[i].text, cases[i].buttons, Answer::Cancel);
            ++done;
        });
    RunEventsUntil(done, static_cast<int>(cases.size()));
    for (auto& w : workers)
        w.join();

    ASSERT_EQ(seen.size(), cases.size()) << "one box a call, none lost, none twice";
    for (const SeenBox& box : seen) {
        EXPECT_TRUE(box.onGuiThread) << box.text.toStdString();
        EXPECT_EQ(box.title, QStringLiteral("Korvane"));
    }
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(answers[i], cases[i].want) << cases[i].text;
}

TEST_F(QtPrompterTest, TheGuiThreadAsksDirectlyAndATitleSetMeanwhileHolds) {
    std::vector<SeenBox> seen;
    ui::QtPrompter prompter(QStringLiteral("Korvane"), [&seen](QMessageBox& box) {
        seen.push_back({box.text(), box.windowTitle(), QThread::currentThread() == qApp->thread()});
        return QMessageBox::Ok;
    });
    prompter.SetTitle(QStringLiteral("Station Nord"));
    EXPECT_EQ(prompter.Ask("Saved", Buttons::Ok, Answer::Cancel), Answer::Ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].onGuiThread);
    EXPECT_EQ(seen[0].title, QStringLiteral("Station Nord"));
    EXPECT_EQ(seen[0].text, QStringLiteral("Saved"));
}

} // namespace
} // namespace korv
