/*
 * Runs the configuration page: fills the tabs from the records, gathers the controls on Save and
 * leaves checking and writing to the functions of ConfigPage.h. Each savable tab keeps the values
 * it was filled with (m_monitoringFilled, m_billingFilled, m_servicesFilled), and a save passes
 * these beside the current ones so that changed fields can be told from untouched ones. Saves run
 * as page work on copies, and their finish step brings the result back to the widgets. m_config is
 * the snapshot the fills read through Config(), so it has to be replaced before a tab is refilled.
 */
#include "admin/forms/Config.h"

#include "admin/forms/GroupTabs.h"
#include "admin/forms/LangueChoix.h"
#include "platform/PortMap.h"
#include "platform/Services.h"
#include "reports/viewer/ReportCover.h"
#include "store/base/DateTime.h"
#include "store/config/InvoiceItems.h"
#include "store/text/LangueTable.h"
#include "ui/CaptionFit.h"
#include "ui/PagePalette.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include "ui_Config.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korv::admin {

using ui::StationText;
using ui::ToStation;

namespace {

const QColor kModuleColour(96, 64, 128);
const QColor kPageColour(232, 226, 240);

// These are the page positions in the form's tab widget. They index setCurrentIndex and
// setTabEnabled here, and tabCaptions in ConfigLangue follows the same order, so a tab moved in
// the form has to be moved in all three places.
enum Tab {
    kMonitoringTab = 0,
    kBillingTab = 1,
    kServiceTab = 2,
    kGroupTab = 3,
    kCityTab = 4,
    kInstallerTab = 5,
    kInternetTab = 6
};

// Fetched anew at each call instead of being kept. The current services must have a prompter,
// since the pointer is dereferenced unchecked.
platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

TConfigLists SystemLists() {
    TConfigLists lists;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        lists.printers.push_back(ToStation(name));
    // Collected apart from `lists`, so that a listing that fails halfway leaves lists.ports empty
    // instead of partly filled.
    std::vector<std::string> ports;
    // A malformed port map lists no port; the receiver program tells what is wrong with it.
    if (platform::ListSerialPorts(&ports).ok())
        lists.ports = std::move(ports);
    return lists;
}

// The blank entry takes index 0, so `selected` 2 shows entries[1], and -1 leaves the box without a
// selection.
void FillList(QComboBox* box, const std::vector<std::string>& entries, int selected) {
    // Without the block, clear() and the first addItem() would send index changes through the
    // slots of BindMonitoring and overwrite the entry in m_monitoring while the list is being
    // rebuilt.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QString());
    for (const std::string& e : entries)
        box->addItem(StationText(e));
    box->setCurrentIndex(selected);
}

} // namespace

// m_langue takes its packs from m_hooks, because the parameter has been moved from by then; this
// relies on m_hooks being declared before m_langue in the class. In the body, the hosted tabs come
// before the loop over the child widgets so that their edits and check boxes get the Enter filter
// too, and ConfigLangue comes last because it captions the menu and tabs built above it.
TConfiguration::TConfiguration(console::ModuleHost* host, TConfigurationHooks hooks, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TConfiguration), m_host(host), m_hooks(std::move(hooks)), m_menu(new QMenu(this)),
      m_langue(new TLangueChoix(m_hooks.packs, this)), m_work(new console::TPageWork(this)),
      m_reportCover(std::make_unique<reports::ReportCover>(*this, [this] {
          // PopupMenu() gives another menu while the report cover is up, so the host has to hear
          // of the change.
          if (m_host)
              m_host->PopupMenuChanged(this);
      })) {
    m_ui->setupUi(this);
    setObjectName("Configuration");
    setFixedSize(786, 420);
    setPalette(ui::PagePalette(kPageColour));
    setAutoFillBackground(true);
    ui::LimitEditsToStationBytes(this);
    // The tabs of the groups, cities and installers need the operator's session; without one their
    // places stay in the order, disabled.
    if (m_hooks.session) {
        // The page keeps its own share of this snapshot, so the record handed to TGroupsTab stays
        // alive after Reload() or Saved() has put another one into m_config.
        m_groupsConfig = Config();
        m_groupsTab =
            new TGroupsTab(*m_groupsConfig, m_hooks.session, [this](const std::string& path) { ShowGroupList(path); });
        m_citiesTab = new TCitiesTab;
        m_installersTab = new TInstallersTab(m_hooks.session);
        // The three tabs, the language dialog and the page's saves all use this one work object.
        m_groupsTab->SetWork(m_work);
        m_citiesTab->SetWork(m_work);
        m_installersTab->SetWork(m_work);
        HostTab(m_ui->TabGroupe, m_ui->TabGroupeNotBuiltLabel, m_groupsTab);
        HostTab(m_ui->TabVille, m_ui->TabVilleNotBuiltLabel, m_citiesTab);
        HostTab(m_ui->TabInstallateur, m_ui->TabInstallateurNotBuiltLabel, m_installersTab);
    } else {
        for (int tab : {kGroupTab, kCityTab, kInstallerTab})
            m_ui->PageConfig->setTabEnabled(tab, false);
    }
    // The seven tabs share the bar's width rather than hiding the last ones behind arrows.
    m_ui->PageConfig->setUsesScrollButtons(false);
    m_ui->PageConfig->setElideMode(Qt::ElideRight);
    QFont tabFont = m_ui->PageConfig->tabBar()->font();
    tabFont.setPixelSize(11);
    m_ui->PageConfig->tabBar()->setFont(tabFont);
    m_ui->PageConfig->tabBar()->setStyleSheet("QTabBar::tab { padding: 4px 6px; }");
    BuildMenu();
    BuildSteppers();
    BuildGrid();
    BindMonitoring();
    connect(m_langue, &TLangueChoix::Chosen, this, &TConfiguration::LanguageChosen);
    m_langue->SetWork(m_work);
    // Enter moves to the next control, except in the Internet tab's texts, the prefix and the delay.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QCheckBox*>(w))
            continue;
        // Only line edits are passed over here; a check box on the Internet tab still gets the
        // filter.
        if (w->parentWidget() && (m_ui->TabInternet->isAncestorOf(w) && qobject_cast<QLineEdit*>(w)))
            continue;
        if (w == m_ui->ModemPreDialNumber || w == m_ui->sms_delay)
            continue;
        w->installEventFilter(this);
    }
    ConfigLangue();
}

// Defaulted here and not in the header, because destroying the members needs the complete types,
// such as ReportCover, that this file includes.
TConfiguration::~TConfiguration() = default;

QColor TConfiguration::Colour() const {
    return kModuleColour;
}

// Tries the page's own snapshot, then the hook, then the company file. The result is never null,
// and callers dereference it without a check. A record read from the file here is not kept in
// m_config, so the next call reads again.
TConfigSnapshot TConfiguration::Config() const {
    if (m_config)
        return m_config;
    if (m_hooks.config)
        if (TConfigSnapshot c = m_hooks.config())
            return c;
    // The status is dropped: when the read fails, the caller gets the record as the read left it.
    auto c = std::make_shared<TCompanyConfig>();
    (void)ReadCompanyConfig(kCompanyFile, c.get());
    return c;
}

// Reads into a new record and swaps the pointer only on success. A file that cannot be read leaves
// the page on its previous snapshot, and a snapshot already handed out does not change under its
// holder.
void TConfiguration::Reload() {
    auto c = std::make_shared<TCompanyConfig>();
    if (ReadCompanyConfig(kCompanyFile, c.get()).ok())
        m_config = std::move(c);
}

// --- Building ---

void TConfiguration::BuildMenu() {
    m_menu->setObjectName("PopConfig");
    // The actions are created without text; ConfigLangue sets it, so that a change of language
    // reaches the menu as well.
    m_alarmAction = m_menu->addAction(QString());
    m_alarmAction->setObjectName("PopAlarme");
    m_alarmAction->setShortcut(QKeySequence(Qt::Key_F1));
    connect(m_alarmAction, &QAction::triggered, this, [this] {
        if (m_host)
            m_host->AlarmCommand()->trigger();
    });
    m_langueAction = m_menu->addAction(QString());
    m_langueAction->setObjectName("PopLangue");
    m_langueAction->setShortcut(QKeySequence(Qt::Key_F2));
    connect(m_langueAction, &QAction::triggered, this, [this] { OpenLanguageDialog(false /*fromButton*/); });
    // Ctrl+Down, which pops this menu up, is the main window's own key.
    m_menu->addSeparator()->setObjectName("N1");
    m_exitAction = m_menu->addAction(QString());
    m_exitAction->setObjectName("PopSortir");
    m_exitAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_exitAction, &QAction::triggered, this, &TConfiguration::ExitCommand);
    // The keys work while the page is shown alone (the main window holds the menu otherwise).
    addActions(m_menu->actions());
    // Limits the keys to the times when the focus is inside the page, so that Escape pressed
    // elsewhere in the window does not leave the module.
    for (QAction* a : m_menu->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

// The buttons change m_monitoring directly and the labels only display it. SaveMonitoring
// therefore starts from m_monitoring and does not read these values back from the widgets.
void TConfiguration::BuildSteppers() {
    struct Stepper {
        QWidget* place;
        std::function<bool(bool up)> step;
    };
    const Stepper steppers[] = {
        {m_ui->ConfigSortHour, [this](bool up) { return StepQuarterHours(&m_monitoring.supervisionInterval, up); }},
        {m_ui->ConfigBipsecond, [this](bool up) { return StepBuzzerInterval(&m_monitoring.buzzerInterval, up); }},
        {m_ui->ConfigESMinuteMinute,
         [this](bool up) { return StepQuarterHours(&m_monitoring.defaultOpenCloseDelay, up); }},
    };
    for (const Stepper& s : steppers) {
        auto* layout = new QVBoxLayout(s.place);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (bool up : {true, false}) {
            auto* b = new QToolButton(s.place);
            b->setObjectName(s.place->objectName() + (up ? "Up" : "Down"));
            b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            b->setFixedSize(16, 12);
            // A click on the arrows leaves the focus in the field where the operator was typing.
            b->setFocusPolicy(Qt::NoFocus);
            // A button held down sends clicked() repeatedly, so at the end of the range each
            // repeat is refused and beeps: with the buzzer interval at 30, another step up leaves
            // it at 30.
            b->setAutoRepeat(true);
            layout->addWidget(b);
            // `step` and `up` are captured by value because the `steppers` array is gone once this
            // method returns.
            connect(b, &QToolButton::clicked, this, [this, step = s.step, up] {
                if (!step(up))
                    Prompter().Beep();
                ShowSteppers();
            });
        }
    }
}

void TConfiguration::BuildGrid() {
    QTableWidget* grid = m_ui->ConfigServiceList;
    grid->setColumnCount(2);
    grid->setRowCount(kInvoiceItemCount);
    grid->setColumnWidth(0, 506);
    grid->setColumnWidth(1, 81);
    grid->verticalHeader()->setDefaultSectionSize(26);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The limits go by column. Six bytes are one more than the five digits of 32767, so the range
    // is still checked by SaveServiceRows.
    grid->setTabKeyNavigation(true);
    // The description to its field's bytes; the ledger number is digits.
    ui::LimitCellsToStationBytes(grid, {decltype(TInvoiceItem::Description)::kCapacity, 6});
    for (int r = 0; r < kInvoiceItemCount; ++r) {
        grid->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
        // Every cell gets an item up front, because FillServices and the Save handler use
        // grid->item() without testing for null.
        for (int c = 0; c < 2; ++c)
            grid->setItem(r, c, new QTableWidgetItem);
    }
    // Exactly the header and the ten rows, without scroll bars.
    const int frame = 2 * grid->frameWidth();
    // With a frame width of 1, `frame` is 2: the width is the row header's plus 506 + 81 + 2 =
    // 589, and the height is the column header's plus 10 * 26 + 2 = 262. The 506, 81 and 26 repeat
    // the sizes set above and have to change with them.
    grid->setFixedSize(grid->verticalHeader()->sizeHint().width() + 506 + 81 + frame,
                       grid->horizontalHeader()->sizeHint().height() + kInvoiceItemCount * 26 + frame);
}

// The lists report each selection into m_monitoring at once, as the steppers do, whereas the check
// boxes and texts are read only at Save.
void TConfiguration::BindMonitoring() {
    struct ListBinding {
        QComboBox* box;
        int* entry;
    };
    const ListBinding lists[] = {
        {m_ui->PrinterAlarme, &m_monitoring.alarmPrinter},
        {m_ui->PrinterService, &m_monitoring.workOrderPrinter},
        {m_ui->ModemDial, &m_monitoring.dialModemPort},
        {m_ui->ModemSMS, &m_monitoring.smsModemPort},
    };
    // The slots keep addresses of members of m_monitoring. They stay valid because FillMonitoring
    // assigns a new value to that object and does not replace the object itself.
    for (const ListBinding& l : lists)
        connect(l.box, &QComboBox::currentIndexChanged, this, [entry = l.entry](int index) { *entry = index; });
}

// --- Captions ---

void TConfiguration::ConfigLangue() {
    // `t` and the views in tabCaptions refer into this table, so `texts` is held until the end of
    // the method.
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    auto set = [](auto* w, std::string_view text) { w->setText(StationText(text)); };
    QTabWidget* tabs = m_ui->PageConfig;
    // Seven captions in the order of the Tab enum. The loop below runs to the tab widget's own
    // count, so the form must not have more tabs than there are captions.
    const std::string_view tabCaptions[] = {t.TxtMonitoringInformation.view(),
                                            t.TxtBillingInformation.view(),
                                            t.TxtBillingDescription.view(),
                                            t.TxtGroupManagement.view(),
                                            t.TxtAddOrModifyA.view(),
                                            t.TxtCompanyMaintenance.view(),
                                            t.TxtInternet.view()};
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabText(i, StationText(tabCaptions[i]));
    if (!m_groupsTab)
        for (int tab : {kGroupTab, kCityTab, kInstallerTab})
            tabs->setTabToolTip(tab, QString::fromUtf8(console::kNotBuiltTip));
    // The three tabs are created together or not at all, so testing one pointer covers them all.
    if (m_groupsTab) {
        m_groupsTab->Captions();
        m_citiesTab->Captions();
        m_installersTab->Captions();
    }

    // Monitoring.
    set(m_ui->ConfigCentralSortLabel, t.TxtIntervalTimeToOpening.view());
    set(m_ui->ConfigCentralBipLabel, t.TxtIntervalTimeToLine.view());
    set(m_ui->ConfigCentralDelaiLabel, t.TxtDefaultOpeningClosingDelay.view());
    set(m_ui->ConfigCentralAutoSort, t.TxtAutomaticOpeningClosingSort.view());
    set(m_ui->ConfigCentralRetardIn, t.TxtDisplayLateOpeningDectection.view());
    set(m_ui->ConfigCentralFastSaveEvt, t.TxtFastSaveEvent.view());
    set(m_ui->ConfigCentralSavePriorite, t.TxtAutomaticSaveEventIf.view());
    set(m_ui->ConfigCentralSaveAll, t.TxtAutomaticSaveOfAll.view());
    set(m_ui->ConfigCentralSaveInvalid, t.TxtAutomaticSaveEventOf.view());
    set(m_ui->PrinterAlarmeLabel, t.TxtAlarmMonitoringPrinter.view());
    set(m_ui->PrinterServiceLabel, t.TxtWorkOrderPrinter.view());
    set(m_ui->ModemDialLabel, t.TxtAutomaticDialModemPort.view());
    set(m_ui->smsPort, t.TxtSMSModemPort);
    set(m_ui->smsdelay, t.TxtDelay2.view());
    set(m_ui->ModemPreDialNumberLabel, t.TxtPhoneNumberPrefix);
    set(m_ui->Language, t.TxtLanguage.view());
    m_ui->Language->setToolTip(StationText(t.TxtLanguage.view()));
    for (QPushButton* save : {m_ui->ConfigCentralSaveButton, m_ui->ConfigBillingSaveButton,
                              m_ui->ConfigServiceSaveButton, m_ui->InternetSaveButton})
        set(save, t.TxtSave.view());

    // Billing.
    set(m_ui->ConfigBillingNameLabel, t.TxtCompanyName.view());
    set(m_ui->ConfigBillingInstallationLabel, t.TxtInstallationName.view());
    set(m_ui->ConfigBillingAdresseLabel, t.TxtAddress3.view());
    set(m_ui->ConfigBillingVilleLabel, t.TxtCityStateProvince3.view());
    set(m_ui->ConfigBillingZipLabel, t.TxtZipCodePostalCode3.view());
    set(m_ui->ConfigBillingTel1Label, t.TxtPhoneNumber.view());
    set(m_ui->ConfigBillingTel2Label, t.TxtPhoneNumber2.view());
    set(m_ui->ConfigBillingPrintCie, t.TxtPrintCompanyName.view());
    set(m_ui->Currency, t.TxtCurrency.view());
    set(m_ui->ConfigBillingT2OnT1, t.TxtTaxOnTax.view());
    set(m_ui->ConfigBillingInvoiceNb, t.TxtInvoiceNumber.view());
    set(m_ui->ConfigBillingTaxe1Label, t.TxtTax.view());
    set(m_ui->ConfigBillingTaxe2Label, t.TxtTax2.view());
    set(m_ui->ConfigBillingTaxe1NbLabel, t.TxtTaxNumber.view());
    set(m_ui->ConfigBillingTaxe2NbLabel, t.TxtTaxNumber2.view());

    // Service items.
    m_ui->ConfigServiceList->setHorizontalHeaderLabels(
        {StationText(t.TxtServiceDescription.view()), StationText(t.TxtGL.view())});

    // Internet.
    m_ui->GroupServer->setTitle(StationText(t.TxtServer.view()));
    set(m_ui->ConfigCentralServeurSmptLabel, t.TxtOutgoingServerSMTP.view());
    set(m_ui->ConfigCentralCourrielLabel, t.TxtEMailAddress.view());
    set(m_ui->Label_userid, t.TxtAccount.view());
    set(m_ui->Label_pass, t.TxtPassword.str() + ":");
    m_ui->GroupMessageRapport->setTitle(StationText(t.TxtReportMessage.view()));
    set(m_ui->MessageReportSubjectLabel, t.TxtSubject.view());
    set(m_ui->MessageReportHeaderLabel, t.TxtHeader.view());
    set(m_ui->MessageReportFooterLabel, t.TxtFooter.view());
    m_ui->GroupEventMessage->setTitle(StationText(t.TxtEventMessage.view()));
    set(m_ui->MessageEventSubjectLabel, t.TxtSubject.view());
    set(m_ui->MessageEventHeaderLabel, t.TxtHeader.view());
    set(m_ui->MessageEventFooterLabel, t.TxtFooter.view());
    set(m_ui->Label_sms_priority, t.TxtPriority.view());

    // The menu.
    m_alarmAction->setText(StationText(t.TxtMonitoring.view()));
    m_langueAction->setText(StationText(t.TxtLanguage.view()));
    m_exitAction->setText(StationText(t.TxtExit3.view()));
}

// --- Opening and filling ---

void TConfiguration::Opened() {
    // While the page is open, another call returns here and keeps what the operator has typed;
    // ExitCommand clears the flag.
    if (m_pageShown)
        return;
    // Config() would return the old snapshot if it were still set. Emptying it first lets the
    // hook's record in as the base, and Reload() then puts the file's record over it if that can
    // be read.
    m_config.reset();
    m_config = Config();
    Reload();
    ConfigLangue();
    {
        // Keeps on_PageConfig_currentChanged from running, which would move the focus; the
        // monitoring tab is filled directly below.
        const QSignalBlocker block(m_ui->PageConfig);
        m_ui->PageConfig->setCurrentIndex(kMonitoringTab);
    }
    FillMonitoring();
    m_pageShown = true;
    m_ui->ConfigCentralAutoSort->setFocus();
}

// The printer and port lists are loaded first, because FillMonitoringTab turns the stored printers
// and ports into positions in them. SaveMonitoring passes the same m_lists, so a position still
// means the same printer or port at Save, even if the system's printers have changed in between.
void TConfiguration::FillMonitoring() {
    m_lists = m_hooks.lists ? m_hooks.lists() : SystemLists();
    // Starts from a default record, so that nothing of an earlier fill remains if the read below
    // brings nothing.
    m_settings = TStationSettings{};
    ReadStationSettings(&m_settings);
    m_filling = true;
    m_monitoring = FillMonitoringTab(*Config(), m_settings, m_lists);
    // A reference, not a copy: a signal that wrote into m_monitoring during the fill would change
    // the values still to be shown. FillList blocks its box for this reason.
    const TMonitoringTab& t = m_monitoring;
    m_ui->ConfigCentralAutoSort->setChecked(t.autoLateCheck);
    m_ui->ConfigCentralRetardIn->setChecked(t.showLateOpening);
    m_ui->ConfigCentralFastSaveEvt->setChecked(t.fastSaveEvent);
    m_ui->ConfigCentralSavePriorite->setChecked(t.autoSaveSamePriority);
    m_ui->ConfigCentralSaveAll->setChecked(t.autoSaveAllEvents);
    m_ui->ConfigCentralSaveInvalid->setChecked(t.autoSaveInvalidAccount);
    ShowSteppers();
    FillList(m_ui->ModemDial, m_lists.ports, t.dialModemPort);
    FillList(m_ui->ModemSMS, m_lists.ports, t.smsModemPort);
    FillList(m_ui->PrinterAlarme, m_lists.printers, t.alarmPrinter);
    FillList(m_ui->PrinterService, m_lists.printers, t.workOrderPrinter);
    m_ui->ModemPreDialNumber->setText(StationText(t.dialPrefix));
    m_ui->sms_delay->setText(StationText(t.smsDelay));
    const std::pair<QLineEdit*, const std::string*> texts[] = {
        {m_ui->ConfigCentralSMPT, &t.smtpServer},
        {m_ui->configCentralCourriel, &t.stationEmail},
        {m_ui->Edit_userid, &t.smtpUser},
        {m_ui->Edit_pass, &t.smtpPassword},
        {m_ui->ReportMessageSubject, &t.reportSubject},
        {m_ui->ReportMessageHeader1, &t.reportHeader1},
        {m_ui->ReportMessageHeader2, &t.reportHeader2},
        {m_ui->ReportMessageFooter, &t.reportFooter},
        {m_ui->EventMessageSubject, &t.eventSubject},
        {m_ui->EventMessageHeader1, &t.eventHeader1},
        {m_ui->EventMessageHeader2, &t.eventHeader2},
        {m_ui->EventMessageFooter, &t.eventFooter},
    };
    for (const auto& [edit, text] : texts)
        edit->setText(StationText(*text));
    // The first box's object name has a capital P and the others do not, and findChild compares
    // case. All nine names must exist in the form, since the result is used unchecked.
    for (int n = 1; n <= 9; ++n)
        findChild<QCheckBox*>(n == 1 ? QString("Priority1") : QString("priority%1").arg(n))
            ->setChecked(t.priorities[static_cast<size_t>(n) - 1]);
    // Taken once the fill is complete, so that a stepper or list moved from here on differs from
    // it and counts as the operator's change.
    m_monitoringFilled = m_monitoring;
    m_filling = false;
}

// Two of the values are hhmm numbers, where 2345 means 23:45 and not a count of minutes, so they
// go through FormatHHMM; the buzzer interval is plain seconds.
void TConfiguration::ShowSteppers() {
    m_ui->ConfigIntervalleSort->setText(StationText(FormatHHMM(m_monitoring.supervisionInterval)));
    m_ui->ConfigIntervalleBip->setText(QString::number(m_monitoring.buzzerInterval));
    m_ui->ConfigESDefaut->setText(StationText(FormatHHMM(m_monitoring.defaultOpenCloseDelay)));
}

void TConfiguration::FillBilling() {
    const TBillingTab t = FillBillingTab(*Config());
    // Keeps the texts in the form in which they are shown, such as a rate with its two decimals,
    // because SaveBilling gives back texts to be compared with them.
    m_billingFilled = t;
    m_ui->ConfigBillingCieNom->setText(StationText(t.companyName));
    m_ui->ConfigBillingInstallation->setText(StationText(t.installationName));
    m_ui->ConfigBillingCieAdd->setText(StationText(t.companyAddress));
    m_ui->ConfigBillingCieVille->setText(StationText(t.companyCity));
    m_ui->ConfigBillingCieZip->setText(StationText(t.companyZip));
    m_ui->ConfigBillingCieTel1->setText(StationText(t.companyPhone1));
    m_ui->ConfigBillingCieTel2->setText(StationText(t.companyPhone2));
    m_ui->ConfigBillingPrintCie->setChecked(t.printCompanyName);
    m_ui->ConfigBillingT2OnT1->setChecked(t.tax2OnTax1);
    m_ui->Edit_currency->setText(StationText(t.currency));
    m_ui->ConfigBillingNoInvoice->setText(StationText(t.invoiceNumber));
    // SaveBilling reads this state back with isEnabled(), so the widget itself carries whether the
    // number may be saved.
    m_ui->ConfigBillingNoInvoice->setEnabled(t.invoiceNumberEnabled);
    m_ui->ConfigBillingTax1->setText(StationText(t.tax1Percent));
    m_ui->ConfigBillingTax2->setText(StationText(t.tax2Percent));
    m_ui->ConfigBillingT1Nb->setText(StationText(t.tax1Number));
    m_ui->ConfigBillingT2Nb->setText(StationText(t.tax2Number));
}

void TConfiguration::FillServices() {
    TInvoiceItems items;
    ReadInvoiceItems(items);
    const TServiceRows rows = FillServiceRows(items);
    // The baseline is replaced together with the cells: rows typed but not saved are lost on a
    // refill and cannot count as changes later.
    m_servicesFilled = rows;
    QTableWidget* grid = m_ui->ConfigServiceList;
    for (int r = 0; r < kInvoiceItemCount; ++r) {
        grid->item(r, 0)->setText(StationText(rows[static_cast<size_t>(r)].description));
        grid->item(r, 1)->setText(StationText(rows[static_cast<size_t>(r)].gl));
    }
}

// Qt connects this slot by its name in setupUi, so renaming it or the PageConfig widget breaks the
// connection. The billing and service tabs are filled again at each visit, which drops unsaved
// entries there; the monitoring and Internet tabs are not, so their entries survive a look at
// another tab.
void TConfiguration::on_PageConfig_currentChanged(int index) {
    if (index == kBillingTab) {
        Reload(); // the counter as printing moved it
        FillBilling();
    } else if (index == kServiceTab)
        FillServices();
    else if (index == kGroupTab && m_groupsTab)
        m_groupsTab->ShowTab();
    else if (index == kCityTab && m_citiesTab)
        m_citiesTab->ShowTab();
    else if (index == kInstallerTab && m_installersTab)
        m_installersTab->ShowTab();
    FocusTab(index);
}

void TConfiguration::FocusTab(int index) {
    // A click on a tab leaves the keys with the bar or a field of the tab left: what the operator
    // typed first went nowhere.
    QWidget* first = nullptr;
    switch (index) {
    case kMonitoringTab:
        first = m_ui->ConfigCentralAutoSort;
        break;
    case kBillingTab:
        first = m_ui->ConfigBillingCieNom;
        break;
    case kServiceTab:
        // Without a current cell the grid would have the focus but no cell for the keys to act on.
        // A cell chosen earlier is kept.
        if (m_ui->ConfigServiceList->currentRow() < 0)
            m_ui->ConfigServiceList->setCurrentCell(0, 0);
        first = m_ui->ConfigServiceList;
        break;
    case kGroupTab:
        first = m_groupsTab ? m_groupsTab->list() : nullptr;
        break;
    case kCityTab:
        first = m_citiesTab ? m_citiesTab->list() : nullptr;
        break;
    case kInstallerTab:
        first = m_installersTab ? m_installersTab->list() : nullptr;
        break;
    case kInternetTab:
        first = m_ui->ConfigCentralSMPT;
        break;
    }
    // `first` is null for the group, city and installer tabs when they were not built; the focus
    // then stays where it is.
    if (first && first->isEnabled())
        first->setFocus(Qt::TabFocusReason);
}

void TConfiguration::HostTab(QWidget* place, QLabel* note, QWidget* tab) {
    // Scrolled: the tabs are taller than the page leaves them.
    note->hide();
    auto* scroll = new QScrollArea(place);
    scroll->setObjectName(place->objectName() + "Scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the tab and is itself a child of `place`. This is what
    // ties tabs created without a parent to the page's lifetime.
    scroll->setWidget(tab);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

// --- Saves ---

void TConfiguration::on_ConfigCentralSaveButton_clicked() {
    SaveMonitoring();
}

void TConfiguration::on_InternetSaveButton_clicked() {
    SaveMonitoring();
}

// Starts from m_monitoring, which already holds the steppers and list entries, and overwrites the
// rest from the widgets. The copy `t` is what gets saved: a refusal changes neither m_monitoring
// nor the baseline, so the next attempt is compared with the same filled values.
void TConfiguration::SaveMonitoring() {
    TMonitoringTab t = m_monitoring;
    t.autoLateCheck = m_ui->ConfigCentralAutoSort->isChecked();
    t.showLateOpening = m_ui->ConfigCentralRetardIn->isChecked();
    t.fastSaveEvent = m_ui->ConfigCentralFastSaveEvt->isChecked();
    t.autoSaveSamePriority = m_ui->ConfigCentralSavePriorite->isChecked();
    t.autoSaveAllEvents = m_ui->ConfigCentralSaveAll->isChecked();
    t.autoSaveInvalidAccount = m_ui->ConfigCentralSaveInvalid->isChecked();
    t.smsDelay = ToStation(m_ui->sms_delay->text());
    t.dialPrefix = ToStation(m_ui->ModemPreDialNumber->text());
    t.smtpServer = ToStation(m_ui->ConfigCentralSMPT->text());
    t.stationEmail = ToStation(m_ui->configCentralCourriel->text());
    t.smtpUser = ToStation(m_ui->Edit_userid->text());
    t.smtpPassword = ToStation(m_ui->Edit_pass->text());
    t.reportSubject = ToStation(m_ui->ReportMessageSubject->text());
    t.reportHeader1 = ToStation(m_ui->ReportMessageHeader1->text());
    t.reportHeader2 = ToStation(m_ui->ReportMessageHeader2->text());
    t.reportFooter = ToStation(m_ui->ReportMessageFooter->text());
    t.eventSubject = ToStation(m_ui->EventMessageSubject->text());
    t.eventHeader1 = ToStation(m_ui->EventMessageHeader1->text());
    t.eventHeader2 = ToStation(m_ui->EventMessageHeader2->text());
    t.eventFooter = ToStation(m_ui->EventMessageFooter->text());
    for (int n = 1; n <= 9; ++n)
        t.priorities[static_cast<size_t>(n) - 1] =
            findChild<QCheckBox*>(n == 1 ? QString("Priority1") : QString("priority%1").arg(n))->isChecked();
    // The company file may be held at another station: the save waits for it off the window's thread.
    m_work->Start(ToStation(m_ui->ConfigCentralSaveButton->text()),
                  [filled = m_monitoringFilled, t, lists = m_lists, settings = m_settings, langue = CurrentLangue(),
                   this](console::TWorkControl&) -> console::TPageWork::Finish {
                      // This part runs while the window goes on, so it uses only the captured
                      // copies and touches no widget. The step it returns does touch them, and
                      // takes the status and `saved` by value because these locals are gone by
                      // then.
                      TMonitoringSaved saved;
                      const Status s =
                          SaveMonitoringTab(filled, t, lists, settings, *langue, TConfigBusy::Wait, &saved);
                      return [this, s, saved] {
                          // A conflict was saved all the same but for the fields it names.
                          if (!Concluded(s, saved.refusal) && !saved.refusal.conflict)
                              return;
                          // Must precede FillMonitoring, which reads Config(): the other way
                          // round, the page would be filled from the record as it was before the
                          // save and would take that as its new baseline.
                          Saved(saved.config);
                          // The page shows what the files hold now.
                          FillMonitoring();
                      };
                  });
}

void TConfiguration::on_ConfigBillingSaveButton_clicked() {
    SaveBilling();
}

// Unlike the monitoring tab there is no live copy to start from, so every field is read from its
// widget. The baseline is the one of the last FillBilling.
void TConfiguration::SaveBilling() {
    TBillingTab t;
    t.companyName = ToStation(m_ui->ConfigBillingCieNom->text());
    t.installationName = ToStation(m_ui->ConfigBillingInstallation->text());
    t.companyAddress = ToStation(m_ui->ConfigBillingCieAdd->text());
    t.companyCity = ToStation(m_ui->ConfigBillingCieVille->text());
    t.companyZip = ToStation(m_ui->ConfigBillingCieZip->text());
    t.companyPhone1 = ToStation(m_ui->ConfigBillingCieTel1->text());
    t.companyPhone2 = ToStation(m_ui->ConfigBillingCieTel2->text());
    t.printCompanyName = m_ui->ConfigBillingPrintCie->isChecked();
    t.tax2OnTax1 = m_ui->ConfigBillingT2OnT1->isChecked();
    t.currency = ToStation(m_ui->Edit_currency->text());
    t.invoiceNumber = ToStation(m_ui->ConfigBillingNoInvoice->text());
    // Passed along so that SaveBillingTab can leave a disabled invoice number alone, as the
    // printing counter may have moved on since the fill.
    t.invoiceNumberEnabled = m_ui->ConfigBillingNoInvoice->isEnabled();
    t.tax1Percent = ToStation(m_ui->ConfigBillingTax1->text());
    t.tax2Percent = ToStation(m_ui->ConfigBillingTax2->text());
    t.tax1Number = ToStation(m_ui->ConfigBillingT1Nb->text());
    t.tax2Number = ToStation(m_ui->ConfigBillingT2Nb->text());
    m_work->Start(ToStation(m_ui->ConfigBillingSaveButton->text()),
                  [filled = m_billingFilled, t, langue = CurrentLangue(),
                   this](console::TWorkControl&) -> console::TPageWork::Finish {
                      TBillingSaved saved;
                      const Status s = SaveBillingTab(filled, t, *langue, TConfigBusy::Wait, &saved);
                      // After a plain refusal this step stops early and leaves the typed texts for
                      // correction. After a save or a conflict it goes on to refill, and a field
                      // in conflict then shows the other station's value.
                      return [this, s, saved] {
                          if (!Concluded(s, saved.refusal) && !saved.refusal.conflict)
                              return;
                          Saved(saved.config);
                          // The page shows what was stored ("$" for an empty currency, the counter as
                          // printing moved it).
                          FillBilling();
                      };
                  });
}

void TConfiguration::on_ConfigServiceSaveButton_clicked() {
    QTableWidget* grid = m_ui->ConfigServiceList;
    TServiceRows rows;
    // The row index is the item's position in INVOICE.DAC's list, and empty rows are passed along
    // too, so that clearing a description or a number counts as a change.
    for (int r = 0; r < kInvoiceItemCount; ++r) {
        rows[static_cast<size_t>(r)].description = ToStation(grid->item(r, 0)->text());
        rows[static_cast<size_t>(r)].gl = ToStation(grid->item(r, 1)->text());
    }
    // INVOICE.DAC may be held at another station.
    m_work->Start(ToStation(m_ui->ConfigServiceSaveButton->text()),
                  [filled = m_servicesFilled, rows, langue = CurrentLangue(),
                   this](console::TWorkControl&) -> console::TPageWork::Finish {
                      TServiceRowsSaved saved;
                      const Status s = SaveServiceRows(filled, rows, *langue, &saved);
                      // Only the grid is refilled. The items are not part of the company record,
                      // so neither m_config nor the `saved` hook is involved.
                      return [this, s, refusal = saved.refusal] {
                          if (Concluded(s, refusal) || refusal.conflict)
                              FillServices();
                      };
                  });
}

// True when the save was made; a refusal is shown, a save given up (Cancel) is not.
bool TConfiguration::Concluded(const Status& s, const TConfigRefusal& refusal) {
    if (s.ok())
        return true;
    if (!s.IsBusy())
        Refused(s, refusal);
    // A conflict ends here as well, although part of it was written; the save handlers therefore
    // test refusal.conflict beside this result.
    return false;
}

// Shows the message, then takes the operator to the refused control. Only the SMS delay and the
// password name a tab, because the monitoring and Internet tabs share one save: Save on the
// Internet tab can be refused for the delay on the monitoring tab.
void TConfiguration::Refused(const Status& status, const TConfigRefusal& refusal) {
    Prompter().Beep();
    Prompter().Show(status.message());
    QWidget* focus = nullptr;
    int tab = -1;
    switch (refusal.control) {
    case TConfigControl::SmsDelay:
        focus = m_ui->sms_delay;
        tab = kMonitoringTab;
        break;
    case TConfigControl::SmtpPassword:
        focus = m_ui->Edit_pass;
        tab = kInternetTab;
        break;
    case TConfigControl::InvoiceNumber:
        focus = m_ui->ConfigBillingNoInvoice;
        break;
    case TConfigControl::Tax1Percent:
        focus = m_ui->ConfigBillingTax1;
        break;
    case TConfigControl::Tax2Percent:
        focus = m_ui->ConfigBillingTax2;
        break;
    case TConfigControl::ServiceGlNumber:
        // refusal.row counts from 1 and the grid from 0, so row 3 selects grid row 2; column 1 is
        // the G/L number.
        m_ui->ConfigServiceList->setCurrentCell(refusal.row - 1, 1);
        focus = m_ui->ConfigServiceList;
        break;
    case TConfigControl::None:
        break;
    }
    if (tab >= 0 && m_ui->PageConfig->currentIndex() != tab) {
        // The blocked signal keeps FocusTab from choosing the tab's first field. The tab is
        // switched before the focus is set because a control on a hidden page cannot receive the
        // keys.
        const QSignalBlocker block(m_ui->PageConfig);
        m_ui->PageConfig->setCurrentIndex(tab);
    }
    if (focus)
        focus->setFocus();
}

// Puts a new snapshot in place instead of changing the old one, which others may still hold. It is
// set before the hook runs, so that a call back into Config() from there already sees the saved
// record.
void TConfiguration::Saved(const TCompanyConfig& saved) {
    m_config = std::make_shared<const TCompanyConfig>(saved);
    if (m_hooks.saved)
        m_hooks.saved(saved);
}

// --- Language ---

void TConfiguration::on_Language_clicked() {
    OpenLanguageDialog(true /*fromButton*/);
}

void TConfiguration::OpenLanguageDialog(bool fromButton) {
    // The way of opening matters for code 35 alone: LangueChoiceFor keeps the last selection from
    // the menu and shows English from the button.
    m_langue->Choose(Config()->LanguageCode, fromButton ? TLangueOpening::LanguageButton : TLangueOpening::MenuItem);
}

void TConfiguration::LanguageChosen(const TLangueApplied& applied, const TCompanyConfig& saved) {
    // Sets the snapshot here without going through Saved(), so a language change calls the
    // languageChanged hook and not the `saved` one.
    m_config = std::make_shared<const TCompanyConfig>(saved);
    // The applied code is looked up again to get its caption for the notice; the codes in the
    // table are distinct, so at most one notice appears.
    if (applied.fellBack)
        for (const TLangueChoice& c : LangueChoices())
            if (c.code == applied.code)
                Prompter().Show(FallbackNotice(c));
    // Captioned before they are fitted: captions set after the fit were measured in the previous
    // language (cut in a longer one, kept small in a shorter one).
    ConfigLangue();
    if (m_hooks.languageChanged)
        m_hooks.languageChanged();
    ui::FitCaptions(this);
}

// Lets a language switch made outside this page reach its captions. ConfigLangue only sets texts
// from the current table, so running it again after LanguageChosen does no harm.
void TConfiguration::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ConfigLangue();
    QWidget::changeEvent(event);
}

// --- Leaving and keys ---

QMenu* TConfiguration::PopupMenu() {
    // While the group list covers the page, the host gets the viewer's menu in place of the page's
    // own.
    return m_reportCover->covering() ? m_reportCover->menu() : m_menu;
}

void TConfiguration::ShowGroupList(const std::string& path) {
    // A hook that is not set and one that returns null are treated alike: the operator is told the
    // path of the written list.
    reports::TKvEditor* viewer = m_hooks.reportViewer ? m_hooks.reportViewer() : nullptr;
    if (!viewer) {
        Prompter().Show("The group list is written to " + path + ", but this program has no report viewer to show it.");
        return;
    }
    if (const Status s = m_reportCover->Show(viewer, path, 11, false /*bold*/); !s.ok())
        Prompter().Show(s.message());
}

// Clearing m_pageShown makes the next Opened() read the records again and drop unsaved entries.
// This is done before LeaveModule(), so that the page is already closed for its own part when the
// host takes over.
void TConfiguration::ExitCommand() {
    m_reportCover->Close();
    m_pageShown = false;
    if (m_host)
        m_host->LeaveModule();
}

void TConfiguration::hideEvent(QHideEvent* event) {
    // Another module or the alarm screen takes the place: the group list's viewer goes with the page.
    if (!event->spontaneous()) {
        // A save under way goes on: the page's work tells when it is done.
        m_reportCover->Close();
    }
    QWidget::hideEvent(event);
}

bool TConfiguration::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Does what Tab would do. Returning true uses up the key, so the edit or check box
            // does not act on Enter as well.
            focusNextPrevChild(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Hooks the caller left empty are taken from the module context. The page keeps a pointer to the
// context's session, which therefore has to outlive it, and since that pointer is set here, a page
// registered this way builds the group, city and installer tabs.
void RegisterConfigurationModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                                 TConfigurationHooks hooks) {
    if (!hooks.config)
        hooks.config = context.config;
    if (!hooks.session)
        hooks.session = &context.session;
    registry.AddModulePage(ModuleCode::Configuration,
                           new TConfiguration(&context.host, std::move(hooks), context.parent));
}

} // namespace korv::admin
