#include "platform/NestedLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace korv::platform {
namespace {

// A pump of progress or of a wait runs the waiting events as a nested loop: a timer's work that asks
// InNestedLoop() lets its turn go by, and finds the mark gone once the pump returns.
TEST(NestedLoop, EveryPumpMarksItsEventsAsANestedLoop) {
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::function<void()> pumps[] = {
        [] { ProcessEventsNested(); },
        [] { ProcessEventsNested(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100); },
    };
    for (const auto& pump : pumps) {
        bool ran = false, nested = false;
        QTimer::singleShot(0, &app, [&] {
            ran = true;
            nested = InNestedLoop();
        });
        for (int i = 0; i < 1000 && !ran; ++i)
            pump();
        ASSERT_TRUE(ran);
        EXPECT_TRUE(nested);
        EXPECT_FALSE(InNestedLoop());
    }
}

} // namespace
} // namespace korv::platform
