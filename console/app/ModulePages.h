// The composition root of the main program's module pages: every module page is built here from one
// ModuleContext and registered with the main window. A new module adds one line to
// RegisterModulePages (its Register...Module function, console/modules/ModuleContext.h) and its
// forms library to this folder's CMakeLists.
#pragma once

#include "console/forms/GesAlarm.h"
#include "console/forms/korv.h"
#include "console/modules/ModuleContext.h"

#include <memory>

namespace korv::app {

class ModulePages final : public console::ModuleRegistry {
public:
    explicit ModulePages(console::TMKorvane& window) : window_(window) {}
    ~ModulePages() override;

    // The pages of F2..F8 and what the modules offer beside them (the alarm screen's account
    // viewer, the backup settings). Before the main window is created: the pages are there before
    // the first login.
    void RegisterModulePages(const console::ModuleContext& context);

    // The alarm screen (F1), once the main window is created (it knows then whether it has sound),
    // with the account viewer a module registered.
    console::TGestionAlarme& RegisterAlarmScreen(const console::ModuleContext& context);
    // nullptr before RegisterAlarmScreen.
    console::TGestionAlarme* alarmScreen() const { return alarm_.get(); }

    // ModuleRegistry.
    void AddModulePage(ModuleCode module, console::ModulePage* page) override;
    void AddAccountViewer(console::AccountViewer* viewer) override;
    void AddBackupSettings(QWidget* dialog) override;

private:
    console::TMKorvane& window_;
    console::AccountViewer* viewer_ = nullptr;
    std::unique_ptr<console::TGestionAlarme> alarm_;
};

} // namespace korv::app
