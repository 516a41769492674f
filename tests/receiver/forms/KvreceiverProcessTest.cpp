// kvreceiver as the station runs it: a process with its window (offscreen) on a data folder whose
// port map puts COM1..COM4 on pseudo-terminals, with kvpeer playing a receiver of a different model
// on each. Every frame is acknowledged with its model's character, every event stored and waiting
// for an operator, as korvstore's stack shows; SIGTERM ends the program as closing its window does,
// also on a display with a box open (the *UnderX cases, run under Xvfb).
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "receiver/core/PortSetupFiles.h"
#include "receiver/core/ReceiveJournal.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/text/LangueTable.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/Intake.h"
#include "tests/util/PeerSummary.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/TempDataRoot.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
    // COMn alone mapped, to `device`, and set up for receiver `model`.
    void SetUpOnePort(int port, const std::string& device, int model) {
        std::ofstream(station_ + "/portmap.txt") << "COM" << port << "=" << device << "\n";
        TPortSetups setups;
        for (auto& s : setups)
            DefaultPortSetup(s);
        setups[static_cast<size_t>(port - 1)].ReceiverModel = static_cast<uint8_t>(model);
        ASSERT_TRUE(WritePortSetups(setups).ok());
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
        // enough for any acknowledgement a loaded machine delays; the synchronising first send,
        // which nothing answers, goes again after its own short time-out.
        auto peer = std::make_unique<test::ChildProgram>();
        ASSERT_TRUE(
            peer->Start(test::ToolPath("kvpeer"), {"receiver", file, "--terminator", "", "--ack", r.ack, "--timeout",
                                                   "10", "--first-timeout", "1", "--retries", "4"}));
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
    std::multiset<std::string> want, got, lost;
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
            // A peer that ended took its line away: the loss is told, once a port at most.
            if (line.starts_with("[0000 ACOM"))
                lost.insert(line);
            else
                got.insert(line);
        }
    }
    EXPECT_EQ(got, want);
    for (const auto& l : lost)
        EXPECT_EQ(lost.count(l), 1u) << l;

    // korvstore shows them waiting: one stack line each.
    const test::RunResult stack = Korvstore({"stack"});
    ASSERT_EQ(stack.exitCode, 0) << stack.err;
    std::istringstream lines(stack.out);
    int waiting = 0;
    for (std::string line; std::getline(lines, line);)
        waiting += line.empty() ? 0 : 1;
    EXPECT_EQ(waiting, static_cast<int>(want.size() + lost.size())) << stack.out;
}

// Frames acknowledged while another station holds the month's event file: the window's progress
// line and the log count the alarms kept, closing says they wait for the next start, and that start
// stores each once.
TEST_F(KvreceiverProcessTest, AlarmsKeptWhileTheEventFileIsHeldAreCountedAndStoredAtTheNextStart) {
    // The receivers' stamp and the program's clock: the same day, so the month's files exist beforehand.
    const char* now = "2006-06-15T10:20:30";
    clock_.Set(platform::LocalDateTime{2006, 6, 15, 10, 20, 30, 0, 4});
    LoadLangueAng();
    test::IntakeHarness intake;
    intake.config.AutoLateCheck = 0;
    ASSERT_TRUE(WriteCompanyConfig(intake.config, kCompanyFile, true).ok());
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    InjectEvents(intake.context, d, t, "0000 START\r");

    const std::string file = root_ + "/frames.txt";
    std::ofstream(file, std::ios::binary) << "10:20  06/15  11 6001 E\n10:20  06/15  11 6002 E\n";
    auto peer = std::make_unique<test::ChildProgram>();
    ASSERT_TRUE(peer->Start(test::ToolPath("kvpeer"),
                            {"receiver", file, "--timeout", "10", "--first-timeout", "1", "--retries", "4"}));
    auto device = peer->ReadLine(5000);
    ASSERT_TRUE(device.has_value()) << "kvpeer gave no line: " << peer->err();
    SetUpOnePort(1, *device, 1);

    platform::FileHandle hold;
    ASSERT_EQ(platform::TryOpenShared(platform::DataPath("200606.EVT/EVENT.MDC"), platform::Access::ReadWrite,
                                      platform::Share::DenyWrite, false, &hold),
              0);
    test::ChildProgram receiver;
    ASSERT_TRUE(receiver.Start(std::string(KORV_RECEIVER_DIR) + "/kvreceiver", {"--data-root", root_, "--now", now}));
    ASSERT_EQ(peer->Finish(120000), 0) << peer->out() << peer->err() << "\nkvreceiver:\n" << receiver.err();
    const auto summary = test::ParsePeerSummary(peer->out());
    ASSERT_TRUE(summary.has_value()) << peer->out();
    EXPECT_EQ(summary->acknowledged, 2) << peer->out();
    // The two frames, and the event of COM1's loss when the program saw the peer go.
    auto lastNumber = [](const std::string& text, const std::string& after) {
        int n = -1;
        for (size_t at = text.find(" " + after); at != std::string::npos; at = text.find(" " + after, at + 1)) {
            size_t from = at;
            while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1])))
                --from;
            if (from < at)
                n = std::stoi(text.substr(from, at - from));
        }
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lastNumber(receiver.err(), "alarms kept, not stored yet") < 2 && std::chrono::steady_clock::now() < deadline)
        receiver.Pump(200);
    EXPECT_GE(lastNumber(receiver.err(), "alarms kept, not stored yet"), 2) << receiver.err();
    ASSERT_TRUE(receiver.Signal(SIGTERM));
    EXPECT_EQ(receiver.Finish(10000), 0) << receiver.err();
    const int kept = lastNumber(receiver.err(), "alarms kept, stored at next start");
    EXPECT_GE(kept, 2) << receiver.err();
    auto count = [] {
        std::map<std::string, int> stored;
        TEventRecord e;
        for (int32_t n = 0; ReadEvent("200606", e, n); ++n)
            for (const char* account : {"6001", "6002"})
                stored[account] += e.text.str().find(account) != std::string::npos ? 1 : 0;
        return stored;
    };
    EXPECT_EQ(count(), (std::map<std::string, int>{{"6001", 0}, {"6002", 0}}));

    hold.Close();
    const std::string replaying = std::to_string(kept) + " alarm(s) acknowledged before and not stored are stored now";
    // Stopped while it starts, before its window is up: it still ends as closing its window does.
    test::ChildProgram early;
    ASSERT_TRUE(early.Start(std::string(KORV_RECEIVER_DIR) + "/kvreceiver", {"--data-root", root_, "--now", now}));
    EXPECT_TRUE(early.WaitForError(replaying, 30000)) << early.err();
    ASSERT_TRUE(early.Signal(SIGTERM));
    EXPECT_EQ(early.Finish(10000), 0) << early.err();
    const std::map<std::string, int> once{{"6001", 1}, {"6002", 1}};
    if (count() != once) {
        // It may have stored them before it closed; the rest are stored at the next start.
        for (const auto& [account, n] : count())
            EXPECT_LE(n, 1) << account;
        test::ChildProgram again;
        ASSERT_TRUE(again.Start(std::string(KORV_RECEIVER_DIR) + "/kvreceiver", {"--data-root", root_, "--now", now}));
        const auto storedBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (count() != once && std::chrono::steady_clock::now() < storedBy)
            again.Pump(200);
        ASSERT_TRUE(again.Signal(SIGTERM));
        EXPECT_EQ(again.Finish(10000), 0) << again.err();
    }
    EXPECT_EQ(count(), once);
}

// A signal sent as either receiver program is started, held back until the program lets it
// through, so that it comes while the program starts: the program ends by itself (status 0, not cut
// off), opens no port, and leaves the journal free for the next receiver program.
TEST_F(KvreceiverProcessTest, EitherReceiverProgramEndsCleanlyAtASignalThatComesWhileItStarts) {
    test::PtyPeer line;
    std::string error;
    ASSERT_TRUE(line.Open(&error)) << error;
    SetUpOnePort(1, line.slavePath(), 1);
    const std::string journal = station_ + "/" + kReceiveJournalFileName;
    for (const std::string& program : {std::string(KORV_RECEIVER_DIR) + "/kvreceiver", test::ToolPath("kvreceive")})
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(program + ", signal " + std::to_string(signal));
            test::ChildProgram receiver;
            ASSERT_TRUE(receiver.StartBlocking({signal}, program, {"--data-root", root_}));
            ASSERT_TRUE(receiver.Signal(signal));
            EXPECT_EQ(receiver.Finish(30000), 0) << receiver.out() << receiver.err();
            // kvreceive says so of each port it opens.
            EXPECT_EQ(receiver.out().find("COM1 open"), std::string::npos) << receiver.out();
            ReceiveJournal taken;
            TJournalDamage damage;
            EXPECT_TRUE(taken.Open(journal, &damage).ok()) << "the journal is still held";
            taken.Close();
        }
}

// On a display (Xvfb, xcb) with its start-up box about a damaged journal still open: each ending
// signal ends it at once, and the journal is free for the next receiver program.
using KvreceiverUnderX = KvreceiverProcessTest;

// The top-level windows of the display as the X server stacks them (no window manager runs under
// Xvfb: they are the root's children), seen from outside the program that shows them.
class XDisplay {
public:
    struct Window {
        xcb_window_t id = 0;
        pid_t pid = -1;
        std::string type; // the last part of its _NET_WM_WINDOW_TYPE: "NORMAL", "DIALOG", "TOOLTIP"...
        int x = 0, y = 0, width = 0, height = 0;
    };

    XDisplay() {
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c_) != 0)
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
        screenWidth_ = it.data->width_in_pixels;
        pidAtom_ = Atom("_NET_WM_PID");
        typeAtom_ = Atom("_NET_WM_WINDOW_TYPE");
        // The order windows are put on the screen in, from now on.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~XDisplay() { xcb_disconnect(c_); }
    bool ok() const { return root_ != 0; }
    int screenWidth() const { return screenWidth_; }

    // The windows shown (mapped and viewable), bottom first.
    std::vector<Window> Shown() {
        std::vector<Window> shown;
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        if (!tree)
            return shown;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            Window w;
            w.id = children[i];
            auto* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w.id), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable)
                continue;
            if (auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w.id), nullptr)) {
                w.x = geometry->x;
                w.y = geometry->y;
                w.width = geometry->width;
                w.height = geometry->height;
                std::free(geometry);
            }
            if (auto* pid = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w.id, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
                                                   nullptr)) {
                if (xcb_get_property_value_length(pid) >= 4)
                    w.pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(pid)));
                std::free(pid);
            }
            if (auto* type = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w.id, typeAtom_, XCB_ATOM_ATOM, 0, 1),
                                                    nullptr)) {
                if (xcb_get_property_value_length(type) >= 4)
                    w.type = AtomName(*static_cast<xcb_atom_t*>(xcb_get_property_value(type)));
                std::free(type);
            }
            shown.push_back(w);
        }
        std::free(tree);
        return shown;
    }

    // The top-level windows put on the screen since this connection was made, in that order.
    const std::vector<xcb_window_t>& Mapped() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY)
                mapped_.push_back(reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
            std::free(e);
        }
        return mapped_;
    }

    // Moves the pointer to (x, y) of the screen, as the operator's mouse does.
    void MovePointer(int x, int y) {
        xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
        xcb_flush(c_);
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    std::string AtomName(xcb_atom_t atom) {
        auto* reply = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr);
        std::string name;
        if (reply)
            name.assign(xcb_get_atom_name_name(reply), static_cast<size_t>(xcb_get_atom_name_name_length(reply)));
        std::free(reply);
        const std::string prefix = "_NET_WM_WINDOW_TYPE_";
        return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    int screenWidth_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t typeAtom_ = XCB_ATOM_NONE;
    std::vector<xcb_window_t> mapped_;
};

void ExpectOnADisplay() {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    ASSERT_TRUE(qpa && std::string(qpa) == "xcb") << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
}

// kvreceiver started as its operator starts it, on a journal that cannot be read, with COM2 set up on
// a device that does not exist: the box that tells the damage is put on the screen after the window
// and is the top window, in front of it; the message line's long text (the damage, with where the file is kept) leaves
// the window within the screen, and the mouse on it shows the whole text; COM2 is told on standard error. The screen is
// photographed into build/screenshots/kvreceiver-start.png.
TEST_F(KvreceiverUnderX, TheStartBoxIsInFrontAndTheMessageLineKeepsTheWindowWithinTheScreen) {
    ExpectOnADisplay();
    std::ofstream(station_ + "/" + kReceiveJournalFileName, std::ios::binary) << std::string(100, 'g');
    SetUpOnePort(2, root_ + "/no-such-device", 1);

    XDisplay x;
    ASSERT_TRUE(x.ok());
    test::ChildProgram receiver;
    ASSERT_TRUE(receiver.Start(std::string(KORV_RECEIVER_DIR) + "/kvreceiver", {"--data-root", root_}));
    ASSERT_TRUE(receiver.WaitForError("damaged journal", 30000)) << receiver.err();
    EXPECT_TRUE(receiver.WaitForError("COM2 not available", 30000)) << receiver.err();
    auto of = [&](const std::vector<XDisplay::Window>& shown, const std::string& type) {
        const XDisplay::Window* found = nullptr;
        for (const auto& w : shown)
            if (w.pid == receiver.pid() && w.type == type)
                found = &w;
        return found;
    };
    std::vector<XDisplay::Window> shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(of(shown = x.Shown(), "NORMAL") && of(shown, "DIALOG")) && std::chrono::steady_clock::now() < deadline)
        receiver.Pump(50);
    const XDisplay::Window* windowShown = of(shown, "NORMAL");
    const XDisplay::Window* box = of(shown, "DIALOG");
    ASSERT_TRUE(windowShown && box) << "the window and its box are shown\n" << receiver.err();
    // A copy: `shown` is read again below.
    const XDisplay::Window window = *windowShown;
    EXPECT_EQ(shown.back().id, box->id) << "the box is the top window";
    // Put on the screen after the window, the box comes in front of it also where a window manager
    // raises each window it puts on the screen.
    const std::vector<xcb_window_t>& mapped = x.Mapped();
    const auto windowAt = std::find(mapped.begin(), mapped.end(), window.id);
    const auto boxAt = std::find(mapped.begin(), mapped.end(), box->id);
    ASSERT_TRUE(windowAt != mapped.end() && boxAt != mapped.end());
    EXPECT_LT(windowAt - mapped.begin(), boxAt - mapped.begin()) << "the box was shown before the window";
    EXPECT_LE(window.width, x.screenWidth()) << "the message line widened the window";

    // The mouse on the message line, at the foot of the window's right half: its whole text in a
    // tooltip.
    x.MovePointer(window.x + window.width - 150, window.y + window.height - 19);
    const auto tipDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!of(shown = x.Shown(), "TOOLTIP") && std::chrono::steady_clock::now() < tipDeadline)
        receiver.Pump(50);
    const XDisplay::Window* tip = of(shown, "TOOLTIP");
    ASSERT_NE(tip, nullptr) << "no tooltip on the message line";
    EXPECT_GT(tip->width, window.width / 2) << "the tooltip holds the long text";

    test::EnsureGuiApplication("receiver_forms_tests");
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(screen.isNull());
    QDir().mkpath(QStringLiteral(KORV_SCREENSHOT_DIR));
    EXPECT_TRUE(screen.save(QStringLiteral(KORV_SCREENSHOT_DIR "/kvreceiver-start.png"), "PNG"));

    ASSERT_TRUE(receiver.Signal(SIGTERM));
    EXPECT_EQ(receiver.Finish(10000), 0) << receiver.err();
}

TEST_F(KvreceiverUnderX, EndsAtEachSignalWithTheDamagedJournalBoxOpenAndFreesTheJournal) {
    ExpectOnADisplay();
    const std::string journal = station_ + "/" + kReceiveJournalFileName;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Bytes no record can be read from: the start says so in a box.
        std::ofstream(journal, std::ios::binary | std::ios::trunc) << std::string(100, 'g');
        test::ChildProgram receiver;
        ASSERT_TRUE(receiver.Start(std::string(KORV_RECEIVER_DIR) + "/kvreceiver", {"--data-root", root_}));
        ASSERT_TRUE(receiver.WaitForError("damaged journal", 30000)) << receiver.err();
        // The box follows the notice in the same start; the window comes up after it.
        receiver.Pump(1500);
        ASSERT_TRUE(receiver.Signal(signal)) << receiver.err();
        EXPECT_EQ(receiver.Finish(2000), 0) << receiver.err();

        ReceiveJournal taken;
        TJournalDamage damage;
        EXPECT_TRUE(taken.Open(journal, &damage).ok()) << "the journal is still held";
        taken.Close();
    }
}

} // namespace
} // namespace korv
