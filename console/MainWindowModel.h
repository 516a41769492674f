// The main window's logic: the start-up work of the main program (configuration, language, the
// refusals, the station's clean-up), the refresh of the last events, the priority chart and the
// pending count, the clock and the waiting-alarm sound, the login command's rights, the exits, the
// backup and receiver items, and the module switching of the icon bar and function keys.
//
// The form (console/forms/MainWindow) owns one model, calls it from its timers and menu items and
// shows what it answers. Everything runs on the GUI thread. Messages and questions go through the
// program's prompter. The model holds the workstation's login (its Session) and the configuration
// as a snapshot, reloaded whole when the configuration page or the About window opens.
#pragma once

#include "console/LastEventRows.h"
#include "console/ModuleStack.h"
#include "console/modules/ModuleRights.h"
#include "platform/Status.h"
#include "store/base/Snapshot.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/EventStack.h"
#include "store/text/LangueTable.h"

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace korv {

inline constexpr int kMainWindowWidth = 800;
inline constexpr int kMainWindowHeight = 600;
inline constexpr int kPriorityBars = 10;
// Icon bar widths: no page current (every button), a page current (the last button hidden), the
// alarm screen (the menu and exit buttons only).
inline constexpr int kIconBarFull = 435;
inline constexpr int kIconBarModule = 400;
inline constexpr int kIconBarAlarm = 240;
// Timer intervals.
inline constexpr int kRefreshIntervalMs = 5000;
inline constexpr int kClockIntervalMs = 250;
inline constexpr int kStartScreenCloseMs = 5000;
inline constexpr int kPeriodicIntervalMs = 15000;

inline constexpr std::string_view kWaitingAlarmSound = "SOUNDS\\NOTIFY.WAV";
inline constexpr std::string_view kOnScreenAlarmSound = "SOUNDS\\NOTIFY1.WAV";
inline constexpr std::string_view kWorkAreaPicture = "KORVANE_SCREEN.JPG";

// What the start needs to know of the machine.
struct TStartEnvironment {
    int screenWidth = kMainWindowWidth;
    int screenHeight = kMainWindowHeight;
    bool hasWaveDevice = false;
    bool otherCopyRunning = false; // another copy of the main program holds this data folder
    // Frees this station's entries left in the lock tables. The program clears it when it has freed
    // them as the first program of this computer (HoldStationPresence), or when another program of
    // this computer runs: its entries are no stop's leftovers.
    bool freeOwnStaleEntries = true;
};

enum class StartRefusal { None, SecondCopy, SmallScreen };

// The start's freeing of this station's own entries in GENERAL.LCK, CLIENT.LCK, USER.LCK and
// BNOTE.LCK (left when it last stopped without exiting). A program calls it as the first program of
// this computer, while no other one may start (HoldStationPresence's whileFirst), so that it never
// frees the keys of another program of this computer that runs.
void ReleaseOwnStaleEntries();

// The items of the main popup menu.
enum class MainItem { Alarm, Accounts, Billing, Security, History, Exit, Login, Configuration, Escape, Backup };

enum class HeldMenu { Main, Module, AlarmScreen };
enum class BarColour { WorkArea, Module, AlarmScreen };

struct TIconBar {
    int width = kIconBarFull;
    BarColour colour = BarColour::WorkArea;
    ModuleCode module = ModuleCode::Accounts; // whose colour, for BarColour::Module
};

enum class AlarmSound { None, Waiting, OnScreen };

struct TClockTick {
    std::string date;    // yyyy/mm/dd
    std::string time;    // hh:mm:ss
    std::string caption; // the window caption, station bytes
    AlarmSound sound = AlarmSound::None;
};

enum class ExitResult { Refused, Cancelled, Exit };

class MainWindowModel {
public:
    struct Hooks {
        // The periodic tasks of the 15-second timer.
        std::function<void()> periodicTasks;
        // Ends the periodic work under way (off the window's thread) before the exit event is stored.
        std::function<void()> endPeriodicTasks;
        // Whether the alarm screen holds an event (its on-screen reminder sound).
        std::function<bool()> alarmScreenHoldsEvent;
        // The language packs of the program besides English.
        std::span<const TLangueFillerEntry> languePacks;
    };

    explicit MainWindowModel(Hooks hooks = {});

    // --- Creation ---

    // The creation's work: nobody logged in, the configuration loaded (the default one written when the
    // company file is missing), the language selected; then the refusals (another copy, a small
    // screen: the message is shown and the program is to end); then the city file conversion, the
    // station's own entries freed in GENERAL.LCK, CLIENT.LCK, USER.LCK and BNOTE.LCK, and the sound.
    StartRefusal Create(const TStartEnvironment& env);
    // True once for each language: the window is to be captioned anew.
    bool TakeLanguageChange();

    // --- Refresh of the last events, the chart and the pending count ---

    // The 5-second timer. Reads the last-100 list; with it read, an operator logged in and no group
    // filter, redraws the chart and the rows. False when nothing changed. Lets its turn go by while a
    // message box waits.
    bool RefreshLastEvents();
    // Counts the due stack entries by bar and the pending box (sets whether events wait).
    void MajPriorityChart();
    const TLastEventRows& rows() const { return rows_; }
    // Bars in the order of priorities 1, 2, ..., 9, 0.
    const std::array<int, kPriorityBars>& priorityCounts() const { return priorityCounts_; }
    // The widened chart's scale: the stack's slots, or more so that the longest bar is shown whole
    // (alarms kept aside from a full stack); its ticks a round step apart, at most 36 of them.
    struct TChartScale {
        int maximum = 0;
        int ticks = 0;
    };
    TChartScale WideChartScale() const;
    const std::string& pendingText() const { return pendingText_; }
    bool eventsWaiting() const { return eventsWaiting_ != 0; }

    // --- The 250-ms tick and the 15-second timer ---

    TClockTick Tick();
    // Runs the periodic tasks, message box open or not; never again while a run is in progress.
    void RunPeriodicTasks();
    bool soundEnabled() const { return soundEnabled_; }

    // --- Login ---

    // Before the dialog: every module item and button disabled, the login item too.
    void BeginLogin();
    // After it: the rights of who is logged in now (none for nobody), the operator field, the backdrop,
    // then an immediate refresh.
    void EndLogin();
    bool loggedIn() const;
    // The workstation's login: the login dialog ends and fills it.
    Session& session() { return session_; }
    const TModuleRights& rights() const { return rights_; }
    bool ItemEnabled(MainItem item) const;
    // The operator field: the logged-in operator's name, else TxtNoUser.
    const std::string& operatorText() const { return operatorText_; }
    bool noOperator() const { return noOperatorFlag_; }
    // The dimming backdrop is shown (and the minimise button removed) for nobody logged in after a
    // login attempt, and for an operator without the exit right.
    bool backdropShown() const { return backdropShown_; }

    // --- Exits ---

    // F6 and Esc: refused while a backup runs and without a login that has the exit right; asks; on
    // any answer but No stores the exit event and frees the operator's key. The hidden shortcut
    // (`testRights` false) tests neither the login nor the exit right.
    ExitResult ExitCommand(bool testRights = true);
    // The window's close box: refused (with the message) while a backup runs; otherwise the caller runs
    // the icon bar's exit.
    bool CloseAllowed();
    // The process is told to end (SIGTERM): the exit event is stored and the operator's key freed.
    void TerminateExit();
    void SetBackupRunning(bool running) { backupRunning_ = running; }
    bool backupRunning() const { return backupRunning_; }

    // --- Popup extras ---

    // The backup item: level "A" and somebody logged in.
    bool BackupItemEnabled() const;
    // True when the backup settings dialog is to be shown (after the question about the last backup's
    // computer, when another computer made it).
    bool BackupItem();
    // The receiver item: no receiver program running and its program present.
    bool ReceiverItemEnabled() const;
    [[nodiscard]] Status StartReceiver();

    // --- Modules ---

    // Opens a module page: nothing (false) unless an operator is logged in. The code goes in front of
    // the stack; the page takes the icon bar's colour and the main window the page's menu. Opening the
    // configuration reloads the configuration from the company file.
    bool OpenModule(ModuleCode module);
    // The alarm screen: only with right 1 (read from the security file now).
    bool OpenAlarmScreen();
    // The top panel's Traffic and Pending links: the alarm screen, unless it is open already.
    bool OpenAlarmScreenFromTopPanel();
    // The current page is left: its code goes; the next module comes back as if opened again (true and
    // `*next`), or the main menu, the work-area colour and the full icon bar return (false).
    bool LeaveModule(ModuleCode* next);
    // The alarm screen is left: the first module of the stack comes back, else the main menu.
    bool LeaveAlarmScreen(ModuleCode* next);
    // After the icon bar's exit button: on the main menu again, the alarm screen's narrow bar widens.
    void AfterIconBarExit();
    const ModuleStack& modules() const { return modules_; }
    const TIconBar& iconBar() const { return iconBar_; }
    HeldMenu heldMenu() const { return heldMenu_; }
    bool alarmScreenOpen() const { return alarmScreenOpen_; }

    // The billing button's caption: the configuration's currency symbol; an empty one becomes "$"
    // (in the configuration in memory as well).
    std::string CurrencyCaption();
    // The work-area picture of the data folder, empty when there is none.
    std::string WorkAreaPicture() const;

    // The configuration as it stands; the caller keeps the snapshot it took for its work.
    std::shared_ptr<const TCompanyConfig> config() const { return config_.Get(); }
    // Reads the configuration from the company file again (the About window, the configuration page);
    // a file that cannot be read leaves the one in memory.
    void ReloadConfiguration();

private:
    Hooks hooks_;
    Session session_;
    TSnapshot<TCompanyConfig> config_;
    bool backupRunning_ = false;
    bool soundEnabled_ = false;
    bool noOperatorFlag_ = true;
    bool loginOpen_ = false;
    bool backdropShown_ = false;
    bool alarmScreenOpen_ = false;
    bool periodicRunning_ = false;
    uint8_t languageShown_ = 99;
    uint8_t eventsWaiting_ = 0;
    int beepCountdown_ = 1;
    std::string installationName_;
    std::string operatorText_;
    std::string pendingText_ = "0";
    TModuleRights rights_;
    TLastEvents lastEvents_{};
    TEventStack stackSnapshot_;
    TLastEventRows rows_{};
    std::array<int, kPriorityBars> priorityCounts_{};
    ModuleStack modules_;
    TIconBar iconBar_;
    HeldMenu heldMenu_ = HeldMenu::Main;
};

// The last-events window's rows: read afresh when the list can be read, an operator is logged in and
// no group filter is set (true); otherwise `rows` stays as it was (false).
bool LoadLastEventWindowRows(const Session& session, TLastEventRows* rows);

} // namespace korv
