/*
 * Shows a dossier's weekly schedule and passes the user's edits on to m_tab, the TScheduleTab that
 * holds the values. Load syncs m_tab with the dossier, then ShowSchedule redraws the grids, period
 * boxes, tolerances, flags and expiry from it. Edits go the other way: a cell, click, arrow or key
 * handler calls a setter or step of m_tab, and most then redraw, so the widgets show what m_tab
 * holds rather than what was typed. Grid rows count from 0 in the widgets but from 1 in m_tab, as
 * do periods; days count from 0 in both.
 */
#include "accounts/forms/TabCedule.h"

#include "accounts/TabEdits.h"
#include "accounts/forms/TabWidgets.h"
#include "accounts/forms/UpDown.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_TabCedule.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

namespace {

// Sunday comes first, so it is column 0. The column index goes to m_tab unchanged as the day
// number, so this order must agree with the one TScheduleTab uses.
QStringList DayHeadings(const TLangueTable& t) {
    QStringList days;
    for (const auto* d : {&t.TxtSun, &t.TxtMon, &t.TxtTue, &t.TxtWed, &t.TxtThu, &t.TxtFri, &t.TxtSat})
        days << StationText(d->view());
    return days;
}

// Each period takes two rows, opening then closing: period 3 has rows 4 and 5 counted from 0. The
// scroll bars can be off because SizeGrids fixes the grid at a size that holds every cell.
void SetUpScheduleGrid(QTableWidget* grid, const TLangueTable& t, bool editable) {
    SetUpGrid(grid, kScheduleGridRows, kScheduleDayCount, DayHeadings(t), editable);
    QStringList rows;
    for (int p = 0; p < kSchedulePeriodCount; ++p)
        rows << StationText(t.TxtOpening.view()) << StationText(t.TxtClosing.view());
    grid->setVerticalHeaderLabels(rows);
    // The same 58 is in SizeGrids' width sum; change both together or the last column is cut or a
    // gap is left.
    grid->horizontalHeader()->setDefaultSectionSize(58);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace

TTabCedule::TTabCedule(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TTabCedule), m_session(session), m_tab(session) {
    // setupUi also connects the on_<widget>_<signal> slots by object name. Renaming a check box in
    // the form without its slot, or the reverse, still compiles but leaves the box without effect.
    m_ui->setupUi(this);
    SetUpScheduleGrid(m_ui->ceduleGrilleTableWidget, *CurrentLangue(), true);
    SetUpScheduleGrid(m_ui->ceduleGrilleDelayTableWidget, *CurrentLangue(), true);
    for (QTableWidget* g : {m_ui->ceduleGrilleTableWidget, m_ui->ceduleGrilleDelayTableWidget}) {
        // One handler serves both grids; this flag, captured by value, tells CellEdited whether
        // the text is a delay or a time.
        const bool delays = g == m_ui->ceduleGrilleDelayTableWidget;
        g->setItemDelegate(new TFilteredCellDelegate(
            g, [](char& c) { return TScheduleTab::IsTimeCharacter(c); }, [] { TabBeep(); }));
        // Connected after the grids are set up, so that the set-up itself does not arrive in
        // CellEdited as a user's edit.
        connect(g, &QTableWidget::itemChanged, this,
                [this, delays](QTableWidgetItem* item) { CellEdited(item, delays); });
    }
    // The period boxes stand beside their two rows of the times grid.
    SizeGrids();
    QTableWidget* times = m_ui->ceduleGrilleTableWidget;
    const int frame = times->frameWidth();
    const int header = times->horizontalHeader()->sizeHint().height();
    const int rowHeight = times->verticalHeader()->defaultSectionSize();
    // The account row stays at the top while the schedule's pages are hidden.
    m_ui->tabCeduleLayout->setAlignment(m_ui->ceduleTopLayout, Qt::AlignTop);
    m_ui->ceduleHoraireLayout->setAlignment(times, Qt::AlignTop);
    m_ui->ceduleHoraireLayout->setAlignment(m_ui->ceduleActiveFrame, Qt::AlignTop);
    m_ui->ceduleDelayLayout->setAlignment(m_ui->ceduleGrilleDelayTableWidget, Qt::AlignTop);
    // As high as the grid's frame and column titles together, so that the first period box starts
    // level with the first row.
    m_ui->ceduleActiveLabel->setFixedHeight(frame + header);
    for (int p = 1; p <= kSchedulePeriodCount; ++p) {
        QCheckBox* box = PeriodBox(p);
        // The box's container, not the box, is given the height of the period's two rows; with
        // rows of 24 pixels it is 48.
        box->parentWidget()->setFixedHeight(2 * rowHeight);
        // clicked comes from the user's action and not from setChecked, so the redraw in
        // ShowSchedule does not lead back here.
        connect(box, &QCheckBox::clicked, this, [this, p](bool checked) {
            m_tab.SetPeriod(p, checked);
            ShowSchedule();
        });
    }

    const std::pair<TUpDown*, int> expiry[] = {{m_ui->ceduleExpDateYearUpDown, kStepYear},
                                               {m_ui->ceduleExpDateMonthUpDown, kStepMonth},
                                               {m_ui->ceduleExpDateDayUpDown, kStepDay}};
    for (const auto& [updown, unit] : expiry) {
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        connect(updown, &TUpDown::up, this, [this, unit = unit] { StepExpiry(kStepUp, unit); });
        connect(updown, &TUpDown::down, this, [this, unit = unit] { StepExpiry(kStepDown, unit); });
    }
    // Page Up and Page Down step a month, Up and Down a day; the year has only its arrows. The key
    // is not checked, so one outside these four would count as a day down.
    m_ui->ceduleExpDateLineEdit->installEventFilter(new TStepKeys(this, [this](int key) {
        const bool month = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        const bool up = key == Qt::Key_PageUp || key == Qt::Key_Up;
        StepExpiry(up ? kStepUp : kStepDown, month ? kStepMonth : kStepDay);
    }));

    using TT = TScheduleTab::TTolerance;
    const std::tuple<QLineEdit*, TUpDown*, TT> tolerances[] = {
        {m_ui->cedulesConfigurationEntreeLineEdit, m_ui->cedulesConfigurationEntreeUpDown, TT::Entry},
        {m_ui->cedulesConfigurationRetardEntreeLineEdit, m_ui->cedulesConfigurationRetardEntreeUpDown, TT::LateOpening},
        {m_ui->cedulesConfigurationSortieLineEdit, m_ui->cedulesConfigurationSortieUpDown, TT::Exit}};
    for (const auto& [box, updown, which] : tolerances) {
        // A plain copy, since the structured binding itself cannot be captured by the lambda below
        // in C++17.
        const TT w = which;
        auto step = [this, w](bool up) {
            m_tab.StepTolerance(w, up);
            ShowSchedule();
        };
        connect(updown, &TUpDown::up, this, [step] { step(true); });
        connect(updown, &TUpDown::down, this, [step] { step(false); });
        box->installEventFilter(new TStepKeys(this, [step](int key) {
            // The test matters: the filter also reports Page Up and Page Down, and without it
            // either would count as a step down.
            if (key == Qt::Key_Up || key == Qt::Key_Down)
                step(key == Qt::Key_Up);
        }));
    }
}

// Defined here, where ui_TabCedule.h makes Ui::TTabCedule complete; QScopedPointer must delete it,
// and the header only declares the class.
TTabCedule::~TTabCedule() = default;

void TTabCedule::SizeGrids() {
    // A language with longer row titles needs a wider grid, or Saturday's column is cut.
    for (QTableWidget* g : {m_ui->ceduleGrilleTableWidget, m_ui->ceduleGrilleDelayTableWidget}) {
        const int frame = g->frameWidth();
        const int header = g->horizontalHeader()->sizeHint().height();
        const int rowHeight = g->verticalHeader()->defaultSectionSize();
        // With a frame of 1, row titles 80 wide and seven days: 2 + 80 + 7 * 58 = 488 pixels.
        const int width = 2 * frame + g->verticalHeader()->sizeHint().width() + kScheduleDayCount * 58;
        g->setFixedSize(width, 2 * frame + header + kScheduleGridRows * rowHeight);
    }
}

QWidget* TTabCedule::InnerPages() {
    return m_ui->cedulePageTabWidget;
}

// `period` runs from 1 to 5 and is not checked; 0 or 6 would read outside the array.
QCheckBox* TTabCedule::PeriodBox(int period) const {
    QCheckBox* boxes[] = {m_ui->activeCed1CheckBox, m_ui->activeCed2CheckBox, m_ui->activeCed3CheckBox,
                          m_ui->activeCed4CheckBox, m_ui->activeCed5CheckBox};
    return boxes[period - 1];
}

void TTabCedule::InitLangue(const TLangueTable& t) {
    m_ui->ceduleCliNoLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->ceduleActifCheckBox->setText(StationText(t.TxtOpeningClosingControl.view()));
    QTabWidget* pages = m_ui->cedulePageTabWidget;
    // Titles are set by page index, so reordering the pages in the form means reordering these
    // lines.
    pages->setTabText(0, StationText(t.TxtSchedule.view()));
    pages->setTabText(1, StationText(t.TxtSetup.view()));
    pages->setTabText(2, StationText(t.TxtDelay.view()));
    m_ui->ceduleActiveLabel->setText(StationText(t.TxtACTIVE.view()));
    m_ui->cedulesConfigurationEntreeLabel->setText(StationText(t.TxtOpeningDelay.view()));
    m_ui->cedulesConfigurationRetardEntreeLabel->setText(StationText(t.TxtLateOpeningDelay.view()));
    m_ui->cedulesConfigurationSortieLabel->setText(StationText(t.TxtClosingDelay.view()));
    m_ui->entreeNormalCheckBox->setText(StationText(t.TxtDisplayNormalOpening.view()));
    m_ui->sortieNormalCheckBox->setText(StationText(t.TxtDisplayNormalClosing.view()));
    m_ui->entreeSortieNormalCheckBox->setText(StationText(t.TxtNormalOCIn.view()));
    for (QTableWidget* g : {m_ui->ceduleGrilleTableWidget, m_ui->ceduleGrilleDelayTableWidget}) {
        g->setHorizontalHeaderLabels(DayHeadings(t));
        QStringList rows;
        for (int p = 0; p < kSchedulePeriodCount; ++p)
            rows << StationText(t.TxtOpening.view()) << StationText(t.TxtClosing.view());
        g->setVerticalHeaderLabels(rows);
    }
    // Must follow the new row titles, whose width goes into the grids' fixed size.
    SizeGrids();
}

void TTabCedule::Load(TDossierSession& s) {
    if (!s.isOpen())
        return;
    // Sync comes before anything is read from m_tab. Its result decides whether the view goes back
    // to the first page and cell; otherwise the user's place is kept.
    const bool fresh = m_tab.Sync();
    m_ui->ceduleCliNoLineEdit->setText(StationText(s.PartitionCaption()));
    {
        const QSignalBlocker block(m_ui->ceduleActifCheckBox);
        m_ui->ceduleActifCheckBox->setChecked(m_tab.control());
    }
    m_ui->cedulePageTabWidget->setVisible(m_tab.control());
    if (fresh) {
        m_ui->cedulePageTabWidget->setCurrentIndex(0);
        m_ui->ceduleGrilleTableWidget->setCurrentCell(0, 0);
    }
    ShowSchedule();
}

// Without edit triggers the cells can still be selected but no editor opens. findChildren searches
// the whole widget tree, so a check box or TUpDown added to the form later is covered too.
void TTabCedule::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    const auto triggers = readOnly ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed;
    m_ui->ceduleGrilleTableWidget->setEditTriggers(triggers);
    m_ui->ceduleGrilleDelayTableWidget->setEditTriggers(triggers);
    for (QWidget* w : findChildren<QCheckBox*>())
        w->setEnabled(!readOnly);
    for (QWidget* w : findChildren<TUpDown*>())
        w->setEnabled(!readOnly);
}

// Redraws everything from m_tab whatever has changed, so a handler need not know which other
// fields its edit affects.
void TTabCedule::ShowSchedule() {
    for (int d = 0; d < kScheduleDayCount; ++d)
        for (int r = 1; r <= kScheduleGridRows; ++r) {
            SetCellText(m_ui->ceduleGrilleTableWidget, r - 1, d, StationText(m_tab.TimeText(d, r)));
            SetCellText(m_ui->ceduleGrilleDelayTableWidget, r - 1, d, StationText(m_tab.DelayText(d, r)));
        }
    for (int p = 1; p <= kSchedulePeriodCount; ++p) {
        QCheckBox* box = PeriodBox(p);
        // Lasts one pass of the loop, keeping setChecked from raising toggled for a change the
        // user did not make.
        const QSignalBlocker block(box);
        box->setChecked(m_tab.PeriodEnabled(p));
        box->setText(StationText(m_tab.PeriodCaption(p)));
    }
    using TT = TScheduleTab::TTolerance;
    m_ui->cedulesConfigurationEntreeLineEdit->setText(StationText(m_tab.ToleranceText(TT::Entry)));
    m_ui->cedulesConfigurationRetardEntreeLineEdit->setText(StationText(m_tab.ToleranceText(TT::LateOpening)));
    m_ui->cedulesConfigurationSortieLineEdit->setText(StationText(m_tab.ToleranceText(TT::Exit)));
    using TF = TScheduleTab::TDisplayFlag;
    const std::pair<QCheckBox*, TF> flags[] = {{m_ui->entreeNormalCheckBox, TF::NormalOpening},
                                               {m_ui->sortieNormalCheckBox, TF::NormalClosing},
                                               {m_ui->entreeSortieNormalCheckBox, TF::WholePeriod}};
    for (const auto& [box, which] : flags) {
        const QSignalBlocker block(box);
        box->setChecked(m_tab.DisplayFlag(which));
    }
    m_ui->ceduleExpDateLineEdit->setText(StationText(m_tab.expiryText()));
}

void TTabCedule::CellEdited(QTableWidgetItem* item, bool delays) {
    QTableWidget* grid = item->tableWidget();
    const int day = item->column();
    const int row = item->row() + 1;
    std::string shown;
    const std::string text = ToStation(item->text());
    const bool accepted = delays ? m_tab.SetDelay(day, row, text, &shown) : m_tab.SetTime(day, row, text, &shown);
    // Written back whether or not the entry was accepted, so the cell shows the text m_tab
    // returned instead of the raw typing.
    SetCellText(grid, item->row(), day, StationText(shown));
    if (!accepted)
        return;
    // An accepted delay redraws the whole tab and leaves the current cell alone; the move to the
    // next cell is for times only.
    if (delays) {
        ShowSchedule();
        return;
    }
    // The next cell to the right, then down, once the editor is closed.
    const int at = item->row();
    // Queued, so it runs from the event loop after this handler has returned. The grid is the
    // context object: if it is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(
        grid,
        [grid, at, day] {
            // From row 0, Saturday (column 6), the next cell is row 1, Sunday; from the last row's
            // Saturday the current cell stays.
            if (day + 1 < kScheduleDayCount)
                grid->setCurrentCell(at, day + 1);
            else if (at + 1 < kScheduleGridRows)
                grid->setCurrentCell(at + 1, 0);
        },
        Qt::QueuedConnection);
}

// The step starts from the date m_tab holds, not from the text in the edit, which is then redrawn.
void TTabCedule::StepExpiry(int direction, int unit) {
    m_tab.StepExpiry(direction, unit);
    ShowSchedule();
}

void TTabCedule::on_ceduleActifCheckBox_clicked(bool checked) {
    // The box has already changed when the click arrives. SetControl returns the state that holds,
    // which may differ from `checked`, so box and pages follow its answer.
    const bool on = m_tab.SetControl(checked);
    {
        const QSignalBlocker block(m_ui->ceduleActifCheckBox);
        m_ui->ceduleActifCheckBox->setChecked(on);
    }
    m_ui->cedulePageTabWidget->setVisible(on);
    ShowSchedule();
}

// The three display flags are stored without a redraw, as the clicked box already shows its new
// state.
void TTabCedule::on_entreeNormalCheckBox_clicked(bool checked) {
    m_tab.SetDisplayFlag(TScheduleTab::TDisplayFlag::NormalOpening, checked);
}
void TTabCedule::on_sortieNormalCheckBox_clicked(bool checked) {
    m_tab.SetDisplayFlag(TScheduleTab::TDisplayFlag::NormalClosing, checked);
}
void TTabCedule::on_entreeSortieNormalCheckBox_clicked(bool checked) {
    m_tab.SetDisplayFlag(TScheduleTab::TDisplayFlag::WholePeriod, checked);
}

} // namespace korv::accounts
