// The SIA block parser on blocks as the decoders hand them over (receiver and line digits first,
// terminator last).
#include "receiver/SiaBlock.h"

#include "tests/receiver/ReceiverTestUtil.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

const std::string DC4 = "\x14";
const std::string FD = "\xFD";

std::vector<std::string> Parse(const std::string& block, TReceiverPortSetup setup = {}, int model = 7) {
    ShortText t(block, 255);
    ParseSiaBlock(t, setup, model, 2);
    return test::SplitLines(t.Str());
}

TEST(SiaBlock, OneLinePerEventItem) {
    struct Case {
        std::string block;
        std::vector<std::string> want;
    } cases[] = {
        {"011[#1234|NBA001]" + DC4, {"01234 BA001  [R1L1]"}},
        {"011[#1234|Nri2/BA001,002]" + DC4, {"01234 BA001  [R1L1][ri2]", "01234 BA002  [R1L1][ri2]"}},
        // The id5 modifier resets the tag that holds "[ri": no partition is left.
        {"011[#1234|Nri1/id5/BA001]" + DC4, {"01234 BA001  [R1L1][id5]"}},
        {"011[#1234|Nid5/ri1/BA001]" + DC4, {"01234 BA001  [R1L1][id5][ri1]"}},
        {"011[#1234|NBA001/ri3/FA002]" + DC4, {"01234 BA001  [R1L1]", "01234 FA002  [R1L1][ri3]"}},
        // Lists: each "," takes the last code; blanks and "/" go first.
        {"011[#1234|N BA1,2/FA3,4]" + DC4,
         {"01234 BA1  [R1L1]", "01234 BA2  [R1L1]", "01234 FA3  [R1L1]", "01234 FA4  [R1L1]"}},
        // Listen-in: the function letter is doubled, then the item is its duration.
        {"011[#1234|L20]" + DC4, {"01234 " + FD + " Vocal mode for 20 sec  [R1L1]"}},
        {"011[#1234|V15]" + DC4, {"01234 " + FD + " Vocal mode for 15 sec  [R1L1]"}},
        // Free text: 'A' blocks keep their blanks; 'X' blocks are normalised.
        {"011[#1234|AHELLO WORLD]" + DC4, {"01234 " + FD + " HELLO WORLD  [R1L1]"}},
        {"011[#1234|XAB12]" + DC4, {"01234 " + FD + " AB12  [R1L1]"}},
        {"011[#1234|EBA*12]" + DC4, {"01234 BA (12)  [R1L1]"}},
        {"011[#1234|EBA001]" + DC4, {"01234  (BA001)  [R1L1]"}},
        {"011[#1234|OCL5]" + DC4, {"01234 CL5  [R1L1]"}},
        {"011[#1234|ZBA001]" + DC4, {"01234   [R1L1]"}}, // unknown function: empty code
        // Prefix of other than 3 characters keeps its zeros.
        {"0011[#1234|NBA001]" + DC4, {"011234 BA001  [R0L0]"}},
        {"001[#1234|NBA001]" + DC4, {"01234 BA001  [R1L]"}},
        // Without "]" the item ends before the terminator.
        {"011[#1234|NBA001" + DC4, {"01234 BA001  [R1L1]"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.block), c.want) << c.block;
}

TEST(SiaBlock, PartitionModifiersOutsideZeroToTenLeaveNoPartition) {
    EXPECT_EQ(Parse("011[#1234|Nri12/BA001]" + DC4), std::vector<std::string>{"01234 BA001  [R1L1]"});
    EXPECT_EQ(Parse("011[#1234|Nri-1/BA001]" + DC4), std::vector<std::string>{"01234 BA001  [R1L1]"});
    // A bad partition after a good one drops the good one too: it would no longer be the block's.
    EXPECT_EQ(Parse("011[#1234|Nri1/ri99/BA001]" + DC4), std::vector<std::string>{"01234 BA001  [R1L1]"});
    EXPECT_EQ(Parse("011[#1234|Nri10/BA001]" + DC4), std::vector<std::string>{"01234 BA001  [R1L1][ri10]"});
}

TEST(SiaBlock, SetupAndModelFitTheAccount) {
    TReceiverPortSetup keep;
    keep.KeepReceiverDigits = 1;
    keep.KeepLineDigits = 1;
    keep.Prefix = 'B';
    EXPECT_EQ(Parse("011[#1234|NBA001]" + DC4, keep), std::vector<std::string>{"B0111234 BA001  [R1L1]"});
    // Model 21 counts three line digits.
    EXPECT_EQ(Parse("01234[#5678|NBA001]" + DC4, {}, 21), std::vector<std::string>{"05678 BA001  [R0L1]"});
}

TEST(SiaBlock, MalformedBlocksEndWithoutRunningOn) {
    // A "," before the first "|" is never reached by the list walk.
    EXPECT_EQ(Parse("0,1[#1234|NBA001]" + DC4), std::vector<std::string>{"01234 BA001  [R,L1]"});
    EXPECT_TRUE(Parse("011[#1234|N]" + DC4).empty());
    EXPECT_TRUE(Parse("").empty());
    EXPECT_TRUE(Parse("011[#1234|NBA001").empty()); // no "]", no terminator: no item ends
}

TEST(SiaBlock, AtMostThirtyOneItems) {
    std::string mods, tag = "  [R1L1]";
    for (int i = 1; i <= 30; ++i) {
        mods += "id" + std::to_string(i) + "/";
        tag += "[id" + std::to_string(i) + "]";
    }
    EXPECT_EQ(Parse("011[#1234|N" + mods + "BA001]" + DC4), std::vector<std::string>{"01234 BA001" + tag});
    EXPECT_TRUE(Parse("011[#1234|N" + mods + "id31/BA001]" + DC4).empty());
}

TEST(SiaBlock, VocalModeTextComesFromTheInstalledSource) {
    SetVocalModeTextSource([] { return std::string("Mode vocal pour "); });
    auto lines = Parse("011[#1234|L20]" + DC4);
    SetVocalModeTextSource(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"01234 " + FD + " Mode vocal pour 20 sec  [R1L1]"});
}

} // namespace
} // namespace korv
