#include "console/app/MainProgram.h"

#include "console/ProgramStart.h"
#include "console/forms/AlarmSounds.h"
#include "console/forms/GesAlarm.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "platform/WaitReporter.h"
#include "store/base/LockFiles.h"
#include "store/base/RestoreMark.h"
#include "store/events/EventStack.h"
#include "store/intake/StartChecks.h"
#include "ui/ToolkitLanguage.h"

#include <QApplication>
#include <QScreen>
#include <QThread>

#include <string>
#include <utility>

namespace korv::app {

// What the main program adds around the event intake of its periodic tasks: the chart is redrawn
// from the stack after each call, on the window's thread (a call off it asks for one redraw there).
class MainProgram::IntakeHooks final : public TIntakeHooks {
public:
    explicit IntakeHooks(MainProgram& program) : program_(program) {}
    void StackNotification() override {
        console::TMKorvane* window = program_.window_.get();
        if (!window)
            return;
        if (QThread::currentThread() == window->thread()) {
            window->MajPriorityChart();
            return;
        }
        if (redrawAsked_.exchange(true))
            return;
        QMetaObject::invokeMethod(
            window,
            [this, window] {
                redrawAsked_ = false;
                window->MajPriorityChart();
            },
            Qt::QueuedConnection);
    }

private:
    MainProgram& program_;
    std::atomic<bool> redrawAsked_{false};
};

// The backup run that StartBackup starts: on the backup page's thread of its own.
class MainProgram::BackupRun final : public BackupStarter {
public:
    explicit BackupRun(admin::Tbackup_opt& page) : page_(page) {}
    void StartBackupRun(TPackedDateTime previousBackup) override { page_.StartRun(previousBackup); }

private:
    admin::Tbackup_opt& page_;
};

namespace {

// The one-copy file of the main program beside this computer's presence file.
constexpr std::string_view kOneCopyExtension = "MAIN";

// The waits of the program's end: a file or key another station holds is given up after a moment
// (what could not be written then is left to the journals: the alarm screen's event is queued again
// at the next stack update); the reindex panel is the program's.
class EndWaits final : public platform::WaitReporter {
public:
    static constexpr int64_t kGiveUpMillis = 3000;
    bool KeepWaiting(const platform::WaitInfo& w) override { return w.waitedMillis < kGiveUpMillis; }
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 100; }
    int64_t NextReportMillis(int64_t last) const override { return last + 100; }
    void ShowReindexPanel(int maximum, int position) override {
        platform::CurrentServices().waits->ShowReindexPanel(maximum, position);
    }
    void StepReindexPanel(int delta) override { platform::CurrentServices().waits->StepReindexPanel(delta); }
    void CloseReindexPanel() override { platform::CurrentServices().waits->CloseReindexPanel(); }
};

TStationSettings ReadSettings() {
    TStationSettings settings;
    ReadStationSettings(&settings);
    return settings;
}

} // namespace

MainProgram::MainProgram(const platform::Services& services, Options options)
    : services_(services), options_(std::move(options)), printing_{&printer_, settings_, printCancelled_},
      intakeHooks_(std::make_unique<IntakeHooks>(*this)) {}

void MainProgram::MakeWindow() {
    settings_ = ReadSettings();
    console::TMKorvane::Options windowOptions;
    windowOptions.hooks.languePacks = LangueFillers();
    periodicWork_ = std::make_unique<PeriodicWork>(*services_.waits, [this] { PeriodicTurn(); });
    windowOptions.hooks.periodicTasks = [this] { PeriodicTurn(); };
    windowOptions.hooks.endPeriodicTasks = [this] { periodicWork_->EndNow(); };
    windowOptions.hooks.alarmScreenHoldsEvent = [this] { return alarm_ && alarm_->session().state().eventOnScreen; };
    windowOptions.setTitle = std::move(options_.setTitle);
    windowOptions.playSound = std::move(options_.playSound);
    window_ = std::make_unique<console::TMKorvane>(std::move(windowOptions));
}

void MainProgram::PeriodicTurn() {
    // Never in the middle of the alarm screen's own work.
    if (alarm_ && alarm_->session().Busy())
        return;
    // The worker gets copies: the configuration of the moment and the operator's name.
    std::shared_ptr<const TCompanyConfig> config = window_->model().config();
    const Session& session = window_->model().session();
    std::string operatorName = session.IsLoggedIn() ? session.op.Name.str() : std::string();
    periodicWork_->Start([this, config, operatorName = std::move(operatorName)]() -> PeriodicWork::Finish {
        const TIntakeContext intake{*config, printing_, *intakeHooks_};
        periodic_.RunStationTasks(intake, operatorName);
        // The backup run is started from the window's thread, after the events of the pass.
        return [this, config] { periodic_.RunBackupCheck(*config); };
    });
}

MainProgram::Started MainProgram::Start() {
    platform::Prompter& prompter = *services_.prompter;
    const auto notice = [this](std::string_view text) { services_.notices->Notice(text); };

    // A data folder that a restore left half done is a mix of two stations: nothing is started on it.
    if (RestoreUnfinished()) {
        notice(RestoreUnfinishedText());
        prompter.Show(RestoreUnfinishedText());
        return {.exitStatus = 1};
    }

    std::string name;
    if (Status s = ReadComputerName(&name); !s.ok()) {
        prompter.Show(s.message());
        return {.exitStatus = 1};
    }

    // The one-copy rule first, so that a copy that is to be refused starts nothing and deletes nothing.
    // It is kept in the data folder, per computer name, so that it holds across users and sessions:
    // two copies with one name would work the same account's alarms as one workstation.
    const Status held = platform::HoldOneCopy(platform::ComputerName(), kOneCopyExtension, &oneCopy_);
    if (!held.ok() && !held.IsBusy())
        notice(held.message() + "; a second copy on this data folder would not be refused");
    if (!held.IsBusy())
        PrepareDataFolder(notice);

    // This computer's presence, before any key is taken (in the data folder made just above): the
    // other stations free its keys once it stops. The first program of this computer frees what it
    // left when it last stopped, while no other program of it can start.
    if (Status s = HoldStationPresence(&presence_, ReleaseOwnStaleEntries); !s.ok()) {
        prompter.Show("This computer's presence in the data folder cannot be held: " + s.message());
        return {.exitStatus = 1};
    }
    // A file damaged while no program ran is told in the station log now, before an alarm meets it.
    if (!held.IsBusy())
        (void)TellDamagedFilesAtStart();
    // Alarms that a program stored and could not queue before it stopped are queued now, unless
    // another station holds the stack: its next update, by any program, takes them over.
    if (!held.IsBusy()) {
        platform::ScopedBusyWaitLimit once(0);
        if (Status s = PushJournalEntries(); !s.ok() && !s.IsBusy())
            notice(s.message());
    }

    MakeWindow();
    console::TMKorvane& window = *window_;
    if (options_.windowWaits)
        options_.windowWaits->SetWindow(&window);
    if (options_.setBoxHost)
        options_.setBoxHost(&window);

    TStartEnvironment env;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        env.screenWidth = screen->size().width();
        env.screenHeight = screen->size().height();
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    env.otherCopyRunning = held.IsBusy();
    env.freeOwnStaleEntries = false; // done above, by the first program of this computer
    env.hasWaveDevice = !env.otherCopyRunning && console::HasWaveDevice();
    if (const StartRefusal refusal = Create(env); refusal != StartRefusal::None)
        return {.refusal = refusal};

    QObject::connect(&window, &console::TMKorvane::ExitRequested, &window, [this] { End(); });
    endWired_ = true;
    if (terminated_)
        QMetaObject::invokeMethod(
            &window, [this] { Terminate(); }, Qt::QueuedConnection);

    startWait_ = std::make_unique<console::TStartWaitForm>();
    QObject::connect(startWait_.get(), &console::TStartWaitForm::Free, &window, [&window] { window.show(); });
    QObject::connect(startWait_.get(), &console::TStartWaitForm::Abandoned, &window, [this] { End(); });
    if (!startWait_->Begin())
        window.show();
    return {.running = true};
}

int MainProgram::Exec() {
    const int status = QApplication::exec();
    // A backup still running (the program was told to stop) ends before the program does.
    WaitForBackup();
    return status;
}

int MainProgram::Run() {
    const Started started = Start();
    return started.running ? Exec() : started.exitStatus;
}

void MainProgram::Terminate() {
    if (endWired_) {
        End(true);
        return;
    }
    terminated_ = true;
    QCoreApplication::exit(0);
}

void MainProgram::End(bool storeExit) {
    if (ended_)
        return;
    ended_ = true;
    EndWaits waits;
    const platform::ScopedWaitReporter reporter(waits);
    // The alarm screen's write under way ends first; then its event goes back to the stack for
    // another workstation.
    Shutdown();
    if (storeExit)
        window_->model().TerminateExit();
    // Not quit(): that asks the windows to close, and the main window's close box is the exit command.
    QCoreApplication::exit(0);
}

MainProgram::~MainProgram() {
    if (periodicWork_)
        periodicWork_->EndNow();
    periodic_.SetBackupStarter(nullptr);
    if (window_ && options_.setBoxHost)
        options_.setBoxHost(nullptr);
}

StartRefusal MainProgram::Create(const TStartEnvironment& env) {
    // The message boxes' buttons in the station's language, from its first text on.
    ui::FollowStationLanguage();
    // The text table first: the pages caption their widgets as they are made.
    if (const StartRefusal refusal = window_->Create(env); refusal != StartRefusal::None)
        return refusal;
    console::TMKorvane& window = *window_;
    // What every module page is built from, and the pages (ModulePages.cpp).
    context_.emplace(console::ModuleContext{
        .session = window.model().session(),
        .config = [&window] { return window.model().config(); },
        .printing = printing_,
        .host = window,
        .services = services_,
        .parent = &window,
        .dataRoot = platform::DataRootDir(),
        .stationFolder = platform::StationFolder(),
    });
    pages_ = std::make_unique<ModulePages>(window, options_.reportFile, LangueFillers());
    pages_->RegisterModulePages(*context_);

    // The backup page, and the backup run that the periodic tasks and the page start.
    admin::Tbackup_opt::Options backupOptions;
    backupOptions.config = context_->config;
    backupOptions.saved = [&window](const TCompanyConfig&) { window.model().ReloadConfiguration(); };
    backupOptions.startBackup = [this] { periodic_.StartBackup(*window_->model().config(), false); };
    backupOptions.runningChanged = [&window](bool running) { window.SetBackupRunning(running); };
    backupPage_ = std::make_unique<admin::Tbackup_opt>(std::move(backupOptions));
    backupRun_ = std::make_unique<BackupRun>(*backupPage_);
    periodic_.SetBackupStarter(backupRun_.get());
    window.RegisterBackupSettings(backupPage_.get());

    alarm_ = &pages_->RegisterAlarmScreen(*context_);
    return StartRefusal::None;
}

void MainProgram::Shutdown() {
    if (periodicWork_)
        periodicWork_->EndNow();
    if (alarm_)
        alarm_->Shutdown();
}

void MainProgram::WaitForBackup() {
    if (backupPage_)
        backupPage_->WaitForRun();
    periodic_.SetBackupStarter(nullptr);
}

} // namespace korv::app
