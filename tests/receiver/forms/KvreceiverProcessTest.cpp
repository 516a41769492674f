// kvreceiver as the station runs it: a process with its window (offscreen) on a data folder whose
// port map puts COM1..COM4 on pseudo-terminals, with kvpeer playing a receiver of a different model
// on each. Every frame is acknowledged with its model's character, every event stored and waiting
// for an operator, as korvstore's stack shows; SIGTERM ends the program as closing its window does.
#include "receiver/core/PortSetupFiles.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/PeerSummary.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace korv {
namespace {

namespace fs = std::filesystem;

struct Receiver {
    int model;
    const char* ack;                 // as kvpeer takes it
    std::vector<std::string> frames; // in kvpeer's escapes, each with its terminator
    std::vector<std::string> lines;  // the event lines they give
};

const Receiver kReceivers[] = {
    {1, "\\x06", {"12:34  05/06  11 1234 E13\\r", "12:34  05/06  11 2040 E13\\r"}, {"01234 E13", "02040 E13"}},
    {7,
     "\\x06",
     {"501118 1234E13001005\\x14", "501118 2040E13001005\\x14"},
     {"01234 E130005  [ri01]", "02040 E130005  [ri01]"}},
    {13,
     "\\x06",
     {"0012  1234 x5...........B1234567\\x04", "0012  2040 x5...........B1234567\\x04"},
     {"1234 B5", "2040 B5"}},
    {16,
     "A",
     {"Gx3101234E130010052xxxxABxxxx\\r", "Gx3102040E130010052xxxxABxxxx\\r"},
     {"001234 E130005  [ri01]", "002040 E130005  [ri01]"}},
};

class KvreceiverProcessTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        station_ = root_ + "/station";
        fs::create_directories(station_);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }
    std::string station_;
};

TEST_F(KvreceiverProcessTest, FourReceiversAreAcknowledgedAndTheirEventsWait) {
    // The watch stays quiet, so only the frames make events.
    TCompanyConfig config;
    config.AutoLateCheck = 0;
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());

    std::vector<std::unique_ptr<test::ChildProgram>> peers;
    std::string portmap;
    TPortSetups setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    for (size_t i = 0; i < std::size(kReceivers); ++i) {
        const Receiver& r = kReceivers[i];
        const std::string file = root_ + "/frames" + std::to_string(i + 1) + ".txt";
        std::ofstream out(file, std::ios::binary);
        for (const auto& f : r.frames)
            out << f << "\n";
        out.close();
        // A frame sent again after a late acknowledgement is stored twice, so the peer waits long
        // enough for any acknowledgement a loaded machine delays.
        auto peer = std::make_unique<test::ChildProgram>();
        ASSERT_TRUE(peer->Start(test::ToolPath("kvpeer"), {"receiver", file, "--terminator", "", "--ack", r.ack,
                                                           "--timeout", "10", "--retries", "4"}));
        auto device = peer->ReadLine(5000);
        ASSERT_TRUE(device.has_value()) << "kvpeer gave no line: " << peer->err();
        portmap += "COM" + std::to_string(i + 1) + "=" + *device + "\n";
        setups[i].ReceiverModel = static_cast<uint8_t>(r.model);
        peers.push_back(std::move(peer));
    }
    std::ofstream(station_ + "/portmap.txt") << portmap;
    ASSERT_TRUE(WritePortSetups(setups).ok());

    test::ChildProgram receiver;
    ASSERT_TRUE(receiver.Start(std::string(KORV_RECEIVER_DIR) + "/kvreceiver", {"--data-root", root_}));
    for (size_t i = 0; i < peers.size(); ++i) {
        const int rc = peers[i]->Finish(120000);
        const std::string out = peers[i]->out();
        EXPECT_EQ(rc, 0) << "COM" << i + 1 << ":\n" << out << peers[i]->err() << "\nkvreceiver:\n" << receiver.err();
        // The first send only synchronises the port and goes again. What must hold: every frame
        // acknowledged, none lost.
        const auto summary = test::ParsePeerSummary(out);
        ASSERT_TRUE(summary.has_value()) << "COM" << i + 1 << ":\n" << out;
        EXPECT_EQ(summary->sent, 2) << out;
        EXPECT_EQ(summary->acknowledged, summary->sent) << "COM" << i + 1 << ":\n" << out;
        EXPECT_EQ(summary->lost, 0) << "COM" << i + 1 << ":\n" << out;
        EXPECT_GE(summary->retried, 1) << "the synchronising first send goes again; COM" << i + 1 << ":\n" << out;
    }
    ASSERT_TRUE(receiver.Signal(SIGTERM));
    EXPECT_EQ(receiver.Finish(10000), 0) << receiver.err();
    std::string kept;
    EXPECT_TRUE(ReadShownPort(&kept).ok()) << "the window was closed, not cut off";

    // Every line's event stored once, in whatever month its receiver stamped it.
    std::multiset<std::string> want, got;
    for (const Receiver& r : kReceivers)
        for (const auto& l : r.lines)
            want.insert(l);
    for (const auto& entry : fs::directory_iterator(root_ + "/KORV")) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 10 || name.substr(6) != ".EVT")
            continue;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(name.substr(0, 6), e, n); ++n) {
            // An unknown account's event: the line in brackets (cut with the text), then the word for it.
            const std::string text = e.text.str();
            std::string line = text;
            for (const auto& l : want)
                if (text.rfind(("[" + l + "]").substr(0, kEventTextCapacity), 0) == 0)
                    line = l;
            got.insert(line);
        }
    }
    EXPECT_EQ(got, want);

    // korvstore shows them waiting: one stack line each.
    const test::RunResult stack = Korvstore({"stack"});
    ASSERT_EQ(stack.exitCode, 0) << stack.err;
    std::istringstream lines(stack.out);
    int waiting = 0;
    for (std::string line; std::getline(lines, line);)
        waiting += line.empty() ? 0 : 1;
    EXPECT_EQ(waiting, static_cast<int>(want.size())) << stack.out;
}

} // namespace
} // namespace korv
