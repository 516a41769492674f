// Frames of model 9 "Osborne-Hoffman Quick Alert" and the event lines they give, worked out by hand
// from the decoder's operations. Printed lines end with CR LF NUL, frames with EOT; each frame is
// written as one literal. Event lines are shown without their CR.
#include "receiver/OsborneDecoder.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korv {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

using OsborneTest = test::ClockedDataRoot<platform::LocalDateTime{2006, 12, 15, 10, 20, 30}>;

// Every frame is also read to its end.
void ExpectFrames(const std::vector<test::FrameCase>& cases, TReceiverPortSetup setup = {}) {
    test::ExpectFrames(9, cases, setup, [](const test::TestPort& port, const std::string& frame) {
        EXPECT_EQ(port.state.ReadPos, port.state.WritePos)
            << "frame not read to its end: " << testing::PrintToString(frame);
    });
}

TEST_F(OsborneTest, CodeLineForms) {
    ExpectFrames({
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE BA ZONE/ 005\r\n\0"
         "\x04"s,
         {"01234 BA005"}},
        // A short first line: the account line may follow it directly.
        {"\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE A ZONE/ID 3\r\n\0"
         "\x04"s,
         {"01234 A3"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE T @ 555 1234\r\n\0"
         "\x04"s,
         {"01234 T5551234"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE FA*AREA2 PT[005\r\n\0"
         "\x04"s,
         {"01234 FA005  [ri2]"}},
        // "ZN": qualifier 1 is a new event, anything else a restore; the group after G is the partition.
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE 1 130 G01 ZN005\r\n\0"
         "\x04"s,
         {"01234 E130005  [ri01]"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE 3 130 G12 ZN005\r\n\0"
         "\x04"s,
         {"01234 R130005"}}, // group 12 is no partition
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE R:7 OPEN\r\n\0"
         "\x04"s,
         {"01234 R7"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE TEST REPORT\r\n\0"
         "\x04"s,
         {"01234 TESTREPORT"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE A=1 5 X\r\n\0"
         "\x04"s,
         {"01234 A15"}},
        // "=" with a user: B in the code's second place is an opening, anything else a closing.
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE C=B USER 012\r\n\0"
         "\x04"s,
         {"01234 O012"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE C=1 USER 012\r\n\0"
         "\x04"s,
         {"01234 C012"}},
        // A line that is not the code line is skipped once; no code line leaves the code empty.
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "DATE 12/15 10:20\r\n\0"
         "CODE BA ZONE/ 005\r\n\0"
         "\x04"s,
         {"01234 BA005"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "DATE 12/15 10:20\r\n\0"
         "NO EVENT HERE\r\n\0"
         "\x04"s,
         {"01234 "}},
    });
}

TEST_F(OsborneTest, ZoneMapAndAreaLines) {
    ExpectFrames({
        // Six blanks before the mark: n = 7, zone 7 div 2 + 1 = 4.
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "ZONES 1*2*3*4*5*6*7*8\r\n\0"
         "ZONE:      A\r\n\0"
         "\x04"s,
         {"01234 A4"}},
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "ZONES 1*2*3*4*5*6*7*8\r\n\0"
         "ZONE:T\r\n\0"
         "\x04"s,
         {"01234 T1"}},
        // An area line gives the partition; the code line is the fourth line after it.
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "DATE 12/15 10:20\r\n\0"
         "A# 01 ZONE/ 3\r\n\0"
         "NAME\r\n\0"
         "ADDRESS\r\n\0"
         "CITY\r\n\0"
         "CODE OP ID  / 012\r\n\0"
         "\x04"s,
         {"01234 OP012  [ri3]"}},
    });
}

TEST_F(OsborneTest, AccountFollowsTheSetup) {
    TReceiverPortSetup keep;
    keep.KeepLineDigits = 1;
    keep.KeepReceiverDigits = 1;
    keep.Prefix = '7';
    ExpectFrames({{"QUICK ALERT REPORT\r\n\0"
                   "ACCOUNT 1234 LINE 2\r\n\0"
                   "CODE BA ZONE/ 005\r\n\0"
                   "\x04"s,
                   {"7021234 BA005"}}},
                 keep);
}

TEST_F(OsborneTest, EveryBlockOfAFrameGivesALine) {
    ExpectFrames({
        {"QUICK ALERT REPORT\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE BA ZONE/ 005\r\n\0"
         "ACCOUNT 5678 LINE 1\r\n\0"
         "CODE T @ 555 1234\r\n\0"
         "\x04"s,
         {"01234 BA005", "05678 T5551234"}},
        // The account line may come as the fifth line of a block.
        {"FILLER LINE NUMBER 1\r\n\0"
         "FILLER LINE NUMBER 2\r\n\0"
         "FILLER LINE NUMBER 3\r\n\0"
         "FILLER LINE NUMBER 4\r\n\0"
         "ACCOUNT 1234 LINE 2\r\n\0"
         "CODE BA ZONE/ 005\r\n\0"
         "\x04"s,
         {"01234 BA005"}},
        {"\x04"s, {}},
    });
}

TEST_F(OsborneTest, ABadBlockVoidsTheWholeFrame) {
    const std::string good = "QUICK ALERT REPORT\r\n\0"
                             "ACCOUNT 1234 LINE 2\r\n\0"
                             "CODE BA ZONE/ 005\r\n\0"s;
    struct Case {
        const char* why;
        std::string frame;
    } cases[] = {
        {"five-character account", good + "ACCOUNT 12345 LINE 2\r\n\0CODE BA ZONE/ 005\r\n\0\x04"s},
        {"Z/ID/ code line", good + "ACCOUNT 5678 LINE 2\r\n\0CODE 1 Z/ID/ 5\r\n\0\x04"s},
        {"no account line within five lines",
         good + "FILLER LINE NUMBER 1\r\n\0FILLER LINE NUMBER 2\r\n\0FILLER LINE NUMBER 3\r\n\0"
                "FILLER LINE NUMBER 4\r\n\0FILLER LINE NUMBER 5\r\n\0ACCOUNT 5678 LINE 2\r\n\0"
                "CODE BA ZONE/ 005\r\n\0\x04"s},
    };
    for (const auto& c : cases) {
        test::TestPort port(9);
        EXPECT_EQ(port.Lines(c.frame), Lines{}) << c.why;
    }
}

TEST_F(OsborneTest, EachPrintedLineIsLoggedAsItIsRead) {
    std::filesystem::create_directories(root_ + "/KORV/200612.EVT");
    test::TestPort port(9);
    port.Lines("\r\n\0ACCOUNT 1234 LINE 2\r\n\0CODE BA ZONE/ 005\r\n\0\x04"s);
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.TXT"),
              "\r\n\0\r\nACCOUNT 1234 LINE 2\r\n\0\r\nCODE BA ZONE/ 005\r\n\0\r\n\x04\r\n"s);
}

} // namespace
} // namespace korv
