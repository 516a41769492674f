// kvpeer on its own pseudo-terminal, with this test on the program's side of the line.
#include "platform/SerialLine.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korv::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

class KvpeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("kvpeer");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { test::RemoveTree(dir_); }

    std::string WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
        return dir_ + "/" + name;
    }
    std::string ReadFile(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Starts kvpeer and opens the line it names on its first output line.
    static void StartPeer(test::ChildProgram& peer, const std::vector<std::string>& args, SerialLine* line,
                          uint32_t baud = 1200) {
        ASSERT_TRUE(peer.Start(test::ToolPath("kvpeer"), args));
        auto path = peer.ReadLine(5000);
        ASSERT_TRUE(path) << peer.err();
        SerialSettings settings;
        settings.baud = baud;
        Status s = line->Open(*path, settings, nullptr);
        ASSERT_TRUE(s.ok()) << s.ToString();
    }

    std::string dir_;
};

struct ReceivedFrame {
    std::string bytes;
    int pieces = 0; // reads it came in: one for a frame written whole
};

// Reads frames up to `terminator` until `count` came or `timeoutMs` passed; `answer` is called on
// each frame as it completes.
template <typename Answer>
std::vector<ReceivedFrame> ReceiveFrames(SerialLine& line, size_t count, char terminator, int timeoutMs,
                                         Answer answer) {
    std::vector<ReceivedFrame> frames;
    ReceivedFrame current;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (frames.size() < count && SteadyClock::now() < deadline) {
        SerialInput in;
        if (!line.ReadWait(10, &in).ok())
            break;
        bool counted = false;
        for (char c : in.bytes) {
            if (!counted) {
                ++current.pieces;
                counted = true;
            }
            if (c != terminator) {
                current.bytes.push_back(c);
                continue;
            }
            frames.push_back(current);
            answer(frames.back());
            current = ReceivedFrame();
            counted = false;
        }
    }
    return frames;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Frames arrive at the pace of the baud rate, a byte at a time; each acknowledgement is timed from
// the end of its frame.
TEST_F(KvpeerTest, ReceiverFramesArrivePacedAndAcknowledgementsAreTimed) {
    const std::vector<std::string> frames = {"5012 18 1131 01 001", "[#1234|NBA01]\x14", "01 E130 0102 003"};
    const std::string file = WriteFile("frames.txt", "# three frames\n5012 18 1131 01 001\n\n"
                                                     "[#1234|NBA01]\\x14\n01 E130 0102 003\n");
    for (uint32_t baud : {1200u, 9600u}) {
        SCOPED_TRACE(baud);
        test::ChildProgram peer;
        SerialLine line;
        // A time-out no busy machine reaches, so that no frame goes again.
        StartPeer(peer, {"receiver", file, "--baud", std::to_string(baud), "--timeout", "10"}, &line, baud);
        auto got = ReceiveFrames(line, frames.size(), '\r', 10000,
                                 [&](const ReceivedFrame&) { ASSERT_TRUE(line.Write("\x06", 1000).ok()); });
        ASSERT_EQ(got.size(), frames.size());
        int pieces = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(got[i].bytes, frames[i]) << i;
            pieces += got[i].pieces;
        }
        // A frame written whole is read whole; paced bytes come apart, if not every frame then
        // some, however late this side reads.
        if (baud == 1200) {
            EXPECT_GT(pieces, static_cast<int>(frames.size())) << "frames sent whole, not a byte at a time";
        }
        ASSERT_EQ(peer.Finish(10000), 0) << peer.err();
        const auto lines = Lines(peer.out());
        ASSERT_EQ(lines.size(), 4u) << peer.out();
        double ms[3] = {};
        long long wall[3] = {};
        for (int n = 1; n <= 3; ++n) {
            const std::string format = "frame " + std::to_string(n) + " acknowledged in %lf ms at %lld";
            const std::string& text = lines[static_cast<size_t>(n - 1)];
            ASSERT_EQ(std::sscanf(text.c_str(), format.c_str(), &ms[n - 1], &wall[n - 1]), 2) << text;
            EXPECT_GE(ms[n - 1], 0) << n; // printed to a tenth: a quick reply reads 0.0
        }
        // Timed from its frame, which went after the acknowledgement before it: from the start, a
        // frame's time would hold the whole time since the one before.
        for (int n = 2; n <= 3; ++n)
            EXPECT_LE(ms[n - 1], static_cast<double>(wall[n - 1] - wall[n - 2]) + 1) << n;
        EXPECT_EQ(lines[3].rfind("sent 3 acknowledged 3 retried 0 lost 0 p50 ", 0), 0u) << lines[3];
    }
}

// A frame that gets no acknowledgement is sent again after each time-out, then counted lost; the
// acknowledgement is the model's byte given as an option, and other bytes do not count.
TEST_F(KvpeerTest, ReceiverRetriesThenLosesAnUnacknowledgedFrame) {
    const std::string file = WriteFile("frames.txt", "A1\nB2\nC3\n");
    test::ChildProgram peer;
    SerialLine line;
    StartPeer(peer,
              {"receiver", file, "--baud", "9600", "--ack", "A", "--terminator", "\\x04", "--timeout", "0.3",
               "--retries", "2"},
              &line, 9600);
    auto got = ReceiveFrames(line, 5, '\x04', 10000, [&](const ReceivedFrame& f) {
        ASSERT_TRUE(line.Write(f.bytes == "B2" ? "\x06" : "A", 1000).ok());
    });
    std::vector<std::string> bytes;
    for (const auto& f : got)
        bytes.push_back(f.bytes);
    EXPECT_EQ(bytes, (std::vector<std::string>{"A1", "B2", "B2", "B2", "C3"}));
    EXPECT_EQ(peer.Finish(10000), 1) << peer.err();
    const auto lines = Lines(peer.out());
    ASSERT_EQ(lines.size(), 6u) << peer.out();
    EXPECT_EQ(lines[0].rfind("frame 1 acknowledged in ", 0), 0u);
    EXPECT_EQ(lines[1], "frame 2 retry 1");
    EXPECT_EQ(lines[2], "frame 2 retry 2");
    EXPECT_EQ(lines[3], "frame 2 lost");
    EXPECT_EQ(lines[4].rfind("frame 3 acknowledged in ", 0), 0u);
    EXPECT_EQ(lines[5].rfind("sent 3 acknowledged 2 retried 2 lost 1 p50 ", 0), 0u) << lines[5];
}

// The acknowledgement of a frame's first copy comes after the time-out, and the resent copy is
// acknowledged too: that second acknowledgement belongs to the frame, not to the next one.
TEST_F(KvpeerTest, ReceiverTakesNoLateAcknowledgementForTheNextFrame) {
    const std::string file = WriteFile("frames.txt", "A1\nB2\n");
    test::ChildProgram peer;
    SerialLine line;
    StartPeer(peer, {"receiver", file, "--baud", "9600", "--timeout", "1", "--retries", "1"}, &line, 9600);
    int copiesOfA1 = 0;
    auto got = ReceiveFrames(line, 4, '\r', 15000, [&](const ReceivedFrame& f) {
        if (f.bytes != "A1")
            return; // B2 is never acknowledged
        // The first copy is answered once the copy after it has come: late, then the copy's own.
        if (++copiesOfA1 == 1)
            return;
        for (int answers = copiesOfA1 == 2 ? 2 : 1; answers > 0; --answers)
            ASSERT_TRUE(line.Write("\x06", 1000).ok());
    });
    std::vector<std::string> bytes;
    for (const auto& f : got)
        bytes.push_back(f.bytes);
    EXPECT_EQ(bytes, (std::vector<std::string>{"A1", "A1", "B2", "B2"}));
    EXPECT_EQ(peer.Finish(10000), 1) << peer.err();
    const auto lines = Lines(peer.out());
    ASSERT_EQ(lines.size(), 5u) << peer.out();
    EXPECT_EQ(lines[0], "frame 1 retry 1");
    EXPECT_EQ(lines[1].rfind("frame 1 acknowledged in ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "frame 2 retry 1");
    EXPECT_EQ(lines[3], "frame 2 lost");
}

// The very first send, which a receiver takes only to synchronise, goes again after --first-timeout;
// the sends after it wait --timeout, here longer than any test waits: the copy is acknowledged.
TEST_F(KvpeerTest, ReceiverWaitsTheFirstTimeoutOnlyAfterTheVeryFirstSend) {
    const std::string file = WriteFile("frames.txt", "A1\n");
    test::ChildProgram peer;
    SerialLine line;
    StartPeer(peer,
              {"receiver", file, "--baud", "9600", "--timeout", "3600", "--first-timeout", "0.1", "--retries", "1"},
              &line, 9600);
    int copies = 0;
    auto got = ReceiveFrames(line, 2, '\r', 15000, [&](const ReceivedFrame&) {
        // The first, never answered, went again after its own short time-out.
        if (++copies == 2) {
            ASSERT_TRUE(line.Write("\x06", 1000).ok());
        }
    });
    ASSERT_EQ(got.size(), 2u) << "no copy after the first time-out";
    EXPECT_EQ(got[0].bytes, "A1");
    EXPECT_EQ(got[1].bytes, "A1");
    EXPECT_EQ(peer.Finish(10000), 0) << peer.err();
    const auto lines = Lines(peer.out());
    ASSERT_EQ(lines.size(), 3u) << peer.out();
    EXPECT_EQ(lines[0], "frame 1 retry 1");
    EXPECT_EQ(lines[1].rfind("frame 1 acknowledged in ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("sent 1 acknowledged 1 retried 1 lost 0 ", 0), 0u) << lines[2];
}

// A program that opens its line late gets the first frame once, not the copies sent meanwhile
// (the pseudo-terminal would keep them, a serial line would not): it synchronises on that copy and
// takes the one sent again after --first-timeout. That first copy is acknowledged by no one, so
// the next frame follows its acknowledgement at once, not after a wait for late ones (the
// --timeout here is longer than any test waits).
TEST_F(KvpeerTest, ReceiverSendsTheFirstFrameOnlyOnceTheProgramHasOpenedTheLine) {
    const std::string file = WriteFile("frames.txt", "A1\nB2\n");
    test::ChildProgram peer;
    ASSERT_TRUE(peer.Start(test::ToolPath("kvpeer"), {"receiver", file, "--baud", "9600", "--timeout", "3600",
                                                      "--first-timeout", "0.2", "--retries", "1"}));
    auto path = peer.ReadLine(5000);
    ASSERT_TRUE(path) << peer.err();
    // Opened once kvpeer waits for it, later than a copy could have gone had it not waited.
    const std::string waiting = "kvpeer: waiting for the program to open " + *path + "\n";
    ASSERT_TRUE(peer.WaitForError(waiting, 20000)) << peer.err();
    SerialLine line;
    SerialSettings settings;
    settings.baud = 9600;
    ASSERT_TRUE(line.Open(*path, settings, nullptr).ok());
    int copiesOfA1 = 0;
    auto got = ReceiveFrames(line, 3, '\r', 15000, [&](const ReceivedFrame& f) {
        if (f.bytes == "A1" && ++copiesOfA1 == 1)
            return; // the synchronising copy
        ASSERT_TRUE(line.Write("\x06", 1000).ok());
    });
    std::vector<std::string> bytes;
    for (const auto& f : got)
        bytes.push_back(f.bytes);
    ASSERT_EQ(bytes, (std::vector<std::string>{"A1", "A1", "B2"}));
    ASSERT_EQ(peer.Finish(10000), 0) << peer.err();
    const auto lines = Lines(peer.out());
    ASSERT_EQ(lines.size(), 4u) << peer.out();
    EXPECT_EQ(lines[0], "frame 1 retry 1");
    EXPECT_EQ(lines[3].rfind("sent 2 acknowledged 2 retried 1 lost 0 ", 0), 0u) << lines[3];
    EXPECT_EQ(peer.err(), waiting);
}

// Reads until `want` came in full or two seconds passed.
std::string ReadUntil(SerialLine& line, const std::string& want) {
    std::string got;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
    while (got.find(want) == std::string::npos && SteadyClock::now() < deadline) {
        SerialInput in;
        if (!line.ReadWait(20, &in).ok())
            break;
        got += in.bytes;
    }
    return got;
}

// A GSM modem's dialogue with an "OK" that arrives as "O" and, later, "K\r\n"; the transcript
// holds every byte of both directions in order, and the run ends when the program closes the line.
TEST_F(KvpeerTest, ModemFollowsItsScriptWithASplitReply) {
    const std::string script = WriteFile("gsm.txt", "# PDU-mode SMS\n"
                                                    "expect ATZE0Q0\n"
                                                    "reply 0 \\r\\nOK\\r\\n\n"
                                                    "expect AT+CMGF=0\n"
                                                    "reply 0 O\n"
                                                    "reply 300 K\\r\\n\n"
                                                    "expect AT+CMGS=*\n"
                                                    "reply 20 \\r\\n> \n"
                                                    "expect 0011*\n"
                                                    "reply 50 \\r\\n+CMGS: 7\\r\\n\\r\\nOK\\r\\n\n");
    test::ChildProgram peer;
    SerialLine line;
    // A linger longer than the run is let last: it ends on the close.
    StartPeer(peer, {"modem", script, "--transcript", dir_ + "/transcript.txt", "--linger", "600000"}, &line, 9600);
    const std::string pdu = "0011000B911326880736F40000A71AF4F29C0E6A97E7F3F0B90C1297E7F3F0B90C0A";

    ASSERT_TRUE(line.Write("ATZE0Q0\r", 1000).ok());
    EXPECT_EQ(ReadUntil(line, "OK\r\n"), "\r\nOK\r\n");
    ASSERT_TRUE(line.Write("AT+CMGF=0\r", 1000).ok());
    SerialInput first, second;
    ASSERT_TRUE(line.ReadWait(20000, &first).ok());
    EXPECT_EQ(first.bytes, "O");
    ASSERT_TRUE(line.ReadWait(20000, &second).ok());
    EXPECT_EQ(second.bytes, "K\r\n");
    ASSERT_TRUE(line.Write("AT+CMGS=23\r", 1000).ok());
    EXPECT_EQ(ReadUntil(line, "> "), "\r\n> ");
    ASSERT_TRUE(line.Write(pdu + "\x1a", 1000).ok());
    EXPECT_EQ(ReadUntil(line, "OK\r\n"), "\r\n+CMGS: 7\r\n\r\nOK\r\n");
    line.Close();

    EXPECT_EQ(peer.Finish(30000), 0) << "did not end on the close: " << peer.err();
    EXPECT_EQ(ReadFile("transcript.txt"), "> ATZE0Q0\\r\n"
                                          "< \\r\\nOK\\r\\n\n"
                                          "> AT+CMGF=0\\r\n"
                                          "< O\n"
                                          "< K\\r\\n\n"
                                          "> AT+CMGS=23\\r\n"
                                          "< \\r\\n> \n"
                                          "> " +
                                              pdu +
                                              "\\x1A\n"
                                              "< \\r\\n+CMGS: 7\\r\\n\\r\\nOK\\r\\n\n");
}

// A line the script does not expect gets no reply, is in the transcript and fails the run.
TEST_F(KvpeerTest, ModemRefusesALineItDoesNotExpect) {
    const std::string script = WriteFile("text.txt", "expect AT+CMGF=1\nreply 0 \\r\\nOK\\r\\n\n");
    test::ChildProgram peer;
    SerialLine line;
    StartPeer(peer, {"modem", script, "--linger", "1000"}, &line);
    ASSERT_TRUE(line.Write("AT+CMGF=0\r", 1000).ok());
    SerialInput in;
    ASSERT_TRUE(line.ReadWait(300, &in).ok());
    EXPECT_EQ(in.bytes, "");
    EXPECT_EQ(peer.Finish(10000), 1);
    EXPECT_NE(peer.err().find("step 1 expected 'AT+CMGF=1' but got 'AT+CMGF=0'"), std::string::npos) << peer.err();
    EXPECT_EQ(peer.out(), "> AT+CMGF=0\\r\n");
}

TEST_F(KvpeerTest, BadFilesAndOptionsAreNamed) {
    const std::string frames = WriteFile("frames.txt", "ok\nbad \\q escape\n");
    const std::string hex = WriteFile("hex.txt", "\\x4\n");
    const std::string reply = WriteFile("reply.txt", "reply 10 x\n");
    const std::string verb = WriteFile("verb.txt", "expect AT\nsend 0 OK\n");
    const std::string good = WriteFile("good.txt", "A1\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"receiver", frames}, frames + " line 2: unknown escape \\q"},
        {{"receiver", hex}, hex + " line 1: \\x needs two hex digits"},
        {{"receiver", dir_ + "/none.txt"}, dir_ + "/none.txt: No such file"},
        {{"modem", reply}, reply + " line 1: a reply before any expect"},
        {{"modem", verb}, verb + " line 2: 'send 0 OK' is neither"},
        {{"receiver", good, "--baud", "0"}, "--baud takes a rate"},
        {{"receiver", good, "--ack", ""}, "--ack: no bytes"},
        {{"receiver", good, "--timeout", "soon"}, "--timeout takes seconds"},
        {{"modem", good, "--retries", "2"}, "unknown option --retries for modem"},
        {{"receiver", good, "--device", dir_ + "/ttyNONE"}, dir_ + "/ttyNONE: no such device"},
        {{"dial", good}, "unknown mode 'dial'"},
    };
    for (const auto& c : cases) {
        test::ChildProgram program;
        ASSERT_TRUE(program.Start(test::ToolPath("kvpeer"), c.args));
        EXPECT_EQ(program.Finish(5000), 2) << c.message;
        EXPECT_NE(program.err().find(c.message), std::string::npos) << program.err();
        EXPECT_EQ(program.out(), "") << c.message;
    }
}

} // namespace
} // namespace korv::platform
