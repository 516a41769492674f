// Records of models 11 "Silent Knight SK9000" and 12 "Silent Knight SK9500" and the event lines they
// give, worked out by hand from the decoders' operations. Lines are shown without their CR.
//
// SK9000 record: stamp MMDDYY, quote, HHMM and a blank, quote, line digit, quote, account, quote,
// event fields each closed by a quote, CR. SK9500 record: 22 characters of stamp and receiver
// (receiver digits at 15-16), three characters, line digits, ENQ, account, quote, fields, CR.
#include "receiver/SilentKnightDecoders.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korv {
namespace {

using Lines = std::vector<std::string>;

using SilentKnightTest = test::ClockedDataRoot<platform::LocalDateTime{2006, 12, 15, 10, 20, 30}>;

using test::ExpectFrames;

TEST_F(SilentKnightTest, Sk9000EventFields) {
    ExpectFrames(11, {
                         {"121506\"1020 \"1\"1234\"E0113001005\"\r", {"1234 E130005  [ri01]"}},
                         // A line feed left over from the previous record is skipped with the alignment.
                         {"\n121506\"1020 \"1\"1234\"E0113001005\"R0313001005\"OPEN\"\r",
                          {"1234 E130005  [ri01]", "1234 R130005  [ri01]", "1234 OPEN"}},
                         {"121506\"1020 \"1\"1234\"E0113012005\"\r", {"1234 E130005"}}, // group 12 is no partition
                         // Eight-channel status fields.
                         {"121506\"1020 \"1\"1234\"1000 0000 5\"\r", {"1234 T01"}},
                         {"121506\"1020 \"1\"1234\"0000 0000 8\"\r",
                          {"1234 T62", "1234 T01", "1234 T02", "1234 T03", "1234 T04", "1234 T05", "1234 T06",
                           "1234 T07", "1234 T08"}},
                         // Rejected: too short, fill character, no quote that reaches column 7.
                         {"121506\"1020\r", {}},
                         {"121506\"1020 \"1\"1234\"\xFE\"\r", {}},
                         {"12150610201123456789\r", {}},
                         {"12\"1506 1020 11234 E01\r", {}},
                     });
}

TEST_F(SilentKnightTest, Sk9000AccountFollowsTheSetup) {
    TReceiverPortSetup keep;
    keep.KeepLineDigits = 1;
    keep.Prefix = '7';
    ExpectFrames(11, {{"121506\"1020 \"1\"1234\"OPEN\"\r", {"711234 OPEN"}}}, keep);
    TReceiverPortSetup keepReceiver; // the SK9000 account has no receiver digit
    keepReceiver.KeepReceiverDigits = 1;
    ExpectFrames(11, {{"121506\"1020 \"1\"1234\"OPEN\"\r", {"1234 OPEN"}}}, keepReceiver);
}

TEST_F(SilentKnightTest, Sk9000StatusFieldDoesNotShiftLaterFields) {
    // Each status field's lines and the fields after it carry one blank after the account.
    ExpectFrames(11, {{"121506\"1020 \"1\"1234\"1000 0000 5\"0010 0000 5\"E0113001005\"\r",
                       {"1234 T01", "1234 T03", "1234 E130005  [ri01]"}}});
}

TEST_F(SilentKnightTest, Sk9000ReceiverStateRecords) {
    ExpectFrames(11, {
                         {"\x01"
                          "121506\"1020 \"y\"\r",
                          {"00000 ABAT"}},
                         {"\x01"
                          "121506\"1020 \"p12\"\r",
                          {"00000 ALC12"}},
                         {"\x01"
                          "121506\"1020 \"q03\"\r",
                          {"00000 APL03"}},
                         {"\x01"
                          "121506\"1020 \"s04\"\r",
                          {"00000 RPL04"}},
                         {"\x01"
                          "121506\"1020 \"~05\"\r",
                          {"00000 LOFF05"}},
                         {"\x01"
                          "121506\"1020 \"\x7f"
                          "07\"\r",
                          {"00000 LON07"}},
                         {"\x01"
                          "121506\"1020 \"w\"\r",
                          {"00000 AAC"}},
                         {"\x01"
                          "121506\"1020 \"x\"\r",
                          {"00000 RAC"}},
                         {"\x01"
                          "121506\"1020 \"z\"\r",
                          {"00000 RBAT"}},
                         {"\x01"
                          "121506\"1020 \"{\"\r",
                          {"00000 APC"}},
                         {"\x01"
                          "121506\"1020 \"}\"\r",
                          {"00000 RPC"}},
                         {"\x01"
                          "121506\"1020 \"r\"\r",
                          {"00000 XXX"}},
                         {"\x01"
                          "121506\"1020 \"ABC\"\r",
                          {"00000 XXX"}},
                     });
}

TEST_F(SilentKnightTest, Sk9000RecordsWithHashOrBangGoToTheErrorLog) {
    test::TestPort port(11);
    EXPECT_EQ(port.Lines("121506\"1020 \"1\"1234\"E0113001005!\"\r"), Lines{});
    EXPECT_EQ(port.Lines("\n121506\"1020 \"1\"1234\"#12\"\r"), Lines{});
    EXPECT_EQ(ReadDataFile("ERROR.LOG"), "121506\"1020 \"1\"1234\"E0113001005!\r\n"
                                         "121506\"1020 \"1\"1234\"#12\r\n");
}

// A rejected record is whatever the line brought: its log line holds no control byte or byte past
// ASCII (a terminal showing the log acts on none), each written \xNN, and a backslash doubled.
TEST_F(SilentKnightTest, HostileBytesOfARejectedRecordAreLoggedEscaped) {
    test::TestPort port(11);
    EXPECT_EQ(port.Lines("121506\"1020 \"1\"1234\"E01\x1B[2J\x07\x80\xFF\\1#\"\r"), Lines{});
    EXPECT_EQ(ReadDataFile("ERROR.LOG"), "121506\"1020 \"1\"1234\"E01\\x1B[2J\\x07\\x80\\xFF\\\\1#\r\n");
}

// A full error log: the record that would take it past its size first drops the oldest half.
TEST_F(SilentKnightTest, TheErrorLogDropsItsOldestHalfPastItsSize) {
    const std::string old = "121506\"1020 \"1\"1234\"#old\r\n";
    std::string full;
    while (full.size() + old.size() <= static_cast<size_t>(kErrorLogMostBytes))
        full += old;
    std::ofstream(root_ + "/KORV/ERROR.LOG", std::ios::binary) << full;
    test::TestPort port(11);
    EXPECT_EQ(port.Lines("121506\"1020 \"1\"1234\"#new\"\r"), Lines{});
    const std::string log = ReadDataFile("ERROR.LOG");
    EXPECT_LE(log.size(), static_cast<size_t>(kErrorLogMostBytes) / 2 + old.size());
    EXPECT_GT(log.size(), static_cast<size_t>(kErrorLogMostBytes) / 2 - old.size());
    EXPECT_EQ(log.substr(0, old.size()), old) << "whole lines kept";
    EXPECT_EQ(log.substr(log.size() - old.size()), "121506\"1020 \"1\"1234\"#new\r\n");
}

TEST_F(SilentKnightTest, Sk9500EventFields) {
    ExpectFrames(12, {
                         {"121506\"1020\"RC01\"SK95\"LN:02\x05"
                          "1234\"E0113001005\"\r",
                          {"01234 E130005  [ri01]"}},
                         // An "ri" modifier sets the partition of the next field and of the later ones.
                         {"121506\"1020\"RC01\"SK95\"LN:02\x05"
                          "1234\"ri2\"BA001\"OPEN\"\r",
                          {"01234 BA001  [ri2]", "01234 OPEN  [ri2]"}},
                         // So does a Contact ID field; other modifiers leave the partition as it is.
                         {"121506\"1020\"RC01\"SK95\"LN:02\x05"
                          "1234\"E0113003005\"id5\"BA001\"\r",
                          {"01234 E130005  [ri03]", "01234 BA001  [ri03]"}},
                         {"121506\"1020\"RC01\"SK95\"LN:02\x05"
                          "1234\"id5\"BA001\"\r",
                          {"01234 BA001"}},
                         // ETX first: no event.
                         {"\x03"
                          "121506\"1020\"RC01\"SK95\"LN:02\x05"
                          "1234\"E0113001005\"\r",
                          {}},
                         {"121506\"1020\"RC01\"SK95\"LN:02\x05"
                          "1234\"\xFE\"\r",
                          {}},
                     });
    TReceiverPortSetup keep;
    keep.KeepLineDigits = 1;
    keep.KeepReceiverDigits = 1;
    keep.Prefix = 'A';
    ExpectFrames(12,
                 {{"121506\"1020\"RC01\"SK95\"LN:02\x05"
                   "1234\"OPEN\"\r",
                   {"A01021234 OPEN"}}},
                 keep);
}

TEST_F(SilentKnightTest, Sk9500ReceiverStateRecords) {
    ExpectFrames(12, {
                         {"\x02"
                          "121506\"1020\"RC01\"SK95\"ac power\"\r",
                          {"00000 AC POWER"}},
                         // An upper-case first letter is doubled.
                         {"\x02"
                          "121506\"1020\"RC01\"SK95\"Trouble\"\r",
                          {"00000 TTROUBLE"}},
                     });
}

TEST_F(SilentKnightTest, EtxRuleIsTheSk9500sOnly) {
    ExpectFrames(11, {{"\x03"
                       "121506\"1020 \"1\"1234\"OPEN\"\r",
                       {"1234 OPEN"}}});
}

TEST_F(SilentKnightTest, OnlyTheSk9500MarksActivity) {
    for (int model : {11, 12}) {
        test::TestPort port(model);
        port.state.ActivitySeen = false;
        port.Lines("\x03 short\r");
        EXPECT_EQ(port.state.ActivitySeen, model == 12) << model;
    }
}

TEST_F(SilentKnightTest, StampGivesTheEventDateAndTime) {
    struct Case {
        platform::LocalDateTime now;
        std::string stamp;
        TDateRec date;
        TTimeRec time;
    } cases[] = {
        {{2006, 12, 15, 10, 20, 30}, "121506\"1020 ", {2006, 12, 15, 5}, {10, 20, 30, 0}},
        // A December stamp read in January is last year's.
        {{2007, 1, 2, 0, 5, 9}, "123106\"2359 ", {2006, 12, 31, 0}, {23, 59, 9, 0}},
        {{2007, 1, 2, 0, 5, 9}, "010207\"0004 ", {2007, 1, 2, 2}, {0, 4, 9, 0}},
        {{2007, 2, 2, 0, 5, 9}, "120106\"0004 ", {2007, 12, 1, 6}, {0, 4, 9, 0}},
    };
    for (int model : {11, 12}) {
        for (const auto& c : cases) {
            clock_.Set(c.now);
            test::TestPort port(model);
            port.Read(c.stamp + (model == 11 ? "\"1\"1234\"OPEN\"\r"
                                             : "RC01\"SK95\"LN:02\x05"
                                               "1234\"OPEN\"\r"));
            auto decoded = port.DecodePending();
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_FALSE(decoded[0].output.Empty()) << c.stamp;
            EXPECT_EQ(decoded[0].eventDate, c.date) << model << " " << c.stamp;
            EXPECT_EQ(decoded[0].eventTime, c.time) << model << " " << c.stamp;
        }
    }
}

} // namespace
} // namespace korv
