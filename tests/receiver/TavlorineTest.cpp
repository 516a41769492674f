// Frames of the station's own receivers (models 1, 2 and 19) and the event lines they give, worked
// out by hand from the decoders' operations. Lines are shown without their CR.
#include "receiver/TavlorineDecoders.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using Lines = std::vector<std::string>;
// Stamp "hh:mm  MM/DD" and the two characters before the receiver digit.
const std::string kStamp = "12:34  05/06  ";
// The enhanced stamp carries four more characters, here "12" and "34" after the date.
const std::string kEnhancedStamp = "12:34  05/06 12 34";

using TavlorineTest = test::ClockedDataRoot<platform::LocalDateTime{2006, 6, 15, 10, 20, 30}>;

using test::ExpectFrames;
using test::FrameCase;

// Frames whose lines do not depend on the stamp's length, as model 1 and model 19 frames.
std::vector<FrameCase> CommonFrames(const std::string& stamp) {
    return {
        // Short formats: the blank goes in by the CR's position once the blanks are gone.
        {stamp + "11 123 E\r", {"0123 E"}},               // CR at 7
        {stamp + "11 1234 E\r", {"01234 E"}},             // CR at 8
        {stamp + "11 1234 E1\r", {"01234 E1"}},           // CR at 9
        {stamp + "11 1234 E13\r", {"01234 E13"}},         // CR at 10
        {stamp + "11 123456 E13\r", {"0123456 E13"}},     // CR at 12
        {stamp + "11 12345678 E13\r", {"012345678 E13"}}, // CR at 14
        {stamp + "11 1234567 E13\r", {}},                 // CR at 13: no format
        // Contact ID: the message type goes, the group digits become the partition tag.
        {stamp + "11 1234 18 E130 01 005\r", {"01234 E130005  [ri01]"}},
        {stamp + "11 1234 18 E130 12 005\r", {"01234 E130005"}}, // group 12 is no partition
        // Eight-channel status: channel digits, then the status digit.
        {stamp + "11 1234 10300000 5\r", {"01234 T01", "01234 R03"}},
        {stamp + "11 1234 30000000 2\r", {"01234 O03"}},
        {stamp + "11 1234 01000100 3\r", {"01234 B02", "01234 B06"}},
        {stamp + "11[#1234|NBA001]\r", {"01234 BA001  [R1L1]"}},
        // Heartbeats and fill characters.
        {stamp + "11 @\r", {}},
        {stamp + "11 1234 E\xFE\r", {}},
        {"\r", {}},
    };
}

TEST_F(TavlorineTest, FrameForms) {
    ExpectFrames(1, CommonFrames(kStamp));
    ExpectFrames(2, CommonFrames(kStamp));
    ExpectFrames(19, CommonFrames(kEnhancedStamp));
}

TEST_F(TavlorineTest, ElevenCharacterFormPlacesItsBlankByModel) {
    // CR at 11 once the blanks are gone.
    ExpectFrames(1, {{kStamp + "11 1234 E130\r", {"01234E1 30"}}, {kStamp + "11 123456 E1\r", {"0123456 E1"}}});
    ExpectFrames(2, {{kStamp + "11 1234 E130\r", {"01234E1 30"}}});
    ExpectFrames(19, {{kEnhancedStamp + "11 1234 E130\r", {"01234 E130"}}});
}

TEST_F(TavlorineTest, StampLengthDiffersBetweenModels) {
    // The model 19 stamp read as a model 1 stamp leaves "2 34" in front of the digits.
    ExpectFrames(1, {{kEnhancedStamp + "11 1234 E13\r", {}}});
    // A model 1 stamp read by model 19 loses the digits in front of the account and two of it.
    ExpectFrames(19, {{kStamp + "11 1234 E13\r", {"04E1 3"}}});
}

TEST_F(TavlorineTest, ContactIdAndAccountFollowTheSetup) {
    TReceiverPortSetup compress;
    compress.CompressContactId = 1;
    ExpectFrames(1,
                 {{kStamp + "11 1234 18 E130 01 005\r", {"01234 A005  [ri01]"}},
                  {kStamp + "11 1234 18 R401 02 000\r", {"01234 C401  [ri02]"}}},
                 compress);
    TReceiverPortSetup keep;
    keep.KeepReceiverDigits = 1;
    keep.KeepLineDigits = 1;
    keep.Prefix = 'B';
    ExpectFrames(19,
                 {{kEnhancedStamp + "12 1234 E13\r", {"B121234 E13"}},
                  {kEnhancedStamp + "12 1234 18 E130 01 005\r", {"B121234 E130005  [ri01]"}},
                  {kEnhancedStamp + "12 1234 10000000 5\r", {"B121234 T01"}},
                  {kEnhancedStamp + "12[#1234|NBA001]\r", {"B121234 BA001  [R1L2]"}}},
                 keep);
}

TEST_F(TavlorineTest, BraceTextBecomesTheExtraText) {
    for (int model : {1, 19}) {
        test::TestPort port(model);
        port.Read((model == 1 ? kStamp : kEnhancedStamp) + "11 1234 E13 {AB C}\r");
        auto decoded = port.DecodePending();
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0].output.Str(), "01234 E13\r") << model;
        EXPECT_EQ(decoded[0].extraText.Str(), " {AB C}") << model;
    }
}

TEST_F(TavlorineTest, YearOfTheStampAcrossNewYear) {
    struct Case {
        platform::LocalDateTime now;
        int model;
        std::string stamp; // up to the two characters before the receiver digit
        TDateRec date;     // year, month, day
    } cases[] = {
        // No year in the stamp: this year, moved across New Year by the stamp's month.
        {{2007, 1, 3, 0, 5, 0}, 1, "23:58  12/31  ", {2006, 12, 31}},
        {{2007, 1, 3, 0, 5, 0}, 1, "00:01  01/02  ", {2007, 1, 2}},
        {{2006, 12, 31, 23, 59, 0}, 1, "00:01  01/01  ", {2007, 1, 1}},
        {{2006, 12, 31, 23, 59, 0}, 1, "23:58  12/30  ", {2006, 12, 30}},
        {{2006, 6, 15, 10, 0, 0}, 1, "23:58  12/31  ", {2006, 12, 31}},
        {{2006, 6, 15, 10, 0, 0}, 1, "00:01  01/01  ", {2006, 1, 1}},
        {{2007, 1, 3, 0, 5, 0}, 19, "23:58  12/31 12 34", {2006, 12, 31}},
        {{2006, 12, 31, 23, 59, 0}, 19, "00:01  01/01 12 34", {2007, 1, 1}},
        // "/yy" after the day: that year, whatever today is.
        {{2007, 1, 3, 0, 5, 0}, 1, "23:58  12/31/07  ", {2007, 12, 31}},
        {{2007, 1, 3, 0, 5, 0}, 1, "23:58  12/31/99  ", {1999, 12, 31}},
        {{2006, 12, 31, 23, 59, 0}, 2, "00:01  01/01/06  ", {2006, 1, 1}},
        // Model 19: the four further characters sit around the year's first digit.
        {{2006, 6, 15, 10, 0, 0}, 19, "23:58  12/31/120347  ", {2007, 12, 31}},
    };
    for (const auto& c : cases) {
        clock_.Set(c.now);
        test::TestPort port(c.model);
        port.Read(c.stamp + "11 1234 E13\r");
        auto decoded = port.DecodePending();
        ASSERT_EQ(decoded.size(), 1u);
        const std::string what = "model " + std::to_string(c.model) + " stamp " + c.stamp;
        EXPECT_EQ(decoded[0].output.Str(), "01234 E13\r") << what;
        const TDateRec& d = decoded[0].eventDate;
        EXPECT_EQ(std::vector<int>({d.year, d.month, d.day}), std::vector<int>({c.date.year, c.date.month, c.date.day}))
            << what;
        EXPECT_EQ(decoded[0].eventTime.hour, c.stamp.starts_with("23") ? 23 : 0) << what;
        EXPECT_EQ(decoded[0].eventTime.minute, c.stamp.starts_with("23") ? 58 : 1) << what;
        EXPECT_EQ(decoded[0].eventTime.second, c.now.second) << what; // the stamp has no seconds
    }
}

TEST_F(TavlorineTest, FieldsThatAreNoNumbersReadAsZero) {
    test::TestPort port(1);
    port.Read("ab:cd  ef/gh  11 1234 E13\r");
    auto decoded = port.DecodePending();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].output.Str(), "01234 E13\r");
    EXPECT_EQ(decoded[0].eventTime, (TTimeRec{0, 0, 30, 0}));
    EXPECT_EQ(decoded[0].eventDate.month, 0);
    EXPECT_EQ(decoded[0].eventDate.day, 0);
    EXPECT_EQ(decoded[0].eventDate.year, 2006);
}

TEST_F(TavlorineTest, EveryFrameMarksThePortActive) {
    for (int model : {1, 2, 19}) {
        for (const std::string& frame : {kStamp + "11 1234 E13\r", kStamp + "11 @\r", std::string("x\r")}) {
            test::TestPort port(model);
            port.state.ActivitySeen = false;
            port.Read(frame);
            port.DecodePending();
            EXPECT_TRUE(port.state.ActivitySeen) << "model " << model << " frame " << frame;
        }
    }
}

} // namespace
} // namespace korv
