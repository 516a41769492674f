/*
 * Lists an account's events for a chosen month and shows the comments and actions of the selected
 * one. Load only empties the tab; Fill reads the data when the tab is visible, either from Load or
 * from the timer set in showEvent, and m_filled keeps it from running twice. Fill and MonthChosen
 * both go through ShowMonth, which fills the grid and ends in ShowDetail. While rows are being
 * rewritten m_filling is set, so that the grid's own signals do not ask for details.
 */
#include "accounts/forms/TabEvenement.h"

#include "accounts/forms/TabWidgets.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_TabEvenement.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTimer>

namespace korv::accounts {

using ui::StationText;

namespace {

// The last name of each list is the number of columns. The order must match the header labels set
// in InitLangue, and ShowDetail reads the event's number back from kNumber.
enum EventColumn { kDate, kTime, kText, kNumber, kEventColumns };
enum ActionColumn { kActionTime, kActionText, kActionBy, kActionColumns };

// REQUIRES: `line` is 0 to kCommentLineCount - 1. Ten boxes are listed: a greater count would
// leave null pointers at the end of the array.
QLineEdit* CommentBox(Ui::TTabEvenement& ui, int line) {
    QLineEdit* const boxes[kCommentLineCount] = {ui.evenementCommentaire1LineEdit, ui.evenementCommentaire2LineEdit,
                                                 ui.evenementCommentaire3LineEdit, ui.evenementCommentaire4LineEdit,
                                                 ui.evenementCommentaire5LineEdit, ui.evenementCommentaire6LineEdit,
                                                 ui.evenementCommentaire7LineEdit, ui.evenementCommentaire8LineEdit,
                                                 ui.evenementCommentaire9LineEdit, ui.evenementCommentaire10LineEdit};
    return boxes[line];
}

} // namespace

TTabEvenement::TTabEvenement(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TTabEvenement), m_session(session) {
    m_ui->setupUi(this);
    QTableWidget* events = m_ui->grilleEvenementTableWidget;
    SetUpGrid(events, 0, kEventColumns, {QString(), QString(), QString(), "#"}, false);
    events->setSelectionBehavior(QAbstractItemView::SelectRows);
    events->setSelectionMode(QAbstractItemView::SingleSelection);
    // The title row is the header; rows carry no number of their own.
    events->verticalHeader()->hide();
    events->setColumnWidth(kDate, 90);
    events->setColumnWidth(kTime, 70);
    // The grids do not scroll across: the text takes what the other columns leave.
    events->setColumnWidth(kNumber, 60);
    events->horizontalHeader()->setSectionResizeMode(kText, QHeaderView::Stretch);
    events->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTableWidget* actions = m_ui->grilleEvtDemarcheTableWidget;
    SetUpGrid(actions, 0, kActionColumns, {QString(), QString(), QString()}, false);
    actions->setSelectionBehavior(QAbstractItemView::SelectRows);
    actions->setSelectionMode(QAbstractItemView::SingleSelection);
    actions->verticalHeader()->hide();
    actions->setColumnWidth(kActionTime, 70);
    actions->setColumnWidth(kActionBy, 100);
    actions->horizontalHeader()->setSectionResizeMode(kActionText, QHeaderView::Stretch);
    actions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(m_ui->listeEvtMonthComboBox, &QComboBox::currentIndexChanged, this, &TTabEvenement::MonthChosen);
    // Without the flag, a change of the current cell during filling would look up details from
    // rows that are not complete yet.
    connect(events, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_filling)
            ShowDetail();
    });
    // Opening the action page reads the event again, so its list is as fresh as that moment and
    // not as the selection.
    connect(m_ui->dossierEvtInfoTabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == m_ui->dossierEvtInfoTabWidget->indexOf(m_ui->dossierEvtDemarcheTab))
            ShowDetail();
    });
    // The clicked action's whole text as the grid's hint.
    connect(actions, &QTableWidget::cellClicked, this, [this](int row) {
        m_ui->grilleEvtDemarcheTableWidget->setToolTip(CellText(m_ui->grilleEvtDemarcheTableWidget, row, kActionText));
    });
}

TTabEvenement::~TTabEvenement() = default;

QWidget* TTabEvenement::InnerPages() {
    return m_ui->dossierEvtInfoTabWidget;
}

void TTabEvenement::InitLangue(const TLangueTable& t) {
    QTabWidget* pages = m_ui->dossierEvtInfoTabWidget;
    pages->setTabText(pages->indexOf(m_ui->dossierEvtSommaireTab), StationText(t.TxtSummary.view()));
    pages->setTabText(pages->indexOf(m_ui->dossierEvtCommentTab), StationText(t.TxtComment.view()));
    pages->setTabText(pages->indexOf(m_ui->dossierEvtDemarcheTab), StationText(t.TxtAction.view()));
    m_ui->grilleEvenementTableWidget->setHorizontalHeaderLabels(
        {StationText(t.TxtDate2.view()), StationText(t.TxtTime.view()), StationText(t.TxtCodeDescription.view()), "#"});
    m_ui->grilleEvtDemarcheTableWidget->setHorizontalHeaderLabels(
        {StationText(t.TxtTime.view()), StationText(t.TxtDescription.view()), StationText(t.TxtBy.view())});
}

void TTabEvenement::Load(TDossierSession&) {
    ClearEvents();
    {
        const QSignalBlocker block(m_ui->listeEvtMonthComboBox);
        if (m_ui->listeEvtMonthComboBox->count() > 0)
            m_ui->listeEvtMonthComboBox->setCurrentIndex(0);
    }
    // Cleared before the test below, so a hidden tab reads nothing now and fills itself when it is
    // next shown.
    m_filled = false;
    if (isVisible())
        Fill();
}

void TTabEvenement::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the tab change that showed it, which may load the tab itself.
    QTimer::singleShot(0, this, [this] {
        // Both are tested when the timer fires, not when it is set: by then the tab may be hidden
        // again, or Load may have filled it. With the tab as its context, the call is dropped if
        // the tab is gone.
        if (isVisible() && !m_filled)
            Fill();
    });
}

void TTabEvenement::Fill() {
    m_filled = true;
    const int32_t position = FillPeriodLists(&m_lists, *CurrentLangue());
    QComboBox* months = m_ui->listeEvtMonthComboBox;
    {
        // Emptying and refilling the list changes its index several times; blocked, none of this
        // reaches MonthChosen, and the month is read once by the direct call to ShowMonth.
        const QSignalBlocker block(months);
        months->setEnabled(false);
        months->clear();
        for (const std::string& item : m_lists.accountList.items)
            months->addItem(StationText(item));
        ShowMonth(position);
        // The list works with indexes and the event calls with positions: IndexOf goes one way
        // here, PositionOf the other way in MonthChosen.
        months->setCurrentIndex(m_lists.accountList.IndexOf(position));
        months->setEnabled(true);
    }
    m_ui->grilleEvenementTableWidget->setFocus();
}

void TTabEvenement::ClearEvents() {
    // Removing rows can move the current cell, which would call ShowDetail. The flag is false
    // again on return, so ShowMonth has to set it anew for its own filling.
    m_filling = true;
    m_ui->grilleEvenementTableWidget->setRowCount(0);
    m_ui->grilleEvtDemarcheTableWidget->setRowCount(0);
    for (int line = 0; line < kCommentLineCount; ++line)
        CommentBox(*m_ui, line)->clear();
    m_ui->grilleEvenementTableWidget->setToolTip(QString());
    m_ui->grilleEvtDemarcheTableWidget->setToolTip(QString());
    m_filling = false;
}

void TTabEvenement::ShowMonth(int32_t position) {
    // Back to the summary before anything is cleared; the page signal acts only for the action
    // page, so this switch reads no event.
    m_ui->dossierEvtInfoTabWidget->setCurrentWidget(m_ui->dossierEvtSommaireTab);
    ClearEvents();
    // Set before ShowDetail runs, which looks the event up in this month.
    m_shownMonth = position;
    TAccountEvents events;
    ListAccountEvents(position, m_session.client().Account.view(), m_shownEvent, &events);
    m_filling = true;
    QTableWidget* grid = m_ui->grilleEvenementTableWidget;
    grid->setRowCount(static_cast<int>(events.rows.size()));
    for (int row = 0; row < static_cast<int>(events.rows.size()); ++row) {
        const TAccountEventRow& e = events.rows[static_cast<size_t>(row)];
        SetCellText(grid, row, kDate, StationText(e.date));
        SetCellText(grid, row, kTime, StationText(e.time));
        SetCellText(grid, row, kText, StationText(e.text));
        SetCellText(grid, row, kNumber, QString::number(e.eventNumber));
    }
    // A month without events selects nothing and keeps the boxes and hints as ClearEvents left
    // them.
    if (!events.rows.empty()) {
        grid->setCurrentCell(events.selected, kText);
        grid->setToolTip(StationText(events.rows.front().text));
    }
    m_filling = false;
    // The selection made while filling changed no cell as far as the grid's signal goes: its detail
    // is shown here, or a click on that row shows nothing.
    if (!events.rows.empty())
        ShowDetail();
}

void TTabEvenement::MonthChosen(int index) {
    // Leaves out the first entry and the -1 that Qt sends when no entry is current.
    if (index < 1)
        return;
    QComboBox* months = m_ui->listeEvtMonthComboBox;
    months->setEnabled(false);
    ShowMonth(m_lists.accountList.PositionOf(index));
    months->setEnabled(true);
    // Disabling the box took the focus from it; giving it back lets the operator step on through
    // the months with the keys.
    months->setFocus();
}

// Finds the event by its month and the number shown in the grid: with 128 in the current row, it
// asks for event 128 of m_shownMonth. No current row or an empty number means there is nothing to
// look up.
void TTabEvenement::ShowDetail() {
    QTableWidget* grid = m_ui->grilleEvenementTableWidget;
    const QString number = grid->currentRow() < 0 ? QString() : CellText(grid, grid->currentRow(), kNumber);
    if (number.isEmpty())
        return;
    TEventDetail detail;
    if (!ReadEventDetail(m_shownMonth, number.toInt(), &detail))
        return;
    // Every line is written, the empty ones too, so that no comment of the event shown before
    // remains.
    for (int line = 0; line < kCommentLineCount; ++line)
        CommentBox(*m_ui, line)->setText(StationText(detail.comments[static_cast<size_t>(line)]));
    QTableWidget* actions = m_ui->grilleEvtDemarcheTableWidget;
    // Also drops surplus rows: after an event with five actions, one with two leaves rows 0 and 1.
    actions->setRowCount(static_cast<int>(detail.actions.size()));
    for (int row = 0; row < static_cast<int>(detail.actions.size()); ++row) {
        const TActionRow& a = detail.actions[static_cast<size_t>(row)];
        SetCellText(actions, row, kActionTime, StationText(a.time));
        SetCellText(actions, row, kActionText, StationText(a.text));
        SetCellText(actions, row, kActionBy, StationText(a.operator_));
    }
    if (!detail.actions.empty()) {
        actions->setCurrentCell(0, kActionText);
        actions->setToolTip(StationText(detail.actions.front().text));
    }
    grid->setToolTip(StationText(detail.eventText));
}

} // namespace korv::accounts
