/*
 * Presents the alarm codes of the current partition: a grid of codes and, for the selected one,
 * its type, ticket, procedures, time window, actions and note, plus one notice contact. The
 * widgets hold no data of their own: edits go to m_tab or m_notice, and the Show methods redraw
 * from there, often at once, so that the operator sees what was really stored. SelectRow ties the
 * grid to the detail pages. m_showing is set while code fills widgets whose signals also fire for
 * program changes, and their handlers then do nothing.
 */
#include "accounts/forms/TabCodeAlarmes.h"

#include "accounts/forms/TabWidgets.h"
#include "accounts/forms/UpDown.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include "ui_TabCodeAlarmes.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QToolButton>

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

namespace {

// Fixed row counts of the two lists. ShowActions and ShowCode fill the rows they have data for and
// blank the others; entries past the last row are not shown.
constexpr int kActionRows = 72;
constexpr int kKeyRows = 36;
constexpr int kCodeColumn = 0, kDescriptionColumn = 1;

// Leaves a box alone when it already has the text. setText moves the caret to the end, so without
// the test a slot that writes back the accepted value would throw the caret there on each key.
void SetText(QLineEdit* box, const std::string& bytes) {
    const QString text = StationText(bytes);
    if (box->text() != text)
        box->setText(text);
}

// The order matters: Sunday is column 0 and Saturday column 6, and the guard grid passes its
// column number to m_tab as the day.
QStringList Days(const TLangueTable& t) {
    QStringList days;
    for (const auto* d : {&t.TxtSun, &t.TxtMon, &t.TxtTue, &t.TxtWed, &t.TxtThu, &t.TxtFri, &t.TxtSat})
        days << StationText(d->view());
    return days;
}

} // namespace

// Builds the tab in dependent steps: the form first, then the button tables that the connections
// read, then the grids, and InitLangue last, because it writes headings into grids that must
// already have their columns.
TTabCodeAlarmes::TTabCodeAlarmes(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TTabCodeAlarmes), m_session(session), m_tab(session), m_notice(session) {
    m_ui->setupUi(this);
    // Marks the account box of the copy panel as having its own use for Enter: its returnPressed
    // slot starts the copy.
    m_ui->copieCodeClinoLineEdit->setProperty(kOwnEnterProperty, true);
    // Pairs each button with the value it stands for. The table is read both ways:
    // ConnectTypeAndTicket stores the value on a click, and ShowCode finds the button to check
    // from the stored value.
    m_types = {{{m_ui->dossierAlarmesTypesAucuneDemRadioButton, kCodeTypeNoProcedure},
                {m_ui->dossierAlarmesTypesAutoTestRadioButton, kCodeTypeTestSignal},
                {m_ui->dossierAlarmesTypesGardiennageRadioButton, kCodeTypeGuardRound},
                {m_ui->dossierAlarmesTypesEntreRadioButton, kCodeTypeOpening},
                {m_ui->dossierAlarmesTypesSortieRadioButton, kCodeTypeClosing},
                {m_ui->dossierAlarmesTypesAucunRadioButton, kCodeTypeNone}}};
    m_tickets = {{{m_ui->dossierAlarmesBilletAucunRadioButton, kTicketNone},
                  {m_ui->dossierAlarmesBilletServiceRadioButton, 1},
                  {m_ui->dossierAlarmesBilletMedicalRadioButton, 2},
                  {m_ui->dossierAlarmesBilletSuiviRadioButton, 3}}};
    ConnectTypeAndTicket();

    const TLangueTable& t = *CurrentLangue();
    QTableWidget* codes = m_ui->grilleCodeTableWidget;
    SetUpGrid(codes, kCodeRows, 2, {QString(), QString()}, true);
    codes->setColumnWidth(kCodeColumn, 150);
    codes->horizontalHeader()->setStretchLastSection(true);
    codes->setSelectionMode(QAbstractItemView::SingleSelection);
    // The code page's rule as the edits have it, and each column's capacity.
    ui::LimitCellsToStationBytes(
        codes, {decltype(TCodeEntry::CodePattern)::kCapacity, decltype(TCodeEntry::CodeDescription)::kCapacity});
    connect(codes, &QTableWidget::itemChanged, this, &TTabCodeAlarmes::CodeCellEdited);
    // The grid counts rows from 0 and m_tab from 1, so grid row 4 is code row 5. Qt reports row -1
    // when no cell is current, which is skipped. The m_showing test stops SelectRow from calling
    // itself through its own setCurrentCell.
    connect(codes, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_showing && row >= 0)
            SelectRow(row + 1);
    });

    SetUpOtherGrids(t);
    ConnectProcedure();
    ConnectNote();
    ConnectNoticeContact();

    m_ui->copieCodePanelFrame->hide();
    InitLangue(t);
}

// A click on a type or ticket kind stores it.
void TTabCodeAlarmes::ConnectTypeAndTicket() {
    for (const auto& [radio, type] : m_types) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20. The
        // same is done in the other connecting loops.
        const uint8_t t = type;
        connect(radio, &QRadioButton::clicked, this, [this, t] {
            // The type decides which boxes are visible, so the whole code is redrawn after it; a
            // ticket kind changes nothing else on the page and needs no redraw. Checking a button
            // from ShowCode sends no clicked signal and so stores nothing.
            m_tab.SetType(t);
            ShowCode();
        });
    }
    for (const auto& [radio, kind] : m_tickets) {
        const uint8_t k = kind;
        connect(radio, &QRadioButton::clicked, this, [this, k] { m_tab.SetTicketKind(k); });
    }
}

// The action list, the procedure keys (a double click toggles one) and the guard rounds.
void TTabCodeAlarmes::SetUpOtherGrids(const TLangueTable& t) {
    QTableWidget* actions = m_ui->alarmeCodeActionShowTableWidget;
    SetUpGrid(actions, kActionRows, 1, {QString()}, false);
    actions->horizontalHeader()->hide();
    actions->verticalHeader()->hide();
    actions->horizontalHeader()->setStretchLastSection(true);
    actions->setSelectionMode(QAbstractItemView::NoSelection);

    QTableWidget* keys = m_ui->demarcheGrilleTableWidget;
    SetUpGrid(keys, kKeyRows, 3, {QString(), QString(), QString()}, false);
    keys->verticalHeader()->hide();
    keys->setColumnWidth(0, 30);
    keys->setColumnWidth(1, 190);
    keys->horizontalHeader()->setStretchLastSection(true);
    keys->setSelectionBehavior(QAbstractItemView::SelectRows);
    keys->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(keys, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        const QString key = CellText(m_ui->demarcheGrilleTableWidget, row, 0);
        // Rows past the offered keys have an empty first cell, so a double click there gives size
        // 0 and is ignored. The read-only test is needed here because SetReadOnly does not disable
        // this grid.
        if (key.size() != 1 || m_readOnly)
            return;
        m_tab.ToggleKey(static_cast<char>(key.at(0).unicode()));
        ShowCode();
    });

    QTableWidget* guard = m_ui->accountGuaridanAGridTableWidget;
    // One row for each guard round and one column for each day; GuardCellEdited and
    // ShowGuardRounds rely on this layout.
    SetUpGrid(guard, kGuardRoundsPerDay, 7, Days(t), true);
    guard->horizontalHeader()->setDefaultSectionSize(40);
    guard->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Only digits and the colon can be typed. Whether they make up a time is left to SetGuardTime,
    // which also supplies the text to show.
    guard->setItemDelegate(new TFilteredCellDelegate(
        guard, [](char& c) { return (c >= '0' && c <= '9') || c == ':'; }, [] {}));
    connect(guard, &QTableWidget::itemChanged, this, &TTabCodeAlarmes::GuardCellEdited);
}

// The procedure boxes: the key filter, the box entered, each change stored; the time window's
// steppers and keys.
void TTabCodeAlarmes::ConnectProcedure() {
    for (int which : {1, 2}) {
        QLineEdit* box = which == 1 ? m_ui->codesAlarmesDemarche1LineEdit : m_ui->codesAlarmesDemarche2LineEdit;
        box->installEventFilter(new TCharFilter(
            this, [this](char& c) { return m_tab.AcceptProcedureChar(c); }, [] {}));
        // Qt runs the filter installed last first, so this object sees FocusIn before TCharFilter
        // and can tell m_tab which procedure box is in use before a character is judged.
        box->installEventFilter(this);
        // textChanged also fires when ShowCode fills the box, unlike textEdited, so m_showing must
        // tell the two cases apart. Without it, selecting a row would store the shown text again.
        connect(box, &QLineEdit::textChanged, this, [this, which](const QString& text) {
            if (!m_showing)
                ProcedureEdited(which, text);
        });
    }
    // Each entry names a stepper, whether it moves the window's beginning or its end, and the unit
    // of one step.
    const std::tuple<TUpDown*, bool, int> window[] = {{m_ui->dem2BeginHourUpDown, true, kStepHour},
                                                      {m_ui->dem2BeginMinuteUpDown, true, kStepMinute},
                                                      {m_ui->dem2EndHourUpDown, false, kStepHour},
                                                      {m_ui->dem2EndMinuteUpDown, false, kStepMinute}};
    for (const auto& [updown, begin, unit] : window) {
        const bool b = begin;
        const int u = unit;
        connect(updown, &TUpDown::up, this, [this, b, u] { StepWindow(b, kStepUp, u, false); });
        connect(updown, &TUpDown::down, this, [this, b, u] { StepWindow(b, kStepDown, u, false); });
    }
    for (const auto& [box, begin] : {std::pair{m_ui->codesAlarmesDemarcheDebutLineEdit, true},
                                     std::pair{m_ui->codesAlarmesDemarcheFinLineEdit, false}}) {
        const bool b = begin;
        // Page Up and Page Down move by hours, Up and Down by minutes. Page Down in the end box
        // becomes StepWindow(false, kStepDown, kStepHour, true). Any key other than these four
        // would count as one minute down, so TStepKeys must pass on no others.
        box->installEventFilter(new TStepKeys(this, [this, b](int key) {
            const bool hours = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
            const bool up = key == Qt::Key_PageUp || key == Qt::Key_Up;
            StepWindow(b, up ? kStepUp : kStepDown, hours ? kStepHour : kStepMinute, true);
        }));
    }
}

// The note: lines stored on each change, the link look on leaving a line; the dates' steppers
// and keys.
void TTabCodeAlarmes::ConnectNote() {
    // The loop index goes straight into NoteLine, so kCodeNoteEditedLines must not exceed the six
    // boxes listed there.
    for (int i = 0; i < kCodeNoteEditedLines; ++i) {
        QLineEdit* line = NoteLine(i);
        connect(line, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_tab.SetNoteLine(i, ToStation(text)); });
        // The link look waits until the line is left or Enter is pressed, so it does not flicker
        // while an address is half typed.
        connect(line, &QLineEdit::editingFinished, this,
                [line] { ShowLinkLook(line, LooksLikeLink(ToStation(line->text()))); });
    }
    // The arrows offer year, month and day; the keys below reach only month and day.
    const std::tuple<TUpDown*, bool, int> dates[] = {
        {m_ui->codeNoteBeginYearUpDown, true, kStepYear},  {m_ui->codeNoteBeginMonthUpDown, true, kStepMonth},
        {m_ui->codeNoteBeginDayUpDown, true, kStepDay},    {m_ui->codeNoteEndYearUpDown, false, kStepYear},
        {m_ui->codeNoteEndMonthUpDown, false, kStepMonth}, {m_ui->codeNoteEndDayUpDown, false, kStepDay}};
    for (const auto& [updown, begin, unit] : dates) {
        const bool b = begin;
        const int u = unit;
        connect(updown, &TUpDown::up, this, [this, b, u] { StepNoteDate(b, kStepUp, u); });
        connect(updown, &TUpDown::down, this, [this, b, u] { StepNoteDate(b, kStepDown, u); });
    }
    for (const auto& [box, begin] :
         {std::pair{m_ui->codeNoteDateBeginLineEdit, true}, std::pair{m_ui->codenoteDateEndLineEdit, false}}) {
        const bool b = begin;
        // Page Up and Page Down move by a month, Up and Down by a day. Up in the begin box becomes
        // StepNoteDate(true, kStepUp, kStepDay).
        box->installEventFilter(new TStepKeys(this, [this, b](int key) {
            const bool month = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
            const bool up = key == Qt::Key_PageUp || key == Qt::Key_Up;
            StepNoteDate(b, up ? kStepUp : kStepDown, month ? kStepMonth : kStepDay);
        }));
    }
}

// The notice contact's boxes, each stored as it is typed.
void TTabCodeAlarmes::ConnectNoticeContact() {
    // The boxes of the four contact kinds share fields: all four telephone and address boxes store
    // the contact's Number, and both identifier boxes its Identifier. ShowPager fills them all
    // from the same fields and shows the panel of the current kind, so the operator works in one
    // set at a time.
    connect(m_ui->alphaTelLineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetNumber(ToStation(text)); });
    connect(m_ui->numericTelLineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetNumber(ToStation(text)); });
    connect(m_ui->email1LineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetNumber(ToStation(text)); });
    connect(m_ui->editSmsLineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetNumber(ToStation(text)); });
    connect(m_ui->alphaIdLineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetIdentifier(ToStation(text)); });
    connect(m_ui->email2LineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetIdentifier(ToStation(text)); });
    connect(m_ui->editBaudLineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetBaud(ToStation(text)); });
    connect(m_ui->editDelayLineEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_notice.SetDelay(ToStation(text)); });
}

TTabCodeAlarmes::~TTabCodeAlarmes() = default;

// Returns true only if there was an open panel to close, so the caller can tell whether the
// request was used up here.
bool TTabCodeAlarmes::ClosePanel() {
    // isHidden looks at the panel's own state, whereas isVisible would also be false when a parent
    // is not shown and the panel would then be left open.
    if (m_ui->copieCodePanelFrame->isHidden())
        return false;
    m_ui->copieCodePanelFrame->hide();
    return true;
}

QWidget* TTabCodeAlarmes::InnerPages() {
    return m_ui->dossierAlarmeTabWidget;
}

// Takes a line from 0 to 5, not the 1 to 6 of the box names. The index is not checked.
QLineEdit* TTabCodeAlarmes::NoteLine(int line) const {
    QLineEdit* lines[] = {m_ui->codeNoteLine1LineEdit, m_ui->codeNoteLine2LineEdit, m_ui->codeNoteLine3LineEdit,
                          m_ui->codeNoteLine4LineEdit, m_ui->codeNoteLine5LineEdit, m_ui->codeNoteLine6LineEdit};
    return lines[line];
}

// Writes the captions in the given language. Apart from the notice kind list, which is refilled,
// it touches no stored or entered value, so it can run again at a language change.
void TTabCodeAlarmes::InitLangue(const TLangueTable& t) {
    QTabWidget* pages = m_ui->dossierAlarmeTabWidget;
    const QString notice = StationText(t.TxtPager.str() + "/" + t.TxtEMail.str() + "/" + t.TxtSMS);
    // The page numbers are fixed by the form. UpdateRowButtons and the page change slot also
    // depend on page 0 being the codes and page 4 the notice contact.
    pages->setTabText(0, StationText(t.TxtAlarmCodes.view()));
    pages->setTabText(1, StationText(t.TxtType.view()));
    pages->setTabText(2, StationText(t.TxtAction.view()));
    pages->setTabText(3, StationText(t.TxtNote.view()));
    pages->setTabText(4, notice);
    m_ui->grilleCodeTableWidget->setHorizontalHeaderLabels(
        {StationText(t.TxtCode.view()), StationText(t.TxtDescription.view())});
    m_ui->demarcheGrilleTableWidget->setHorizontalHeaderLabels(
        {QString(), StationText(t.TxtName9.view()), StationText(t.TxtTitle.view())});
    m_ui->accountGuaridanAGridTableWidget->setHorizontalHeaderLabels(Days(t));
    m_ui->copieCodePushButton->setText(StationText(t.TxtCopyCodes.view()));
    m_ui->copieCodeClinoLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->codesAlarmesCliNoLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->insertCodePushButton->setText(StationText(t.TxtInsertLine.view()));
    m_ui->deleteCodePushButton->setText(StationText(t.TxtDeleteLine.view()));

    m_ui->dossierCodeTypeBox->setTitle(StationText(t.TxtType.view()));
    m_ui->dossierAlarmesTypesAucuneDemRadioButton->setText(StationText(t.TxtAutoLog.view()));
    m_ui->dossierAlarmesTypesAutoTestRadioButton->setText(StationText(t.TxtAutoTest.view()));
    m_ui->dossierAlarmesTypesGardiennageRadioButton->setText(StationText(t.TxtGuardRound.view()));
    m_ui->dossierAlarmesTypesEntreRadioButton->setText(StationText(t.TxtOpening.view()));
    m_ui->dossierAlarmesTypesSortieRadioButton->setText(StationText(t.TxtClosing.view()));
    m_ui->dossierAlarmesTypesAucunRadioButton->setText(StationText(t.TxtNone.view()));
    m_ui->dossierAlaremBilletBox->setTitle(StationText(t.TxtWorkOrder.view()));
    m_ui->dossierAlarmesBilletAucunRadioButton->setText(StationText(t.TxtNone.view()));
    m_ui->dossierAlarmesBilletServiceRadioButton->setText(StationText(t.TxtService.view()));
    m_ui->dossierAlarmesBilletMedicalRadioButton->setText(StationText(t.TxtMedical.view()));
    m_ui->dossierAlarmesBilletSuiviRadioButton->setText(StationText(t.TxtFollowUp2.view()));
    m_ui->codesAlarmesPrioriteLabel->setText(StationText(t.TxtPriority.view()));
    m_ui->codesAlarmesDelaiLabel->setText(StationText(t.TxtDelay.view()));
    m_ui->sendPageCheckBox->setText(notice);
    m_ui->dossierAlarmeAutoTestBox->setTitle(StationText(t.TxtAutoTest.view()));
    m_ui->codesAlarmesAutoTestHeuresLabel->setText(StationText(t.TxtNumberOfHoursBetween.view()));
    m_ui->codesAlarmesAutoTestMinutesLabel->setText(StationText(t.TxtDelayInMinutes.view()));
    m_ui->dossierAlarmesAutotTestPermanentRadioButton->setText(StationText(t.TxtPermanent.view()));
    m_ui->dossierAlarmesAutoTestSynchroRadioButton->setText(StationText(t.TxtSynchronized.view()));

    m_ui->codesAlarmesDemarche1Label->setText(StationText(t.TxtAction.str() + "1"));
    m_ui->codesAlarmesDemarche2Label->setText(StationText(t.TxtAction.str() + "2"));
    m_ui->codesAlarmesDemarcheDebutLabel->setText(StationText(t.TxtTimeBegin.view()));
    m_ui->codesAlarmesDemarcheFinLabel->setText(StationText(t.TxtTimeEnd.view()));
    m_ui->copyActionsGroupBox->setTitle(StationText(t.TxtCopyActions.view()));
    m_ui->copierDemarcheCodePushButton->setText(StationText(t.TxtAllCodes.view()));
    m_ui->copierDemarchePrioritePushButton->setText(StationText(t.TxtCodesWithSamePriority.view()));

    m_ui->dossierClientEffacerCodeNotePushButton->setText(StationText(t.TxtDelete.view()));
    m_ui->codeNoteDateBeginLabel->setText(StationText(t.TxtDate.str() + " " + t.TxtBegin.str()));
    m_ui->codenoteDateEndLabel->setText(StationText(t.TxtDate.str() + " " + t.TxtEnd.str()));

    m_ui->pagerTypeLabel->setText(StationText(t.TxtType.view()));
    {
        const QSignalBlocker block(m_ui->pagerTypeComboBox);
        // Kept because clear() drops the selection. On an empty list the index is -1, and the max
        // below turns that into 0, the entry for no notice.
        const int kind = m_ui->pagerTypeComboBox->currentIndex();
        m_ui->pagerTypeComboBox->clear();
        // The order of these five entries is the contact's Kind, 0 to 4: the activated slot stores
        // the index as the kind, and ShowPager selects by it.
        m_ui->pagerTypeComboBox->addItems({StationText(t.TxtNone.view()), StationText(t.TxtAlpha.view()),
                                           StationText(t.TxtNumeric.view()), StationText(t.TxtEMail.view()),
                                           StationText(t.TxtSMS)});
        m_ui->pagerTypeComboBox->setCurrentIndex(std::max(kind, 0));
    }
    m_ui->alphaTelLabel->setText(StationText(t.TxtTelephone.view()));
    m_ui->alphaIdLabel->setText(StationText(t.TxtPagerID.str() + " (" + t.TxtAlpha.str() + ")"));
    m_ui->editBaudLabel->setText(StationText(t.TxtBaudRate.view()));
    m_ui->numericTelLabel->setText(StationText(t.TxtTelephone.view()));
    m_ui->editDelayLabel->setText(StationText(t.TxtDelay.view()));
    m_ui->email1Label->setText(StationText(t.TxtEMail.str() + " 1"));
    m_ui->email2Label->setText(StationText(t.TxtEMail.str() + " 2"));
    m_ui->sendMessageWithCheckBox1->setText(StationText(t.TxtWithMessage.view()));
    m_ui->sendMessageWithCheckBox2->setText(StationText(t.TxtWithMessage.view()));
    m_ui->editSmsLabel->setText(StationText(t.TxtPhoneNumber6));
}

// Redraws the whole tab from the session; with no open dossier it leaves everything as it is.
void TTabCodeAlarmes::Load(TDossierSession& s) {
    if (!s.isOpen())
        return;
    // When Sync returns true the tab starts over at row 1 with the copy panel shut. Otherwise the
    // selected row is kept, so a reload does not move the operator.
    if (m_tab.Sync()) {
        m_ui->copieCodePanelFrame->hide();
        m_tab.SelectRow(1);
    }
    SetText(m_ui->codesAlarmesCliNoLineEdit, s.PartitionCaption());
    ShowGrid();
    // Also redraws the code and the note, even if the row is the same as before, so it must follow
    // Sync.
    SelectRow(m_tab.row());
    ShowPager();
    UpdateRowButtons();
}

void TTabCodeAlarmes::SetReadOnly(bool readOnly) {
    // Kept in a member because the key grid, ShowCode and UpdateRowButtons ask for it later.
    m_readOnly = readOnly;
    const auto triggers = readOnly ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed;
    m_ui->grilleCodeTableWidget->setEditTriggers(triggers);
    m_ui->accountGuaridanAGridTableWidget->setEditTriggers(triggers);
    // The two time boxes and the two date boxes stay read-only even in an editable dossier, since
    // their values change only through the steppers and step keys. Disabled boxes and the copy
    // panel's account box are passed over.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->isEnabled() && e != m_ui->copieCodeClinoLineEdit)
            e->setReadOnly(readOnly || e == m_ui->codesAlarmesDemarcheDebutLineEdit ||
                           e == m_ui->codesAlarmesDemarcheFinLineEdit || e == m_ui->codeNoteDateBeginLineEdit ||
                           e == m_ui->codenoteDateEndLineEdit);
    // Tool buttons are left out; Qt's own tab bar uses them as scroll arrows, which are still
    // needed to look around in a read-only dossier.
    for (QWidget* w : findChildren<QAbstractButton*>())
        if (!qobject_cast<QToolButton*>(w))
            w->setEnabled(!readOnly);
    for (QWidget* w : findChildren<TUpDown*>())
        w->setEnabled(!readOnly);
    m_ui->pagerTypeComboBox->setEnabled(!readOnly);
    // Must come after the button loop, which has just enabled the insert and delete buttons on
    // whatever page is open.
    UpdateRowButtons();
}

void TTabCodeAlarmes::UpdateRowButtons() {
    // Rows are inserted and deleted only where the operator sees them.
    const bool onGrid = m_ui->dossierAlarmeTabWidget->currentIndex() == 0;
    m_ui->insertCodePushButton->setEnabled(onGrid && !m_readOnly);
    m_ui->deleteCodePushButton->setEnabled(onGrid && !m_readOnly);
}

// Refills both columns for all rows. m_showing keeps CodeCellEdited from storing the cells as if
// they had been typed. It is cleared at the end, not restored, so this must not be called from
// within another filling step.
void TTabCodeAlarmes::ShowGrid() {
    m_showing = true;
    QTableWidget* grid = m_ui->grilleCodeTableWidget;
    for (int r = 1; r <= kCodeRows; ++r) {
        const TCodeEntry& e = m_tab.Entry(r);
        SetCellText(grid, r - 1, kCodeColumn, StationText(e.CodePattern.view()));
        SetCellText(grid, r - 1, kDescriptionColumn, StationText(e.CodeDescription.view()));
    }
    m_showing = false;
}

// Makes a row current in m_tab, moves the grid to it and redraws the details. The row is read back
// from m_tab, not taken from the argument, so the grid follows what m_tab really selected. Code
// row 1 is grid row 0.
void TTabCodeAlarmes::SelectRow(int row) {
    m_tab.SelectRow(row);
    m_showing = true;
    QTableWidget* grid = m_ui->grilleCodeTableWidget;
    // The cell is moved only if the row differs, which keeps the operator's column. With no
    // current cell the column is -1, and max makes it 0.
    if (grid->currentRow() != m_tab.row() - 1)
        grid->setCurrentCell(m_tab.row() - 1, std::max(grid->currentColumn(), 0));
    // Cleared before ShowCode, which sets and clears the flag for itself.
    m_showing = false;
    ShowCode();
    ShowNote();
}

// Redraws all that depends on the selected code except its note. It is the common way back to a
// consistent page after a change of row, type or procedure key, so a new field that depends on the
// code belongs here.
void TTabCodeAlarmes::ShowCode() {
    m_showing = true;
    const TCodeEntry& e = m_tab.entry();
    SetText(m_ui->codesAlarmesPrioriteLineEdit, std::to_string(e.Priority));
    SetText(m_ui->codesAlarmesDelaiLineEdit, std::to_string(e.Delay));
    SetText(m_ui->activeCodeLineEdit, e.CodePattern.str());
    SetText(m_ui->activeDescriptionLineEdit, e.CodeDescription.str());
    // Checking one button clears the others of its group. A stored value that is in no pair of the
    // table changes no button.
    for (const auto& [radio, kind] : m_tickets)
        if (kind == e.TicketKind)
            radio->setChecked(true);
    for (const auto& [radio, type] : m_types)
        if (type == e.CodeType)
            radio->setChecked(true);
    // These two types can be chosen only when m_tab allows it for this code, so their state is
    // worked out anew on each redraw as well as from m_readOnly.
    m_ui->dossierAlarmesTypesAutoTestRadioButton->setEnabled(!m_readOnly && m_tab.autoTestChoosable());
    m_ui->dossierAlarmesTypesGardiennageRadioButton->setEnabled(!m_readOnly && m_tab.guardRoundChoosable());
    const bool testSignal = e.CodeType == kCodeTypeTestSignal;
    m_ui->dossierAlarmeAutoTestBox->setVisible(testSignal);
    // The test fields are filled only while their box is visible; for other types they keep old
    // text that nobody sees.
    if (testSignal) {
        SetText(m_ui->codesAlarmesAutoTestHeuresLineEdit, m_tab.autoTestHoursText());
        SetText(m_ui->codesAlarmesAutoTestMinutesLineEdit, m_tab.autoTestGraceText());
        (m_tab.autoTestPermanent() ? m_ui->dossierAlarmesAutotTestPermanentRadioButton
                                   : m_ui->dossierAlarmesAutoTestSynchroRadioButton)
            ->setChecked(true);
    }
    const bool guardRound = e.CodeType == kCodeTypeGuardRound;
    m_ui->accountGuaridanAGridTableWidget->setVisible(guardRound);
    if (guardRound) {
        ShowGuardRounds();
        // Brings the grid in front of sibling widgets that may cover the same area.
        m_ui->accountGuaridanAGridTableWidget->raise();
    }
    SetText(m_ui->codesAlarmesDemarche1LineEdit, e.Procedure1.str());
    SetText(m_ui->codesAlarmesDemarche2LineEdit, e.Procedure2.str());
    ShowWindow();

    QTableWidget* keys = m_ui->demarcheGrilleTableWidget;
    // Rows without a key are blanked, not skipped, so keys from the code shown before disappear.
    // With 5 keys offered, rows 0 to 4 are filled and 5 to 35 emptied, and a double click on an
    // empty row does nothing.
    const std::vector<TProcedureKey>& offered = m_tab.offeredKeys();
    for (int r = 0; r < kKeyRows; ++r) {
        const bool used = r < static_cast<int>(offered.size());
        const TProcedureKey* k = used ? &offered[static_cast<size_t>(r)] : nullptr;
        SetCellText(keys, r, 0, k ? QString(QChar(k->key)) : QString());
        SetCellText(keys, r, 1, k ? StationText(k->name) : QString());
        SetCellText(keys, r, 2, k ? StationText(k->title) : QString());
    }
    m_ui->sendPageCheckBox->setChecked(e.NoticeFlag != 0);
    ShowActions();
    const bool copy = m_tab.copyEnabled();
    m_ui->copieCodePushButton->setEnabled(copy);
    // The action may be null. When there is one, it is enabled and disabled together with the
    // button.
    if (m_copyAction)
        m_copyAction->setEnabled(copy);
    m_showing = false;
}

void TTabCodeAlarmes::ShowWindow() {
    // The old value is restored because ShowCode calls this in the middle of its own filling;
    // setting false here would end that protection too early.
    const bool showing = m_showing;
    m_showing = true;
    SetText(m_ui->codesAlarmesDemarcheDebutLineEdit, m_tab.WindowText(true));
    SetText(m_ui->codesAlarmesDemarcheFinLineEdit, m_tab.WindowText(false));
    m_showing = showing;
}

// Writes every row, so a shorter list leaves nothing behind: with 3 actions, rows 3 to 71 become
// empty.
void TTabCodeAlarmes::ShowActions() {
    const std::vector<std::string> rows = m_tab.ActionList();
    for (int r = 0; r < kActionRows; ++r)
        SetCellText(m_ui->alarmeCodeActionShowTableWidget, r, 0,
                    r < static_cast<int>(rows.size()) ? StationText(rows[static_cast<size_t>(r)]) : QString());
}

// Days run from 0 and rounds from 1, so round 1 of Sunday is in grid row 0, column 0. Rounds that
// m_tab marks for today are red.
void TTabCodeAlarmes::ShowGuardRounds() {
    QTableWidget* grid = m_ui->accountGuaridanAGridTableWidget;
    for (int d = 0; d < 7; ++d)
        for (int r = 1; r <= kGuardRoundsPerDay; ++r) {
            SetCellText(grid, r - 1, d, StationText(m_tab.GuardTimeText(d, r)));
            // A new colour also counts as an item change. GuardCellEdited does not look at
            // m_showing, so without the block it would store the cell again for each colour set.
            const QSignalBlocker block(grid);
            grid->item(r - 1, d)->setForeground(m_tab.GuardMarkedToday(d, r) ? QColor(Qt::red) : QColor(Qt::black));
        }
}

// Needs no m_showing, because the note lines store on textEdited, which setText does not send.
void TTabCodeAlarmes::ShowNote() {
    const TCodeNote& n = m_tab.note();
    for (int i = 0; i < kCodeNoteEditedLines; ++i) {
        QLineEdit* line = NoteLine(i);
        SetText(line, n.NoteLines[static_cast<size_t>(i)].str());
        // Set here as well as on leaving a line, since loading a note does not send
        // editingFinished.
        ShowLinkLook(line, LooksLikeLink(n.NoteLines[static_cast<size_t>(i)].view()));
    }
    SetText(m_ui->codeNoteDateBeginLineEdit, m_tab.NoteDateText(true));
    SetText(m_ui->codenoteDateEndLineEdit, m_tab.NoteDateText(false));
}

void TTabCodeAlarmes::ShowPager() {
    const TPagerRecord& c = m_notice.contact();
    {
        const QSignalBlocker block(m_ui->pagerTypeComboBox);
        // The clamp keeps the index within the five entries; a Kind of 7 would select entry 4. The
        // panels below compare the unclamped Kind.
        m_ui->pagerTypeComboBox->setCurrentIndex(std::clamp<int>(c.Kind, 0, 4));
    }
    m_ui->alphaPanelFrame->setVisible(c.Kind == kNoticeAlphaPager);
    m_ui->numericPanelFrame->setVisible(c.Kind == kNoticeNumericPager);
    m_ui->emailPanelFrame->setVisible(c.Kind == kNoticeEmail);
    m_ui->panelSmsFrame->setVisible(c.Kind == kNoticeSms);
    SetText(m_ui->alphaTelLineEdit, c.Number.str());
    SetText(m_ui->alphaIdLineEdit, c.Identifier.str());
    SetText(m_ui->editBaudLineEdit, c.Baud.str());
    SetText(m_ui->numericTelLineEdit, c.Number.str());
    SetText(m_ui->editDelayLineEdit, c.Delay.str());
    SetText(m_ui->email1LineEdit, c.Number.str());
    SetText(m_ui->email2LineEdit, c.Identifier.str());
    m_ui->sendMessageWithCheckBox1->setChecked(c.MessageFlag1 != 0);
    m_ui->sendMessageWithCheckBox2->setChecked(c.MessageFlag2 != 0);
    SetText(m_ui->editSmsLineEdit, c.Number.str());
}

// Receives the events of the two procedure boxes and reports to m_tab which of them was entered.
// The event is then passed on, so the box still gets its focus.
bool TTabCodeAlarmes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_ui->codesAlarmesDemarche1LineEdit)
            m_tab.ProcedureEntered(1);
        else if (watched == m_ui->codesAlarmesDemarche2LineEdit)
            m_tab.ProcedureEntered(2);
    }
    return QWidget::eventFilter(watched, event);
}

// Stores an edited cell, then writes the stored value back into it, so the grid shows what the
// record holds even if SetCell did not take the text as typed.
void TTabCodeAlarmes::CodeCellEdited(QTableWidgetItem* item) {
    if (m_showing)
        return;
    const int row = item->row() + 1;
    const auto cell = item->column() == kCodeColumn ? TCodesTab::TCell::Code : TCodesTab::TCell::Description;
    m_tab.SetCell(row, cell, ToStation(item->text()));
    const TCodeEntry& e = m_tab.Entry(row);
    SetCellText(m_ui->grilleCodeTableWidget, item->row(), item->column(),
                StationText(cell == TCodesTab::TCell::Code ? e.CodePattern.view() : e.CodeDescription.view()));
    // The details show the selected row only, so an edit in another row leaves them alone.
    if (row == m_tab.row())
        ShowCode();
}

void TTabCodeAlarmes::GuardCellEdited(QTableWidgetItem* item) {
    std::string shown;
    // SetGuardTime hands back the text to show, and the cell gets that in place of what was typed.
    m_tab.SetGuardTime(item->column(), item->row() + 1, ToStation(item->text()), &shown);
    SetCellText(m_ui->accountGuaridanAGridTableWidget, item->row(), item->column(), StationText(shown));
}

// Stores the text, puts the stored version back in the box and refreshes the window and the action
// list, which are read from m_tab again. m_showing is set around the write because it fires
// textChanged, which would lead back here.
void TTabCodeAlarmes::ProcedureEdited(int which, const QString& text) {
    m_tab.SetProcedure(which, ToStation(text));
    QLineEdit* box = which == 1 ? m_ui->codesAlarmesDemarche1LineEdit : m_ui->codesAlarmesDemarche2LineEdit;
    const TCodeEntry& e = m_tab.entry();
    m_showing = true;
    // Read before the write, which moves the caret to the end. If the caret was at 12 and the
    // stored text has only 10 characters, min puts it at 10.
    const int at = box->cursorPosition();
    SetText(box, which == 1 ? e.Procedure1.str() : e.Procedure2.str());
    box->setCursorPosition(std::min(at, static_cast<int>(box->text().size())));
    m_showing = false;
    ShowWindow();
    ShowActions();
}

// byKey tells m_tab whether a key or an arrow asked for the step. The action list is redrawn along
// with the window.
void TTabCodeAlarmes::StepWindow(bool begin, int direction, int unit, bool byKey) {
    m_tab.StepWindow(begin, direction, unit, byKey);
    ShowWindow();
    ShowActions();
}

void TTabCodeAlarmes::StepNoteDate(bool begin, int direction, int unit) {
    m_tab.StepNoteDate(begin, direction, unit);
    ShowNote();
}

void TTabCodeAlarmes::on_insertCodePushButton_clicked() {
    // A refused insertion changed nothing, so there is nothing to redraw.
    if (!m_tab.Insert())
        return;
    ShowGrid();
    SelectRow(m_tab.row());
}

void TTabCodeAlarmes::on_deleteCodePushButton_clicked() {
    m_tab.Delete();
    // The whole grid is refilled because removing a row can affect those below it. SelectRow then
    // loads the code that is now in the current row.
    ShowGrid();
    SelectRow(m_tab.row());
}

// Opens the copy panel, or closes it if it is open. It does nothing while the tab is not on screen
// or when m_tab does not allow a copy.
void TTabCodeAlarmes::CopyCodesCommand() {
    if (!isVisible() || !m_tab.copyEnabled())
        return;
    // The page comes first because isVisible is also false for a widget whose parent page is not
    // shown, and the toggle below depends on it.
    m_ui->dossierAlarmeTabWidget->setCurrentIndex(0);
    m_ui->copieCodePanelFrame->setVisible(!m_ui->copieCodePanelFrame->isVisible());
    if (m_ui->copieCodePanelFrame->isVisible())
        m_ui->copieCodeClinoLineEdit->setFocus();
}

void TTabCodeAlarmes::on_copieCodePushButton_clicked() {
    CopyCodesCommand();
}

void TTabCodeAlarmes::on_copieCodeClinoLineEdit_returnPressed() {
    // After a failed copy the panel stays open with the focus in it, so another number can be
    // entered straight away.
    if (!m_tab.CopyCodesFrom(ToStation(m_ui->copieCodeClinoLineEdit->text()))) {
        m_ui->copieCodeClinoLineEdit->setFocus();
        return;
    }
    ShowGrid();
    // The codes have been replaced, so the old row has no meaning any more and the first one is
    // selected.
    SelectRow(1);
    m_ui->copieCodePanelFrame->hide();
    m_ui->grilleCodeTableWidget->setFocus();
}

void TTabCodeAlarmes::on_sendPageCheckBox_clicked(bool checked) {
    m_tab.SetNoticeFlag(checked);
}

void TTabCodeAlarmes::on_codesAlarmesPrioriteLineEdit_textEdited(const QString& text) {
    // SetPriority returns the text to show. If that equals what was typed, SetText leaves the box
    // and its caret alone; if not, the box is corrected at once. The delay and the two test fields
    // work in the same way.
    SetText(m_ui->codesAlarmesPrioriteLineEdit, m_tab.SetPriority(ToStation(text)));
}

void TTabCodeAlarmes::on_codesAlarmesDelaiLineEdit_textEdited(const QString& text) {
    SetText(m_ui->codesAlarmesDelaiLineEdit, m_tab.SetDelay(ToStation(text)));
}

void TTabCodeAlarmes::on_codesAlarmesAutoTestHeuresLineEdit_textEdited(const QString& text) {
    SetText(m_ui->codesAlarmesAutoTestHeuresLineEdit, m_tab.SetAutoTestHours(ToStation(text)));
}

void TTabCodeAlarmes::on_codesAlarmesAutoTestMinutesLineEdit_textEdited(const QString& text) {
    SetText(m_ui->codesAlarmesAutoTestMinutesLineEdit, m_tab.SetAutoTestGrace(ToStation(text)));
}

void TTabCodeAlarmes::on_dossierAlarmesAutotTestPermanentRadioButton_clicked() {
    m_tab.SetAutoTestPermanent(true);
}

void TTabCodeAlarmes::on_dossierAlarmesAutoTestSynchroRadioButton_clicked() {
    m_tab.SetAutoTestPermanent(false);
}

void TTabCodeAlarmes::on_copierDemarcheCodePushButton_clicked() {
    // The argument says whether the copy is limited to codes with the same priority as the
    // selected one.
    m_tab.CopyActions(false);
}

void TTabCodeAlarmes::on_copierDemarchePrioritePushButton_clicked() {
    m_tab.CopyActions(true);
}

void TTabCodeAlarmes::on_dossierClientEffacerCodeNotePushButton_clicked() {
    m_tab.ClearNote();
    ShowNote();
}

// Runs for page changes made by the program too, as in CopyCodesCommand. The action list and the
// contact are read again when their refresh page is opened.
void TTabCodeAlarmes::on_dossierAlarmeTabWidget_currentChanged(int index) {
    UpdateRowButtons();
    if (index == 0)
        ShowActions();
    else if (index == 4)
        ShowPager();
}

void TTabCodeAlarmes::on_pagerTypeComboBox_activated(int index) {
    // The list index is the kind itself. ShowPager then swaps the panel for the one that belongs
    // to it.
    m_notice.SetKind(index);
    ShowPager();
}

void TTabCodeAlarmes::on_sendMessageWithCheckBox1_clicked(bool checked) {
    m_notice.SetMessageFlag(1, checked);
}

void TTabCodeAlarmes::on_sendMessageWithCheckBox2_clicked(bool checked) {
    m_notice.SetMessageFlag(2, checked);
}

} // namespace korv::accounts
