// Frames of the SurgardDC4 receivers (models 5, 6, 7, 18, 21) and the event lines they give, worked out by
// hand from the decoders' operations. Lines are shown without their CR.
#include "receiver/SurgardDecoders.h"

#include "platform/Clock.h"
#include "tests/data/DecoderFrames.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

namespace frames = test::frames;

using Lines = std::vector<std::string>;
// Terminator of each frame in this suite. The shared strings in `frames` come without it, so every
// case appends it.
const std::string SurgardDC4 = "\x14";

using SurgardTest = test::ClockedDataRoot<platform::LocalDateTime{2006, 12, 15, 10, 20, 30}>;

using test::ExpectFrames;

// The first character of a frame selects how the rest is read. For "501118 1234E13012005", type 5
// is followed by receiver and line digits 011, the 18, account 1234, then E130, group 12 and 005.
// Group 12 is dropped, which leaves "E130005".
TEST_F(SurgardTest, SurgardMessageTypes) {
    // With the default setup a "0" stands in front of the account, so 1234 shows as "01234". An
    // empty list means that the frame must give no line at all.
    ExpectFrames(7, {
                        // Contact ID: group digits leave the code and go into the tag.
                        {frames::kSurgardContactId + SurgardDC4, {"01234 E130005  [ri01]"}},
                        {"501118 1234E13012005" + SurgardDC4, {"01234 E130005"}}, // group 12 is no partition

                        // Type 1: the character at 16 is the partition.
                        {frames::kSurgardType1Partition3 + SurgardDC4, {"01234 E13  [ri3]"}},
                        {"1011   1234 E13  " + SurgardDC4, {"01234 E13"}},
                        {"1011   1234 E13 X" + SurgardDC4, {"01234 E13"}},  // not a digit: no tag, still removed
                        {"T011   1234 E13 3" + SurgardDC4, {"01234 E133"}}, // only type 1 carries a partition
                        {"3011      1234E1  05" + SurgardDC4, {"01234 E105"}},
                        // Caller numbers.
                        {"4011  1234005551234" + SurgardDC4, {"01234 @xx5551234"}},
                        {"A011  1234005551234" + SurgardDC4, {"00000 @xx5551234"}},
                        {frames::kSurgardType7 + SurgardDC4, {"01234 E13001"}},
                        // Type F drops the prefix again when the account fills ten columns.
                        {"F011   1234 E13" + SurgardDC4, {"01234 E13"}},
                        {"F011 123456789 E13" + SurgardDC4, {"123456789 E13"}},
                        {frames::kSurgardSiaBlock + SurgardDC4, {"01234 BA001  [R1L1]"}},
                        // Heartbeats, fill characters and unknown types give nothing.
                        {frames::kSurgardHeartbeat + SurgardDC4, {}},
                        {"\xFE\xFE\xFE" + SurgardDC4, {}},
                        {"X011 1234" + SurgardDC4, {}},
                        {SurgardDC4, {}},
                    });
}

// Compression turns the letter and event code into one letter where it can: E130 with 005 becomes
// A005. R401 with 000 becomes C401, so there the event code stays and the zeros go. The partition
// tag is the same either way.
TEST_F(SurgardTest, ContactIdFollowsTheSetup) {
    TReceiverPortSetup compress;
    compress.CompressContactId = 1;
    ExpectFrames(7,
                 {{frames::kSurgardContactId + SurgardDC4, {"01234 A005  [ri01]"}},
                  {"501118 1234R40101000" + SurgardDC4, {"01234 C401  [ri01]"}}},
                 compress);
    // The account is built as prefix, kept digits, account: 'A' + 011 + 1234. The set prefix takes
    // the place of the default "0".
    TReceiverPortSetup keep;
    keep.KeepReceiverDigits = 1;
    keep.KeepLineDigits = 1;
    keep.Prefix = 'A';
    ExpectFrames(7, {{frames::kSurgardContactId + SurgardDC4, {"A0111234 E130005  [ri01]"}}}, keep);
}

TEST_F(SurgardTest, Mlr2000CarriesTwoMoreLineDigits) {
    ExpectFrames(21, {
                         {"50123418 1234E13001005" + SurgardDC4, {"01234 E130005  [ri01]"}},
                         {"101234   1234 E13 3" + SurgardDC4, {"01234 E13  [ri3]"}},
                         {"S01234[#5678|NBA001]" + SurgardDC4, {"05678 BA001  [R0L1]"}},
                     });
    // Line digits alone: "0" + 234 + 1234, with receiver 01 left out.
    TReceiverPortSetup keepLine;
    keepLine.KeepLineDigits = 1;
    ExpectFrames(21, {{"50123418 1234E13001005" + SurgardDC4, {"02341234 E130005  [ri01]"}}}, keepLine);
}

// Model 18 has its own type letters: Contact ID comes as 'a', with the 18 behind the account, and
// a type 5 frame gives nothing. The last digit of a type 1 frame is no partition here but joins
// the code, so "E13 3" becomes E133. When the stamp is skipped, the three blanks in front of it
// stay in the line.
TEST_F(SurgardTest, Radionics6600MessageTypes) {
    ExpectFrames(18, {
                         {"a011 123418E13001005" + SurgardDC4, {"01234 E130005  [ri01]"}},
                         {frames::kSurgardType1Partition3 + SurgardDC4, {"01234 E133"}},
                         {"b011   1234 E13 3" + SurgardDC4, {"01234 E133"}},
                         // A blank at 13: the account is 0000 and the rest loses its blanks.
                         {"1011          xOP 01" + SurgardDC4, {"00000 OP01"}},
                         {frames::kSurgardType7 + SurgardDC4, {"01234 E13001"}},
                         {frames::kSurgardSiaBlock + SurgardDC4, {"01234 BA001  [R1L1]"}},
                         // Its stamp is skipped, not read.
                         {"1011   1234 E13 3   12:34 06/05/24" + SurgardDC4, {"01234 E133   "}},
                         {frames::kSurgardContactId + SurgardDC4, {}},
                         {frames::kSurgardHeartbeat + SurgardDC4, {}},
                     });
}

// The stamp starts at column 20, counted from 0, and has the day before the month: 06/05/24 is 6
// May 2024. Two-digit years fall in either century, 98 as 1998 and 24 as 2024.
TEST_F(SurgardTest, StampSetsTheEventDateAndTime) {
    struct Case {
        std::string frame;
        // Year, month, day and weekday, with Sunday as 0: 6 May 2024 is a Monday, hence 1.
        TDateRec date;
        TTimeRec time;
    } cases[] = {
        {"1011   1234 E13 3   12:34:56 06/05/24" + SurgardDC4, {2024, 5, 6, 1}, {12, 34, 56, 0}},
        {"1011   1234 E13 3   12:34:56 06/05/98" + SurgardDC4, {1998, 5, 6, 3}, {12, 34, 56, 0}},
        // Without seconds and year the decode step's values stay.
        {"1011   1234 E13 3   12:34 06/05" + SurgardDC4, {2006, 5, 6, 6}, {12, 34, 30, 0}},
        // Fields that are no numbers read as 0.
        {"1011   1234 E13 3   ab:cd:ef xx/yy/zz" + SurgardDC4, {2000, 0, 0, 5}, {0, 0, 0, 0}},
        // 21 characters or fewer: no stamp.
        {"1011   1234 E13 3   " + SurgardDC4, {2006, 12, 15, 5}, {10, 20, 30, 0}},
    };
    for (const auto& c : cases) {
        // A fresh port for each case, so no stamp carries over into the next one.
        test::TestPort port(7);
        port.Read(c.frame);
        auto decoded = port.DecodePending();
        // Stops the test here, since the checks below index the first element.
        ASSERT_EQ(decoded.size(), 1u);
        // The line is the same for every stamp, even an unreadable one: the stamp never reaches
        // the text. The raw output still ends in its CR.
        EXPECT_EQ(decoded[0].output.Str(), "01234 E13  [ri3]\r") << c.frame;
        EXPECT_EQ(decoded[0].eventDate, c.date) << c.frame;
        EXPECT_EQ(decoded[0].eventTime, c.time) << c.frame;
    }
}

// The brace follows the partition digit directly, and that digit must still be read as the
// partition once the text is taken out.
TEST_F(SurgardTest, BraceTextBecomesTheExtraText) {
    test::TestPort port(7);
    port.Read("1011   1234 E13 3{ABC}" + SurgardDC4);
    auto decoded = port.DecodePending();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].output.Str(), "01234 E13  [ri3]\r");
    // The frame has no blank in front of the brace; the decoder puts it there.
    EXPECT_EQ(decoded[0].extraText.Str(), " {ABC}");
}

TEST_F(SurgardTest, EuroplexFramesAreNoActivity) {
    // A heartbeat gives no line but still marks activity, except on model 6, where neither frame
    // does.
    for (int model : {5, 6, 7, 18, 21}) {
        for (const std::string& frame :
             {frames::kSurgardType1Partition3 + SurgardDC4, frames::kSurgardHeartbeat + SurgardDC4}) {
            test::TestPort port(model);
            // Cleared first, so that a set flag can only come from this frame.
            port.state.ActivitySeen = false;
            port.Read(frame);
            port.DecodePending();
            EXPECT_EQ(port.state.ActivitySeen, model != 6) << "model " << model << " frame " << frame;
        }
    }
}

// Models 5 and 6 must give the lines model 7 gives for the same frames. Model 18 differs on the
// first two, so a change made for one model must not leak into the others.
TEST_F(SurgardTest, FamilyModelsShareTheSurgardLines) {
    for (int model : {5, 6}) {
        ExpectFrames(model, {
                                {frames::kSurgardContactId + SurgardDC4, {"01234 E130005  [ri01]"}},
                                {frames::kSurgardType1Partition3 + SurgardDC4, {"01234 E13  [ri3]"}},
                                {frames::kSurgardSiaBlock + SurgardDC4, {"01234 BA001  [R1L1]"}},
                            });
    }
}

} // namespace
} // namespace korv
