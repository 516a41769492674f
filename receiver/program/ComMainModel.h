// The logic of the receiver window (ComMain), free of widgets: the window binds its controls to it
// and shows what it reports through ComMainView.
//
// - Start (Create): the receiver station starts (configuration, language, this computer's settings,
//   the sixteen port setups, every port opened); the port list holds the ports that exist on this
//   computer (the port map's devices that exist, COM1 first) and the first is shown; the waiting-alarm
//   sound is available when the computer has an audio output and SOUNDS/NOTIFY.WAV exists.
// - Show: the port shown last (Kvreceiver_comport.dac) is shown again when it is listed; the resident
//   SMS sender is started (ResidentSmsSender.h), what keeps it from starting noted in the shown
//   port's traffic.
// - The setup box shows the chosen port's setup; Save stores it (an account prefix other than 0-9
//   or A-F becomes 0, with a beep) and opens the port again, or closes it for model 0.
// - Every fifteen seconds (the core's tasks) the waiting-alarm sound plays while events wait.
// - The sign of life steps every 100 ms.
// - Close keeps the shown port's name and stops the station.
//
// Messages and beeps go through the program's prompter. Everything runs on one thread with a Qt
// event loop.
#pragma once

#include "platform/Status.h"
#include "receiver/program/ReceiverStation.h"
#include "receiver/program/SetupLock.h"
#include "store/text/LangueTable.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kSignOfLifeMax = 1000;
inline constexpr int kSignOfLifeStep = 3;
inline constexpr int kSignOfLifeMs = 100;
inline constexpr std::string_view kPendingSoundFile = "\\KORV\\Sounds\\Notify.Wav";
// The language whose texts need the font of their code page in the lists and boxes.
inline constexpr uint8_t kJapaneseLangue = 21;

// A port's line settings as its setup stores them (the port settings dialog's choices).
struct TLineIndexes {
    uint8_t baud = 4;     // 1200
    uint8_t dataBits = 3; // 8
    uint8_t stopBits = 0; // one
    uint8_t evenParity = 0;

    bool operator==(const TLineIndexes&) const = default;
};

// The setup box's fields for the shown port. The prefix is station bytes.
struct TSetupBox {
    int model = 0;
    bool receiverNumber = false;
    bool lineNumber = false;
    bool compressCid = false;
    bool showHeartbeat = false;
    std::string prefix = "0";

    bool operator==(const TSetupBox&) const = default;
};

// One choice of a line-settings list: the index stored and what the list shows.
struct TLineChoice {
    uint8_t index;
    std::string label;
};
std::vector<TLineChoice> BaudChoices();
std::vector<TLineChoice> DataBitsChoices();
std::vector<TLineChoice> StopBitsChoices();
// None and even: the only parities a setup stores.
std::vector<TLineChoice> ParityChoices();

// The window's captions, from the text table (station bytes).
struct TComMainCaptions {
    std::string workingOnPort;
    std::string password;
    std::string setupLocked;
    std::string setupUnlocked;
    std::string unlockSetup;
    std::string lockSetup;
    std::string receiverOption;
    std::string portSettings;
    std::string saveInfo;
    std::string misc;
    std::string compressContactId;
    std::string showHeartbeat;
    std::string accountNumberPrefix;
    std::string prefix;
    std::string receiverNumber;
    std::string lineNumber;
    std::string traffic;
    std::string panelMessage;
    std::string printerBox;
    std::string minimize;
    std::string printerNone;
    std::string none;
};
TComMainCaptions ComMainCaptions(const TLangueTable& texts);

// A traffic memo as a text box shows it: lines ending at LF.
std::string TrafficDisplayText(std::string_view memo);

// What the window shows. Called on the model's thread; every method does nothing by default.
class ComMainView : public SetupLockView {
public:
    // The port's traffic memo has a new text (TrafficDisplayText of it).
    virtual void ShowTraffic(int /*port*/, std::string_view /*text*/) {}
    // The progress line: shown at once in place of the last one.
    virtual void ShowProgress(std::string_view /*text*/) {}
    virtual void ShowSetupBox(const TSetupBox& /*box*/) {}
    // The port's traffic memo goes in front.
    virtual void BringTrafficToFront(int /*port*/) {}
    virtual void FocusPrefix() {}
    virtual void ShowSignOfLife(int /*position*/) {}
    // The text table changed: the captions are shown again from it.
    virtual void ShowCaptions() {}
    // Plays the waiting-alarm sound file; false when the player failed.
    virtual bool PlayPendingSound(const std::string& /*path*/) { return true; }
};

struct ComMainOptions {
    ReceiverStationOptions station;
    bool hasWaveDevice = false; // the computer reports an audio output
    int signOfLifeMs = kSignOfLifeMs;
};

class ComMainModel final : public ReceiverObserver {
public:
    // REQUIRES: `view` (may be nullptr) outlives the model.
    explicit ComMainModel(ComMainView* view, ComMainOptions options = {});
    ~ComMainModel() override; // Close()
    ComMainModel(const ComMainModel&) = delete;
    ComMainModel& operator=(const ComMainModel&) = delete;

    // FormCreate: see the header comment. Problems (a setups file that cannot be read, a malformed
    // port map) are kept to be told through the prompter once the window shows; the rest of the
    // start goes on.
    void Create();
    // FormShow: the start's problems told, the port shown last, the resident SMS sender.
    void Show();
    // FormDestroy: keeps the shown port's name, stops the station. Once; later calls do nothing.
    void Close();

    // The ports that exist, COM1 first.
    const std::vector<std::string>& ports() const { return ports_; }
    // The model list: the text table's "(None)", then the 21 models.
    std::vector<std::string> modelNames() const;
    // The shown port, 0 when none; its name ("COM7"), empty when none.
    int shownPort() const { return shownPort_; }
    std::string shownPortName() const;
    const TSetupBox& setupBox() const { return box_; }
    // The shown port's line settings as they will be saved.
    const TLineIndexes& lineSettings() const { return line_; }
    // This computer's alarm printer: 1-based in the printer list, 0 none.
    int alarmPrinter() const;
    bool soundAvailable() const { return soundAvailable_; }
    const std::string& soundPath() const { return soundPath_; }
    int signOfLife() const { return signOfLife_; }
    const QTimer& signOfLifeTimer() const { return signOfLifeTimer_; }
    // The code page whose font the lists, boxes, labels and edits need while the Japanese texts are
    // configured: the station's (that of the texts in use); 0 for any other language.
    int listFontCodePage() const;

    // PrepReceiverList: shows the port named `name` (one of ports()).
    void ChoosePort(std::string_view name);
    // The port settings dialog accepted: the line settings Save will store.
    void SetLineSettings(const TLineIndexes& line);
    // SaveReceiverSetup: stores `box` and the line settings for the shown port, then shows what was
    // stored. A write that fails is told through the prompter and returned.
    Status Save(const TSetupBox& box);
    // PrinterAlarmeChange: `index` in the printer list (0 none) becomes this computer's alarm
    // printer; a write that fails is told through the prompter and returned.
    Status ChooseAlarmPrinter(int index);
    // ProgressBarTimerTimer: one step of the sign of life (back to 0 past the end).
    void ProgressBarTimerTimer();

    SetupLock& setupLock() { return lock_; }
    const SetupLock& setupLock() const { return lock_; }
    ReceiverStation& station() { return station_; }
    ReceiverCore& core() { return station_.core(); }

    // ReceiverObserver
    void TrafficChanged(int port, const std::string& memo) override;
    void ProgressText(std::string_view text) override;
    void WaitingEvents(bool waiting) override;
    // Shown on the progress line and logged; said again at Close while some wait.
    void KeptAlarms(size_t waiting) override;
    // Shown on the progress line and logged.
    void JournalDamaged(const std::string& text) override;
    void TextsChanged() override;

private:
    void ShowStoredSetup(int port);

    ComMainView* view_;
    bool hasWaveDevice_;
    SetupLock lock_;
    ReceiverStation station_;
    std::vector<std::string> startMessages_; // the start's problems, told once the window shows
    std::vector<std::string> ports_;
    int shownPort_ = 0;
    TSetupBox box_;
    TLineIndexes line_;
    bool soundAvailable_ = false;
    std::string soundPath_;
    int signOfLife_ = 0;
    bool closed_ = false;
    QObject context_;
    QTimer signOfLifeTimer_;
};

} // namespace korv
