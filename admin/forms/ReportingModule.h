// A module that makes reports (accounts, history, billing) as the main window sees it: its page, with
// the module's e-mail composer in front while that is open, else its report viewer while that is
// open, else the page itself. Opening the module makes its viewer and composer the current ones.
// The page is given this object as its host, so that what it tells the main window is told for the
// module as a whole.
//
//     auto* module = new admin::TReportingModule(window, *viewers.KvEditorHistory(), *mails.MailHistory(),
//                                             [&] { viewers.SelectModule(reports::TReportModule::History); });
//     auto* page = new THistorique(..., module /*host*/, ...);
//     module->SetPage(page);
//     window.RegisterModule(ModuleCode::History, module);
#pragma once

#include "admin/forms/email.h"
#include "console/modules/forms/ModulePage.h"
#include "reports/viewer/EditorPrint.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace korv::admin {

class TReportingModule final : public QObject, public console::ModulePage, public console::ModuleHost {
    Q_OBJECT

public:
    // `selected` makes the module's viewer and composer the current ones. REQUIRES: `host`,
    // `viewer` and `composer` outlive the module.
    TReportingModule(console::ModuleHost& host, reports::TKvEditor& viewer, TMail& composer,
                     std::function<void()> selected, QObject* parent = nullptr);

    // The module's page. REQUIRES: set before the module is registered; outlives the module.
    void SetPage(console::ModulePage* page) { m_page = page; }

    // --- ModulePage ---
    QWidget* FrontWidget() override;
    QMenu* PopupMenu() override;
    QColor Colour() const override;
    void Opened() override;
    void ApplyRights(const TModuleRights& rights) override;

    // --- ModuleHost, for the page ---
    void LeaveModule() override { m_host.LeaveModule(); }
    void LeaveAlarmScreen() override { m_host.LeaveAlarmScreen(); }
    QAction* ModuleCommand(ModuleCode module) override { return m_host.ModuleCommand(module); }
    QAction* AlarmCommand() override { return m_host.AlarmCommand(); }
    void PopupMenuChanged(console::ModulePage* page) override;

private:
    console::ModuleHost& m_host;
    // Watched: the program may let them go before the window that holds this module.
    QPointer<reports::TKvEditor> m_viewer;
    QPointer<TMail> m_composer;
    std::function<void()> m_selected;
    console::ModulePage* m_page = nullptr;
};

} // namespace korv::admin
