#include "console/app/MainProgram.h"

#include "console/forms/GesAlarm.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "ui/ToolkitLanguage.h"

#include <utility>

namespace korv::app {

// What the main program adds around the event intake of its periodic tasks: the chart is redrawn
// from the stack after each call.
class MainProgram::IntakeHooks final : public TIntakeHooks {
public:
    explicit IntakeHooks(MainProgram& program) : program_(program) {}
    void StackNotification() override {
        if (program_.window_)
            program_.window_->MajPriorityChart();
    }

private:
    MainProgram& program_;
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

TStationSettings ReadSettings() {
    TStationSettings settings;
    ReadStationSettings(&settings);
    return settings;
}

} // namespace

MainProgram::MainProgram(const platform::Services& services, Options options)
    : services_(services), reportFile_(std::move(options.reportFile)),
      settings_(ReadSettings()), printing_{&printer_, settings_, printCancelled_},
      intakeHooks_(std::make_unique<IntakeHooks>(*this)) {
    console::TMKorvane::Options windowOptions;
    windowOptions.hooks.languePacks = LangueFillers();
    windowOptions.hooks.periodicTasks = [this] {
        // Never in the middle of the alarm screen's own work.
        if (alarm_ && alarm_->session().Busy())
            return;
        const auto config = window_->model().config();
        const Session& session = window_->model().session();
        const TIntakeContext intake{*config, printing_, *intakeHooks_};
        periodic_.RunPeriodicTasks(intake, session.IsLoggedIn() ? session.op.Name.view() : std::string_view());
    };
    windowOptions.hooks.alarmScreenHoldsEvent = [this] { return alarm_ && alarm_->session().eventOnScreen(); };
    windowOptions.setTitle = std::move(options.setTitle);
    windowOptions.playSound = std::move(options.playSound);
    window_ = std::make_unique<console::TMKorvane>(std::move(windowOptions));
}

MainProgram::~MainProgram() {
    periodic_.SetBackupStarter(nullptr);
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
    pages_ = std::make_unique<ModulePages>(window, reportFile_, LangueFillers());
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
    if (alarm_)
        alarm_->Shutdown();
}

void MainProgram::WaitForBackup() {
    if (backupPage_)
        backupPage_->WaitForRun();
    periodic_.SetBackupStarter(nullptr);
}

} // namespace korv::app
