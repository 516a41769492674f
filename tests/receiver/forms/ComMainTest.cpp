// The receiver window driven offscreen on pseudo-terminals mapped as its ports: the captions and
// lists, the setup lock and its password panel, choosing a port and saving its setup, the account
// prefix, the port settings dialog, model 16's acknowledgement, model 0, the shown port kept, the
// font of the Japanese texts and Minimize. The Screenshots cases (run under Xvfb by their own CTest
// entry) photograph the window into build/screenshots/.
#include "receiver/forms/KvComUnit.h"
#include "receiver/forms/PortSettings.h"
#include "receiver/forms/ReceiverPrompter.h"

#include "platform/Paths.h"
#include "receiver/core/PortSetupFiles.h"
#include "receiver/core/ReceiveJournal.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "tests/receiver/SetupOperators.h"
#include "tests/util/CaptionCheck.h"
#include "tests/util/PtyPeer.h"
#include "tests/util/TempDataRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Sent first on each line. The tests with traffic send it ahead of the real frame, and most wait
// for "<Synchro>" in the port's memo before they go on.
const char kSynchro[] = "x\r";
// A model 1 frame (account 1234, code E13) and a model 16 one.
const char kTavlorineFrame[] = "12:34  05/06  11 1234 E13\r";
// Its tail, shown in the memo as "235959x<CR>", is what the model 16 test waits for before it
// reads the answer.
const char kCyberFrame[] = "011234E1xxxx241299235959x\r";

// Looks a control up by its object name, so the names set in the window are part of what these
// tests rely on. EXPECT is used because ASSERT cannot stand in a function that returns a value;
// the null pointer therefore still goes back to the caller after the failure is reported.
template <typename T> T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Runs the event loop until `done` or `ms` passed. The bound only ends a test that would hang: it is
// generous for a busy machine.
template <typename F> bool RunUntil(F done, int ms = 20000) {
    // The elapsed timer measures the whole wait, not one pass. Each pass serves events for about
    // 20 ms at most, so `done` is looked at again soon after anything changes.
    QElapsedTimer t;
    t.start();
    // The condition comes first: if it already holds, no event is processed at all.
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so that a result that arrived during the last pass counts even when the
    // time ran out with it.
    return done();
}

// Chooses the item `text` as the operator does (the list's activated signal).
void Choose(QComboBox* box, const QString& text) {
    // findText gives -1 for a text not in the list. The ASSERT then leaves this helper only, and
    // the calling test runs on with the old choice.
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // Setting the index from code does not emit `activated`, which Qt keeps for a choice made by
    // the user, so it is emitted by hand. It is sent even when the item was already the current
    // one.
    emit box->activated(i);
}

// Gives each test a fresh data root with a station folder inside it, three pseudo-terminals mapped
// as COM3, COM5 and COM7, and the operators whose passwords the panel accepts or refuses. Tests
// write any configuration they need first and call Make() afterwards, since the window picks up
// its settings when it is built. What the window sends on a port is read from the matching entry
// of peers_.
class ComMainTest : public test::TempDataRoot {
protected:
    static void SetUpTestSuite() {
        // Called once for each suite, and Screenshots inherits it. A process may hold one
        // application object only, so the second suite goes on with the first one's.
        if (!QCoreApplication::instance()) {
            // Static because QApplication keeps references to argc and argv for as long as it
            // lives.
            static int argc = 1;
            static char arg0[] = "receiver_forms_tests";
            static char* argv[] = {arg0, nullptr};
            // Never deleted: the application has to outlast the windows of both suites.
            new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        // The base comes first because station_ is built from its root_.
        TempDataRoot::SetUp();
        station_ = root_ + "/station";
        fs::create_directories(station_);
        // Set before any window exists, so that the window finds this station folder and the port
        // map in it.
        setenv("KORV_STATION_DIR", station_.c_str(), 1);
        test::WriteSetupOperators();
        std::string map;
        // Builds one line per port, such as "COM3=" followed by the path of the terminal's slave
        // side. The test keeps the other side and plays the receiver device on it.
        for (int port : {3, 5, 7}) {
            auto& peer = peers_[port];
            peer = std::make_unique<test::PtyPeer>();
            ASSERT_TRUE(peer->Open());
            map += "COM" + std::to_string(port) + "=" + peer->slavePath() + "\n";
        }
        // The unnamed stream closes at the end of the statement, so the map is complete on disk
        // before a test builds its window.
        std::ofstream(station_ + "/portmap.txt") << map;
    }
    void TearDown() override {
        // The window goes first, while the terminals it may have open, the station folder and the
        // environment variable are still there. The base comes last, in the reverse order of
        // SetUp.
        window_.reset();
        peers_.clear();
        unsetenv("KORV_STATION_DIR");
        TempDataRoot::TearDown();
    }

    // The new window is built before the assignment destroys an old one. A test that wants a
    // second window must therefore reset window_ itself first, or both would exist for a moment.
    // The reference returned is good until window_ is reset or replaced.
    TComMain& Make(ComMainOptions options = {}) {
        window_ = std::make_unique<TComMain>(std::move(options));
        window_->show();
        QApplication::processEvents();
        return *window_;
    }
    // Takes the operator's way through the panel rather than setting the lock directly. The setup
    // must be locked on entry, because the same button locks an unlocked setup.
    void Unlock(TComMain& w) {
        Child<QPushButton>(&w, "setupButton")->click();
        Child<QLineEdit>(&w, "passwordEdit")->setText(test::kLevelAPassword);
        Child<QPushButton>(&w, "passwordButton")->click();
        ASSERT_TRUE(w.model().setupLock().unlocked());
    }
    // Sets the shown port up with `model` through the setup box and saves.
    void SaveModel(TComMain& w, int model) {
        // The row in the receiver list is the model number, with row 0 for "(None)". Callers
        // unlock the setup before they save.
        Child<QComboBox>(&w, "receiverComboBox")->setCurrentIndex(model);
        Child<QPushButton>(&w, "saveButton")->click();
    }
    // Reads the stored file again instead of asking the window, so it proves what was really
    // saved. Ports count from 1 and the array from 0: COM7 is element 6.
    TReceiverPortSetup Stored(int port) {
        TPortSetups setups;
        EXPECT_TRUE(ReadPortSetups(&setups).ok());
        return setups[static_cast<size_t>(port - 1)];
    }
    static QString Memo(TComMain& w, int port) { return w.trafficMemo(port)->toPlainText(); }

    std::string station_;
    // Keyed by port number, so peers_[7] is the device end of COM7.
    std::map<int, std::unique_ptr<test::PtyPeer>> peers_;
    std::unique_ptr<TComMain> window_;
};

// Checks the window as it first appears, before any operator action.
TEST_F(ComMainTest, StartsLockedWithItsCaptionsAndLists) {
    TStationSettings settings;
    // Written before the window is built, so that the printer list has a known choice to start
    // from, its first row.
    settings.AlarmPrinter = 0;
    ASSERT_TRUE(WriteStationSettings(settings).ok());
    TComMain& w = Make();
    auto* box = Child<QGroupBox>(&w, "setupGroupBox");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->title(), "Setup locked");
    EXPECT_EQ(Child<QPushButton>(&w, "setupButton")->text(), "Unlock setup");
    EXPECT_FALSE(Child<QFrame>(&w, "passwordPanelFrame")->isVisible());
    EXPECT_FALSE(Child<QLabel>(&w, "panelMessageLabel")->isVisible());
    // Labels, buttons and check boxes share no base class with a text() method, so the loop reads
    // the "text" property, which each of them has.
    const std::map<const char*, QString> captions = {
        {"workingLabel", "Working on port"},
        {"passwordLabel", "Password (Korv/Korvane Level 'A' Only)"},
        {"portSettingsButton", "Port settings"},
        {"saveButton", "Save info"},
        {"compressCidCheckBox", "Compress Contact ID"},
        {"showHeartbeatCheckBox", "Show heartbeat"},
        {"prefixLabel", "Prefix"},
        {"receiverNumberCheckBox", "Receiver Number"},
        {"lineNumberCheckBox", "Line number"},
        {"minimizeButton", "Minimize"},
    };
    for (const auto& [name, text] : captions) {
        QWidget* c = Child<QWidget>(&w, name);
        const QString shown = c->property("text").toString();
        EXPECT_EQ(shown, text) << name;
    }
    // The blanks at the ends are part of the titles: "Misc " and "Misc" belong to two different
    // boxes.
    const std::map<const char*, QString> titles = {{"receiverGroupBox", "Receiver option "},
                                                   {"miscGroupBox", "Misc "},
                                                   {"accountPrefixGroupBox", "Account number prefix "},
                                                   {"trafficGroupBox", "Traffic "},
                                                   {"printerGroupBox", "Misc"}};
    for (const auto& [name, text] : titles)
        EXPECT_EQ(Child<QGroupBox>(&w, name)->title(), text) << name;

    auto* ports = Child<QComboBox>(&w, "portComboBox");
    // Only the presence of the mapped ports is asked for, not their rows or the length of the
    // list.
    for (const char* p : {"COM3", "COM5", "COM7"})
        EXPECT_GE(ports->findText(p), 0) << p;
    EXPECT_EQ(ports->currentText(), ports->itemText(0));
    auto* models = Child<QComboBox>(&w, "receiverComboBox");
    // "(None)" and models 1 to 21 make 22 rows, which keeps row and model number equal.
    ASSERT_EQ(models->count(), 22);
    EXPECT_EQ(models->itemText(0), "(None)");
    EXPECT_EQ(models->itemText(1), "VELT Inc. Tavlorine");
    auto* printers = Child<QComboBox>(&w, "alarmPrinterComboBox");
    EXPECT_EQ(printers->itemText(0), "Printer(None)");
    EXPECT_EQ(printers->currentIndex(), 0);

    // All sixteen ports have a memo, including the thirteen that the port map does not name.
    for (int port = 1; port <= 16; ++port) {
        QPlainTextEdit* memo = w.trafficMemo(port);
        ASSERT_NE(memo, nullptr) << port;
        EXPECT_TRUE(memo->isReadOnly());
        // QFontInfo describes the font actually found on the machine, where the QFont itself would
        // only repeat what was asked for.
        EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch()) << port;
    }
    auto* bar = Child<QProgressBar>(&w, "runningProgressBar");
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->palette().color(QPalette::Highlight), QColor(Qt::yellow));
    // The bar moves by itself while events are served, so the test waits for a value instead of
    // expecting one at a fixed moment.
    ASSERT_TRUE(RunUntil([&] { return bar->value() >= 6; })) << "the sign of life moves";
}

// Follows one refused and one accepted password through the panel, then the ways back to a locked
// setup.
TEST_F(ComMainTest, OnlyALevelAPasswordUnlocksTheSetup) {
    TComMain& w = Make();
    auto* panel = Child<QFrame>(&w, "passwordPanelFrame");
    auto* edit = Child<QLineEdit>(&w, "passwordEdit");
    auto* button = Child<QPushButton>(&w, "passwordButton");
    auto* box = Child<QGroupBox>(&w, "setupGroupBox");
    Child<QPushButton>(&w, "setupButton")->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    // Typed key by key, so that the field's change to upper case is exercised as it is for an
    // operator.
    QTest::keyClicks(edit, "night22");
    EXPECT_EQ(edit->text(), "NIGHT22") << "the field holds upper case";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{" Invalid"});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(button->isEnabled()) << "a second passes before the next try";
    // The button comes back through the event loop; two seconds are allowed for the pause of one.
    ASSERT_TRUE(RunUntil([&] { return button->isEnabled(); }, 2000));

    edit->clear();
    QTest::keyClicks(edit, "chief77");
    button->click();
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->title(), "Setup unlocked ");
    EXPECT_EQ(Child<QPushButton>(&w, "setupButton")->text(), "Lock setup");
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_FALSE(panel->isVisible());
    // The count covers both tries, so only one of them beeped.
    EXPECT_EQ(prompter_.beeps, 1);

    // Locked again by the button, or when the five minutes are over.
    Child<QPushButton>(&w, "setupButton")->click();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->title(), "Setup locked");
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(128, 128, 128));
    Unlock(w);
    // The timer's handler is called directly, which spares the test the five minutes.
    w.model().setupLock().SetupTimerTimer();
    EXPECT_FALSE(box->isEnabled());

    // Escape answers the panel as its button does: nothing typed hides it.
    Child<QPushButton>(&w, "setupButton")->click();
    ASSERT_TRUE(panel->isVisible());
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(box->isEnabled());
}

// Takes one port from choice to stored event: choose, save, synchronise, receive, acknowledge.
TEST_F(ComMainTest, ChoosingCom7AndSavingOpensItInItsOwnTraffic) {
    TComMain& w = Make();
    Unlock(w);
    auto* stack = Child<QStackedWidget>(&w, "trafficStackedWidget");
    Choose(Child<QComboBox>(&w, "portComboBox"), "COM7");
    // Page 6 is COM7: the pages follow the port numbers, counted from 0.
    EXPECT_EQ(stack->currentIndex(), 6);
    EXPECT_EQ(Child<QComboBox>(&w, "receiverComboBox")->currentIndex(), 0);
    // Kept to show that opening COM7 writes nothing into another port's memo.
    const QString com3Before = Memo(w, 3);

    SaveModel(w, 1);
    EXPECT_TRUE(Memo(w, 7).startsWith("Open COM7")) << Memo(w, 7).toStdString();
    EXPECT_EQ(Memo(w, 3), com3Before);
    EXPECT_EQ(Stored(7).ReceiverModel, 1);
    EXPECT_EQ(stack->currentWidget()->findChild<QPlainTextEdit*>(), w.trafficMemo(7));

    // Frames on the line: the first synchronises, the next is decoded, acknowledged and stored.
    test::PtyPeer& com7 = *peers_[7];
    ASSERT_TRUE(com7.Write(kSynchro));
    ASSERT_TRUE(RunUntil([&] { return Memo(w, 7).contains("<Synchro>"); }));
    ASSERT_TRUE(com7.Write(kTavlorineFrame));
    ASSERT_TRUE(RunUntil([&] { return Memo(w, 7).contains("1234 E13<CR>"); }));
    // 0x06 is the ASCII acknowledge character, read here at the device's end of the line.
    EXPECT_EQ(com7.Read(1), "\x06");
    EXPECT_TRUE(Memo(w, 7).startsWith("12:34  05/06  11 1234 E13<CR>\n")) << "the newest frame on top";
    EXPECT_EQ(Child<QLabel>(&w, "debugLabel")->text(), "Fin Add Event");
}

// Each case gives what is typed, what the field shows after saving, the character stored and the
// beeps added. "G" lies just past F and becomes "0" with one beep, as does an empty field; "a" is
// accepted as "A" without one.
TEST_F(ComMainTest, PrefixOutsideZeroToFIsStoredAsZeroWithABeep) {
    const struct {
        const char* typed;
        const char* shown;
        char stored;
        int beeps;
    } cases[] = {{"G", "0", '0', 1}, {"", "0", '0', 1}, {"a", "A", 'A', 0}};
    TComMain& w = Make();
    Unlock(w);
    auto* prefix = Child<QLineEdit>(&w, "prefixEdit");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The prompter's count runs on through the cases, so each case compares with its own
        // starting value.
        const int beeps = prompter_.beeps;
        Choose(Child<QComboBox>(&w, "portComboBox"), "COM5");
        // A real model is needed here: saving with model 0 would put the whole setup, prefix
        // included, back to its defaults.
        Child<QComboBox>(&w, "receiverComboBox")->setCurrentIndex(2);
        prefix->clear();
        QTest::keyClicks(prefix, c.typed);
        Child<QPushButton>(&w, "saveButton")->click();
        EXPECT_EQ(prefix->text(), c.shown);
        // The prefix is stored as a character code, not as a digit's value: "A" is kept as 65, not
        // 10.
        EXPECT_EQ(Stored(5).Prefix, static_cast<uint8_t>(c.stored));
        EXPECT_EQ(prompter_.beeps - beeps, c.beeps);
        // Only a refused prefix has to bring the operator back to the field.
        if (c.beeps) {
            EXPECT_TRUE(prefix->hasFocus());
        }
    }
}

TEST_F(ComMainTest, Model16AcknowledgesWithA) {
    TComMain& w = Make();
    Unlock(w);
    Choose(Child<QComboBox>(&w, "portComboBox"), "COM3");
    SaveModel(w, 16);
    test::PtyPeer& com3 = *peers_[3];
    ASSERT_TRUE(com3.Write(kSynchro));
    ASSERT_TRUE(RunUntil([&] { return Memo(w, 3).contains("<Synchro>"); }));
    ASSERT_TRUE(com3.Write(kCyberFrame));
    // The result is left unchecked on purpose of the next line: if the frame never shows, the read
    // there fails and prints the memo, which tells more than a timeout.
    RunUntil([&] { return Memo(w, 3).contains("235959x<CR>"); });
    EXPECT_EQ(com3.Read(1, 3000), "A") << Memo(w, 3).toStdString();
}

// Saves settings that differ from the defaults, so that the second half can tell whether model 0
// really resets them.
TEST_F(ComMainTest, PortSettingsAreSavedAndModelZeroPutsThemBack) {
    TComMain& w = Make();
    Unlock(w);
    Choose(Child<QComboBox>(&w, "portComboBox"), "COM7");
    // The dialog is modal, yet click() returns with it open, so the test can work its controls
    // directly.
    Child<QPushButton>(&w, "portSettingsButton")->click();
    TPortSettingsDialog* d = w.portSettingsDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isModal());
    EXPECT_EQ(d->windowTitle(), "Port settings");
    auto* baud = Child<QComboBox>(d, "baudComboBox");
    EXPECT_EQ(baud->currentText(), "1200");
    baud->setCurrentIndex(baud->findText("9600"));
    Child<QComboBox>(d, "dataBitsComboBox")->setCurrentIndex(2);
    Child<QComboBox>(d, "stopBitsComboBox")->setCurrentIndex(2);
    Child<QComboBox>(d, "parityComboBox")->setCurrentIndex(1);
    Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    // Once accepted, the window no longer hands out the dialog. `d` must not be used again until
    // it is fetched anew.
    EXPECT_EQ(w.portSettingsDialog(), nullptr);
    Child<QCheckBox>(&w, "receiverNumberCheckBox")->setChecked(true);
    SaveModel(w, 1);
    TReceiverPortSetup stored = Stored(7);
    // Compared as one array, so that a failure shows all five values together. In order: model 1,
    // "9600" at row 7, row 2 for data bits, row 2 for stop bits, and parity row 1.
    EXPECT_EQ((std::array<int, 5>{stored.ReceiverModel, stored.BaudIndex, stored.DataBitsIndex, stored.StopBitsIndex,
                                  stored.EvenParity}),
              (std::array<int, 5>{1, 7, 2, 2, 1}));
    EXPECT_EQ(stored.KeepReceiverDigits, 1);
    EXPECT_TRUE(w.model().core().isPortOpen(7));

    // Model 0 means no receiver: saving it closes the port and stores the default setup.
    SaveModel(w, 0);
    EXPECT_FALSE(w.model().core().isPortOpen(7));
    EXPECT_EQ(Stored(7), TReceiverPortSetup{});
    EXPECT_FALSE(Child<QCheckBox>(&w, "receiverNumberCheckBox")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(&w, "prefixEdit")->text(), "0");
    // Opened again to see that the dialog too starts from the defaults, and not from the values
    // accepted before.
    Child<QPushButton>(&w, "portSettingsButton")->click();
    d = w.portSettingsDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Child<QComboBox>(d, "baudComboBox")->currentText(), "1200");
    EXPECT_EQ(Child<QComboBox>(d, "dataBitsComboBox")->currentText(), "8");
    EXPECT_EQ(Child<QComboBox>(d, "stopBitsComboBox")->currentText(), "1");
    EXPECT_EQ(Child<QComboBox>(d, "parityComboBox")->currentText(), "None");
    d->reject();
}

// The first window is closed and destroyed before the second is built, so the port can only have
// come through the stored value.
TEST_F(ComMainTest, ShownPortIsKeptWhenTheWindowCloses) {
    {
        TComMain& w = Make();
        Choose(Child<QComboBox>(&w, "portComboBox"), "COM5");
        w.close();
        window_.reset();
    }
    std::string kept;
    ASSERT_TRUE(ReadShownPort(&kept).ok());
    EXPECT_EQ(kept, "COM5");
    TComMain& again = Make();
    EXPECT_EQ(Child<QComboBox>(&again, "portComboBox")->currentText(), "COM5");
    // Choosing the port in the list must bring its traffic page along: COM5 is page 4.
    EXPECT_EQ(Child<QStackedWidget>(&again, "trafficStackedWidget")->currentIndex(), 4);
}

TEST_F(ComMainTest, JapaneseTextsGetTheFontOfTheirCodePage) {
    // The pack holds English texts under the Japanese code. No Japanese text is needed, because
    // the font follows from the language code alone.
    static const TLangueFillerEntry kJapanese[] = {{kJapaneseLangue, [](TLangueTable& t) { FillLangueAng(t); }}};
    TCompanyConfig config;
    config.LanguageCode = kJapaneseLangue;
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
    ComMainOptions options;
    options.station.core.languePacks = kJapanese;
    TComMain& w = Make(std::move(options));
    for (const char* name : {"portComboBox", "receiverComboBox", "alarmPrinterComboBox", "setupGroupBox",
                             "workingLabel", "passwordLabel", "prefixEdit", "passwordEdit"})
        EXPECT_EQ(Child<QWidget>(&w, name)->font().family(), "Noto Sans CJK JP") << name;
    // Controls outside the list keep their fonts: the traffic stays in a fixed-pitch face.
    EXPECT_EQ(w.trafficMemo(1)->font().family(), "Liberation Mono");
    EXPECT_EQ(Child<QLabel>(&w, "debugLabel")->font().family(), "Liberation Sans");
    // The loaded texts outlive the window, so the English ones are put back for the tests that
    // follow, after the window is gone.
    window_.reset();
    LoadLangueAng();
}

// The company file names another language while the window is open: the fifteen-second tasks
// select its texts and the window is captioned again, its lists' choices kept.
TEST_F(ComMainTest, ALanguageChangeRecaptionsTheOpenWindow) {
    // Starts from the full English table and replaces four texts, enough to recognise a box title,
    // a list item and a button.
    static const TLangueFillerEntry kOther[] = {{2, [](TLangueTable& t) {
                                                     FillLangueAng(t);
                                                     t.TxtSetupLocked = "Reglage verrouille";
                                                     t.TxtTraffic2 = "Trafic";
                                                     t.TxtNone2 = "(Aucun)";
                                                     t.TxtSaveInfo = "Enregistrer";
                                                 }}};
    ComMainOptions options;
    options.station.core.languePacks = kOther;
    TComMain& w = Make(std::move(options));
    auto* receivers = Child<QComboBox>(&w, "receiverComboBox");
    // Chosen but not saved: row 3 exists only in the list, so filling the list again could lose
    // it.
    receivers->setCurrentIndex(3);
    const QString traffic = Child<QGroupBox>(&w, "trafficGroupBox")->title();

    TCompanyConfig config;
    // Read first so that only the language changes and the rest of the company file is written
    // back as it was.
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &config).ok());
    config.LanguageCode = 2;
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
    // Called directly instead of waiting for the timer. The window must have its new captions by
    // the time this returns, as no events are served in between.
    w.model().core().PeriodicTasks();
    EXPECT_EQ(Child<QGroupBox>(&w, "setupGroupBox")->title(), "Reglage verrouille");
    EXPECT_EQ(Child<QGroupBox>(&w, "trafficGroupBox")->title(), "Trafic");
    EXPECT_EQ(Child<QPushButton>(&w, "saveButton")->text(), "Enregistrer");
    EXPECT_EQ(receivers->itemText(0), "(Aucun)");
    EXPECT_EQ(receivers->currentIndex(), 3) << "the operator's choice stays";

    // Going back to English must give the title captured at the start, which shows that the change
    // works in both directions.
    config.LanguageCode = kLangueEnglish;
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
    w.model().core().PeriodicTasks();
    EXPECT_EQ(Child<QGroupBox>(&w, "trafficGroupBox")->title(), traffic);
    window_.reset();
    LoadLangueAng();
}

TEST_F(ComMainTest, MinimizeMinimizesTheWindow) {
    TComMain& w = Make();
    Child<QPushButton>(&w, "minimizeButton")->click();
    // With a real display the window's state may change only after the window system has answered,
    // hence the wait.
    ASSERT_TRUE(RunUntil([&] { return w.isMinimized(); }));
}

// Photographs of the window, under Xvfb (see CMakeLists.txt); elsewhere they are taken and dropped.
class Screenshots : public ComMainTest {
protected:
    // Takes the picture from the widget itself with grab(), so nothing that lies in front of it on
    // the screen gets in.
    void Photograph(QWidget& w, const char* name) {
        // Pending layout and paint events are served first, or the picture could show the state
        // before the last change.
        QApplication::processEvents();
        ::korv::test::ExpectShownWhole(w, QString(name));
        const QPixmap shot = w.grab();
        ASSERT_FALSE(shot.isNull()) << name;
        // Without a real display the picture goes into the test's temporary root, which leaves the
        // screenshot folder untouched.
        const bool display = QGuiApplication::platformName() != QLatin1String("offscreen");
        const QString dir = display ? QString(KORV_SCREENSHOT_DIR) : QString::fromStdString(root_);
        QDir().mkpath(dir);
        ASSERT_TRUE(shot.save(dir + "/" + name, "PNG")) << name;
    }
};

// Walks one window through its states, taking a picture at each: locked, password panel, unlocked,
// port settings, traffic.
TEST_F(Screenshots, Window) {
    TComMain& w = Make();
    Photograph(w, "kvreceiver-locked.png");

    Child<QPushButton>(&w, "setupButton")->click();
    // Part of a password, typed only so that the picture shows a field in use; the full one
    // replaces it afterwards.
    QTest::keyClicks(Child<QLineEdit>(&w, "passwordEdit"), "chief");
    Photograph(w, "kvreceiver-password.png");
    Child<QLineEdit>(&w, "passwordEdit")->setText(test::kLevelAPassword);
    Child<QPushButton>(&w, "passwordButton")->click();

    Choose(Child<QComboBox>(&w, "portComboBox"), "COM7");
    SaveModel(w, 1);
    // Ticked after the save, so it appears in the picture without being stored.
    Child<QCheckBox>(&w, "receiverNumberCheckBox")->setChecked(true);
    Photograph(w, "kvreceiver-unlocked.png");

    Child<QPushButton>(&w, "portSettingsButton")->click();
    ASSERT_NE(w.portSettingsDialog(), nullptr);
    Photograph(*w.portSettingsDialog(), "kvreceiver-port-settings.png");
    w.portSettingsDialog()->reject();

    test::PtyPeer& com7 = *peers_[7];
    ASSERT_TRUE(com7.Write(kSynchro));
    ASSERT_TRUE(RunUntil([&] { return Memo(w, 7).contains("<Synchro>"); }));
    // Each frame carries another account, so the wait below cannot be satisfied by a frame already
    // in the memo.
    for (const char* account : {"1234", "2040", "3100", "4711"}) {
        ASSERT_TRUE(com7.Write(std::string("12:34  05/06  11 ") + account + " E13\r"));
        ASSERT_TRUE(RunUntil([&] { return Memo(w, 7).contains(QString(account) + " E13<CR>"); }));
        EXPECT_EQ(com7.Read(1), "\x06");
    }
    Child<QPushButton>(&w, "setupButton")->click();
    Photograph(w, "kvreceiver-traffic.png");
}

// The window of a Japanese and of a traditional Chinese station, unlocked on a port with traffic:
// the captions of their packs, the Japanese ones in the face of their code page.
TEST_F(Screenshots, JapaneseAndTraditionalChinese) {
    struct Case {
        uint8_t code;
        const char* tag;
        const char* working; // the pack's caption of the port in use
    } cases[] = {{21, "ja", "使用中のポート"}, {32, "zh-tw", "使用中的連接埠"}};
    for (const Case& c : cases) {
        TCompanyConfig config;
        config.LanguageCode = c.code;
        ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
        // No packs are passed in, unlike in the tests above: the captions come from those the
        // window has by default.
        TComMain& w = Make();
        EXPECT_EQ(Child<QLabel>(&w, "workingLabel")->text(), QString::fromUtf8(c.working)) << c.tag;
        Unlock(w);
        Choose(Child<QComboBox>(&w, "portComboBox"), "COM7");
        SaveModel(w, 1);
        test::PtyPeer& com7 = *peers_[7];
        ASSERT_TRUE(com7.Write(kSynchro));
        ASSERT_TRUE(com7.Write(kTavlorineFrame));
        ASSERT_TRUE(RunUntil([&] { return Memo(w, 7).contains("1234 E13<CR>"); })) << c.tag;
        Photograph(w, (std::string("kvreceiver-") + c.tag + ".png").c_str());
        // Destroyed before the next round, so that the next window is built under the other
        // language and finds COM7 free.
        window_.reset();
    }
    LoadLangueAng();
}

// The window's own prompter: a message never waits for its answer, so the ports go on being
// served. With a display it is a box that belongs to the window and leaves the window free; without
// one the text goes to standard error.
TEST_F(Screenshots, MessagesDoNotWait) {
    ReceiverPrompter prompter(QStringLiteral("KvReceiver"));
    // Exchanged before the window is built, so that it works with this prompter from the start.
    services_.services.prompter = &prompter;
    TComMain& w = Make();
    prompter.SetWindow(&w);
    Child<QPushButton>(&w, "setupButton")->click();
    // A level B password is a known one but not enough for the setup, so it brings up the refusal
    // message.
    Child<QLineEdit>(&w, "passwordEdit")->setText(test::kLevelBPassword);
    Child<QPushButton>(&w, "passwordButton")->click(); // returns: nothing waits for an answer
    QApplication::processEvents();
    QMessageBox* box = w.findChild<QMessageBox*>();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_EQ(box, nullptr);
    } else {
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->text(), " Invalid");
        EXPECT_EQ(box->windowTitle(), "KvReceiver");
        Photograph(*box, "kvreceiver-invalid-password.png");
    }
    // The local prompter ends with this function while the fixture goes on, so the services get
    // the recording one back.
    services_.services.prompter = &prompter_;
}

// A journal found damaged at the start is told once the window shows, so that its box opens in
// front of the window and not behind it.
TEST_F(ComMainTest, StartProblemsAreToldOnceTheWindowShows) {
    // A hundred identical bytes stand where the journal should be, written before the window is
    // built because it is examined at the start.
    std::ofstream(station_ + "/" + kReceiveJournalFileName, std::ios::binary | std::ios::trunc)
        << std::string(100, 'g');
    // Make() is not used because it shows the window at once, and the moment between building and
    // showing is what matters here.
    window_ = std::make_unique<TComMain>(ComMainOptions{});
    auto told = [&] {
        return std::count_if(prompter_.texts.begin(), prompter_.texts.end(),
                             [](const std::string& t) { return t.find("damaged journal") != std::string::npos; });
    };
    EXPECT_EQ(told(), 0) << "nothing told before the window shows";
    window_->show();
    QApplication::processEvents();
    // Exactly one: the problem is neither lost nor told twice.
    EXPECT_EQ(told(), 1);
}

// A port set up on a device that does not exist is not among the ports listed, so its own memo is
// never in front: the memo in front tells it.
TEST_F(ComMainTest, APortWhoseDeviceIsMissingIsToldOnTheMemoInFront) {
    {
        // Appended, so the three ports of the fixture stay in the map.
        std::ofstream map(station_ + "/portmap.txt", std::ios::app);
        map << "COM9=" << root_ << "/no-such-device\n";
    }
    TPortSetups setups;
    // Every entry gets its defaults first, so that COM9, element 8, is the only port set up with a
    // model.
    for (auto& s : setups)
        DefaultPortSetup(s);
    setups[8].ReceiverModel = 1;
    ASSERT_TRUE(WritePortSetups(setups).ok());
    TComMain& w = Make();
    EXPECT_EQ(Child<QComboBox>(&w, "portComboBox")->findText("COM9"), -1);
    // The page number plus one gives the port whose memo is in front, whichever port the window
    // chose to show.
    const int shown = Child<QStackedWidget>(&w, "trafficStackedWidget")->currentIndex() + 1;
    EXPECT_TRUE(Memo(w, shown).contains("<COM9 not available: COM9 Not Available")) << Memo(w, shown).toStdString();
}

// A message line longer than the window is wide: the window keeps its width, the line shows what
// fits, and its tooltip the whole text.
TEST_F(Screenshots, ALongMessageLineKeepsTheWindowsWidth) {
    TComMain& w = Make();
    const int width = w.width();
    std::string text = "The receive journal /tmp/a-long-folder-name/station/Kvreceive.jnl was found damaged";
    while (text.size() < 400)
        text += ", and more of what could not be read";
    w.ShowProgress(text);
    QApplication::processEvents();
    auto* line = Child<QLabel>(&w, "debugLabel");
    EXPECT_EQ(w.width(), width);
    // The smallest width allowed matters as well: if it grew with the text, the layout could push
    // the window wider later on.
    EXPECT_LE(w.minimumSizeHint().width(), width);
    EXPECT_EQ(line->toolTip(), QString::fromStdString(text));
    // U+2026 is the single ellipsis character that marks the cut.
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
    Photograph(w, "kvreceiver-long-message.png");
    // Widened, it shows more of the text.
    const QString cut = line->text();
    w.resize(width + 200, w.height());
    QApplication::processEvents();
    // The line must be cut anew for each width from the full text, not from the piece already
    // shown.
    EXPECT_GT(line->text().size(), cut.size());
}

// A waiting-alarm sound file that cannot be played (found bad only once it has loaded): the beep
// stands in for it.
TEST_F(ComMainTest, ABadSoundFileBeepsInstead) {
    fs::create_directories(root_ + "/KORV/SOUNDS");
    // The bytes have no WAV header, so the file exists but cannot be decoded.
    std::ofstream(root_ + "/KORV/SOUNDS/NOTIFY.WAV", std::ios::binary) << std::string(4096, '\x5A');
    ComMainOptions options;
    // Claims a sound device whatever the machine has, so that the file is tried at all.
    options.hasWaveDevice = true;
    TComMain& w = Make(std::move(options));
    // Still true here, because the file's content has not been found bad yet.
    ASSERT_TRUE(w.model().soundAvailable());
    const int before = prompter_.beeps;
    w.model().WaitingEvents(true);
    // The failure is reported through the event loop some time after the call, so the beep has to
    // be waited for.
    EXPECT_TRUE(RunUntil([&] { return prompter_.beeps > before; }, 10000)) << "no beep for a sound that cannot play";
}

} // namespace
} // namespace korv
