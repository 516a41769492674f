// kvdecode as a user runs it: raw receiver bytes on standard input, decoded lines out.
#include "receiver/ReceiverModels.h"
#include "tests/data/DecoderFrames.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korv {
namespace {

namespace frames = test::frames;

// Feeds raw receiver bytes to kvdecode in a process of its own and checks the exit code, the exact
// output and, in one test, the event log. The Kvdecode helper adds a fixed --now, which stamps
// frames that carry no time and also decides the month folder of the log. Exit code 0 means the
// input was decoded, 1 a model without a decoder, 2 bad arguments. This terminator ends each
// complete frame in the inputs, and it must stay defined above kFrames, which is built from it
// during start-up.
const std::string KvdecodeDC4 = "\x14";
// A Contact ID frame, a type 1 frame with partition 3, a SIA block and a heartbeat.
const std::string kFrames = frames::kSurgardContactId + KvdecodeDC4 + frames::kSurgardType1Partition3 + KvdecodeDC4 +
                            frames::kSurgardSiaBlock + KvdecodeDC4 + frames::kSurgardHeartbeat + KvdecodeDC4;

class KvdecodeTest : public test::TempDataRoot {
protected:
    // The arguments are taken by value because --now is appended to them. It comes last, so in the
    // bad-argument case of a bare --model the next word is --now, not the end of the list.
    test::RunResult Kvdecode(std::vector<std::string> args, const std::string& input) {
        args.push_back("--now");
        args.push_back("2006-12-15T10:20:30");
        return test::RunProgram(test::ToolPath("kvdecode"), args, {"KORV_DATA_ROOT=" + root_}, input);
    }
};

TEST_F(KvdecodeTest, SurgardFramesThroughEachFamilyModel) {
    const std::string head = " date 2006/12/15 time 10:20:30\n";
    // The heartbeat, fourth in kFrames, prints nothing for these models. A frame without lines
    // still uses up its number: model 18 prints nothing for the first frame, and its output starts
    // at frame 2.
    const std::string surgard = "frame 1" + head + "line 01234 E130005  [ri01]\n" + //
                                "frame 2" + head + "line 01234 E13  [ri3]\n" +      //
                                "frame 3" + head + "line 01234 BA001  [R1L1]\n";
    struct Case {
        int model;
        std::string want;
    } cases[] = {
        {7, surgard},
        {5, surgard},
        {6, surgard},
        // The mlr2000 takes two more line digits from columns 4-5 of non-SIA frames and three
        // from a SIA prefix.
        {21, "frame 1" + head + "line 034E1 30015  [ri00]\n" + //
                 "frame 2" + head + "line 01234 E13 3\n" +     //
                 "frame 3" + head + "line 034 BA001  [R1L1]\n"},
        // The 6600 knows no type 5 and keeps the partition digit in the code.
        {18, "frame 2" + head + "line 01234 E133\n" + //
                 "frame 3" + head + "line 01234 BA001  [R1L1]\n"},
    };
    for (const auto& c : cases) {
        auto r = Kvdecode({"--model", std::to_string(c.model)}, kFrames);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.want) << "model " << c.model;
    }
}

// The account is the prefix, the receiver and line digits, then the number: A, 011 and 1234 give
// A0111234. Compressing turns the E130005 of the test above into A005. Unprintable bytes come out
// as \x and two hex digits, both in the extra text and in a line.
TEST_F(KvdecodeTest, SetupOptionsAndEscapes) {
    auto r = Kvdecode(
        {"--model", "7", "--prefix", "A", "--keep-receiver-digits", "--keep-line-digits", "--compress-contact-id"},
        frames::kSurgardContactId + KvdecodeDC4 + "1011   1234 E13 3{AB\x01}" + KvdecodeDC4 + "S011[#1234|L20]" +
            KvdecodeDC4);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "frame 1 date 2006/12/15 time 10:20:30\nline A0111234 A005  [ri01]\n"
                     "frame 2 date 2006/12/15 time 10:20:30\nline A0111234 E13  [ri3]\nextra  {AB\\x01}\n"
                     "frame 3 date 2006/12/15 time 10:20:30\nline A0111234 \\xFD Vocal mode for 20 sec  [R1L1]\n");
}

// The frame's own stamp wins over --now and is read day first, so 06/05/98 becomes 1998/05/06, a
// Wednesday, day 3. The second frame yields no lines and gets no entry in the list.
TEST_F(KvdecodeTest, JsonListsFramesWithTheirStamp) {
    auto r = Kvdecode({"--model", "7", "--json"},
                      "1011   1234 E13 3   12:34:56 06/05/98" + KvdecodeDC4 + "1011  @" + KvdecodeDC4);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"model\":7,\"frames\":[{\"frame\":1,\"date\":\"1998/05/06\",\"dayOfWeek\":3,"
                     "\"time\":\"12:34:56\",\"lines\":[\"01234 E13  [ri3]\"],\"extra\":\"\"}]}\n");
}

TEST_F(KvdecodeTest, IncompleteLastFrameIsNotDecodedAndFramesAreLogged) {
    std::filesystem::create_directories(root_ + "/KORV/200612.EVT");
    // The tail 7011 1234 has no terminator, so it is neither printed nor logged, and the exit code
    // is still 0. The log keeps the finished frame with its terminator and adds CR LF.
    auto r = Kvdecode({"--model", "7"}, frames::kSurgardType7 + KvdecodeDC4 + "7011 1234");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "frame 1 date 2006/12/15 time 10:20:30\nline 01234 E13001\n");
    EXPECT_EQ(ReadDataFile("200612.EVT/EVENT.TXT"), frames::kSurgardType7 + KvdecodeDC4 + "\r\n");
}

TEST_F(KvdecodeTest, RefusesModelsWithoutDecoderAndBadArguments) {
    // Follows the model table, so models whose decoders are added later are accepted.
    for (int model = 0; model <= kReceiverModelCount; ++model) {
        auto r = Kvdecode({"--model", std::to_string(model)}, "x\r");
        // Output stays empty either way, since x gives no event line even where the model has a
        // decoder.
        EXPECT_EQ(r.exitCode, ReceiverDecoder(model) ? 0 : 1) << model;
        EXPECT_EQ(r.out, "") << model;
    }
    // Model 0 must stay without a decoder, so that the loop above meets exit code 1 at least once
    // even when every real model has one.
    EXPECT_EQ(ReceiverDecoder(0), nullptr);
    // Model 22 lies past the table and counts as a bad argument, unlike model 0, which is refused
    // with 1. Prefix G and an empty prefix are refused, while A is accepted in the setup test.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{},
                                                                               {"--model"},
                                                                               {"--model", "22"},
                                                                               {"--model", "x"},
                                                                               {"--model", "7", "--prefix", "G"},
                                                                               {"--model", "7", "--prefix", ""},
                                                                               {"--model", "7", "--bogus"}}) {
        EXPECT_EQ(Kvdecode(args, "").exitCode, 2) << testing::PrintToString(args);
    }
}

} // namespace
} // namespace korv
