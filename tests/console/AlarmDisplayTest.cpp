// The alarm screen's boxes as pure functions: account lines without addresses, the event colours
// and banner, the partition strip's states, the schedule grid's week and its six columns, the memo
// note message.
#include "console/AlarmDisplay.h"

#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace korv {
namespace {

class AlarmDisplayTest : public test::TempDataRoot {
protected:
    // gtest calls just this override, so the base set-up must be called by hand. The tests
    // dereference CurrentLangue() and expect English words, hence the language load.
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
    }
};

TEST_F(AlarmDisplayTest, AccountLinesWithoutAddressEndWithTheTimeAsTheEighth) {
    auto client = std::make_unique<TClientRecord>();
    client->Account = "AB12";
    client->ClientName = "Shop";
    TCityRecord city;
    city.CityName = "Laval";
    TEventRecord e;
    e.eventNumber = 31;
    e.time = TTimeRec{7, 5, 9, 0};
    e.date = TDateRec{2026, 5, 6, 3};
    // The four blank lines hold one space each; an empty string would fail here.
    EXPECT_EQ(ClientLines(*client, city, e),
              (std::vector<std::string>{"AB12                               31", "Shop", "Laval", " ", " ", " ", " ",
                                        " 07:05:09                      2026/05/06"}));
}

TEST_F(AlarmDisplayTest, EventColoursAndTheFollowUpBanner) {
    // Priorities 0, 4 and 9 lie on both sides of the range 1 to 3 and fall to White.
    const struct {
        uint8_t priority;
        TEventColour colour;
        bool whiteText;
    } cases[] = {{1, TEventColour::Red, true},    {2, TEventColour::Yellow, false}, {3, TEventColour::Green, true},
                 {0, TEventColour::White, false}, {4, TEventColour::White, false},  {9, TEventColour::White, false}};
    for (const auto& c : cases) {
        // The cast makes a failure print a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(EventColour(c.priority), c.colour) << int(c.priority);
        EXPECT_EQ(EventTextIsWhite(EventColour(c.priority)), c.whiteText) << int(c.priority);
    }
    TEventRecord e;
    e.text = "1234 E130 > Burglary";
    EXPECT_EQ(EventLine(e, false, *CurrentLangue()), "1234 E130 > Burglary");
    EXPECT_EQ(EventLine(e, true, *CurrentLangue()), "********** Follow Up **********1234 E130 > Burglary");
}

TEST_F(AlarmDisplayTest, ThePartitionStrip) {
    using C = TStripColour;
    // In the first case 1 gives Red, -1 Green and 0 White; in the second, 7 in the last slot is
    // Red just as 1 is. All zeros still count as drawn.
    const struct {
        TArmedValues values;
        bool drawn;
        std::array<C, 11> colours;
        TStripLabel label;
    } cases[] = {
        {{1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         true,
         {C::Red, C::Green, C::White, C::White, C::White, C::White, C::White, C::White, C::White, C::White, C::White},
         TStripLabel::Open},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},
         true,
         {C::White, C::White, C::White, C::White, C::White, C::White, C::White, C::White, C::White, C::White, C::Red},
         TStripLabel::Close},
        {{}, true, {}, TStripLabel::Partition},
    };
    for (const auto& c : cases) {
        TPartitionStrip strip;
        EXPECT_EQ(DrawPartitionStrip(c.values, strip), c.drawn);
        EXPECT_TRUE(strip.shown);
        EXPECT_EQ(strip.colours, c.colours);
        EXPECT_EQ(strip.label, c.label);
    }
    // Every partition open: the strip keeps what it showed (hidden after a clean page).
    TArmedValues open;
    // One -1 beside a 1 was drawn green above; with all eleven negative the call returns false and
    // leaves the strip untouched.
    open.fill(-5);
    TPartitionStrip hidden;
    EXPECT_FALSE(DrawPartitionStrip(open, hidden));
    EXPECT_EQ(hidden, TPartitionStrip());
}

TEST_F(AlarmDisplayTest, TheScheduleGridGoesThroughTheWeekIntoSixColumns) {
    TScheduleRecord s;
    ClearSchedule(s, TCompanyConfig{});
    s.Account = "1234";
    for (int day = 0; day < 7; ++day)
        for (int p = 0; p < 3; ++p) {
            // Times are hours and minutes in one number: the periods open at 600, 700, 800 and
            // close at 1630, 1631, 1632, so each cell shows which period it came from.
            s.Days[static_cast<size_t>(day)].Opening.Time[static_cast<size_t>(p)] = static_cast<int16_t>(600 + 100 * p);
            s.Days[static_cast<size_t>(day)].Closing.Time[static_cast<size_t>(p)] = static_cast<int16_t>(1630 + p);
        }
    s.Enabled = {1, 1, 1, 0, 0};
    s.InForce = {1, 0, 1, 1, 0}; // period 2 not in force, period 4 not enabled
    // A period needs both flags, so the first and third remain: 06:00 to 16:30 and 08:00 to 16:32.
    // Two periods a day fill six columns in three days, and from day 6 the week wraps to Sunday.
    const TScheduleGrid g = ScheduleGrid(s, 4, 6 /*Saturday*/, *CurrentLangue());
    ASSERT_TRUE(g.active);
    EXPECT_EQ(g.cells[0],
              (std::array<std::string, 7>{"", "Saturday", "Saturday", "Sunday", "Sunday", "Monday", "Monday"}));
    EXPECT_EQ(g.cells[1],
              (std::array<std::string, 7>{"Opening", "06:00", "08:00", "06:00", "08:00", "06:00", "08:00"}));
    EXPECT_EQ(g.cells[2],
              (std::array<std::string, 7>{"Closing", "16:30", "16:32", "16:30", "16:32", "16:30", "16:32"}));

    EXPECT_FALSE(ScheduleGrid(s, -1, 6, *CurrentLangue()).active) << "no schedule record";
    // With no period in force the grid is inactive, though three are still enabled, and even the
    // row heading stays empty.
    s.InForce = {};
    const TScheduleGrid none = ScheduleGrid(s, 4, 6, *CurrentLangue());
    EXPECT_FALSE(none.active);
    EXPECT_EQ(none.cells[1][0], "");
}

TEST_F(AlarmDisplayTest, TheMemoNoteMessage) {
    TClientNote note;
    ClearClientNote(note);
    note.OperatorName = "Night";
    note.Lines[0] = "Dog inside";
    note.Lines[2] = "Back door sticks";
    const std::string message = MemoNoteMessage(note, TDateRec{2026, 6, 1, 1}, *CurrentLangue());
    // The first line is padded to 70 characters (10 of text, 60 spaces), the third is not. Ten
    // line ends cover the note's lines, empty ones included, and one more precedes the closing
    // line.
    EXPECT_EQ(message, "Dog inside" + std::string(60, ' ') + "\r\n\r\nBack door sticks\r\n" +
                           "\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + "\r\nEnding date 2026/06/01 By Night");
}

} // namespace
} // namespace korv
