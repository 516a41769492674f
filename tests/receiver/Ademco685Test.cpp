// Frames of model 4 "Ademco 685" and the event lines they give, worked out by hand from the
// decoder's operations, and the same frames through kvdecode. Lines are shown without their CR.
// Each frame is led by the LF the receiver sends after the previous frame's CR.
#include "receiver/Ademco685Decoder.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using Lines = std::vector<std::string>;

using Ademco685Test = test::ClockedDataRoot<platform::LocalDateTime{2006, 12, 15, 10, 20, 30}>;

using test::ExpectFrames;

TEST_F(Ademco685Test, PanelMessages) {
    ExpectFrames(4, {
                        // 4+2: a one-digit code gets its leading 0.
                        {"\n11 1234 13\r", {"01234 13"}},
                        {"\n11 1234 3\r", {"01234 03"}},
                        // Contact ID: message type and the character before the zone go, the group becomes the tag.
                        {"\n11 1234 18 E130 01 C 005\r", {"01234 E130005  [ri01]"}},
                        {"\n11 1234 18 E130 11 C 005\r", {"01234 E130005"}}, // group 11 is no partition

                        // Eight-channel status.
                        {"\n11 1234 10300000 5\r", {"01234 T01", "01234 R03"}},
                        {"\n11 1234 00000000 9\r",
                         {"01234 A11", "01234 T01", "01234 T02", "01234 T03", "01234 T04", "01234 T05", "01234 T06",
                          "01234 T07", "01234 T08"}},
                        // More status digits than the format holds: no format of this receiver.
                        {"\n11 1234 10300000 55\r", {}},
                        {"\n11[#1234|NBA001]\r", {"01234 BA001  [R1L1]"}},
                        // "XXX": code 00 on account 0000 of the message's receiver and line.
                        {"\n11 XXX\r", {"00000 00"}},
                        {"\n11 1234 E1301\r", {}},
                        // Heartbeats and fill characters.
                        {"\n11 @\r", {}},
                        {"\n11 1234 1\xFE\r", {}},
                        {"\r", {}},
                    });
}

TEST_F(Ademco685Test, ReceiverStateReports) {
    ExpectFrames(4, {
                        // Receiver code by word; the last character before the CR is no state.
                        {"\n11RCVA13X\r", {"00000 ARCV1", "00000 RRCV2"}},
                        {"\n11 RCVA 1030 X\r", {"00000 ARCV1", "00000 RRCV3"}},
                        {"\n11RCVB06X\r", {"00000 PTST2"}},
                        // Only states 1, 6 and 3 make lines; a report without any gives the restore line 0.
                        {"\n11LINE0020X\r", {"00000 RLIN0"}},
                        {"\n11LINE000X\r", {"00000 RLIN0"}},
                        {"\n11RCVA\r", {"00000 RRCV0"}},
                        {"\n11RCVAX\r", {"00000 RRCV0"}},
                        // States are numbered by one digit: the tenth and later ones are not reported.
                        {"\n11RCVA1111111111X\r",
                         {"00000 ARCV1", "00000 ARCV2", "00000 ARCV3", "00000 ARCV4", "00000 ARCV5", "00000 ARCV6",
                          "00000 ARCV7", "00000 ARCV8", "00000 ARCV9"}},
                        {"\n11RCVA0000000003X\r", {"00000 RRCV0"}},
                    });
}

TEST_F(Ademco685Test, AccountFollowsTheSetup) {
    TReceiverPortSetup keep;
    keep.KeepReceiverDigits = 1;
    keep.KeepLineDigits = 1;
    keep.Prefix = 'C';
    ExpectFrames(4,
                 {{"\n12 1234 13\r", {"C121234 13"}},
                  {"\n12 XXX\r", {"C120000 00"}},
                  {"\n12RCVA1X\r", {"C120000 ARCV1"}},
                  {"\n12 1234 10000000 5\r", {"C121234 T01"}}},
                 keep);
    TReceiverPortSetup compress;
    compress.CompressContactId = 1;
    ExpectFrames(4,
                 {{"\n11 1234 18 E130 01 C 005\r", {"01234 A005  [ri01]"}},
                  {"\n11 1234 18 E401 01 U 000\r", {"01234 O401  [ri01]"}}},
                 compress);
}

TEST_F(Ademco685Test, EveryFrameMarksThePortActive) {
    for (std::string frame : {"\n11 1234 13\r", "\n11 @\r", "x\r"}) {
        test::TestPort port(4);
        port.state.ActivitySeen = false;
        port.Read(frame);
        port.DecodePending();
        EXPECT_TRUE(port.state.ActivitySeen) << frame;
    }
}

class Ademco685KvdecodeTest : public test::TempDataRoot {};

TEST_F(Ademco685KvdecodeTest, ContactIdStatusAndReceiverFrames) {
    // As the receiver sends them: CR LF after each frame.
    const std::string input = "\n11 1234 18 E130 01 C 005\r\n11 1234 10300000 5\r\n11RCVA13X\r\n11LINE000X\r\n";
    auto r = test::RunProgram(test::ToolPath("kvdecode"), {"--model", "4", "--now", "2006-12-15T10:20:30"},
                              {"KORV_DATA_ROOT=" + root_}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string head = " date 2006/12/15 time 10:20:30\n";
    EXPECT_EQ(r.out, "frame 1" + head + "line 01234 E130005  [ri01]\n" + //
                         "frame 2" + head + "line 01234 T01\nline 01234 R03\n" + "frame 3" + head +
                         "line 00000 ARCV1\nline 00000 RRCV2\n" + //
                         "frame 4" + head + "line 00000 RLIN0\n");
    r = test::RunProgram(test::ToolPath("kvdecode"),
                         {"--model", "4", "--now", "2006-12-15T10:20:30", "--compress-contact-id", "--prefix", "7"},
                         {"KORV_DATA_ROOT=" + root_}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "frame 1" + head + "line 71234 A005  [ri01]\n" + //
                         "frame 2" + head + "line 71234 T01\nline 71234 R03\n" + "frame 3" + head +
                         "line 70000 ARCV1\nline 70000 RRCV2\n" + //
                         "frame 4" + head + "line 70000 RLIN0\n");
}

} // namespace
} // namespace korv
