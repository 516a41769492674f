// The decode step's part: date and time preset from the clock, the decoder of the setup's model,
// the completion of a two-digit year, and the count of pending frames.
#include "receiver/DecodeStep.h"

#include "platform/Clock.h"
#include "tests/data/DecoderFrames.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

namespace frames = test::frames;

// Compares completed dates with worked-out records, then runs DecodeFrame on a port whose ring was
// filled by port.Read. Read stores the characters and counts complete frames in FramesPending; a
// DecodeFrame call lowers that count and returns the line with its date and time. The fixture sets
// the clock beforehand, so the preset values can be compared exactly.
TEST(CompleteEventDate, TwoDigitYearsAndDayOfWeek) {
    // The century border lies between 84 and 85: 85 becomes 1985 while 84 becomes 2084, and a full
    // year such as 2006 is kept. The fourth field is the day of the week with Monday as 1, as for
    // 6 May 2024.
    struct Case {
        TDateRec in;
        TDateRec want;
    } cases[] = {
        {{85, 1, 1, 0}, {1985, 1, 1, 2}}, {{99, 12, 31, 0}, {1999, 12, 31, 5}}, {{84, 2, 29, 0}, {2084, 2, 29, 2}},
        {{0, 1, 1, 0}, {2000, 1, 1, 6}},  {{24, 5, 6, 0}, {2024, 5, 6, 1}},     {{2006, 12, 15, 0}, {2006, 12, 15, 5}},
        {{7, 0, 9, 4}, {2007, 0, 9, 4}}, // no such day: the day of week stays
    };
    for (const auto& c : cases) {
        TDateRec d = c.in;
        CompleteEventDate(d);
        EXPECT_EQ(d, c.want) << c.in.year << "-" << c.in.month << "-" << c.in.day;
    }
}

class DecodeStepTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        clock_.Set({2006, 12, 15, 10, 20, 30, 450});
    }
};

TEST_F(DecodeStepTest, PresetsNowAndCountsTheFrameOff) {
    test::TestPort port(7);
    // The text is split after the hex escape because the escape would otherwise take in the hex
    // digits 1011 that follow.
    port.Read("1011   1234 E13 3\x14"
              "1011   1234 E13 4\x14");
    EXPECT_EQ(port.state.FramesPending, 2);
    TDecodeIo io = DecodeFrame(port.state, port.setup);
    EXPECT_EQ(port.state.FramesPending, 1);
    EXPECT_EQ(io.output.Str(), "01234 E13  [ri3]\r");
    EXPECT_EQ(io.eventDate, (TDateRec{2006, 12, 15, 5}));
    EXPECT_EQ(io.eventTime, (TTimeRec{10, 20, 30, 450}));
    EXPECT_TRUE(io.extraText.Empty());
    io = DecodeFrame(port.state, port.setup);
    EXPECT_EQ(io.output.Str(), "01234 E13  [ri4]\r");
    EXPECT_EQ(port.state.FramesPending, 0);
}

TEST_F(DecodeStepTest, ModelsWithoutDecoderGiveNothingAndLeaveTheRing) {
    for (int model : {0, 22}) { // none, and out of range
        test::TestPort port(7);
        port.setup.ReceiverModel = static_cast<uint8_t>(model);
        port.Read(frames::kSurgardType1Partition3 + "\x14");
        TDecodeIo io = DecodeFrame(port.state, port.setup);
        EXPECT_TRUE(io.output.Empty()) << model;
        EXPECT_EQ(port.state.ReadPos, 1) << model;
        // The count reaches 0 although the characters stay unread, so a loop over pending frames
        // still ends.
        EXPECT_EQ(port.state.FramesPending, 0) << model;
    }
}

TEST_F(DecodeStepTest, ThreeFramesOfOneReadDecodeInOrder) {
    test::TestPort port(18);
    port.Read("7011 1234 E130 01\x14"
              "1011           @    \x14"
              "a011 123418E13001005\x14");
    auto decoded = port.DecodePending();
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0].output.Str(), "01234 E13001\r");
    // The "@" frame uses up its turn and gives an empty text.
    EXPECT_EQ(decoded[1].output.Str(), "");
    EXPECT_EQ(decoded[2].output.Str(), "01234 E130005  [ri01]\r");
}

} // namespace
} // namespace korv
