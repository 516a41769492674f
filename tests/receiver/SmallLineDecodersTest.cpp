// Frames of the one-event-per-frame receivers (models 10, 13, 14, 15, 16, 20) and the event lines
// they give, worked out by hand from the decoders' operations. Lines are shown without their CR.
#include "receiver/SmallLineDecoders.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using Lines = std::vector<std::string>;

using SmallLineTest = test::ClockedDataRoot<platform::LocalDateTime{2006, 12, 15, 10, 20, 30}>;

using test::ExpectFrames;

TReceiverPortSetup Prefix(char c) {
    TReceiverPortSetup s;
    s.Prefix = static_cast<uint8_t>(c);
    return s;
}

TEST_F(SmallLineTest, Secutron) {
    ExpectFrames(10, {
                         {"A0 1012345E13\r", {"0345 E13"}},
                         // Eight characters left after the first three: "00" goes in at 3.
                         {"15 x 0112 E13\r", {"0012 E13"}},
                         {"A1 1012345E13\r", {}},  // second character neither '0' nor '5'
                         {"A0 101234E13\r", {}},   // 13 characters
                         {"A0 10123456E13\r", {}}, // 15 characters
                     });
    TReceiverPortSetup keep = Prefix('7');
    keep.KeepReceiverDigits = 1;
    ExpectFrames(10, {{"A0 1012345E13\r", {"701345 E13"}}}, keep);
}

TEST_F(SmallLineTest, Adcor) {
    const std::string EOT = "\x04";
    ExpectFrames(13, {
                         // Character 25 is the code letter; 26-32 are dropped.
                         {"0012  1234 x5...........B1234567" + EOT, {"1234 B5"}},
                         {"0012  12A4 x5...........B1234567" + EOT, {"1204 B5"}}, // 'A' reads as '0'

                         // Character 4 '0': a three-digit account gets a leading "0".
                         {"0000  123  x5...........B1234567" + EOT, {"0123 B5"}},
                         // A blank at 13 becomes "0" at 12; the frame's EOT then stays in the line.
                         {"0012  1234 x ...........B1234567" + EOT, {"1234 0B" + EOT}},
                         // Character 4 '1': eight-channel status.
                         {"0011  1234 10300000 5    1234567" + EOT, {"1234 T01", "1234 R03"}},
                         {"0012  1234 x5...........B12345" + EOT, {}}, // 31 characters with the EOT
                         {"0012  1234 x5...........B123456\xFE" + EOT, {}},
                     });
    // The prefix goes in front of the first line only.
    ExpectFrames(13,
                 {{"0012  1234 x5...........B1234567" + EOT, {"71234 B5"}},
                  {"0011  1234 10300000 5    1234567" + EOT, {"71234 T01", "1234 R03"}}},
                 Prefix('7'));
}

TEST_F(SmallLineTest, Rdc) {
    ExpectFrames(14, {{"1234E130\r", {"1234 E130"}}, {"x\r", {}}, {"\r", {}}});
    ExpectFrames(14, {{"1234E130\r", {"71234 E130"}}}, Prefix('7'));
}

TEST_F(SmallLineTest, Fsk) {
    const std::string EOT = "\x04";
    ExpectFrames(15, {
                         // The CR LF at 11-12 goes; the EOT ends the line.
                         {"1 01234 E130\r\n" + EOT, {"01234 E130"}},
                         {"1 01234 E130XX" + EOT, {"01234 E130"}},
                         {"1 00000000 0000\r\n" + EOT, {}},
                     });
    ExpectFrames(15, {{"1 01234 E130\r\n" + EOT, {"701234 E130"}}}, Prefix('7'));
}

TEST_F(SmallLineTest, Cyber) {
    ExpectFrames(16, {
                         {"011234E1xxxx241299235959x\r", {"1234 E1"}},
                         // 'G' frames by the report type at 3: receiver 4, line 19, account 5-9.
                         {"Gx1101234E130010052xxxxABxxxx\r", {"001234 AB"}},
                         {"Gx2101234E130010052xxxxABxxxx\r", {"001234 05"}},
                         {"Gx3101234E130010052xxxxABxxxx\r", {"001234 E130005  [ri01]"}},
                         {"Gx4101234E130010052xxxxABxxxx\r", {"001234"}},
                         {"Hx1101234E130010052xxxxABxxxx\r", {}},
                         {"011234E1xxxx241299235959\r", {}},
                     });
    ExpectFrames(16,
                 {{"011234E1xxxx241299235959x\r", {"71234 E1"}}, {"Gx1101234E130010052xxxxABxxxx\r", {"701234 AB"}}},
                 Prefix('7'));
}

TEST_F(SmallLineTest, CyberStampGivesTheEventDateAndTime) {
    test::TestPort port(16);
    port.Read("011234E1xxxx241299235959x\r");
    auto decoded = port.DecodePending();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].eventDate, (TDateRec{1999, 12, 24, 5}));
    EXPECT_EQ(decoded[0].eventTime, (TTimeRec{23, 59, 59, 0}));
}

TEST_F(SmallLineTest, Radionics6000) {
    const std::string dc4 = "\x14";
    ExpectFrames(20, {{"1234E1" + dc4, {"1234 E1"}}, {" 123 1" + dc4, {"123 1"}}});
    ExpectFrames(20, {{"1234E1" + dc4, {"71234 E1"}}}, Prefix('7'));
}

TEST_F(SmallLineTest, NoneMarksActivityOrDropsHeartbeats) {
    struct Case {
        int model;
        std::string frame;
        Lines want;
    } cases[] = {
        {14, "1234@130\r", {"1234 @130"}},
        {20, "12@4E1\x14", {"12@4 E1"}},
        {10, "A0 1012@45E13\r", {"0@45 E13"}},
    };
    for (const auto& c : cases) {
        test::TestPort port(c.model);
        port.state.ActivitySeen = false;
        EXPECT_EQ(port.Lines(c.frame), c.want) << c.model;
        EXPECT_FALSE(port.state.ActivitySeen) << c.model;
    }
}

} // namespace
} // namespace korv
