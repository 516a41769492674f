// kvreceive under hostile lines, as a station runs it on pseudo-terminals: a healthy receiver is
// acknowledged promptly while another line floods frames without waiting, SIGTERM is honoured
// while fifteen lines flood, a line that goes away comes back by itself with its loss and return
// told, and a port map that is a FIFO, a link to a device or a huge file gives a clear error at
// once. The figures themselves (acknowledgement p99, time to stop) are printed here and measured in
// bench/ReceiverBench; the bounds asserted are generous for a loaded machine and far from the
// faults they guard against (seconds to acknowledge, minutes to stop, a hang).
#include "platform/Paths.h"
#include "platform/PseudoTerminal.h"
#include "receiver/core/PortSetupFiles.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/intake/EventIntake.h"
#include "store/text/LangueTable.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/Intake.h"
#include "tests/util/Processes.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kNow = "2006-06-15T10:20:30";
constexpr std::string_view kHostilePeriod = "200606";

std::string Frame(int account) {
    return "10:20  06/15  11 " + std::to_string(account) + " E\r";
}

// Writes frames as fast as the line takes them, never waiting for an acknowledgement (and
// throwing away what comes back), until told to stop.
class Flood {
public:
    bool Start(std::string* slave) {
        if (!pty_.Open().ok())
            return false;
        *slave = pty_.slavePath();
        return true;
    }
    void Run() {
        thread_ = std::thread([this] {
            std::string frames;
            for (int i = 0; i < 40; ++i)
                frames += Frame(9000 + i);
            char sink[4096];
            while (!stop_) {
                pollfd p{pty_.master(), POLLOUT | POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                if (p.revents & POLLIN)
                    (void)!::read(pty_.master(), sink, sizeof sink);
                if (p.revents & POLLOUT)
                    (void)!::write(pty_.master(), frames.data(), frames.size());
            }
        });
    }
    ~Flood() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    platform::PseudoTerminal pty_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ReceiverHostileLinesTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        station_ = root_ + "/station";
        fs::create_directories(station_);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        clock_.Set(platform::LocalDateTime{2006, 6, 15, 10, 20, 30, 0, 4});
        LoadLangueAng();
        TCompanyConfig config;
        config.AutoLateCheck = 0;
        ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, true).ok());
        for (auto& s : setups_)
            DefaultPortSetup(s);
    }
    void TearDown() override {
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }
    void MapPort(int port, const std::string& device) {
        portmap_ += "COM" + std::to_string(port) + "=" + device + "\n";
        setups_[static_cast<size_t>(port - 1)].ReceiverModel = 1;
        setups_[static_cast<size_t>(port - 1)].BaudIndex = 7;
    }
    void WriteStation() {
        std::ofstream(station_ + "/portmap.txt") << portmap_;
        ASSERT_TRUE(WritePortSetups(setups_).ok());
    }
    std::unique_ptr<test::ChildProgram> StartReceiver(std::vector<std::string> extra = {}) {
        auto receiver = std::make_unique<test::ChildProgram>();
        std::vector<std::string> args{"--data-root", root_, "--now", kNow};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_TRUE(receiver->Start(test::ToolPath("kvreceive"), args));
        return receiver;
    }
    // The texts of the month's events.
    std::vector<std::string> Stored() {
        std::vector<std::string> texts;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kHostilePeriod, e, n); ++n)
            texts.push_back(e.text.str());
        return texts;
    }

    std::string station_;
    std::string portmap_;
    TPortSetups setups_;
};

TEST_F(ReceiverHostileLinesTest, AHealthyLineIsAcknowledgedPromptlyWhileAnotherFloods) {
    Flood flood;
    std::string floodDevice;
    ASSERT_TRUE(flood.Start(&floodDevice));
    MapPort(1, floodDevice);
    const std::string frames = root_ + "/frames.txt";
    {
        std::ofstream out(frames, std::ios::binary);
        for (int i = 0; i < 20; ++i)
            out << Frame(1000 + i).substr(0, Frame(1000 + i).size() - 1) << "\n";
    }
    test::ChildProgram healthy;
    // Its time-out, 2 s, tells the fault (2.5 to 3.6 s, frames unacknowledged) from a machine loaded by
    // other work (one acknowledgement stretched to 640 ms); the figure to meet, 50 ms, is what the
    // benchmark measures on a quiet machine.
    ASSERT_TRUE(healthy.Start(test::ToolPath("kvpeer"), {"receiver", frames, "--baud", "9600", "--timeout", "2",
                                                         "--first-timeout", "1", "--retries", "3"}));
    auto device = healthy.ReadLine(10000);
    ASSERT_TRUE(device.has_value()) << healthy.err();
    MapPort(2, *device);
    WriteStation();

    auto receiver = StartReceiver();
    flood.Run();
    // kvreceive says much about the flood meanwhile: its pipes are read, or it would block on them.
    std::atomic<bool> healthyDone{false};
    std::thread pump([&] {
        while (!healthyDone && receiver->Pump(50)) {
        }
    });
    const int healthyRc = healthy.Finish(120000);
    healthyDone = true;
    pump.join();
    ASSERT_EQ(healthyRc, 0) << healthy.out() << receiver->out();
    const std::string out = healthy.out();
    EXPECT_NE(out.find("sent 20 acknowledged 20"), std::string::npos) << out;
    std::printf("healthy line beside a flood: %s", out.substr(out.rfind("sent ")).c_str());
    // Once the receiver runs every frame is acknowledged within the time-out, none sent again: the
    // first frame may meet it still starting and makes the month's files.
    double slowest = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int frame = 0, attempt = 0;
        double ms = 0;
        if (std::sscanf(line.c_str(), "frame %d acknowledged in %lf ms", &frame, &ms) == 2 && frame > 1)
            slowest = std::max(slowest, ms);
        if (std::sscanf(line.c_str(), "frame %d retry %d", &frame, &attempt) == 2) {
            EXPECT_EQ(frame, 1) << "sent again: " << line;
        }
    }
    ASSERT_GE(slowest, 0) << out;
    std::printf("healthy line beside a flood: slowest acknowledgement %.1f ms\n", slowest);
    ASSERT_TRUE(receiver->Signal(SIGTERM));
    EXPECT_EQ(receiver->Finish(30000), 0) << receiver->err();
}

TEST_F(ReceiverHostileLinesTest, SigtermIsHonouredWhileFifteenLinesFlood) {
    std::vector<std::unique_ptr<Flood>> floods;
    for (int port = 1; port <= 15; ++port) {
        floods.push_back(std::make_unique<Flood>());
        std::string device;
        ASSERT_TRUE(floods.back()->Start(&device));
        MapPort(port, device);
    }
    WriteStation();
    auto receiver = StartReceiver();
    for (auto& f : floods)
        f->Run();
    // Asked to end once the flood is being stored.
    const auto served = SteadyClock::now() + std::chrono::seconds(60);
    while (Stored().size() < 40 && SteadyClock::now() < served)
        receiver->Pump(100);
    EXPECT_GE(Stored().size(), 40u) << "the flood was not served";
    const auto asked = SteadyClock::now();
    ASSERT_TRUE(receiver->Signal(SIGTERM));
    // The fault: not ended within a minute, killed. The figure to meet is a second.
    const int rc = receiver->Finish(30000);
    const double took = std::chrono::duration<double>(SteadyClock::now() - asked).count();
    std::printf("SIGTERM under a 15-line flood: ended in %.2f s\n", took);
    EXPECT_EQ(rc, 0) << "not ended by itself: " << receiver->err();
}

TEST_F(ReceiverHostileLinesTest, ALineThatGoesAwayComesBackByItselfWithItsLossAndReturnTold) {
    auto first = std::make_unique<test::PtyPeer>();
    ASSERT_TRUE(first->Open());
    MapPort(1, first->slavePath());
    WriteStation();
    auto receiver = StartReceiver();
    auto line = receiver->ReadLine(20000);
    ASSERT_TRUE(line && line->starts_with("COM1 open")) << (line ? *line : receiver->err());
    ASSERT_TRUE(first->Write("x\r"));
    ASSERT_TRUE(first->Write(Frame(1001)));
    EXPECT_EQ(first->Read(1, 10000), "\x06");

    // Unplugged: the other end goes away; another device takes the port's name.
    first->CloseMaster();
    line = receiver->ReadLine(20000);
    ASSERT_TRUE(line && *line == "COM1 closed") << (line ? *line : receiver->err());
    test::PtyPeer second;
    ASSERT_TRUE(second.Open());
    std::ofstream(station_ + "/portmap.txt") << "COM1=" + second.slavePath() + "\n";
    line = receiver->ReadLine(30000);
    ASSERT_TRUE(line && line->starts_with("COM1 open")) << (line ? *line : receiver->err());
    ASSERT_TRUE(second.Write("x\r"));
    ASSERT_TRUE(second.Write(Frame(1002)));
    EXPECT_EQ(second.Read(1, 10000), "\x06") << "frames are taken again";

    ASSERT_TRUE(receiver->Signal(SIGTERM));
    EXPECT_EQ(receiver->Finish(30000), 0) << receiver->err();
    std::vector<std::string> told;
    for (const auto& text : Stored())
        if (text.find("COM1]") != std::string::npos)
            told.push_back(text.substr(0, text.find(']') + 1));
    EXPECT_EQ(told, (std::vector<std::string>{"[0000 ACOM1]", "[0000 RCOM1]"}));
}

TEST_F(ReceiverHostileLinesTest, APortMapThatIsNoFileOrTooBigIsToldAtOnce) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string told;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "portmap.txt"},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "portmap.txt"},
        {"200 MB",
         [](const std::string& p) {
             std::ofstream(p).close();
             fs::resize_file(p, 200u << 20);
         },
         "bigger than a port map"},
    };
    MapPort(1, "/dev/null");
    ASSERT_TRUE(WritePortSetups(setups_).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = station_ + "/portmap.txt";
        fs::remove(map);
        c.make(map);
        auto receiver = StartReceiver({"--seconds", "1"});
        // The faults: a hang for ever, memory without end, a start delayed by reading it all.
        const auto line = receiver->ReadLine(60000);
        ASSERT_TRUE(line.has_value()) << receiver->err();
        EXPECT_TRUE(line->starts_with("COM1 not available: ")) << *line;
        EXPECT_NE(line->find(c.told), std::string::npos) << *line;
        const int64_t read = test::BytesReadBy(receiver->pid());
        ASSERT_GE(read, 0);
        EXPECT_LT(read, int64_t{100} << 20) << "it read what it refuses";
        EXPECT_EQ(receiver->Finish(30000), 0) << receiver->err();
        fs::remove(map);
    }
}

} // namespace
} // namespace korv
