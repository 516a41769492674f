/*
 * Lets the operator choose accounts and groups, then prints invoices or writes one of four list
 * reports. The print buttons meet in PrintSelectedBilling, which reads the selection and starts
 * the run through m_work, away from the window's thread. Each run returns a closure that brings
 * its result back to the page, so the widgets are touched there and not in the run itself.
 * ShowWait swaps the page for the wait panel and sets m_running, which refuses a second run and
 * the designer; m_cancelled carries a confirmed Cancel to the report's hand-over. Build makes the
 * controls without captions, and SetUp fills them when the page opens.
 */
#include "Facturation.h"

#include "InvoiceGenerator.h"
#include "InvoiceRenderer.h"
#include "history/ReportContext.h"
#include "platform/Paths.h"
#include "reports/billing/InvoiceLayout.h"
#include "store/accounts/Groups.h"
#include "ui/AfterAlarmScreen.h"
#include "ui/PagePalette.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korv::forms {

namespace {

const QColor kBillingColour(0, 128, 0);

QString Q(std::string_view bytes) {
    return ui::StationText(bytes);
}

// Sizes are in pixels, so the text doesn't grow with the screen's dots per inch. The Monospace
// hint lets Qt pick another fixed-width font where the named one isn't installed.
QFont SizedFont(int pixels, bool bold = false, bool fixed = false) {
    QFont f(fixed ? QStringLiteral("Courier New") : QStringLiteral("Arial"));
    if (fixed)
        f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

// The alarm-screen test looks in m_hooks each time it is called, so hooks given later through
// SetHooks still count; without that hook the alarm screen is taken as not visible. The host may
// be null, and the methods below test it before use.
TFacturation::TFacturation(const Session& session, TextSource texts, platform::Prompter& prompter,
                           console::ModuleHost* host, TBillingPageHooks hooks, QWidget* parent)
    : QWidget(parent), m_session(session), m_texts(std::move(texts)), m_prompter(prompter), m_host(host),
      m_hooks(std::move(hooks)), m_menu(new QMenu(this)), m_work(new console::TPageWork(this)),
      m_afterAlarm(new ui::TAfterAlarmScreen(
          this, [this] { return m_hooks.alarmScreenVisible && m_hooks.alarmScreenVisible(); })) {
    setObjectName(QStringLiteral("Facturation"));
    setPalette(ui::PagePalette(kBillingColour));
    setAutoFillBackground(true);
    setFont(SizedFont(13));
    resize(786, 420);
    Build();
    BuildMenu();
}

TFacturation::~TFacturation() = default;

// ShowDesigner sets m_designerShown after testing m_designer. This method and PopupMenu rely on
// that order, since neither tests the pointer again.
QWidget* TFacturation::FrontWidget() {
    return m_designerShown ? static_cast<QWidget*>(m_designer) : this;
}

QMenu* TFacturation::PopupMenu() {
    return m_designerShown ? m_designer->PopupMenu() : m_menu;
}

void TFacturation::SetDesigner(TInvoiceGeneratorForm* designer) {
    m_designer = designer;
    if (!designer)
        return;
    // Works on a copy of the designer's present hooks and adds one to it, so hooks set earlier,
    // such as the one opening the logo window, are kept.
    TInvoiceDesignerHooks hooks = designer->hooks();
    hooks.closed = [this] {
        // Cleared before the host is told, because PopupMenu answers by this flag: a host asking
        // during PopupMenuChanged must already get the page's own menu.
        m_designerShown = false;
        if (m_host)
            m_host->PopupMenuChanged(this);
        show();
    };
    designer->SetHooks(std::move(hooks));
}

// Does nothing without a designer or while a run is on. As on closing, the flag changes before
// PopupMenuChanged, so PopupMenu already gives the designer's menu.
void TFacturation::ShowDesigner() {
    if (!m_designer || m_running)
        return;
    m_designerShown = true;
    m_designer->show();
    if (m_host)
        m_host->PopupMenuChanged(this);
    m_designer->setFocus();
}

QColor TFacturation::Colour() const {
    return kBillingColour;
}

// SetUp without force leaves a page that is still marked as shown as it was, with the selection
// typed so far. After Exit the mark is gone and the page starts blank.
void TFacturation::Opened() {
    SetUp();
}

// --- Building ---

void TFacturation::Build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 9, 7, 8);
    // The wait panel and the main widget share the outer layout, and ShowWait shows one while
    // hiding the other.
    BuildWaitPanel(outer);

    m_main = new QWidget(this);
    m_main->setObjectName(QStringLiteral("FacturationMain"));
    outer->addWidget(m_main);
    auto* mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(4, 4, 4, 4);

    BuildTabs(mainLayout);
    BuildSelectionPanel(mainLayout);
    BuildInvoicePanel(mainLayout);

    // Comes after the three panels are built, since the pointers in this list are set there. A new
    // input field must be added here if Enter is to move on from it as well.
    for (QWidget* w : std::initializer_list<QWidget*>{m_from, m_to, m_groups[0], m_groups[1], m_groups[2], m_groups[3],
                                                      m_groups[4], m_exclude, m_indexation, m_exportation,
                                                      m_description, m_message1, m_message2, m_billingPrint})
        w->installEventFilter(this);
    ui::LimitEditsToStationBytes(this);
}

// The panel shown instead of the page while a report is made, with its Cancel.
void TFacturation::BuildWaitPanel(QVBoxLayout* outer) {
    m_wait = new QWidget(this);
    m_wait->setObjectName(QStringLiteral("WaitPanel"));
    auto* waitLayout = new QVBoxLayout(m_wait);
    m_waitMoment = new QLabel(m_wait);
    m_waitMoment->setObjectName(QStringLiteral("PrintUnInstantLabel"));
    m_waitMoment->setFont(SizedFont(30));
    m_waitMoment->setAlignment(Qt::AlignCenter);
    m_waitSearching = new QLabel(m_wait);
    m_waitSearching->setObjectName(QStringLiteral("PrintChargementLabel"));
    m_waitSearching->setFont(SizedFont(30, true));
    m_waitSearching->setAlignment(Qt::AlignCenter);
    m_cancelPrint = new QPushButton(m_wait);
    m_cancelPrint->setObjectName(QStringLiteral("CancelPrintButton"));
    waitLayout->addStretch();
    waitLayout->addWidget(m_waitMoment);
    waitLayout->addWidget(m_waitSearching);
    waitLayout->addWidget(m_cancelPrint, 0, Qt::AlignCenter);
    waitLayout->addStretch();
    m_wait->hide();
    outer->addWidget(m_wait);
    connect(m_cancelPrint, &QPushButton::clicked, this, &TFacturation::AskCancel);
}

// One tab a report, each with its print button.
void TFacturation::BuildTabs(QVBoxLayout* mainLayout) {
    m_tabs = new QTabWidget(m_main);
    m_tabs->setObjectName(QStringLiteral("PageFacture"));
    // Keeps the tab bar out of the focus chain, so Tab, and Enter through focusNextChild, go from
    // field to field without stopping on it.
    m_tabs->setFocusPolicy(Qt::NoFocus);
    // The three arrays, the button connections below and the captions in Caption share one index,
    // so a tab can't be moved in one place alone. Index 1 is the invoice tab, which the tab
    // handler tests by number.
    static const char* const kTabNames[] = {"TabEtiquette", "TabFacture", "TabSommaire", "TabAllVersement",
                                            "TabLastVersement"};
    static const char* const kButtonNames[] = {"EtiquettePrintButton", "BillingPrintButton", "SommairePrintButton",
                                               "AllPaymentPrintButton", "LastPaymentPrintButton"};
    static const char* const kHints[] = {"F2", "F3", "F4", "F5", "F5"};
    for (int i = 0; i < 5; ++i) {
        auto* tab = new QWidget(m_tabs);
        tab->setObjectName(QLatin1String(kTabNames[i]));
        auto* row = new QHBoxLayout(tab);
        row->addStretch();
        m_tabPrint[i] = new QPushButton(tab);
        m_tabPrint[i]->setObjectName(QLatin1String(kButtonNames[i]));
        m_tabPrint[i]->setToolTip(QLatin1String(kHints[i]));
        row->addWidget(m_tabPrint[i]);
        m_tabs->addTab(tab, QString());
    }
    m_tabs->setMaximumHeight(80);
    mainLayout->addWidget(m_tabs);
    // Connected after the tabs are added: adding the first tab already emits currentChanged, and
    // m_info and m_billing don't exist at that point. Leaving the invoice tab brings the selection
    // back in place of the invoice options. Arriving at it changes nothing, because the options
    // open by its button.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index != 1) {
            m_info->show();
            m_billing->hide();
        }
    });
    // The number is the point size, which travels unchanged through ReportWritten and HandOver to
    // the viewer: 9 for the labels, 7 for the three lists.
    connect(m_tabPrint[0], &QPushButton::clicked, this,
            [this] { PrintSelectedBilling(BillingMode::AddressLabels, 9); });
    // The one tab button that prints nothing yet: it opens the options panel, whose own print
    // button starts the run.
    connect(m_tabPrint[1], &QPushButton::clicked, this, &TFacturation::OpenBillingPanel);
    connect(m_tabPrint[2], &QPushButton::clicked, this, [this] { PrintSelectedBilling(BillingMode::Summary, 7); });
    connect(m_tabPrint[3], &QPushButton::clicked, this, [this] { PrintSelectedBilling(BillingMode::AllPayments, 7); });
    connect(m_tabPrint[4], &QPushButton::clicked, this, [this] { PrintSelectedBilling(BillingMode::LastPayments, 7); });
}

// The selection: the accounts from and to, the groups and the group left out.
void TFacturation::BuildSelectionPanel(QVBoxLayout* mainLayout) {
    m_info = new QWidget(m_main);
    m_info->setObjectName(QStringLiteral("FactInfoPanel"));
    auto* grid = new QGridLayout(m_info);
    m_clientLabel = new QLabel(m_info);
    m_clientLabel->setObjectName(QStringLiteral("FactClient"));
    m_fromLabel = new QLabel(m_info);
    m_fromLabel->setObjectName(QStringLiteral("FactCliDe"));
    m_toLabel = new QLabel(m_info);
    m_toLabel->setObjectName(QStringLiteral("FactCliA"));
    m_from = new QLineEdit(m_info);
    m_from->setObjectName(QStringLiteral("FactClientDe"));
    m_from->setMaxLength(10);
    m_to = new QLineEdit(m_info);
    m_to->setObjectName(QStringLiteral("FactClientA"));
    m_to->setMaxLength(10);
    grid->addWidget(m_clientLabel, 0, 0);
    grid->addWidget(m_fromLabel, 0, 1, Qt::AlignRight);
    grid->addWidget(m_from, 0, 2);
    grid->addWidget(m_toLabel, 0, 3, Qt::AlignRight);
    grid->addWidget(m_to, 0, 4);
    m_groupLabel = new QLabel(m_info);
    m_groupLabel->setObjectName(QStringLiteral("FactGroup"));
    grid->addWidget(m_groupLabel, 1, 0);
    for (int i = 0; i < 5; ++i) {
        auto* number = new QLabel(QString::number(i + 1), m_info);
        number->setObjectName(QStringLiteral("FactGrp%1").arg(i + 1));
        m_groups[i] = new QComboBox(m_info);
        m_groups[i]->setObjectName(QStringLiteral("Group%1").arg(i + 1));
        m_groups[i]->setMinimumWidth(200);
        // Two boxes a row, each a number and a list. Box 0 lands in row 1, column 1; box 1 in row
        // 1, column 3; box 4 in row 3, column 1. That leaves columns 3 and 4 of row 3 for the
        // excluded group below.
        const int row = 1 + i / 2, col = 1 + (i % 2) * 2;
        grid->addWidget(number, row, col, Qt::AlignRight);
        grid->addWidget(m_groups[i], row, col + 1);
    }
    m_excludeLabel = new QLabel(m_info);
    m_excludeLabel->setObjectName(QStringLiteral("FactGExclu"));
    m_exclude = new QComboBox(m_info);
    m_exclude->setObjectName(QStringLiteral("GroupExclu"));
    grid->addWidget(m_excludeLabel, 3, 3, Qt::AlignRight);
    grid->addWidget(m_exclude, 3, 4);
    grid->setRowStretch(4, 1);
    mainLayout->addWidget(m_info, 1);
}

// The invoice options, shown by the invoice tab's button.
void TFacturation::BuildInvoicePanel(QVBoxLayout* mainLayout) {
    m_billing = new QWidget(m_main);
    m_billing->setObjectName(QStringLiteral("FactBillingPanel"));
    auto* bg = new QGridLayout(m_billing);
    m_dateLabel = new QLabel(m_billing);
    m_dateLabel->setObjectName(QStringLiteral("FactBillingDateLabel"));
    m_date = new QLineEdit(m_billing);
    m_date->setObjectName(QStringLiteral("FacBillingDate"));
    // The date can't be typed: it changes through the step buttons, so the text shown needs no
    // parsing and m_billingDate remains the value a run uses.
    m_date->setReadOnly(true);
    m_date->setMaximumWidth(110);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_date);
    static const char* const kStepNames[] = {"FactBillingDateYear", "FactBillingDateMonth", "FactBillingDateDay"};
    static const char* const kStepHints[] = {"Annee", "Minutes", "Jours"};
    // Units 1, 2 and 3 are year, month and day as StepDateField receives them, while the name
    // arrays start at 0, hence unit - 1. With two directions this makes six buttons.
    for (int unit = 1; unit <= 3; ++unit) {
        for (int direction : {kStepUp, kStepDown}) {
            auto* b = new QToolButton(m_billing);
            b->setObjectName(
                QStringLiteral("%1%2").arg(QLatin1String(kStepNames[unit - 1]),
                                           direction == kStepUp ? QStringLiteral("Up") : QStringLiteral("Down")));
            b->setArrowType(direction == kStepUp ? Qt::UpArrow : Qt::DownArrow);
            b->setToolTip(QLatin1String(kStepHints[unit - 1]));
            // A click on a step button leaves the focus in the field being typed in.
            b->setFocusPolicy(Qt::NoFocus);
            // Unit and direction are captured by value, so each button keeps its own pair after
            // the loop has gone on.
            connect(b, &QToolButton::clicked, this, [this, unit, direction] { StepDate(unit, direction); });
            dateRow->addWidget(b);
        }
    }
    dateRow->addStretch();
    bg->addWidget(m_dateLabel, 0, 0);
    bg->addLayout(dateRow, 0, 1);
    m_indexLabel = new QLabel(m_billing);
    m_indexLabel->setObjectName(QStringLiteral("IndexationLabel"));
    m_indexation = new QCheckBox(m_billing);
    m_indexation->setObjectName(QStringLiteral("Indexation"));
    m_exportLabel = new QLabel(m_billing);
    m_exportLabel->setObjectName(QStringLiteral("ExportLabel"));
    m_exportation = new QCheckBox(m_billing);
    m_exportation->setObjectName(QStringLiteral("Exportation"));
    bg->addWidget(m_indexLabel, 1, 0);
    bg->addWidget(m_indexation, 1, 1);
    bg->addWidget(m_exportLabel, 2, 0);
    bg->addWidget(m_exportation, 2, 1);
    m_descLabel = new QLabel(m_billing);
    m_descLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    m_description = new QLineEdit(m_billing);
    m_description->setObjectName(QStringLiteral("Description"));
    m_description->setMaxLength(40);
    m_description->setFont(SizedFont(13, false, true));
    m_messageLabel = new QLabel(m_billing);
    m_messageLabel->setObjectName(QStringLiteral("MessageLabel"));
    m_message1 = new QLineEdit(m_billing);
    m_message1->setObjectName(QStringLiteral("Message1"));
    m_message2 = new QLineEdit(m_billing);
    m_message2->setObjectName(QStringLiteral("Message2"));
    for (QLineEdit* e : {m_message1, m_message2}) {
        e->setMaxLength(40);
        e->setFont(SizedFont(15, false, true));
    }
    // Each edit is measured in its own font, as the description is set smaller than the messages.
    // At 9 pixels a character, 41 characters give 369, halved to 184, plus 200 makes 384 pixels,
    // enough for the 40 characters allowed.
    for (QLineEdit* e : {m_description, m_message1, m_message2})
        e->setMinimumWidth(QFontMetrics(e->font()).horizontalAdvance(QString(41, QLatin1Char('W'))) / 2 + 200);
    bg->addWidget(m_descLabel, 3, 0);
    bg->addWidget(m_description, 3, 1);
    bg->addWidget(m_messageLabel, 4, 0);
    bg->addWidget(m_message1, 4, 1);
    bg->addWidget(m_message2, 5, 1);
    auto* buttons = new QHBoxLayout;
    m_billingPrint = new QPushButton(m_billing);
    m_billingPrint->setObjectName(QStringLiteral("FactBillingPrintButton"));
    m_billingCancel = new QPushButton(m_billing);
    m_billingCancel->setObjectName(QStringLiteral("FactBillingAnnulButton"));
    buttons->addStretch();
    buttons->addWidget(m_billingPrint);
    buttons->addWidget(m_billingCancel);
    bg->addLayout(buttons, 6, 1);
    bg->setColumnStretch(1, 1);
    m_billing->hide();
    mainLayout->addWidget(m_billing, 1);
    // The point size is 0 because the invoice branch doesn't use it; it matters to the report
    // viewer alone.
    connect(m_billingPrint, &QPushButton::clicked, this, [this] { PrintSelectedBilling(BillingMode::Invoices, 0); });
    // Force is needed, as the page is still marked as shown and SetUp would return at once. This
    // Cancel therefore clears the account range and the groups too, and goes back to the first
    // tab.
    connect(m_billingCancel, &QPushButton::clicked, this, [this] { SetUp(true); });
}

// The entries are made without text, which Caption supplies. Their shortcuts are set here, once,
// and don't depend on the language.
void TFacturation::BuildMenu() {
    m_menu->setObjectName(QStringLiteral("PopFacture"));
    m_alarmAction = m_menu->addAction(QString());
    m_alarmAction->setObjectName(QStringLiteral("Popalarme"));
    m_alarmAction->setShortcut(Qt::Key_F1);
    connect(m_alarmAction, &QAction::triggered, this, [this] {
        // Without a host, or with one that has no alarm command, the entry does nothing.
        if (m_host && m_host->AlarmCommand())
            m_host->AlarmCommand()->trigger();
    });
    m_generatorAction = m_menu->addAction(QString());
    m_generatorAction->setObjectName(QStringLiteral("InvoiceGenerartor"));
    m_generatorAction->setShortcut(Qt::Key_F2);
    connect(m_generatorAction, &QAction::triggered, this, &TFacturation::ShowDesigner);
    // Ctrl+Down, which pops this menu up, is the main window's own key.
    m_menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    m_exitAction = m_menu->addAction(QString());
    m_exitAction->setObjectName(QStringLiteral("PopSortir"));
    m_exitAction->setShortcut(Qt::Key_Escape);
    connect(m_exitAction, &QAction::triggered, this, &TFacturation::Exit);
}

void TFacturation::Caption() {
    // Holding the returned pointer until the end keeps the table behind t alive. The texts are
    // fetched anew on each call, so another language shows at the next full SetUp.
    const auto texts = m_texts();
    const TLangueTable& t = *texts;
    static const int kTabIndex[] = {0, 1, 2, 3, 4};
    const QString tabCaptions[] = {ui::StationText(t.TxtAddressLabels2), ui::StationText(t.TxtAutomaticBilling),
                                   ui::StationText(t.TxtBillingSummary2), ui::StationText(t.TxtListOfAllPayments),
                                   ui::StationText(t.TxtListOfLastPayments)};
    for (int i : kTabIndex) {
        m_tabs->setTabText(i, tabCaptions[i]);
        m_tabPrint[i]->setText(ui::StationText(t.TxtPrint));
    }
    m_clientLabel->setText(ui::StationText(t.TxtClient));
    m_fromLabel->setText(ui::StationText(t.TxtFrom2));
    m_toLabel->setText(ui::StationText(t.TxtTo));
    m_groupLabel->setText(ui::StationText(t.TxtGroup));
    m_excludeLabel->setText(ui::StationText(t.TxtExclude));
    m_dateLabel->setText(ui::StationText(t.TxtDate));
    m_indexLabel->setText(ui::StationText(t.TxtApplyIncrease));
    m_exportLabel->setText(ui::StationText(t.TxtExportData));
    m_descLabel->setText(ui::StationText(t.TxtDescription3));
    m_messageLabel->setText(ui::StationText(t.TxtMessage));
    m_billingPrint->setText(ui::StationText(t.TxtPrint));
    m_billingCancel->setText(ui::StationText(t.TxtCancel));
    m_cancelPrint->setText(ui::StationText(t.TxtCancel));
    m_waitMoment->setText(ui::StationText(t.TxtONEMOMENTPLEASE));
    m_waitSearching->setText(ui::StationText(t.TxtSearching));
    m_alarmAction->setText(ui::StationText(t.TxtMonitoring));
    m_generatorAction->setText(ui::StationText(t.TxtInvoiceGenerator));
    m_exitAction->setText(ui::StationText(t.TxtExit3));
}

// Puts the page in its starting state. Unless forced, it runs once between two calls of Exit, so
// coming back to an open page loses nothing.
void TFacturation::SetUp(bool force) {
    if (m_pageShown && !force)
        return;
    Caption();
    m_tabs->setCurrentIndex(0);
    // The groups are read again at each full SetUp, within the session's group filter, so the six
    // boxes offer the same current list.
    const std::vector<std::string> groups = ListGroups(m_session.groupFilter);
    for (QComboBox* box : {m_groups[0], m_groups[1], m_groups[2], m_groups[3], m_groups[4], m_exclude}) {
        box->clear();
        // The blank first entry stands for no group. It is selected below, and ReadSelection then
        // gets an empty string for that box.
        box->addItem(QString());
        for (const std::string& g : groups)
            box->addItem(Q(g));
        box->setCurrentIndex(0);
    }
    // The tab handler does this too, but currentChanged isn't emitted when the first tab was
    // already current, so the panels are set here in any case.
    m_info->show();
    m_billing->hide();
    m_from->clear();
    m_to->clear();
    m_pageShown = true;
    if (m_designer) {
        m_designer->AssignLabel();
        m_designer->ShowInvoiceData({}); // the names again, until the next invoice
    }
    m_from->setFocus();
}

// Starts each time from today's date, with empty texts and both boxes unticked, so a price
// increase or a journal export chosen for an earlier run isn't carried into the next one.
void TFacturation::OpenBillingPanel() {
    ReadLocalDate(m_billingDate);
    m_date->setText(Q(FormatDate(m_billingDate, 'I')));
    m_indexation->setChecked(false);
    m_exportation->setChecked(false);
    m_description->clear();
    m_message1->clear();
    m_message2->clear();
    m_info->hide();
    m_billing->show();
    m_description->setFocus();
}

// StepDateField works on m_billingDate itself and returns the text to show. The edit only mirrors
// that date; a refused step beeps.
void TFacturation::StepDate(int unit, int direction) {
    std::string text;
    if (!StepDateField(direction, m_billingDate, unit, text, false /*notInPast*/))
        m_prompter.Beep();
    m_date->setText(Q(text));
}

// --- Runs ---

bool TFacturation::ReadSelection(billing::TBillingSelection* sel) {
    // Fills *sel from the controls, or tells the operator why not and returns false before any run
    // has begun. The account range is checked first, so with both parts wrong just the range
    // message appears.
    const auto texts = m_texts();
    if (!billing::ResolveAccountRange(ui::ToStation(m_from->text()), ui::ToStation(m_to->text()), &sel->first,
                                      &sel->last)
             .ok()) {
        m_prompter.Beep();
        m_prompter.Show(texts->TxtInvalidIntervalAccount.view());
        return false;
    }
    std::array<std::string, 5> chosen;
    for (int i = 0; i < 5; ++i)
        chosen[i] = ui::ToStation(m_groups[i]->currentText());
    // The chosen groups are packed into one list and intersected under the operator's number, with
    // the result left in sel->groupListFile. A false answer ends the selection with the message
    // that there is nothing for it.
    if (!GroupListsIntersect(billing::PackGroups(chosen), &sel->groupListFile, m_session.op.Number)) {
        m_prompter.Beep();
        m_prompter.Show(texts->TxtNoEventForThis.view());
        return false;
    }
    // Cut after conversion, so the limit counts station bytes and not Qt characters: a name of 30
    // bytes keeps its first 28. The blank entry gives an empty string, which substr accepts at
    // position 0.
    sel->excludedGroup = ui::ToStation(m_exclude->currentText()).substr(0, 28);
    return true;
}

// The common way in for the print buttons. Invoices branch off before the writeReport test, so
// they can be printed even where no report writer was given.
void TFacturation::PrintSelectedBilling(BillingMode mode, int pointSize) {
    if (m_running)
        return;
    billing::TBillingSelection selection;
    if (!ReadSelection(&selection))
        return;
    if (mode == BillingMode::Invoices) {
        RunInvoices(selection);
        return;
    }
    if (!m_hooks.writeReport) {
        m_prompter.Show("This report is not available in this version.");
        return;
    }
    // Cleared before each run; left over from an earlier Cancel, it would make HandOver drop the
    // new report.
    m_cancelled = false;
    // The hook is called here and returns the job; just that job runs in the work below, on a
    // selection already read from the widgets.
    const TBillingReportRun run = m_hooks.writeReport(TBillingReportRequest{mode, selection, m_billingDate});
    ShowWait(true);
    // Written off the window's thread; its progress and Cancel go through the page's work.
    const bool started = m_work->Start(
        m_texts()->TxtPrint.str(),
        [this, run, pointSize](console::TWorkControl& control) -> console::TPageWork::Finish {
            ReportContext progress(FollowedBy(control));
            std::string path;
            const Status s = run(progress, &path);
            // A Cancel may show in the report's progress or in the work's control, so both are
            // asked after the run ends. The closure takes status and path by value because this
            // function's locals are gone when it is called.
            const bool cancelled = progress.Cancelled() || control.Cancelled();
            return [this, s, path, cancelled, pointSize] { ReportWritten(s, path, cancelled, pointSize); };
        });
    // If the work couldn't start, no closure will come to end the wait, so the page is brought
    // back here; otherwise m_running would refuse every later run.
    if (!started)
        ShowWait(false);
}

// A failure is told unless the run was cancelled, since stopping on request isn't an error. A
// cancelled run or an empty path still goes through HandOver, with no path, to take the wait panel
// away.
void TFacturation::ReportWritten(const Status& run, const std::string& path, bool cancelled, int pointSize) {
    if (!run.ok() && !cancelled) {
        ShowWait(false);
        platform::TellRefusal(m_prompter, run);
        return;
    }
    if (cancelled || m_cancelled || path.empty()) {
        HandOver({}, pointSize);
        return;
    }
    // The wait panel and m_running stay on until HandOver is called, so no other run can begin
    // meanwhile.
    m_afterAlarm->Run([this, path, pointSize] { HandOver(path, pointSize); });
}

// Tests m_cancelled again because Cancel can still be pressed between the end of the writing and
// this call. The wait ends first in every case, even when there is nothing to show.
void TFacturation::HandOver(const std::string& path, int pointSize) {
    ShowWait(false);
    if (path.empty() || m_cancelled || !m_hooks.showReport)
        return;
    m_hooks.showReport(path, pointSize);
}

// Settles layout, logo and printer before the work starts; a refusal at any of these steps returns
// with the page still in view. The layout comes from the openLayout hook when there is one,
// otherwise from the default layout.
void TFacturation::RunInvoices(const billing::TBillingSelection& selection) {
    const auto texts = m_texts();
    billing::TInvoiceRunContext context;
    context.texts = texts.get();
    context.session = &m_session;
    std::string layoutPath;
    if (m_hooks.openLayout) {
        if (!m_hooks.openLayout(&context.layout, &context.logoPath))
            return;
    } else if (Status s = billing::OpenDefaultInvoiceLayout(&context.layout, &layoutPath); !s.ok()) {
        m_prompter.Show(s.message());
        return;
    } else if (billing::LayoutHasLogo(context.layout)) {
        // The logo's path is kept beside the default layout and is read only if the layout has a
        // logo. The hook's route fills in the path itself.
        if (Status c = billing::ReadLogoCompanion(layoutPath, &context.logoPath); !c.ok()) {
            m_prompter.Show(c.message());
            return;
        }
    }
    // A QPrinter can't be copied and the work goes on after this function returns, so the closure
    // shares its ownership.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!AskInvoicePrinter(m_hooks.askPrinter, *printer, this))
        return; // nothing numbered, counted down, journalled or printed

    // The widgets are read here, before the work starts, and the run gets its own copy of the
    // options. Nothing on the page is read from the other thread.
    billing::TInvoiceOptions options;
    options.date = m_billingDate;
    options.description = ui::ToStation(m_description->text());
    options.message1 = ui::ToStation(m_message1->text());
    options.message2 = ui::ToStation(m_message2->text());
    options.applyIncrease = m_indexation->isChecked();
    options.writeJournal = m_exportation->isChecked();

    m_cancelled = false;
    m_sums = {};
    ShowWait(true);
    // An account's key may be held at another station (its dossier open there): the run waits for it
    // off the window's thread, and Cancel gives the wait up with that account untouched.
    m_work->Start(texts->TxtInvoice,
                  [this, selection, context, options, printer,
                   texts](console::TWorkControl& control) -> console::TPageWork::Finish {
                      // The run adds to its own sums, and the closing step copies them to m_sums,
                      // so the page doesn't read them while they are changing.
                      billing::TBillingSums sums;
                      billing::TInvoiceRunOutcome outcome;
                      Status s;
                      {
                          TDeviceInvoicePrinter device(*printer);
                          s = billing::RunInvoices(
                              selection, context, options, device, &sums, [&control] { return control.Cancelled(); },
                              &outcome,
                              [&control](size_t done, size_t total) {
                                  control.Progress(static_cast<int64_t>(done), static_cast<int64_t>(total));
                              });
                          // Finish is called even after a failed run, but its own failure replaces
                          // only an OK status, so the first error is the one told.
                          if (!device.Finish() && s.ok())
                              s = Status::IOError("the invoices could not be sent to the printer");
                      }
                      const bool cancelled = control.Cancelled();
                      // Cancel doesn't undo invoices already made: stopped after 3 of 10 accounts,
                      // the run has a count of 3 and reports that part of its work stays.
                      if (sums.invoices > 0)
                          control.PartKept();
                      // Mutable, because the last invoice's texts are moved out of outcome into
                      // the designer.
                      return [this, s, sums, outcome = std::move(outcome), cancelled, texts]() mutable {
                          m_sums = sums;
                          ShowWait(false);
                          // Why nothing was invoiced, told before the designer takes the run's texts.
                          const std::string none = s.ok() ? billing::DescribeEmptyRun(outcome, *texts) : std::string();
                          if (m_designer && !outcome.lastTexts.empty())
                              m_designer->ShowInvoiceData(std::move(outcome.lastTexts));
                          // An error after Cancel isn't told. The other message can appear only
                          // after an OK run, as none is left empty otherwise.
                          if (!s.ok() && !cancelled)
                              m_prompter.Show(billing::DescribeStoppedRun(s, outcome));
                          else if (!none.empty())
                              m_prompter.Show(none);
                      };
                  });
}

// The one place here that changes m_running, so the flag and the visible panel agree. The focus
// goes to Cancel because the field that had it is now hidden.
void TFacturation::ShowWait(bool waiting) {
    m_running = waiting;
    m_main->setVisible(!waiting);
    m_wait->setVisible(waiting);
    if (waiting)
        m_cancelPrint->setFocus();
}

void TFacturation::AskCancel() {
    m_prompter.Beep();
    const auto texts = m_texts();
    if (m_prompter.Ask(texts->TxtAreYouSure.view(), platform::Prompter::Buttons::YesNo,
                       platform::Prompter::Answer::No) == platform::Prompter::Answer::Yes) {
        // Set before the other two calls, so a hand-over that comes during them already finds the
        // run cancelled and shows nothing. m_work->Cancel is what the running job sees through its
        // control.
        m_cancelled = true;
        m_work->Cancel();
        m_afterAlarm->Now();
    }
}

// Dropping the mark makes the next Opened build a fresh selection instead of showing the old one.
void TFacturation::Exit() {
    m_pageShown = false;
    if (m_host)
        m_host->LeaveModule();
}

bool TFacturation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild(); // Enter moves on like Tab
            // The key is swallowed, so the watched widget doesn't act on it. The invoice print
            // button is watched too: Enter passes over it, and a run needs a click or the space
            // bar.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korv::forms
