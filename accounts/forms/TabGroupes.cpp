/*
 * Lists the groups in a table and switches the account's membership of the current one. Fill takes
 * the rows from GroupRows, keeps them in m_rows and draws them in the same order, at each Load and
 * each time the tab is shown. A double click, or Enter caught by the event filter on the grid,
 * ends in ToggleCurrent, which changes the dossier through ToggleGroup and then redraws just the
 * mark.
 */
#include "accounts/forms/TabGroupes.h"

#include "accounts/TabEdits.h"
#include "accounts/forms/TabWidgets.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>

namespace korv::accounts {

using ui::StationText;

namespace {
// This is also the order of the header labels in InitLangue; kColumns is the count, not a column.
enum Column { kMember, kName, kDefinition, kFrom, kTill, kColumns };
constexpr char kMemberMark[] = " + ";
} // namespace

TTabGroupes::TTabGroupes(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_scheduleLabel(new QLabel(this)), m_grid(new QTableWidget(this)) {
    setObjectName("tabGroupes");
    m_grid->setObjectName("grilleGroupeTableWidget");
    m_scheduleLabel->setObjectName("dossierGroupeCeduleAutoLabel");
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_scheduleLabel, 0, 0, Qt::AlignRight);
    layout->addWidget(m_grid, 1, 0);
    SetUpGrid(m_grid, 0, kColumns, {QString(), QString(), QString(), QString(), QString()}, false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(kMember, 30);
    m_grid->setColumnWidth(kName, 110);
    m_grid->setColumnWidth(kDefinition, 330);
    m_grid->setColumnWidth(kFrom, 100);
    m_grid->setColumnWidth(kTill, 100);
    m_grid->horizontalHeader()->setSectionResizeMode(kDefinition, QHeaderView::Stretch);
    m_grid->setProperty(kOwnEnterProperty, true);
    m_grid->installEventFilter(this);
    // The clicked cell can be ignored, because the first press has already made it current.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { ToggleCurrent(); });
}

void TTabGroupes::InitLangue(const TLangueTable& t) {
    m_scheduleLabel->setText(StationText(t.TxtAutoWorkSchedule.view()));
    m_grid->setHorizontalHeaderLabels({QString(), StationText(t.TxtName4.view()), StationText(t.TxtDefinition.view()),
                                       StationText(t.TxtFrom.view()), StationText(t.TxtTill.view())});
}

void TTabGroupes::Load(TDossierSession&) {
    Fill();
}

void TTabGroupes::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Fill();
}

// Table row r is m_rows[r]; ToggleCurrent and the letter search rely on it, so neither side may be
// sorted or shortened alone.
void TTabGroupes::Fill() {
    m_rows = GroupRows(m_session.client().GroupSlots, m_session.session().groupFilter);
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const TGroupRow& row = m_rows[static_cast<size_t>(r)];
        SetCellText(m_grid, r, kMember, row.member ? kMemberMark : "");
        SetCellText(m_grid, r, kName, StationText(row.name));
        SetCellText(m_grid, r, kDefinition, StationText(row.description));
        // Cleared without a period: a row keeps no other group's dates.
        SetCellText(m_grid, r, kFrom, StationText(row.from));
        SetCellText(m_grid, r, kTill, StationText(row.till));
    }
    // A refill keeps the operator's row; only a grid without a current cell starts at the top.
    if (!m_rows.empty() && m_grid->currentRow() < 0)
        m_grid->setCurrentCell(0, kName);
}

void TTabGroupes::ToggleCurrent() {
    const int r = m_grid->currentRow();
    // An empty list ends here too, as its current row is -1.
    if (m_readOnly || r < 0 || r >= static_cast<int>(m_rows.size()))
        return;
    TGroupRow& row = m_rows[static_cast<size_t>(r)];
    switch (ToggleGroup(m_session, row.name)) {
    case TGroupToggle::Joined:
        row.member = true;
        break;
    case TGroupToggle::Left:
        row.member = false;
        break;
    case TGroupToggle::Full:
        // The early return leaves the row and its mark as they were.
        TabRefuse(CurrentLangue()->TxtInvalid.view());
        return;
    case TGroupToggle::ReadOnly:
        return;
    }
    SetCellText(m_grid, r, kMember, row.member ? kMemberMark : "");
}

bool TTabGroupes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ToggleCurrent();
            return true;
        }
        const QString text = key->text();
        // Only ASCII is taken, since the character is narrowed to char: an é (U+00E9) goes on to
        // the table.
        if (text.size() == 1 && text[0].unicode() < 0x80 && text[0].isLetterOrNumber()) {
            const int r = FindGroupRow(m_rows, static_cast<char>(text[0].unicode()));
            if (r >= 0)
                m_grid->setCurrentCell(r, kName);
            // The key is taken even when no group matches, so the table's own keyboard search does
            // not run on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korv::accounts
