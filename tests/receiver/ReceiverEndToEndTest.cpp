// The receiver end to end over pseudo-terminals: sixteen kvpeer receivers, each a different model
// sending frames of its decoder's test tables paced at 9600 baud, and kvreceive serving all of them
// at once on one data folder. Every frame is acknowledged, every event stored once and waiting in
// the stack, and the raw frame log holds every frame.
#include "platform/Paths.h"
#include "receiver/DecodeStep.h"
#include "receiver/DecoderSteps.h"
#include "receiver/ReceiverModels.h"
#include "receiver/core/PortSetupFiles.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/intake/EventIntake.h"
#include "store/text/LangueTable.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/Intake.h"
#include "tests/util/PeerSummary.h"
#include "tests/util/SeedFrames.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace korv {
namespace {

namespace fs = std::filesystem;

constexpr int kFramesPerPort = 3;
constexpr size_t kMostLinesPerPort = 8;

std::string TablesDir() {
    return KORV_RECEIVER_TESTS_DIR;
}

// A frame as a line of a kvpeer frame file.
std::string Escaped(const std::string& frame) {
    std::string out;
    for (size_t i = 0; i < frame.size(); ++i) {
        const auto c = static_cast<unsigned char>(frame[i]);
        if (c < 0x20 || c >= 0x7F || c == '\\' || (i == 0 && c == '#')) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// What the stored event of an unknown account begins with: the line in brackets, cut with the text,
// without its control bytes.
std::string EventKey(const std::string& line) {
    std::string key = ("[" + line + "]").substr(0, kEventTextCapacity);
    std::erase_if(key, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; });
    return key;
}

struct PortPlan {
    int model = 0;
    std::vector<std::string> frames;
    std::vector<std::string> lines; // the event lines they give, in order
};

// Frames of the model's tables that end at their one terminator and give event lines, decoded in
// order on one port as the receiver will.
PortPlan PlanFor(int model, const std::vector<std::string>& seeds) {
    PortPlan plan;
    plan.model = model;
    TReceiverPortSetup setup;
    setup.ReceiverModel = static_cast<uint8_t>(model);
    TReceiverPortState state;
    ResetPortState(state);
    SetPortFraming(state, model);
    state.Synchronised = true;
    const char term = static_cast<char>(state.Terminator);
    for (const auto& seed : seeds) {
        if (static_cast<int>(plan.frames.size()) == kFramesPerPort)
            break;
        const std::string f = fuzz::FrameForModel(seed, model);
        if (std::count(f.begin(), f.end(), term) != 1 || !fuzz::DecodesToLines(f, model))
            continue;
        TReceiverPortState trial = state;
        for (char c : f)
            StoreReceivedCharacter(trial, static_cast<uint8_t>(c));
        trial.FramesPending = 1;
        const std::string out = DecodeFrame(trial, setup).output.Str();
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t cr; (cr = out.find('\r', start)) != std::string::npos; start = cr + 1)
            lines.push_back(out.substr(start, cr - start));
        if (lines.empty() || plan.lines.size() + lines.size() > kMostLinesPerPort)
            continue;
        state = trial;
        plan.frames.push_back(f);
        plan.lines.insert(plan.lines.end(), lines.begin(), lines.end());
    }
    return plan;
}

class ReceiverEndToEndTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        station_ = root_ + "/station";
        fs::create_directories(station_);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        LoadLangueAng();
    }
    void TearDown() override {
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }
    std::string station_;
};

TEST_F(ReceiverEndToEndTest, SixteenPortsAtOnceLoseAndDoubleNothing) {
    const std::vector<std::string> seeds = fuzz::LoadSeedFrames(TablesDir());
    std::vector<PortPlan> plans;
    for (int model : fuzz::ModelsWithDecoders()) {
        PortPlan p = PlanFor(model, seeds);
        if (static_cast<int>(p.frames.size()) == kFramesPerPort)
            plans.push_back(std::move(p));
        if (plans.size() == kReceiverPortCount)
            break;
    }
    ASSERT_EQ(plans.size(), static_cast<size_t>(kReceiverPortCount)) << "models with enough table frames";

    // The watch stays off, so only the frames make events; the month exists before the first frame.
    test::IntakeHarness intake;
    intake.config.AutoLateCheck = 0;
    ASSERT_TRUE(WriteCompanyConfig(intake.config, kCompanyFile, true).ok());
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    InjectEvents(intake.context, today, now, "0000 START\r");

    // One kvpeer a port; each prints its pseudo-terminal first. A frame sent again after a late
    // acknowledgement is stored twice (the line cannot tell), so the peers wait long enough for any
    // acknowledgement a loaded machine delays: only the unanswered synchronising first send goes
    // again, after its own short time-out.
    std::vector<std::unique_ptr<test::ChildProgram>> peers;
    std::string portmap;
    TPortSetups setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    for (size_t i = 0; i < plans.size(); ++i) {
        const PortPlan& p = plans[i];
        const TReceiverModel* info = ReceiverModelInfo(p.model);
        std::string file;
        for (const auto& f : p.frames)
            file += Escaped(f) + "\n";
        const std::string path = root_ + "/frames" + std::to_string(i + 1) + ".txt";
        std::ofstream(path, std::ios::binary) << file;
        char ack[8];
        std::snprintf(ack, sizeof ack, "\\x%02X", info->AckChar);
        auto peer = std::make_unique<test::ChildProgram>();
        ASSERT_TRUE(
            peer->Start(test::ToolPath("kvpeer"), {"receiver", path, "--baud", "9600", "--terminator", "", "--ack", ack,
                                                   "--timeout", "10", "--first-timeout", "1", "--retries", "4"}));
        auto device = peer->ReadLine(5000);
        ASSERT_TRUE(device.has_value()) << "kvpeer gave no line: " << peer->err();
        portmap += "COM" + std::to_string(i + 1) + "=" + *device + "\n";
        setups[i].ReceiverModel = static_cast<uint8_t>(p.model);
        setups[i].BaudIndex = 7; // 9600
        peers.push_back(std::move(peer));
    }
    std::ofstream(station_ + "/portmap.txt") << portmap;
    ASSERT_TRUE(WritePortSetups(setups).ok());

    test::ChildProgram receiver;
    ASSERT_TRUE(receiver.Start(test::ToolPath("kvreceive"), {"--data-root", root_, "--until-closed"}));

    for (size_t i = 0; i < peers.size(); ++i) {
        const int rc = peers[i]->Finish(120000);
        const std::string out = peers[i]->out();
        EXPECT_EQ(rc, 0) << "COM" << i + 1 << " model " << plans[i].model << ":\n" << out << peers[i]->err();
        // The first send only synchronises the port and goes again. What must hold: every frame
        // acknowledged, none lost.
        const auto summary = test::ParsePeerSummary(out);
        ASSERT_TRUE(summary.has_value()) << "COM" << i + 1 << ":\n" << out;
        EXPECT_EQ(summary->sent, 3) << out;
        EXPECT_EQ(summary->acknowledged, summary->sent) << "COM" << i + 1 << ":\n" << out;
        EXPECT_EQ(summary->lost, 0) << "COM" << i + 1 << ":\n" << out;
        EXPECT_GE(summary->retried, 1) << "the synchronising first send goes again; COM" << i + 1 << ":\n" << out;
    }
    const int rc = receiver.Finish(20000);
    ASSERT_EQ(rc, 0) << receiver.out() << receiver.err();
    for (size_t i = 0; i < plans.size(); ++i) {
        const std::string want = "COM" + std::to_string(i + 1) + " model " + std::to_string(plans[i].model) +
                                 " frames 3 acknowledged 3 failures 0";
        EXPECT_NE(receiver.out().find(want), std::string::npos) << want << "\n" << receiver.out();
    }

    // Every line's event stored once, in whatever month its receiver stamped it.
    std::map<std::string, int> want, got, lost;
    want[EventKey("0000 START")] = 1;
    for (const auto& p : plans)
        for (const auto& l : p.lines)
            ++want[EventKey(l)];
    int events = 0;
    for (const auto& entry : fs::directory_iterator(root_ + "/KORV")) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 10 || name.substr(6) != ".EVT")
            continue;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(name.substr(0, 6), e, n); ++n, ++events) {
            // The event of an unknown account: the line in brackets, then the word for it.
            const std::string text = e.text.str();
            std::string key = text;
            for (const auto& [k, count] : want)
                if (text.rfind(k, 0) == 0 && (key == text || k.size() > key.size()))
                    key = k;
            // A peer that ended took its line away: the loss is told, once a port at most.
            if (text.starts_with("[0000 ACOM"))
                ++lost[text];
            else
                ++got[key];
        }
    }
    EXPECT_EQ(got, want);
    for (const auto& [text, count] : lost)
        EXPECT_EQ(count, 1) << text;

    TEventStack stack;
    ASSERT_TRUE(ReadEventStack(stack));
    int stacked = static_cast<int>(stack.kept.size());
    for (const auto& e : stack.entries)
        stacked += e.eventNumber >= 0 ? 1 : 0;
    EXPECT_EQ(stacked, events) << "every event waits for an operator";

    // The raw frame log of today's month holds every frame as received (a decoder that takes its
    // frame a line at a time, up to each NUL, logs each line).
    std::ifstream in(RawFrameLogPath(), std::ios::binary);
    std::ostringstream log;
    log << in.rdbuf();
    for (const auto& p : plans)
        for (const auto& f : p.frames) {
            std::vector<std::string> pieces{f};
            if (p.model == 9) {
                pieces.clear();
                for (size_t start = 0, nul; start < f.size(); start = nul + 1) {
                    nul = std::min(f.find('\0', start), f.size() - 1);
                    pieces.push_back(f.substr(start, nul + 1 - start));
                }
            }
            for (const auto& piece : pieces)
                EXPECT_NE(log.str().find(piece + "\r\n"), std::string::npos)
                    << "model " << p.model << " frame " << Escaped(f) << " piece " << Escaped(piece);
        }
}

} // namespace
} // namespace korv
