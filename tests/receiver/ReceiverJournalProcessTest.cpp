// Nothing acknowledged is lost, with kvreceive as a station runs it: kvpeer receivers that send a
// frame again until it is acknowledged, the month's event file held by another station, its
// permission taken away, kvreceive stopped (SIGTERM) or killed (SIGKILL) and started again. Every
// acknowledged frame is stored exactly once; under a soak of kills a frame is stored twice only
// when it was stored and not yet acknowledged before a kill (its receiver sent it again).
#include "platform/Paths.h"
#include "platform/SerialLine.h"
#include "platform/SharedFile.h"
#include "receiver/core/PortSetupFiles.h"
#include "receiver/core/ReceiveJournal.h"
#include "store/accounts/Clients.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/StackJournal.h"
#include "store/intake/EventIntake.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/FileUseWatch.h"
#include "tests/util/Intake.h"
#include "tests/util/PeerSummary.h"
#include "tests/util/StackJournals.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// kvreceive's clock, and the stamp its model-1 frames carry: the same day, so their events land
// in June 2006.
constexpr const char* kJournalNow = "2006-06-15T10:20:30";
constexpr std::string_view kJournalPeriod = "200606";
constexpr uid_t kUnprivileged = 65534;

// The accounts `pick` keeps (0: not one of the test's) of the events the stack holds, its kept
// entries too, read from `period`'s month.
std::multiset<int> StackedAccounts(std::string_view period, const std::function<int(const TEventRecord&)>& pick) {
    std::multiset<int> in;
    TEventStack stack;
    if (!ReadEventStack(stack))
        return in;
    std::vector<TEventStackEntry> entries(stack.entries.begin(), stack.entries.end());
    entries.insert(entries.end(), stack.kept.begin(), stack.kept.end());
    TEventRecord e;
    for (const auto& entry : entries)
        if (entry.eventNumber >= 0 && ReadEvent(period, e, entry.eventNumber))
            if (const int a = pick(e))
                in.insert(a);
    return in;
}

std::string JournalFrame(int account) {
    return "10:20  06/15  11 " + std::to_string(account) + " E";
}

class ReceiverJournalProcessTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        station_ = root_ + "/station";
        fs::create_directories(station_);
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        clock_.Set(platform::LocalDateTime{2006, 6, 15, 10, 20, 30, 0, 4});
        LoadLangueAng();
        // The watch stays quiet, so only the frames make events; the month exists beforehand.
        test::IntakeHarness intake;
        intake.config.AutoLateCheck = 0;
        ASSERT_TRUE(WriteCompanyConfig(intake.config, kCompanyFile, true).ok());
        TDateRec d;
        TTimeRec t;
        ReadLocalDate(d);
        ReadLocalTime(t);
        InjectEvents(intake.context, d, t, "0000 START\r");
    }
    void TearDown() override {
        peers_.clear();
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }

    // A receiver on a new pseudo-terminal for each port, sending its frames until acknowledged; its
    // synchronising first send goes again after a second.
    void StartPeers(const std::vector<std::vector<int>>& accountsByPort, int timeoutSeconds, int retries,
                    int everyMs = 0) {
        std::string portmap;
        TPortSetups setups;
        for (auto& s : setups)
            DefaultPortSetup(s);
        for (size_t i = 0; i < accountsByPort.size(); ++i) {
            const std::string file = root_ + "/frames" + std::to_string(i + 1) + ".txt";
            std::ofstream out(file, std::ios::binary);
            for (int account : accountsByPort[i])
                out << JournalFrame(account) << "\n";
            out.close();
            auto peer = std::make_unique<test::ChildProgram>();
            std::vector<std::string> args{"receiver",        file,
                                          "--baud",          "9600",
                                          "--timeout",       std::to_string(timeoutSeconds),
                                          "--first-timeout", "1",
                                          "--retries",       std::to_string(retries)};
            if (everyMs > 0) {
                args.push_back("--every");
                args.push_back(std::to_string(everyMs));
            }
            ASSERT_TRUE(peer->Start(test::ToolPath("kvpeer"), args));
            auto device = peer->ReadLine(10000);
            ASSERT_TRUE(device.has_value()) << "kvpeer gave no line: " << peer->err();
            devices_.push_back(*device);
            portmap += "COM" + std::to_string(i + 1) + "=" + *device + "\n";
            setups[i].ReceiverModel = 1;
            setups[i].BaudIndex = 7; // 9600
            peers_.push_back(std::move(peer));
        }
        std::ofstream(station_ + "/portmap.txt") << portmap;
        ASSERT_TRUE(WritePortSetups(setups).ok());
    }

    std::unique_ptr<test::ChildProgram> StartReceiver(std::vector<std::string> extra = {}, int uid = -1) {
        auto receiver = std::make_unique<test::ChildProgram>();
        std::vector<std::string> args{"--data-root", root_, "--now", kJournalNow};
        args.insert(args.end(), extra.begin(), extra.end());
        const bool started = uid >= 0 ? receiver->StartAs(uid, test::ToolPath("kvreceive"), args)
                                      : receiver->Start(test::ToolPath("kvreceive"), args);
        EXPECT_TRUE(started);
        return receiver;
    }

    // The accounts of the month's events, each as often as it was stored.
    std::map<int, int> StoredAccounts() {
        std::map<int, int> stored;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kJournalPeriod, e, n); ++n) {
            const std::string text = e.text.str();
            // An unknown account's event: "[0" + the account and the code, then the word for it.
            if (text.rfind("[0", 0) == 0 && text.size() > 6 && text[6] == ' ')
                ++stored[std::atoi(text.substr(2, 4).c_str())];
        }
        return stored;
    }

    // The frames a peer's output says were acknowledged, and how often it sent each again.
    static void PeerReport(const std::string& out, const std::vector<int>& accounts, std::set<int>* acknowledged,
                           std::map<int, int>* resent) {
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            // The word after the number tells the kind ("frame 8 retry 1" also converts one number).
            int n = 0;
            char word[16] = {};
            if (std::sscanf(line.c_str(), "frame %d %15s", &n, word) != 2 || n < 1 ||
                n > static_cast<int>(accounts.size()))
                continue;
            if (std::string_view(word) == "acknowledged")
                acknowledged->insert(accounts[static_cast<size_t>(n - 1)]);
            else if (std::string_view(word) == "retry")
                ++(*resent)[accounts[static_cast<size_t>(n - 1)]];
        }
    }

    // The lines kvreceive's last words say it kept: the frames', and the event of COM1's loss when
    // it saw its receiver go before it stopped.
    static size_t ExpectedKept(const std::string& out, size_t frames) {
        return frames + (out.find("COM1 closed") != std::string::npos ? 1 : 0);
    }

    std::string EventFile() const { return platform::DataPath(std::string(kJournalPeriod) + ".EVT/EVENT.MDC"); }

    std::string station_;
    std::vector<std::unique_ptr<test::ChildProgram>> peers_;
    std::vector<std::string> devices_;
};

// Frames acknowledged while another station holds EVENT.MDC, kvreceive stopped or killed, started
// again once the file is free: each frame stored exactly once.
TEST_F(ReceiverJournalProcessTest, FramesAcknowledgedWhileTheEventFileIsHeldAreStoredOnceAfterAStop) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        const int base = signal == SIGTERM ? 2000 : 3000;
        const std::vector<int> accounts{base + 1, base + 2, base + 3, base + 4, base + 5};
        peers_.clear();
        devices_.clear();
        StartPeers({accounts}, 2, 6);
        platform::FileHandle hold;
        ASSERT_EQ(
            platform::TryOpenShared(EventFile(), platform::Access::ReadWrite, platform::Share::DenyWrite, false, &hold),
            0);
        auto receiver = StartReceiver();
        ASSERT_EQ(peers_[0]->Finish(60000), 0) << peers_[0]->out() << receiver->err();
        std::set<int> acknowledged;
        std::map<int, int> resent;
        PeerReport(peers_[0]->out(), accounts, &acknowledged, &resent);
        EXPECT_EQ(acknowledged.size(), accounts.size()) << "acknowledged while the file is held";
        for (const auto& [account, times] : StoredAccounts())
            EXPECT_LT(account, base) << "nothing of this round could be stored yet";

        ASSERT_TRUE(receiver->Signal(signal));
        const int rc = receiver->Finish(10000);
        if (signal == SIGTERM) {
            EXPECT_EQ(rc, 0) << receiver->err();
            const std::string kept =
                std::to_string(ExpectedKept(receiver->out(), accounts.size())) + " alarms kept, stored at next start";
            EXPECT_NE(receiver->out().find(kept), std::string::npos) << receiver->out();
        }
        hold.Close();
        // Started again, without its peers: it stores what its journal holds.
        auto again = StartReceiver({"--seconds", "3"});
        EXPECT_EQ(again->Finish(30000), 0) << again->err();
        const std::map<int, int> stored = StoredAccounts();
        for (int account : accounts)
            EXPECT_EQ(stored.count(account) ? stored.at(account) : 0, 1) << account;
        EXPECT_EQ(fs::file_size(station_ + "/" + kReceiveJournalFileName), 0u) << "nothing waits any more";
    }
}

// Ten alarms on two ports while another station holds one file the intake writes (or the month's
// key, as the month is made), until kvreceive has come back to it after every frame was
// acknowledged; in half the rows kvreceive is killed then, during the hold, and started again after
// it. The kept-aside stack is held with every slot in use, so that the
// pushes go to it. Every frame is acknowledged, and afterwards every event is in the month, the
// last-100 list, the activity map and the stack exactly once, in the order it arrived.
TEST_F(ReceiverJournalProcessTest, EveryListGetsEveryEventOnceInOrderWhileAFileIsHeld) {
    const std::string month = std::string(kPeriod) + ".EVT/";
    struct Case {
        std::string held; // empty: the month's key in GENERAL.LCK, held by another computer
        bool kill;
    };
    std::vector<Case> cases;
    for (const std::string& held :
         {month + "EVENT.MDC", month + "EVENT.MDX", month + "EVENT.MOV", std::string("100EVT.DAT"),
          std::string("EVT.STK"), std::string("EVTOVER.STK"), std::string()})
        for (bool kill : {false, true})
            cases.push_back({held, kill});
    const std::string self = platform::ComputerName();
    int base = 7000;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.held.empty() ? std::string("the month's key") : c.held) + (c.kill ? ", killed" : ""));
        base += 100;
        const std::vector<std::vector<int>> accounts{{base + 1, base + 3, base + 5, base + 7, base + 9},
                                                     {base + 2, base + 4, base + 6, base + 8, base + 10}};
        std::map<int, int32_t> records;
        for (const auto& port : accounts)
            for (int a : port) {
                auto client = std::make_unique<TClientRecord>();
                ResetClientRecord(*client);
                client->Account = std::to_string(a);
                records[a] = test::SaveClientNumber(*client);
                ASSERT_GE(records[a], 0) << a;
            }
        peers_.clear();
        devices_.clear();
        StartPeers(accounts, 2, 6);
        if (c.held == "EVTOVER.STK") {
            // Every slot taken, and one entry kept aside, by events of another month and accounts
            // that no list of this row shows.
            fs::remove(platform::DataPath("EVT.STK"));
            fs::remove(platform::DataPath("EVTOVER.STK"));
            TRecordFile f;
            TEventStack full;
            ASSERT_TRUE(OpenEventStack(f, full).ok());
            TEventStackEntry entry;
            entry.dateTime = PackDateTime(TDateRec{1980, 1, 1, 2}, TTimeRec{});
            entry.delay = 0;
            entry.StackPriority = '5';
            for (int i = 0; i <= kEventStackSlots; ++i) {
                entry.eventNumber = 900000 + i;
                entry.clientRecord = 90000 + i;
                ASSERT_EQ(AddStackEntry(entry, full, StackDuplicates::Push),
                          i < kEventStackSlots ? StackAdd::Stacked : StackAdd::Kept);
            }
            ASSERT_TRUE(WriteEventStack(f, full).ok());
        }
        platform::FileHandle hold;
        if (c.held.empty()) {
            // A new month: the stack's entries of the old one would name its events.
            fs::remove_all(platform::DataPath(month.substr(0, month.size() - 1)));
            fs::remove(platform::DataPath("EVT.STK"));
            fs::remove(platform::DataPath("EVTOVER.STK"));
            platform::SetComputerName(std::string_view("STATION2"));
            const bool taken = AcquireLock(kGeneralLockFile, kPeriod, TLockOwner::Station());
            platform::SetComputerName(self);
            ASSERT_TRUE(taken);
        } else {
            ASSERT_EQ(platform::TryOpenShared(platform::DataPath(c.held), platform::Access::ReadWrite,
                                              platform::Share::DenyWrite, false, &hold),
                      0);
        }
        // The events of this row, in the month's order: each once, each port's in the order sent.
        auto ofRow = [&](const TEventRecord& e) {
            const int a = std::atoi(e.account.str().c_str());
            return a > base && a <= base + 10 ? a : 0;
        };
        auto monthOrder = [&] {
            std::vector<int> order;
            TEventRecord e;
            for (int32_t n = 0; ReadEvent(kPeriod, e, n); ++n)
                if (const int a = ofRow(e))
                    order.push_back(a);
            return order;
        };
        auto lastOrder = [&] {
            std::vector<int> order;
            TLastEvents last;
            if (ReadLastEvents(last))
                for (auto it = last.rbegin(); it != last.rend(); ++it)
                    if (const int a = ofRow(*it))
                        order.push_back(a);
            return order;
        };
        auto stacked = [&] { return StackedAccounts(kPeriod, ofRow); };
        std::multiset<int> all;
        for (const auto& port : accounts)
            all.insert(port.begin(), port.end());
        auto active = [&] {
            for (const auto& [a, record] : records)
                if (GetAccountActivity(record, kPeriod) != 1)
                    return false;
            return true;
        };
        auto receiver = StartReceiver();
        for (size_t p = 0; p < peers_.size(); ++p) {
            ASSERT_EQ(peers_[p]->Finish(60000), 0) << peers_[p]->out() << receiver->err();
            std::set<int> acknowledged;
            std::map<int, int> resent;
            PeerReport(peers_[p]->out(), accounts[p], &acknowledged, &resent);
            EXPECT_EQ(acknowledged.size(), accounts[p].size()) << "acknowledged while held: " << peers_[p]->out();
        }
        if (c.held == "EVT.STK" || c.held == "EVTOVER.STK") {
            // Only the push waits for the stack: the other lists take each event meanwhile (the
            // hold lasts until this is seen).
            const auto listed = std::chrono::steady_clock::now() + 30s;
            while ((lastOrder().size() < all.size() || !active()) && std::chrono::steady_clock::now() < listed)
                receiver->Pump(200);
            const std::vector<int> stored = monthOrder();
            EXPECT_EQ(std::multiset<int>(stored.begin(), stored.end()), all) << "the month, the stack still held";
            EXPECT_EQ(lastOrder(), stored) << "the last-100 list, the stack still held";
            EXPECT_TRUE(active()) << "the activity map, the stack still held";
            if (c.held == "EVT.STK") {
                EXPECT_TRUE(stacked().empty()) << "nothing reaches the held stack";
            }
        }
        // Every frame acknowledged, kvreceive comes back to the held file (or the lock table) to store
        // them: one of its tries seen since, it waits for the hold.
        test::FileUseWatch tries;
        ASSERT_TRUE(tries.Watch(platform::DataPath(c.held.empty() ? std::string(kGeneralLockFile) : c.held)));
        EXPECT_TRUE(tries.WaitForCloses(1, 30000)) << "kvreceive does not try the held file: " << receiver->err();
        if (c.kill) {
            ASSERT_TRUE(receiver->Signal(SIGKILL));
            receiver->Finish(10000);
        }
        hold.Close();
        if (c.held.empty()) {
            platform::SetComputerName(std::string_view("STATION2"));
            ReleaseStationLocks(kGeneralLockFile);
            platform::SetComputerName(self);
        }
        if (c.kill)
            receiver = StartReceiver();

        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((lastOrder().size() < all.size() || stacked().size() < all.size() || !active()) &&
               std::chrono::steady_clock::now() < deadline)
            receiver->Pump(200);
        // Not before it says how its ports went: the lists may be whole before a restarted program
        // has come as far as its signal handlers (nothing waited for the kept-aside stack).
        const auto started = std::chrono::steady_clock::now() + 30s;
        while (receiver->out().find("COM2 ") == std::string::npos && std::chrono::steady_clock::now() < started)
            receiver->Pump(200);
        ASSERT_TRUE(receiver->Signal(SIGTERM)) << receiver->out() << receiver->err();
        EXPECT_EQ(receiver->Finish(10000), 0) << receiver->out() << receiver->err();

        const std::vector<int> stored = monthOrder();
        EXPECT_EQ(std::multiset<int>(stored.begin(), stored.end()), all) << "the month";
        for (const auto& port : accounts) {
            std::vector<int> sent;
            for (int a : stored)
                if (std::find(port.begin(), port.end(), a) != port.end())
                    sent.push_back(a);
            EXPECT_EQ(sent, port) << "a port's alarms in the order sent";
        }
        EXPECT_EQ(lastOrder(), stored) << "the last-100 list";
        EXPECT_EQ(stacked(), all) << "the stack";
        for (const auto& [a, record] : records)
            EXPECT_EQ(GetAccountActivity(record, kPeriod), 1) << "the activity map, " << a;
    }
}

// kvreceive started while another station holds the stack, with an alarm that a stopped program
// stored and could not queue: its frames are acknowledged and stored meanwhile, it ends on a
// termination signal with the stack still held, leaving what waits in the stack journals, and the
// next start once the stack is free queues every alarm once.
TEST_F(ReceiverJournalProcessTest, AHeldStackKeepsNeitherTheFramesNorTheEndWaiting) {
    const std::vector<int> accounts{8002, 8003};
    for (int a : {8001, 8002, 8003}) {
        auto client = std::make_unique<TClientRecord>();
        ResetClientRecord(*client);
        client->Account = std::to_string(a);
        ASSERT_GE(test::SaveClientNumber(*client), 0) << a;
    }
    // A program that stored 8001 and stopped before the stack took it.
    {
        test::IntakeHarness intake;
        ASSERT_EQ(test::StoreUnpushed(intake.context, "8001 E\r"), 1u);
    }
    ASSERT_EQ(test::StackJournalFiles(), 1u);
    auto stacked = [] {
        return StackedAccounts(kJournalPeriod, [](const TEventRecord& e) {
            const int a = std::atoi(e.account.str().c_str());
            return a > 8000 && a < 8010 ? a : 0;
        });
    };
    auto monthHolds = [&](int account) {
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kJournalPeriod, e, n); ++n)
            if (std::atoi(e.account.str().c_str()) == account)
                return true;
        return false;
    };

    platform::FileHandle hold;
    ASSERT_EQ(platform::TryOpenShared(platform::DataPath("EVT.STK"), platform::Access::ReadWrite,
                                      platform::Share::DenyWrite, true, &hold),
              0);
    StartPeers({accounts}, 2, 6);
    auto receiver = StartReceiver();
    ASSERT_EQ(peers_[0]->Finish(60000), 0) << peers_[0]->out() << receiver->err();
    std::set<int> acknowledged;
    std::map<int, int> resent;
    PeerReport(peers_[0]->out(), accounts, &acknowledged, &resent);
    EXPECT_EQ(acknowledged.size(), accounts.size()) << "acknowledged while the stack is held: " << peers_[0]->out();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(monthHolds(8002) && monthHolds(8003)) && std::chrono::steady_clock::now() < deadline)
        receiver->Pump(200);
    EXPECT_TRUE(monthHolds(8002) && monthHolds(8003)) << "stored while the stack is held";
    ASSERT_TRUE(receiver->Signal(SIGTERM));
    EXPECT_EQ(receiver->Finish(10000), 0) << "ends with the stack still held: " << receiver->out() << receiver->err();
    EXPECT_TRUE(stacked().empty());
    EXPECT_GE(test::StackJournalFiles(), 2u) << "the stopped program's journal and this one's stay";

    hold.Close();
    auto again = StartReceiver({"--seconds", "3"});
    EXPECT_EQ(again->Finish(30000), 0) << again->err();
    EXPECT_EQ(stacked(), (std::multiset<int>{8001, 8002, 8003}));
    EXPECT_EQ(test::StackJournalFiles(), 0u);
}

// kvreceive started after its receivers wait on their lines: each first frame reaches it once it
// has the line, is taken to synchronise, sent again and stored once, and every frame it decoded is
// acknowledged.
TEST_F(ReceiverJournalProcessTest, ReceiversStartedLongBeforeTheProgramHaveEachFrameStoredOnce) {
    const std::vector<std::vector<int>> accounts{{6101, 6102}, {6201, 6202}};
    // Each receiver has named its line and waits for the program to open it before its first send.
    StartPeers(accounts, 1, 6);
    auto receiver = StartReceiver({"--until-closed"});
    for (size_t p = 0; p < peers_.size(); ++p)
        EXPECT_EQ(peers_[p]->Finish(60000), 0) << peers_[p]->out() << peers_[p]->err();
    ASSERT_EQ(receiver->Finish(30000), 0) << receiver->out() << receiver->err();
    for (const char* counts : {"COM1 model 1 frames 2 acknowledged 2 ", "COM2 model 1 frames 2 acknowledged 2 "})
        EXPECT_NE(receiver->out().find(counts), std::string::npos) << receiver->out();
    const std::map<int, int> stored = StoredAccounts();
    for (const auto& port : accounts)
        for (int account : port)
            EXPECT_EQ(stored.count(account) ? stored.at(account) : 0, 1) << account;
}

// A receiver at 115,200 baud sending one alarm 2,000 times, each once it has read the acknowledgement
// of the one before (a zone tripping again and again): every one is a new alarm, acknowledged at its
// first sending and stored, none taken for a copy of the one before. The first frame only
// synchronises the port and goes again.
TEST_F(ReceiverJournalProcessTest, IdenticalAlarmsInARowAreEachAcknowledgedAtTheirFirstSending) {
    constexpr int kAlarms = 2000;
    const std::string file = root_ + "/frames.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "501118 1999E13001005\n";
        for (int i = 0; i < kAlarms; ++i)
            out << "501118 1000E13001005\n";
    }
    // Far longer than an acknowledgement takes on a loaded machine: a frame sent again was not
    // answered at all.
    test::ChildProgram peer;
    ASSERT_TRUE(peer.Start(test::ToolPath("kvpeer"), {"receiver", file, "--baud", "115200", "--terminator", "\\x14",
                                                      "--timeout", "10", "--first-timeout", "1", "--retries", "2"}));
    const auto device = peer.ReadLine(10000);
    ASSERT_TRUE(device.has_value()) << "kvpeer gave no line: " << peer.err();
    std::ofstream(station_ + "/portmap.txt") << "COM1=" << *device << "\n";
    TPortSetups setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    setups[0].ReceiverModel = 7;
    setups[0].BaudIndex = 13; // 115200
    ASSERT_TRUE(WritePortSetups(setups).ok());

    auto receiver = StartReceiver({"--until-closed"});
    EXPECT_EQ(peer.Finish(600000), 0) << peer.err();
    ASSERT_EQ(receiver->Finish(60000), 0) << receiver->out() << receiver->err();
    const auto summary = test::ParsePeerSummary(peer.out());
    ASSERT_TRUE(summary.has_value()) << peer.out();
    EXPECT_EQ(summary->sent, kAlarms + 1);
    EXPECT_EQ(summary->acknowledged, kAlarms + 1);
    std::string resent;
    std::istringstream lines(peer.out());
    for (std::string line; std::getline(lines, line);)
        if (line.find(" retry ") != std::string::npos && line.rfind("frame 1 ", 0) != 0)
            resent += line + "\n";
    EXPECT_EQ(resent, "") << "sent again for want of an acknowledgement";
    EXPECT_EQ(summary->retried, 1) << "the synchronising first send alone goes again";
    const std::string counts =
        "COM1 model 7 frames " + std::to_string(kAlarms + 1) + " acknowledged " + std::to_string(kAlarms + 1) + " ";
    EXPECT_NE(receiver->out().find(counts), std::string::npos) << receiver->out();
    EXPECT_EQ(receiver->err().find("sent again before its acknowledgement"), std::string::npos) << receiver->err();
    const std::map<int, int> stored = StoredAccounts();
    EXPECT_EQ(stored.count(1000) ? stored.at(1000) : 0, kAlarms);
    EXPECT_EQ(stored.count(1999) ? stored.at(1999) : 0, 1);
}

// kvreceive --until-closed whose receivers went before it could open their lines (they gave up),
// or whose line another program has: no line opens, so no close will come, and it ends once what
// it started with is done.
TEST_F(ReceiverJournalProcessTest, UntilClosedEndsWhenNoLineCouldBeOpened) {
    for (const bool secondHeld : {false, true}) {
        SCOPED_TRACE(secondHeld ? "COM2 held by another program" : "both receivers gone");
        peers_.clear();
        devices_.clear();
        StartPeers({{6301}, {6302}}, 1, 6);
        ASSERT_TRUE(peers_[0]->Signal(SIGKILL));
        peers_[0]->Finish(10000);
        platform::SerialLine other;
        if (secondHeld) {
            ASSERT_TRUE(other.Open(devices_[1], platform::SerialSettings{}, nullptr).ok());
        } else {
            ASSERT_TRUE(peers_[1]->Signal(SIGKILL));
            peers_[1]->Finish(10000);
        }
        auto receiver = StartReceiver({"--until-closed"});
        EXPECT_EQ(receiver->Finish(30000), 0) << receiver->out() << receiver->err();
        for (const char* port : {"COM1 not available", "COM2 not available"})
            EXPECT_NE(receiver->out().find(port), std::string::npos) << receiver->out();
    }
}

// The same with the file's permission taken away (the intake refuses the lines: they stay in the
// journal and are told) and given back before the next start.
TEST_F(ReceiverJournalProcessTest, FramesRefusedForWantOfPermissionWaitInTheJournalUntilItIsGivenBack) {
    ASSERT_EQ(::geteuid(), 0u) << "this test runs kvreceive as another user: it must run as root";
    const std::vector<int> accounts{4001, 4002, 4003};
    StartPeers({accounts}, 2, 6);
    // Everything is the other user's, but the month's event file, which it may only read.
    for (const auto& e : fs::recursive_directory_iterator(root_))
        ASSERT_EQ(::lchown(e.path().c_str(), kUnprivileged, kUnprivileged), 0) << e.path();
    ASSERT_EQ(::chown(root_.c_str(), kUnprivileged, kUnprivileged), 0);
    ASSERT_EQ(::chown(devices_[0].c_str(), kUnprivileged, kUnprivileged), 0);
    ASSERT_EQ(::chown(EventFile().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(EventFile().c_str(), 0644), 0);

    auto receiver = StartReceiver({}, static_cast<int>(kUnprivileged));
    ASSERT_EQ(peers_[0]->Finish(60000), 0) << peers_[0]->out() << receiver->err();
    ASSERT_TRUE(receiver->Signal(SIGTERM));
    EXPECT_EQ(receiver->Finish(10000), 0) << receiver->err();
    EXPECT_NE(receiver->err().find("could not be stored and stays in the receiver journal"), std::string::npos)
        << receiver->err();
    const std::string kept =
        std::to_string(ExpectedKept(receiver->out(), accounts.size())) + " alarms kept, stored at next start";
    EXPECT_NE(receiver->out().find(kept), std::string::npos) << receiver->out();
    EXPECT_EQ(StoredAccounts().size(), 0u);

    ASSERT_EQ(::chown(EventFile().c_str(), kUnprivileged, kUnprivileged), 0);
    auto again = StartReceiver({"--seconds", "3"}, static_cast<int>(kUnprivileged));
    EXPECT_EQ(again->Finish(30000), 0) << again->err();
    const std::map<int, int> stored = StoredAccounts();
    for (int account : accounts)
        EXPECT_EQ(stored.count(account) ? stored.at(account) : 0, 1) << account;
}

// Eight receivers, kvreceive killed twenty times, each run after a few frames acknowledged, while
// the month's files are held now and then: no acknowledged frame is lost; a frame is stored more
// than once only as often as its receiver sent it (stored, not yet acknowledged before a kill, or
// acknowledged too late), and those are counted.
TEST_F(ReceiverJournalProcessTest, SoakOfKillsLosesNoAcknowledgedFrame) {
    constexpr int kPorts = 8, kFrames = 25, kKills = 20;
    std::vector<std::vector<int>> accounts(kPorts);
    for (int p = 0; p < kPorts; ++p)
        for (int f = 0; f < kFrames; ++f)
            accounts[static_cast<size_t>(p)].push_back(5000 + p * 100 + f);
    // A frame sent again waits a second for its acknowledgement; a receiver gives up on none.
    StartPeers(accounts, 1, 100);

    // The frames the receivers have seen acknowledged so far.
    auto acknowledgedSoFar = [&] {
        size_t n = 0;
        for (auto& peer : peers_) {
            peer->Pump(0);
            for (size_t at = 0; (at = peer->out().find(" acknowledged in ", at)) != std::string::npos; ++at)
                ++n;
        }
        return n;
    };
    // Waits until `more` frames more are acknowledged; false when they were not within a minute.
    auto waitForAcknowledgements = [&](size_t more, test::ChildProgram& receiver) {
        const size_t want = acknowledgedSoFar() + more;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (acknowledgedSoFar() < want) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            receiver.Pump(20);
        }
        return true;
    };
    // Each run is killed once it has had frames acknowledged, a few or more; in some runs one of the
    // month's files is held from its start, let go in some of them before the kill.
    const std::string files[] = {EventFile(), platform::DataPath(std::string(kJournalPeriod) + ".EVT/EVENT.MDX"),
                                 platform::DataPath("100EVT.DAT")};
    std::mt19937 rng(11);
    int kills = 0;
    std::string errors;
    while (kills < kKills) {
        platform::FileHandle hold;
        const bool held = rng() % 2 == 0 && platform::TryOpenShared(files[rng() % 3], platform::Access::ReadWrite,
                                                                    platform::Share::DenyWrite, false, &hold) == 0;
        auto receiver = StartReceiver();
        ASSERT_TRUE(waitForAcknowledgements(1 + rng() % 4, *receiver)) << receiver->err();
        if (held && rng() % 2 == 0) {
            hold.Close();
            ASSERT_TRUE(waitForAcknowledgements(1 + rng() % 3, *receiver)) << receiver->err();
        }
        if (!receiver->Signal(SIGKILL))
            break;
        receiver->Finish(10000);
        errors += receiver->err();
        ++kills;
    }
    auto last = StartReceiver({"--until-closed"});
    bool peersOk = true;
    std::set<int> acknowledged;
    std::map<int, int> resent; // account -> times sent again
    for (int p = 0; p < kPorts; ++p) {
        const int rc = peers_[static_cast<size_t>(p)]->Finish(240000);
        peersOk = peersOk && rc == 0;
        EXPECT_EQ(rc, 0) << "COM" << p + 1 << ":\n" << peers_[static_cast<size_t>(p)]->out();
        PeerReport(peers_[static_cast<size_t>(p)]->out(), accounts[static_cast<size_t>(p)], &acknowledged, &resent);
    }
    EXPECT_EQ(last->Finish(60000), 0) << last->err() << last->out();
    EXPECT_EQ(kills, kKills);

    const std::map<int, int> stored = StoredAccounts();
    int lost = 0, twice = 0;
    std::string report;
    for (int account : acknowledged) {
        const int n = stored.count(account) ? stored.at(account) : 0;
        if (n == 0) {
            ++lost;
            report += " lost " + std::to_string(account);
            // What its receiver said of it and of the frame before (an acknowledgement of an earlier
            // copy of that one may come late).
            const int port = (account - 5000) / 100, frame = (account - 5000) % 100 + 1;
            std::istringstream said(peers_[static_cast<size_t>(port)]->out());
            for (std::string line; std::getline(said, line);)
                for (int f : {frame - 1, frame})
                    if (line.rfind("frame " + std::to_string(f) + " ", 0) == 0)
                        report += "\n  COM" + std::to_string(port + 1) + ": " + line;
        }
        if (n > 1) {
            ++twice;
            // Each copy sent may be stored once: a copy acknowledged too late for its receiver is a
            // frame the program cannot tell from a new one.
            const int sends = 1 + (resent.count(account) ? resent.at(account) : 0);
            if (n > sends)
                report += " stored " + std::to_string(n) + " times, sent " + std::to_string(sends) +
                          " times: " + std::to_string(account);
        }
    }
    EXPECT_TRUE(peersOk);
    EXPECT_EQ(acknowledged.size(), static_cast<size_t>(kPorts * kFrames));
    EXPECT_EQ(lost, 0) << "acknowledged and not stored:" << report << "\nwhat the killed programs said:\n"
                       << errors << "\nthe last one:\n"
                       << last->err() << last->out();
    EXPECT_TRUE(report.empty()) << report;
    std::printf("soak: %d kills, %zu frames acknowledged, %zu sent again, %d stored more than once (sent "
                "again)\n",
                kills, acknowledged.size(), resent.size(), twice);
}

// kvreceive under long holds, as a station runs it: two kvpeer receivers sending ten alarms a second
// each, sending a frame again after 4 s without its acknowledgement, while another station holds
// the month's event file, the activity map and the last-100 list in turn, each longer than a port
// once had journal room for (256 lines), then while kvreceive is stopped (SIGSTOP) past two of
// the receivers' resends. Afterwards every frame is in the month, the last-100 list and the
// activity map exactly once, each port's in the order sent, and the first frame after each release
// is acknowledged without being sent again.

using SteadyClock = std::chrono::steady_clock;

// Each hold lasts until every port has had more frames acknowledged than the 256 lines a port once
// had room for; the receiver benchmark holds each file 60 s.
constexpr int kHeldFrames = 257;
// Acknowledged on every port before the first hold, and between two holds.
constexpr int kStartFrames = 10;
constexpr int kBetweenFrames = 40;
// Left for every port after the holds: they go on through the stop and after it.
constexpr int kAfterFrames = 150;
constexpr int kEveryMs = 100;
// How long any of the waits below may take before the test gives up: far beyond their ten frames
// a second.
constexpr auto kGiveUp = 180s;

long long WallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct PeerFrame {
    int frame = 0;
    double ms = 0;    // from its last send to its acknowledgement
    long long at = 0; // wall clock of the acknowledgement
};

std::vector<PeerFrame> Acknowledged(const std::string& out) {
    std::vector<PeerFrame> frames;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        PeerFrame f;
        if (std::sscanf(line.c_str(), "frame %d acknowledged in %lf ms at %lld", &f.frame, &f.ms, &f.at) == 3)
            frames.push_back(f);
    }
    return frames;
}

// The lines of a peer's output that contain `text` (" retry ": the copies it sent again).
int LinesWith(const std::string& out, std::string_view text) {
    int n = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

class ReceiverHoldProcessTest : public ReceiverJournalProcessTest {
protected:
    void SetUp() override {
        ReceiverJournalProcessTest::SetUp();
        // Every event is stored without a stack entry, so that thousands of them fit.
        TCompanyConfig config;
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config).ok());
        config.AutoSaveAllEvents = 1;
        ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, true).ok());
    }
    void TearDown() override {
        receiver_.reset();
        ReceiverJournalProcessTest::TearDown();
    }

    // Takes the peers' and the program's output, `pumpMs` at a time, until `done` holds; false when
    // kGiveUp passed first.
    bool PumpUntil(const std::function<bool()>& done, int pumpMs = 10) {
        const auto until = SteadyClock::now() + kGiveUp;
        while (!done()) {
            if (SteadyClock::now() >= until)
                return false;
            for (auto& p : peers_)
                p->Pump(pumpMs);
            if (receiver_)
                receiver_->Pump(pumpMs);
        }
        return true;
    }
    // The lines with `text` in each peer's output.
    std::vector<int> PeerLines(std::string_view text) const {
        std::vector<int> n;
        for (const auto& p : peers_)
            n.push_back(LinesWith(p->out(), text));
        return n;
    }
    // Until every peer's output has `more` lines with `text` beyond `before`.
    bool PumpUntilEveryPeer(std::string_view text, const std::vector<int>& before, int more) {
        return PumpUntil([&] {
            const std::vector<int> now = PeerLines(text);
            for (size_t p = 0; p < now.size(); ++p)
                if (now[p] < before[p] + more)
                    return false;
            return true;
        });
    }

    std::unique_ptr<test::ChildProgram> receiver_;
};

TEST_F(ReceiverHoldProcessTest, LongHoldsAndAStoppedProgramStoreEveryFrameOnceInOrder) {
    const std::string month = std::string(kJournalPeriod) + ".EVT/";
    const std::vector<std::string> held{month + "EVENT.MDC", month + "EVENT.MOV", "100EVT.DAT"};
    const int frames = kStartFrames + 3 * (kHeldFrames + kBetweenFrames) + kAfterFrames;
    // A port's accounts: COM1 2000.., COM2 5000..; every one a client, so the activity map counts.
    std::vector<std::vector<int>> accounts(2);
    std::map<int, int32_t> records;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < frames; ++i) {
            const int a = (p == 0 ? 2000 : 5000) + i;
            accounts[static_cast<size_t>(p)].push_back(a);
            auto client = std::make_unique<TClientRecord>();
            ResetClientRecord(*client);
            client->Account = std::to_string(a);
            records[a] = test::SaveClientNumber(*client);
            ASSERT_GE(records[a], 0) << a;
        }

    StartPeers(accounts, 4, 3, kEveryMs);
    receiver_ = StartReceiver();
    constexpr std::string_view kAcked = " acknowledged in ";
    ASSERT_TRUE(PumpUntilEveryPeer(kAcked, {0, 0}, kStartFrames)) << receiver_->err();
    std::vector<long long> releases;
    for (const std::string& file : held) {
        platform::FileHandle hold;
        ASSERT_EQ(platform::TryOpenShared(platform::DataPath(file), platform::Access::ReadWrite,
                                          platform::Share::DenyWrite, false, &hold),
                  0)
            << file;
        ASSERT_TRUE(PumpUntilEveryPeer(kAcked, PeerLines(kAcked), kHeldFrames))
            << "acknowledged while " << file << " is held";
        hold.Close();
        releases.push_back(WallMillis());
        ASSERT_TRUE(PumpUntilEveryPeer(kAcked, PeerLines(kAcked), kBetweenFrames))
            << "acknowledged after " << file << " was let go";
    }
    // Stopped until every receiver has sent a frame a second time again.
    ASSERT_TRUE(receiver_->Signal(SIGSTOP));
    const bool resentTwice = PumpUntilEveryPeer(" retry 2", PeerLines(" retry 2"), 1);
    ASSERT_TRUE(receiver_->Signal(SIGCONT));
    ASSERT_TRUE(resentTwice) << "the receivers did not send again while the program was stopped";

    auto peersDone = [&] {
        return std::all_of(peers_.begin(), peers_.end(),
                           [](const auto& p) { return test::ParsePeerSummary(p->out()).has_value(); });
    };
    EXPECT_TRUE(PumpUntil(peersDone)) << "the receivers never ended";
    for (size_t p = 0; p < 2; ++p)
        EXPECT_EQ(peers_[p]->Finish(10000), 0) << "COM" << p + 1 << ": " << peers_[p]->err();
    auto monthOrder = [&] {
        std::vector<int> order;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kJournalPeriod, e, n); ++n)
            if (const int a = std::atoi(e.account.str().c_str()); a >= 2000)
                order.push_back(a);
        return order;
    };
    // The last-100 list, oldest first.
    auto listedOrder = [] {
        std::vector<int> listed;
        TLastEvents last;
        if (ReadLastEvents(last))
            for (auto it = last.rbegin(); it != last.rend(); ++it)
                if (it->eventNumber >= 0)
                    if (const int a = std::atoi(it->account.str().c_str()); a >= 2000)
                        listed.push_back(a);
        return listed;
    };
    auto inactive = [&] {
        int n = 0;
        for (const auto& [a, record] : records)
            n += GetAccountActivity(record, kJournalPeriod) == 1 ? 0 : 1;
        return n;
    };
    // Stopped once every frame is in the month and the lists have followed it (the newest listed,
    // every account active): none of it is left to keep.
    std::vector<int> order;
    EXPECT_TRUE(PumpUntil(
        [&] {
            order = monthOrder();
            return order.size() >= static_cast<size_t>(2 * frames);
        },
        200))
        << order.size() << " of " << 2 * frames << " stored";
    EXPECT_TRUE(PumpUntil(
        [&] {
            const std::vector<int> listed = listedOrder();
            return !listed.empty() && !order.empty() && listed.back() == order.back() && inactive() == 0;
        },
        200))
        << "the lists did not follow the month";
    ASSERT_TRUE(receiver_->Signal(SIGTERM));
    EXPECT_EQ(receiver_->Finish(20000), 0) << receiver_->err();
    EXPECT_EQ(receiver_->out().find("alarms kept"), std::string::npos) << receiver_->out();

    // Every frame acknowledged; the stop made the receivers send again, and what they sent again
    // before the acknowledgement is stored once.
    int resent = 0;
    for (size_t p = 0; p < 2; ++p) {
        const auto summary = test::ParsePeerSummary(peers_[p]->out());
        ASSERT_TRUE(summary.has_value()) << peers_[p]->out();
        EXPECT_EQ(summary->acknowledged, frames) << "COM" << p + 1;
        EXPECT_EQ(summary->lost, 0) << "COM" << p + 1;
        resent += LinesWith(peers_[p]->out(), " retry ");
    }
    EXPECT_GT(resent, 0) << "the stop outlasted the receivers' time-out";

    order = monthOrder();
    std::map<int, int> times;
    for (int a : order)
        ++times[a];
    for (const auto& port : accounts) {
        std::vector<int> sent;
        for (int a : order)
            if (std::find(port.begin(), port.end(), a) != port.end())
                sent.push_back(a);
        EXPECT_EQ(sent, port) << "each frame once, in the order sent";
    }
    int twice = 0;
    for (const auto& [a, n] : times)
        twice += n > 1 ? 1 : 0;
    EXPECT_EQ(twice, 0);
    // The last-100 list: the month's newest events, in the same order.
    const std::vector<int> listed = listedOrder();
    ASSERT_LE(listed.size(), order.size());
    EXPECT_EQ(listed, std::vector<int>(order.end() - static_cast<std::ptrdiff_t>(listed.size()), order.end()));
    EXPECT_GE(listed.size(), 90u);
    EXPECT_EQ(inactive(), 0) << "the activity map";

    // The first frame sent after each release, on each port, is acknowledged at its first send: the
    // stored backlog keeps no receiver waiting for its time-out. How long it took, and the slowest
    // of those sent in the next ten seconds, by the receivers' own clocks, are shown.
    for (size_t r = 0; r < releases.size(); ++r)
        for (size_t p = 0; p < 2; ++p) {
            const std::vector<PeerFrame> acked = Acknowledged(peers_[p]->out());
            const PeerFrame* first = nullptr;
            double slowest = 0;
            for (const PeerFrame& f : acked) {
                const double sent = static_cast<double>(f.at) - f.ms;
                if (sent < static_cast<double>(releases[r]))
                    continue;
                if (!first)
                    first = &f;
                if (sent < static_cast<double>(releases[r] + 10000))
                    slowest = std::max(slowest, f.ms);
            }
            ASSERT_NE(first, nullptr) << held[r];
            EXPECT_EQ(LinesWith(peers_[p]->out(), "frame " + std::to_string(first->frame) + " retry "), 0)
                << "COM" << p + 1 << " after " << held[r] << " was let go";
            std::printf("after %s: COM%zu first acknowledgement %.1f ms, slowest in 10 s %.1f ms\n", held[r].c_str(),
                        p + 1, first->ms, slowest);
        }
}

} // namespace
} // namespace korv
