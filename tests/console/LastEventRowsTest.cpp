// The rows of the last-events grids: code and description, priority cells, bold for events still on
// the stack, the not-queued colour, and blank rows for slots that never held an event.
#include "console/LastEventRows.h"
#include "tests/util/station/StationFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace korv {
namespace {

// The code is what stands before the first '>', without leading blanks, and the one character
// after that '>' is dropped whatever it is. So "A>B>C" gives "A" and ">C", and "E130>x" leaves no
// description. Without a '>' the whole text, its leading blanks removed, is the description.
// Blanks after the dropped character stay: ">> x" gives " x".
TEST(LastEventRows, SplitEventText) {
    const struct {
        const char* text;
        const char* code;
        const char* description;
    } cases[] = {
        {"E130> Burglary zone 3", "E130", "Burglary zone 3"},
        {"   E130> Burglary", "E130", "Burglary"},
        {"Burglary without code", "", "Burglary without code"},
        {"          Login Chief", "", "Login Chief"},
        {"A>B>C", "A", ">C"},
        {"E130>", "E130", ""},
        {"E130>x", "E130", ""},
        {">> x", "", " x"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string code, description;
        SplitEventText(c.text, &code, &description);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(description, c.description) << c.text;
    }
}

class LastEventRowsTest : public test::StationFixture {};

TEST_F(LastEventRowsTest, RowsFromTheListAndTheStack) {
    TLastEvents events{};
    // Every slot is put in the cleared state first, so the slots not filled below stand for events
    // that never happened; rows 5 and 98 check that they come out blank.
    for (auto& e : events)
        ClearEvent(e);
    events[0] = Event(41, "1234", "E130> Burglary", 1, 10, 29, 5);
    events[1] = Event(40, "2040", "E301> AC power loss", 2, 10, 28, 0);
    events[2] = Event(39, "3100", "R130> Restore", 3, 10, 27, 0);
    // This event is also put on the stack below, so that both styles compete for row 2.
    events[2].notQueued = 1;
    events[3] = Event(38, "0", "          Login Chief", 0, 10, 26, 59);
    // Priority 7 lies outside 1 to 3, the values with a colour of their own here, and must give a
    // white cell just as priority 0 does.
    events[4] = Event(37, "9999", "E130> Unknown account", 7, 9, 0, 0);
    // The hundredth event is not shown.
    events[99] = Event(1, "5555", "Oldest", 1, 1, 0, 0);

    TEventStack stack;
    ClearEventStack(stack);
    stack.entries[0] = test::StationFixture::StackEntry(41, '1');
    stack.entries[1] = test::StationFixture::StackEntry(39, '3');
    // Past a free slot too.
    stack.entries[3] = test::StationFixture::StackEntry(37, '7');

    const TLastEventRows rows = MakeLastEventRows(events, stack);
    // Row 98 is the last one checked because the hundredth event, at index 99, has no row. An
    // empty initialiser stands for a blank row, equal to a default TLastEventRow.
    const struct {
        int row;
        TLastEventRow want;
    } cases[] = {
        {0, {"1234", "10:29:05", "E130", "Burglary", PriorityCell::Red, RowStyle::Waiting, false}},
        {1, {"2040", "10:28:00", "E301", "AC power loss", PriorityCell::Yellow, RowStyle::Regular, false}},
        // Not queued wins over the stack.
        {2, {"3100", "10:27:00", "R130", "Restore", PriorityCell::Green, RowStyle::NotQueued, false}},
        {3, {"0", "10:26:59", "", "Login Chief", PriorityCell::White, RowStyle::Regular, false}},
        {4, {"9999", "09:00:00", "E130", "Unknown account", PriorityCell::White, RowStyle::Waiting, false}},
        {5, {}},
        {98, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows[static_cast<size_t>(c.row)], c.want) << "row " << c.row;
}

// Slots are freed where their entries are taken and never compacted: a waiting event is bold
// wherever its slot lies among the free ones.
TEST_F(LastEventRowsTest, WaitingRowsAreBoldWhateverFreeSlotsLieBeforeBetweenOrAfterThem) {
    TLastEvents events{};
    for (auto& e : events)
        ClearEvent(e);
    // Row r holds event 50 - r, with the same account, text and priority in all four, so that the
    // stack alone decides how their styles differ.
    for (int r = 0; r < 4; ++r)
        events[static_cast<size_t>(r)] = Event(50 - r, "1234", "E130> Burglary", 1, 10, 0, r);
    // The link between a row and the stack is the event number, not the position. In "free slots
    // between", slots 0, 5 and 9 hold events 50, 48 and 47, so rows 0, 2 and 3 are bold; 49 is
    // nowhere on the stack and row 1 stays regular.
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> waiting; // slot, event number waiting there
        std::array<RowStyle, 4> want;             // rows of events 50, 49, 48, 47
    } cases[] = {
        {"none waits", {}, {RowStyle::Regular, RowStyle::Regular, RowStyle::Regular, RowStyle::Regular}},
        {"packed from the first slot",
         {{0, 50}, {1, 49}},
         {RowStyle::Waiting, RowStyle::Waiting, RowStyle::Regular, RowStyle::Regular}},
        {"free slots before",
         {{3, 48}, {4, 47}},
         {RowStyle::Regular, RowStyle::Regular, RowStyle::Waiting, RowStyle::Waiting}},
        {"free slots between",
         {{0, 50}, {5, 48}, {9, 47}},
         {RowStyle::Waiting, RowStyle::Regular, RowStyle::Waiting, RowStyle::Waiting}},
        {"free slots after, up to the last slot",
         {{1, 49}, {kEventStackSlots - 1, 47}},
         {RowStyle::Regular, RowStyle::Waiting, RowStyle::Regular, RowStyle::Waiting}},
    };
    for (const auto& c : cases) {
        // A fresh, cleared stack for each case keeps entries of the case before from making
        // further rows bold.
        TEventStack stack;
        ClearEventStack(stack);
        for (const auto& [slot, number] : c.waiting)
            stack.entries[static_cast<size_t>(slot)] = test::StationFixture::StackEntry(number, '1');
        const TLastEventRows rows = MakeLastEventRows(events, stack);
        for (size_t r = 0; r < c.want.size(); ++r)
            EXPECT_EQ(rows[r].style, c.want[r]) << c.name << ", row " << r;
        // Row 4 is the first without an event. It must stay blank although the stack has free
        // slots in every case: a cleared event must not be taken for one waiting in a free slot.
        EXPECT_TRUE(rows[4].empty) << c.name;
    }
}

} // namespace
} // namespace korv
