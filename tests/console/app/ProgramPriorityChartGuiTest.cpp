// The main window's priority chart in the program as korvane builds it: a full stack of priority-0
// alarms with more kept aside, a fire alarm and a 3 among them; every waiting alarm is counted.
#include "store/events/EventStack.h"
#include "tests/util/program/ProgramFixture.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korv {
namespace {

class ProgramPriorityChart : public test::ProgramFixture {};

TEST_F(ProgramPriorityChart, CountsTheAlarmsKeptAside) {
    std::vector<TEventStackEntry> inSlots;
    for (int i = 0; i < kEventStackSlots; ++i)
        inSlots.push_back(StackEntry(100 + i, '0'));
    WriteStack(inSlots);
    std::string kept;
    for (int i = 0; i < 40; ++i) {
        TEventStackEntry e = StackEntry(300 + i, i == 30 ? '1' : i == 35 ? '3' : '0');
        uint8_t b[kStackEntrySize];
        codec::EncodeStackEntry(e, b);
        kept.append(reinterpret_cast<const char*>(b), kStackEntrySize);
    }
    WriteDataFile("EVTOVER.STK", kept);

    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    console::TMKorvane& w = window();
    w.MajPriorityChart();
    EXPECT_EQ(w.model().priorityCounts(), (std::array<int, 10>{1, 0, 1, 0, 0, 0, 0, 0, 0, kEventStackSlots + 38}));
    EXPECT_TRUE(w.model().eventsWaiting());

    // A click on the chart widens it to the stack's 175: the operator sees the bars of 1 and 3.
    auto* view = w.findChild<QChartView*>("priorityChartView");
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_GT(view->width(), 500);
    QDir().mkpath(QStringLiteral(KORV_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(KORV_SCREENSHOT_DIR "/korvane-priority-chart-kept.png")));
}

} // namespace
} // namespace korv
