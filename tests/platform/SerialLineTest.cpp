// A serial line over a pseudo-terminal: the test is the peer on the master side.
#include "platform/SerialLine.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/TempDataRoot.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korv::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

bool AnyContains(const std::vector<std::string>& list, const std::string& part) {
    for (const auto& s : list)
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

std::string AllBytes() {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    return all;
}

// Reads until `count` bytes came or two seconds passed.
SerialInput ReadCount(SerialLine& line, size_t count) {
    SerialInput in;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
    while (in.bytes.size() < count && SteadyClock::now() < deadline)
        if (!line.ReadWait(50, &in).ok())
            break;
    return in;
}

// Runs `call` on a thread of its own; true when it returned within `timeoutMs`. Otherwise `release`
// is made to free it before it is joined.
bool ReturnsWithin(const std::function<void()>& call, int timeoutMs, const std::function<void()>& release) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread t([&] {
        call();
        done.set_value();
    });
    const bool inTime = returned.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    if (!inTime)
        release();
    t.join();
    return inTime;
}

// Runs the Qt event loop until `done` or `timeoutMs` passed.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (SteadyClock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class SerialLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "platform_tests";
            static char* argv[] = {arg0, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(peer_.Open(&error)) << error;
    }
    // Opens the line at 1200 8N1 and fails the test on a refusal.
    void OpenLine(SerialLine& line, const SerialSettings& settings = SerialSettings()) {
        Status s = line.Open(peer_.slavePath(), settings, nullptr);
        ASSERT_TRUE(s.ok()) << s.ToString();
    }

    test::PtyPeer peer_;
};

// Every byte value passes unchanged both ways: no CR/LF translation, no echo, no flow-control bytes
// eaten, and the 0xFF that error marking doubles comes back single and unmarked.
TEST_F(SerialLineTest, EveryByteBothWays) {
    SerialLine line;
    OpenLine(line);
    const std::string all = AllBytes();

    ASSERT_TRUE(peer_.Write(all));
    SerialInput in = ReadCount(line, all.size());
    EXPECT_EQ(in.bytes, all);
    EXPECT_EQ(in.lineError.size(), all.size());
    EXPECT_FALSE(in.HasLineError());

    size_t written = 0;
    ASSERT_TRUE(line.Write(all, 1000, &written).ok());
    EXPECT_EQ(written, all.size());
    EXPECT_EQ(peer_.Read(all.size()), all);
    EXPECT_EQ(peer_.ReadFor(50), "") << "nothing echoed back";
}

// A pseudo-terminal keeps 8 data bits, no parity and has no modem lines: the line opens all the same
// and says what it could not set. Its speed is any speed, the non-standard ones included.
TEST_F(SerialLineTest, RefusedSettingsAreWarnings) {
    SerialLine line;
    SerialSettings s;
    s.baud = 56000;
    s.dataBits = 7;
    s.parity = Parity::Even;
    s.stopBits = StopBits::Two;
    s.rts = true;
    std::vector<std::string> warnings;
    Status st = line.Open(peer_.slavePath(), s, &warnings);
    ASSERT_TRUE(st.ok()) << st.ToString();
    ASSERT_TRUE(line.isOpen());
    EXPECT_TRUE(AnyContains(warnings, "7 data bits refused"));
    EXPECT_TRUE(AnyContains(warnings, "even parity refused"));
    EXPECT_TRUE(AnyContains(warnings, "no modem lines"));
    EXPECT_FALSE(AnyContains(warnings, "speed")) << "56000 baud is taken";
    EXPECT_FALSE(AnyContains(warnings, "stop bit"));
    EXPECT_EQ(warnings.size(), 3u);
    for (const auto& w : warnings)
        EXPECT_EQ(w.rfind(peer_.slavePath() + ": ", 0), 0u) << w;
    EXPECT_EQ(line.settings(), s);

    warnings.clear();
    ASSERT_TRUE(line.Apply(SerialSettings(), &warnings).ok());
    EXPECT_EQ(warnings.size(), 1u) << "8N1 holds; only the modem lines are missing";
    EXPECT_TRUE(line.SetDtr(false).IsRefused());
    EXPECT_TRUE(line.SetRts(true).IsRefused());

    // Still a working line after the refusals.
    ASSERT_TRUE(peer_.Write("OK\r"));
    EXPECT_EQ(ReadCount(line, 3).bytes, "OK\r");
}

// Parity and framing errors and breaks arrive as the terminal layer marks them ("\377\0c"); the
// mark lands on its byte, also when a read ends in the middle of a mark.
TEST_F(SerialLineTest, LineErrorsAreMarkedOnTheirByte) {
    SerialLine line;
    OpenLine(line);
    ASSERT_TRUE(peer_.FeedMarked(std::string("AB\377\0CD\377\0\0E\377\377", 12)));
    SerialInput in = ReadCount(line, 7);
    EXPECT_EQ(in.bytes, std::string("ABCD\0E\377", 7));
    EXPECT_EQ(in.lineError, (std::vector<bool>{false, false, true, false, true, false, false}));

    // A mark cut between two reads.
    for (const std::string& first : {std::string("X\377"), std::string("X\377\0", 3)}) {
        ASSERT_TRUE(peer_.FeedMarked(first));
        in = ReadCount(line, 1);
        EXPECT_EQ(in.bytes, "X");
        EXPECT_FALSE(in.HasLineError());
        const std::string rest = first.size() == 2 ? std::string("\0Y", 2) : std::string("Y");
        ASSERT_TRUE(peer_.FeedMarked(rest));
        in = ReadCount(line, 1);
        EXPECT_EQ(in.bytes, "Y");
        EXPECT_EQ(in.lineError, std::vector<bool>{true});
    }
}

// The other end going away is reported once through the event loop, after the bytes that came
// before it; the loop does not spin on the dead line; a blocking read returns at once.
TEST_F(SerialLineTest, ClosedPeerIsReportedOnce) {
    SerialLine line;
    OpenLine(line);
    std::string got;
    int closed = 0;
    line.Watch(
        [&] {
            SerialInput in;
            EXPECT_TRUE(line.ReadAvailable(&in).ok());
            got += in.bytes;
        },
        [&] { ++closed; });
    ASSERT_TRUE(peer_.Write("hello"));
    ASSERT_TRUE(RunEventsUntil([&] { return got == "hello"; }, 2000)) << got;
    EXPECT_EQ(closed, 0);

    peer_.CloseMaster();
    ASSERT_TRUE(RunEventsUntil([&] { return closed > 0; }, 2000));
    RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(line.hungUp());

    // A read that waited its minute would outlast the deadline.
    SerialInput in;
    Status read;
    EXPECT_TRUE(ReturnsWithin([&] { read = line.ReadWait(60000, &in); }, 20000, [] {}))
        << "the read waited on the dead line";
    EXPECT_TRUE(read.IsIOError()) << read.ToString();
    EXPECT_TRUE(line.Write("x", 500).IsIOError());
}

TEST_F(SerialLineTest, CallbacksMayCloseOrDestroyTheLine) {
    auto line = std::make_unique<SerialLine>();
    OpenLine(*line);
    int closed = 0;
    line->Watch([] {},
                [&] {
                    ++closed;
                    line.reset();
                });
    peer_.CloseMaster();
    ASSERT_TRUE(RunEventsUntil([&] { return closed > 0; }, 2000));
    RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(line, nullptr);

    test::PtyPeer other;
    ASSERT_TRUE(other.Open());
    SerialLine second;
    ASSERT_TRUE(second.Open(other.slavePath(), SerialSettings(), nullptr).ok());
    int reads = 0;
    second.Watch(
        [&] {
            ++reads;
            second.Close();
        },
        [] {});
    ASSERT_TRUE(other.Write("x"));
    ASSERT_TRUE(RunEventsUntil([&] { return reads > 0; }, 2000));
    RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(second.isOpen());
}

// One open at a time, so that two programs never talk to one receiver or modem; closing frees the
// line for the next.
TEST_F(SerialLineTest, OneOpenAtATime) {
    SerialLine first, second;
    OpenLine(first);
    Status s = second.Open(peer_.slavePath(), SerialSettings(), nullptr);
    EXPECT_TRUE(s.IsBusy()) << s.ToString();
    EXPECT_FALSE(second.isOpen());
    first.Close();
    s = second.Open(peer_.slavePath(), SerialSettings(), nullptr);
    EXPECT_TRUE(s.ok()) << s.ToString();
}

TEST_F(SerialLineTest, OpenRefusals) {
    const std::string dir = test::MakeTempDir("serial");
    std::ofstream(dir + "/plain") << "not a line";
    SerialSettings nine;
    nine.dataBits = 9;
    struct Case {
        std::string device;
        SerialSettings settings;
        Status::Code code;
        const char* message;
    } cases[] = {
        {dir + "/ttyNONE", SerialSettings(), Status::Code::kNotFound, "no such device"},
        {dir + "/plain", SerialSettings(), Status::Code::kInvalidArgument, "not a serial line"},
        {"/dev/null", SerialSettings(), Status::Code::kInvalidArgument, "not a serial line"},
        {peer_.slavePath(), nine, Status::Code::kInvalidArgument, "9 data bits"},
    };
    for (const auto& c : cases) {
        SerialLine line;
        Status s = line.Open(c.device, c.settings, nullptr);
        EXPECT_EQ(s.code(), c.code) << c.device << ": " << s.ToString();
        EXPECT_NE(s.message().find(c.device), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
        EXPECT_FALSE(line.isOpen());
    }
    test::RemoveTree(dir);
    // The refused settings left the device free.
    SerialLine line;
    OpenLine(line);
}

// A peer that reads nothing fills the device's buffer; the write gives up at its time-out and says
// how much went.
TEST_F(SerialLineTest, WritesAreBounded) {
    SerialLine line;
    OpenLine(line);
    const std::string big(1 << 20, 'x');
    size_t written = 0;
    Status s;
    // A write that waited on would be freed by the other end going away, then fail otherwise.
    EXPECT_TRUE(ReturnsWithin([&] { s = line.Write(big, 200, &written); }, 20000, [&] { peer_.CloseMaster(); }))
        << "the write waited past its time-out";
    EXPECT_TRUE(s.IsIOError());
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    EXPECT_NE(s.message().find("wrote " + std::to_string(written) + " of 1048576 bytes"), std::string::npos)
        << s.message();
}

TEST_F(SerialLineTest, FlushDropsWaitingInput) {
    SerialLine line;
    OpenLine(line);
    ASSERT_TRUE(peer_.Write("stale"));
    ASSERT_TRUE(peer_.WaitLineInput(5));
    ASSERT_TRUE(line.Flush().ok());
    ASSERT_TRUE(peer_.Write("fresh"));
    EXPECT_EQ(ReadCount(line, 5).bytes, "fresh");
}

} // namespace
} // namespace korv::platform
