// The accounts module's form TSAccount, a module page of the main window. Three panels share its
// place, one shown at a time: the management panel (add, find and open, delete, renumber, move a
// partition, print lists; import belongs to a later version), the account dossier (eleven tabs, each a
// DossierTabPage) and the wait panel. The form binds its widgets to the display-free logic of
// accounts/ (TDossierSession, AccountMaintenance.h, AccountModule.h); questions and messages go
// through the program's prompter.
//
// Two instances exist: the editable module SAccount, registered with the main window, and the
// read-only viewer SAccountView that the alarm screen shows through console::AccountViewer, placing
// it as a ModulePage (no management panel, nothing editable, no moves, its exit closes it).
#pragma once

#include "accounts/AccountModule.h"
#include "accounts/DossierSession.h"
#include "accounts/forms/DossierTabPage.h"
#include "console/modules/AccountViewer.h"
#include "console/modules/forms/ModulePage.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QMenu;

namespace Ui {
class TSAccount;
}

namespace korv::console {
class TPageWork;
}

namespace korv::accounts {

class TImportSheet;
class TTabCedule;
class TTabClient;
class TTabCodeAlarmes;
class TTabDivers;
class TTabEvenement;
class TTabUsagers;
class TListsTab;
struct TAccountListHooks;

class TSAccount final : public QWidget, public console::ModulePage, public console::AccountViewer {
    Q_OBJECT

public:
    enum class Mode { Editable, Viewer };

    // REQUIRES: `session` (the main window's login) outlives the form; `host` too when given (the
    // editable module needs it; the viewer has none).
    TSAccount(Mode mode, const Session& session, TDossierSession::ConfigSource config, console::ModuleHost* host,
              QWidget* parent = nullptr);
    ~TSAccount() override;

    // --- ModulePage ---
    QWidget* FrontWidget() override { return this; }
    // The management menu while the management panel shows, the dossier menu while a dossier does.
    QMenu* PopupMenu() override;
    QColor Colour() const override;
    void Opened() override;
    void ApplyRights(const TModuleRights& rights) override;

    // --- AccountViewer ---
    void ShowAccount(const TClientRecord& client, int32_t eventNumber) override;
    bool ShowAccount(std::string_view account, int partition) override;
    void CloseViewer() override;
    void SetClosedHandler(std::function<void()> closed) override { m_closed = std::move(closed); }
    bool HasQuotePages(std::string_view account) override;
    void ShowQuotePages() override;

    // Where the Lists tab hands the lists it writes (the module's report viewer and composer).
    void SetListHooks(TAccountListHooks hooks);
    TListsTab* listsTab() const { return m_lists; }

    // A tab built later takes the place of its placeholder (the form owns the page's widget).
    void SetTabPage(DossierTabPage* page);

    TDossierSession& dossier() { return m_dossier; }
    QMenu* managementMenu() const { return m_managementMenu; }
    QMenu* dossierMenu() const { return m_dossierMenu; }
    QAction* partitionAction(int partition) const { return m_partitionActions[static_cast<size_t>(partition)]; }
    bool dossierShown() const;
    bool moduleReady() const { return m_moduleReady; }
    bool printFromDossier() const { return m_printFromDossier; }
    // Where the dossier's save runs off the window's thread (the program's module gives it; the page
    // owns it); without it the save runs on the spot.
    void SetWork(console::TPageWork* work) { m_work = work; }
    console::TPageWork* work() const { return m_work; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A change of language (the language dialog) re-captions at once.
    void changeEvent(QEvent* event) override;

private slots:
    // The management panel.
    void on_clientAjouterAutoCheckBox_clicked();
    void on_clientAjouterOkPushButton_clicked();
    void on_clientModifierOkPushButton_clicked();
    void on_clientEffacerOkPushButton_clicked();
    void on_clientChangeNumeroOkPushButton_clicked();
    void on_partitionChangeOkPushButton_clicked();
    void on_popGestionAlarmeAction_triggered();
    void on_clientsReindexAction_triggered();
    void on_popGestionClientSortirAction_triggered();
    // The dossier.
    void on_pageClientTabWidget_currentChanged(int index);
    void on_popAlarmeAction_triggered();
    void on_popClientDossierClientPrecedantAction_triggered();
    void on_popClientDossierClientSuivantAction_triggered();
    void on_accessTabAction_triggered();
    void on_popClientDossierSaveAction_triggered();
    void on_popClientDossierImprimerAction_triggered();
    void on_popClientDossierSortirAction_triggered();

private:
    enum class Panel { Management = 1, Dossier = 2, Wait = 3 };

    void BuildMenus();
    void BuildTabs();
    void ConfigureViewer();
    void InitLangue();
    void PrepareModule();
    // The management tabs, the billing tab and the reindex item by the logged-in operator's rights.
    TManagementAccess ApplyAccess();
    void ClearManagementFields();
    void AllInvisible(Panel panel);
    void HoldMenu();
    void RefreshCount();
    // The client tab and the first page of every tab's own page control (a dossier opened anew).
    void FirstPages();
    void ShowNewDossier();
    void PrepareDossier(TDossierTab tab);
    void LoadPages();
    void InitPart();
    void RefreshOnEntry();
    void PartitionCommand(int partition);
    void MoveCommand(bool forward);
    void ResetManagementPanel(bool cameFromAdd);
    // Esc on the Lists tab of a dossier print: back to the dossier, still open.
    void BackToDossier();
    void ShowProgress(QWidget* panel, std::string_view text);
    TDossierTab CurrentTab() const;
    int TabIndex(TDossierTab tab) const;
    DossierTabPage* Page(TDossierTab tab) const;
    void WatchEnter(QWidget* page);
    // The tabs' boxes into the session's copies (before the session compares them).
    void StoreTabs();
    // Saves what changed off the window's thread; `then` runs after a save that went through (with
    // `thenAlways`, after one that failed or was cancelled as well).
    void SaveDossier(std::function<void()> then = {}, bool thenAlways = false);
    // The save question before a move or a leave: true when the command goes on now (nothing
    // changed, or No). Yes saves on the page's job and `again` repeats the command once the save has
    // gone through (no question then: nothing differs any more); Cancel stops it.
    bool AskedToSave(bool partitionOnly, std::function<void()> again);
    // True, with the work panel's refusal, while the save runs: the session is the save's until then.
    bool SaveRunning();
    bool SaveBusy() const;
    void PrintDossier();

    const QScopedPointer<Ui::TSAccount> m_ui;
    TImportSheet* m_importSheet = nullptr;
    const Mode m_mode;
    const Session& m_session;
    console::ModuleHost* const m_host;
    TDossierSession m_dossier;
    QMenu* const m_managementMenu;
    QMenu* const m_dossierMenu;
    std::array<QAction*, kPartitionCount> m_partitionActions{};
    // The dossier's pages in tab order; placeholders until a tab is built.
    std::array<DossierTabPage*, kDossierTabCount> m_pages{};
    TTabClient* m_tabClient = nullptr;
    TTabDivers* m_tabDivers = nullptr;
    TTabCedule* m_tabCedule = nullptr;
    TTabUsagers* m_tabUsagers = nullptr;
    TTabCodeAlarmes* m_tabCodes = nullptr;
    TTabEvenement* m_tabEvents = nullptr;
    TListsTab* m_lists = nullptr; // the editable module's only
    // F10 in a dossier: the Lists tab prints the open account, the dossier waits behind it.
    bool m_printFromDossier = false;
    bool m_moduleReady = false;
    bool m_switchingTabs = false;
    std::function<void()> m_closed;
    console::TPageWork* m_work = nullptr;
};

} // namespace korv::accounts
