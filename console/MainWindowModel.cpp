/*
 * Keeps the state of the main window and decides what it may show and start: session, rights,
 * configuration, open modules, icon bar and waiting alarms. Create comes first and fills the state
 * the other methods rely on; BeginLogin and EndLogin bracket the login dialog and set the rights
 * that ItemEnabled answers from. RefreshLastEvents reads the events and the stack and leaves the
 * count of waiting alarms, which Tick turns into a sound. Opening and leaving a module or the
 * alarm screen keeps the module list, the held menu and the icon bar in step.
 */
#include "console/MainWindowModel.h"

#include "console/Login.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "store/accounts/Cities.h"
#include "store/base/LockFiles.h"
#include "store/config/BackupStamp.h"
#include "store/events/EventBoxes.h"

#include <algorithm>
#include <filesystem>

namespace korv {

namespace {

// The waiting-alarm beep interval of the configuration, in seconds, as the configuration page keeps it.
constexpr int kBeepIntervalLeast = 3;
constexpr int kBeepIntervalMost = 30;
// Whole ticks: a clock interval of 300 ms would give 3, not 3.33, and one above 1000 ms would give
// 0.
constexpr int kTicksPerSecond = 1000 / kClockIntervalMs;

bool DataFileExists(std::string_view name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::DataPath(name), ec);
}

bool LoggedIn(const Session& session) {
    return session.IsLoggedIn() && session.op.Number >= 0;
}

platform::Prompter& ModelPrompter() {
    return *platform::CurrentServices().prompter;
}

} // namespace

MainWindowModel::MainWindowModel(Hooks hooks) : hooks_(std::move(hooks)) {}

// Create calls this after its test for a second copy, so the entries of a copy still running on
// this station are not freed.
void ReleaseOwnStaleEntries() {
    for (std::string_view table : {kGeneralLockFile, kClientLockFile, kUserLockFile, kNoteLockFile})
        ReleaseStationLocks(table);
}

StartRefusal MainWindowModel::Create(const TStartEnvironment& env) {
    backupRunning_ = false;
    session_ = Session::Station();
    // A configuration that cannot be loaded leaves the defaults (the failure has been shown).
    auto config = std::make_shared<TCompanyConfig>();
    std::string replaced;
    (void)LoadCompanyConfigAtStart(config.get(), &replaced);
    if (!replaced.empty()) {
        // The station's settings were lost with the damaged file: the operator hears of it.
        platform::CurrentServices().notices->Notice(replaced);
        ModelPrompter().Show(replaced);
    }
    languageShown_ = 99;
    rights_ = TModuleRights();
    installationName_ = config->InstallationName.str();
    // Comes before CurrentLangue below, so that the refusals are shown in the configured language.
    // The name and the language code are read before the move, which leaves `config` empty.
    SelectLangue(config->LanguageCode, hooks_.languePacks);
    config_.Replace(std::move(config));
    const auto texts = CurrentLangue();

    platform::Prompter& prompter = ModelPrompter();
    if (env.otherCopyRunning) {
        prompter.Show(texts->TxtYouAlreadyHaveA.view());
        return StartRefusal::SecondCopy;
    }
    if (env.screenWidth < kMainWindowWidth || env.screenHeight < kMainWindowHeight) {
        prompter.Show(texts->TxtYourComputerSResolution);
        return StartRefusal::SmallScreen;
    }

    if (Status s = ConvertCityFile(); !s.ok())
        prompter.Show(s.message());
    operatorText_ = texts->TxtNoUser.str();
    noOperatorFlag_ = true;
    eventsWaiting_ = 0;
    // At 1, the first Tick with sound enabled already reaches 0 and looks for a sound to give.
    beepCountdown_ = 1;
    // Entries left by this station when it last stopped without exiting.
    if (env.freeOwnStaleEntries)
        ReleaseOwnStaleEntries();
    soundEnabled_ = env.hasWaveDevice && DataFileExists(kWaitingAlarmSound);
    // The paging library is the pager program's own here, so nothing is copied into a system folder;
    // fast task switching has no counterpart on Linux.
    return StartRefusal::None;
}

// Tells of a change once: Create sets `languageShown_` to 99, so with code 2 the first call gives
// true and the next one false.
bool MainWindowModel::TakeLanguageChange() {
    const uint8_t code = config()->LanguageCode;
    if (code == languageShown_)
        return false;
    languageShown_ = code;
    return true;
}

// A file that cannot be read leaves the configuration in use and the installation name as they
// are.
void MainWindowModel::ReloadConfiguration() {
    auto config = std::make_shared<TCompanyConfig>();
    if (ReadCompanyConfig(kCompanyFile, config.get()).ok()) {
        installationName_ = config->InstallationName.str();
        config_.Replace(std::move(config));
    }
}

bool MainWindowModel::loggedIn() const {
    return LoggedIn(session_);
}

// On false the rows, the bars and the count keep the values of the last full refresh. A session
// with a group filter gets no new ones.
bool MainWindowModel::RefreshLastEvents() {
    // Also under a message box: the refresh only reads, and a waiting alarm must show and sound
    // whatever box another page has open.
    if (!ReadLastEvents(lastEvents_) || !LoggedIn(session_) || !session_.groupFilter.empty())
        return false;
    // Has to come before the rows: it refills `stackSnapshot_`, by which the rows are marked as
    // waiting.
    MajPriorityChart();
    rows_ = MakeLastEventRows(lastEvents_, stackSnapshot_);
    return true;
}

// With `longest` at 1000, a step of 5 needs 200 steps, 10 needs 100, 25 needs 40 and 50 needs 20,
// which fits; the result is 1000, the end of the scale, and 21, the step count plus one.
MainWindowModel::TChartScale MainWindowModel::WideChartScale() const {
    constexpr int kMostSteps = 35;
    const int longest = std::max(kEventStackSlots, *std::max_element(priorityCounts_.begin(), priorityCounts_.end()));
    // 5, 10, 25, 50, 100, 250 ...: the first that needs no more than kMostSteps steps.
    int step = 5;
    // `unit` grows tenfold after 10, 25 and 50 have been tried. The break leaves just the inner
    // loop; the outer condition then finds the step fitting and stops as well.
    for (int unit = 1; (longest + step - 1) / step > kMostSteps; unit *= 10) {
        for (int m : {10, 25, 50}) {
            step = m * unit;
            if ((longest + step - 1) / step <= kMostSteps)
                break;
        }
    }
    const int steps = (longest + step - 1) / step;
    return {steps * step, steps + 1};
}

void MainWindowModel::MajPriorityChart() {
    ReadEventStack(stackSnapshot_);
    eventsWaiting_ = 0;
    for (size_t bar = 0; bar < priorityCounts_.size(); ++bar)
        priorityCounts_[bar] = CountDueStackEntries(stackSnapshot_, kStackPriorityOrder.substr(bar, 1), eventsWaiting_);
    GetPendingCountText(eventsWaiting_, kPendingBoxKind, pendingText_);
}

TClockTick MainWindowModel::Tick() {
    TClockTick t;
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    t.time = FormatTime(now, 's', 8);
    t.date = FormatDate(today, 'I');
    if (soundEnabled_) {
        if (--beepCountdown_ <= 0) {
            // Waiting events go before one held by the alarm screen, which sounds just when none
            // wait.
            if (eventsWaiting_ != 0)
                t.sound = AlarmSound::Waiting;
            else if (hooks_.alarmScreenHoldsEvent && hooks_.alarmScreenHoldsEvent() &&
                     DataFileExists(kOnScreenAlarmSound))
                t.sound = AlarmSound::OnScreen;
            // The countdown starts again even when no sound was due, so an alarm that comes in
            // later waits for the rest of the interval. The interval is held between 3 and 30
            // seconds: a configured 0 counts as 3.
            const int seconds = std::clamp<int>(config()->BuzzerInterval, kBeepIntervalLeast, kBeepIntervalMost);
            beepCountdown_ = kTicksPerSecond * seconds;
        }
    } else {
        beepCountdown_ = 1;
    }
    t.caption = Login::ApplicationTitle() + " [" + installationName_ + "]";
    return t;
}

void MainWindowModel::RunPeriodicTasks() {
    // Runs under any box (a box left open would lose its slot's late alarms), but never inside its own
    // run: a box the tasks open themselves lets the next turns go by until it closes.
    if (periodicRunning_ || !hooks_.periodicTasks)
        return;
    periodicRunning_ = true;
    // Clears the flag on every way out, an exception from the tasks included; left set, it would
    // stop all later runs.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{periodicRunning_};
    hooks_.periodicTasks();
}

// The rights are emptied while the dialog is open, which disables the module items until EndLogin
// sets the rights again.
void MainWindowModel::BeginLogin() {
    loginOpen_ = true;
    rights_ = TModuleRights();
}

void MainWindowModel::EndLogin() {
    loginOpen_ = false;
    if (LoggedIn(session_)) {
        operatorText_ = session_.op.Name.str();
        noOperatorFlag_ = false;
        TSecurityRecord security;
        ReadSecurityFile(security);
        rights_ = ModuleRightsFor(security, session_.op);
    } else {
        operatorText_ = CurrentLangue()->TxtNoUser.str();
        noOperatorFlag_ = true;
        rights_ = TModuleRights();
    }
    backdropShown_ = !rights_.exit;
    RefreshLastEvents();
}

bool MainWindowModel::ItemEnabled(MainItem item) const {
    switch (item) {
    case MainItem::Alarm:
        return rights_.alarm;
    case MainItem::Accounts:
        return rights_.accounts;
    case MainItem::Billing:
        return rights_.billing;
    case MainItem::Security:
        return rights_.security;
    case MainItem::History:
        return rights_.history;
    case MainItem::Configuration:
        return rights_.configuration;
    case MainItem::Exit:
    case MainItem::Escape:
        return rights_.exit;
    case MainItem::Login:
        return !loginOpen_;
    case MainItem::Backup:
        return BackupItemEnabled();
    }
    return false;
}

ExitResult MainWindowModel::ExitCommand(bool testRights) {
    platform::Prompter& prompter = ModelPrompter();
    const auto texts = CurrentLangue();
    if (backupRunning_) {
        prompter.Show(texts->TxtBackupInProgress);
        return ExitResult::Refused;
    }
    if (testRights && (!LoggedIn(session_) || !rights_.exit)) {
        prompter.Show(texts->TxtAccessDenied.view());
        return ExitResult::Refused;
    }
    if (prompter.Ask(texts->TxtExit3.view(), platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) ==
        platform::Prompter::Answer::No)
        return ExitResult::Cancelled;
    TerminateExit();
    return ExitResult::Exit;
}

bool MainWindowModel::CloseAllowed() {
    if (backupRunning_) {
        ModelPrompter().Show(CurrentLangue()->TxtBackupInProgress);
        return false;
    }
    return true;
}

// The periodic tasks are ended first. The operator's entry is freed under the number as decimal
// text, the key Login took it with.
void MainWindowModel::TerminateExit() {
    if (hooks_.endPeriodicTasks)
        hooks_.endPeriodicTasks();
    StoreStationEvent(kExitEventType, ExitEventText());
    if (LoggedIn(session_))
        ReleaseLock(kUserLockFile, std::to_string(session_.op.Number));
}

bool MainWindowModel::BackupItemEnabled() const {
    return rights_.backup && !noOperatorFlag_;
}

// True lets the backup go on. The question comes up when the stamp names another computer; if this
// computer's own name cannot be read, it comes up for whatever maker is named.
bool MainWindowModel::BackupItem() {
    TBackupStamp stamp;
    if (!ReadBackupStamp(stamp))
        return true;
    std::string own;
    if (!ReadComputerName(&own).ok())
        own.clear();
    const std::string maker = stamp.Computer.str();
    if (maker.empty() || maker == own)
        return true;
    const auto texts = CurrentLangue();
    const std::string question = texts->TxtLastBackupWasDone + " " + maker + ". " + texts->TxtDoYouWantTo;
    if (ModelPrompter().Ask(question, platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) !=
        platform::Prompter::Answer::Yes)
        return false;
    // The stamp goes after a Yes; an error in removing it is ignored and the backup still goes on.
    std::error_code ec;
    std::filesystem::remove(platform::DataPath(kBackupStampFile), ec);
    return true;
}

bool MainWindowModel::ReceiverItemEnabled() const {
    // Only a receiver program on this data folder is this station's: one of another folder (another
    // station or a test on this computer) leaves this one free to start its own.
    for (const auto& p : platform::ProcessesUsingFolder(platform::DataPath(""))) {
        const std::string stem = platform::ProgramStem(p.exeName);
        if (stem == "kvreceiver" || stem == "kvreceive")
            return false;
    }
    return platform::IsExecutableFile(platform::DeliverablePath("KvReceiver.exe"));
}

Status MainWindowModel::StartReceiver() {
    return platform::StartDetached(platform::DeliverablePath("KvReceiver.exe"),
                                   {"--data-root", platform::DataRootDir()});
}

// Refuses before anything changes, so that LeaveModule and LeaveAlarmScreen can call it and fall
// back to the main menu on false.
bool MainWindowModel::OpenModule(ModuleCode module) {
    if (!LoggedIn(session_))
        return false;
    if (module == ModuleCode::Configuration)
        ReloadConfiguration();
    modules_.Push(module);
    heldMenu_ = HeldMenu::Module;
    iconBar_.colour = BarColour::Module;
    iconBar_.module = module;
    iconBar_.width = kIconBarModule;
    return true;
}

bool MainWindowModel::OpenAlarmScreen() {
    if (!CheckOperatorRight(session_, kRightAlarmMonitoring))
        return false;
    // A colour set by a module stays; just the work-area colour changes to that of the alarm
    // screen.
    if (iconBar_.colour == BarColour::WorkArea)
        iconBar_.colour = BarColour::AlarmScreen;
    iconBar_.width = kIconBarAlarm;
    heldMenu_ = HeldMenu::AlarmScreen;
    alarmScreenOpen_ = true;
    return true;
}

bool MainWindowModel::OpenAlarmScreenFromTopPanel() {
    return !alarmScreenOpen_ && OpenAlarmScreen();
}

// The page being left is taken off first, so that Current gives the one to return to. `next` is
// written just when the result is true.
bool MainWindowModel::LeaveModule(ModuleCode* next) {
    modules_.Pop();
    ModuleCode first;
    if (modules_.Current(&first) && OpenModule(first)) {
        *next = first;
        return true;
    }
    // With nobody logged in no page opens again: the main menu comes back and the pages are closed.
    modules_.Clear();
    iconBar_ = TIconBar();
    heldMenu_ = HeldMenu::Main;
    return false;
}

// Nothing is popped here, as OpenAlarmScreen puts nothing on the module list: the module that was
// current before comes back.
bool MainWindowModel::LeaveAlarmScreen(ModuleCode* next) {
    alarmScreenOpen_ = false;
    ModuleCode first;
    if (modules_.Current(&first) && OpenModule(first)) {
        *next = first;
        return true;
    }
    iconBar_ = TIconBar();
    heldMenu_ = HeldMenu::Main;
    return false;
}

void MainWindowModel::AfterIconBarExit() {
    if (iconBar_.width == kIconBarAlarm && heldMenu_ == HeldMenu::Main)
        iconBar_.width = kIconBarFull;
}

std::string MainWindowModel::CurrencyCaption() {
    auto current = config();
    if (!current->CurrencySymbol.empty())
        return current->CurrencySymbol.str();
    // The configuration is replaced by a changed copy, not edited in place, so those who still
    // hold the old one see no change. The default is not written to the file here.
    auto changed = std::make_shared<TCompanyConfig>(*current);
    changed->CurrencySymbol = "$";
    config_.Replace(std::move(changed));
    return "$";
}

std::string MainWindowModel::WorkAreaPicture() const {
    return DataFileExists(kWorkAreaPicture) ? platform::DataPath(kWorkAreaPicture) : std::string();
}

// Works on its own copies of the events and the stack, so the model's snapshot and counts do not
// change. The conditions are those of RefreshLastEvents, and on false `rows` is left untouched.
bool LoadLastEventWindowRows(const Session& session, TLastEventRows* rows) {
    TLastEvents events{};
    if (!ReadLastEvents(events) || !LoggedIn(session) || !session.groupFilter.empty())
        return false;
    TEventStack stack;
    ReadEventStack(stack);
    *rows = MakeLastEventRows(events, stack);
    return true;
}

} // namespace korv
