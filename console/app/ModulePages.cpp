#include "console/app/ModulePages.h"

#include "accounts/forms/AccountsModule.h"

namespace korv::app {

ModulePages::~ModulePages() = default;

void ModulePages::RegisterModulePages(const console::ModuleContext& context) {
    // One line a module.
    accounts::RegisterAccountsModule(context, *this);
}

console::TGestionAlarme& ModulePages::RegisterAlarmScreen(const console::ModuleContext& context) {
    console::TGestionAlarme::Options options;
    options.priorityChart = [this] { window_.MajPriorityChart(); };
    options.soundEnabled = [this] { return window_.model().soundEnabled(); };
    alarm_ = std::make_unique<console::TGestionAlarme>(context.host, context.session, context.config, context.printing,
                                                       std::move(options));
    if (viewer_)
        alarm_->SetAccountView(viewer_);
    window_.RegisterAlarmScreen(alarm_.get());
    return *alarm_;
}

void ModulePages::AddModulePage(ModuleCode module, console::ModulePage* page) {
    window_.RegisterModule(module, page);
}

void ModulePages::AddAccountViewer(console::AccountViewer* viewer) {
    viewer_ = viewer;
}

void ModulePages::AddBackupSettings(QWidget* dialog) {
    window_.RegisterBackupSettings(dialog);
}

} // namespace korv::app
