/*
 * Fills the manual page's lists for the login and brings the event behind a chosen row back to the
 * alarm session. A tab change or the menu runs Refresh, which calls the fill method of the tab
 * shown. The fills of the waiting lists also keep a vector in the same order as the grid, and the
 * take methods index it by grid row, so grid and vector must change together. Takes from a box run
 * under the box key through callbacks, while selective and follow-up takes run directly. Their
 * outcome goes to Taken, except for an unreadable box event, which goes to OfferRemoval.
 */
#include "console/forms/AlarmManualLists.h"

#include "console/AlarmSession.h"
#include "console/forms/AlarmListGrid.h"
#include "console/forms/GridPrinter.h"
#include "console/forms/korv.h"
#include "platform/Services.h"
#include "store/events/EventBoxes.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace korv::console {

using ui::StationText;

namespace {

// Widths of the grids' columns in pixels (the last column takes the rest).
const std::vector<int> kBoxWidths = {79, 90, 290, 423};
const std::vector<int> kSelectiveWidths = {21, 75, 101, 316, 372};
const std::vector<int> kArmedWidths = {90, 250, 80, 100, 90};

// The manual-page tab values the session keeps (the box Esc parks in).
constexpr int kTabPending = 1, kTabWorkOrder = 2, kTabSelective = 3, kTabFollowUp = 4;

// Removes the tab's own label whose object name ends in "NotBuiltLabel". Looking at direct
// children only leaves labels deeper in the tab alone, and deleting inside the loop is sound
// because findChildren returns a separate list.
void DropNotBuiltLabel(QWidget* tab) {
    for (QLabel* l : tab->findChildren<QLabel*>(QRegularExpression("NotBuiltLabel$"), Qt::FindDirectChildrenOnly))
        delete l;
}

// The order of the cells must match BoxHeadings and kBoxWidths. The name is column 2, the column
// where FillBox puts the "(None)" text.
std::vector<std::vector<std::string>> BoxCells(const std::vector<TBoxRow>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const TBoxRow& r : rows)
        cells.push_back({r.time, r.account, r.name, r.text});
    return cells;
}

} // namespace

// The comma expressions drop the placeholder label before the grid is put in the same tab. Members
// are initialised in the order of their declaration, so the armed and disarmed pages exist before
// the grids built in them. The Disarmed print button is declared last and is made in the body.
AlarmManualLists::AlarmManualLists(const Tabs& tabs, AlarmSession& session, const Session& login,
                                   std::function<void()> changed, QObject* parent)
    : QObject(parent), m_tabs(tabs), m_session(session), m_login(login), m_changed(std::move(changed)),
      m_pendingGrid((DropNotBuiltLabel(tabs.pending), MakeListGrid(tabs.pending, "pendingBoxGrid", kBoxWidths))),
      m_workOrderGrid(
          (DropNotBuiltLabel(tabs.workOrder), MakeListGrid(tabs.workOrder, "workOrderBoxGrid", kBoxWidths))),
      m_selectiveGrid(
          (DropNotBuiltLabel(tabs.selective), MakeListGrid(tabs.selective, "selectiveGrid", kSelectiveWidths))),
      m_followUpGrid((DropNotBuiltLabel(tabs.followUp), MakeListGrid(tabs.followUp, "followUpGrid", kBoxWidths))),
      m_armedTabs((DropNotBuiltLabel(tabs.armed), new QTabWidget(tabs.armed))), m_armedPage(new QWidget),
      m_disarmedPage(new QWidget), m_armedGrid(MakeListGrid(m_armedPage, "armedGrid", kArmedWidths)),
      m_disarmedGrid(MakeListGrid(m_disarmedPage, "disarmedGrid", kArmedWidths)),
      m_armedPrint(new QPushButton(m_armedPage)), m_menu(new QMenu), m_refreshAction(new QAction(m_menu)) {
    m_armedTabs->setObjectName("armedTabWidget");
    m_armedTabs->addTab(m_armedPage, QString());
    m_armedTabs->addTab(m_disarmedPage, QString());
    auto* armedLayout = new QVBoxLayout(tabs.armed);
    armedLayout->setContentsMargins(2, 2, 2, 2);
    armedLayout->addWidget(m_armedTabs);
    m_armedPrint->setObjectName("armedPrintButton");
    // The page has a layout because MakeListGrid created one for it, so the button lands below the
    // grid.
    m_armedPage->layout()->addWidget(m_armedPrint);
    m_armedPage->layout()->setAlignment(m_armedPrint, Qt::AlignRight);
    connect(m_armedPrint, &QPushButton::clicked, this, [this] { PrintList(true); });
    m_disarmedPrint = new QPushButton(m_disarmedPage);
    m_disarmedPrint->setObjectName("disarmedPrintButton");
    m_disarmedPage->layout()->addWidget(m_disarmedPrint);
    m_disarmedPage->layout()->setAlignment(m_disarmedPrint, Qt::AlignRight);
    connect(m_disarmedPrint, &QPushButton::clicked, this, [this] { PrintList(false); });

    m_menu->setObjectName("popUpSortirMenu");
    m_refreshAction->setObjectName("refreshAction");
    m_refreshAction->setShortcut(Qt::Key_F1);
    m_menu->addAction(m_refreshAction);
    m_menu->addSeparator();
    connect(m_refreshAction, &QAction::triggered, this, &AlarmManualLists::Refresh);
    // A QMenu can only have a widget as parent and this object is not one, so the menu is deleted
    // when this object is destroyed.
    connect(this, &QObject::destroyed, m_menu, [menu = m_menu] { delete menu; });

    connect(tabs.pages, &QTabWidget::currentChanged, this, &AlarmManualLists::TabChanged);
    connect(m_armedTabs, &QTabWidget::currentChanged, this, [this] {
        if (m_armedTabs->currentWidget() == m_armedPage)
            m_armedGrid->setFocus();
    });
    connect(m_pendingGrid, &QTableWidget::cellActivated, this, [this](int r) { TakeBox(kPendingBoxKind, r); });
    connect(m_pendingGrid, &QTableWidget::cellDoubleClicked, this, [this](int r) { TakeBox(kPendingBoxKind, r); });
    connect(m_workOrderGrid, &QTableWidget::cellActivated, this, [this](int r) { TakeBox(kWorkOrderBoxKind, r); });
    connect(m_workOrderGrid, &QTableWidget::cellDoubleClicked, this, [this](int r) { TakeBox(kWorkOrderBoxKind, r); });
    connect(m_selectiveGrid, &QTableWidget::cellActivated, this, &AlarmManualLists::TakeSelective);
    connect(m_selectiveGrid, &QTableWidget::cellDoubleClicked, this, &AlarmManualLists::TakeSelective);
    connect(m_followUpGrid, &QTableWidget::cellActivated, this, &AlarmManualLists::TakeFollowUp);
    connect(m_followUpGrid, &QTableWidget::cellDoubleClicked, this, &AlarmManualLists::TakeFollowUp);
    // Comes last because it sets the captions of the tabs, buttons and action made above,
    // m_disarmedPrint included.
    InitLangue();
}

// The action goes to the end of the menu, after the separator the constructor added. The menu does
// not become its owner.
void AlarmManualLists::AddExit(QAction* exit) {
    m_menu->addAction(exit);
}

bool AlarmManualLists::HoldsMenu() const {
    const QWidget* shown = m_tabs.pages->currentWidget();
    return shown == m_tabs.pending || shown == m_tabs.workOrder || shown == m_tabs.selective ||
           shown == m_tabs.followUp || shown == m_tabs.armed;
}

void AlarmManualLists::ShowWaitingLists(bool shown) {
    for (QWidget* tab : {m_tabs.pending, m_tabs.workOrder, m_tabs.selective, m_tabs.followUp}) {
        const int at = m_tabs.pages->indexOf(tab);
        // Touches a tab only when its state differs. Hiding the tab being shown can make Qt select
        // another one, which runs TabChanged and fills that tab.
        if (m_tabs.pages->isTabVisible(at) != shown)
            m_tabs.pages->setTabVisible(at, shown);
    }
}

void AlarmManualLists::InitLangue() {
    const auto texts = CurrentLangue();
    m_armedTabs->setTabText(0, StationText(texts->TxtArmed.view()));
    m_armedTabs->setTabText(1, StationText(texts->TxtDisarmed.view()));
    m_armedPrint->setText(StationText(texts->TxtPrint.view()));
    m_disarmedPrint->setText(StationText(texts->TxtPrint.view()));
    m_refreshAction->setText(StationText(texts->TxtRefresh.view()));
}

// The index is not used: Refresh asks the tab widget which page is current. The list is filled
// before the screen is redrawn.
void AlarmManualLists::TabChanged(int) {
    Refresh();
    if (m_changed)
        m_changed();
}

// Compares page widgets rather than indexes, so the order of the tabs does not matter. On any
// other page nothing is read.
void AlarmManualLists::Refresh() {
    const QWidget* shown = m_tabs.pages->currentWidget();
    if (shown == m_tabs.pending)
        FillBox(kPendingBoxKind);
    else if (shown == m_tabs.workOrder)
        FillBox(kWorkOrderBoxKind);
    else if (shown == m_tabs.selective)
        FillSelective();
    else if (shown == m_tabs.followUp)
        FillFollowUps();
    else if (shown == m_tabs.armed)
        FillArmed();
}

void AlarmManualLists::FillBox(int kind) {
    const bool pending = kind == kPendingBoxKind;
    m_session.SetManualTab(pending ? kTabPending : kTabWorkOrder);
    std::vector<TBoxRow>& rows = pending ? m_pendingRows : m_workOrderRows;
    QTableWidget* grid = pending ? m_pendingGrid : m_workOrderGrid;
    // Replaces the kept rows and the grid from one reading, so that grid row 3 is rows[3] when
    // TakeBox looks it up.
    rows = ListBox(kind, m_login).rows;
    FillListGrid(grid, BoxHeadings(), BoxCells(rows), 2, CurrentLangue()->TxtNone.str());
    // FillListGrid disables the grid when the box is empty, so the focus moves only when there is
    // a row to take.
    if (grid->isEnabled())
        grid->setFocus();
}

void AlarmManualLists::FillSelective() {
    m_session.SetManualTab(kTabSelective);
    const TSelectiveList list = ListSelective(m_login);
    m_selectiveRows = list.rows;
    std::vector<std::vector<std::string>> cells;
    for (const TSelectiveRow& r : list.rows)
        cells.push_back({r.priority, r.time, r.account, r.name, r.text});
    // An empty list passes "(None)" only when `none` is set, otherwise an empty text. Column 3 is
    // the name, after priority, time and account.
    FillListGrid(m_selectiveGrid, SelectiveHeadings(), cells, 3, list.none ? CurrentLangue()->TxtNone.str() : "");
    if (list.rows.empty() && !list.none)
        m_selectiveGrid->setEnabled(true); // all hidden from this operator: an empty row, no "(None)"
    // Painting follows the fill, which creates the cell items. Only the priority in column 0 is
    // coloured, and White keeps the grid's own background.
    for (int r = 0; r < static_cast<int>(list.rows.size()); ++r) {
        switch (list.rows[static_cast<size_t>(r)].colour) {
        case TPriorityCell::Red:
            PaintCell(m_selectiveGrid, r, 0, QColor(255, 0, 0));
            break;
        case TPriorityCell::Yellow:
            PaintCell(m_selectiveGrid, r, 0, QColor(255, 255, 0));
            break;
        case TPriorityCell::Green:
            PaintCell(m_selectiveGrid, r, 0, QColor(0, 160, 0));
            break;
        case TPriorityCell::White:
            break;
        }
    }
    if (!list.rows.empty())
        m_selectiveGrid->setFocus();
}

void AlarmManualLists::FillFollowUps() {
    m_session.SetManualTab(kTabFollowUp);
    const TSideFileGrid grid = ShowFollowUps(m_login);
    m_followUpAccounts.clear();
    std::vector<std::vector<std::string>> rows;
    if (grid.enabled)
        for (const auto& row : grid.rows) {
            // Cell 1 of a row is the account by which TakeFollowUp finds the event. A row too
            // short to have one still adds an empty entry, which keeps the two vectors in step.
            m_followUpAccounts.push_back(row.size() > 1 ? row[1] : std::string());
            rows.push_back(row);
        }
    FillListGrid(m_followUpGrid, FollowUpHeadings(), rows, 2, CurrentLangue()->TxtNone.str());
    if (m_followUpGrid->isEnabled())
        m_followUpGrid->setFocus();
}

void AlarmManualLists::FillArmed() {
    // Each fill starts on the armed page, even if the disarmed one was shown before.
    m_armedTabs->setCurrentWidget(m_armedPage);
    const TArmedLists lists = ListArmedAndDisarmed(m_login);
    for (auto [grid, list] : {std::pair{m_armedGrid, &lists.armed}, std::pair{m_disarmedGrid, &lists.disarmed}}) {
        std::vector<std::vector<std::string>> rows;
        // Row 0 of the list is the heading row; the last is kept empty.
        for (size_t r = 1; r < list->rows.size(); ++r) {
            const auto& cells = list->rows[r];
            // A row without any cells counts as empty too, since all_of is true for an empty
            // range. Each row kept therefore has a first cell for the test of rows[0][0] below.
            if (std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); }))
                continue;
            rows.emplace_back(cells.begin(), cells.end());
        }
        // With a heading, one row whose first cell is empty and a blank last row, `rows` holds one
        // entry and the grid is disabled below. With no entry at all, FillListGrid writes "(None)"
        // in column 1 and disables it itself.
        FillListGrid(grid, ArmedHeadings(), rows, 1, CurrentLangue()->TxtNone.str());
        // "(None)" is a row of the list itself.
        if (rows.size() == 1 && rows[0][0].empty())
            grid->setEnabled(false);
    }
    m_armedGrid->setFocus();
}

// Prints the grid as last filled, without reading the list again. `error` is filled by the printer
// and shown only when it returns false.
void AlarmManualLists::PrintList(bool armed) {
    const auto texts = CurrentLangue();
    QString error;
    if (!PrintListGrid(armed ? *m_armedGrid : *m_disarmedGrid,
                       StationText(armed ? texts->TxtArmed.view() : texts->TxtDisarmed.view()), &error)) {
        platform::Prompter& prompter = *platform::CurrentServices().prompter;
        prompter.Beep();
        prompter.Show(ui::ToStation(error));
    }
}

void AlarmManualLists::TakeBox(int kind, int row) {
    const std::vector<TBoxRow>& rows = kind == kPendingBoxKind ? m_pendingRows : m_workOrderRows;
    // The row is checked against the kept list, not the grid: an empty box still shows one grid
    // row, and its row 0 is refused here because rows.size() is 0. Nothing is taken while an event
    // is on the screen.
    if (row < 0 || row >= static_cast<int>(rows.size()) || m_session.state().eventOnScreen)
        return;
    // Run once the box key is taken (the screen waits for it without holding up the window); the
    // outcome is told after the key is free again.
    struct Take {
        TBoxRow row;
        TTakenEvent taken;
        std::string message;
        TTakeOutcome outcome = TTakeOutcome::Failed;
    };
    // Shared by both callbacks, which may run after this method has returned. The row is copied
    // because a refresh in the meantime would replace m_pendingRows or m_workOrderRows.
    auto take = std::make_shared<Take>();
    take->row = rows[static_cast<size_t>(row)];
    m_session.boxes().RunWithBoxKey(
        kind,
        [this, kind, take] {
            take->outcome = TakeFromBoxHoldingKey(kind, take->row, m_login, take->taken, take->message);
        },
        [this, kind, take] {
            // Only an unreadable event leads to a question; the other outcomes, success included,
            // go to Taken.
            if (take->outcome == TTakeOutcome::Unreadable)
                OfferRemoval(kind, take->row, take->message);
            else
                Taken(take->outcome, take->taken, take->message);
        });
    // Redraws at once, whether or not the take has finished; Taken and OfferRemoval redraw again
    // with the result.
    if (m_changed)
        m_changed();
}

void AlarmManualLists::OfferRemoval(int kind, const TBoxRow& row, const std::string& message) {
    using P = platform::Prompter;
    const auto texts = CurrentLangue();
    const std::string question =
        message + "\n\n" + texts->TxtRemoveItFromThe + BoxCaption(kind) + texts->TxtBoxQuestion;
    // The suggested answer is No, and any answer other than Yes leaves the event in its box and
    // only fills the tab again.
    if (platform::CurrentServices().prompter->Ask(question, P::Buttons::YesNo, P::Answer::No) != P::Answer::Yes) {
        Refresh();
        if (m_changed)
            m_changed();
        return;
    }
    // Under the box key again: the box may have changed while the question was read.
    auto status = std::make_shared<Status>();
    // `row` is captured by value because the reference belongs to the caller's take, which need
    // not last until this callback runs.
    m_session.boxes().RunWithBoxKey(
        kind, [this, kind, row, status] { *status = RemoveUnreadableFromBox(kind, row, m_login); },
        [this, status] {
            platform::TellRefusal(*platform::CurrentServices().prompter, *status);
            Refresh();
            if (m_changed)
                m_changed();
        });
    if (m_changed)
        m_changed();
}

void AlarmManualLists::TakeSelective(int row) {
    if (row < 0 || row >= static_cast<int>(m_selectiveRows.size()) || m_session.state().eventOnScreen)
        return;
    TTakenEvent taken;
    std::string message;
    // The korv:: prefix is needed, as the member function of the same name would otherwise hide
    // the free one.
    const TTakeOutcome outcome =
        korv::TakeSelective(m_selectiveRows[static_cast<size_t>(row)].entry, m_login, taken, message);
    Taken(outcome, taken, message);
}

void AlarmManualLists::TakeFollowUp(int row) {
    // One account is kept per grid row, so the same bound also refuses the "(None)" row, for which
    // there is no account.
    if (row < 0 || row >= static_cast<int>(m_followUpAccounts.size()) || m_session.state().eventOnScreen)
        return;
    TTakenEvent taken;
    std::string message;
    const TTakeOutcome outcome =
        korv::TakeFollowUp(m_followUpAccounts[static_cast<size_t>(row)], m_login, taken, message);
    Taken(outcome, taken, message);
}

// `taken` is moved from on success, so callers must not use it afterwards. An empty message means
// the refusal is silent.
void AlarmManualLists::Taken(TTakeOutcome outcome, TTakenEvent& taken, const std::string& message) {
    if (outcome == TTakeOutcome::Taken) {
        m_session.takes().ShowTakenEvent(std::move(taken));
    } else {
        if (!message.empty())
            platform::CurrentServices().prompter->Show(message);
        // The list on the screen may be out of date when a take fails, so it is read again once
        // the message has been shown. After a success the list is not filled again here.
        Refresh();
    }
    if (m_changed)
        m_changed();
}

} // namespace korv::console
