// The main window's priority chart in the program as korvane builds it: a full stack of priority-0
// alarms with more kept aside, a fire alarm and a 3 among them; every waiting alarm is counted, and
// the widened chart shows the longest bar whole.
#include "store/events/EventStack.h"
#include "tests/util/program/ProgramFixture.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

namespace korv {
namespace {

class ProgramPriorityChart : public test::ProgramFixture {};

// However many wait aside: 213 waiting, and 400; the widened chart's scale reaches the longest bar.
TEST_F(ProgramPriorityChart, CountsTheAlarmsKeptAside) {
    struct Case {
        int kept;
        int scale; // the widened chart's end
        const char* shot;
    };
    for (const Case& c :
         {Case{40, 220, "korvane-priority-chart-kept.png"}, Case{225, 400, "korvane-priority-chart-400.png"}}) {
        SCOPED_TRACE(c.kept);
        std::vector<TEventStackEntry> inSlots;
        for (int i = 0; i < kEventStackSlots; ++i)
            inSlots.push_back(StackEntry(100 + i, '0'));
        WriteStack(inSlots);
        std::vector<TEventStackEntry> kept;
        for (int i = 0; i < c.kept; ++i)
            kept.push_back(StackEntry(300 + i, i == 30 ? '1' : i == 35 ? '3' : '0'));
        WriteKeptEntries(kept);

        ASSERT_NE(StartProgram(), nullptr);
        ASSERT_TRUE(LogIn());
        console::TMKorvane& w = window();
        w.MajPriorityChart();
        const int zeros = kEventStackSlots + c.kept - 2;
        EXPECT_EQ(w.model().priorityCounts(), (std::array<int, 10>{1, 0, 1, 0, 0, 0, 0, 0, 0, zeros}));
        EXPECT_TRUE(w.model().eventsWaiting());

        // A click on the chart widens it: the operator sees the bars of 1 and 3, and the longest whole.
        auto* view = w.findChild<QChartView*>("priorityChartView");
        ASSERT_NE(view, nullptr);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QApplication::processEvents();
        EXPECT_GT(view->width(), 500);
        const QList<QAbstractAxis*> axes = view->chart()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        auto* axis = qobject_cast<QValueAxis*>(axes.front());
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->max(), c.scale);
        EXPECT_GE(axis->max(), zeros);
        QDir().mkpath(QStringLiteral(KORV_SCREENSHOT_DIR));
        EXPECT_TRUE(w.grab().save(QString(KORV_SCREENSHOT_DIR "/") + c.shot));
    }
}

} // namespace
} // namespace korv
