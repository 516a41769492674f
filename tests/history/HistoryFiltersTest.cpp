// The history report's filters read from the page's texts, and the event test.
#include "history/HistoryFilters.h"
#include "store/text/LangueTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv {
namespace {

using Kind = TCodeFilter::Kind;

// A comma is looked for before the range mark, so "1,2..5" stays a list whose second code is the
// plain text "2..5". Leading zeros go from both ends of a range: "0130..0150" gives 130 and 150. A
// text of blanks alone ends as no filter, like an empty one.
TEST(HistoryFilters, CodeTextReadAsListRangeOrOneCode) {
    struct Case {
        std::string text;
        Kind kind;
        std::vector<std::string> codes;
    } cases[] = {
        {"", Kind::None, {}},
        {"   ", Kind::None, {}},
        {"130", Kind::List, {"130"}},
        {"0130", Kind::List, {"130"}},    // leading zeros go
        {"000", Kind::List, {"0"}},       // ... but a code keeps one character
        {" 1 3 0 ", Kind::List, {"130"}}, // blanks go
        {"130..150", Kind::Range, {"130", "150"}},
        {"0130..0150", Kind::Range, {"130", "150"}},
        {"130,140", Kind::List, {"130", "140"}},
        {"130,140,150,160", Kind::List, {"130", "140", "150,160"}}, // the third part keeps the rest
        {"1,2..5", Kind::List, {"1", "2..5"}},                      // commas first
        {"ABCDEFGHIJKLM", Kind::List, {"ABCDEFGHIJ"}},              // at most 10 characters
    };
    for (const Case& c : cases) {
        const TCodeFilter f = ParseCodeFilter(c.text);
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.codes, c.codes) << c.text;
    }
}

// A range compares the number of characters first, and the characters themselves only between
// equal lengths. So 99 comes before 130 and 1000 after 150, while 14A lies inside 130..150 because
// 4 comes before 5 at the second character. A list asks for equality: 13 does not pass 130,99.
TEST(HistoryFilters, CodesCompareLengthFirst) {
    struct Case {
        // ParseCodeFilter strips the zero of a typed 0130, but the event's code is compared as it
        // stands, so the typed text passes 130 and not 0130. The last row pairs an empty filter
        // with the single blank that EventCode gives for a text without a code.
        std::string filter;
        std::string code;
        bool passes;
    } cases[] = {
        {"130..150", "130", true},   {"130..150", "150", true}, {"130..150", "140", true},
        {"130..150", "99", false},                                                          // shorter: before 130
        {"130..150", "1000", false}, {"130..150", "14A", true}, {"130..150", "E13", false}, // "E" after "1"
        {"130..150", "0130", false}, // the event's own code keeps its zero and is longer
        {"0130", "130", true},       {"0130", "0130", false},   {"130,99", "99", true},
        {"130,99", "13", false},     {"", " ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassesCodeFilter(ParseCodeFilter(c.filter), c.code), c.passes) << c.filter << " / " << c.code;
}

// The mark's place decides, counted from one. In the first text it is the ninth character and in
// the second the tenth, the last place accepted. Blanks around and inside the code are dropped, so
// "E 13" becomes E13. Without a mark in those places the result is one blank, not an empty string.
TEST(HistoryFilters, EventCodeIsTheTextBeforeAMarkAtTheSixthToTenthCharacter) {
    EXPECT_EQ(EventCode("    130 > Burglary"), "130");
    EXPECT_EQ(EventCode("    E 13 > Fire"), "E13");
    EXPECT_EQ(EventCode("1234>x"), " ");      // the fifth character
    EXPECT_EQ(EventCode("12345>x"), "12345"); // the sixth
    EXPECT_EQ(EventCode("123456789>x"), "123456789");
    EXPECT_EQ(EventCode("1234567890>x"), " "); // the eleventh
    EXPECT_EQ(EventCode("Login operator 1"), " ");
}

TEST(HistoryFilters, TypeLettersAndPriorityDigits) {
    // Starts from a cleared event, so a row differs from it only in the fields it names. A ticket
    // of -1 means none; 0 and 1 both count as a ticket in the H rows below.
    auto event = [](uint8_t type, uint8_t priority, int8_t ticket = -1) {
        TEventRecord e;
        ClearEvent(e);
        e.type = type;
        e.priority = priority;
        e.ticketKind = ticket;
        return e;
    };
    struct Case {
        // Each character is a selection of its own, so "15" is priorities 1 and 5, not fifteen.
        // Among untyped events A takes priority 9 and B priority 0. The last row's event carries
        // no ticket, so H cannot let it through either.
        std::string types;
        TEventRecord event;
        bool passes;
    } cases[] = {
        {"", event(kEventOpening, 0), true},
        {"", event(kEventNone, 9), true},
        {"E", event(kEventOpening, 0), true},
        {"E", event(kEventUnauthorizedOpening, 0), true},
        {"F", event(kEventOpening, 0), false},
        {"F", event(kEventClosingOutside, 0), true},
        {"N", event(31, 0), true},
        {"L", event(kEventAccountDisabled, 0), true},
        {"C", event(kEventTestSignal, 0), true},
        // Digits select untyped events of those priorities, never a typed one.
        {"15", event(kEventNone, 1), true},
        {"15", event(kEventNone, 5), true},
        {"15", event(kEventNone, 2), false},
        {"15", event(kEventOpening, 1), false},
        {"A", event(kEventNone, 9), true},
        {"A", event(kEventNone, 0), false},
        {"B", event(kEventNone, 0), true},
        // An untyped event counts as type 10, which no letter selects.
        {"ABCDEFGIJKLMN", event(kEventPageNotSent, 0), false},
        // "H": every event with a service ticket, whatever its type.
        {"H", event(kEventOpening, 0, 1), true},
        {"H", event(kEventNone, 0, 0), true},
        {"H", event(kEventNone, 0, -1), false},
        // Types past 40 have no flag.
        {"ABCDEFGHIJKLMN", event(41, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassesTypeFilter(ParseEventTypes(c.types), c.event), c.passes)
            << "types " << c.types << ", event type " << int(c.event.type) << " priority " << int(c.event.priority);
}

// The arguments begin with the typed title, the code text, the type letters and the kind. A
// default is made only when the first two are empty and the letters are exactly E; the two
// chronological kinds still get an empty title. A typed title comes back unchanged.
TEST(HistoryFilters, DefaultTitleOnlyForOpeningsAndClosingsAlone) {
    LoadLangueAng();
    const TLangueTable& t = *CurrentLangue();
    using K = THistoryKind;
    EXPECT_EQ(DefaultReportTitle("", "", "E", K::DetailedByAccount, t), "Opening/Closing report");
    EXPECT_EQ(DefaultReportTitle("", "", "E", K::SummaryByAccount, t), "Opening/Closing report");
    EXPECT_EQ(DefaultReportTitle("", "", "E", K::DetailedByPartition, t), "Chronological opening/closing report");
    EXPECT_EQ(DefaultReportTitle("", "", "E", K::SummaryByPartition, t), "Chronological opening/closing report");
    EXPECT_EQ(DefaultReportTitle("", "", "E", K::ChronologicalDetailed, t), "");
    EXPECT_EQ(DefaultReportTitle("", "", "E", K::ChronologicalSummary, t), "");
    EXPECT_EQ(DefaultReportTitle("", "130", "E", K::DetailedByAccount, t), "");
    EXPECT_EQ(DefaultReportTitle("", "", "EF", K::DetailedByAccount, t), "");
    EXPECT_EQ(DefaultReportTitle("Mine", "", "E", K::DetailedByAccount, t), "Mine");
}

TEST(HistoryFilters, TimeWindow) {
    // The 30 seconds show that only hours and minutes are compared: 17:00:30 still passes an end
    // time of 1700, and 17:01:30 does not.
    auto at = [](int day, int hour, int minute) {
        TEventRecord e;
        ClearEvent(e);
        e.date = TDateRec{2006, 1, static_cast<uint16_t>(day), 0};
        e.time = TTimeRec{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 30, 0};
        return e;
    };
    const TDateRec d5{2006, 1, 5, 0}, d7{2006, 1, 7, 0};
    struct Case {
        const char* what;
        // Times are hours times 100 plus minutes. With the last field false the window is one
        // stretch, day 5 at 08:00 to day 7 at 17:00, and the hours bind only on its first and last
        // day. With it true they hold on each day. A begin after the end, 2200 to 600, then passes
        // times from 22:00 on or up to 06:00, but the event's own date must still lie in the
        // range, so 01:00 on day 8 fails.
        TTimeWindow window;
        TEventRecord event;
        bool passes;
    } cases[] = {
        {"span: before the begin moment", {d5, d7, 800, 1700, false}, at(5, 7, 59), false},
        {"span: at the begin moment", {d5, d7, 800, 1700, false}, at(5, 8, 0), true},
        {"span: a day between, any time", {d5, d7, 800, 1700, false}, at(6, 3, 0), true},
        {"span: the begin day late", {d5, d7, 800, 1700, false}, at(5, 23, 0), true},
        {"span: the end day early", {d5, d7, 800, 1700, false}, at(7, 1, 0), true},
        {"span: at the end moment", {d5, d7, 800, 1700, false}, at(7, 17, 0), true},
        {"span: after the end moment", {d5, d7, 800, 1700, false}, at(7, 17, 1), false},
        {"span: after the end day", {d5, d7, 800, 1700, false}, at(8, 9, 0), false},
        {"one day: within", {d5, d5, 800, 1700, false}, at(5, 12, 0), true},
        {"one day: after", {d5, d5, 800, 1700, false}, at(5, 18, 0), false},
        {"daily: inside the hours", {d5, d7, 800, 1700, true}, at(6, 9, 0), true},
        {"daily: outside the hours", {d5, d7, 800, 1700, true}, at(6, 3, 0), false},
        {"daily: the last day counts", {d5, d7, 800, 1700, true}, at(7, 9, 0), true},
        // A window across midnight takes the night, every day of the range.
        {"night: late evening", {d5, d7, 2200, 600, true}, at(6, 23, 30), true},
        {"night: early morning", {d5, d7, 2200, 600, true}, at(6, 5, 59), true},
        {"night: at the end time", {d5, d7, 2200, 600, true}, at(6, 6, 0), true},
        {"night: the day", {d5, d7, 2200, 600, true}, at(6, 12, 0), false},
        {"night: a night past the range", {d5, d7, 2200, 600, true}, at(8, 1, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PassesTimeWindow(c.window, c.event), c.passes) << c.what;
}

TEST(HistoryFilters, PartitionsAndEmergencyInTheEventTest) {
    TEventRecord e;
    ClearEvent(e);
    e.date = TDateRec{2006, 1, 5, 4};
    e.text = "    130 > Burglary";
    e.partition = 10;
    THistoryFilters f;
    f.window = TTimeWindow{e.date, e.date, 0, 2359, false};
    f.types = ParseEventTypes("");
    f.kind = THistoryKind::DetailedByAccount;
    f.partitions = ParsePartitions("0A", f.kind);
    EXPECT_TRUE(PassesEventTest(f, e, -1)) << "partition 10 is A";
    f.partitions = ParsePartitions("0123456789", f.kind);
    EXPECT_FALSE(PassesEventTest(f, e, -1));
    f.kind = THistoryKind::ChronologicalDetailed; // no partition filter in time order
    EXPECT_TRUE(PassesEventTest(f, e, -1));

    f.kind = THistoryKind::DetailedByPartition;
    f.partitions = ParsePartitions("", f.kind);
    // The third argument is the partition printed in this pass, or -1 where the kind makes no such
    // passes. An empty partition text selects all the valid ones, so the pass number decides here.
    EXPECT_TRUE(PassesEventTest(f, e, 10));
    EXPECT_FALSE(PassesEventTest(f, e, 9)) << "another partition's pass";
    e.partition = 11; // no such partition
    EXPECT_FALSE(PassesEventTest(f, e, 10));
    // By account there is no pass to mismatch, so this refusal comes from partition 11 itself,
    // although the empty text selects all partitions.
    f.kind = THistoryKind::SummaryByAccount;
    f.partitions = ParsePartitions("", f.kind);
    EXPECT_FALSE(PassesEventTest(f, e, -1));

    // A valid partition again, so that the emergency rule alone decides. It needs both a dialled
    // call and a '>' in the text: the call is not enough for "Manual alarm".
    e.partition = 0;
    f.emergencyOnly = true;
    EXPECT_FALSE(PassesEventTest(f, e, -1)) << "no emergency call dialled";
    e.dialled = 1;
    EXPECT_TRUE(PassesEventTest(f, e, -1));
    e.text = "Manual alarm";
    EXPECT_FALSE(PassesEventTest(f, e, -1)) << "a text without '>'";
}

} // namespace
} // namespace korv
