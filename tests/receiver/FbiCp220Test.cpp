// Frames of model 8 "FBI CP220" and the event lines they give, worked out by hand from the
// decoder's operations. Lines are shown without their CR.
#include "receiver/FbiDecoder.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using Lines = std::vector<std::string>;

using FbiCp220Test = test::ClockedDataRoot<platform::LocalDateTime{2006, 12, 15, 10, 20, 30}>;

using test::ExpectFrames;

TEST_F(FbiCp220Test, FramesByLength) {
    ExpectFrames(8, {
                        // 7 to 12 characters: blanks go, the blank goes in at 7.
                        {"11 1234 E13\r", {"01234 E13"}},
                        {"1112343\r", {"01234 3"}},
                        {"11 1234 E130\r", {}}, // 13
                        {"11123\r", {}},        // 6

                        // 21: eight-channel status behind a leading character.
                        {"#11 1234 10300000 5 \r", {"01234 T01", "01234 R03"}},
                        {"#11 1234 00000000 4 \r", {"01234 C00"}},
                        // 26: Contact ID behind a leading character.
                        {"#11 1234 18 E130 01 C 005\r", {"01234 E130005  [ri01]"}},
                        {"#11 1234 18 E130 AB C 005\r", {"01234 E130005"}}, // no partition digits

                        // Only "@" marks a heartbeat; 0xFE is decoded like any other character.
                        {"11 1234 E\xFE"
                         "3\r",
                         {"01234 E\xFE"
                          "3"}},
                        {"11 1234 @\r", {}},
                        {"\r", {}},
                    });
}

TEST_F(FbiCp220Test, ReceiverStateWords) {
    ExpectFrames(8, {
                        {"11RCVA1\r", {"00000 A1"}},
                        {"11RCVB\r", {"00000 B"}},
                        {"11LINE2\r", {"00000 L2"}},
                    });
}

TEST_F(FbiCp220Test, BlockReports) {
    ExpectFrames(
        8, {
               // First block: opening ('0' first) or closing, then a zone line for each character above '0';
               // the account is used as sent.
               {"BLK:12345678 01030000 00200000 \r", {"12345678 O01", "12345678 A01", "12345678 A03", "12345678 A12"}},
               {"BLK:12345678 10000000 00000000 00000009 \r", {"12345678 C01", "12345678 A29"}},
               {"BLK:00001234 00000000 00000000 \r", {"00001234 O01"}},
           });
    // The lines are built behind the report and share its capacity: the last one is cut and ends
    // without CR, so it makes no event.
    Lines full = {"12345678 C01"};
    for (char k : {'0', '1'})
        for (int i = k == '0' ? 1 : 0; i < 8; ++i)
            full.push_back(std::string("12345678 A") + k + "9");
    for (int i = 0; i < 3; ++i)
        full.push_back("12345678 A29");
    full.push_back("<no CR>1234567");
    ExpectFrames(8, {{"BLK:12345678 19999999 99999999 99999999 \r", full}});
}

TEST_F(FbiCp220Test, BlockReportWithoutItsCrEnds) {
    // 32 characters taken from the ring with no CR among them: the report is used up without
    // meeting its CR, and ends with the lines made so far.
    test::TestPort port(8);
    port.Read("BLK:12345678 01030000 00200000 X");
    port.state.FramesPending = 1;
    auto decoded = port.DecodePending();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(test::SplitLines(decoded[0].output.Str()),
              (Lines{"12345678 O01", "12345678 A01", "12345678 A03", "12345678 A12", "12345678 A2X"}));
}

TEST_F(FbiCp220Test, AccountAndContactIdFollowTheSetup) {
    TReceiverPortSetup keep;
    keep.KeepReceiverDigits = 1;
    keep.KeepLineDigits = 1;
    keep.Prefix = 'D';
    ExpectFrames(8,
                 {{"12 1234 E13\r", {"D121234 E13"}},
                  {"12RCVA1\r", {"D120000 A1"}},
                  {"#12 1234 10000000 5 \r", {"D121234 T01"}},
                  {"BLK:12345678 00000000 00000000 \r", {"12345678 O01"}}},
                 keep);
    TReceiverPortSetup compress;
    compress.CompressContactId = 1;
    ExpectFrames(8,
                 {{"#11 1234 18 E130 01 C 005\r", {"01234 A005  [ri01]"}},
                  {"#11 1234 18 R401 02 U 000\r", {"01234 C401  [ri02]"}}},
                 compress);
}

TEST_F(FbiCp220Test, EveryFrameMarksThePortActive) {
    for (std::string frame : {"11 1234 E13\r", "11 @\r", "x\r"}) {
        test::TestPort port(8);
        port.state.ActivitySeen = false;
        port.Read(frame);
        port.DecodePending();
        EXPECT_TRUE(port.state.ActivitySeen) << frame;
    }
}

} // namespace
} // namespace korv
