#include "console/app/ModulePages.h"

#include "accounts/forms/AccountsModule.h"
#include "history/forms/HistoryModule.h"

#include <utility>

namespace korv::app {

ModulePages::~ModulePages() = default;

void ModulePages::RegisterModulePages(const console::ModuleContext& context) {
    // One line a module.
    accounts::RegisterAccountsModule(context, *this);
    // The history's reports wait while the alarm screen is shown (it is made after the pages).
    history::THistoryPageHooks historyHooks;
    historyHooks.alarmScreenVisible = [this] { return alarm_ && alarm_->isVisible(); };
    history::RegisterHistoryModule(context, *this, std::move(historyHooks));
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
