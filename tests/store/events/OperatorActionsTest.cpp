// Operator actions of a month.
#include "store/events/OperatorActions.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/events/EventDatabase.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace korv {
namespace {

// Appends operator actions to month 200612 and reads them back, both through FindEventActions and
// as raw bytes of DEMA.MDC (the records) and DEMA.MDX (one event number per record). The two files
// must grow together, and ACTIONLOG.TXT gets a line about the index file. SetUp stores one event
// first, because the actions go into a month that already exists.
class OperatorActionsTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        platform::SetComputerName("STATION1");
        // The log lines carry this time, so the tests can compare them exactly.
        clock_.Set(platform::LocalDateTime{2006, 12, 15, 10, 30, 0});
        // The month exists, as it does once its first event is stored.
        TEventRecord e;
        // Only the year and month matter here: they make the folder 200612.EVT.
        e.date = {2006, 12, 1, 5};
        int32_t n;
        ASSERT_TRUE(AddEvent(e, n, "1").ok());
    }
    void TearDown() override {
        // The name is set outside the fixture object, so it has to be cleared for whatever test
        // runs next.
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }
    // The tests vary the event number and the texts. The other fields stay fixed.
    static TActionRecord Action(int32_t event, std::string_view text, std::string_view comment = "") {
        TActionRecord a;
        a.account = "1";
        a.operatorNumber = 3;
        a.eventNumber = event;
        a.text = text;
        a.comment = comment;
        a.time = {10, 1, 2, 0};
        return a;
    }
};

TEST_F(OperatorActionsTest, AppendsActionsAndTheirEventNumbers) {
    // The month's files are made with it; the first action goes to record 0.
    std::filesystem::remove(platform::DataPath("200612.EVT/DEMA.MDC"));
    std::filesystem::remove(platform::DataPath("200612.EVT/DEMA.MDX"));
    ASSERT_TRUE(AddAction(Action(4, "Call"), "200612").ok());
    EXPECT_EQ(ReadDataFile("200612.EVT/ACTIONLOG.TXT"), ""); // no line for a file just made
    ASSERT_TRUE(AddAction(Action(2, "Fire"), "200612").ok());
    ASSERT_TRUE(AddAction(Action(4, "Police"), "200612").ok());

    const std::string mdc = ReadDataFile("200612.EVT/DEMA.MDC");
    ASSERT_EQ(mdc.size(), 3u * kActionRecordSize);
    TActionRecord first = codec::DecodeAction(reinterpret_cast<const uint8_t*>(mdc.data()));
    EXPECT_EQ(first.text.view(), "         Call"); // four characters stored as thirteen
    EXPECT_EQ(first.operatorNumber, 3);
    // Four bytes per action, low byte first, in the order of the appends: 4, 2, 4. Nothing is
    // sorted or merged. The length is given because the string holds zero bytes.
    EXPECT_EQ(ReadDataFile("200612.EVT/DEMA.MDX"), std::string("\x04\0\0\0\x02\0\0\0\x04\0\0\0", 12));
    EXPECT_EQ(ReadDataFile("200612.EVT/ACTIONLOG.TXT"),
              "2006/12/15 10:30:00 Dema.Mdx IoResult = 0\r\n2006/12/15 10:30:00 Dema.Mdx IoResult = 0\r\n");

    // A text near the capacity is cut after the blanks are put in front.
    ASSERT_TRUE(AddAction(Action(5, std::string(70, 'x')), "200612").ok());
    std::vector<TActionRecord> actions;
    int count = 0;
    ASSERT_TRUE(FindEventActions(actions, "200612", 5, count));
    // 9 blanks and 70 characters make 79. The field keeps 72, so 63 of the x remain.
    EXPECT_EQ(actions[1].text.str(), std::string(9, ' ') + std::string(63, 'x'));
}

TEST_F(OperatorActionsTest, FindsAnEventsActionsInOrder) {
    ASSERT_TRUE(AddAction(Action(0, "Call owner", "   no answer"), "200612").ok());
    ASSERT_TRUE(AddAction(Action(1, "Other event"), "200612").ok());
    ASSERT_TRUE(AddAction(Action(0, "Call police", "  sent car"), "200612").ok());

    std::vector<TActionRecord> actions;
    int count = 0;
    ASSERT_TRUE(FindEventActions(actions, "200612", 0, count));
    // Two actions match, and the caller's row 0 is counted with them.
    ASSERT_EQ(count, 3);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0], TActionRecord()); // the caller's row
    EXPECT_EQ(actions[1].text.view(), "         Call owner");
    // The comment comes back without its leading blanks, while the text keeps its nine.
    EXPECT_EQ(actions[1].comment.view(), "no answer");
    EXPECT_EQ(actions[2].text.view(), "         Call police");
    EXPECT_EQ(actions[2].comment.view(), "sent car");

    EXPECT_FALSE(FindEventActions(actions, "200612", 7, count));
    // With no match, or no such month, the result is false and the count still includes row 0.
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(FindEventActions(actions, "200611", 0, count)); // no such month
    EXPECT_EQ(count, 1);
}

TEST_F(OperatorActionsTest, AMissingIndexFailsTheAppend) {
    ASSERT_TRUE(AddAction(Action(0, "Call"), "200612").ok());
    std::filesystem::remove(platform::DataPath("200612.EVT/DEMA.MDX"));
    EXPECT_FALSE(AddAction(Action(0, "Again"), "200612").ok());
    EXPECT_NE(ReadDataFile("200612.EVT/ACTIONLOG.TXT").find("Dema.Mdx IoResult = 2\r\n"), std::string::npos);
    // The failed append left no second record behind, so no action exists without its index entry.
    EXPECT_EQ(ReadDataFile("200612.EVT/DEMA.MDC").size(), size_t{kActionRecordSize});
    EXPECT_FALSE(AddAction(Action(0, "x"), "../x").ok());
}

} // namespace
} // namespace korv
