// The receiver window's logic without its widgets: the setup box and its save, the setup lock and
// its password, the shown port kept between runs, the sign of life, the waiting-alarm sound, the
// wait reporter and the start of the resident SMS sender.
#include "receiver/program/ComMainModel.h"
#include "receiver/program/ReceiverStation.h"
#include "receiver/program/ResidentSmsSender.h"
#include "receiver/program/SetupLock.h"
#include "receiver/program/WindowWaitReporter.h"

#include "platform/Paths.h"
#include "receiver/core/PortSetupFiles.h"
#include "store/base/ProgramSearch.h"
#include "store/config/Config.h"
#include "store/config/Security.h"
#include "store/config/StationSettings.h"
#include "tests/mock/FakeReceiverLine.h"
#include "tests/receiver/SetupOperators.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/TempDataRoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Checks the receiver window's logic by driving it directly and comparing what reaches three
// places: a recording view, the station's files and a fake serial line. Each test gets a fresh
// data root with a station folder in it, then makes a model that reads that folder, reports to the
// view and opens ports through the fake line hub. Timers are mostly stepped by calling their
// handlers, and the event loop is run only where a result arrives later. Files, settings and
// language texts must be in place before the model is made, and the model must go before the
// folder does.
class RecordingView final : public ComMainView {
public:
    void ShowSetupLock(bool unlocked) override { lockShown.push_back(unlocked); }
    void ShowPasswordPanel() override { ++panelShown; }
    void HidePasswordPanel() override { ++panelHidden; }
    void EnablePasswordEntry(bool enabled) override { entryEnabled.push_back(enabled); }
    // Replaces the port's text instead of adding to it, so the map holds the last text shown for
    // each port, while the vectors here keep every call in order.
    void ShowTraffic(int port, std::string_view text) override { traffic[port] = std::string(text); }
    void ShowProgress(std::string_view text) override { progress.emplace_back(text); }
    void ShowSetupBox(const TSetupBox& b) override { box = b; }
    void BringTrafficToFront(int port) override { front = port; }
    void FocusPrefix() override { ++prefixFocused; }
    void ShowSignOfLife(int position) override { signOfLife.push_back(position); }
    // The path is recorded before the answer is given, so a player set to fail still counts as one
    // attempt in `played`.
    bool PlayPendingSound(const std::string& path) override {
        played.push_back(path);
        return playerWorks;
    }

    std::vector<bool> lockShown;
    int panelShown = 0;
    int panelHidden = 0;
    std::vector<bool> entryEnabled;
    std::map<int, std::string> traffic;
    std::vector<std::string> progress;
    TSetupBox box;
    int front = 0;
    int prefixFocused = 0;
    std::vector<int> signOfLife;
    std::vector<std::string> played;
    bool playerWorks = true;
};

// Runs the event loop until `done` or `ms` passed.
template <typename F> bool RunUntil(F done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    // The time limit is looked at between passes, and each pass handles events for at most about
    // 20 ms, so a condition that never comes true costs roughly `ms`.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met during the last pass counts even when the
    // time is up.
    return done();
}

// The SMS sender's own tests run pirolet beside these ones, for seconds at a time: waits until none
// runs, so that a sender found running is never taken for one of this test. False when one still runs.
bool NoSmsSenderRuns() {
    // A steady clock keeps the 30 seconds right if the system time is changed meanwhile. The
    // answer holds only for the moment it is given: another sender may start straight after.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (IsProgramRunning("PIROLET.EXE")) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Fixture whose model holds a pointer to `view_` and a line factory from `hub_`. `model_` is
// declared last so that it is destroyed first, while both still exist.
class ReceiverProgramTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so one that already exists is kept. The
        // argument count and array are static because QCoreApplication refers to them for its
        // whole life.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "receiver_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
    void SetUp() override {
        TempDataRoot::SetUp();
        station_ = root_ + "/station";
        fs::create_directories(station_);
        // Set before any test makes its model, so that station files are looked for inside this
        // test's own root.
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
    }
    void TearDown() override {
        // The model goes while its station folder and the variable naming it still exist; anything
        // it does on destruction then still meets this test's files.
        model_.reset();
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }

    // Makes and creates a model but does not show it. A second call constructs the new model
    // before the assignment destroys the old one, so tests that must not have two at once reset
    // `model_` first. References from an earlier call are dead afterwards.
    ComMainModel& Make(bool hasWaveDevice = false) {
        ComMainOptions options;
        options.station.core.makeLine = hub_.Factory();
        options.hasWaveDevice = hasWaveDevice;
        model_ = std::make_unique<ComMainModel>(&view_, std::move(options));
        model_->Create();
        return *model_;
    }
    TReceiverPortSetup StoredSetup(int port) {
        TPortSetups setups;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(ReadPortSetups(&setups).ok());
        // Ports count from 1 and the array from 0: COM7 is `setups[6]`. A port of 0 would index
        // far outside the array.
        return setups[static_cast<size_t>(port - 1)];
    }

    std::string station_;
    test::FakeLineHub hub_;
    RecordingView view_;
    std::unique_ptr<ComMainModel> model_;
};

TEST_F(ReceiverProgramTest, SavingStoresTheBoxAndTheLineSettingsAndOpensThePort) {
    ComMainModel& m = Make();
    m.ChoosePort("COM7");
    EXPECT_EQ(m.shownPort(), 7);
    EXPECT_EQ(view_.front, 7);
    EXPECT_EQ(view_.box, TSetupBox{});
    EXPECT_EQ(m.lineSettings(), TLineIndexes{});

    // The four indexes are baud, data bits, stop bits and even parity, in the order compared
    // below. Baud index 9 is the one that opens the line at 19200.
    m.SetLineSettings({9, 2, 2, 1});
    TSetupBox box;
    box.model = 16;
    box.receiverNumber = true;
    box.showHeartbeat = true;
    box.prefix = "c"; // the field holds upper case
    ASSERT_TRUE(m.Save(box).ok());
    EXPECT_EQ(prompter_.beeps, 0);
    const TReceiverPortSetup stored = StoredSetup(7);
    EXPECT_EQ(stored.ReceiverModel, 16);
    EXPECT_EQ(stored.KeepReceiverDigits, 1);
    EXPECT_EQ(stored.KeepLineDigits, 0);
    EXPECT_EQ(stored.ShowHeartbeat, 1);
    EXPECT_EQ(stored.Prefix, 'C');
    EXPECT_EQ((std::array<int, 4>{stored.BaudIndex, stored.DataBitsIndex, stored.StopBitsIndex, stored.EvenParity}),
              (std::array<int, 4>{9, 2, 2, 1}));
    EXPECT_EQ(view_.box.prefix, "C");
    // Compares only the first 10 characters, the length of "Open COM7" with its line end; text
    // after that is left open.
    EXPECT_EQ(view_.traffic[7].substr(0, 10), "Open COM7\n");
    EXPECT_TRUE(m.core().isPortOpen(7));
    // With no port map written, COM7 is device number 6, as the device names count from 0.
    EXPECT_EQ(hub_.openedWith["/dev/ttyS6"].baud, 19200u);

    // Model 0 closes the port and puts its line settings back to the start ones.
    box = view_.box;
    // Only the model changes; the prefix "C" and the switches are still set in this box. The
    // default setup found afterwards therefore shows that model 0 discards them too.
    box.model = 0;
    ASSERT_TRUE(m.Save(box).ok());
    EXPECT_FALSE(m.core().isPortOpen(7));
    EXPECT_EQ(StoredSetup(7), TReceiverPortSetup{});
    EXPECT_EQ(view_.box, TSetupBox{});
    EXPECT_EQ(m.lineSettings(), TLineIndexes{});
}

TEST_F(ReceiverProgramTest, PrefixOutsideZeroToFIsStoredAsZeroWithABeep) {
    const struct {
        const char* typed;
        uint8_t stored;
        bool beeps;
    } cases[] = {{"G", '0', true}, {"", '0', true}, {"-", '0', true}, {"f", 'F', false}, {"9", '9', false}};
    ComMainModel& m = Make();
    m.ChoosePort("COM2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The counters run on through all cases, so each case compares the difference from its own
        // start.
        const int beeps = prompter_.beeps;
        const int focused = view_.prefixFocused;
        TSetupBox box;
        box.model = 1;
        box.prefix = c.typed;
        // A prefix that is not accepted does not fail the save: '0' is stored, with a beep and the
        // focus put on the field, and no message text is shown.
        ASSERT_TRUE(m.Save(box).ok());
        EXPECT_EQ(StoredSetup(2).Prefix, c.stored);
        EXPECT_EQ(view_.box.prefix, std::string(1, static_cast<char>(c.stored)));
        EXPECT_EQ(prompter_.beeps - beeps, c.beeps ? 1 : 0);
        EXPECT_EQ(view_.prefixFocused - focused, c.beeps ? 1 : 0);
    }
    EXPECT_TRUE(prompter_.texts.empty());
}

TEST_F(ReceiverProgramTest, ASetupThatCannotBeWrittenIsTold) {
    ComMainModel& m = Make();
    m.ChoosePort("COM4");
    // The setups file's place is taken by a folder.
    fs::create_directories(platform::StationPath(kPortSetupFileName));
    TSetupBox box;
    box.model = 1;
    EXPECT_FALSE(m.Save(box).ok());
    // ASSERT, since the next line reads the first text and would index an empty list if none was
    // shown.
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_NE(prompter_.texts[0].find(kPortSetupFileName), std::string::npos) << prompter_.texts[0];
}

TEST_F(ReceiverProgramTest, ShownPortIsKeptAndShownAgainWhenItExists) {
    test::PtyPeer com5;
    ASSERT_TRUE(com5.Open());
    // COM5 leads to a terminal that really exists and COM12 to a path that does not, so only COM5
    // may be listed. The temporary stream closes at the end of this statement, so the map is
    // complete before the model reads it.
    std::ofstream(station_ + "/portmap.txt") << "COM5=" << com5.slavePath() << "\nCOM12=/nonexistent/tty\n";
    {
        ComMainModel& m = Make();
        EXPECT_NE(std::find(m.ports().begin(), m.ports().end(), "COM5"), m.ports().end());
        EXPECT_EQ(std::find(m.ports().begin(), m.ports().end(), "COM12"), m.ports().end());
        EXPECT_EQ(m.shownPortName(), m.ports().front());
        m.ChoosePort("COM5");
        m.Close();
        std::string kept;
        ASSERT_TRUE(ReadShownPort(&kept).ok());
        EXPECT_EQ(kept, "COM5");
        // Ends the first run completely, so the next model can know COM5 only from the kept file.
        model_.reset();
    }
    ComMainModel& again = Make();
    again.Show();
    EXPECT_EQ(again.shownPort(), 5);
    EXPECT_EQ(view_.front, 5);

    // A kept port that is not listed leaves the first listed one shown.
    model_.reset();
    // Written between two models, so closing the old one cannot replace the name and the new one
    // finds it at its start.
    ASSERT_TRUE(WriteShownPort("COM12").ok());
    ComMainModel& third = Make();
    third.Show();
    EXPECT_EQ(third.shownPortName(), third.ports().front());
}

TEST_F(ReceiverProgramTest, SignOfLifeStepsByThreeAndStartsOver) {
    ComMainModel& m = Make();
    EXPECT_TRUE(m.signOfLifeTimer().isActive());
    EXPECT_EQ(m.signOfLifeTimer().interval(), 100);
    // The handler is called directly and no event loop runs, so real timer ticks cannot add steps.
    // 333 steps of 3 give 999, and the next one starts again at 0.
    for (int i = 0; i < 333; ++i)
        m.ProgressBarTimerTimer();
    EXPECT_EQ(m.signOfLife(), 999);
    m.ProgressBarTimerTimer();
    EXPECT_EQ(m.signOfLife(), 0);
    // Each step reaches the view, the one back to 0 included: 333 + 1 = 334 positions.
    ASSERT_EQ(view_.signOfLife.size(), 334u);
    EXPECT_EQ(view_.signOfLife.front(), 3);
    m.Close();
    EXPECT_FALSE(m.signOfLifeTimer().isActive());
}

TEST_F(ReceiverProgramTest, WaitingAlarmSoundNeedsAnOutputAndTheFile) {
    const struct {
        bool output;
        bool file;
        bool waiting;
        bool playerWorks;
        int played;
        int beeps;
    } cases[] = {
        {true, true, true, true, 1, 0},  {true, true, false, true, 0, 0}, {false, true, true, true, 0, 0},
        {true, false, true, true, 0, 0}, {true, true, true, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.output << c.file << c.waiting << c.playerWorks);
        // Removed in each round, or the file written for an earlier case would still be there for
        // the case that needs it missing.
        fs::remove_all(root_ + "/KORV/SOUNDS");
        if (c.file) {
            fs::create_directories(root_ + "/KORV/SOUNDS");
            std::ofstream(root_ + "/KORV/SOUNDS/NOTIFY.WAV") << "RIFF";
        }
        // Assigned in place and before the model is made: the list of played paths starts empty
        // and the view's address stays the same.
        view_ = RecordingView{};
        view_.playerWorks = c.playerWorks;
        const int beeps = prompter_.beeps;
        ComMainModel& m = Make(c.output);
        m.WaitingEvents(c.waiting);
        EXPECT_EQ(static_cast<int>(view_.played.size()), c.played);
        if (c.played) {
            EXPECT_EQ(view_.played[0], root_ + "/KORV/SOUNDS/NOTIFY.WAV");
        }
        EXPECT_EQ(prompter_.beeps - beeps, c.beeps);
        model_.reset();
    }
}

// The Japanese texts come in code page 932 and need a font that has its characters; without their
// pack the English texts stand in, in the usual code page.
TEST_F(ReceiverProgramTest, JapaneseTextsAskForTheirCodePagesFont) {
    // Filled with the English texts on purpose, as the code page follows from the pack being there
    // and not from what its texts say.
    static const TLangueFillerEntry kJapanese[] = {{kJapaneseLangue, [](TLangueTable& t) { FillLangueAng(t); }}};
    // Packs without the Japanese one (an empty list would get the program's own, which has it).
    static const TLangueFillerEntry kOthers[] = {{2, [](TLangueTable& t) { FillLangueAng(t); }}};
    const struct {
        uint8_t code;
        bool withPack;
        int codePage;
    } cases[] = {{1, true, 0}, {kJapaneseLangue, true, 932}, {kJapaneseLangue, false, 1252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.code) << " " << c.withPack);
        TCompanyConfig config;
        config.LanguageCode = c.code;
        // The working copy too: a later load reads it.
        ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
        ComMainOptions options;
        options.station.core.makeLine = hub_.Factory();
        options.station.core.languePacks =
            c.withPack ? std::span<const TLangueFillerEntry>(kJapanese) : std::span<const TLangueFillerEntry>(kOthers);
        // Built here instead of through `Make`, which has no way to pass language packs. It is
        // destroyed at the end of each round, before the next configuration is written.
        ComMainModel m(&view_, std::move(options));
        m.Create();
        EXPECT_EQ(m.listFontCodePage(), c.codePage);
    }
    // The current language table is shared by the whole process, so the English texts are put back
    // for the tests that follow.
    LoadLangueAng();
}

TEST_F(ReceiverProgramTest, CaptionsListsAndTrafficText) {
    LoadLangueAng();
    const TComMainCaptions c = ComMainCaptions(*CurrentLangue());
    EXPECT_EQ(c.setupLocked, "Setup locked");
    EXPECT_EQ(c.setupUnlocked, "Setup unlocked ");
    EXPECT_EQ(c.password, "Password (Korv/Korvane Level 'A' Only)");
    EXPECT_EQ(c.printerNone, "Printer(None)");
    ComMainModel& m = Make();
    const auto names = m.modelNames();
    // The position in the list is the model number: 0 is "(None)" and 21 the last, the same range
    // that `ParsePortModel` accepts.
    ASSERT_EQ(names.size(), 22u);
    EXPECT_EQ(names[0], "(None)");
    EXPECT_EQ(names[16], "Cyber");
    EXPECT_EQ(names[21], "surgard mlr2000");
    EXPECT_EQ(BaudChoices().size(), 15u);
    EXPECT_EQ(BaudChoices()[6].label, "9600");
    // The written-out "<CR>" is plain text and stays. A CR with its LF becomes one line end, and
    // so does a CR alone.
    EXPECT_EQ(TrafficDisplayText("a<CR>\r\nOpen COM1\r\nb\rc"), "a<CR>\nOpen COM1\nb\nc");
}

// A script's `--set-port COMn=MODEL`: only the model changes, the port's other settings stay.
TEST_F(ReceiverProgramTest, PortModelsGivenAtStartKeepTheOtherSettings) {
    // The rows sit on both sides of the limits: ports 1 to 16 and models 0 to 21 are taken. "COM"
    // must be in capitals and nothing may follow the number.
    const struct {
        const char* text;
        bool ok;
        int port;
        int model;
    } cases[] = {{"COM1=7", true, 1, 7},   {"COM16=0", true, 16, 0}, {"COM3=21", true, 3, 21}, {"COM0=1", false, 0, 0},
                 {"COM17=1", false, 0, 0}, {"COM2=22", false, 0, 0}, {"COM2=-1", false, 0, 0}, {"com2=1", false, 0, 0},
                 {"COM2=1x", false, 0, 0}, {"COM=1", false, 0, 0},   {"COM2", false, 0, 0}};
    for (const auto& c : cases) {
        TPortModel m;
        ASSERT_EQ(ParsePortModel(c.text, &m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m.port, c.port) << c.text;
            EXPECT_EQ(m.model, c.model) << c.text;
        }
    }
    TPortSetups setups;
    for (auto& s : setups)
        DefaultPortSetup(s);
    // COM3 gets values other than the defaults, so a reset of the whole setup would show. COM5, at
    // index 4, starts from plain defaults.
    setups[2].Prefix = 'B';
    setups[2].BaudIndex = 7;
    ASSERT_TRUE(WritePortSetups(setups).ok());
    const TPortModel models[] = {{3, 16}, {5, 1}};
    ASSERT_TRUE(SetPortModels(models).ok());
    // Changed only after the file was written, so `setups` now serves as the expected content and
    // the comparison covers all ports, the untouched ones too.
    setups[2].ReceiverModel = 16;
    setups[4].ReceiverModel = 1;
    TPortSetups read;
    ASSERT_TRUE(ReadPortSetups(&read).ok());
    EXPECT_EQ(read, setups);
}

// --- Setup lock ---

TEST_F(ReceiverProgramTest, OnlyALevelAPasswordUnlocksForFiveMinutes) {
    test::WriteSetupOperators();
    RecordingView view;
    SetupLock lock(&view);
    EXPECT_FALSE(lock.unlocked());
    lock.SetupButtonClick();
    EXPECT_TRUE(lock.panelShown());
    EXPECT_EQ(view.panelShown, 1);

    EXPECT_EQ(lock.PasswordButtonClick(test::kLevelBPassword), SetupLock::Outcome::Invalid) << "level 'B'";
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{" Invalid"});
    EXPECT_TRUE(lock.panelShown());
    EXPECT_FALSE(lock.acceptsPassword());
    EXPECT_EQ(view.entryEnabled, std::vector<bool>{false});
    // Within the second nothing is taken, not even the right password.
    EXPECT_EQ(lock.PasswordButtonClick(test::kLevelAPassword), SetupLock::Outcome::NotYet);
    // Entry is enabled again by a timer, which fires only while the event loop runs; sleeping here
    // would not help.
    ASSERT_TRUE(RunUntil([&] { return lock.acceptsPassword(); }));
    EXPECT_EQ(view.entryEnabled, (std::vector<bool>{false, true}));

    EXPECT_EQ(lock.PasswordButtonClick("chief77"), SetupLock::Outcome::Unlocked) << "typed in lower case";
    EXPECT_TRUE(lock.unlocked());
    EXPECT_FALSE(lock.panelShown());
    EXPECT_EQ(view.lockShown, std::vector<bool>{true});
    EXPECT_EQ(prompter_.beeps, 1);
    EXPECT_TRUE(lock.setupTimer().isActive());
    EXPECT_EQ(lock.setupTimer().interval(), 5 * 60 * 1000);

    // Calls the timer's handler instead of waiting out the 300000 ms.
    lock.SetupTimerTimer();
    EXPECT_FALSE(lock.unlocked());
    EXPECT_EQ(view.lockShown, (std::vector<bool>{true, false}));
    EXPECT_FALSE(lock.setupTimer().isActive());

    // The setup button locks at once; an empty password only hides the panel.
    lock.SetupButtonClick();
    ASSERT_EQ(lock.PasswordButtonClick("CHIEF77"), SetupLock::Outcome::Unlocked);
    lock.SetupButtonClick();
    EXPECT_FALSE(lock.unlocked());
    EXPECT_FALSE(lock.setupTimer().isActive());
    lock.SetupButtonClick();
    EXPECT_EQ(lock.PasswordButtonClick(""), SetupLock::Outcome::PanelHidden);
    EXPECT_FALSE(lock.panelShown());
    EXPECT_FALSE(lock.unlocked());
}

TEST_F(ReceiverProgramTest, AMissingOrDamagedSecurityFileUnlocksNothingAndIsNotMade) {
    RecordingView view;
    SetupLock lock(&view);
    lock.SetupButtonClick();
    // The shipped default operator's password would open a made default file.
    EXPECT_EQ(lock.PasswordButtonClick(DefaultOperatorPassword()), SetupLock::Outcome::Unreadable);
    EXPECT_FALSE(fs::exists(root_ + "/KORV/SECURITE.MDA"));
    ASSERT_EQ(prompter_.texts.size(), 1u);
    EXPECT_NE(prompter_.texts[0].find("SECURITE.MDA"), std::string::npos) << prompter_.texts[0];
    EXPECT_FALSE(lock.unlocked());

    WriteDataFile("SECURITE.MDA", std::string(200, 'x'));
    // Waits out the pause after the refused try, as a click during it would give `NotYet` and
    // never reach the damaged file.
    ASSERT_TRUE(RunUntil([&] { return lock.acceptsPassword(); }));
    EXPECT_EQ(lock.PasswordButtonClick(DefaultOperatorPassword()), SetupLock::Outcome::Unreadable);
    EXPECT_EQ(ReadDataFile("SECURITE.MDA"), std::string(200, 'x'));
}

// --- Wait reporter ---

TEST_F(ReceiverProgramTest, WaitsAreShownInTheWindowFromAnyThread) {
    LoadLangueAng();
    std::vector<std::string> shown;
    // The callback holds a reference to `shown`, which is declared first and so outlives the
    // reporter.
    WindowWaitReporter waits([&shown](std::string_view line) { shown.emplace_back(line); });
    platform::WaitInfo busy;
    busy.reason = platform::WaitInfo::Reason::FileBusy;
    busy.resource = "/x/KORV/EVT.STK";
    busy.waitedMillis = 12000;
    EXPECT_TRUE(waits.KeepWaiting(busy));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], platform::DescribeWait(busy));

    platform::WaitInfo left;
    left.reason = platform::WaitInfo::Reason::ProgressFileLeft;
    left.waitedMillis = 46000;
    // Starts as true, so the false checked below can only come from the other thread's call. The
    // join makes it finished and readable here.
    bool keep = true;
    std::thread other([&] { keep = waits.KeepWaiting(left); });
    other.join();
    EXPECT_FALSE(keep) << "a progress file left behind is not waited for past 45 s";
    EXPECT_EQ(shown.size(), 1u) << "another thread's report waits for the window's thread";
    ASSERT_TRUE(RunUntil([&] { return shown.size() == 2; }));

    waits.ShowReindexPanel(10, 0);
    EXPECT_EQ(shown.back(), "ONE MOMENT PLEASE...");
    waits.CloseReindexPanel();
    // An empty line takes the panel's text away again.
    EXPECT_EQ(shown.back(), "");
}

// --- Resident SMS sender ---

TEST_F(ReceiverProgramTest, ResidentSmsSenderStartsFromTheDataFolderOnlyWhenThere) {
    const std::string path = root_ + "/KORV/PIROLET.EXE";
    const std::string marker = root_ + "/started";
    TStationSettings settings;
    // Without a modem port in the settings no sender is wanted, and this is answered before any
    // program file exists.
    EXPECT_EQ(StartResidentSmsSender(settings), SmsSenderStart::NotNeeded);

    settings.SmsModemPort = "COM9";
    std::string note;
    ASSERT_TRUE(NoSmsSenderRuns());
    EXPECT_EQ(StartResidentSmsSender(settings, &note), SmsSenderStart::Missing);
    EXPECT_NE(note.find(path), std::string::npos) << note;

    std::ofstream(path) << "#!/bin/sh\npwd > " << marker << "\n";
    ASSERT_TRUE(NoSmsSenderRuns());
    EXPECT_EQ(StartResidentSmsSender(settings, &note), SmsSenderStart::Missing) << "not executable";
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    // Another test's pirolet may run for a moment; the sender is not started beside it.
    SmsSenderStart started = StartResidentSmsSender(settings, &note);
    // At most 100 tries with 100 ms between them, so about ten seconds before the test gives up.
    for (int tries = 0; started == SmsSenderStart::AlreadyRunning && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        started = StartResidentSmsSender(settings, &note);
    }
    ASSERT_EQ(started, SmsSenderStart::Started) << note;
    // The shell creates the marker before `pwd` writes into it, so the file must also have content
    // before it is read.
    ASSERT_TRUE(RunUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    std::ifstream in(marker);
    std::string folder;
    std::getline(in, folder);
    // Both sides are made canonical, since the folder printed by the shell and the root may differ
    // by a symbolic link.
    EXPECT_EQ(fs::canonical(folder), fs::canonical(root_ + "/KORV")) << "started in the data folder";
}

TEST_F(ReceiverProgramTest, AMissingResidentSenderIsNotedInTheShownPortsTraffic) {
    TStationSettings settings;
    settings.SmsModemPort = "COM9";
    // Stored before the model is made, so that the modem port is already in the settings it starts
    // with.
    ASSERT_TRUE(WriteStationSettings(settings).ok());
    ComMainModel& m = Make();
    m.ChoosePort("COM3");
    ASSERT_TRUE(NoSmsSenderRuns());
    m.Show(); // no port was kept on this new station: COM3 stays in front
    EXPECT_NE(view_.traffic[3].find("Resident SMS sender"), std::string::npos) << view_.traffic[3];
    // Guards the `back()` below, which must not be called on an empty list.
    ASSERT_FALSE(notices_.Texts().empty());
    EXPECT_NE(notices_.Texts().back().find("PIROLET.EXE"), std::string::npos);
}

} // namespace
} // namespace korv
