// The shared decoder steps: the 1-based text operations, frame extraction with the raw frame log,
// account fitting, the Contact ID finishing steps, the status expansion and the partition tag.
#include "receiver/DecoderSteps.h"

#include "platform/Clock.h"
#include "tests/data/DecoderFrames.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace korv {
namespace {

namespace frames = test::frames;

// Calls the shared steps one by one on a ShortText or a ring state and compares the whole result,
// with a few runs through a complete port. Ring tests put characters in with
// StoreReceivedCharacter or port.Read, and ExtractFrame takes them out, moving ReadPos and adding
// the raw frame to the month's log. That log is written when its folder exists, so tests that read
// it create the folder first.
const char DC4 = '\x14';

// --- 1-based text operations ---

TEST(ShortText, OperationsPastTheEndDoNothing) {
    ShortText t("ABCDE", 10);
    t.Delete(6, 3);
    t.Delete(0, 3);
    t.Insert("x", 7);
    t.Insert("x", 0);
    t.SetAt(6, 'x');
    EXPECT_EQ(t.Str(), "ABCDE");
    // A position past the end matches no character, not even NUL, so a caller can test a position
    // without checking the length first.
    EXPECT_FALSE(t.CharIs(6, '\0'));
    EXPECT_FALSE(t.Has(0));
    EXPECT_EQ(t.Copy(6, 2), "");
    t.Insert("x", 6); // one past the end appends
    t.Delete(4, 10);  // fewer at the end
    // The insert made "ABCDEx", and the delete from 4 took D, E and x although ten characters were
    // asked for.
    EXPECT_EQ(t.Str(), "ABC");
}

TEST(ShortText, EveryGrowthIsCutAtTheCapacity) {
    ShortText t("ABCD", 5);
    t.Insert("xyz", 2);
    // The full result would be "AxyzBCD"; the cut to 5 takes the old tail and keeps the inserted
    // text.
    EXPECT_EQ(t.Str(), "AxyzB");
    t.Append("Q");
    EXPECT_EQ(t.Str(), "AxyzB");
    t.Assign("0123456789");
    EXPECT_EQ(t.Str(), "01234");
}

TEST(ShortText, DeleteWhileAtStopsAtTheEnd) {
    ShortText t("0111    ", 255);
    t.DeleteWhileAt(5, " ");
    EXPECT_EQ(t.Str(), "0111");
    ShortText u("123 00 0X", 255);
    // The position stays at 4 while the text closes up from the right: blank, 0, 0, blank and 0 go
    // in turn, and X, which is not in the set, ends the loop.
    u.DeleteWhileAt(4, " 0");
    EXPECT_EQ(u.Str(), "123X");
}

// --- Frame extraction ---

class ExtractFrameTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        // The year and month set here choose the log folder 200612.EVT used below.
        clock_.Set({2006, 12, 15, 10, 20, 30});
    }
};

TEST_F(ExtractFrameTest, AFrameSplitOverTwoReadsDecodesOnceComplete) {
    test::TestPort port(7);
    port.Read("1011   12");
    // Without a terminator no frame is pending, so the half frame is left in the ring.
    EXPECT_TRUE(port.DecodePending().empty());
    port.Read(std::string("34 E13 3") + DC4 + "50");
    auto decoded = port.DecodePending();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].output.Str(), "01234 E13  [ri3]\r");
    // The start of the next frame stays in the ring for the next read.
    EXPECT_EQ(port.state.WritePos - port.state.ReadPos, 2);
}

TEST_F(ExtractFrameTest, TakesFramesInOrderAcrossTheEndOfTheRing) {
    TReceiverPortState s;
    ResetPortState(s);
    // Nine characters stored from 1020 in a ring of 1024 end just before 1029, which wraps to
    // position 5. The second frame lies across the wrap.
    s.WritePos = s.ReadPos = 1020;
    for (char c : std::string("AB\x14") + "CDEFG\x14")
        StoreReceivedCharacter(s, static_cast<uint8_t>(c));
    ShortText t;
    ExtractFrame(t, s, kCharDc4);
    EXPECT_EQ(t.Str(), "AB\x14");
    ExtractFrame(t, s, kCharDc4);
    EXPECT_EQ(t.Str(), "CDEFG\x14");
    EXPECT_EQ(s.ReadPos, 5);
    EXPECT_EQ(s.ReadPos, s.WritePos);
}

TEST_F(ExtractFrameTest, StopsAtTheLastCharacterReceivedWhenNoTerminatorIsThere) {
    TReceiverPortState s;
    ResetPortState(s);
    for (char c : std::string("ABC"))
        StoreReceivedCharacter(s, static_cast<uint8_t>(c));
    ShortText t;
    // ExtractFrame does not wait for a terminator: it takes what is there. The count of pending
    // frames is what keeps a half frame from being extracted.
    ExtractFrame(t, s, kCharDc4);
    EXPECT_EQ(t.Str(), "ABC");
    EXPECT_EQ(s.ReadPos, 4);
    ExtractFrame(t, s, kCharDc4);
    EXPECT_EQ(t.Str(), "");
    EXPECT_EQ(s.ReadPos, 4);
}

TEST_F(ExtractFrameTest, LongFrameIsLoggedWholeAndCutInTheText) {
    std::filesystem::create_directories(root_ + "/KORV/200612.EVT");
    std::string frame = std::string(299, 'x') + DC4;
    TReceiverPortState s;
    ResetPortState(s);
    for (char c : frame + "AB" + DC4)
        StoreReceivedCharacter(s, static_cast<uint8_t>(c));
    ShortText t;
    ExtractFrame(t, s, kCharDc4);
    // The terminator was character 300 and is lost in the cut, so a decoder cannot count on
    // finding it at the end of a long frame.
    EXPECT_EQ(t.Str(), std::string(255, 'x'));
    EXPECT_EQ(s.ReadPos, 301); // extraction went on past the cut
    ExtractFrame(t, s, kCharDc4);
    EXPECT_EQ(t.Str(), std::string("AB") + DC4);
    // A log record is the raw frame with its terminator, followed by CR LF, and is not limited to
    // 255 characters.
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.TXT"), frame + "\r\nAB" + DC4 + "\r\n");
}

TEST_F(ExtractFrameTest, AFullRingIsReadWholeNotTakenForAnEmptyOne) {
    std::filesystem::create_directories(root_ + "/KORV/200612.EVT");
    // 1024 unread characters bring WritePos round to ReadPos; then six more overwrite the oldest six.
    for (int extra : {0, 6}) {
        TReceiverPortState s;
        ResetPortState(s);
        std::string sent;
        // With the DC4 added below, 1024 or 1030 characters are sent. In the second case the first
        // six are overwritten, so reading must begin at the seventh.
        for (int i = 0; i < kRingSize + extra - 1; ++i)
            sent += static_cast<char>('A' + i % 26);
        sent += DC4;
        for (char c : sent)
            StoreReceivedCharacter(s, static_cast<uint8_t>(c));
        // Equal positions mean either empty or full, so the difference of WritePos and ReadPos
        // alone cannot tell how much is unread.
        EXPECT_EQ(RingUnread(s), kRingSize) << extra;
        ShortText t;
        ExtractFrame(t, s, kCharDc4);
        EXPECT_EQ(t.Str(), sent.substr(static_cast<size_t>(extra), 255)) << extra;
        EXPECT_EQ(RingUnread(s), 0) << extra;
        ExtractFrame(t, s, kCharDc4);
        EXPECT_EQ(t.Str(), "") << "an emptied ring gives nothing: " << extra;
        EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.TXT"), sent.substr(static_cast<size_t>(extra)) + "\r\n") << extra;
        // The log is appended to, so the next round would otherwise find this round's record too.
        std::filesystem::remove(root_ + "/KORV/200612.EVT/EVENT.TXT");
    }
}

TEST_F(ExtractFrameTest, LogLinesOfSeveralReceiverProgramsAreAllKept) {
    std::filesystem::create_directories(root_ + "/KORV/200612.EVT");
    // The raw frame log of model 7 and the error log of the SK9000 (a record with "!"), each written
    // by three programs at once.
    struct Log {
        int model;
        std::string frame;
        std::string file;
    };
    const Log logs[] = {{7, "1011   1234 E13 3" + std::string(1, DC4), "200612.EVT/EVENT.TXT"},
                        {11, "121506\"1020 \"1\"1234\"E0113001005!\"\r", "ERROR.LOG"}};
    constexpr int kPrograms = 3, kFrames = 1500;
    for (const Log& log : logs) {
        std::vector<pid_t> pids;
        for (int p = 0; p < kPrograms; ++p) {
            // Separate processes share nothing but the files, so a lock inside one process would
            // not keep their records apart.
            pids.push_back(test::ForkChild([&] {
                test::TestPort port(log.model);
                for (int i = 0; i < kFrames; ++i) {
                    port.Read(log.frame);
                    port.DecodePending();
                }
                return 0;
            }));
        }
        EXPECT_EQ(test::WaitChildren(pids, std::chrono::seconds(60)), std::vector<int>(kPrograms, 0));
        std::istringstream in(ReadDataFile(log.file));
        std::string line;
        int lines = 0, whole = 0;
        // The DC4 is part of the model 7 record, while the error record is logged without its
        // closing quote and CR.
        const std::string expected = log.model == 7 ? log.frame : "121506\"1020 \"1\"1234\"E0113001005!";
        while (std::getline(in, line)) {
            ++lines;
            // getline removes the LF but leaves the CR. The line count shows lost records, and
            // this comparison shows records mixed into each other.
            whole += line == expected + "\r";
        }
        EXPECT_EQ(lines, kPrograms * kFrames) << log.file;
        EXPECT_EQ(whole, lines) << log.file;
    }
}

TEST_F(ExtractFrameTest, MissingMonthFolderLeavesTheFrameUnlogged) {
    test::TestPort port(7);
    // Decoding does not depend on the log: the line comes out as usual, and the folder is not
    // created.
    EXPECT_EQ(port.Lines(frames::kSurgardType1Partition3 + DC4), std::vector<std::string>{"01234 E13  [ri3]"});
    EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/200612.EVT"));
}

// --- Account fitting ---

TEST(FitAccount, FollowsTheSetupFlagsAndPrefix) {
    struct Case {
        const char* line;
        uint8_t keepReceiver, keepLine;
        char prefix;
        int lineDigits, receiverDigits;
        const char* want;
    } cases[] = {
        {"121234 E1", 0, 0, '0', 1, 1, "01234 E1"},       {"121234 E1", 0, 1, '0', 1, 1, "021234 E1"},
        {"121234 E1", 1, 0, '0', 1, 1, "011234 E1"},      {"121234 E1", 1, 1, '0', 1, 1, "0121234 E1"},
        {"0111234 E1", 0, 0, 'A', 1, 2, "A1234 E1"},      {"012341234 E1", 0, 0, '0', 3, 2, "01234 E1"},
        {"012341234 E1", 0, 1, 'F', 3, 2, "F2341234 E1"}, {"1", 0, 0, '0', 1, 2, "0"},
    };
    for (const auto& c : cases) {
        TReceiverPortSetup setup;
        setup.KeepReceiverDigits = c.keepReceiver;
        setup.KeepLineDigits = c.keepLine;
        setup.Prefix = static_cast<uint8_t>(c.prefix);
        ShortText line(c.line, 255);
        FitAccount(line, setup, c.lineDigits, c.receiverDigits);
        EXPECT_EQ(line.Str(), c.want) << c.line << " keep " << int(c.keepReceiver) << int(c.keepLine);
    }
}

// --- Contact ID ---

TEST(ContactId, CompressGivesALetterAndTheZoneOrCode) {
    // Six characters precede the qualifier at 7; the event code is at 8 to 10, the group at 11 and
    // 12, the zone at 13 to 15. The code's first digit picks the letter, with the qualifier
    // deciding for classes 4 and 5.
    struct Case {
        const char* line;
        const char* want;
    } cases[] = {
        {"111234E13001005", "111234A005"}, // alarm, zone 5
        {"111234R40101000", "111234C401"}, // zone 000: the event code stays
        {"111234E40101003", "111234O003"}, // opening by user 3
        {"111234R40101003", "111234C003"}, // closing by user 3
        {"111234E30201002", "111234T002"}, // trouble
        {"111234E60201000", "111234A602"},
        {"111234E57001004", "111234B004"},
        {"111234R57001004", "111234R004"},
        {"111234X57001004", "111234R004"}, // class 5: anything but E becomes R
        {"111234E70001004", "111234E004"}, // other classes keep the qualifier
        {"111234E1", "111234A"},           // short line: nothing read past its end
        {"1112", "1112"},
    };
    for (const auto& c : cases) {
        ShortText line(c.line, 255);
        CompressContactId(line);
        EXPECT_EQ(line.Str(), c.want) << c.line;
    }
}

TEST(ContactId, DropGroupDigitsRemovesPositionsElevenAndTwelve) {
    ShortText line("111234E13001005  [ri01]", 255);
    DropGroupDigits(line);
    // The group number survives in the tag, which already stands at the end when its digits are
    // removed.
    EXPECT_EQ(line.Str(), "111234E130005  [ri01]");
}

// --- Eight-channel status ---

TEST(ExpandZoneStatus, TurnsChannelDigitsIntoLines) {
    auto lines = [](std::initializer_list<const char*> codes) {
        std::string out;
        for (const char* c : codes)
            out += std::string("1234 ") + c + "\r";
        return out;
    };
    struct Case {
        // Characters 1 to 8 are the channels and the ninth is the status, which picks the rule;
        // later characters are ignored. Under status 7 the channel digit picks the letter:
        // "01234659" gives T, A, O, R, C and P for channels 1 to 6, and 5 and 9 give nothing. A 0
        // makes a line there, but none under status 5.
        const char* digits;
        std::string want;
    } cases[] = {
        {"100000005", lines({"T01"})},
        {"000000008", lines({"T62", "T01", "T02", "T03", "T04", "T05", "T06", "T07", "T08"})},
        {"444444449", lines({"A11", "C01", "C02", "C03", "C04", "C05", "C06", "C07", "C08"})},
        {"030001001", lines({"D16"})}, // status 1: the last matching channel wins
        {"500000002", lines({"O05"})}, // status 2: user from the first digit, once
        {"700000004", lines({"C07"})},
        {"101000003", lines({"B01", "B03"})},
        {"130600006", lines({"T61", "R62", "T64"})},
        {"012346597", lines({"T01", "A02", "O03", "R04", "C05", "P06"})},
        {"111111110", ""}, // status 0: nothing
        {"11111111", ""},  // no status digit
        {"1000000051", lines({"T01"})},
    };
    for (const auto& c : cases) {
        ShortText out;
        ExpandZoneStatus("1234 ", c.digits, out);
        EXPECT_EQ(out.Str(), c.want) << c.digits;
    }
}

TEST(ExpandZoneStatus, AddsToWhatTheOutputHolds) {
    ShortText out("X\r", 255);
    ExpandZoneStatus("1234 ", "100000005", out);
    EXPECT_EQ(out.Str(), "X\r1234 T01\r");
    ShortText cut("", 12);
    ExpandZoneStatus("1234 ", "000000007", cut);
    // The first line takes 9 of the 12 characters, so the second is cut to "123" and has no CR.
    EXPECT_EQ(cut.Str(), "1234 T01\r123");
}

// --- Partition tag and numbers ---

TEST(PartitionTag, AcceptsDigitsWorthZeroToTen) {
    struct Case {
        // The value must be at most 10 and the text at most five digits: "00010" passes and keeps
        // its zeros in the tag, while "000010" is refused for its length.
        const char* digits;
        const char* want;
    } cases[] = {
        {"3", "  [ri3]"}, {"01", "  [ri01]"}, {"10", "  [ri10]"}, {"0", "  [ri0]"}, {"00010", "  [ri00010]"},
        {"11", ""},       {"99", ""},         {"", ""},           {"a", ""},        {" 1", ""},
        {"1]", ""},       {"000010", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PartitionTag(c.digits), c.want) << c.digits;
}

TEST(FrameNumber, ReadsDigitsOnly) {
    EXPECT_EQ(FrameNumber("07"), 7);
    EXPECT_EQ(FrameNumber("24"), 24);
    // Text that is empty or holds a non-digit gives 0, so a caller cannot tell it from a real
    // zero. Signs and leading blanks, which the usual library conversions accept, count as
    // non-digits.
    EXPECT_EQ(FrameNumber(""), 0);
    EXPECT_EQ(FrameNumber("1a"), 0);
    EXPECT_EQ(FrameNumber(" 5"), 0);
    EXPECT_EQ(FrameNumber("-1"), 0);
}

} // namespace
} // namespace korv
