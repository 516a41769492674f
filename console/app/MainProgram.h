// The main program as korvane runs it, from the services main built to the end of its run: the start
// (a half-restored data folder refused, the one-copy rule, the data folder made ready, this computer's
// presence, the alarms left in the journal queued), then its windows in their start order (the text
// table: the main window's creation reads the configuration and selects its language; the module
// pages, the backup page and the alarm screen, all before anyone logs in), the wait while another
// workstation holds the start key, the run loop, and the end (the periodic work under way finished,
// an event on the alarm screen handed back, a running backup waited for). main and the GUI tests start it through
// Start, so that a test sees the windows an operator sees.
#pragma once

#include "admin/forms/backup_option.h"
#include "console/MainWindowModel.h"
#include "console/PeriodicTasks.h"
#include "console/app/ModulePages.h"
#include "console/app/PeriodicWork.h"
#include "console/forms/korv.h"
#include "console/modules/forms/ModuleContext.h"
#include "platform/Services.h"
#include "store/config/StationSettings.h"
#include "store/intake/EventIntake.h"
#include "ui/QtPrinterOutput.h"

#include "console/forms/MainWindowWaits.h"
#include "console/forms/StartWait.h"
#include "platform/Presence.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korv::app {

class MainProgram {
public:
    struct Options {
        // A file the program's first argument names, shown in every report viewer (empty: none).
        std::string reportFile;
        // Sets the application title (the caption of message boxes).
        std::function<void(std::string_view)> setTitle;
        // Plays a wave file; none: the alarm sounds of QtMultimedia.
        std::function<void(const QString&)> playSound;
        // The wait reporter whose reindex panel is the main window's once it exists (none: the
        // services' reporter alone).
        console::MainWindowWaits* windowWaits = nullptr;
        // Hands the main window to the prompter, as the host of the boxes over its pages (nullptr as
        // the program ends).
        std::function<void(ui::PageBoxHost*)> setBoxHost;
    };

    // How the start ended.
    struct Started {
        // The main window, or the wait before it, is shown: Exec runs the program.
        bool running = false;
        // Else the program ends with this status.
        int exitStatus = 0;
        // Not None: the main window's creation refused the start (exitStatus 0).
        StartRefusal refusal = StartRefusal::None;
    };

    // Installs `services` for the program's lifetime (REQUIRES: they outlive it). Nothing is read or
    // built before Start.
    MainProgram(const platform::Services& services, Options options);
    ~MainProgram();
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    // The whole start, up to the main window shown (or the wait for the start key before it).
    // REQUIRES: called once, with the Qt application object in this thread.
    Started Start();
    // The run loop until the program ends (its exit command, a termination signal, the start wait
    // abandoned), then the end: Shutdown and WaitForBackup. The run loop's status.
    // REQUIRES: Start said running.
    int Exec();
    // Start then Exec: the program's exit status.
    int Run();
    // A termination signal: before the program can end as from its menu, it is kept (and any box
    // shown is left) until it can. GUI thread only.
    void Terminate();

    // REQUIRES: Start built it (running, or refused by the main window's creation).
    console::TMKorvane& window() { return *window_; }
    // nullptr before Create.
    ModulePages* pages() { return pages_.get(); }
    console::TGestionAlarme* alarmScreen() { return alarm_; }
    admin::Tbackup_opt* backupPage() { return backupPage_.get(); }

    // At the end: the periodic work under way ends, then an event still on the alarm screen goes back
    // to the stack for another workstation.
    void Shutdown();
    // True while the periodic tasks' store work runs off the window's thread.
    bool PeriodicWorkRunning() const { return periodicWork_ && periodicWork_->Running(); }
    // A backup still running ends before the program does.
    void WaitForBackup();

private:
    class IntakeHooks;
    class BackupRun;

    // This computer's settings read, and the main window built (not yet created).
    void MakeWindow();
    // The main window's creation, then every page. Not None: the program is to end, nothing else built.
    StartRefusal Create(const TStartEnvironment& env);
    // The 15-second turn of the periodic tasks: their store work on the worker, then the backup check.
    void PeriodicTurn();
    // Ends the run loop as the exit command does, once; `storeExit`: the exit event is stored and the
    // operator's key released as that command does (a termination signal).
    void End(bool storeExit = false);

    const platform::Services services_;
    const platform::ServicesScope servicesScope_{services_};
    Options options_;
    // Held from the start to the end: the one-copy file and this computer's presence.
    platform::PresenceHold oneCopy_;
    platform::PresenceHold presence_;
    // Set once the program can end as from its menu.
    bool endWired_ = false;
    // A termination signal came before that.
    bool terminated_ = false;
    bool ended_ = false;
    // Where the events of the periodic tasks print: this computer's alarm printer.
    TStationSettings settings_;
    ui::QtPrinterOutput printer_;
    std::atomic<bool> printCancelled_{false};
    const TPrinting printing_;
    std::unique_ptr<IntakeHooks> intakeHooks_;
    // The periodic tasks of this workstation, run by the main window's 15-second timer with the
    // configuration of the moment.
    PeriodicTasks periodic_;
    std::unique_ptr<console::TMKorvane> window_;
    // Runs the periodic tasks' store work off the window's thread; ended before the window goes.
    std::unique_ptr<PeriodicWork> periodicWork_;
    std::optional<console::ModuleContext> context_;
    std::unique_ptr<ModulePages> pages_;
    std::unique_ptr<admin::Tbackup_opt> backupPage_;
    std::unique_ptr<BackupRun> backupRun_;
    console::TGestionAlarme* alarm_ = nullptr;
    std::unique_ptr<console::TStartWaitForm> startWait_;
};

} // namespace korv::app
