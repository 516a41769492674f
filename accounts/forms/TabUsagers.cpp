/*
 * Connects the users form to m_tab, the TUsersTab that holds the selected row and decides which
 * edits are accepted. Typing, day boxes and date steps go to m_tab, while ShowGrid and ShowUser
 * copy its state back to the widgets. Selecting a name calls SelectRow and then ShowUser, so the
 * detail boxes follow the grid. The grid counts rows from 0 and m_tab from 1, so each crossing
 * adds or takes off one. m_showing marks the time when ShowGrid itself moves the selection.
 */
#include "accounts/forms/TabUsagers.h"

#include "accounts/forms/TabWidgets.h"
#include "accounts/forms/UpDown.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include "ui_TabUsagers.h"

#include <QHeaderView>
#include <QSignalBlocker>

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

namespace {

using TF = TUsersTab::TField;

} // namespace

TTabUsagers::TTabUsagers(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TTabUsagers), m_session(session), m_tab(session) {
    // setupUi also connects the on_..._clicked and on_..._returnPressed slots by name, so they
    // have no connect call here. Renaming a widget in the form without its slot breaks that link
    // with no compile error.
    m_ui->setupUi(this);
    // Enter in this box starts the copy, in on_copieUserClinoLineEdit_returnPressed; the property
    // marks the box as having its own use for the key.
    m_ui->copieUserClinoLineEdit->setProperty(kOwnEnterProperty, true);
    QTableWidget* grid = m_ui->clientUserNameTableWidget;
    // One column of names; its heading is empty until InitLangue sets it.
    SetUpGrid(grid, kUserRows, 1, {QString()}, true);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The code page's rule as the edits have it, and the name's capacity.
    ui::LimitCellsToStationBytes(grid, {decltype(TUserEntry::UserName)::kCapacity});
    // itemChanged also comes from changes made in code. SetCellText blocks the grid's signals, so
    // only edits made in a cell reach NameEdited.
    connect(grid, &QTableWidget::itemChanged, this, &TTabUsagers::NameEdited);
    // Ignores the move ShowGrid makes, which already follows m_tab, and row -1, which Qt sends
    // when no cell is current.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_showing || row < 0)
            return;
        m_tab.SelectRow(row + 1);
        ShowUser();
    });
    m_ui->copieUserPanelFrame->hide();

    const std::pair<QLineEdit*, TF> boxes[] = {
        {m_ui->clientUserCodeLineEdit, TF::Code},      {m_ui->clientUserPasseLineEdit, TF::Passcard},
        {m_ui->usagersTel1LineEdit, TF::Phone1},       {m_ui->usagersTel2LineEdit, TF::Phone2},
        {m_ui->usagersTel3LineEdit, TF::Phone3},       {m_ui->usagersTelTitre1LineEdit, TF::Title1},
        {m_ui->usagersTelTitre2LineEdit, TF::Title2},  {m_ui->usagersTelTitre3LineEdit, TF::Title3},
        {m_ui->usagersCodeClavierLineEdit, TF::Keypad}};
    for (const auto& [box, field] : boxes) {
        // The limit comes from the same TField that SetField receives, so a box and its field
        // cannot be paired differently in the two places.
        box->setMaxLength(TUsersTab::Capacity(field));
        // A plain copy, because C++17 lambdas cannot capture a structured binding. The absence
        // steppers below do the same.
        const TF f = field;
        connect(box, &QLineEdit::textEdited, this,
                [this, f](const QString& text) { m_tab.SetField(f, ToStation(text)); });
    }
    // Sunday comes first, and the position is the day index given to SetDay. InitLangue and
    // ShowUser repeat this order and must change with it.
    QCheckBox* days[] = {m_ui->usagerDimCheckBox, m_ui->usagerLunCheckBox, m_ui->usagerMarCheckBox,
                         m_ui->usagerMerCheckBox, m_ui->usagerJeuCheckBox, m_ui->usagerVenCheckBox,
                         m_ui->usagerSamCheckBox};
    // clicked comes from the user and not from setChecked, so ShowUser can tick these boxes
    // without writing to the user's entry.
    for (int d = 0; d < 7; ++d)
        connect(days[d], &QCheckBox::clicked, this, [this, d](bool checked) { m_tab.SetDay(d, checked); });

    // Each stepper carries which end of the absence it moves, true for the begin and false for the
    // end, and the unit it steps.
    const std::tuple<TUpDown*, bool, int> steppers[] = {
        {m_ui->userTripBeginYearUpDown, true, kStepYear},  {m_ui->userTripBeginMonthUpDown, true, kStepMonth},
        {m_ui->userTripBeginDayUpDown, true, kStepDay},    {m_ui->userTripEndYearUpDown, false, kStepYear},
        {m_ui->userTripEndMonthUpDown, false, kStepMonth}, {m_ui->userTripEndDayUpDown, false, kStepDay}};
    for (const auto& [updown, begin, unit] : steppers) {
        const bool b = begin;
        const int u = unit;
        connect(updown, &TUpDown::up, this, [this, b, u] { StepAbsence(b, kStepUp, u); });
        connect(updown, &TUpDown::down, this, [this, b, u] { StepAbsence(b, kStepDown, u); });
    }
    for (const auto& [box, begin] :
         {std::pair{m_ui->usagersVacancesDebutLineEdit, true}, std::pair{m_ui->usagersVacancesFinLineEdit, false}}) {
        const bool b = begin;
        // The filter belongs to this tab and is deleted with it. Page keys step the month and
        // arrows the day: Page Down gives month true and up false, so the date goes one month
        // back.
        box->installEventFilter(new TStepKeys(this, [this, b](int key) {
            const bool month = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
            const bool up = key == Qt::Key_PageUp || key == Qt::Key_Up;
            StepAbsence(b, up ? kStepUp : kStepDown, month ? kStepMonth : kStepDay);
        }));
    }
}

// Defined here because the header only declares Ui::TTabUsagers, and QScopedPointer needs the
// complete type to delete it.
TTabUsagers::~TTabUsagers() = default;

// Returns true only when there was an open panel to close. isHidden looks at the frame's own
// state, so a panel left open still counts while the whole tab is out of sight.
bool TTabUsagers::ClosePanel() {
    if (m_ui->copieUserPanelFrame->isHidden())
        return false;
    m_ui->copieUserPanelFrame->hide();
    return true;
}

QWidget* TTabUsagers::InnerPages() {
    return m_ui->clientUserInfoTabWidget;
}

void TTabUsagers::InitLangue(const TLangueTable& t) {
    m_ui->clientUserNameTableWidget->setHorizontalHeaderLabels({StationText(t.TxtName9.view())});
    m_ui->usagersCliNoLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->copieUserClinoLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->insertUserPushButton->setText(StationText(t.TxtInsertLine.view()));
    m_ui->deleteUserPushButton->setText(StationText(t.TxtDeleteLine.view()));
    m_ui->copieUserPushButton->setText(StationText(t.TxtCopyCodes.str() + " " + t.TxtUsers.str()));
    m_ui->clientUserInfoTabWidget->setTabText(0, StationText(t.TxtInformation3.view()));
    m_ui->clientUserInfoTabWidget->setTabText(1, StationText(t.TxtControl.view()));
    m_ui->clientUserCodeLabel->setText(StationText(t.TxtInOutCodes.view()));
    m_ui->clientUserPasseLabel->setText(StationText(t.TxtPasscard.view()));
    m_ui->usagersTelLabel->setText(StationText(t.TxtTelephone.view()));
    m_ui->usagersTelTitreLabel->setText(StationText(t.TxtTitle.view()));
    m_ui->dossierUserHotCheckBox->setText(StationText(t.TxtHotUser.view()));
    m_ui->authorizedDaysGroupBox->setTitle("Authorized days");
    m_ui->holidaysGroupBox->setTitle(StationText(t.TxtHolidays2.view()));
    m_ui->usagersVacancesDebutLabel->setText(StationText(t.TxtBegin.view()));
    m_ui->usagersVacancesFinLabel->setText(StationText(t.TxtEnd.view()));
    m_ui->usagersCodeClavierLabel->setText(StationText(t.TxtKeypadCode.view()));
    QCheckBox* days[] = {m_ui->usagerDimCheckBox, m_ui->usagerLunCheckBox, m_ui->usagerMarCheckBox,
                         m_ui->usagerMerCheckBox, m_ui->usagerJeuCheckBox, m_ui->usagerVenCheckBox,
                         m_ui->usagerSamCheckBox};
    // The array's type is taken from TxtSun, so the seven day texts must share one type. The order
    // matches days[].
    const decltype(&t.TxtSun) names[] = {&t.TxtSun, &t.TxtMon, &t.TxtTue, &t.TxtWed, &t.TxtThu, &t.TxtFri, &t.TxtSat};
    for (int d = 0; d < 7; ++d)
        days[d]->setText(StationText(names[d]->view()));
}

// With no dossier open the widgets keep what they show. Otherwise m_tab is synchronised first,
// since both Show methods read from it.
void TTabUsagers::Load(TDossierSession& s) {
    if (!s.isOpen())
        return;
    // When Sync returns false the copy panel stays as the user left it, so a plain reload does not
    // close it.
    if (m_tab.Sync())
        m_ui->copieUserPanelFrame->hide();
    m_ui->usagersCliNoLineEdit->setText(StationText(s.PartitionCaption()));
    ShowGrid();
    ShowUser();
}

void TTabUsagers::SetReadOnly(bool readOnly) {
    // Kept for ShowUser, which sets the delete button again at each change of user.
    m_readOnly = readOnly;
    m_ui->clientUserNameTableWidget->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                                              : QAbstractItemView::DoubleClicked |
                                                                    QAbstractItemView::EditKeyPressed |
                                                                    QAbstractItemView::AnyKeyPressed);
    // Walks every line edit under the tab, those of the copy panel included, so a box added to the
    // form is covered without a change here. The account number is passed over, and the two
    // absence dates stay read-only in both modes because they are stepped, not typed.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e != m_ui->usagersCliNoLineEdit)
            e->setReadOnly(readOnly || e == m_ui->usagersVacancesDebutLineEdit ||
                           e == m_ui->usagersVacancesFinLineEdit);
    for (QWidget* w : findChildren<QCheckBox*>())
        w->setEnabled(!readOnly);
    for (QWidget* w : findChildren<TUpDown*>())
        w->setEnabled(!readOnly);
    for (QWidget* w : {m_ui->insertUserPushButton, m_ui->deleteUserPushButton, m_ui->copieUserPushButton})
        w->setEnabled(!readOnly);
}

// Writes all the names and puts the current cell on m_tab's row. m_showing stays up meanwhile, or
// setCurrentCell would come back through the selection handler and call SelectRow and ShowUser
// halfway.
void TTabUsagers::ShowGrid() {
    m_showing = true;
    QTableWidget* grid = m_ui->clientUserNameTableWidget;
    for (int r = 1; r <= kUserRows; ++r)
        SetCellText(grid, r - 1, 0, StationText(m_tab.User(r).UserName.view()));
    // User 1 is grid row 0. The cell is moved only when the row differs.
    if (grid->currentRow() != m_tab.row() - 1)
        grid->setCurrentCell(m_tab.row() - 1, 0);
    m_showing = false;
    m_ui->copieUserPushButton->setEnabled(m_tab.copyEnabled());
}

// Fills the detail boxes from m_tab's selected user. setText and setChecked do not send textEdited
// or clicked, so nothing shown here is written back. It must run after each change of row, as the
// boxes hold no link to a particular user.
void TTabUsagers::ShowUser() {
    m_ui->insertUserPushButton->setEnabled(m_tab.insertEnabled());
    m_ui->deleteUserPushButton->setEnabled(!m_readOnly);
    const std::pair<QLineEdit*, TF> boxes[] = {
        {m_ui->clientUserCodeLineEdit, TF::Code},     {m_ui->clientUserPasseLineEdit, TF::Passcard},
        {m_ui->usagersTel1LineEdit, TF::Phone1},      {m_ui->usagersTel2LineEdit, TF::Phone2},
        {m_ui->usagersTel3LineEdit, TF::Phone3},      {m_ui->usagersTelTitre1LineEdit, TF::Title1},
        {m_ui->usagersTelTitre2LineEdit, TF::Title2}, {m_ui->usagersTelTitre3LineEdit, TF::Title3}};
    for (const auto& [box, field] : boxes)
        box->setText(StationText(m_tab.Text(field)));
    // The keypad code is missing from the table above because its box is filled only while m_tab
    // enables it.
    const bool keypad = m_tab.keypadEnabled();
    m_ui->usagersCodeClavierLineEdit->setEnabled(keypad);
    if (keypad)
        m_ui->usagersCodeClavierLineEdit->setText(StationText(m_tab.Text(TF::Keypad)));
    const TUserEntry& u = m_tab.user();
    m_ui->dossierUserHotCheckBox->setChecked(u.HotUser != 0);
    QCheckBox* days[] = {m_ui->usagerDimCheckBox, m_ui->usagerLunCheckBox, m_ui->usagerMarCheckBox,
                         m_ui->usagerMerCheckBox, m_ui->usagerJeuCheckBox, m_ui->usagerVenCheckBox,
                         m_ui->usagerSamCheckBox};
    for (int d = 0; d < 7; ++d)
        days[d]->setChecked(u.AuthorisedDays[static_cast<size_t>(d)] != 0);
    m_ui->usagersVacancesDebutLineEdit->setText(StationText(m_tab.AbsenceText(true)));
    m_ui->usagersVacancesFinLineEdit->setText(StationText(m_tab.AbsenceText(false)));
    m_ui->copieUserPushButton->setEnabled(m_tab.copyEnabled());
}

// When SetName turns the name down, the cell goes back to the name m_tab still holds. SetCellText
// does this without a signal, so the correction does not call this method again.
void TTabUsagers::NameEdited(QTableWidgetItem* item) {
    const int row = item->row() + 1;
    if (!m_tab.SetName(row, ToStation(item->text())))
        SetCellText(m_ui->clientUserNameTableWidget, item->row(), 0, StationText(m_tab.User(row).UserName.view()));
    m_ui->copieUserPushButton->setEnabled(m_tab.copyEnabled());
}

// m_tab works out the new date; only the box of the end that was stepped is written again.
void TTabUsagers::StepAbsence(bool begin, int direction, int unit) {
    m_tab.StepAbsence(begin, direction, unit);
    (begin ? m_ui->usagersVacancesDebutLineEdit : m_ui->usagersVacancesFinLineEdit)
        ->setText(StationText(m_tab.AbsenceText(begin)));
}

void TTabUsagers::on_insertUserPushButton_clicked() {
    if (m_tab.Insert()) {
        // The grid comes first, so the current cell stands on m_tab's row before the details are
        // filled. When Insert returns false nothing is redrawn.
        ShowGrid();
        ShowUser();
    }
}

void TTabUsagers::on_deleteUserPushButton_clicked() {
    m_tab.Delete();
    ShowGrid();
    ShowUser();
}

void TTabUsagers::on_copieUserPushButton_clicked() {
    // A child of a hidden tab reports itself as not visible, so out of sight the toggle below
    // could only ever open the panel.
    if (!isVisible())
        return;
    m_ui->copieUserPanelFrame->setVisible(!m_ui->copieUserPanelFrame->isVisible());
    if (m_ui->copieUserPanelFrame->isVisible())
        m_ui->copieUserClinoLineEdit->setFocus();
}

void TTabUsagers::on_copieUserClinoLineEdit_returnPressed() {
    // On failure the panel stays open with the text still in the box, ready to be corrected.
    if (!m_tab.CopyUsersFrom(ToStation(m_ui->copieUserClinoLineEdit->text()))) {
        m_ui->copieUserClinoLineEdit->setFocus();
        return;
    }
    // The row is chosen before ShowGrid, which moves the current cell to m_tab's row; both Show
    // methods then present user 1.
    m_tab.SelectRow(1);
    ShowGrid();
    ShowUser();
    m_ui->copieUserPanelFrame->hide();
    // Puts the keyboard on the names, as the box that had it has just been hidden.
    m_ui->clientUserNameTableWidget->setFocus();
}

void TTabUsagers::on_dossierUserHotCheckBox_clicked(bool checked) {
    m_tab.SetHot(checked);
}

} // namespace korv::accounts
