// kvdecode with the models of the line decoders (9 to 17 and 20), and with every model 1 to 21 on a
// frame of its own decoder tables.
#include "receiver/ReceiverModels.h"
#include "tests/util/SeedFrames.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korv {
namespace {

using namespace std::string_literals;

// Runs the kvdecode program once per model and checks what it prints for a frame that model should
// understand. The first test compares the whole output for ten hand-written frames. The second
// walks the model numbers up to kReceiverModelCount with frames found by a search, so it asks only
// for one event line. Both go through the Kvdecode helper, whose fixed --now keeps the printed
// stamps constant.
class KvdecodeLineModelsTest : public test::TempDataRoot {
protected:
    test::RunResult Kvdecode(int model, const std::string& input) {
        return test::RunProgram(test::ToolPath("kvdecode"),
                                {"--model", std::to_string(model), "--now", "2006-12-15T10:20:30"},
                                {"KORV_DATA_ROOT=" + root_}, input);
    }
};

TEST_F(KvdecodeLineModelsTest, EachLineModelPrintsItsLines) {
    const std::string now = " date 2006/12/15 time 10:20:30\n";
    // The s suffix on model 9's input keeps its embedded NULs; a plain literal would end at the
    // first one. Model 12's \x02 stands in its own literal because a hex escape would swallow the
    // digits after it. Model 16 is the one frame here with its own stamp: 241299235959 reads as
    // day, month, two-digit year and time, giving 1999/12/24 23:59:59 instead of the --now value.
    struct Case {
        int model;
        std::string input;
        std::string want;
    } cases[] = {
        {9, "QUICK ALERT REPORT\r\n\0ACCOUNT 1234 LINE 2\r\n\0CODE BA ZONE/ 005\r\n\0\x04"s,
         "frame 1" + now + "line 01234 BA005\n"},
        {10, "A0 1012345E13\r", "frame 1" + now + "line 0345 E13\n"},
        {11, "121506\"1020 \"1\"1234\"E0113001005\"OPEN\"\r",
         "frame 1" + now + "line 1234 E130005  [ri01]\nline 1234 OPEN\n"},
        {12,
         "\x02"
         "121506\"1020\"RC01\"SK95\"ac power\"\r",
         "frame 1" + now + "line 00000 AC POWER\n"},
        {13, "0012  1234 x5...........B1234567\x04", "frame 1" + now + "line 1234 B5\n"},
        {14, "1234E130\r", "frame 1" + now + "line 1234 E130\n"},
        {15, "1 01234 E130\r\n\x04", "frame 1" + now + "line 01234 E130\n"},
        {16, "011234E1xxxx241299235959x\r", "frame 1 date 1999/12/24 time 23:59:59\nline 1234 E1\n"},
        {17, "12 1234 TEST@\r", "frame 1" + now + "line 01234 TEST\n"},
        {20, "1234E1\x14", "frame 1" + now + "line 1234 E1\n"},
    };
    for (const auto& c : cases) {
        auto r = Kvdecode(c.model, c.input);
        EXPECT_EQ(r.exitCode, 0) << c.model << " " << r.err;
        EXPECT_EQ(r.out, c.want) << "model " << c.model;
    }
}

TEST_F(KvdecodeLineModelsTest, EveryModelDecodesAFrameOfItsTables) {
    // The source folder named by the build, not __FILE__, which a compiler cache may make relative.
    const std::vector<std::string> seeds = fuzz::LoadSeedFrames(KORV_RECEIVER_TESTS_DIR);
    for (int model = 1; model <= kReceiverModelCount; ++model) {
        ASSERT_NE(ReceiverDecoder(model), nullptr) << "model " << model << " has no decoder";
        std::string frame;
        for (const auto& s : seeds) {
            frame = fuzz::FrameForModel(s, model);
            if (fuzz::DecodesToLines(frame, model))
                break;
            // Clearing a seed that gave no line makes an empty frame after the loop mean that no
            // seed worked.
            frame.clear();
        }
        ASSERT_FALSE(frame.empty()) << "no frame of the tables gives model " << model << " an event line";
        auto r = Kvdecode(model, frame);
        EXPECT_EQ(r.exitCode, 0) << model << " " << r.err;
        EXPECT_NE(r.out.find("\nline "), std::string::npos) << "model " << model << ": " << r.out;
    }
}

} // namespace
} // namespace korv
