// The receiver core on scripted lines: synchronisation, one acknowledgement per read after the first
// decode, heartbeats, line errors, decoder failures, ring bounds, long outputs, the communication
// watch and its poll, busy files during the intake, the setups file and the port setup.
#include "receiver/core/ReceiverCore.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "receiver/DecoderSteps.h"
#include "receiver/ReceiverModels.h"
#include "receiver/core/CommunicationWatch.h"
#include "receiver/core/ReceiveJournal.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventPrinter.h"
#include "store/events/EventStack.h"
#include "tests/mock/FakeReceiverLine.h"
#include "tests/util/Accounts.h"
#include "tests/util/BusyLockTable.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korv {
namespace {

constexpr std::string_view kPeriod = "200606";
// Model 1 frames stamped with the clock's own day, so their events land in kPeriod.
const std::string kStamp = "10:20  06/15  ";
std::string Frame(std::string_view account, std::string_view code) {
    return kStamp + "11 " + std::string(account) + " " + std::string(code) + "\r";
}

class RecordingObserver : public ReceiverObserver {
public:
    void TrafficChanged(int port, const std::string& memo) override { memos[port] = memo; }
    void ProgressText(std::string_view text) override { progress.emplace_back(text); }
    void PortOpened(int port, const std::string&) override { opened.push_back(port); }
    void PortClosed(int port) override { closed.push_back(port); }
    void WaitingEvents(bool w) override { waiting.push_back(w); }
    void JournalDamaged(const std::string& text) override { damage.push_back(text); }

    std::map<int, std::string> memos;
    std::vector<std::string> damage;
    std::vector<std::string> progress;
    std::vector<int> opened, closed;
    std::vector<bool> waiting;
};

// Writes each stored event into the line hub's log, so its order against the writes shows.
class RecordingNotices : public EventNoticeHook {
public:
    explicit RecordingNotices(std::vector<std::string>* log) : log_(log) {}
    void DispatchEventNotice(const TIntakeContext&, const TClientRecord&, int32_t, const TEventRecord& event) override {
        log_->push_back("stored " + event.text.str());
    }

private:
    std::vector<std::string>* log_;
};

class ReceiverCoreTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "receiver_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override {
        TempDataRoot::SetUp();
        setenv("KORV_STATION_DIR", (root_ + "/station").c_str(), 1);
        clock_.Set(platform::LocalDateTime{2006, 6, 15, 10, 20, 30, 0, 4});
        for (auto& s : setups_)
            DefaultPortSetup(s);
    }
    void TearDown() override {
        core_.reset();
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }

    // Saves the setups and starts a core on the scripted lines.
    void StartCore(ReceiverCoreOptions options = {}) {
        ASSERT_TRUE(WritePortSetups(setups_).ok());
        options.makeLine = hub_.Factory();
        core_ = std::make_unique<ReceiverCore>(&observer_, std::move(options));
        core_->SetNoticeHook(&notices_);
        (void)core_->Start();
    }
    void SetModel(int port, int model) {
        setups_[static_cast<size_t>(port - 1)].ReceiverModel = static_cast<uint8_t>(model);
    }

    test::FakeReceiverLine& Line(int port) {
        test::FakeReceiverLine* l = hub_.Line(port);
        EXPECT_NE(l, nullptr) << "COM" << port << " is not open";
        static test::FakeLineHub none;
        static test::FakeReceiverLine closed(&none);
        return l ? *l : closed;
    }
    // A port of model 1 that has seen its synchronising frame.
    void StartSynchronised(int port = 1) {
        SetModel(port, 1);
        StartCore();
        Line(port).Receive("noise" + Frame("9999", "E"));
        hub_.log.clear();
    }

    std::vector<std::string> StoredTexts() {
        std::vector<std::string> texts;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kPeriod, e, n); ++n)
            texts.push_back(e.text.str());
        return texts;
    }
    int StackedEntries() {
        TEventStack stack;
        if (!ReadEventStack(stack))
            return 0;
        int n = static_cast<int>(stack.kept.size());
        for (const auto& e : stack.entries)
            n += e.eventNumber >= 0 ? 1 : 0;
        return n;
    }
    // Frames of accounts first..last acknowledged while the month's event file is held: their lines
    // wait in the journal; then the core stops and the file is let go.
    void AcknowledgeWhileTheMonthIsHeld(int first, int last) {
        platform::FileHandle hold;
        ASSERT_EQ(platform::TryOpenShared(platform::DataPath(std::string(kPeriod) + ".EVT/EVENT.MDC"),
                                          platform::Access::ReadWrite, platform::Share::DenyWrite, false, &hold),
                  0);
        for (int a = first; a <= last; ++a)
            Line(1).Receive(Frame(std::to_string(a), "E"));
        ASSERT_EQ(core_->keptLines(), static_cast<size_t>(last - first + 1));
        core_.reset();
    }
    std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::array<TReceiverPortSetup, kReceiverPortCount> setups_;
    test::FakeLineHub hub_;
    RecordingObserver observer_;
    RecordingNotices notices_{&hub_.log};
    std::unique_ptr<ReceiverCore> core_;
};

bool Contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

TEST_F(ReceiverCoreTest, FirstTerminatorOnlySynchronises) {
    SetModel(1, 1);
    StartCore();
    EXPECT_EQ(core_->memo(1).substr(0, 9), "Open COM1");
    Line(1).Receive("ise" + Frame("1234", "E"));
    EXPECT_TRUE(hub_.log.empty()) << "a synchronising frame is neither decoded nor acknowledged";
    EXPECT_TRUE(Contains(core_->memo(1), "<Synchro>\r\n"));
    EXPECT_TRUE(StoredTexts().empty());

    Line(1).Receive(Frame("1234", "E"));
    ASSERT_EQ(StoredTexts().size(), 1u);
    EXPECT_EQ(hub_.log.front(), "COM1 wrote \x06") << "acknowledged once in the journal, then stored";
    EXPECT_TRUE(Contains(core_->memo(1), "11 1234 E<CR>\r\n"));
}

// The acknowledgement goes out once the frames' lines are in the journal, before they are stored.
TEST_F(ReceiverCoreTest, ThreeFramesInOneReadGiveOneAcknowledgementOnceJournaled) {
    StartSynchronised();
    Line(1).Receive(Frame("1001", "E") + Frame("1002", "E") + Frame("1003", "E"));
    ASSERT_EQ(hub_.log.size(), 4u);
    EXPECT_EQ(hub_.log[0], "COM1 wrote \x06");
    EXPECT_TRUE(Contains(hub_.log[1], "stored ") && Contains(hub_.log[1], "01001")) << hub_.log[1];
    EXPECT_TRUE(Contains(hub_.log[2], "01002")) << hub_.log[2];
    EXPECT_TRUE(Contains(hub_.log[3], "01003")) << hub_.log[3];
    EXPECT_EQ(StoredTexts().size(), 3u);
    EXPECT_EQ(StackedEntries(), 3);
    EXPECT_EQ(core_->counters(1).acknowledgements, 1);
    // The intake told its progress in order.
    ASSERT_FALSE(observer_.progress.empty());
    EXPECT_EQ(observer_.progress.front(), "Add Event");
    EXPECT_EQ(observer_.progress.back(), "Fin Add Event");
    // The raw frame log holds each frame as received.
    const std::string log = ReadDataFile(std::string(kPeriod) + ".EVT/EVENT.TXT");
    EXPECT_TRUE(Contains(log, Frame("1002", "E") + "\r\n")) << log;
}

// A receiver sends a frame again while its acknowledgement is late: the copies that were in the line
// before the acknowledgement went out are one alarm, stored once and acknowledged once; the same
// bytes arriving after the acknowledgement are a new alarm.
TEST_F(ReceiverCoreTest, CopiesSentBeforeTheAcknowledgementAreStoredOnce) {
    struct Case {
        const char* name;
        std::string before;     // waiting in the line when it is read
        int storedAfterBefore;  // events stored from it
        int acknowledgedBefore; // acknowledgements written for it
    };
    const std::string a = Frame("1001", "E"), b = Frame("1002", "E");
    auto times = [](const std::string& f, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += f;
        return s;
    };
    const Case cases[] = {
        {"three copies in one read", times(a, 3), 1, 1},
        {"copies then the next frame", times(a, 3) + b, 2, 1},
        {"more copies than a pass decodes", times(a, kFramesPerPass + 4), 1, 1},
        {"the next frame behind a pass of copies", times(a, kFramesPerPass + 2) + b, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(platform::DataPath(std::string(kPeriod) + ".EVT"));
        StartSynchronised();
        Line(1).Queue(c.before);
        core_->ServicePort(1);
        core_->Settle();
        EXPECT_EQ(StoredTexts().size(), static_cast<size_t>(c.storedAfterBefore));
        EXPECT_EQ(core_->counters(1).acknowledgements, c.acknowledgedBefore);
        // Sent again after its acknowledgement (or a new alarm with the same bytes): stored.
        Line(1).Receive(a);
        core_->Settle();
        EXPECT_EQ(StoredTexts().size(), static_cast<size_t>(c.storedAfterBefore + 1));
        EXPECT_EQ(core_->counters(1).acknowledgements, c.acknowledgedBefore + 1);
        core_.reset();
    }
}

// A receiver sends the same alarm again the moment it has the acknowledgement (a zone tripping twice
// in a row): each is a new alarm, stored and acknowledged at its first sending however soon it
// follows.
TEST_F(ReceiverCoreTest, AnIdenticalFrameSentOnceTheAcknowledgementIsOutIsANewAlarm) {
    constexpr int kAlarms = 20;
    const std::string a = Frame("1001", "E");
    StartSynchronised();
    int sent = 1;
    Line(1).AnswerWrites([&](test::FakeReceiverLine& line) {
        if (sent < kAlarms) {
            ++sent;
            line.Queue(a);
        }
    });
    Line(1).Receive(a);
    for (int turn = 0; turn < 2 * kAlarms && core_->counters(1).acknowledgements < kAlarms; ++turn) {
        core_->ServicePort(1);
        core_->Settle();
    }
    EXPECT_EQ(sent, kAlarms);
    EXPECT_EQ(core_->counters(1).acknowledgements, kAlarms);
    EXPECT_EQ(core_->counters(1).copiesDropped, 0);
    EXPECT_EQ(StoredTexts().size(), static_cast<size_t>(kAlarms));
}

// While the last-100 list or the activity map is held, the lines after the first one it kept back
// are stored in the month all the same (the port's journal never fills); once it is free every list
// has every event once, in arrival order.
TEST_F(ReceiverCoreTest, LinesBehindAHeldListAreStoredAndListedInOrderOnceItIsFree) {
    // More than a batch, fewer than may be stored behind the lines kept back.
    constexpr int kFrames = static_cast<int>(kMostListsLaterInBatch) - 10;
    for (int a = 4000; a <= 4000 + kFrames; ++a) {
        auto client = std::make_unique<TClientRecord>();
        ResetClientRecord(*client);
        client->Account = std::to_string(a);
        ASSERT_GE(test::SaveClientNumber(*client), 0) << a;
    }
    for (const std::string& held : {std::string("100EVT.DAT"), std::string(kPeriod) + ".EVT/EVENT.MOV"}) {
        SCOPED_TRACE(held);
        for (const std::string& f : {std::string("100EVT.DAT"), std::string("EVT.STK"), std::string("PERIOD.INX")})
            std::filesystem::remove(platform::DataPath(f));
        std::filesystem::remove_all(platform::DataPath(std::string(kPeriod) + ".EVT"));
        StartSynchronised();
        Line(1).Receive(Frame("4000", "E"));
        const size_t toldBefore = test::TempDataRoot::notices_.Texts().size();
        platform::FileHandle hold;
        ASSERT_EQ(platform::TryOpenShared(platform::DataPath(held), platform::Access::ReadWrite,
                                          platform::Share::DenyWrite, false, &hold),
                  0);
        std::vector<std::string> arrived{"4000"};
        for (int i = 1; i <= kFrames; ++i) {
            Line(1).Receive(Frame(std::to_string(4000 + i), "E"));
            arrived.push_back(std::to_string(4000 + i));
        }
        EXPECT_EQ(core_->counters(1).acknowledgements, kFrames + 1) << "every frame acknowledged while held";
        // The list kept back for every line is told once in the minute, not once a line.
        const auto texts = test::TempDataRoot::notices_.Texts();
        EXPECT_LE(std::count_if(texts.begin() + static_cast<std::ptrdiff_t>(toldBefore), texts.end(),
                                [](const std::string& t) { return Contains(t, "not updated"); }),
                  2);
        // The retries store the lines behind those kept back.
        QElapsedTimer t;
        t.start();
        while (StoredTexts().size() < arrived.size() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(StoredTexts().size(), arrived.size()) << "stored in the month while the list is held";
        hold.Close();
        EXPECT_TRUE(core_->RetryKeptEvents());
        std::vector<std::string> month, last;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kPeriod, e, n); ++n)
            month.push_back(e.account.str());
        EXPECT_TRUE(std::filesystem::exists(platform::DataPath(std::string(kPeriod) + ".EVT/EVENT.MOV")));
        TLastEvents list;
        ASSERT_TRUE(ReadLastEvents(list));
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->eventNumber >= 0 && !it->account.str().empty())
                last.push_back(it->account.str());
        EXPECT_EQ(month, arrived);
        const std::vector<std::string> newest(arrived.end() - static_cast<std::ptrdiff_t>(last.size()), arrived.end());
        EXPECT_EQ(last, newest) << "the last-100 list, in order";
        EXPECT_EQ(core_->keptLines(), 0u);
        core_.reset();
    }
}

TEST_F(ReceiverCoreTest, HeartbeatsAreAcknowledgedAndHiddenUnlessShown) {
    for (uint8_t show : {0, 1}) {
        SCOPED_TRACE(show);
        setups_[0].ShowHeartbeat = show;
        StartSynchronised();
        const std::string memoBefore = core_->memo(1);
        Line(1).Receive("11 @ 1234\r");
        EXPECT_EQ(hub_.log, std::vector<std::string>{"COM1 wrote \x06"});
        EXPECT_TRUE(StoredTexts().empty());
        EXPECT_TRUE(core_->state(1).ActivitySeen) << "a heartbeat is activity";
        EXPECT_EQ(Contains(core_->memo(1), "11 @ 1234<CR>"), show == 1);
        if (!show) {
            EXPECT_EQ(core_->memo(1), memoBefore);
        }
        core_.reset();
    }
}

TEST_F(ReceiverCoreTest, FrameWithLineErrorIsDroppedUnacknowledgedAndLaterFramesStayAligned) {
    StartSynchronised();
    const std::string bad = Frame("1001", "E");
    Line(1).Receive(bad, {5});
    EXPECT_TRUE(hub_.log.empty()) << "no acknowledgement, so the receiver sends it again";
    EXPECT_EQ(core_->state(1).FramesPending, 0);

    Line(1).Receive(Frame("1002", "E"));
    ASSERT_EQ(StoredTexts().size(), 1u);
    EXPECT_TRUE(Contains(StoredTexts()[0], "01002")) << "the frame after the bad one decodes as itself";

    // A bad frame and a good one in one read; then the resent one.
    Line(1).Receive(bad + Frame("1003", "E"), {bad.size() - 1});
    Line(1).Receive(bad);
    const auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(Contains(texts[1], "01003"));
    EXPECT_TRUE(Contains(texts[2], "01001"));
}

// A frame whose decoding fails is not acknowledged (its receiver sends it again); it is logged with
// its bytes, which reach the raw frame log once, and the port goes on.
TEST_F(ReceiverCoreTest, DecoderFailureIsLoggedUnacknowledgedAndThePortGoesOn) {
    SetModel(1, 1);
    int calls = 0;
    ReceiverCoreOptions options;
    options.decoderFor = [&calls](int model) -> TFrameDecoder {
        static int* counter = nullptr;
        counter = &calls;
        if (model != 1)
            return ReceiverDecoder(model);
        return [](TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup& setup, int m) {
            if ((*counter)++ == 1) {
                // Starts on the frame, then fails.
                ShortText part(255);
                ExtractFrame(part, state, 'E');
                throw std::runtime_error("bad field");
            }
            ReceiverDecoder(1)(io, state, setup, m);
        };
    };
    StartCore(options);
    Line(1).Receive(Frame("0000", "E")); // synchronises, not decoded
    Line(1).Receive(Frame("1000", "E"));
    Line(1).Receive(Frame("1001", "E") + Frame("1002", "E"));
    const auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(Contains(texts[1], "01002"));
    EXPECT_EQ(core_->counters(1).decodeFailures, 1);
    EXPECT_EQ(core_->counters(1).acknowledgements, 1) << "the read with the failed frame is not acknowledged";
    const std::string log = ReadDataFile(std::string(kPeriod) + ".EVT/EVENTLOG.TXT");
    EXPECT_TRUE(Contains(log, "Decoder failure on COM1 (bad field): [" + kStamp + "11 1001 E<CR>]")) << log;
    EXPECT_TRUE(Contains(core_->memo(1), "Decoder failure on COM1"));
    const std::string raw = ReadDataFile(std::string(kPeriod) + ".EVT/EVENT.TXT");
    const std::string failed = Frame("1001", "E") + "\r\n";
    EXPECT_EQ(raw.find(failed), raw.rfind(failed)) << "the failed frame is in the raw frame log once";
    EXPECT_NE(raw.find(failed), std::string::npos);
}

TEST_F(ReceiverCoreTest, ReadsNeverOverrunTheRingOrTheFrameCount) {
    StartSynchronised();
    // 120 frames of 25 bytes in one read: three rings' worth.
    std::string burst;
    for (int i = 0; i < 120; ++i)
        burst += Frame(std::to_string(2000 + i), "E");
    Line(1).Receive(burst);
    core_->Settle();
    auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 120u);
    for (int i = 0; i < 120; ++i)
        EXPECT_TRUE(Contains(texts[static_cast<size_t>(i)], std::to_string(2000 + i))) << i;
    EXPECT_EQ(RingUsed(core_->state(1)), 0);

    // 600 empty frames: more than the count can hold at once; each one decoded.
    const int before = core_->counters(1).framesDecoded;
    Line(1).Receive(std::string(600, '\r'));
    core_->Settle();
    EXPECT_EQ(core_->counters(1).framesDecoded - before, 600);

    // A frame that never ends is dropped when it fills the ring; the next frame decodes.
    Line(1).Receive(std::string(3000, 'x') + "\r" + Frame("3001", "E"));
    core_->Settle();
    texts = StoredTexts();
    ASSERT_EQ(texts.size(), 121u);
    EXPECT_TRUE(Contains(texts.back(), "03001"));
    EXPECT_LE(core_->memo(1).size(), kMemoHistory + 5 * kRingSize) << "the memo is bounded";
}

TEST_F(ReceiverCoreTest, MoreThanFortyLinesOfOneFrameAreAllStored) {
    SetModel(1, 1);
    ReceiverCoreOptions options;
    options.decoderFor = [](int) -> TFrameDecoder {
        return [](TDecodeIo& io, TReceiverPortState& state, const TReceiverPortSetup&, int) {
            ShortText frame(255);
            while (state.ReadPos != state.WritePos) {
                const uint8_t c = state.Ring[static_cast<size_t>(state.ReadPos - 1)];
                state.ReadPos = static_cast<int16_t>(state.ReadPos == kRingSize ? 1 : state.ReadPos + 1);
                if (c == '\r')
                    break;
            }
            const std::string codes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi";
            for (char c : codes)
                io.output.Append(std::string("7 A") + c + "\r");
        };
    };
    StartCore(options);
    Line(1).Receive("\r");
    Line(1).Receive("x\r");
    core_->Settle();
    EXPECT_EQ(StoredTexts().size(), 45u);
    EXPECT_EQ(StackedEntries(), 45);
    EXPECT_EQ(std::count(observer_.progress.begin(), observer_.progress.end(), "Add Event"), 2);
}

TEST_F(ReceiverCoreTest, BusyFilesKeepTheEventsUntilTheyCanBeStored) {
    struct Case {
        std::string held;
        size_t storedWhileHeld; // events in the month before the file is free
    };
    // A held stack keeps back only the entries: the month takes the newer frame too. A held month
    // file keeps the newer frame waiting behind the kept one.
    for (const Case& c : {Case{"EVT.STK", 3}, Case{std::string(kPeriod) + ".EVT/EVENT.MDC", 1}}) {
        SCOPED_TRACE(c.held);
        StartSynchronised();
        Line(1).Receive(Frame("4000", "E")); // makes the month and the stack
        platform::FileHandle hold;
        ASSERT_EQ(platform::TryOpenShared(platform::DataPath(c.held), platform::Access::ReadWrite,
                                          platform::Share::DenyWrite, false, &hold),
                  0);
        hub_.log.clear();
        Line(1).Receive(Frame("4001", "E"));
        EXPECT_EQ(hub_.log.front(), "COM1 wrote \x06") << "the frame is acknowledged: its events are kept";
        EXPECT_TRUE(core_->HasKeptWork());
        EXPECT_TRUE(Contains(core_->memo(1), "<Events kept, trying again: ")) << core_->memo(1);
        Line(1).Receive(Frame("4002", "E"));
        EXPECT_EQ(StoredTexts().size(), c.storedWhileHeld);
        EXPECT_FALSE(core_->RetryKeptEvents());

        hold.Close();
        EXPECT_TRUE(core_->RetryKeptEvents());
        const auto texts = StoredTexts();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_TRUE(Contains(texts[1], "04001"));
        EXPECT_TRUE(Contains(texts[2], "04002"));
        EXPECT_EQ(StackedEntries(), 3);
        EXPECT_TRUE(Contains(core_->memo(1), "<Kept events stored>"));
        core_.reset();
        std::filesystem::remove_all(platform::DataPath(std::string(kPeriod) + ".EVT"));
        std::filesystem::remove(platform::DataPath("EVT.STK"));
    }
}

// Ten alarms on two ports while another station holds one file the intake writes (or the month's
// key, as the month is made): every frame is acknowledged without waiting for the file, and once it
// is free every event is in the month, the last-100 list, the activity map and the stack exactly
// once, in arrival order; also when the receiver stops during the hold and the next one takes its
// journal over. The kept-aside stack is held with every slot in use, so that the pushes go to it.
TEST_F(ReceiverCoreTest, EveryListGetsEveryEventOnceInOrderWhileAFileIsHeld) {
    const std::string month = std::string(kPeriod) + ".EVT/";
    std::map<std::string, int32_t> records; // account -> client record
    for (int a = 4000; a <= 4010; ++a) {
        auto client = std::make_unique<TClientRecord>();
        ResetClientRecord(*client);
        client->Account = std::to_string(a);
        const int32_t recno = test::SaveClientNumber(*client);
        ASSERT_GE(recno, 0) << a;
        records[std::to_string(a)] = recno;
    }
    struct Case {
        std::string held; // a data-folder file, or empty for the month's key in GENERAL.LCK
        bool restart;     // the receiver stops during the hold; another one takes its journal
    };
    std::vector<Case> cases;
    for (const std::string& held :
         {month + "EVENT.MDC", month + "EVENT.MDX", month + "EVENT.MOV", std::string("100EVT.DAT"),
          std::string("EVT.STK"), std::string("EVTOVER.STK"), std::string()})
        for (bool restart : {false, true})
            cases.push_back({held, restart});
    const std::string journal = root_ + "/station/" + kReceiveJournalFileName;
    const std::string self = platform::ComputerName();
    auto accountOf = [](const TEventRecord& e) {
        const std::string t = e.account.str();
        return std::string(5 - std::min<size_t>(5, t.size()), '0') + t;
    };
    auto monthOrder = [&] {
        std::vector<std::string> stored;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent(kPeriod, e, n); ++n)
            if (e.account.str() != "0")
                stored.push_back(accountOf(e));
        return stored;
    };
    auto lastOrder = [&] {
        std::vector<std::string> listed;
        TLastEvents last;
        if (ReadLastEvents(last))
            for (auto it = last.rbegin(); it != last.rend(); ++it)
                if (it->eventNumber >= 0 && it->account.str() != "0" && it->account.str() != "")
                    listed.push_back(accountOf(*it));
        return listed;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.held.empty() ? std::string("the month's key") : c.held) + (c.restart ? ", restarted" : ""));
        const bool stackHeld = c.held == "EVT.STK" || c.held == "EVTOVER.STK";
        // Each case on a data folder without events, the accounts kept.
        for (const std::string& f :
             {std::string("100EVT.DAT"), std::string("EVT.STK"), std::string("EVTOVER.STK"), std::string("PERIOD.INX")})
            std::filesystem::remove(platform::DataPath(f));
        std::filesystem::remove_all(platform::DataPath(month.substr(0, month.size() - 1)));
        std::filesystem::remove(journal);
        if (c.held == "EVTOVER.STK") {
            // Every slot taken by an event of another month and account, nowhere in these lists.
            TRecordFile f;
            TEventStack full;
            ASSERT_TRUE(OpenEventStack(f, full).ok());
            TEventStackEntry entry;
            entry.dateTime = PackDateTime(TDateRec{1980, 1, 1, 2}, TTimeRec{});
            entry.delay = 0;
            entry.StackPriority = '5';
            for (int i = 0; i < kEventStackSlots; ++i) {
                entry.eventNumber = i;
                entry.clientRecord = 90000 + i;
                ASSERT_EQ(AddStackEntry(entry, full, StackDuplicates::Push), StackAdd::Stacked);
            }
            ASSERT_TRUE(WriteEventStack(f, full).ok());
        }
        SetModel(2, 1);
        StartSynchronised();
        Line(2).Receive("noise" + Frame("9999", "E"));
        std::vector<std::string> arrived;
        platform::FileHandle hold;
        if (c.held.empty()) {
            // Another computer makes the month: the first alarm finds its key held.
            platform::SetComputerName(std::string_view("STATION2"));
            const bool taken = AcquireLock(kGeneralLockFile, kPeriod, TLockOwner::Station());
            platform::SetComputerName(self);
            ASSERT_TRUE(taken);
        } else {
            Line(1).Receive(Frame("4000", "E")); // the month and the lists exist
            arrived.push_back("04000");
            ASSERT_EQ(platform::TryOpenShared(platform::DataPath(c.held), platform::Access::ReadWrite,
                                              platform::Share::DenyWrite, false, &hold),
                      0);
        }
        for (int a = 4001; a <= 4010; ++a) {
            const int port = a % 2 + 1;
            const size_t acknowledged = core_->counters(port).acknowledgements;
            Line(port).Receive(Frame(std::to_string(a), "E"));
            EXPECT_EQ(core_->counters(port).acknowledgements, acknowledged + 1) << a;
            arrived.push_back("0" + std::to_string(a));
        }
        if (stackHeld) {
            // Only the push waits for the stack: the other lists take each event meanwhile.
            EXPECT_EQ(monthOrder(), arrived) << "the month, the stack still held";
            EXPECT_EQ(lastOrder(), arrived) << "the last-100 list, the stack still held";
            for (const std::string& a : arrived)
                EXPECT_EQ(GetAccountActivity(records[a.substr(1)], kPeriod), 1) << "the activity map held, " << a;
        }
        if (c.restart) {
            core_.reset();
            StartCore();
        }
        hold.Close();
        if (c.held.empty()) {
            platform::SetComputerName(std::string_view("STATION2"));
            ReleaseStationLocks(kGeneralLockFile);
            platform::SetComputerName(self);
        }
        EXPECT_TRUE(core_->RetryKeptEvents());

        EXPECT_EQ(monthOrder(), arrived) << "the month";
        EXPECT_EQ(lastOrder(), arrived) << "the last-100 list";
        for (const std::string& a : arrived)
            EXPECT_EQ(GetAccountActivity(records[a.substr(1)], kPeriod), 1) << "the activity map, " << a;
        TEventStack stack;
        ASSERT_TRUE(ReadEventStack(stack));
        std::vector<std::string> stacked;
        std::vector<TEventStackEntry> entries(stack.entries.begin(), stack.entries.end());
        entries.insert(entries.end(), stack.kept.begin(), stack.kept.end());
        std::vector<int32_t> numbers;
        TEventRecord e;
        for (const auto& entry : entries)
            if (entry.eventNumber >= 0 && StackEntryPeriod(entry) == kPeriod)
                numbers.push_back(entry.eventNumber);
        std::sort(numbers.begin(), numbers.end());
        for (int32_t n : numbers)
            if (ReadEvent(kPeriod, e, n) && e.account.str() != "0")
                stacked.push_back(accountOf(e));
        EXPECT_EQ(stacked, arrived) << "the stack";
        if (c.held == "EVTOVER.STK") {
            // Every slot in use: the pushes are kept aside, in the order they were made.
            std::vector<std::string> kept;
            for (const TEventStackEntry& k : stack.kept)
                if (StackEntryPeriod(k) == kPeriod && ReadEvent(kPeriod, e, k.eventNumber) && e.account.str() != "0")
                    kept.push_back(accountOf(e));
            EXPECT_EQ(kept, arrived) << "the kept-aside entries";
        }
        core_.reset();
    }
}

TEST_F(ReceiverCoreTest, WatchReportsSilenceAndReturnOnceAMinute) {
    SetModel(1, 1);   // watched
    SetModel(3, 3);   // not watched
    SetModel(12, 12); // watched, stays silent
    StartCore();
    auto watchLines = [&] {
        std::vector<std::string> lines;
        for (const auto& t : StoredTexts())
            if (Contains(t, "COM"))
                lines.push_back(t.substr(t.find("0000 "), 10 + (Contains(t, "COM12") ? 1 : 0)));
        return lines;
    };
    core_->CommunicationWatch();
    EXPECT_EQ(watchLines(), (std::vector<std::string>{"0000 ACOM1", "0000 ACOM12"}));
    clock_.AdvanceSeconds(15);
    core_->CommunicationWatch(); // same minute: nothing
    EXPECT_EQ(watchLines().size(), 2u);

    Line(1).Receive(Frame("5000", "E")); // synchronises only: no activity
    clock_.AdvanceSeconds(60);
    core_->CommunicationWatch();
    EXPECT_EQ(watchLines().size(), 2u);
    Line(1).Receive(Frame("5001", "E"));
    clock_.AdvanceSeconds(60);
    core_->CommunicationWatch();
    EXPECT_EQ(watchLines(), (std::vector<std::string>{"0000 ACOM1", "0000 ACOM12", "0000 RCOM1"}));
    clock_.AdvanceSeconds(60);
    core_->CommunicationWatch();
    EXPECT_EQ(watchLines().back(), "0000 ACOM1");

    // With the automatic check off (the configuration saved and reloaded) nothing happens.
    TCompanyConfig off;
    off.AutoLateCheck = 0;
    ASSERT_TRUE(WriteCompanyConfig(off, kCompanyFile, false /*and the working copy*/).ok());
    core_->ReloadConfiguration();
    ASSERT_EQ(core_->config()->AutoLateCheck, 0);
    const size_t count = StoredTexts().size();
    clock_.AdvanceSeconds(60);
    core_->CommunicationWatch();
    EXPECT_EQ(StoredTexts().size(), count);
}

// A key whose release found its lock table busy past the intake's bound (an opening or closing of
// a batch) is freed by the periodic tasks, not left to the next start: other computers wait for it.
TEST_F(ReceiverCoreTest, PeriodicTasksFreeAKeyWhoseReleaseFoundItsTableBusy) {
    StartCore();
    auto entries = [] {
        std::vector<TLockEntry> table;
        EXPECT_EQ(ReadLockTable(kGeneralLockFile, &table, -1), 0);
        return std::count_if(table.begin(), table.end(), [](const TLockEntry& e) { return e.key == "11"; });
    };
    ASSERT_TRUE(AcquireLock(kGeneralLockFile, "11", TLockOwner::Station()));
    test::ReleaseWhileTheTableIsBusy(kGeneralLockFile, "11", [&] {
        core_->PeriodicTasks(); // still busy: still owed
        EXPECT_EQ(entries(), 1);
    });
    core_->PeriodicTasks();
    EXPECT_EQ(entries(), 0);
}

TEST_F(ReceiverCoreTest, PolledModelsGetAnSWhileIdle) {
    SetModel(2, 4); // Ademco 685
    SetModel(5, 8); // FBI CP220
    SetModel(6, 1); // not polled
    StartCore();
    EXPECT_EQ(hub_.log, (std::vector<std::string>{"COM2 wrote S", "COM5 wrote S"})) << "sent as the ports open";
    hub_.log.clear();
    Line(2).Receive("\n11 1234 13\r"); // synchronises; the ring is empty again
    Line(5).Receive("\n11 1234");      // unread characters in the ring
    core_->CommunicationWatch();
    std::vector<std::string> writes;
    for (const auto& l : hub_.log)
        if (Contains(l, " wrote "))
            writes.push_back(l);
    EXPECT_EQ(writes, std::vector<std::string>{"COM2 wrote S"});
}

TEST_F(ReceiverCoreTest, SavedLineSettingsReachEveryPortBeforeItOpens) {
    SetModel(3, 1);
    setups_[2].BaudIndex = 7; // 9600
    SetModel(16, 21);
    setups_[15].BaudIndex = 9; // 19200
    setups_[15].EvenParity = 1;
    SetModel(9, 9); // forces 7 data bits, 2 stop bits, RTS on
    setups_[8].BaudIndex = 5;
    SetModel(4, 1);
    hub_.refused.insert("/dev/ttyS3");
    StartCore();
    EXPECT_EQ(hub_.openedWith["/dev/ttyS2"].baud, 9600u);
    EXPECT_EQ(hub_.openedWith["/dev/ttyS15"].baud, 19200u);
    EXPECT_EQ(hub_.openedWith["/dev/ttyS15"].parity, platform::Parity::Even);
    const platform::SerialSettings& m9 = hub_.openedWith["/dev/ttyS8"];
    EXPECT_EQ(m9.baud, 2400u);
    EXPECT_EQ(m9.dataBits, 7);
    EXPECT_EQ(m9.stopBits, platform::StopBits::Two);
    EXPECT_TRUE(m9.rts);
    EXPECT_EQ(core_->memo(4).substr(0, 18), "COM4 Not Available");
    EXPECT_FALSE(core_->isPortOpen(4));
    EXPECT_EQ(observer_.opened, (std::vector<int>{3, 9, 16}));
    EXPECT_EQ(core_->state(16).Terminator, kCharDc4);
}

TEST_F(ReceiverCoreTest, SavingASetupStoresItAndReopensThePort) {
    StartCore();
    TReceiverPortSetup s;
    s.ReceiverModel = 16; // acknowledges with 'A'
    s.Prefix = 'G';
    s.BaudIndex = 7;
    EXPECT_TRUE(core_->SaveReceiverSetup(7, s).IsInvalidArgument());
    EXPECT_EQ(core_->setup(7).Prefix, '0');
    EXPECT_EQ(observer_.memos[7].substr(0, 9), "Open COM7");
    TPortSetups read;
    ASSERT_TRUE(ReadPortSetups(&read).ok());
    EXPECT_EQ(read[6], core_->setup(7));
    Line(7).Receive("\r");
    Line(7).Receive("x\r");
    EXPECT_EQ(hub_.log.back(), "COM7 wrote A");

    s = TReceiverPortSetup{};
    EXPECT_TRUE(core_->SaveReceiverSetup(7, s).ok());
    EXPECT_FALSE(core_->isPortOpen(7));
    EXPECT_EQ(observer_.closed, std::vector<int>{7});
    ASSERT_TRUE(ReadPortSetups(&read).ok());
    EXPECT_EQ(read[6], TReceiverPortSetup{});

    // The other end going away closes the port.
    s.ReceiverModel = 1;
    ASSERT_TRUE(core_->SaveReceiverSetup(2, s).ok());
    Line(2).PeerCloses();
    EXPECT_FALSE(core_->isPortOpen(2));
    EXPECT_TRUE(Contains(core_->memo(2), "COM2 Not Available"));
}

TEST_F(ReceiverCoreTest, WaitingEventsComeFromTheStack) {
    // The watch stays quiet: the configuration reloaded every fifteen seconds has it off.
    TCompanyConfig off;
    off.AutoLateCheck = 0;
    ASSERT_TRUE(WriteCompanyConfig(off, kCompanyFile, true).ok());
    StartSynchronised();
    core_->PeriodicTasks();
    Line(1).Receive(Frame("6000", "E"));
    core_->PeriodicTasks();
    EXPECT_EQ(observer_.waiting, (std::vector<bool>{false, true}));

    // Entries of the empty year 1980 wait for nobody.
    TRecordFile f;
    TEventStack stack;
    ASSERT_TRUE(OpenEventStack(f, stack).ok());
    TDateRec d{1980, 1, 1, 2};
    TTimeRec t{};
    for (auto& e : stack.entries)
        if (e.eventNumber >= 0)
            e.dateTime = PackDateTime(d, t);
    ASSERT_TRUE(WriteEventStack(f, stack).ok());
    EXPECT_FALSE(ReceiverIntake::HasWaitingEvents());
}

// The alarm printer chosen in the window: the settings file keeps what another program saved in it
// meanwhile, and the intake spools through the new printer at once.
TEST_F(ReceiverCoreTest, AlarmPrinterChoiceKeepsTheOtherSettingsAndPrintsAtOnce) {
    StartSynchronised();
    Line(1).Receive(Frame("6001", "E"));
    std::vector<TEventRecord> spool;
    EXPECT_FALSE(ReadEventSpool(&spool) && !spool.empty()) << "no printer: nothing spooled";

    TStationSettings other;
    other.SmsModemPort = "COM9";
    ASSERT_TRUE(WriteStationSettings(other).ok());
    ASSERT_TRUE(core_->SetAlarmPrinter(2).ok());
    TStationSettings read;
    ASSERT_TRUE(ReadStationSettings(&read));
    EXPECT_EQ(read.AlarmPrinter, 2);
    EXPECT_EQ(read.SmsModemPort.view(), "COM9");
    EXPECT_EQ(core_->stationSettings().AlarmPrinter, 2);

    Line(1).Receive(Frame("6002", "E"));
    ASSERT_TRUE(ReadEventSpool(&spool));
    ASSERT_EQ(spool.size(), 1u);
    EXPECT_TRUE(Contains(spool[0].text.str(), "06002")) << spool[0].text.str();
}

// One port's flood does not keep another waiting: each pass decodes a bounded number of frames a
// port, and the other port's frame is acknowledged before the flood has been decoded.
TEST_F(ReceiverCoreTest, APortThatFloodsLeavesTheOthersTheirTurn) {
    SetModel(1, 1);
    SetModel(2, 1);
    StartCore();
    Line(1).Receive("x\r");
    Line(2).Receive("x\r");
    std::string flood;
    for (int i = 0; i < 120; ++i)
        flood += Frame(std::to_string(7000 + i), "E");
    hub_.log.clear();
    Line(1).Queue(flood);
    Line(2).Queue(Frame("8000", "E"));
    core_->ServicePort(1);
    const auto ack2 = std::find(hub_.log.begin(), hub_.log.end(), "COM2 wrote \x06");
    ASSERT_NE(ack2, hub_.log.end()) << "COM2 acknowledged in the first pass";
    const auto stored =
        std::count_if(hub_.log.begin(), ack2, [](const std::string& l) { return Contains(l, "stored"); });
    EXPECT_LE(stored, kFramesPerPass) << "no more than one pass of the flood before COM2's turn";
    core_->Settle();
    EXPECT_EQ(StoredTexts().size(), 121u) << "the flood is stored all the same";
}

// A line that goes away is told as the watch's silence of its port, opened again by itself, and
// its return told; frames are taken again after its synchronising one.
TEST_F(ReceiverCoreTest, ALostLineIsOpenedAgainWithItsLossAndReturnTold) {
    SetModel(3, 3); // a model the watch does not watch: told all the same
    ReceiverCoreOptions options;
    options.reopenMs = 50;
    hub_.refused.clear();
    StartCore(options);
    Line(3).PeerCloses();
    EXPECT_FALSE(core_->isPortOpen(3));
    hub_.refused.insert("/dev/ttyS2"); // the device is gone for a while
    const int refusals = hub_.refusals["/dev/ttyS2"];
    QElapsedTimer t;
    t.start();
    // Two of its tries refused: it goes on trying, the port closed.
    while (hub_.refusals["/dev/ttyS2"] < refusals + 2 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(hub_.refusals["/dev/ttyS2"], refusals + 2) << "the line is not opened again";
    EXPECT_FALSE(core_->isPortOpen(3));
    hub_.refused.clear(); // plugged in again
    while (!core_->isPortOpen(3) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(core_->isPortOpen(3));
    std::vector<std::string> told;
    for (const auto& text : StoredTexts())
        if (Contains(text, "COM3"))
            told.push_back(text.substr(0, text.find(']') + 1));
    EXPECT_EQ(told, (std::vector<std::string>{"[0000 ACOM3]", "[0000 RCOM3]"}));
    Line(3).Receive("x\x14");
    Line(3).Receive("\x14");
    EXPECT_EQ(core_->counters(3).framesDecoded, 1) << "synchronised again, then decoding";
}

// A line that drops and comes back again and again gives its loss and its return once a minute at
// most; a loss in the next minute is told again, and so is a line still away when a minute passed.
TEST_F(ReceiverCoreTest, ALineThatKeepsDroppingIsToldOnceAMinute) {
    SetModel(3, 3);
    ReceiverCoreOptions options;
    options.reopenMs = 20;
    StartCore(options);
    auto told = [&] {
        std::vector<std::string> texts;
        for (const auto& text : StoredTexts())
            if (Contains(text, "COM3"))
                texts.push_back(text.substr(0, text.find(']') + 1));
        return texts;
    };
    auto dropAndReturn = [&] {
        Line(3).PeerCloses();
        QElapsedTimer t;
        t.start();
        while (!core_->isPortOpen(3) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(core_->isPortOpen(3));
    };
    for (int i = 0; i < 5; ++i)
        dropAndReturn();
    core_->Settle();
    EXPECT_EQ(told(), (std::vector<std::string>{"[0000 ACOM3]", "[0000 RCOM3]"}));

    clock_.Set(platform::LocalDateTime{2006, 6, 15, 10, 21, 31, 0, 4});
    dropAndReturn();
    core_->Settle();
    EXPECT_EQ(told(), (std::vector<std::string>{"[0000 ACOM3]", "[0000 RCOM3]", "[0000 ACOM3]", "[0000 RCOM3]"}));

    // Gone within that minute and not back: told once the minute has passed.
    hub_.refused.insert("/dev/ttyS2");
    Line(3).PeerCloses();
    core_->PeriodicTasks();
    core_->Settle();
    EXPECT_EQ(told().size(), 4u);
    clock_.Set(platform::LocalDateTime{2006, 6, 15, 10, 22, 32, 0, 4});
    core_->PeriodicTasks();
    core_->Settle();
    EXPECT_EQ(told(), (std::vector<std::string>{"[0000 ACOM3]", "[0000 RCOM3]", "[0000 ACOM3]", "[0000 RCOM3]",
                                                "[0000 ACOM3]"}));
}

// Noise on a line: no month made from a date read out of garbage, no control byte in a stored text,
// a raw frame log that grows no more than its budget a minute.
TEST_F(ReceiverCoreTest, NoiseMakesNoMonthNoControlByteAndABoundedLog) {
    StartSynchronised();
    std::mt19937 rng(3);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng() % 64 == 0 ? '\r' : rng() % 256);
    for (size_t at = 0; at < noise.size(); at += 64 * 1024) {
        Line(1).Receive(noise.substr(at, 64 * 1024));
        core_->Settle();
    }
    std::vector<std::string> months;
    for (const auto& e : std::filesystem::directory_iterator(root_ + "/KORV"))
        if (e.path().extension() == ".EVT")
            months.push_back(e.path().filename().string());
    EXPECT_EQ(months, std::vector<std::string>{std::string(kPeriod) + ".EVT"});
    const auto texts = StoredTexts();
    for (const auto& text : texts)
        for (char c : text)
            ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == '\x7F') << text;
    const std::string raw = ReadDataFile(std::string(kPeriod) + ".EVT/EVENT.TXT");
    EXPECT_LE(raw.size(), kRawLogBytesPerMinute + 2 * kRingSize) << "the clock stands still: one minute";
    EXPECT_GT(raw.size(), 0u);
}

// A date a receiver sends that is far from the station's clock (more than a day ahead, before the
// oldest month kept, here June, or none at all) gives way to the clock's, and the event says so.
TEST_F(ReceiverCoreTest, AFrameDateFarFromTheClockTakesTheClocksDate) {
    StartSynchronised();
    struct Case {
        std::string stamp;
        bool replaced;
    } cases[] = {
        {"10:20  06/15  ", false}, {"23:59  06/16  ", false}, {"23:59  06/01  ", false},
        {"10:20  06/17  ", true},  {"10:20  05/31  ", true},  {"10:20  13/45  ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const size_t before = StoredTexts().size();
        Line(1).Receive(c.stamp + "11 4444 E\r");
        const auto texts = StoredTexts();
        ASSERT_EQ(texts.size(), before + 1) << "stored in the clock's month either way";
        EXPECT_EQ(Contains(texts.back(), "replaced by the station's"), c.replaced) << texts.back();
    }
}

// Noise of a full ring before the first terminator empties the ring and synchronises nothing: the
// first frame after it still only synchronises.
TEST_F(ReceiverCoreTest, ARingFullOfNoiseDoesNotSynchroniseThePort) {
    SetModel(1, 1);
    StartCore();
    Line(1).Receive(std::string(kRingSize + 100, 'n'));
    Line(1).Receive(Frame("1001", "E"));
    EXPECT_TRUE(StoredTexts().empty()) << "that frame only synchronises";
    EXPECT_TRUE(hub_.log.empty());
    Line(1).Receive(Frame("1002", "E"));
    ASSERT_EQ(StoredTexts().size(), 1u);
    EXPECT_TRUE(Contains(StoredTexts()[0], "01002"));
}

// The receive journal across a stop: what was acknowledged while the month's event file was held
// waits in the journal and is stored, once, by the next start; a line whose event a program stored
// before it stopped short of saying so is not stored again.
TEST_F(ReceiverCoreTest, AcknowledgedLinesWaitInTheJournalForTheNextStart) {
    StartSynchronised();
    Line(1).Receive(Frame("4000", "E")); // the month
    platform::FileHandle hold;
    ASSERT_EQ(platform::TryOpenShared(platform::DataPath(std::string(kPeriod) + ".EVT/EVENT.MDC"),
                                      platform::Access::ReadWrite, platform::Share::DenyWrite, false, &hold),
              0);
    hub_.log.clear();
    Line(1).Receive(Frame("4001", "E"));
    Line(1).Receive(Frame("4002", "E"));
    EXPECT_EQ(std::count(hub_.log.begin(), hub_.log.end(), "COM1 wrote \x06"), 2);
    EXPECT_EQ(core_->keptLines(), 2u);
    core_.reset(); // stopped; nothing waits for the file
    EXPECT_EQ(StoredTexts().size(), 1u);

    // The first of them stored by a program that stopped before saying so: the journal names its
    // event, which is there as recorded.
    hold.Close();
    {
        ReceiveJournal j;
        ASSERT_TRUE(j.Open(platform::StationPath(kReceiveJournalFileName)).ok());
        ASSERT_EQ(j.pending().size(), 2u);
        const TJournalLine first = j.pending()[0];
        TEventRecord event;
        event.date = first.date;
        event.time = first.time;
        event.text = "[" + first.line + "] stored before the stop";
        int32_t number = -1;
        ASSERT_TRUE(AddEvent(event, number, "0", [&](const TEventRecord& e) { return j.Numbered(first.seq, e); }).ok());
    }
    StartCore();
    core_->Settle();
    const auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_TRUE(Contains(texts[1], "stored before the stop"));
    EXPECT_TRUE(Contains(texts[2], "04002"));
    EXPECT_EQ(core_->keptLines(), 0u);
}

// Ten frames acknowledged while the month's event file is held wait in the journal; then the
// journal is damaged and the receiver starts again. Records are of one size: every whole line is
// stored once, the damage costs only the lines it hit, what was there is kept aside, and the count
// is told as an event, in the log, in the traffic and to the window.
TEST_F(ReceiverCoreTest, AJournalDamagedBetweenRunsCostsOnlyTheLinesItHit) {
    const int64_t R = kReceiveJournalRecordSize;
    const std::string path = (root_ + "/station/") + kReceiveJournalFileName;
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage; // on the bytes; empty: `place` puts something else there
        std::function<void()> place;
        std::set<int> lost; // accounts 4001..4010 whose lines cannot be read
        const char* told;
    } cases[] = {
        {"a flipped byte in the third",
         [&](std::string& b) { b[static_cast<size_t>(2 * R + 50)] ^= 0x20; },
         {},
         {4003},
         "1 line(s) could not be read"},
        {"a cut in the middle",
         [&](std::string& b) { b.erase(static_cast<size_t>(4 * R + 100), 300); },
         {},
         {4005},
         "1 line(s) could not be read"},
        {"a cut at the end",
         [&](std::string& b) { b.resize(static_cast<size_t>(9 * R + 200)); },
         {},
         {4010},
         "1 line(s) could not be read"},
        {"garbage at the front",
         [&](std::string& b) { b = std::string(100, 'g') + b; },
         {},
         {},
         "1 line(s) could not be read"},
        {"zeroed",
         [&](std::string& b) { b.assign(b.size(), '\0'); },
         {},
         {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010},
         "10 line(s) could not be read"},
        {"a link",
         {},
         [&] { std::filesystem::create_symlink(root_ + "/elsewhere", path); },
         {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010},
         "a link where the journal belongs"},
        {"a FIFO",
         {},
         [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010},
         "a FIFO where the journal belongs"},
        {"a folder",
         {},
         [&] { std::filesystem::create_directories(path + "/x"); },
         {4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009, 4010},
         "a folder where the journal belongs"},
    };
    StartSynchronised();
    Line(1).Receive(Frame("4000", "E")); // the month
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcknowledgeWhileTheMonthIsHeld(4001, 4010);
        std::string bytes = ReadText(path);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(10 * R));
        if (c.damage) {
            c.damage(bytes);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        } else {
            std::filesystem::remove(path);
            c.place();
        }
        const size_t before = StoredTexts().size();
        observer_.damage.clear();
        StartCore();
        core_->Settle();
        const auto texts = StoredTexts();
        for (int a = 4001; a <= 4010; ++a) {
            const auto n = std::count_if(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end(),
                                         [&](const std::string& t) { return Contains(t, "0" + std::to_string(a)); });
            EXPECT_EQ(n, c.lost.count(a) ? 0 : 1) << a;
        }
        EXPECT_EQ(std::count_if(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end(),
                                [&](const std::string& t) {
                                    return Contains(t, std::string("Receiver journal damaged: ") + c.told);
                                }),
                  1);
        const std::string told = core_->journalDamage();
        EXPECT_TRUE(Contains(told, c.told)) << told;
        EXPECT_TRUE(Contains(told, "kept as " + path + ".BAD")) << told;
        EXPECT_TRUE(Contains(ReadDataFile(std::string(kPeriod) + ".EVT/EVENTLOG.TXT"), told));
        EXPECT_EQ(observer_.damage, std::vector<std::string>{told});
        EXPECT_TRUE(Contains(core_->memo(1), c.told)) << core_->memo(1);
        // What was there is kept as it was: the bytes, or the thing itself, not followed.
        const std::string aside = path + ".BAD";
        if (c.damage)
            EXPECT_EQ(ReadText(aside), bytes);
        else
            EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(aside)));
        EXPECT_EQ(core_->keptLines(), 0u);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
        std::filesystem::remove_all(aside);
        Line(1).Receive("x\r"); // the port opened again: its first terminator only synchronises
    }
}

// A second receiver program of this computer runs without the journal while the first holds it;
// the first is killed with lines waiting: the second's next periodic pass takes the journal over
// and stores them.
TEST_F(ReceiverCoreTest, AJournalWhoseHolderWasKilledIsTakenOverAtTheNextPeriodicPass) {
    StartSynchronised();
    Line(1).Receive(Frame("4000", "E")); // the month
    core_.reset();
    const std::string path = (root_ + "/station/") + kReceiveJournalFileName;
    const std::string ready = root_ + "/ready";
    const pid_t holder = test::ForkChild([&] {
        ReceiveJournal j;
        if (!j.Open(path).ok())
            return 1;
        TDateRec d;
        TTimeRec t;
        ReadLocalDate(d);
        ReadLocalTime(t);
        for (int a = 4001; a <= 4005; ++a)
            j.Add(1, d, t, "10 " + std::to_string(a) + " E", "");
        if (!j.Commit().ok())
            return 1;
        std::ofstream(ready) << "held";
        ::pause();
        return 0;
    });
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(ready));
    StartCore();
    EXPECT_TRUE(Contains(core_->journalProblem(), "holds the journal")) << core_->journalProblem();
    core_->PeriodicTasks();
    EXPECT_FALSE(core_->journal().isOpen()) << "held by a program that runs";
    const size_t before = StoredTexts().size();

    ::kill(holder, SIGKILL);
    EXPECT_EQ(test::WaitChildren({holder}, std::chrono::seconds(30)).size(), 1u);
    core_->PeriodicTasks();
    core_->Settle();
    EXPECT_TRUE(core_->journal().isOpen());
    EXPECT_TRUE(core_->journalProblem().empty());
    const auto texts = StoredTexts();
    EXPECT_GT(texts.size(), before);
    for (int a = 4001; a <= 4005; ++a)
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& t) { return Contains(t, std::to_string(a)); }),
                  1)
            << a;
    EXPECT_EQ(core_->keptLines(), 0u);
}

// The station folder's disk is full (no file may grow), so the journal cannot take the record of
// an alarm's number: the alarm is not stored, its line stays. A kill, then a start with room again:
// every line is stored once.
TEST_F(ReceiverCoreTest, ALineIsStoredOnlyOnceItsNumberIsRecordedEvenOnAFullDiskAndAKill) {
    StartSynchronised();
    Line(1).Receive(Frame("4000", "E")); // the month
    AcknowledgeWhileTheMonthIsHeld(4001, 4012);
    const std::string path = (root_ + "/station/") + kReceiveJournalFileName;
    const auto journalSize = static_cast<rlim_t>(std::filesystem::file_size(path));
    const size_t before = StoredTexts().size();
    const pid_t child = test::ForkChild([&] {
        // No file grows past the journal's size: its records cannot be added.
        const rlimit limit{journalSize, journalSize};
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        StartCore();
        core_->Settle(2000);
        (void)core_->RetryKeptEvents();
        ::kill(::getpid(), SIGKILL); // killed in the middle of the backlog
        return 0;
    });
    (void)test::WaitChildren({child}, std::chrono::seconds(60));
    EXPECT_EQ(StoredTexts().size(), before) << "stored without its number recorded";

    StartCore();
    core_->Settle();
    const auto texts = StoredTexts();
    for (int a = 4001; a <= 4012; ++a)
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& t) { return Contains(t, "0" + std::to_string(a)); }),
                  1)
            << a;
    EXPECT_EQ(core_->keptLines(), 0u);
}

// A line the intake refuses for good (a damaged file it cannot use) stays in the journal and is
// told; the lines after it are stored; it is stored once the file is mended.
TEST_F(ReceiverCoreTest, ALineRefusedForGoodStaysInTheJournalAndIsTold) {
    StartSynchronised();
    Line(1).Receive(Frame("4000", "E"));
    const std::string mdc = platform::DataPath(std::string(kPeriod) + ".EVT/EVENT.MDC");
    const std::string saved = mdc + ".SAVED";
    std::filesystem::rename(mdc, saved);
    std::filesystem::create_directories(mdc); // a folder where the month's events belong
    Line(1).Receive(Frame("4001", "E"));
    EXPECT_EQ(hub_.log.back(), "COM1 wrote \x06");
    EXPECT_EQ(core_->keptLines(), 1u);
    const std::string log = ReadDataFile(std::string(kPeriod) + ".EVT/EVENTLOG.TXT");
    EXPECT_TRUE(Contains(log, "could not be stored and stays in the receiver journal")) << log;

    std::filesystem::remove(mdc);
    std::filesystem::rename(saved, mdc);
    EXPECT_TRUE(core_->RetryKeptEvents());
    const auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(Contains(texts[1], "04001"));
}

// A company file cut short is set aside and replaced by the defaults at start: the receiver says
// so in its log and to its window, and the operators get an event of it (the e-mail notices stop
// without the station's mail settings).
TEST_F(ReceiverCoreTest, ACompanyFileReplacedAtStartIsTold) {
    const std::string cut = std::string(600, 'x');
    WriteDataFile("KVCIE.DTA", cut);
    StartCore();
    EXPECT_NE(core_->configProblem().find("KVCIE.DTA: damaged (600 bytes"), std::string::npos)
        << core_->configProblem();
    EXPECT_EQ(ReadDataFile("KVCIE.DTA.BAD"), cut);
    const auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Contains(texts[0], "Configuration file damaged, replaced by defaults")) << texts[0];
    const std::string log = ReadDataFile(std::string(kPeriod) + ".EVT/EVENTLOG.TXT");
    EXPECT_TRUE(Contains(log, "KVCIE.DTA: damaged")) << log;
}

// --- Files and pure steps ---

using ReceiverFilesTest = test::TempDataRoot;

TEST_F(ReceiverFilesTest, SetupsFileAndShownPortKeepTheirBytes) {
    setenv("KORV_STATION_DIR", (root_ + "/station").c_str(), 1);
    TPortSetups setups;
    EXPECT_TRUE(ReadPortSetups(&setups).IsNotFound());
    for (const auto& s : setups)
        EXPECT_EQ(s, TReceiverPortSetup{});

    setups[1].ReceiverModel = 9;
    setups[1].Prefix = 'B';
    setups[1].BaudIndex = 7;
    setups[15].ReceiverModel = 21;
    setups[15].EvenParity = 1;
    ASSERT_TRUE(WritePortSetups(setups).ok());
    const std::string bytes = [&] {
        std::ifstream in(platform::StationPath(kPortSetupFileName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_EQ(bytes.size(), 1760u);
    EXPECT_EQ(bytes.substr(110, 7), std::string("\x09\0\0B\0\0\0", 7));
    EXPECT_EQ(bytes.substr(110 + 106, 4), std::string("\x07\x03\0\0", 4));
    EXPECT_EQ(bytes.substr(15 * 110, 1), "\x15");
    EXPECT_EQ(bytes.substr(15 * 110 + 109, 1), "\x01");

    // A shorter file leaves the rest at their defaults (one cut inside a record is told: see below).
    std::filesystem::resize_file(platform::StationPath(kPortSetupFileName), 220);
    TPortSetups again;
    ASSERT_TRUE(ReadPortSetups(&again).ok());
    EXPECT_EQ(again[1], setups[1]);
    EXPECT_EQ(again[15], TReceiverPortSetup{});

    std::string name;
    EXPECT_TRUE(ReadShownPort(&name).IsNotFound());
    ASSERT_TRUE(WriteShownPort("COM12").ok());
    std::ifstream in(platform::StationPath(kShownPortFileName), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x05"
                                                                               "COM12\0",
                                                                               7));
    ASSERT_TRUE(ReadShownPort(&name).ok());
    EXPECT_EQ(name, "COM12");
    unsetenv("KORV_STATION_DIR");
}

// The station folder's files are opened as data files are: a link in their place is not followed
// (nothing written through it, nothing read from its target), and the folder is made for the
// station's users only.
TEST_F(ReceiverFilesTest, StationFilesAreNeverReadOrWrittenThroughALink) {
    const std::string station = root_ + "/station";
    setenv("KORV_STATION_DIR", station.c_str(), 1);
    TPortSetups setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    setups[0].ReceiverModel = 7;
    ASSERT_TRUE(WritePortSetups(setups).ok());
    EXPECT_EQ(std::filesystem::status(station).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);

    const std::string outside = root_ + "/outside.dat";
    for (const char* name : {kPortSetupFileName, kShownPortFileName}) {
        SCOPED_TRACE(name);
        const std::string path = platform::StationPath(name);
        std::filesystem::remove(path);
        std::ofstream(outside, std::ios::binary | std::ios::trunc) << "kept as it is";
        std::filesystem::create_symlink(outside, path);
        const Status written =
            std::string(name) == kPortSetupFileName ? WritePortSetups(setups) : WriteShownPort("COM3");
        EXPECT_FALSE(written.ok());
        EXPECT_NE(written.message().find(path), std::string::npos) << written.message();
        std::ifstream in(outside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept as it is");
        TPortSetups read;
        std::string shown;
        const Status r = std::string(name) == kPortSetupFileName ? ReadPortSetups(&read) : ReadShownPort(&shown);
        EXPECT_FALSE(r.ok() || r.IsNotFound()) << "a link is not taken for a missing file: " << r.ToString();
        std::filesystem::remove(path);
    }
    unsetenv("KORV_STATION_DIR");
}

// A setups file that cannot be one is told with its name and what is wrong, never shown as bytes;
// the ports it cannot set up stay closed.
TEST_F(ReceiverFilesTest, DamagedSetupsAreToldAndLeaveThePortClosed) {
    setenv("KORV_STATION_DIR", (root_ + "/station").c_str(), 1);
    std::filesystem::create_directories(root_ + "/station");
    const std::string path = platform::StationPath(kPortSetupFileName);
    struct Case {
        const char* name;
        std::string bytes;
        std::string told;
        int model1;
    } cases[] = {
        {"empty", "", "it is empty: no port is set up", 0},
        {"all 0xFF", std::string(1760, '\xFF'), "COM1 has no receiver model", 0},
        {"cut inside a record", std::string(110, '\0').replace(0, 1, "\x07") + std::string(5, '\0'),
         "no whole number of port setups", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        TPortSetups setups;
        const Status s = ReadPortSetups(&setups);
        EXPECT_TRUE(s.IsCorruption()) << s.ToString();
        EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.told), std::string::npos) << s.message();
        EXPECT_EQ(s.message().find('\xFF'), std::string::npos);
        EXPECT_EQ(setups[0].ReceiverModel, c.model1);
        EXPECT_EQ(setups[15], TReceiverPortSetup{});
    }
    unsetenv("KORV_STATION_DIR");
}

TEST(ReceiverTraffic, ControlCodesShowByName) {
    struct Case {
        uint8_t c;
        std::string_view shown;
    };
    for (const Case& c : {Case{0, "<NUL>"}, Case{4, "<EOT>"}, Case{12, "<NP>"}, Case{13, "<CR>"}, Case{20, "<DC4>"},
                          Case{31, "<US>"}, Case{'A', "A"}, Case{254, "\xFE"}, Case{255, ""}})
        EXPECT_EQ(ControlCodeName(c.c), c.shown) << int(c.c);
}

TEST(ReceiverWatch, OnlyWatchedPortsGiveLinesAndBusyRingsAreNotPolled) {
    std::array<TReceiverPortState, kReceiverPortCount> states;
    std::array<TWatchPort, kReceiverPortCount> ports;
    for (int i = 0; i < kReceiverPortCount; ++i) {
        ResetPortState(states[static_cast<size_t>(i)]);
        ports[static_cast<size_t>(i)] = {&states[static_cast<size_t>(i)], 0, false};
    }
    // Port 4: Ademco 685, armed, with unread characters; port 8: FBI, armed, line input waiting;
    // port 9: FBI, idle.
    ports[3].model = 4;
    states[3].SilentReported = false;
    states[3].WritePos = 5;
    ports[7].model = 8;
    ports[7].inputWaiting = true;
    ports[8].model = 8;
    int last = kNoWatchMinute;
    TWatchPass pass = CommunicationWatchPass(ports, 7, true, last);
    EXPECT_EQ(pass.polled, std::vector<int>{9});
    EXPECT_EQ(pass.lines, "0000 ACOM4\r");
    EXPECT_EQ(last, 7);
    EXPECT_FALSE(CommunicationWatchPass(ports, 7, true, last).ran);
}

} // namespace
} // namespace korv
