// The alarm screen's selective list in the program as korvane builds it, with every slot of the stack
// in use and alarms kept aside in EVTOVER.STK: the list shows the kept ones after the slots', and one
// taken out of turn from among them is on screen and gone from the kept file, once.
// Photographed into build/screenshots/korvane-alarm-selective-kept.png.
#include "console/forms/AlarmManualLists.h"
#include "console/forms/GesAlarm.h"
#include "store/events/EventAppends.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "tests/util/WaitUntil.h"
#include "tests/util/program/ProgramFixture.h"
#include "tests/util/station/AlarmStation.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace korv {
namespace {

class ProgramSelectiveKept : public test::ProgramFixture {
protected:
    // Stores an event of `account` (client record `recno`) and returns its stack entry.
    TEventStackEntry Stored(const char* account, int32_t recno, const char* text, char priority, int second) {
        TEventRecord e = Event(-1, account, text, static_cast<uint8_t>(priority - '0'), 9, second / 60, second % 60);
        int32_t number = -1;
        EXPECT_TRUE(AddEvent(e, number, account).ok());
        TEventStackEntry entry;
        entry.eventNumber = number;
        entry.clientRecord = recno;
        entry.dateTime = PackDateTime(e.date, e.time);
        entry.delay = 0;
        entry.StackPriority = priority;
        return entry;
    }
    // The entries EVTOVER.STK holds, in its order.
    std::vector<TEventStackEntry> KeptFile() {
        const std::string bytes = ReadDataFile("EVTOVER.STK");
        std::vector<TEventStackEntry> out;
        for (size_t at = 0; at + kStackEntrySize <= bytes.size(); at += kStackEntrySize)
            out.push_back(codec::DecodeStackEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + at));
        return out;
    }
};

TEST_F(ProgramSelectiveKept, TheKeptAlarmsAreListedAndTakenOutOfTurn) {
    TCompanyConfig config;
    const test::AlarmStation station = test::WriteAlarmStation(config);
    std::vector<TEventStackEntry> inSlots, kept;
    {
        TEventAppends appends;
        for (int i = 0; i < kEventStackSlots; ++i)
            inSlots.push_back(Stored("42", station.corner, "Burglary", '5', i));
        kept.push_back(Stored("42", station.corner, "Burglary", '5', 200));
        kept.push_back(Stored("1234", station.hardware, "Fire alarm zone 3", '1', 201));
        kept.push_back(Stored("5678", station.bakery, "Burglary", '2', 202));
    }
    WriteStack(inSlots);
    WriteKeptEntries(kept);

    ASSERT_NE(StartProgram(), nullptr);
    ASSERT_TRUE(LogIn());
    console::TGestionAlarme& a = *program().alarmScreen();
    QTest::keyClick(window().windowHandle(), Qt::Key_F1);
    QApplication::processEvents();
    ASSERT_EQ(window().frontPage(), &a);
    auto* pages = a.findChild<QTabWidget*>(QStringLiteral("pageManuelTabWidget"));
    ASSERT_NE(pages, nullptr);
    pages->setCurrentWidget(a.findChild<QWidget*>(QStringLiteral("selectiveTab")));
    QApplication::processEvents();

    QTableWidget* grid = a.manualLists()->selectiveGrid();
    const int slotRows = kEventStackSlots;
    ASSERT_EQ(grid->rowCount(), slotRows + 3) << "the alarms kept aside are not listed";
    // After the slots', in the order they were kept aside; the fire alarm's cell red.
    const auto cell = [&](int row, int column) {
        return grid->item(row, column) ? grid->item(row, column)->text() : "";
    };
    EXPECT_EQ(cell(slotRows - 1, 2), "42");
    EXPECT_EQ(cell(slotRows, 2), "42");
    EXPECT_EQ(cell(slotRows + 1, 2), "1234");
    EXPECT_EQ(cell(slotRows + 1, 0), "1");
    EXPECT_EQ(grid->item(slotRows + 1, 0)->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(cell(slotRows + 2, 2), "5678");
    EXPECT_EQ(cell(slotRows + 2, 0), "2");

    grid->setCurrentCell(slotRows + 1, 0);
    grid->scrollToItem(grid->item(slotRows + 2, 0));
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(KORV_SCREENSHOT_DIR));
    EXPECT_TRUE(window().grab().save(QStringLiteral(KORV_SCREENSHOT_DIR "/korvane-alarm-selective-kept.png")));

    // The fire alarm kept aside, taken out of turn.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(test::WaitUntil([&] { return a.session().state().eventOnScreen; }, 20000)) << "nothing on screen";
    ASSERT_TRUE(WaitForPageWork());
    EXPECT_EQ(a.session().state().event.account.str(), "1234");
    EXPECT_EQ(a.session().state().eventNumber, kept[1].eventNumber);

    // Gone from the kept file, the others there once each; the inSlots as they were.
    EXPECT_EQ(KeptFile(), (std::vector<TEventStackEntry>{kept[0], kept[2]}));
    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    EXPECT_TRUE(std::equal(inSlots.begin(), inSlots.end(), stack.entries.begin()));
    const std::vector<TEventStackEntry> waiting = WaitingStackEntries(stack);
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), kept[1]), 0);
    EXPECT_EQ(waiting.size(), inSlots.size() + 2);
}

} // namespace
} // namespace korv
