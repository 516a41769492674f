// The configuration page TConfiguration, the main window's configuration module (F8): the monitoring
// tab with this computer's printers and ports, the billing tab, the service items, the Internet tab,
// and the places of the group, city and installer tabs. The widgets are bound to the page's logic
// (admin/config/ConfigPage.h); the language dialog TLangueChoix opens from it.
//
// The page fills its monitoring and Internet tabs once each time it is opened (until Exit, it keeps
// what the operator left in its controls); the billing and service items tabs fill each time they
// are shown. The steppers and lists change the page's fields only: the saves write them.
#pragma once

#include "admin/config/ConfigPage.h"
#include "admin/config/Langues.h"
#include "console/modules/forms/ModuleContext.h"
#include "console/modules/forms/ModulePage.h"
#include "store/config/Config.h"

#include <QScopedPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <span>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace Ui {
class TConfiguration;
}

namespace korv::console {
class TPageWork;
}

namespace korv::reports {
class ReportCover;
class TKvEditor;
} // namespace korv::reports

namespace korv::admin {

class TCitiesTab;
class TGroupsTab;
class TInstallersTab;
class TLangueChoix;

// What the page needs of the program around it.
struct TConfigurationHooks {
    // The configuration in force (the main window's snapshot).
    std::function<TConfigSnapshot()> config;
    // This computer's printers and serial ports; unset: the system's printers and the port map's
    // ports that exist.
    std::function<TConfigLists()> lists;
    // A save wrote the configuration `saved`: the main window takes it (and the icon bar's currency).
    std::function<void(const TCompanyConfig& saved)> saved;
    // The language changed (the station's texts are the new ones): every open window re-captions.
    std::function<void()> languageChanged;
    // The language packs this program holds besides English.
    std::span<const TLangueFillerEntry> packs;
    // The logged-in operator's session; with it the page holds the group, city and installer tabs.
    const Session* session = nullptr;
    // The current report viewer, in which the group tab's list is shown over the page.
    std::function<reports::TKvEditor*()> reportViewer;
};

class TConfiguration final : public QWidget, public console::ModulePage {
    Q_OBJECT

public:
    // REQUIRES: `host` outlives the page.
    TConfiguration(console::ModuleHost* host, TConfigurationHooks hooks, QWidget* parent = nullptr);
    ~TConfiguration() override;

    // --- ModulePage ---
    QWidget* FrontWidget() override { return this; }
    QMenu* PopupMenu() override;
    QColor Colour() const override;
    // FormShow: captions, then the first tab and the monitoring and Internet tabs filled, unless the
    // page is open already.
    void Opened() override;

    // Every caption from the station's texts.
    void ConfigLangue();
    // The language dialog, as the Language button (fromButton) or the F2 item opens it; shown
    // window-modal without waiting.
    void OpenLanguageDialog(bool fromButton);
    TLangueChoix* languageDialog() const { return m_langue; }
    bool pageShown() const { return m_pageShown; }
    console::TPageWork* work() const { return m_work; }

private slots:
    void on_ConfigCentralSaveButton_clicked();
    void on_InternetSaveButton_clicked();
    void on_ConfigBillingSaveButton_clicked();
    void on_ConfigServiceSaveButton_clicked();
    void on_Language_clicked();
    void on_PageConfig_currentChanged(int index);

protected:
    void hideEvent(QHideEvent* event) override;
    // The program's language change: the captions of the new language, before they are fitted.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildSteppers();
    void BuildGrid();
    void HostTab(QWidget* place, QLabel* note, QWidget* tab);
    void BindMonitoring();
    void FillMonitoring();
    void ShowSteppers();
    void FillBilling();
    void FillServices();
    // The keys to the first field of tab `index`, as it comes in front.
    void FocusTab(int index);
    void SaveMonitoring();
    void SaveBilling();
    bool Concluded(const Status& s, const TConfigRefusal& refusal);
    void Refused(const Status& status, const TConfigRefusal& refusal);
    void Saved(const TCompanyConfig& saved);
    void LanguageChosen(const TLangueApplied& applied, const TCompanyConfig& saved);
    void ExitCommand();
    void ShowGroupList(const std::string& path);
    TConfigSnapshot Config() const;
    // The record as the company file holds it now (the program's copy when it cannot be read).
    void Reload();

    const QScopedPointer<Ui::TConfiguration> m_ui;
    console::ModuleHost* const m_host;
    TConfigurationHooks m_hooks;
    QMenu* const m_menu;
    QAction* m_alarmAction = nullptr;
    QAction* m_langueAction = nullptr;
    QAction* m_exitAction = nullptr;
    TLangueChoix* const m_langue;
    // The record as this page last read or saved it.
    TConfigSnapshot m_config;
    // The group, city and installer tabs (none without a session); the group tab reads this snapshot.
    TConfigSnapshot m_groupsConfig;
    TGroupsTab* m_groupsTab = nullptr;
    // The saves, which may wait for a file another station holds, run here off the window's thread.
    console::TPageWork* const m_work;
    // The group list's viewer over the page.
    std::unique_ptr<reports::ReportCover> m_reportCover;
    TCitiesTab* m_citiesTab = nullptr;
    TInstallersTab* m_installersTab = nullptr;
    TConfigLists m_lists;
    TMonitoringTab m_monitoring;
    // Each tab as it was filled: a save writes only what the operator changed since.
    TMonitoringTab m_monitoringFilled;
    TBillingTab m_billingFilled;
    TServiceRows m_servicesFilled;
    TStationSettings m_settings;
    bool m_pageShown = false;
    bool m_filling = false;
};

// Builds the page and hands it to `registry` as the configuration module.
void RegisterConfigurationModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                                 TConfigurationHooks hooks);

} // namespace korv::admin
