// The main program's windows as korvane composes them, in its start order: the text table (the main
// window's creation reads the configuration and selects its language), then the module pages, the
// backup page and the alarm screen, all before anyone logs in. The program and its GUI tests build
// them through this one class, so that a test sees the windows an operator sees.
#pragma once

#include "admin/forms/backup_option.h"
#include "console/MainWindowModel.h"
#include "console/PeriodicTasks.h"
#include "console/app/ModulePages.h"
#include "console/forms/korv.h"
#include "console/modules/forms/ModuleContext.h"
#include "platform/Services.h"
#include "store/config/StationSettings.h"
#include "store/intake/EventIntake.h"
#include "ui/QtPrinterOutput.h"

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
    };

    MainProgram(const platform::Services& services, Options options);
    ~MainProgram();
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    // The main window's creation, then every page. Not None: the program is to end, nothing else built.
    StartRefusal Create(const TStartEnvironment& env);

    console::TMKorvane& window() { return *window_; }
    // nullptr before Create.
    ModulePages* pages() { return pages_.get(); }
    console::TGestionAlarme* alarmScreen() { return alarm_; }
    admin::Tbackup_opt* backupPage() { return backupPage_.get(); }

    // At the end: an event still on the alarm screen goes back to the stack for another workstation.
    void Shutdown();
    // A backup still running ends before the program does.
    void WaitForBackup();

private:
    class IntakeHooks;
    class BackupRun;

    const platform::Services services_;
    const std::string reportFile_;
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
    std::optional<console::ModuleContext> context_;
    std::unique_ptr<ModulePages> pages_;
    std::unique_ptr<admin::Tbackup_opt> backupPage_;
    std::unique_ptr<BackupRun> backupRun_;
    console::TGestionAlarme* alarm_ = nullptr;
};

} // namespace korv::app
