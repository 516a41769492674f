// Reports of model 3 "Sescoa 3000R" and the event lines they give, worked out by hand from the
// decoder's operations. Lines are shown without their CR.
#include "receiver/SescoaDecoder.h"

#include "platform/Clock.h"
#include "tests/receiver/ReceiverTestUtil.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

using Lines = std::vector<std::string>;
const std::string DC4 = "\x14";
const std::string kSescoaStamp = "12:34 05/06   ";
const std::string kHead = "P1   "; // class 'P' (read as '1'), second character '1'

// Leading character, receiver code, separator, stamp, class and second character, report lines.
std::string Report(const std::string& receiver, const std::string& lines, char separator = ' ',
                   const std::string& head = kHead, const std::string& stamp = kSescoaStamp) {
    return "\n" + receiver + separator + stamp + head + lines + DC4;
}

using Sescoa3000RTest = test::ClockedDataRoot<platform::LocalDateTime{2006, 6, 15, 10, 20, 30}>;

using test::ExpectFrames;

TEST_F(Sescoa3000RTest, ReportLines) {
    ExpectFrames(3, {
                        {Report("01", "1234 E05\r"), {"01234 E05"}},
                        {Report("01", "1234 E05\r1234 E07\r"), {"01234 E05", "01234 E07"}},
                        // An 'A' just before the last character goes.
                        {Report("01", "1234 A1\r"), {"01234 1"}},
                        // Lines with "[" at 6 are skipped; a report with nothing else gives code 00 on account 0000.
                        {Report("01", "1234 [x\r1234 E05\r"), {"01234 E05"}},
                        {Report("01", "1234 [a\r5678 [b\r"), {"00000 00"}},
                        // A report of header alone (24 characters) has no line to take.
                        {Report("01", ""), {}},
                        {Report("01", "", ' ', kHead, "12:34 05/06  "), {}}, // 23 characters
                        {Report("01", "1234 E\xFE\r"), {}},
                    });
}

TEST_F(Sescoa3000RTest, LinesContinuingTheZoneGroupAreMerged) {
    // The last character of the previous line's zone ('5') in 2-4, and in 1 or a '0' there.
    ExpectFrames(3, {
                        {Report("01", "1234 E05\r0555 E06\r"), {"01234 E56"}},
                        {Report("01", "1234 E05\r5555 E07\r"), {"01234 E57"}},
                        {Report("01", "1234 E05\r1555 E06\r"), {"01234 E05", "01555 E06"}},
                        {Report("01", "1234 E05\r0554 E06\r"), {"01234 E05", "00554 E06"}},
                        // A continuation line of 7 characters or fewer has nothing after its first 7 but the event
                        // line still ends in its CR.
                        {Report("01", "1234 E05\r0555 E\r"), {"01234 E5"}},
                        {Report("01", "1234 E05\r5555\r1234 E07\r"), {"01234 E5", "01234 E07"}},
                    });
}

TEST_F(Sescoa3000RTest, ReceiverCodes) {
    ExpectFrames(3,
                 {
                     // "CS" with a separator other than a blank: the separator and the second character are the code.
                     {Report("CS", "1234 E05\r", '7', "P3   "), {"00000 73"}},
                     {Report("CS", "", '7', "P0   "), {"00000 7"}},
                     {Report("01", "1234 E05\r", '7'), {}},
                     // "NS": an opening or closing takes its user from the next line when that line has 'I' at 6.
                     {Report("NS", "1234 C1\r9999 IC05\r"), {"01234 C05"}},
                     {Report("NS", "1234 O1\r1234 E05\r"), {"01234 O1", "01234 E05"}},
                     {Report("NS", "1234 O1\r"), {"01234 O1"}},
                     {Report("NS", "1234 A1\r"), {"01234 A1"}}, // its 'A' stays
                 });
}

TEST_F(Sescoa3000RTest, ClassAndSecondCharacterLeadTheAccount) {
    TReceiverPortSetup keep;
    keep.KeepReceiverDigits = 1;
    keep.KeepLineDigits = 1;
    ExpectFrames(3,
                 {
                     {Report("01", "1234 E05\r", ' ', "P2   "), {"0121234 E05"}},
                     {Report("01", "1234 E05\r", ' ', "B2   "), {"0B21234 E05"}},
                     {Report("01", "1234 [a\r", ' ', "P2   "), {"0120000 00"}},
                     {Report("CS", "", '7', "P3   "), {"0100000 73"}},
                 },
                 keep);
}

TEST_F(Sescoa3000RTest, OutputStopsTakingLinesPastItsRoom) {
    std::string lines;
    for (int i = 0; i < 26; ++i)
        lines += "1234 E05\r";
    test::TestPort port(3);
    const Lines got = port.Lines(Report("01", lines));
    EXPECT_EQ(got, Lines(24, "01234 E05"));
}

TEST_F(Sescoa3000RTest, LastLineWithoutItsCr) {
    ExpectFrames(3, {
                        {Report("01", "1234 E05\r1234 E07"), {"01234 E05"}},
                        {Report("NS", "1234 O1\r1234 IC05"), {"01234 O1"}},
                        {Report("01", "1234 E05"), {"00000 00"}},
                    });
}

TEST_F(Sescoa3000RTest, StampInRangeAndYearAcrossNewYear) {
    struct Case {
        platform::LocalDateTime now;
        std::string stamp;
        std::vector<int> want; // year, month, day, hour, minute, second
    } cases[] = {
        {{2007, 1, 3, 0, 5, 10}, "23:58 12/31   ", {2006, 12, 31, 23, 58, 10}},
        {{2007, 1, 3, 0, 5, 10}, "00:01 01/02   ", {2007, 1, 2, 0, 1, 10}},
        // No move forward: a January stamp read in December stays in this year.
        {{2006, 12, 31, 23, 59, 10}, "00:01 01/01   ", {2006, 1, 1, 0, 1, 10}},
        {{2006, 6, 15, 10, 20, 30}, "23:59 12/31   ", {2006, 12, 31, 23, 59, 30}},
        // Fields out of range keep the decode step's values.
        {{2006, 6, 15, 10, 20, 30}, "24:60 13/32   ", {2006, 6, 15, 10, 20, 30}},
        {{2006, 6, 15, 10, 20, 30}, "23:05 00/00   ", {2006, 6, 15, 23, 5, 30}},
        {{2006, 6, 15, 10, 20, 30}, " 9:05 05/06   ", {2006, 5, 6, 10, 5, 30}},
        // A month out of range in January is no December.
        {{2007, 1, 3, 0, 5, 10}, "23:58 13/31   ", {2007, 1, 31, 23, 58, 10}},
    };
    for (const auto& c : cases) {
        clock_.Set(c.now);
        test::TestPort port(3);
        port.Read(Report("01", "1234 E05\r", ' ', kHead, c.stamp));
        auto decoded = port.DecodePending();
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(decoded[0].output.Str(), "01234 E05\r") << c.stamp;
        const TDateRec& d = decoded[0].eventDate;
        const TTimeRec& t = decoded[0].eventTime;
        EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, t.hour, t.minute, t.second}), c.want) << c.stamp;
    }
}

TEST_F(Sescoa3000RTest, PortIsNotMarkedActive) {
    test::TestPort port(3);
    port.state.ActivitySeen = false;
    port.Read(Report("01", "1234 E05\r"));
    EXPECT_EQ(port.DecodePending().size(), 1u);
    EXPECT_FALSE(port.state.ActivitySeen);
}

} // namespace
} // namespace korv
