// The composition root of the main program's module pages: every module page is built here from one
// ModuleContext and registered with the main window. A new module adds one line to
// RegisterModulePages (its Register...Module function, console/modules/forms/ModuleContext.h) and its
// forms library to this folder's CMakeLists. A module that makes reports (accounts, history,
// billing) is built on its own context, whose host is the module with its report viewer and e-mail
// composer in front (admin/forms/ReportingModule.h).
#pragma once

#include "admin/forms/MailForms.h"
#include "admin/forms/ReportingModule.h"
#include "console/forms/GesAlarm.h"
#include "console/forms/korv.h"
#include "console/modules/forms/ModuleContext.h"
#include "reports/viewer/ReportViewers.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korv::app {

class ModulePages final : public console::ModuleRegistry {
public:
    // `reportFile`: a file the program's first argument names, shown in every report viewer each
    // time one is shown (empty: none).
    ModulePages(console::TMKorvane& window, std::string reportFile,
                std::span<const TLangueFillerEntry> languePacks = {});
    ~ModulePages() override;

    // The report viewers and e-mail composers (CreateReportEditors, CreateMailForms), the pages of
    // F2..F8 and what the modules offer beside them (the alarm screen's account viewer, the backup
    // settings). Before the main window is created: the pages are there before the first login.
    void RegisterModulePages(const console::ModuleContext& context);

    // The alarm screen (F1), once the main window is created (it knows then whether it has sound),
    // with the account viewer a module registered.
    console::TGestionAlarme& RegisterAlarmScreen(const console::ModuleContext& context);
    // nullptr before RegisterAlarmScreen.
    console::TGestionAlarme* alarmScreen() const { return alarm_.get(); }
    // nullptr before RegisterModulePages.
    reports::ReportViewers* viewers() const { return viewers_.get(); }
    admin::TMailForms* mails() const { return mails_.get(); }

    // ModuleRegistry.
    void AddModulePage(ModuleCode module, console::ModulePage* page) override;
    void AddAccountViewer(console::AccountViewer* viewer, console::ModulePage* page) override;
    void AddBackupSettings(QWidget* dialog) override;

    // After the language dialog's choice: every open window re-captions in the new language (a page
    // or the alarm screen does it on QEvent::LanguageChange).
    void LanguageChanged();

private:
    // The context of a module that makes reports: the same, hosted by the module with its viewer
    // and composer in front, which is registered in place of the page the module hands back.
    console::ModuleContext ReportingContext(const console::ModuleContext& context, ModuleCode module,
                                            reports::TReportModule reports);

    console::TMKorvane& window_;
    const std::string reportFile_;
    const std::span<const TLangueFillerEntry> languePacks_;
    // Every page registered, as its module handed it.
    std::vector<console::ModulePage*> pages_;
    console::AccountViewer* viewer_ = nullptr;
    console::ModulePage* viewerPage_ = nullptr;
    // Before the alarm screen, which shows its printed note in a viewer, so that it goes first.
    std::unique_ptr<reports::ReportViewers> viewers_;
    std::unique_ptr<admin::TMailForms> mails_;
    // Owned by the main window.
    std::map<ModuleCode, admin::TReportingModule*> reporting_;
    std::unique_ptr<console::TGestionAlarme> alarm_;
};

} // namespace korv::app
