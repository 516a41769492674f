/*
 * Runs the accounts page, one widget that serves either as the editable module or as a viewer, and
 * that shows one of three frames: the management panel, the open dossier or the wait panel.
 * Commands open an account in the dossier session m_dossier; PrepareDossier then has the tab pages
 * load from it, and StoreTabs puts what their boxes hold back into it before it compares or saves.
 * Saves go through m_work while the window stays usable, so the commands that move, print or leave
 * the dossier ask first whether one is running. A command that must wait for a save hands itself
 * over as a continuation and starts again from its first line once the save has succeeded.
 */
#include "accounts/forms/Clients.h"

#include "accounts/AccountMaintenance.h"
#include "accounts/AccountModule.h"
#include "accounts/AccountPictures.h"
#include "accounts/forms/ImportSheet.h"
#include "accounts/forms/ListsTab.h"
#include "accounts/forms/TabCedule.h"
#include "accounts/forms/TabClient.h"
#include "accounts/forms/TabCodeAlarmes.h"
#include "accounts/forms/TabDevis.h"
#include "accounts/forms/TabDivers.h"
#include "accounts/forms/TabEvenement.h"
#include "accounts/forms/TabFacturation.h"
#include "accounts/forms/TabGroupes.h"
#include "accounts/forms/TabInstallation.h"
#include "accounts/forms/TabUsagers.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"
#include "ui/CaptionFit.h"
#include "ui/PagePalette.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include "ui_Clients.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

namespace {

// The module's colours: the icon bar's while it is current, and the page behind the panels. The
// viewer takes the alarm screen's background.
const QColor kModuleColour(0, 84, 147);
const QColor kPageColour(214, 226, 240);
const QColor kViewerColour(22, 122, 233);

// A tab of a later version: present in its place, disabled.
class TPlaceholderTab final : public QWidget, public DossierTabPage {
public:
    explicit TPlaceholderTab(TDossierTab tab) : m_tab(tab) {
        auto* layout = new QVBoxLayout(this);
        auto* text = new QLabel(QString::fromUtf8(console::kNotBuiltTip), this);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
    }
    TDossierTab Tab() const override { return m_tab; }
    QWidget* Widget() override { return this; }
    // The text is set once by the constructor and the tab stands for no data, so captions, loading
    // and the read-only state have nothing to change here.
    void InitLangue(const TLangueTable&) override {}
    void Load(TDossierSession&) override {}
    void SetReadOnly(bool) override {}

private:
    TDossierTab m_tab;
};

// The switch has no default label, so a compiler that checks enum switches can name a tab added
// without a title; the empty string after it is reached only by a value that has no case.
QString TabTitle(const TLangueTable& t, TDossierTab tab) {
    switch (tab) {
    case TDossierTab::Client:
        return StationText(t.TxtAccounts.view());
    case TDossierTab::Misc:
        return StationText(t.TxtMisc.view());
    case TDossierTab::Schedule:
        return StationText(t.TxtSchedules.view());
    case TDossierTab::GuardTour:
        return StationText(t.TxtGuardRound.view());
    case TDossierTab::Users:
        return StationText(t.TxtUsers.view());
    case TDossierTab::AlarmCodes:
        return StationText(t.TxtAlarmCodes.view());
    case TDossierTab::Installation:
        return StationText(t.TxtInstallation.view());
    case TDossierTab::Billing:
        return StationText(t.TxtBilling2.view());
    case TDossierTab::Groups:
        return StationText(t.TxtGroups.view());
    case TDossierTab::Events:
        return StationText(t.TxtEvents.view());
    case TDossierTab::Pictures:
        return StationText(t.TxtPictures2.view());
    }
    return {};
}

// A null on either side counts as outside. Qt passes null to focusChanged when no widget had or
// gets the focus, so coming back to the application straight into a dossier field counts as an
// entry.
bool Inside(const QWidget* w, const QWidget* container) {
    return w && container && (w == container || container->isAncestorOf(w));
}

} // namespace

TSAccount::TSAccount(Mode mode, const Session& session, TDossierSession::ConfigSource config, console::ModuleHost* host,
                     QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TSAccount), m_mode(mode), m_session(session), m_host(host),
      m_dossier(session, config), m_managementMenu(new QMenu(this)), m_dossierMenu(new QMenu(this)) {
    // The generated setupUi also connects the slots named on_<object>_<signal>, which is why they
    // have no connect call here. Renaming a widget in the form or such a slot breaks the link
    // without a compile error.
    m_ui->setupUi(this);
    setObjectName(mode == Mode::Viewer ? "SAccountView" : "SAccount");
    setFixedSize(786, 420);
    setPalette(ui::PagePalette(mode == Mode::Viewer ? kViewerColour : kPageColour));
    // A plain child widget does not paint its palette's window colour unless this is set; without
    // it the parent's background would show through.
    setAutoFillBackground(true);
    QPalette wait = m_ui->waitPanelFrame->palette();
    wait.setColor(QPalette::Window, Qt::red);
    wait.setColor(QPalette::WindowText, Qt::white);
    m_ui->waitPanelFrame->setPalette(wait);
    QFont big("Liberation Sans");
    big.setPixelSize(30);
    big.setBold(true);
    m_ui->waitLabel->setFont(big);
    m_ui->waitCancelPushButton->hide(); // cancels a list being printed, which comes later
    QPalette changing = m_ui->clientChangementLabel->palette();
    changing.setColor(QPalette::Window, QColor(255, 255, 192));
    m_ui->clientChangementLabel->setPalette(changing);
    QFont count = m_ui->numberOfAccountLabel->font();
    count.setBold(true);
    count.setPixelSize(15);
    m_ui->numberOfAccountLabel->setFont(count);

    // Tabs and menus must both exist before the calls further down: ConfigureViewer walks m_pages
    // and m_partitionActions, and InitLangue writes captions to both and to the import sheet
    // without testing for null.
    BuildTabs();
    BuildMenus();
    // Only the editable page gets a Lists tab. In the viewer m_lists stays null, so its users test
    // it or are reached only from code that did.
    if (mode == Mode::Editable) {
        m_lists = new TListsTab(session, config, m_ui->gcImprimerTab);
        m_ui->listsNotBuiltLabel->hide();
        m_ui->gcImprimerTabLayout->setContentsMargins(0, 0, 0, 0);
        m_ui->gcImprimerTabLayout->addWidget(m_lists, 0, 0, 2, 2);
        connect(m_ui->gestionClientTabWidget, &QTabWidget::currentChanged, this, [this] {
            // While PrepareModule runs m_moduleReady is still false, so a switch to the Lists tab
            // made by it passes false, just as its own later call to Prepare does.
            if (m_ui->gestionClientTabWidget->currentWidget() == m_ui->gcImprimerTab)
                m_lists->Prepare(m_moduleReady);
        });
    }
    // The records count bytes: a Chinese or Japanese character mostly takes two of a field's.
    ui::LimitEditsToStationBytes(this);
    // What the operator types stays in the pages' boxes until it is stored. This hook has the
    // session collect it first, so that a comparison does not miss the field being edited.
    m_dossier.SetBeforeCompare([this] { StoreTabs(); });
    // Enter on a field of the management panel is its tab's OK.
    const std::pair<QLineEdit*, QPushButton*> enters[] = {
        {m_ui->askNewAccNumberLineEdit, m_ui->clientAjouterOkPushButton},
        {m_ui->searchNoLineEdit, m_ui->clientModifierOkPushButton},
        {m_ui->searchNomLineEdit, m_ui->clientModifierOkPushButton},
        {m_ui->searchAddLineEdit, m_ui->clientModifierOkPushButton},
        {m_ui->searchTelLineEdit, m_ui->clientModifierOkPushButton},
        {m_ui->searchGroupLineEdit, m_ui->clientModifierOkPushButton},
        {m_ui->noClientEffaceLineEdit, m_ui->clientEffacerOkPushButton},
        {m_ui->changeNoOldLineEdit, m_ui->clientChangeNumeroOkPushButton},
        {m_ui->changeNoNewLineEdit, m_ui->clientChangeNumeroOkPushButton},
        {m_ui->noClientPartitionLineEdit, m_ui->partitionChangeOkPushButton},
        {m_ui->oldPartNoLineEdit, m_ui->partitionChangeOkPushButton},
        {m_ui->newPartNoLineEdit, m_ui->partitionChangeOkPushButton},
    };
    // Several fields share one button. click() does nothing on a disabled button, so Enter obeys
    // the same enabling as the mouse.
    for (const auto& [edit, ok] : enters)
        connect(edit, &QLineEdit::returnPressed, ok, &QPushButton::click);
    // Entering the dossier's page control refreshes the client tab from the record (EditCliTel2Exit).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        // Only a move from outside the tabs to inside refreshes; going from one field to the next
        // must not reload the page. During a save the session is about to take back its copy, so
        // nothing is loaded then either.
        if (dossierShown() && !SaveBusy() && Inside(now, m_ui->pageClientTabWidget) &&
            !Inside(before, m_ui->pageClientTabWidget))
            RefreshOnEntry();
    });
    AllInvisible(Panel::Management);
    // This has to follow AllInvisible, which shows the management panel: the viewer hides that
    // panel again, and with it the whole form until an account is shown.
    if (m_mode == Mode::Viewer)
        ConfigureViewer();
    InitLangue();
}

TSAccount::~TSAccount() {
    // A save still running works on the session: it ends before the session goes.
    delete m_work;
    // A form destroyed while it holds the focus moves the focus out of itself: the handler of that
    // change must not reach the form that is half gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// --- Building ---

void TSAccount::BuildTabs() {
    // The slots of m_pages are indexed by the enum value, so the pages may be created in any
    // order. They have no parent yet; the tab widget takes them over in the loop below.
    m_tabClient = new TTabClient(m_dossier);
    m_tabDivers = new TTabDivers(m_dossier);
    m_pages[static_cast<size_t>(TDossierTab::Client)] = m_tabClient;
    m_pages[static_cast<size_t>(TDossierTab::Misc)] = m_tabDivers;
    m_tabCedule = new TTabCedule(m_dossier);
    m_tabUsagers = new TTabUsagers(m_dossier);
    m_tabCodes = new TTabCodeAlarmes(m_dossier);
    m_tabCodes->SetCopyAction(m_ui->popMenuCopierCodeAction);
    m_pages[static_cast<size_t>(TDossierTab::Schedule)] = m_tabCedule;
    m_pages[static_cast<size_t>(TDossierTab::Users)] = m_tabUsagers;
    m_pages[static_cast<size_t>(TDossierTab::AlarmCodes)] = m_tabCodes;
    m_tabEvents = new TTabEvenement(m_dossier);
    m_pages[static_cast<size_t>(TDossierTab::Events)] = m_tabEvents;
    m_pages[static_cast<size_t>(TDossierTab::Installation)] = new TTabInstallation(m_dossier, m_session);
    m_pages[static_cast<size_t>(TDossierTab::Billing)] = new TTabFacturation(m_dossier);
    m_pages[static_cast<size_t>(TDossierTab::Groups)] = new TTabGroupes(m_dossier);
    // The management panel's import sheet in place of its note.
    m_importSheet = new TImportSheet(m_session, m_ui->importSheetTab);
    m_ui->importNotBuiltLabel->hide();
    m_ui->importSheetTabLayout->addWidget(m_importSheet, 0, 0, 1, 2);
    // An import can add accounts, so the number shown on the panel is read again.
    connect(m_importSheet, &TImportSheet::imported, this, [this] { RefreshCount(); });
    auto* pictures = new TTabDevis(m_dossier);
    m_pages[static_cast<size_t>(TDossierTab::Pictures)] = pictures;
    // A picked document goes to the account it was picked for, or nowhere: asked after the save
    // question, so that Cancel at either keeps the dossier with its edits and the picked file.
    m_dossier.SetBeforeLeave([pictures](bool mayCancel) { return pictures->LeaveAccount(mayCancel); });
    // The pictures tab decides the state of the two PDF items and the form only carries it to the
    // menu, adding that the viewer never shows the removal item.
    connect(pictures, &TTabDevis::pdfItemsChanged, this, [this](bool shown, bool importEnabled, bool removeEnabled) {
        m_ui->popClientDossierSavepdfAction->setVisible(shown);
        m_ui->popClientDossierSavepdfAction->setEnabled(importEnabled);
        m_ui->popClientDossierdeletepdfAction->setVisible(shown && m_mode == Mode::Editable);
        m_ui->popClientDossierdeletepdfAction->setEnabled(removeEnabled);
    });
    connect(m_ui->popClientDossierSavepdfAction, &QAction::triggered, pictures, &TTabDevis::ImportPdfCommand);
    connect(m_ui->popClientDossierdeletepdfAction, &QAction::triggered, pictures, &TTabDevis::RemovePdfCommand);
    // Tabs are added in the order of the enum, which makes a tab's index equal to its enum value.
    // TabIndex and CurrentTab are plain casts that depend on it, so a tab may be hidden or
    // disabled but not left out or moved.
    for (int i = 0; i < kDossierTabCount; ++i) {
        const auto tab = static_cast<TDossierTab>(i);
        if (!m_pages[static_cast<size_t>(i)])
            m_pages[static_cast<size_t>(i)] = new TPlaceholderTab(tab);
        DossierTabPage* p = m_pages[static_cast<size_t>(i)];
        m_ui->pageClientTabWidget->addTab(p->Widget(), QString());
        // Of the tabs that TabTitle knows, only GuardTour is absent here, and it is also the one
        // left to a placeholder above. A new tab needs both a page in m_pages and an entry in this
        // list, or it stays disabled.
        const bool built = tab == TDossierTab::Client || tab == TDossierTab::Misc || tab == TDossierTab::Schedule ||
                           tab == TDossierTab::Users || tab == TDossierTab::AlarmCodes || tab == TDossierTab::Events ||
                           tab == TDossierTab::Installation || tab == TDossierTab::Billing ||
                           tab == TDossierTab::Groups || tab == TDossierTab::Pictures;
        m_ui->pageClientTabWidget->setTabEnabled(i, built);
        WatchEnter(p->Widget());
    }
    // The guard-tour settings travel with the alarm codes; their own tab is never shown.
    m_ui->pageClientTabWidget->setTabVisible(TabIndex(TDossierTab::GuardTour), false);
    // The handler reads m_partitionActions only when the signal comes, so it does not matter that
    // BuildMenus fills the array after this connection is made.
    connect(m_tabClient, &TTabClient::partitionNameEdited, this, [this] {
        for (int p = 0; p < kPartitionCount; ++p)
            m_partitionActions[static_cast<size_t>(p)]->setToolTip(StationText(m_dossier.PartitionHint(p)));
    });
    // The Misc page shows data of the same record, so it is loaded again once a city chosen on the
    // client page may have changed that record.
    connect(m_tabClient, &TTabClient::cityChosen, this, [this] { m_tabDivers->Load(m_dossier); });
}

void TSAccount::BuildMenus() {
    m_managementMenu->setObjectName("popupGestionClientMenu");
    m_managementMenu->addAction(m_ui->popGestionAlarmeAction);
    m_managementMenu->addAction(m_ui->clientsReindexAction);
    m_managementMenu->addSeparator();
    m_managementMenu->addAction(m_ui->popGestionClientSortirAction);

    m_dossierMenu->setObjectName("popClientDossierMenu");
    m_dossierMenu->setToolTipsVisible(true);
    m_dossierMenu->addActions({m_ui->popAlarmeAction, m_ui->popClientDossierClientPrecedantAction,
                               m_ui->popClientDossierClientSuivantAction, m_ui->accessTabAction});
    m_dossierMenu->addSeparator();
    m_dossierMenu->addActions({m_ui->popMenuCopierCodeAction, m_ui->popClientDossierImprimerAction,
                               m_ui->popClientDossierSaveAction, m_ui->popClientDossierSavepdfAction,
                               m_ui->popClientDossierdeletepdfAction});
    m_dossierMenu->addSeparator();
    for (int p = 0; p < kPartitionCount; ++p) {
        auto* a = new QAction(this);
        a->setObjectName(QString("popClientDossierPartition%1Action").arg(p));
        // Qt's digit keys have consecutive values, so p = 7 gives Key_0 + 7, that is Alt+7.
        // Partition 10 has no digit key of its own and takes Alt+A.
        a->setShortcut(QKeySequence(p < 10 ? Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + p) : Qt::ALT | Qt::Key_A));
        connect(a, &QAction::triggered, this, [this, p] { PartitionCommand(p); });
        // The index in this array is the partition number; InitLangue and InitPart use it to set
        // the caption, the hint and the enabled state.
        m_partitionActions[static_cast<size_t>(p)] = a;
        m_dossierMenu->addAction(a);
    }
    m_dossierMenu->addSeparator();
    m_dossierMenu->addAction(m_ui->popClientDossierSortirAction);
    // The PDF items show on the PDF page only. "Copy codes" follows the alarm-codes tab, which enables
    // it. Printing the open account (F10) is the editable module's.
    m_ui->popMenuCopierCodeAction->setEnabled(false);
    // The tab is tested again when the command runs, and before SaveRunning, so that on any other
    // tab the command does nothing at all.
    connect(m_ui->popMenuCopierCodeAction, &QAction::triggered, this, [this] {
        if (CurrentTab() == TDossierTab::AlarmCodes && !SaveRunning())
            m_tabCodes->CopyCodesCommand();
    });
    m_ui->popClientDossierImprimerAction->setEnabled(m_mode == Mode::Editable);
    m_ui->popClientDossierSavepdfAction->setVisible(false);
    m_ui->popClientDossierdeletepdfAction->setVisible(false);
}

// Exit is the item of the dossier menu left usable here, because it is how the viewer is closed.
// The pages are only told to be read-only; they are loaded and shown by the same code as in the
// editable page.
void TSAccount::ConfigureViewer() {
    m_ui->clientMainFrame->hide();
    for (DossierTabPage* p : m_pages)
        p->SetReadOnly(true);
    m_ui->pageClientTabWidget->setTabVisible(TabIndex(TDossierTab::Billing), false);
    for (QAction* a :
         {m_ui->popAlarmeAction, m_ui->popClientDossierClientPrecedantAction, m_ui->popClientDossierClientSuivantAction,
          m_ui->popClientDossierImprimerAction, m_ui->popClientDossierSaveAction})
        a->setEnabled(false);
    // InitPart sets these items again at each loading, but it tests the mode too, so they stay off
    // in the viewer.
    for (QAction* a : m_partitionActions)
        a->setEnabled(false);
    hide();
}

// True as soon as one thing is found: a quote text, a PDF, or a picture. The pictures are asked
// for last because they take one question per slot.
bool TSAccount::HasQuotePages(std::string_view account) {
    if (!LoadQuoteText(account).empty() || HasPdf(account))
        return true;
    // Picture slots count from 1 up to and including kPictureCount.
    for (int slot = 1; slot <= kPictureCount; ++slot)
        if (HasPicture(account, slot))
            return true;
    return false;
}

void TSAccount::ShowQuotePages() {
    m_ui->pageClientTabWidget->setCurrentIndex(TabIndex(TDossierTab::Pictures));
}

void TSAccount::SetTabPage(DossierTabPage* page) {
    const int i = TabIndex(page->Tab());
    DossierTabPage* old = m_pages[static_cast<size_t>(i)];
    // Read before removeTab, because visibility belongs to the tab and not to the page: a tab just
    // inserted is visible, and a hidden one would reappear without this.
    const bool visible = m_ui->pageClientTabWidget->isTabVisible(i);
    m_ui->pageClientTabWidget->removeTab(i);
    delete old->Widget();
    m_pages[static_cast<size_t>(i)] = page;
    m_ui->pageClientTabWidget->insertTab(i, page->Widget(), TabTitle(*CurrentLangue(), page->Tab()));
    m_ui->pageClientTabWidget->setTabVisible(i, visible);
    // The new page missed what the constructor did for the others, so the read-only state, the
    // captions and the Enter handling are applied to it here.
    page->SetReadOnly(m_mode == Mode::Viewer);
    page->InitLangue(*CurrentLangue());
    WatchEnter(page->Widget());
}

// The search is recursive but sees only the widgets that exist now: a box that a page creates
// later is not watched, and Enter will not move on from it unless this is called again.
void TSAccount::WatchEnter(QWidget* page) {
    // A box whose Enter does its own work (an account number to copy from) keeps it.
    for (QWidget* w : page->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w)) &&
            !w->property(kOwnEnterProperty).toBool())
            w->installEventFilter(this);
}

// The viewer has no Lists tab, so hooks given to it are dropped.
void TSAccount::SetListHooks(TAccountListHooks hooks) {
    if (m_lists)
        m_lists->SetHooks(std::move(hooks));
}

// --- Captions and the module's preparation ---

void TSAccount::changeEvent(QEvent* event) {
    // Qt sends this event when the application's language changes; the base class still gets it,
    // as it does the other events that pass here.
    if (event->type() == QEvent::LanguageChange)
        InitLangue();
    QWidget::changeEvent(event);
}

void TSAccount::InitLangue() {
    // Held until the end of the method, since t refers to the table that texts points to.
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    auto ok = StationText(t.TxtOk.view());
    for (QPushButton* b :
         {m_ui->clientAjouterOkPushButton, m_ui->clientModifierOkPushButton, m_ui->clientEffacerOkPushButton,
          m_ui->clientChangeNumeroOkPushButton, m_ui->partitionChangeOkPushButton})
        b->setText(ok);
    QTabWidget* g = m_ui->gestionClientTabWidget;
    // The enum value is used as the tab's index, so the tabs of the form must stand in the order
    // of TManagementTab.
    g->setTabText(static_cast<int>(TManagementTab::Add), StationText(t.TxtAdd.view()));
    g->setTabText(static_cast<int>(TManagementTab::Modify), StationText(t.TxtModify.view()));
    g->setTabText(static_cast<int>(TManagementTab::Delete), StationText(t.TxtDelete.view()));
    g->setTabText(static_cast<int>(TManagementTab::ChangeNumber), StationText(t.TxtChangeAccountNumber.view()));
    g->setTabText(static_cast<int>(TManagementTab::ChangePartition), StationText(t.TxtChangePartitionNumber.view()));
    g->setTabText(static_cast<int>(TManagementTab::Import), StationText(t.TxtImport.view()));
    g->setTabText(static_cast<int>(TManagementTab::Lists), StationText(t.TxtLists.view()));
    m_ui->askNewAccNumberLabel->setText(StationText(t.TxtNewAccountNumber.view()));
    m_ui->clientAjouterAutoCheckBox->setText(StationText(t.TxtAutoSearch.view()));
    m_ui->clientAjouterHexaCheckBox->setText(StationText(t.TxtHexadecimalNumber.view()));
    m_ui->searchNoLabel->setText(StationText(t.TxtNumber3.view()));
    m_ui->searchNomLabel->setText(StationText(t.TxtName7.view()));
    m_ui->searchAddLabel->setText(StationText(t.TxtAddress4.view()));
    m_ui->searchTelLabel->setText(StationText(t.TxtPhoneNumber5.view()));
    m_ui->searchGroupLabel->setText(StationText(t.TxtGroup2.view()));
    m_ui->noClientEffaceLabel->setText(StationText(t.TxtAccountNumberToDelete.view()));
    m_ui->changeNoOldLabel->setText(StationText(t.TxtOldAccountNumber.view()));
    m_ui->changeNoNewLabel->setText(StationText(t.TxtNewAccountNumber2.view()));
    m_ui->clientChangementLabel->setText(StationText(t.TxtChanging.str() + " " + t.TxtAccounts.str()));
    m_ui->noClientPartitionLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->oldPartNoLabel->setText(StationText(t.TxtFrom.view()));
    m_ui->newPartNoLabel->setText(StationText(t.TxtTo.view()));
    m_importSheet->InitLangue(t);
    m_ui->listsNotBuiltLabel->setText(QString::fromUtf8(console::kNotBuiltTip));
    if (m_lists)
        m_lists->InitLangue();
    m_ui->waitLabel->setText(StationText(t.TxtONEMOMENTPLEASE.view()));
    m_ui->waitCancelPushButton->setText(StationText(t.TxtCancel.view()));

    m_ui->popAlarmeAction->setText(StationText(t.TxtMonitoring.view()));
    m_ui->popGestionAlarmeAction->setText(StationText(t.TxtMonitoring.view()));
    m_ui->popClientDossierClientPrecedantAction->setText(StationText(t.TxtPreviousAccount.view()));
    m_ui->popClientDossierClientSuivantAction->setText(StationText(t.TxtNextAccount.view()));
    m_ui->accessTabAction->setText(StationText(t.TxtTab.view()));
    m_ui->popMenuCopierCodeAction->setText(StationText(t.TxtCopyCodes.view()));
    m_ui->popClientDossierImprimerAction->setText(StationText(t.TxtPrint.view()));
    m_ui->popClientDossierSaveAction->setText(StationText(t.TxtSave.view()));
    m_ui->popClientDossierSavepdfAction->setText(StationText(t.TxtImportPDF.view()));
    m_ui->popClientDossierdeletepdfAction->setText(StationText(t.TxtRemovePDF.view()));
    m_ui->popClientDossierSortirAction->setText(StationText(t.TxtExit.view()));
    m_ui->clientsReindexAction->setText(StationText(t.TxtReindex));
    m_ui->popGestionClientSortirAction->setText(StationText(t.TxtExit.str() + "      "));
    // Trailing blanks are taken off before the number is added: a stored "Partition " with p = 3
    // gives "Partition 3" with one blank, as does "Partition" without any.
    std::string partition = t.TxtPartition.str();
    while (!partition.empty() && partition.back() == ' ')
        partition.pop_back();
    for (int p = 0; p < kPartitionCount; ++p)
        m_partitionActions[static_cast<size_t>(p)]->setText(StationText(partition + " " + std::to_string(p)));
    // Titles are set by position, which works because position and enum value agree. Each page
    // then sets the captions inside it.
    for (int i = 0; i < kDossierTabCount; ++i) {
        m_ui->pageClientTabWidget->setTabText(i, TabTitle(t, static_cast<TDossierTab>(i)));
        m_pages[static_cast<size_t>(i)]->InitLangue(t);
    }
}

// Runs from Opened while m_moduleReady is false: at the first opening, after the module was left
// by its Exit item, and after ApplyRights. The rights come before the choice of tab, as they say
// which one is active.
void TSAccount::PrepareModule() {
    InitLangue();
    const TManagementAccess access = ApplyAccess();
    m_ui->gestionClientTabWidget->setCurrentIndex(static_cast<int>(access.active));
    ClearManagementFields();
    m_tabClient->LoadCities();
    m_ui->popGestionAlarmeAction->setEnabled(true);
    RefreshCount();
    if (m_lists)
        m_lists->Prepare(false);
    // Set only after the lists have been prepared, because the handler of the Lists tab passes
    // this flag on.
    m_moduleReady = true;
    if (access.active == TManagementTab::Add)
        m_ui->askNewAccNumberLineEdit->setFocus();
}

// Puts the operator's rights on the tabs and the menu, and can be repeated at will. BackToDossier
// relies on that to bring back the tabs that PrintDossier hid. Opened and ApplyRights return early
// in the viewer, so its hidden Billing tab is not shown again from there.
TManagementAccess TSAccount::ApplyAccess() {
    const TManagementAccess access = ManagementAccessFor(m_session);
    QTabWidget* g = m_ui->gestionClientTabWidget;
    for (int i = 0; i < kManagementTabCount; ++i)
        g->setTabVisible(i, access.tab[i]);
    g->setTabEnabled(static_cast<int>(TManagementTab::Import), access.tab[static_cast<int>(TManagementTab::Import)]);
    g->setTabEnabled(static_cast<int>(TManagementTab::Lists), m_lists != nullptr);
    // The tab in front may be one that the rights have just hidden, for instance after another
    // login; the active tab of the new rights takes its place.
    if (!g->isTabVisible(g->currentIndex()))
        g->setCurrentIndex(static_cast<int>(access.active));
    m_ui->pageClientTabWidget->setTabVisible(TabIndex(TDossierTab::Billing), access.billingTab);
    m_ui->clientsReindexAction->setVisible(access.reindexItem);
    return access;
}

void TSAccount::ClearManagementFields() {
    // The search goes through the nested widgets too, so edits inside sheets placed on the panel
    // are emptied along with the panel's own.
    for (QLineEdit* e : m_ui->clientMainFrame->findChildren<QLineEdit*>())
        e->clear();
    m_ui->clientAjouterAutoCheckBox->setChecked(false);
    m_ui->clientAjouterHexaCheckBox->setChecked(false);
    // The check box goes off and the hexadecimal box is disabled together, because the click
    // handler flips the enabled state instead of reading the tick. Resetting only one of them
    // would leave the two working in opposition.
    m_ui->clientAjouterHexaCheckBox->setEnabled(false);
}

void TSAccount::RefreshCount() {
    m_ui->numberOfAccountLabel->setText(StationText(AccountCountText()));
}

// While a list is printed from the dossier, the dossier is open but its frame is hidden, so the
// management menu is given; its Exit item then leads back to the dossier. The viewer has the
// dossier menu even before an account is shown.
QMenu* TSAccount::PopupMenu() {
    return dossierShown() || m_mode == Mode::Viewer ? m_dossierMenu : m_managementMenu;
}

QColor TSAccount::Colour() const {
    return m_mode == Mode::Viewer ? kViewerColour : kModuleColour;
}

void TSAccount::Opened() {
    // -1 stands for no event, as in ShowAccount; an event selected earlier does not stay selected
    // when the module is opened.
    if (m_mode == Mode::Editable)
        m_tabEvents->SetShownEvent(-1);
    // A dossier left open while another module was in front is shown again as it was, without
    // being loaded anew.
    if (m_mode == Mode::Viewer || dossierShown())
        return;
    AllInvisible(Panel::Management);
    if (!m_moduleReady)
        PrepareModule();
    else
        RefreshCount();
}

// Called when the rights change, and called again by itself in two cases: after a save that was
// still running, and after the save it asked for. Each pass starts from the top with the same
// rights, so the steps before a return must bear repeating.
void TSAccount::ApplyRights(const TModuleRights& rights) {
    if (m_mode == Mode::Viewer)
        return;
    if (SaveBusy()) {
        // The dossier may be left for the new login only once its save has ended.
        connect(
            m_work, &console::TPageWork::finished, this, [this, rights] { ApplyRights(rights); },
            Qt::SingleShotConnection);
        return;
    }
    m_ui->numberOfAccountLabel->setVisible(rights.accountCount);
    // Another operator: his rights hold at once, and the next opening prepares the module anew.
    m_moduleReady = false;
    // A dossier that the new operator may edit stays open with its edits; only one he may not edit
    // is closed here.
    if (m_dossier.isOpen() && !m_dossier.MayEdit()) {
        // Yes/No: the dossier is left whatever the save's outcome, as the operator now logged in may
        // not edit it; a save that failed was told.
        if (m_dossier.AskSave(false, false /*mayCancel*/) == TDossierSession::TSaveAnswer::Save) {
            SaveDossier(
                [this, rights] {
                    // Dropped before the second pass. Edits left over from a failed save would
                    // make ApplyRights ask the same question again instead of closing the dossier.
                    m_dossier.DropEdits();
                    ApplyRights(rights);
                },
                true /*thenAlways*/);
            return;
        }
        // The origin is read while the dossier is still open, since it decides which tab the
        // management panel returns to afterwards.
        const bool cameFromAdd = m_dossier.origin() == TDossierOrigin::Add;
        m_dossier.LeaveWithoutCancel();
        AllInvisible(Panel::Management);
        HoldMenu();
        RefreshCount();
        ResetManagementPanel(cameFromAdd);
    }
    // Comes last on purpose: ResetManagementPanel may have chosen a tab that the new rights hide,
    // and ApplyAccess then moves to one they allow.
    ApplyAccess();
}

// isVisibleTo looks only at the widgets between the frame and this page. The answer therefore
// stays true while the whole page is hidden behind another module, where isVisible would say
// false.
bool TSAccount::dossierShown() const {
    return m_dossier.isOpen() && m_ui->pageDossierClientFrame->isVisibleTo(this);
}

// Afterwards exactly one frame is visible and enabled. The three are disabled first, so that
// hiding the one with the focus cannot hand the focus to a field of another.
void TSAccount::AllInvisible(Panel panel) {
    QFrame* frames[] = {m_ui->clientMainFrame, m_ui->pageDossierClientFrame, m_ui->waitPanelFrame};
    for (QFrame* f : frames)
        f->setEnabled(false);
    // The values of Panel count from 1 in the order of this array: Panel::Management has to be 1
    // to reach clientMainFrame at index 0. A new panel goes at the end of both.
    QFrame* shown = frames[static_cast<int>(panel) - 1];
    for (QFrame* f : frames)
        f->setVisible(f == shown);
    shown->setEnabled(true);
    shown->raise();
    // The page was fitted as it came in front, with this panel hidden and perhaps not laid out yet.
    ui::FitCaptions(shown);
}

void TSAccount::HoldMenu() {
    // The viewer is created without a host, so there is nobody to tell. The host is told after a
    // change of panel, because PopupMenu answers according to the frame shown.
    if (m_host)
        m_host->PopupMenuChanged(this);
}

// Passed to the maintenance work as its progress callback. A text shows the progress or replaces
// the text shown; an empty text ends it.
void TSAccount::ShowProgress(QWidget* panel, std::string_view text) {
    // The work runs on this thread: the panel is painted now, without an event loop.
    if (panel == m_ui->waitPanelFrame) {
        // The wait panel takes the place of the management panel, where the deletion is started,
        // so the end of the work brings that panel back.
        AllInvisible(text.empty() ? Panel::Management : Panel::Wait);
        if (!text.empty())
            m_ui->waitLabel->setText(StationText(text));
    } else {
        m_ui->clientChangementLabel->setVisible(!text.empty());
        if (!text.empty())
            m_ui->clientChangementLabel->setText(StationText(text));
    }
    repaint();
}

// --- The management panel ---

void TSAccount::on_clientAjouterAutoCheckBox_clicked() {
    // The state is flipped rather than taken from the tick: the first click ticks the box and
    // enables the hexadecimal choice, the second undoes both. That holds only while the two start
    // out unticked and disabled.
    m_ui->clientAjouterHexaCheckBox->setEnabled(!m_ui->clientAjouterHexaCheckBox->isEnabled());
    m_ui->askNewAccNumberLineEdit->setText("0");
}

void TSAccount::on_clientAjouterOkPushButton_clicked() {
    // Without a usable number nothing is opened and the focus goes back to the field, so that the
    // operator can correct it.
    const std::optional<std::string> number = AddTabNumber(ToStation(m_ui->askNewAccNumberLineEdit->text()));
    if (!number) {
        m_ui->askNewAccNumberLineEdit->setFocus();
        return;
    }
    if (m_dossier.OpenNew(*number, m_ui->clientAjouterAutoCheckBox->isChecked(),
                          m_ui->clientAjouterHexaCheckBox->isChecked()) != TDossierSession::TNewResult::Opened)
        return;
    // The number the session settled on may differ from the typed one, for example with the
    // automatic search, so the field is made to show the real one.
    m_ui->askNewAccNumberLineEdit->setText(StationText(m_dossier.client().Account.view()));
    ShowNewDossier();
}

void TSAccount::on_clientModifierOkPushButton_clicked() {
    TBrowseCriteria criteria;
    const std::string typed = ToStation(m_ui->searchNoLineEdit->text());
    // An empty number is no error: the search then rests on the other criteria. A number that was
    // typed but is not valid stops the whole search, instead of being ignored and finding some
    // other account.
    if (!typed.empty()) {
        const std::optional<std::string> number = TypedNumberShown(typed);
        if (!number)
            return;
        criteria.number = *number;
    }
    criteria.name = ToStation(m_ui->searchNomLineEdit->text());
    criteria.address = ToStation(m_ui->searchAddLineEdit->text());
    criteria.phone = ToStation(m_ui->searchTelLineEdit->text());
    criteria.group = ToStation(m_ui->searchGroupLineEdit->text());
    if (m_dossier.Find(criteria) == TBrowseResult::Found)
        ShowNewDossier();
}

void TSAccount::on_clientEffacerOkPushButton_clicked() {
    const std::string typed = ToStation(m_ui->noClientEffaceLineEdit->text());
    if (!typed.empty()) {
        if (const std::optional<std::string> number = TypedNumberShown(typed)) {
            // The context refers to the configuration, so this variable has to live until
            // DeleteAccount has returned.
            const auto config = m_dossier.config();
            TMaintenanceContext ctx{
                m_session, *config, {}, [this](std::string_view text) { ShowProgress(m_ui->waitPanelFrame, text); }};
            // The field is emptied only after a deletion that was done; otherwise the number stays
            // there to be corrected or tried again.
            if (DeleteAccount(*number, ctx).result == TMaintenanceResult::Done)
                m_ui->noClientEffaceLineEdit->clear();
        }
    }
    RefreshCount();
}

void TSAccount::on_clientChangeNumeroOkPushButton_clicked() {
    const std::string from = ToStation(m_ui->changeNoOldLineEdit->text());
    const std::string to = ToStation(m_ui->changeNoNewLineEdit->text());
    switch (CheckRenumberFields(from, to)) {
    case TRenumberFields::OldMissing:
        m_ui->changeNoOldLineEdit->setFocus();
        return;
    case TRenumberFields::NewMissing:
        m_ui->changeNoNewLineEdit->setFocus();
        return;
    case TRenumberFields::Ready:
        break;
    }
    const std::optional<std::string> oldNumber = TypedNumberShown(from);
    // The new number is looked at only when the old one is valid, so that of two bad numbers only
    // the first is dealt with. With either missing, nothing is renumbered.
    const std::optional<std::string> newNumber = oldNumber ? TypedNumberShown(to) : std::nullopt;
    if (oldNumber && newNumber) {
        const auto config = m_dossier.config();
        TMaintenanceContext ctx{
            m_session, *config, {}, [this](std::string_view text) { ShowProgress(m_ui->clientChangementLabel, text); }};
        (void)ChangeAccountNumber(*oldNumber, *newNumber, ctx); // the operator was told the outcome
    }
    // The fields are emptied whatever the outcome, unlike the deletion's, which keeps a number
    // that was not deleted.
    m_ui->changeNoOldLineEdit->clear();
    m_ui->changeNoNewLineEdit->clear();
    m_ui->changeNoOldLineEdit->setFocus();
    RefreshCount();
}

void TSAccount::on_partitionChangeOkPushButton_clicked() {
    const auto config = m_dossier.config();
    // No progress callback is given, so no panel changes during this work. The three fields are
    // passed on as typed, and checking them is left to ChangePartitionNumber.
    TMaintenanceContext ctx{m_session, *config, {}, {}};
    (void)ChangePartitionNumber(ToStation(m_ui->noClientPartitionLineEdit->text()),
                                ToStation(m_ui->oldPartNoLineEdit->text()), ToStation(m_ui->newPartNoLineEdit->text()),
                                ctx); // the operator was told the outcome
}

void TSAccount::on_popGestionAlarmeAction_triggered() {
    if (m_host)
        m_host->AlarmCommand()->trigger();
}

void TSAccount::on_clientsReindexAction_triggered() {
    (void)ReindexAccounts(m_session); // a failure was told to the operator
    RefreshCount();
}

void TSAccount::on_popGestionClientSortirAction_triggered() {
    // When the panel was reached by printing from a dossier, Exit goes back to that dossier, which
    // is still open, and the module is not left.
    if (m_printFromDossier) {
        BackToDossier();
        return;
    }
    // The next opening then runs PrepareModule again, which empties the fields and returns to the
    // active tab.
    m_moduleReady = false;
    if (m_host)
        m_host->LeaveModule();
}

// --- The dossier ---

int TSAccount::TabIndex(TDossierTab tab) const {
    return static_cast<int>(tab);
}

TDossierTab TSAccount::CurrentTab() const {
    return static_cast<TDossierTab>(m_ui->pageClientTabWidget->currentIndex());
}

DossierTabPage* TSAccount::Page(TDossierTab tab) const {
    return m_pages[static_cast<size_t>(tab)];
}

void TSAccount::FirstPages() {
    // The flag silences the handler of the tab change. It would otherwise load a page from a
    // session that has not been prepared for this account yet.
    m_switchingTabs = true;
    m_ui->pageClientTabWidget->setCurrentIndex(TabIndex(TDossierTab::Client));
    m_switchingTabs = false;
    for (DossierTabPage* p : m_pages)
        if (auto* inner = qobject_cast<QTabWidget*>(p->InnerPages()))
            inner->setCurrentIndex(0);
}

// The pages are prepared while the dossier frame is still hidden, so the operator does not see the
// previous account's data. HoldMenu follows AllInvisible because the menu depends on the frame
// shown.
void TSAccount::ShowNewDossier() {
    // Previous and next need a search to move through, and MoveCommand tests the same condition;
    // an account just added has neither.
    const bool browsing = m_dossier.origin() == TDossierOrigin::Find;
    m_ui->popClientDossierClientPrecedantAction->setEnabled(browsing);
    m_ui->popClientDossierClientSuivantAction->setEnabled(browsing);
    FirstPages();
    PrepareDossier(TDossierTab::Client);
    AllInvisible(Panel::Dossier);
    HoldMenu();
    m_ui->pageClientTabWidget->setFocus();
    RefreshOnEntry();
}

// The session is prepared first, since the pages only read from it. Exit is disabled meanwhile, so
// the dossier cannot be closed while it is half loaded.
void TSAccount::PrepareDossier(TDossierTab tab) {
    m_ui->popClientDossierSortirAction->setEnabled(false);
    m_dossier.Prepare(tab);
    LoadPages();
    InitPart();
    m_ui->popClientDossierSortirAction->setEnabled(true);
}

void TSAccount::LoadPages() {
    for (DossierTabPage* p : m_pages)
        p->Load(m_dossier);
}

// Brings the form in line with the current partition. If one of these three tabs is in front, the
// session is told that it is shown before the page loads from it, in the same order as after a tab
// change.
void TSAccount::InitPart() {
    const TDossierTab tab = CurrentTab();
    if (tab == TDossierTab::AlarmCodes || tab == TDossierTab::Users || tab == TDossierTab::Schedule) {
        m_dossier.TabShown(tab);
        Page(tab)->Load(m_dossier);
    }
    m_tabClient->LoadPartition(m_dossier);
    for (int p = 0; p < kPartitionCount; ++p) {
        QAction* a = m_partitionActions[static_cast<size_t>(p)];
        a->setToolTip(StationText(m_dossier.PartitionHint(p)));
        // The current partition's item is disabled, as there is nowhere to go: in partition 3 of
        // an editable dossier, item 3 is off and the others are on.
        a->setEnabled(m_mode == Mode::Editable && p != m_dossier.partition());
    }
}

void TSAccount::RefreshOnEntry() {
    m_dossier.TabShown(TDossierTab::Client);
    // Reloading would overwrite what was entered on the client page, so it is done only while the
    // session reports the client unchanged.
    if (m_dossier.ClientUnchanged())
        m_tabClient->Load(m_dossier);
}

// The tests run from left to right and the first refusal ends the command, so the partition
// changes only after the save question is settled. If the answer is to save, this pass ends, and
// the same command runs again when the save has succeeded.
void TSAccount::PartitionCommand(int partition) {
    if (SaveRunning() || partition == m_dossier.partition() ||
        !AskedToSave(true /*partitionOnly*/, [this, partition] { PartitionCommand(partition); }) ||
        !m_dossier.GoToPartition(partition))
        return;
    InitPart();
    LoadPages();
}

void TSAccount::MoveCommand(bool forward) {
    if (SaveRunning() || m_dossier.origin() != TDossierOrigin::Find ||
        !AskedToSave(false, [this, forward] { MoveCommand(forward); }))
        return;
    // Disabled until the move is over, so that the command cannot be started again in the middle
    // of it.
    QAction* item = forward ? m_ui->popClientDossierClientSuivantAction : m_ui->popClientDossierClientPrecedantAction;
    item->setEnabled(false);
    if (m_dossier.GoToAccount(forward) == TBrowseResult::Found) {
        // The tab in front is kept, so the operator can step through the accounts found while
        // looking at the same page of each.
        PrepareDossier(CurrentTab());
    } else {
        // Edits dropped at the save question are gone from the copies: the pages show what is stored.
        InitPart();
        LoadPages();
    }
    item->setEnabled(true);
    m_ui->pageClientTabWidget->setFocus();
}

void TSAccount::on_pageClientTabWidget_currentChanged(int index) {
    // Adding the tabs in BuildTabs also raises this signal, as does a switch made by the form
    // itself. In the first case no dossier is open, in the second m_switchingTabs is set, and
    // neither may load a page.
    if (m_switchingTabs || SaveBusy() || !m_dossier.isOpen())
        return;
    const auto tab = static_cast<TDossierTab>(index);
    m_dossier.TabShown(tab);
    if (tab == TDossierTab::Client)
        RefreshOnEntry();
    else
        Page(tab)->Load(m_dossier);
    m_dossier.AfterTabChange();
    m_ui->popClientDossierSavepdfAction->setVisible(false);
    m_ui->popClientDossierdeletepdfAction->setVisible(false);
}

void TSAccount::on_popAlarmeAction_triggered() {
    if (m_host)
        m_host->AlarmCommand()->trigger();
}

void TSAccount::on_popClientDossierClientPrecedantAction_triggered() {
    MoveCommand(false);
}

void TSAccount::on_popClientDossierClientSuivantAction_triggered() {
    MoveCommand(true);
}

void TSAccount::on_accessTabAction_triggered() {
    QWidget* tabs = m_ui->pageClientTabWidget->tabBar();
    QWidget* inner = Page(CurrentTab())->InnerPages();
    // Repeating the command alternates: the first time the focus goes to the inner pages, and when
    // they have it already it goes to the main tab bar. A page without inner pages goes straight
    // to the tab bar.
    if (inner && inner->isVisible() && !inner->hasFocus())
        inner->setFocus();
    else
        tabs->setFocus();
}

// The hidden tabs store as well, so a page must be able to give back what it was loaded with even
// if the operator never looked at it.
void TSAccount::StoreTabs() {
    for (DossierTabPage* p : m_pages)
        p->Store(m_dossier);
}

bool TSAccount::SaveBusy() const {
    return m_work && m_work->Running();
}

bool TSAccount::SaveRunning() {
    // SaveBusy is the silent test, for events that come by themselves such as focus, tab changes
    // and a login. SaveRunning is for the operator's commands: when a save is running it also
    // hands m_work an empty job, whose result does nothing. Without m_work both are false.
    if (!SaveBusy())
        return false;
    (void)m_work->Start(std::string(), [](console::TWorkControl&) { return console::TPageWork::Finish(); });
    return true;
}

// True means that the caller may go on at once; on false it must return. Example: with edits
// pending, a change to partition 3 asks, the operator chooses to save, and PartitionCommand(3)
// returns. When the save succeeds, `again` calls PartitionCommand(3), which now passes. After a
// failed save or a refusal `again` is dropped and the dossier stays.
bool TSAccount::AskedToSave(bool partitionOnly, std::function<void()> again) {
    switch (m_dossier.AskSave(partitionOnly)) {
    case TDossierSession::TSaveAnswer::Go:
        return true;
    case TDossierSession::TSaveAnswer::Save:
        SaveDossier(std::move(again));
        break;
    case TDossierSession::TSaveAnswer::Stay:
        break;
    }
    return false;
}

void TSAccount::SaveDossier(std::function<void()> then, bool thenAlways) {
    // `then` runs after a save that succeeded, or after any outcome if thenAlways is set. If
    // another save is running, this one is not started and `then` is not called.
    if (SaveRunning())
        return;
    // The boxes go into the copies here, on the window's thread, and the save runs on a copy of
    // them; the session takes the copy back as the save left it. The tabs and the commands that
    // would edit or move the dossier stay still meanwhile, so that nothing typed is lost then.
    const std::shared_ptr<TDossierSession::TSaveCopy> copy = m_dossier.CopyForSave();
    // The enabled states are remembered one by one, because an item that was off before the save,
    // such as a PDF item, must not be on after it.
    std::vector<std::pair<QWidget*, bool>> widgets;
    std::vector<std::pair<QAction*, bool>> items;
    if (m_work) {
        widgets.emplace_back(m_ui->pageClientTabWidget, m_ui->pageClientTabWidget->isEnabled());
        for (QAction* a : {m_ui->popClientDossierSavepdfAction, m_ui->popClientDossierdeletepdfAction,
                           m_ui->popMenuCopierCodeAction})
            items.emplace_back(a, a->isEnabled());
        for (const auto& [w, on] : widgets)
            w->setEnabled(false);
        for (const auto& [a, on] : items)
            a->setEnabled(false);
    }
    // The lambdas capture by value, as they outlive this method when the job runs in the
    // background. The shared pointer keeps the copy alive until the result has been taken over.
    console::TPageWork::Run(
        m_work, ToStation(m_ui->popClientDossierSaveAction->text()),
        [this, copy, widgets, items, then, thenAlways](console::TWorkControl& control) -> console::TPageWork::Finish {
            // The job works on the copy alone and touches neither m_dossier nor a widget; what
            // concerns the form is left to the function it returns.
            const Status s = TDossierSession::SaveCopy(*copy);
            const bool cancelled = control.Cancelled();
            return [this, copy, s, cancelled, widgets, items, then, thenAlways] {
                // Taken back after a failure too, and before the pages load, as they read from the
                // session. The widgets are enabled again before `then`, which may open, move or
                // close the dossier.
                m_dossier.AdoptSaved(*copy);
                for (const auto& [w, on] : widgets)
                    w->setEnabled(on);
                for (const auto& [a, on] : items)
                    a->setEnabled(on);
                // Given up by Cancel: nothing was written, the edits stay for a later save.
                if (!s.ok() && !(cancelled && s.IsBusy())) {
                    platform::Prompter& prompter = *platform::CurrentServices().prompter;
                    prompter.Beep();
                    prompter.Show(DossierSaveText(s));
                }
                // The pages show the session as the save left it. This comes before `then`,
                // because the dossier may be closed or be another one afterwards.
                LoadPages();
                InitPart();
                if ((s.ok() || thenAlways) && then)
                    then();
            };
        });
}

void TSAccount::on_popClientDossierSaveAction_triggered() {
    SaveDossier();
}

void TSAccount::on_popClientDossierImprimerAction_triggered() {
    // Printing goes through the Lists tab, so it needs one, and a dossier that is in front.
    if (!m_lists || !dossierShown() || SaveRunning())
        return;
    // The sheet prints the stored data: what changed is saved first, without a question.
    if (m_dossier.Modified()) {
        // Runs only if the save succeeded. The dossier may have been left by then, so it is tested
        // again before anything is printed.
        SaveDossier([this] {
            if (dossierShown())
                PrintDossier();
        });
        return;
    }
    PrintDossier();
}

void TSAccount::PrintDossier() {
    LoadPages();
    InitPart();
    // Makes the Exit item of the management menu return to the dossier. It is set before the
    // panels change, and BackToDossier clears it.
    m_printFromDossier = true;
    QTabWidget* g = m_ui->gestionClientTabWidget;
    for (TManagementTab tab : {TManagementTab::Add, TManagementTab::Modify, TManagementTab::Delete,
                               TManagementTab::ChangeNumber, TManagementTab::ChangePartition})
        g->setTabVisible(static_cast<int>(tab), false);
    g->setCurrentWidget(m_ui->gcImprimerTab);
    // Has to follow the switch to the Lists tab: the switch makes the tab's handler call Prepare,
    // which would otherwise come after the preparation for this account.
    m_lists->PrepareForAccount(m_dossier.client().Account.str());
    AllInvisible(Panel::Management);
    g->setFocus();
    HoldMenu();
}

void TSAccount::BackToDossier() {
    // The dossier stayed open during the printing, so it is only shown again and not loaded.
    // ApplyAccess brings back the management tabs that were hidden, and Prepare replaces the
    // preparation made for the single account.
    m_printFromDossier = false;
    ApplyAccess();
    m_lists->Prepare(true);
    AllInvisible(Panel::Dossier);
    m_ui->pageClientTabWidget->setFocus();
    HoldMenu();
}

void TSAccount::on_popClientDossierSortirAction_triggered() {
    if (m_mode == Mode::Viewer) {
        CloseViewer();
        return;
    }
    // The dossier stays open with its save; the page may be left meanwhile (another module).
    if (SaveRunning())
        return;
    // Takes the focus out of the box being edited, so that what the box does on losing it happens
    // before the panels are closed and the save question is asked.
    setFocus();
    // An open copy panel is closed first, and that is all.
    bool panelClosed = false;
    // ClosePanel stands first in the expression so that it is called for each page; with
    // panelClosed in front, the pages after the first closed panel would be skipped.
    for (DossierTabPage* p : m_pages)
        panelClosed = p->ClosePanel() || panelClosed;
    if (panelClosed)
        return;
    // After a save the whole command runs again from the top, including the check for open panels,
    // and this time the question lets it pass.
    if (!AskedToSave(false, [this] { on_popClientDossierSortirAction_triggered(); }))
        return;
    // Read before Leave, since it tells the origin of the dossier being closed.
    const bool cameFromAdd = m_dossier.origin() == TDossierOrigin::Add;
    if (!m_dossier.Leave()) {
        // Edits dropped at the save question before a Cancel at the next are gone from the copies.
        InitPart();
        LoadPages();
        return;
    }
    AllInvisible(Panel::Management);
    HoldMenu();
    RefreshCount();
    ResetManagementPanel(cameFromAdd);
}

void TSAccount::ResetManagementPanel(bool cameFromAdd) {
    // A dossier opened by adding leads back to the Add tab, ready for the next number; any other
    // leads to the Modify tab with empty search fields. The hexadecimal box is disabled together
    // with the unticked automatic box, as the click handler expects.
    if (cameFromAdd) {
        m_ui->askNewAccNumberLineEdit->clear();
        m_ui->clientAjouterAutoCheckBox->setChecked(false);
        m_ui->clientAjouterHexaCheckBox->setChecked(false);
        m_ui->clientAjouterHexaCheckBox->setEnabled(false);
        m_ui->gestionClientTabWidget->setCurrentWidget(m_ui->gcAjouterTab);
        m_ui->askNewAccNumberLineEdit->setFocus();
        return;
    }
    for (QLineEdit* e : {m_ui->searchNoLineEdit, m_ui->searchNomLineEdit, m_ui->searchAddLineEdit,
                         m_ui->searchTelLineEdit, m_ui->searchGroupLineEdit})
        e->clear();
    m_ui->gestionClientTabWidget->setCurrentWidget(m_ui->gcModifierTab);
    m_ui->searchNoLineEdit->setFocus();
    m_ui->clientModifierOkPushButton->setDefault(true);
}

// --- The viewer ---

void TSAccount::ShowAccount(const TClientRecord& client, int32_t eventNumber) {
    // Opened does nothing for the viewer, so the captions and the list of cities that
    // PrepareModule sets up for the editable page are brought up to date here, before the pages
    // load.
    InitLangue();
    m_tabClient->LoadCities();
    m_dossier.View(client);
    FirstPages();
    // With an event of the alarm screen, its events tab with that event selected.
    m_tabEvents->SetShownEvent(eventNumber);
    // A negative event number means that no event is asked for, and the client tab is shown; 0 is
    // already a valid event.
    const TDossierTab tab = eventNumber >= 0 ? TDossierTab::Events : TDossierTab::Client;
    // The switch is made silently, because PrepareDossier loads the pages right after it, when the
    // session is ready.
    m_switchingTabs = true;
    m_ui->pageClientTabWidget->setCurrentIndex(TabIndex(tab));
    m_switchingTabs = false;
    PrepareDossier(tab);
    AllInvisible(Panel::Dossier);
    show();
    raise();
}

bool TSAccount::ShowAccount(std::string_view account, int partition) {
    if (!m_dossier.View(account, partition))
        return false;
    // A copy, because the other overload calls View on the session that owns this record; a
    // reference could change while it is being read.
    const TClientRecord client = m_dossier.client();
    ShowAccount(client, -1);
    return true;
}

void TSAccount::CloseViewer() {
    // Closed without the save question or Leave, as the viewer's pages are read-only. The callback
    // comes last, when the viewer is already hidden.
    m_dossier.Close();
    hide();
    if (m_closed)
        m_closed();
}

bool TSAccount::eventFilter(QObject* watched, QEvent* event) {
    // Reached only for the boxes that WatchEnter registered. Both the main Enter and the one on
    // the number pad count. Returning true keeps the key from the box, so its returnPressed signal
    // is not sent; a box that needs it carries kOwnEnterProperty.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves to the next field, as Tab does.
            focusNextPrevChild(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korv::accounts
