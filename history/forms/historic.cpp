/*
 * Runs the history page: its list tab builds an event report, the other two delete or reindex one
 * month of events. Filter boxes write into m_model as the user edits, and ShowFilters writes the
 * model back to the boxes after a change that can touch several. Long work goes through m_work in
 * two parts: a job that touches no widget, and the Finish it returns, which updates the page. A
 * report passes from RunReport to ReportWritten, then FinishRun and HandOver, with m_running and
 * m_cancelled carrying its state. Opened prepares the page once, until ExitCommand clears
 * m_pageReady.
 */
#include "history/forms/historic.h"

#include "history/HistoryReport.h"
#include "platform/Services.h"
#include "store/accounts/Groups.h"
#include "store/config/Session.h"
#include "store/text/LangueTable.h"
#include "ui/AfterAlarmScreen.h"
#include "ui/PagePalette.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"

#include "ui_historic.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace korv::history {

using ui::StationText;
using ui::ToStation;

namespace {

const QColor kModuleColour(0, 110, 96);
const QColor kPageColour(214, 236, 230);

// Looked up at each call rather than kept, so the prompter currently installed is the one used.
// One must be installed before the page asks or shows anything, as the pointer is dereferenced
// unchecked.
platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

// These are positions in pageHistoricTabWidget, used to show, select and prepare the tabs, so they
// must follow the order of the tabs in the form.
enum Tab { kListTab = 0, kDeleteTab = 1, kReindexTab = 2 };

// A month's deletion or reindex holds what it waited for: unless Cancel came first, from here on it
// runs to its end (Cancel no longer gives its waits up).
bool BeginMonthWork(console::TWorkControl& control) {
    // Cancel is tested before Committing: in the other order, a Cancel given during the wait would
    // be passed over and the month changed all the same.
    if (control.Cancelled())
        return false;
    control.Committing();
    return true;
}

} // namespace

THistorique::THistorique(const Session& session, ConfigSource config, console::ModuleHost* host,
                         THistoryPageHooks hooks, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::THistorique), m_session(session), m_config(std::move(config)), m_host(host),
      m_hooks(std::move(hooks)), m_menu(new QMenu(this)), m_afterAlarm(new ui::TAfterAlarmScreen(this, [this] {
          // An unset hook counts as no alarm screen showing, so the page also works when it is
          // registered with default hooks.
          return m_hooks.alarmScreenVisible && m_hooks.alarmScreenVisible();
      })) {
    // Everything below needs the form's widgets, so this comes first. It also connects the slots
    // named on_widget_signal by name: renaming such a slot, or its widget in the form, breaks the
    // link without a compile error.
    m_ui->setupUi(this);
    m_work = new console::TPageWork(this);
    setObjectName("Historique");
    setFixedSize(786, 420);
    setPalette(ui::PagePalette(kPageColour));
    // Without this a child widget does not paint its own window colour, and the palette set above
    // would not show.
    setAutoFillBackground(true);
    QPalette wait = m_ui->waitPanelFrame->palette();
    wait.setColor(QPalette::Window, Qt::red);
    wait.setColor(QPalette::WindowText, Qt::white);
    m_ui->waitPanelFrame->setPalette(wait);
    QFont big("Liberation Sans");
    big.setPixelSize(30);
    big.setBold(true);
    m_ui->onemomentLabel->setFont(big);
    big.setPixelSize(20);
    m_ui->searchingLabel->setFont(big);
    m_ui->onemomentLabel->setAlignment(Qt::AlignCenter);
    m_ui->searchingLabel->setAlignment(Qt::AlignCenter);
    m_ui->waitPanelFrame->hide();

    // The order is the model's: index i is used for m_typeBoxes, for filters().types and for the
    // captions in InitLangue. Moving one entry alone would put a caption or a filter on the wrong
    // box.
    const QCheckBox* const types[kHistoryTypeBoxCount] = {
        m_ui->toutesPrioriteCheckBox,   m_ui->aucunePrioriteCheckBox,        m_ui->autoTestCheckBox,
        m_ui->autoTestPasRecuCheckBox,  m_ui->entreesSortiesCheckBox,        m_ui->esNonCeduleesCheckBox,
        m_ui->aucuneDemarcheCheckBox,   m_ui->billetDeServiceCheckBox,       m_ui->detectionESRetardCheckBox,
        m_ui->evenementSpecialCheckBox, m_ui->activeDesactiveClientCheckBox, m_ui->codeAlarmeIntrouvableCheckBox,
        m_ui->rondeGardiennageCheckBox, m_ui->rondeNonCeduleCheckBox};
    for (int i = 0; i < kHistoryTypeBoxCount; ++i)
        m_typeBoxes[i] = const_cast<QCheckBox*>(types[i]);
    // Priorities are numbered from 1 in the form and partitions from 0: index 0 finds
    // priorite1CheckBox, but partition0CheckBox below. A box missing from the form would leave a
    // null pointer, which BindFilters and ShowFilters do not test for.
    for (int p = 0; p < kHistoryPriorityCount; ++p)
        m_priorityBoxes[p] = findChild<QCheckBox*>(QString("priorite%1CheckBox").arg(p + 1));
    for (int p = 0; p < kHistoryPartitionCount; ++p)
        m_partitionBoxes[p] = findChild<QCheckBox*>(QString("partition%1CheckBox").arg(p));

    BuildMenu();
    BuildSteppers();
    BindFilters();
    // currentIndexChanged also fires when code moves the selection, which keeps the Delete button
    // in step while the list is refilled.
    connect(m_ui->listeEvtMonthComboBox, &QComboBox::currentIndexChanged, this, &THistorique::MonthChosen);
    // activated fires only for a choice made by the user, so filling the list or putting it back
    // on its first entry does not start a reindex.
    connect(m_ui->eventsMonComboBox, &QComboBox::activated, this, &THistorique::ReindexChosen);
    // Enter in a field of the list tab moves to the next control.
    for (QWidget* w : m_ui->tabListeTab->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w))
            if (w != m_ui->listPrintPushButton)
                w->installEventFilter(this);
    // Comes after BuildMenu and the filling of m_typeBoxes, because it sets texts on the menu's
    // actions and on those boxes.
    InitLangue();
}

THistorique::~THistorique() = default;

QColor THistorique::Colour() const {
    return kModuleColour;
}

// --- Building ---

void THistorique::BuildMenu() {
    m_menu->setObjectName("popHistoricMenu");
    m_alarmAction = m_menu->addAction(QString());
    m_alarmAction->setObjectName("popAlarmeAction");
    m_alarmAction->setShortcut(QKeySequence(Qt::Key_F1));
    // The page can be built without a host; F1 then does nothing.
    connect(m_alarmAction, &QAction::triggered, this, [this] {
        if (m_host)
            m_host->AlarmCommand()->trigger();
    });
    // Ctrl+Down, which pops this menu up, is the main window's own key.
    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(QString());
    m_exitAction->setObjectName("popSortirAction");
    m_exitAction->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape takes the same path as the menu entry, so during a report it asks about cancelling
    // instead of leaving the page.
    connect(m_exitAction, &QAction::triggered, this, &THistorique::ExitCommand);
}

// Puts an up and a down button in each placeholder beside the date and time fields. The bool in
// each step call picks the end of the range: false for the beginning, true for the end.
void THistorique::BuildSteppers() {
    struct Stepper {
        QWidget* place;
        std::function<bool(int direction)> step;
    };
    const Stepper steppers[] = {
        {m_ui->dateBeginYearStepper, [this](int d) { return m_model.StepDate(false, d, kStepYear); }},
        {m_ui->dateBeginMonthStepper, [this](int d) { return m_model.StepDate(false, d, kStepMonth); }},
        {m_ui->dateBeginDayStepper, [this](int d) { return m_model.StepDate(false, d, kStepDay); }},
        {m_ui->dateEndYearStepper, [this](int d) { return m_model.StepDate(true, d, kStepYear); }},
        {m_ui->dateEndMonthStepper, [this](int d) { return m_model.StepDate(true, d, kStepMonth); }},
        {m_ui->dateEndDayStepper, [this](int d) { return m_model.StepDate(true, d, kStepDay); }},
        {m_ui->timeBeginHourStepper, [this](int d) { return m_model.StepTime(false, d, kStepHour); }},
        {m_ui->timeBeginMinuteStepper, [this](int d) { return m_model.StepTime(false, d, kStepMinute); }},
        {m_ui->timeEndHourStepper, [this](int d) { return m_model.StepTime(true, d, kStepHour); }},
        {m_ui->timeEndMinuteStepper, [this](int d) { return m_model.StepTime(true, d, kStepMinute); }},
    };
    for (const Stepper& s : steppers) {
        auto* layout = new QVBoxLayout(s.place);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int direction : {kStepUp, kStepDown}) {
            auto* b = new QToolButton(s.place);
            b->setObjectName(s.place->objectName() + (direction == kStepUp ? "Up" : "Down"));
            b->setArrowType(direction == kStepUp ? Qt::UpArrow : Qt::DownArrow);
            b->setFixedSize(16, 12);
            // The buttons take no focus, so a click leaves the cursor in the field being edited.
            b->setFocusPolicy(Qt::NoFocus);
            // A button held down sends clicked again and again, so each repeat makes one more
            // step.
            b->setAutoRepeat(true);
            layout->addWidget(b);
            // The step function is copied into the handler, since the steppers array is gone once
            // this method returns.
            connect(b, &QToolButton::clicked, this, [this, step = s.step, direction] {
                // A step the model turns down only beeps; the boxes are rewritten from the model
                // either way.
                if (!step(direction))
                    QApplication::beep();
                ShowFilters();
            });
        }
    }
}

// Connects each filter box to its field in the model. The text handlers keep raw pointers into the
// model's filter state, so that object must stay at the same address for as long as the page
// lives.
void THistorique::BindFilters() {
    THistoryFilterState& f = m_model.filters();
    auto text = [this](QLineEdit* edit, std::string* target, bool upper = false) {
        connect(edit, &QLineEdit::textEdited, this, [edit, target, upper](const QString& typed) {
            // setText does not emit textEdited, so this handler does not call itself. It does move
            // the cursor to the end, hence the saved position: a letter typed in the middle of a
            // code leaves the cursor just after it.
            if (upper && typed != typed.toUpper()) {
                const int at = edit->cursorPosition();
                edit->setText(typed.toUpper());
                edit->setCursorPosition(at);
            }
            *target = ToStation(edit->text());
        });
    };
    text(m_ui->printEvtClientDeLineEdit, &f.startAccount);
    text(m_ui->printEvtClientALineEdit, &f.endAccount);
    text(m_ui->printEvtCodeLineEdit, &f.code, true /*upper*/);
    text(m_ui->printEvtTitreLineEdit, &f.title);
    // A valid typed time is the report's; leaving a box shows the time in use.
    for (QLineEdit* edit : {m_ui->printEvtTimeBeginLineEdit, m_ui->printEvtTimeEndLineEdit}) {
        const bool end = edit == m_ui->printEvtTimeEndLineEdit;
        connect(edit, &QLineEdit::textEdited, this,
                [this, end](const QString& typed) { m_model.TypeTime(end, ToStation(typed)); });
        // Leaving the field replaces a text the model did not accept with the time it really
        // holds, so the box does not promise another range than the report's.
        connect(edit, &QLineEdit::editingFinished, this, [this] { ShowTimesInUse(); });
    }
    QComboBox* const groups[kHistoryGroupCount] = {m_ui->group1ComboBox, m_ui->group2ComboBox, m_ui->group3ComboBox,
                                                   m_ui->group4ComboBox, m_ui->group5ComboBox};
    for (int i = 0; i < kHistoryGroupCount; ++i)
        connect(groups[i], &QComboBox::currentTextChanged, this,
                [this, i](const QString& name) { m_model.filters().groups[static_cast<size_t>(i)] = ToStation(name); });
    connect(m_ui->groupExcluComboBox, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { m_model.filters().excludeGroup = ToStation(name); });
    connect(m_ui->printEvtJournalierCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { m_model.filters().daily = on; });
    connect(m_ui->printEvtUrgenceCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { m_model.filters().emergency = on; });
    // The position gives the report kind, counted from 1: detailleClientsRadioButton stores 1 and
    // sommaireChronoRadioButton, at index 5, stores 6. Reordering the array changes which report
    // is printed.
    QRadioButton* const kinds[] = {m_ui->detailleClientsRadioButton,   m_ui->sommaireClientsRadioButton,
                                   m_ui->detaillePartitionRadioButton, m_ui->sommairePartitionRadioButton,
                                   m_ui->detailleChronoRadioButton,    m_ui->sommaireChronoRadioButton};
    for (int k = 0; k < 6; ++k)
        connect(kinds[k], &QRadioButton::toggled, this, [this, k](bool on) {
            // Choosing another kind fires toggled twice, once for the button going off. Only the
            // one going on sets the kind.
            if (!on)
                return;
            m_model.filters().kind = k + 1;
            // A kind is what the Print button waits for after PrepareListTab disables it; during a
            // report it stays off.
            m_ui->listPrintPushButton->setEnabled(!m_running);
        });
    // clicked, unlike toggled, is not sent by setChecked. ShowFilters can therefore set these
    // boxes without running the model's priority rules again.
    for (int i = 0; i < kHistoryTypeBoxCount; ++i)
        connect(m_typeBoxes[i], &QCheckBox::clicked, this, [this, i](bool on) {
            if (i == static_cast<int>(THistoryTypeBox::AllPriorities))
                m_model.SetAllPriorities(on);
            else
                m_model.filters().types[static_cast<size_t>(i)] = on;
            // One click may change other boxes too, as with the box for all priorities, so the
            // whole set is drawn again from the model.
            ShowFilters();
        });
    for (int p = 0; p < kHistoryPriorityCount; ++p)
        connect(m_priorityBoxes[p], &QCheckBox::clicked, this, [this, p](bool on) {
            // The model counts priorities from 1, the array from 0: the first box passes 1.
            m_model.SetPriority(p + 1, on);
            ShowFilters();
        });
    // toggled is harmless here: when ShowFilters sets a box, the handler only writes back the
    // value just read from the model.
    for (int p = 0; p < kHistoryPartitionCount; ++p)
        connect(m_partitionBoxes[p], &QCheckBox::toggled, this,
                [this, p](bool on) { m_model.filters().partitions[static_cast<size_t>(p)] = on; });
}

void THistorique::changeEvent(QEvent* event) {
    // A language chosen meanwhile: the captions follow at once, as on the other pages.
    if (event->type() == QEvent::LanguageChange)
        InitLangue();
    QWidget::changeEvent(event);
}

// Sets captions only and leaves the filters alone, so it can run at any time, even with a
// half-filled form. Month lists already filled keep their language until their tab is prepared
// again.
void THistorique::InitLangue() {
    // This local keeps the table alive while the method reads through the reference t, even if
    // another language becomes current meanwhile.
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    auto s = [](const auto& field) { return StationText(std::string_view(field)); };
    QTabWidget* tabs = m_ui->pageHistoricTabWidget;
    tabs->setTabText(tabs->indexOf(m_ui->tabListeTab), s(t.TxtLists3.view()));
    tabs->setTabText(tabs->indexOf(m_ui->tabEffacerTab), s(t.TxtDelete2.view()));
    tabs->setTabText(tabs->indexOf(m_ui->tabSheetIndexTab), StationText(t.TxtReindexEvents));
    m_ui->listesTabWidget->setTabText(0, s(t.TxtGeneralInformation3.view()));
    m_ui->listesTabWidget->setTabText(1, s(t.TxtFilter.view()));
    m_ui->clientLabel->setText(s(t.TxtClient.view()));
    m_ui->fromClientLabel->setText(s(t.TxtFrom2.view()));
    m_ui->toClientLabel->setText(s(t.TxtTo.view()));
    m_ui->groupLabel->setText(s(t.TxtGroup2.view()));
    m_ui->groupEmailLabel->setText("(" + s(t.TxtEMail.view()) + ")");
    m_ui->excludeLabel->setText(s(t.TxtExclude.view()));
    m_ui->dateLabel->setText(s(t.TxtDate3.view()));
    m_ui->fromDateLabel->setText(s(t.TxtFrom.view()));
    m_ui->tillDateLabel->setText(s(t.TxtTill.view()));
    m_ui->timeLabel->setText(s(t.TxtTime2.view()));
    m_ui->printEvtJournalierCheckBox->setText(s(t.TxtWindow.view()));
    m_ui->choiceGroupBox->setTitle(s(t.TxtChoice.view()));
    m_ui->detailleClientsRadioButton->setText(s(t.TxtDetailedByAccount.view()));
    m_ui->sommaireClientsRadioButton->setText(s(t.TxtSummaryByAccount.view()));
    m_ui->detaillePartitionRadioButton->setText(s(t.TxtDetailedByAccountPartition.view()));
    m_ui->sommairePartitionRadioButton->setText(s(t.TxtSummaryByAccountPartition.view()));
    m_ui->detailleChronoRadioButton->setText(s(t.TxtChronologicalDetail.view()));
    m_ui->sommaireChronoRadioButton->setText(s(t.TxtChronologicalSummary.view()));
    m_ui->eventsLabel->setText(s(t.TxtEvents.view()));
    // Same order as the types array in the constructor, since both are matched by index.
    const std::string_view typeCaptions[kHistoryTypeBoxCount] = {t.TxtAllPriority.view(),
                                                                 t.TxtEventWithoutPriority.view(),
                                                                 t.TxtAutoTest2.view(),
                                                                 t.TxtAutoTestNotReceived2.view(),
                                                                 t.TxtOpeningClosing.view(),
                                                                 t.TxtOCUnscheduled.view(),
                                                                 t.TxtAutoLog2.view(),
                                                                 t.TxtWorkOrders.view(),
                                                                 t.TxtLateInOutDetection.view(),
                                                                 t.TxtSpecialEvent3.view(),
                                                                 t.TxtActiveInactiveAccount.view(),
                                                                 t.TxtAlarmCodeUnknown.view(),
                                                                 t.TxtGuardRound2.view(),
                                                                 t.TxtRoundNotReceivedUnscheduled.view()};
    for (int i = 0; i < kHistoryTypeBoxCount; ++i)
        m_typeBoxes[i]->setText(s(typeCaptions[i]));
    m_ui->priorityLabel->setText(s(t.TxtPriority3.view()));
    m_ui->partitionLabel->setText(s(t.TxtPartition.view()));
    m_ui->printEvtUrgenceCheckBox->setText(s(t.TxtEmergency5.view()));
    m_ui->codeLabel->setText(s(t.TxtCode3.view()));
    m_ui->titleLabel->setText(s(t.TxtTitle2.view()));
    m_ui->listPrintPushButton->setText(s(t.TxtPrint.view()));
    m_ui->selectMonthLabel->setText(StationText(t.TxtSelectTheMonth));
    m_ui->reindexMonthLabel->setText(StationText(t.TxtSelectTheMonth));
    m_ui->delPeriodDeletePushButton->setText(s(t.TxtDelete3.view()));
    m_ui->onemomentLabel->setText(s(t.TxtONEMOMENTPLEASE.view()));
    m_ui->searchingLabel->setText(s(t.TxtSearching.view()));
    m_ui->cancelPrintPushButton->setText(s(t.TxtCancel.view()));
    m_alarmAction->setText(s(t.TxtMonitoring.view()));
    m_exitAction->setText(s(t.TxtExit3.view()));
}

// --- Preparing ---

void THistorique::Opened() {
    // Coming back to a page that was not left through ExitCommand keeps its filters and its
    // current tab.
    if (!m_pageReady)
        PreparePage();
}

void THistorique::PreparePage() {
    InitLangue();
    const THistoryTabs tabs = HistoryTabsFor(m_session);
    QTabWidget* t = m_ui->pageHistoricTabWidget;
    // Tabs are hidden, not removed, so the positions in the Tab enum stay valid whatever the
    // session may use.
    t->setTabVisible(kDeleteTab, tabs.erase);
    t->setTabVisible(kListTab, tabs.list);
    t->setTabVisible(kReindexTab, tabs.reindex);
    // The first tab allowed, in the order list, delete, reindex: a session with only delete and
    // reindex opens on 1. With none allowed the result is -1 and no tab is prepared below.
    const int first = tabs.list ? kListTab : tabs.erase ? kDeleteTab : tabs.reindex ? kReindexTab : -1;
    // Qt sends currentChanged only when the index really changes, so a tab that is already in
    // front has its preparation called directly.
    if (first >= 0 && t->currentIndex() != first)
        t->setCurrentIndex(first); // runs the tab's preparation
    else if (first >= 0)
        on_pageHistoricTabWidget_currentChanged(first);
    // Set only after the tab is prepared: the list tab's preparation is skipped once this is true.
    m_pageReady = true;
}

// The list tab is prepared only while the page is being opened, and not while the report viewer
// shows, so going to another tab and back keeps the filters typed. The two month tabs read their
// lists afresh at each visit.
void THistorique::on_pageHistoricTabWidget_currentChanged(int index) {
    if (index == kListTab && !m_pageReady && !(m_hooks.viewerVisible && m_hooks.viewerVisible()))
        PrepareListTab();
    else if (index == kDeleteTab)
        PrepareDeleteTab();
    else if (index == kReindexTab)
        PrepareReindexTab();
}

void THistorique::PrepareListTab() {
    m_filling = true;
    const std::vector<std::string> groups = ListGroups(m_session.groupFilter);
    for (QComboBox* box : {m_ui->group1ComboBox, m_ui->group2ComboBox, m_ui->group3ComboBox, m_ui->group4ComboBox,
                           m_ui->group5ComboBox, m_ui->groupExcluComboBox}) {
        box->clear();
        // The blank first entry puts an empty name in the filter. ShowFilters does not touch the
        // group boxes, so selecting it here is what clears an earlier choice.
        box->addItem(QString());
        for (const std::string& g : groups)
            box->addItem(StationText(g));
        box->setCurrentIndex(0);
    }
    // Follows the filling of the group boxes, whose change signals write into these same filters.
    m_model.ResetFilters();
    for (QRadioButton* r : m_ui->choiceGroupBox->findChildren<QRadioButton*>()) {
        // Qt does not let the checked button of an exclusive set be unchecked, so exclusivity is
        // lifted for a moment to leave no kind chosen.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    ShowFilters();
    // Off until a report kind is picked, as the loop above has just cleared them all.
    m_ui->listPrintPushButton->setEnabled(false);
    m_ui->listesTabWidget->setCurrentIndex(0);
    m_filling = false;
    // After the main window has put the page in front (which focuses the page itself).
    QTimer::singleShot(0, m_ui->printEvtClientDeLineEdit,
                       [edit = m_ui->printEvtClientDeLineEdit] { edit->setFocus(); });
}

// Every box from the model.
void THistorique::ShowFilters() {
    // setText does not fire textEdited, so the texts written here do not come back as typing. The
    // check boxes bound to toggled store the value they were just given, which changes nothing.
    const THistoryFilterState& f = m_model.filters();
    m_ui->printEvtClientDeLineEdit->setText(StationText(f.startAccount));
    m_ui->printEvtClientALineEdit->setText(StationText(f.endAccount));
    m_ui->printEvtCodeLineEdit->setText(StationText(f.code));
    m_ui->printEvtTitreLineEdit->setText(StationText(f.title));
    m_ui->printEvtDateBeginLineEdit->setText(StationText(f.beginDateText));
    m_ui->printEvtDateEndLineEdit->setText(StationText(f.endDateText));
    m_ui->printEvtTimeBeginLineEdit->setText(StationText(f.beginTimeText));
    m_ui->printEvtTimeEndLineEdit->setText(StationText(f.endTimeText));
    m_ui->printEvtJournalierCheckBox->setChecked(f.daily);
    m_ui->printEvtUrgenceCheckBox->setChecked(f.emergency);
    for (int i = 0; i < kHistoryTypeBoxCount; ++i)
        m_typeBoxes[i]->setChecked(f.types[static_cast<size_t>(i)]);
    for (int p = 0; p < kHistoryPriorityCount; ++p)
        m_priorityBoxes[p]->setChecked(f.priorities[static_cast<size_t>(p)]);
    for (int p = 0; p < kHistoryPartitionCount; ++p)
        m_partitionBoxes[p]->setChecked(f.partitions[static_cast<size_t>(p)]);
}

// Finds the period behind a row of a month list. The list gives a position counted from 1:
// position 3 is periods[2]. A position of 0, or one past the end, gives an empty string.
std::string THistorique::PeriodOf(const TMonthList& list, int index) const {
    const int32_t position = list.PositionOf(index);
    if (position < 1 || position > static_cast<int32_t>(m_lists.periods.size()))
        return {};
    return m_lists.periods[static_cast<size_t>(position) - 1];
}

void THistorique::PrepareDeleteTab() {
    m_filling = true;
    // One call fills the periods and both month lists, so a row must be looked up in m_lists as it
    // was last filled, not in an older copy.
    FillPeriodLists(&m_lists, *CurrentLangue());
    QComboBox* list = m_ui->listeEvtMonthComboBox;
    list->clear();
    for (const std::string& item : m_lists.deleteList.items)
        list->addItem(StationText(item));
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    m_filling = false;
    // Called directly as well, because a list that was empty and stays empty sends no change
    // signal; the Delete button must still end up disabled.
    MonthChosen(list->currentIndex());
}

void THistorique::PrepareReindexTab() {
    m_filling = true;
    FillPeriodLists(&m_lists, *CurrentLangue());
    QComboBox* list = m_ui->eventsMonComboBox;
    list->clear();
    for (const std::string& item : m_lists.reindexList.items)
        list->addItem(StationText(item));
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    m_filling = false;
}

// Row 0 is not treated as a month, and -1 means an empty list; neither enables deletion.
void THistorique::MonthChosen(int index) {
    m_ui->delPeriodDeletePushButton->setEnabled(index >= 1);
}

void THistorique::ReindexChosen(int index) {
    if (m_filling || index < 1)
        return;
    // The job gets its own copy of the period, so refilling m_lists while it runs cannot change
    // the month being worked on.
    const std::string period = PeriodOf(m_lists.reindexList, index);
    const auto texts = CurrentLangue();
    const std::string question =
        texts->TxtReindexEvents + ": " + m_lists.reindexList.items[static_cast<size_t>(index)] + " ?";
    if (Prompter().Ask(question, platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) !=
        platform::Prompter::Answer::Yes) {
        m_ui->eventsMonComboBox->setCurrentIndex(0);
        return;
    }
    // The month or the reindex key may be held at another station: Cancel gives that wait up; once
    // both are held the reindex is not stopped half done.
    m_work->Start(texts->TxtReindexEvents,
                  [period, this](console::TWorkControl& control) -> console::TPageWork::Finish {
                      const Status s = ReindexListedPeriod(period, [&control] { return BeginMonthWork(control); });
                      // Read in the job, once the reindex has returned, then handed to the Finish
                      // by value with the status.
                      const bool cancelled = control.Cancelled();
                      return [s, cancelled, this] {
                          // After a Cancel the status is not shown, since the user asked for the
                          // stop.
                          if (s.ok() || cancelled)
                              return;
                          Prompter().Show(s.message());
                          // A refusal leads to a fresh reading of the months, so the list does not
                          // keep offering what was just refused.
                          if (s.IsRefused())
                              PrepareReindexTab();
                      };
                  });
    // Goes back to the first row at once, without waiting for the job to end.
    m_ui->eventsMonComboBox->setCurrentIndex(0);
}

void THistorique::on_delPeriodDeletePushButton_clicked() {
    const int index = m_ui->listeEvtMonthComboBox->currentIndex();
    if (index < 1)
        return;
    const auto texts = CurrentLangue();
    if (Prompter().Ask(texts->TxtAreYouSure.view(), platform::Prompter::Buttons::YesNo,
                       platform::Prompter::Answer::No) != platform::Prompter::Answer::Yes)
        return;
    // What cannot be erased stays, without a message; a month that is none is refused.
    // By its name: the list on disk may have changed since the tab was shown.
    // The list of months may be held at another station: Cancel gives that wait up with nothing erased.
    m_work->Start(ui::ToStation(m_ui->delPeriodDeletePushButton->text()),
                  [period = PeriodOf(m_lists.deleteList, index),
                   this](console::TWorkControl& control) -> console::TPageWork::Finish {
                      const Status s = DeletePeriod(period, nullptr, [&control] { return BeginMonthWork(control); });
                      const bool cancelled = control.Cancelled();
                      return [s, cancelled, this] {
                          if (!s.ok() && !cancelled)
                              Prompter().Show(s.message());
                          // Runs after success, failure or Cancel, so the list again shows the
                          // months as they now are.
                          PrepareDeleteTab();
                      };
                  });
}

// --- Running a report ---

void THistorique::on_listPrintPushButton_clicked() {
    if (m_running || !m_model.CanPrint())
        return;
    RunReport();
}

void THistorique::ShowTimesInUse() {
    m_model.ShowTimesInUse();
    const THistoryFilterState& f = m_model.filters();
    m_ui->printEvtTimeBeginLineEdit->setText(StationText(f.beginTimeText));
    m_ui->printEvtTimeEndLineEdit->setText(StationText(f.endTimeText));
}

// Checks the filters and asks for the work on the window's thread, then leaves the writing to the
// job. The wait panel goes up only if the job was started.
void THistorique::RunReport() {
    // A report started by its key leaves no box: what the boxes show is what runs.
    ShowTimesInUse();
    const std::shared_ptr<const TLangueTable> texts = CurrentLangue();
    THistoryRequest request;
    std::string address;
    std::vector<std::string> warnings;
    const Status prepared = m_model.PrepareReport(m_session, *texts, &request, &address, &warnings);
    // Warnings are shown even when the preparation failed, and before its error message.
    for (const std::string& w : warnings)
        Prompter().Show(w);
    if (!prepared.ok()) {
        Prompter().Beep();
        Prompter().Show(prepared.message());
        return;
    }
    // Without a config source the snapshot is null, and the job uses a default-built configuration
    // instead.
    const TConfigSnapshot config = m_config ? m_config() : nullptr;
    const bool byAccount = IsByAccount(request.kind);
    // The report is written off the window's thread; its panel counts the accounts or events read.
    const bool started = m_work->Start(texts->TxtPrint.str() + " (" +
                                           (byAccount ? texts->TxtAccounts.str() : texts->TxtEvents.str()) + ")",
                                       [this, request, address, config, texts, session = &m_session,
                                        interval = m_yieldInterval](console::TWorkControl& control) {
                                           // Lives in the job's own scope because env keeps only a
                                           // pointer to it. In the same way the captured config
                                           // and texts keep their objects alive until
                                           // PrintEventHistory returns.
                                           const TCompanyConfig fallback;
                                           THistoryEnvironment env;
                                           env.session = session;
                                           env.config = config ? config.get() : &fallback;
                                           env.texts = texts.get();
                                           // A cancelled report leaves the last one as it was: nothing half written is
                                           // shown later.
                                           env.dropCancelled = true;
                                           // Links the two cancel flags: each time the hook runs,
                                           // it sends the progress to the panel and copies the
                                           // panel's Cancel into the context.
                                           ReportContext context(FollowedBy(control), interval);
                                           std::string path;
                                           const Status written = PrintEventHistory(request, env, context, &path);
                                           // Both flags are read because the hook runs only now
                                           // and then. With an interval of 50 ms, a Cancel given
                                           // 20 ms after the last hook run, with no further check,
                                           // is known to control alone.
                                           const bool cancelled = context.Cancelled() || control.Cancelled();
                                           return console::TPageWork::Finish([this, written, path, address, cancelled] {
                                               ReportWritten(written, path, address, cancelled);
                                           });
                                       });
    if (!started)
        return;
    m_running = true;
    // Clears the Cancel of an earlier report, which would otherwise keep this one from being
    // shown.
    m_cancelled = false;
    ShowWait(true);
}

void THistorique::ReportWritten(const Status& written, const std::string& path, const std::string& address,
                                bool cancelled) {
    m_running = false;
    // Joins the Cancel confirmed on this page with the one the job saw; either is enough to keep
    // the report from opening.
    m_cancelled = m_cancelled || cancelled;
    if (!written.ok())
        Prompter().Show(written.message());
    if (m_cancelled || !written.ok() || path.empty()) {
        // Empty strings make FinishRun take the wait panel down without opening anything.
        FinishRun({}, {});
        return;
    }
    // The call may come later, so path and address are copied. Until then the wait panel stays up,
    // and its Cancel button still works.
    m_afterAlarm->Run([this, path, address] { FinishRun(path, address); });
}

void THistorique::FinishRun(const std::string& path, const std::string& address) {
    ShowWait(false);
    // m_cancelled is tested again because AskCancel may have set it after ReportWritten let the
    // report through.
    if (!m_cancelled && !path.empty())
        HandOver(path, address);
}

// Gives the report to the viewer hook when there is one. Otherwise the desktop opens the file with
// its usual program, and the address is not used.
void THistorique::HandOver(const std::string& path, const std::string& address) {
    if (m_hooks.showReport) {
        m_hooks.showReport(path, address);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void THistorique::ShowWait(bool waiting) {
    m_ui->historiqueMainFrame->setVisible(!waiting);
    m_ui->waitPanelFrame->setVisible(waiting);
    // When the wait ends, Print comes back only if the model's filters still allow a report.
    m_ui->listPrintPushButton->setEnabled(!waiting && m_model.CanPrint());
    if (waiting)
        m_ui->cancelPrintPushButton->setFocus();
}

void THistorique::on_cancelPrintPushButton_clicked() {
    AskCancel();
}

// Serves both the Cancel button and Escape. Any answer but Yes leaves the report as it was.
void THistorique::AskCancel() {
    Prompter().Beep();
    const auto texts = CurrentLangue();
    if (Prompter().Ask(texts->TxtAreYouSure.view(), platform::Prompter::Buttons::YesNo,
                       platform::Prompter::Answer::No) != platform::Prompter::Answer::Yes)
        return;
    // Must be set before Now, which can release a finished report that was being held: FinishRun
    // reads this flag to decide whether to open it.
    m_cancelled = true;
    m_work->Cancel();
    m_afterAlarm->Now();
}

void THistorique::ExitCommand() {
    // While the wait panel is up, leaving means cancelling; the page is left only by a later
    // command, once the panel is down.
    if (m_ui->waitPanelFrame->isVisible()) {
        AskCancel();
        return;
    }
    // The next Opened then prepares the page again, with its filters reset and its first allowed
    // tab in front.
    m_pageReady = false;
    if (m_host)
        m_host->LeaveModule();
}

bool THistorique::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main keyboard's key and Key_Enter the keypad's; both move on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextPrevChild(true);
            // The key is swallowed here, so the field or button that had the focus does not act on
            // it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korv::history
