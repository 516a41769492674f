/*
 * Builds and runs the security page: an operator grid, a message tab and a grid of access rights,
 * all showing one TSecurityPageModel. What the user types or toggles goes into the model at once,
 * and the Fill and Show methods bring the model's state back into the widgets. Operators and
 * rights are saved through the page's work object on a copy of the model, while notes are saved on
 * the model directly. PreparePage chooses the tabs and fills the first one; it runs at the first
 * opening after a login or an exit. m_filling and m_asking keep the page's own changes and
 * questions from being taken for the user's.
 */
#include "admin/forms/GesSecur.h"

#include "platform/Services.h"
#include "store/config/Security.h"
#include "store/config/Session.h"
#include "store/text/LangueTable.h"
#include "ui/PagePalette.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace korv::admin {

using ui::StationText;
using ui::ToStation;

namespace {

const QColor kSecurModuleColour(120, 40, 40);
const QColor kSecurPageColour(238, 224, 220);
const QColor kFixedColour(222, 214, 210);

// The level comes after the row number (0) and the name (1); the edit handler and the cursor
// placed after a save rely on this order.
constexpr int kLevelColumn = 2;
// Pixel height of a rights row. The grid's geometry and the captions beside it are both computed
// from it, so a change moves them together.
constexpr int kRightCell = 15;

// Asks the current services at each call and keeps no pointer of its own. A prompter must be
// installed by then, as the pointer is used without a check.
platform::Prompter& SecurPrompter() {
    return *platform::CurrentServices().prompter;
}

// A cell with ItemIsEnabled alone can be neither edited nor selected, even in a grid whose other
// cells open on any edit trigger. The table given the item takes ownership of it.
QTableWidgetItem* FixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(kFixedColour);
    return item;
}

// Climbs the parent chain from w, counting w itself as inside; a null w gives false. A cell's
// editor is a child of its table's viewport, so Inside(editor, viewport) holds.
bool Inside(const QWidget* w, const QWidget* root) {
    for (; w; w = w->parentWidget())
        if (w == root)
            return true;
    return false;
}

} // namespace

TSecurite::TSecurite(const Session& session, console::ModuleHost* host, QWidget* parent)
    : QWidget(parent), m_session(session), m_host(host), m_model(session), m_menu(new QMenu(this)),
      m_work(new console::TPageWork(this)) {
    setObjectName("Securite");
    setFixedSize(786, 420);
    setPalette(ui::PagePalette(kSecurPageColour));
    setAutoFillBackground(true);

    m_panel = new QFrame(this);
    m_panel->setObjectName("SecuritePanel");
    m_panel->setGeometry(6, 9, 773, 403);
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pages = new QTabWidget(m_panel);
    m_pages->setObjectName("PageSecurite");
    m_pages->setGeometry(2, 2, 769, 399);
    m_pages->setFocusPolicy(Qt::NoFocus);

    BuildOperatorsTab();
    BuildMessageTab();
    BuildRightsTab();
    BuildMenu();
    ui::LimitEditsToStationBytes(this);
    // Connected only once the tabs are built: QTabWidget makes the first tab added the current one
    // and signals it, which would run TabShown before the operator grid exists.
    connect(m_pages, &QTabWidget::currentChanged, this, &TSecurite::TabShown);
    // This signal covers the whole application, so FocusChanged itself sorts out the moves that
    // concern this page.
    connect(qApp, &QApplication::focusChanged, this, &TSecurite::FocusChanged);
}

TSecurite::~TSecurite() = default;

QColor TSecurite::Colour() const {
    return kSecurModuleColour;
}

// --- Building ---

void TSecurite::BuildOperatorsTab() {
    m_tabOperators = new QWidget();
    m_tabOperators->setObjectName("TabOperateur");
    m_pages->addTab(m_tabOperators, QString());

    // Model rows count from 1 and grid rows from 0, so operator 5 sits in grid row 4. Every
    // crossing between the two adds or takes 1.
    m_operatorGrid = new QTableWidget(kOperatorRows - 1, 3, m_tabOperators);
    m_operatorGrid->setObjectName("SecuriteGestionOperateurList");
    // The three column widths plus 22 pixels for the scroll bar, which is always shown, and the
    // frame: 407 in all.
    m_operatorGrid->setGeometry(10, 10, 30 + 326 + 29 + 22, 336);
    m_operatorGrid->verticalHeader()->hide();
    m_operatorGrid->verticalHeader()->setDefaultSectionSize(22);
    m_operatorGrid->horizontalHeader()->setFixedHeight(22);
    m_operatorGrid->setColumnWidth(0, 30);
    m_operatorGrid->setColumnWidth(1, 326);
    m_operatorGrid->setColumnWidth(2, 29);
    m_operatorGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_operatorGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_operatorGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_operatorGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // With every trigger on, a cell easily stays in edit while the user goes on to the save
    // button; SaveOperators closes such an editor first.
    m_operatorGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_operatorGrid->setTabKeyNavigation(true);
    // The name to its field's bytes, the level to its one letter.
    ui::LimitCellsToStationBytes(m_operatorGrid, {0, decltype(TOperatorEntry::Name)::kCapacity, 1});
    // Every cell gets its item here, as later code uses item() without a null check. It is done
    // before cellChanged is connected, so the empty items do not reach the model as edits.
    for (int row = 1; row < kOperatorRows; ++row) {
        m_operatorGrid->setItem(row - 1, 0, FixedItem(QString::number(row)));
        m_operatorGrid->setItem(row - 1, 1, new QTableWidgetItem());
        m_operatorGrid->setItem(row - 1, kLevelColumn, new QTableWidgetItem());
    }
    // cellChanged also fires for texts set by the program. Without the m_filling test,
    // ShowOperatorGrid would write each text it shows back into the model as if it had been typed.
    connect(m_operatorGrid, &QTableWidget::cellChanged, this, [this](int r, int column) {
        if (m_filling)
            return;
        const std::string text = ToStation(m_operatorGrid->item(r, column)->text());
        if (column == 1)
            m_model.SetName(r + 1, text);
        else if (column == kLevelColumn)
            m_model.SetLevel(r + 1, text);
    });

    m_operatorSave = new QPushButton(m_tabOperators);
    m_operatorSave->setObjectName("SecuriteGestionOperateurSaveButton");
    m_operatorSave->setGeometry(440, 320, 100, 26);
    m_operatorSave->setDefault(true);
    connect(m_operatorSave, &QPushButton::clicked, this, &TSecurite::SaveOperators);
}

void TSecurite::BuildMessageTab() {
    m_tabMessage = new QWidget();
    m_tabMessage->setObjectName("TabMessage");
    m_pages->addTab(m_tabMessage, QString());

    m_operList = new QTableWidget(kMessageRows, 1, m_tabMessage);
    m_operList->setObjectName("OperList");
    m_operList->setGeometry(10, 10, 300 + 22, 336);
    m_operList->horizontalHeader()->hide();
    m_operList->verticalHeader()->hide();
    m_operList->verticalHeader()->setDefaultSectionSize(22);
    m_operList->setColumnWidth(0, 300);
    m_operList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_operList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_operList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_operList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int row = 0; row < kMessageRows; ++row)
        m_operList->setItem(row, 0, new QTableWidgetItem());
    // A click on the row already current changes no current cell, so this signal is what brings up
    // the note in that case. On another row both connections run RecipientClicked.
    connect(m_operList, &QTableWidget::cellClicked, this, [this](int row, int) { RecipientClicked(row); });
    // The keys move the current row like a click.
    connect(m_operList, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // m_filling holds back the setCurrentCell of FillMessageList, which chooses its recipient
        // itself. The row is -1 when no cell is current.
        if (!m_filling && row != previous && row >= 0)
            RecipientClicked(row);
    });

    m_notePanel = new QFrame(m_tabMessage);
    m_notePanel->setObjectName("Panel1");
    // Five lines of 22 pixels with 6 above and 6 below, 122 in all. The 5 has to go with
    // kOperatorNotesLines, which sets how many lines are placed below.
    m_notePanel->setGeometry(340, 10, 400, 5 * 22 + 12);
    m_notePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_notePanel->setAutoFillBackground(true);
    QPalette white = m_notePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_notePanel->setPalette(white);
    for (int i = 0; i < kOperatorNotesLines; ++i) {
        auto* line = new QLineEdit(m_notePanel);
        line->setObjectName(QString("OperNote%1").arg(i + 1));
        line->setGeometry(6, 6 + 22 * i, 388, 22);
        line->setFrame(false);
        line->setMaxLength(kNoteLineCapacity);
        line->installEventFilter(this);
        // textEdited comes only from the user's typing, not from setText, so ShowNote can fill the
        // lines without a guard flag.
        connect(line, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_model.EditLine(i, ToStation(text)); });
        m_noteLines[static_cast<size_t>(i)] = line;
    }
    m_saveNote = new QPushButton(m_tabMessage);
    m_saveNote->setObjectName("SaveNote");
    m_saveNote->setGeometry(340, 150, 100, 26);
    connect(m_saveNote, &QPushButton::clicked, this, &TSecurite::SaveOperNote);
    m_deleteNote = new QPushButton(m_tabMessage);
    m_deleteNote->setObjectName("DeleteNote");
    m_deleteNote->setGeometry(450, 150, 100, 26);
    connect(m_deleteNote, &QPushButton::clicked, this, &TSecurite::DeleteNoteClick);
}

void TSecurite::BuildRightsTab() {
    m_tabRights = new QWidget();
    m_tabRights->setObjectName("TabConfiguration");
    m_pages->addTab(m_tabRights, QString());

    // Grid row r stands for right r + 1 and column l for level 'A' + l.
    m_rightsGrid = new QTableWidget(kRightCount, kShownLevels, m_tabRights);
    m_rightsGrid->setObjectName("NiveauAccess");
    QFont small = m_rightsGrid->font();
    small.setPixelSize(10);
    m_rightsGrid->setFont(small);
    m_rightsGrid->horizontalHeader()->setFont(small);
    m_rightsGrid->verticalHeader()->setFont(small);
    // The minimum is lowered before the sizes are set, since the style's own minimum may be larger
    // than these small cells.
    m_rightsGrid->horizontalHeader()->setMinimumSectionSize(kRightCell);
    m_rightsGrid->verticalHeader()->setMinimumSectionSize(kRightCell);
    m_rightsGrid->horizontalHeader()->setDefaultSectionSize(kRightCell + 2);
    m_rightsGrid->verticalHeader()->setDefaultSectionSize(kRightCell);
    m_rightsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_rightsGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_rightsGrid->horizontalHeader()->setFixedHeight(kRightCell);
    m_rightsGrid->verticalHeader()->setFixedWidth(18);
    m_rightsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rightsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rightsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rightsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rightsGrid->setToolTip("<Space> to Select");
    QStringList levels, rights;
    for (int l = 0; l < kShownLevels; ++l)
        levels << QString(QChar('A' + l));
    for (int r = 1; r <= kRightCount; ++r)
        rights << (r < 10 ? QString("  %1").arg(r) : QString::number(r));
    m_rightsGrid->setHorizontalHeaderLabels(levels);
    m_rightsGrid->setVerticalHeaderLabels(rights);
    for (int r = 0; r < kRightCount; ++r) {
        // Level A gets fixed cells, matching ToggleRightAt, which refuses column 0. ShowRightsGrid
        // still writes their stars.
        m_rightsGrid->setItem(r, 0, FixedItem(QString()));
        for (int l = 1; l < kShownLevels; ++l) {
            auto* item = new QTableWidgetItem();
            item->setTextAlignment(Qt::AlignCenter);
            m_rightsGrid->setItem(r, l, item);
        }
    }
    // The row header's 18 pixels, 17 for each level and 2 for the frame. Ten levels, for instance,
    // would make 18 + 170 + 2 = 190.
    const int gridWidth = 18 + kShownLevels * (kRightCell + 2) + 2;
    const int gridTop = 30;
    m_rightsGrid->setGeometry(10, gridTop, gridWidth, kRightCell + kRightCount * kRightCell + 2);
    m_rightsGrid->installEventFilter(this);
    // The fixed level-"A" column is never the current cell.
    connect(m_rightsGrid, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        // setCurrentCell raises this same signal again, but with column 1, so the handler ends
        // after one correction.
        if (row >= 0 && column == 0)
            m_rightsGrid->setCurrentCell(row, 1);
    });
    // The cell clicked, not the current one: a click on level A moves the current cell to level B.
    connect(m_rightsGrid, &QTableWidget::cellDoubleClicked, this, &TSecurite::ToggleRightAt);

    m_accessLabel = new QLabel(m_tabRights);
    m_accessLabel->setObjectName("SecuriteConfigAccesLabel");
    m_accessLabel->setGeometry(10, 8, gridWidth + 300, 18);
    for (int r = 0; r < kRightCount; ++r) {
        auto* label = new QLabel(m_tabRights);
        label->setObjectName(QString("SecuriteConfigAccessLabel%1").arg(r + 1));
        // The + 1 skips the grid's header row, which is as high as a cell. The caption of right 3
        // (r = 2) starts at 30 + 15 * 3 = 75, just where its row does.
        label->setGeometry(10 + gridWidth + 10, gridTop + kRightCell * (r + 1), 360, kRightCell);
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
        // The captions of rights 18 to 20 are not shown; their rows are edited like the others.
        label->setVisible(r < 17);
        m_rightLabels[static_cast<size_t>(r)] = label;
    }
    m_rightsSave = new QPushButton(m_tabRights);
    m_rightsSave->setObjectName("SecuriteConfigSaveButton");
    m_rightsSave->setGeometry(620, 320, 100, 26);
    m_rightsSave->setDefault(true);
    connect(m_rightsSave, &QPushButton::clicked, this, &TSecurite::SaveRights);
}

void TSecurite::BuildMenu() {
    m_menu->setObjectName("PopSecurite");
    // The actions start without text; Caption names them from the station's texts.
    m_alarmAction = m_menu->addAction(QString());
    m_alarmAction->setObjectName("PopAlarmes");
    m_alarmAction->setShortcut(QKeySequence(Qt::Key_F1));
    connect(m_alarmAction, &QAction::triggered, this, [this] {
        if (m_host)
            m_host->AlarmCommand()->trigger();
    });
    // Ctrl+Down, which pops this menu up, is the main window's own key.
    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(QString());
    m_exitAction->setObjectName("PopSortir");
    m_exitAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_exitAction, &QAction::triggered, this, &TSecurite::ExitCommand);
}

// --- Showing ---

void TSecurite::Opened() {
    // m_captionsSet stands for the whole preparation, not the captions alone. PreparePage sets it,
    // ApplyRights and ExitCommand clear it, so coming back to a page still open refills nothing
    // and leaves its controls as they were.
    if (!m_captionsSet)
        PreparePage();
}

// The rights passed in are not used: PreparePage asks the model's Tabs() instead.
void TSecurite::ApplyRights(const TModuleRights&) {
    // Another login: the tabs are chosen anew by its rights at the next opening.
    m_captionsSet = false;
}

void TSecurite::Caption() {
    // One table is held for the whole method, so the captions taken from it belong to one
    // language.
    const auto t = CurrentLangue();
    m_pages->setTabText(m_pages->indexOf(m_tabOperators), StationText(t->TxtOperatorSManagement.view()));
    m_pages->setTabText(m_pages->indexOf(m_tabMessage), StationText(t->TxtOperatorSMessage.view()));
    m_pages->setTabText(m_pages->indexOf(m_tabRights), StationText(t->TxtSetup.view()));
    m_exitAction->setText(StationText(t->TxtExit3.view()));
    m_alarmAction->setText(StationText(t->TxtMonitoring.view()));
    m_operatorGrid->setHorizontalHeaderLabels({"#", StationText(t->TxtOperatorSName.view()), "L"});
    m_operatorGrid->setToolTip(StationText(t->TxtOperatorSName.str() + " & " + t->TxtAccessLevel.str()));
    for (QPushButton* b : {m_operatorSave, m_saveNote, m_rightsSave})
        b->setText(StationText(t->TxtSave.view()));
    m_deleteNote->setText(StationText(t->TxtDelete3.view()));
    m_accessLabel->setText(StationText(t->TxtAccessLevel.view()));
    for (int r = 0; r < kRightCount; ++r)
        m_rightLabels[static_cast<size_t>(r)]->setText(StationText(RightCaption(r + 1)));
}

void TSecurite::PreparePage() {
    Caption();
    // The operators flag decides the rights tab as well as the operator tab; messages has a flag
    // of its own.
    const TSecurityTabs tabs = m_model.Tabs();
    m_pages->setTabVisible(m_pages->indexOf(m_tabMessage), tabs.messages);
    m_pages->setTabVisible(m_pages->indexOf(m_tabOperators), tabs.operators);
    m_pages->setTabVisible(m_pages->indexOf(m_tabRights), tabs.operators);
    // The message list is filled once an opening; the operator grid each time its tab is shown.
    if (tabs.messages)
        FillMessageList();
    // The operator tab goes first, then the message tab. With neither allowed, first stays null
    // and no tab is filled or focused.
    QWidget* first = tabs.operators ? m_tabOperators : tabs.messages ? m_tabMessage : nullptr;
    // QTabWidget signals only a real change of tab. When the wanted tab is already in front,
    // TabShown has to be called directly, or the grid would keep its old contents and get no
    // focus.
    if (first && m_pages->currentWidget() != first)
        m_pages->setCurrentWidget(first); // fills it
    else if (first)
        TabShown(m_pages->indexOf(first));
    m_captionsSet = true;
}

// The operator and rights tabs are filled anew at each showing. The message tab only takes the
// focus, so going to another tab and back does not reset the chosen recipient. An index of -1
// gives a null tab and ends at the control test.
void TSecurite::TabShown(int index) {
    QWidget* tab = m_pages->widget(index);
    QWidget* control = nullptr;
    if (tab == m_tabOperators) {
        FillOperatorGrid();
        control = m_operatorGrid;
    } else if (tab == m_tabRights) {
        FillRightsGrid();
        control = m_rightsGrid;
    } else if (tab == m_tabMessage) {
        control = m_operList;
    }
    if (!control)
        return;
    // The tab's grid takes the focus, also when the main window gives it to the page; never the tab bar.
    setFocusProxy(control);
    control->setFocus();
    // The focus is set a second time once the current event is done, in case the tab switch moves
    // it after the first call. With control as context the call is dropped if the grid is
    // destroyed, and isVisible covers another tab chosen meanwhile.
    QTimer::singleShot(0, control, [control] {
        if (control->isVisible())
            control->setFocus();
    });
}

// --- Operators ---

void TSecurite::FillOperatorGrid() {
    // The grid is shown whatever the status, and the message comes last, so it appears over a grid
    // that already matches the model.
    const Status s = m_model.FillOperators();
    ShowOperatorGrid();
    Tell(s);
}

void TSecurite::ShowOperatorGrid() {
    m_filling = true;
    for (int row = 1; row < kOperatorRows; ++row) {
        m_operatorGrid->item(row - 1, 1)->setText(StationText(m_model.Name(row)));
        m_operatorGrid->item(row - 1, kLevelColumn)->setText(StationText(m_model.Level(row)));
    }
    m_filling = false;
    // Only a grid without a current cell gets one, so a refill keeps the user's place. Column 1 is
    // the first that can be edited.
    if (m_operatorGrid->currentRow() < 0)
        m_operatorGrid->setCurrentCell(0, 1);
}

// Moving the focus to the grid closes the open editor, whose text reaches m_model through
// cellChanged. This must come before RunOnCopy, or the copy would be saved without the last cell
// typed.
void TSecurite::SaveOperators() {
    // A cell still being edited counts.
    if (QWidget* editor = QApplication::focusWidget(); editor && Inside(editor, m_operatorGrid->viewport()))
        m_operatorGrid->setFocus();
    console::TPageWork::RunOnCopy(
        m_work, ToStation(m_operatorSave->text()), m_model, [](TSecurityPageModel& m) { return m.SaveOperators(); },
        [this](const TSecurityPageModel::SaveResult& result) {
            // The row counts from 1 as in the model, and 0 means no entry to point at. Row 4 with
            // name set puts the cursor in grid cell (3, 1), without it in (3, 2). The cursor is
            // placed before the message is shown.
            if (result.row > 0) {
                m_operatorGrid->setCurrentCell(result.row - 1, result.name ? 1 : kLevelColumn);
                m_operatorGrid->setFocus();
            }
            if (!result.status.IsBusy()) // a save given up (Cancel) wrote nothing: nothing to tell
                Tell(result.status);
            // The grid shows what the file holds now (a level typed in small letters is stored in
            // capitals, a field another station changed too holds that station's value).
            if (result.written)
                ShowOperatorGrid();
        });
}

// --- Rights ---

void TSecurite::FillRightsGrid() {
    const Status s = m_model.FillRights();
    ShowRightsGrid();
    Tell(s);
}

// Needs no m_filling guard, as no handler listens to this grid's cell changes. Level A is drawn
// from Granted like the other levels.
void TSecurite::ShowRightsGrid() {
    for (int r = 1; r <= kRightCount; ++r)
        for (int l = 0; l < kShownLevels; ++l)
            m_rightsGrid->item(r - 1, l)->setText(m_model.Granted(r, static_cast<char>('A' + l)) ? " *" : "");
    if (m_rightsGrid->currentRow() < 0)
        m_rightsGrid->setCurrentCell(0, 1);
}

// Serves the space key. With no current cell both values are -1, which ToggleRightAt turns away.
void TSecurite::ToggleCurrentRight() {
    ToggleRightAt(m_rightsGrid->currentRow(), m_rightsGrid->currentColumn());
}

void TSecurite::ToggleRightAt(int row, int column) {
    // Level A holds every right; its column is not edited.
    if (row < 0 || column < 1)
        return;
    // Column 3 gives level 'D', and grid row 4 is right 5.
    const char level = static_cast<char>('A' + column);
    // The star is read back from the model, not flipped in the cell, so the two cannot drift
    // apart. When ToggleRight returns false the cell stays as it is.
    if (m_model.ToggleRight(row + 1, level))
        m_rightsGrid->item(row, column)->setText(m_model.Granted(row + 1, level) ? " *" : "");
}

// Toggles live only in the model until this save. If it fails or is given up, the grid is not
// redrawn and goes on showing the toggles as the user left them.
void TSecurite::SaveRights() {
    console::TPageWork::RunOnCopy(
        m_work, ToStation(m_rightsSave->text()), m_model, [](TSecurityPageModel& m) { return m.SaveRights(); },
        [this](const Status& s) {
            if (!s.IsBusy())
                Tell(s);
            // The grid shows the file's rights, another station's toggles among them.
            if (s.ok())
                ShowRightsGrid();
        });
}

// --- Messages ---

void TSecurite::FillMessageList() {
    // The flag covers the cursor move as well as the texts, so RecipientClicked does not run on a
    // half-filled list.
    m_filling = true;
    const Status s = m_model.FillMessageList();
    const auto& names = m_model.ListNames();
    for (int row = 0; row < kMessageRows; ++row)
        m_operList->item(row, 0)->setText(StationText(names[static_cast<size_t>(row)]));
    m_operList->setCurrentCell(0, 0);
    m_filling = false;
    // Chosen explicitly, because the cursor move above is muted and would give no signal anyway if
    // row 0 was already current.
    m_model.ChooseRecipient(0);
    ShowNote();
    Tell(s);
}

// The order matters: ShowNote displays the model's edited note, which follows from the recipient
// just chosen.
void TSecurite::RecipientClicked(int row) {
    m_model.ChooseRecipient(row);
    ShowNote();
}

void TSecurite::ShowNote() {
    for (int i = 0; i < kOperatorNotesLines; ++i)
        m_noteLines[static_cast<size_t>(i)]->setText(
            StationText(m_model.edited().Lines[static_cast<size_t>(i)].view()));
}

// Reached from the save button and from FocusChanged, so one click on the button from within the
// note can call it twice. SaveNoteAsks decides whether there is anything to ask; if not, it
// returns silently.
void TSecurite::SaveOperNote() {
    if (m_asking)
        return;
    if (!m_model.SaveNoteAsks())
        return;
    // Set before the question opens, because the dialog moves the focus and FocusChanged could
    // otherwise ask again while the first question is still up.
    m_asking = true;
    platform::Prompter& prompter = SecurPrompter();
    prompter.Beep();
    const auto t = CurrentLangue();
    const auto answer =
        prompter.Ask(t->TxtSave.str() + " ?", platform::Prompter::Buttons::YesNoAll, platform::Prompter::Answer::No);
    m_asking = false;
    // Any answer other than Yes or All counts as No. The No is passed on too, so the model decides
    // what becomes of the note.
    const NoteSaveChoice choice = answer == platform::Prompter::Answer::Yes   ? NoteSaveChoice::Yes
                                  : answer == platform::Prompter::Answer::All ? NoteSaveChoice::All
                                                                              : NoteSaveChoice::No;
    Tell(m_model.SaveNote(choice));
}

// The lines are shown again whether or not the deletion succeeded, so they match the model's note
// in both cases.
void TSecurite::DeleteNoteClick() {
    Tell(m_model.DeleteNote());
    ShowNote();
}

void TSecurite::FocusChanged(QWidget* old, QWidget* now) {
    // The focus going from the note to another control of this page takes the note (and may ask).
    if (!isVisible() || m_asking || !old || !now)
        return;
    // Moving from one note line to the next stays inside the panel and asks nothing. Neither does
    // going to another window: the new widget is then null or not a child of this page.
    if (Inside(old, m_notePanel) && !Inside(now, m_notePanel) && Inside(now, this))
        SaveOperNote();
}

// --- Keys and leaving ---

bool TSecurite::eventFilter(QObject* watched, QEvent* event) {
    // Taken before the table sees the key, and returning true keeps the table from handling the
    // space itself.
    if (watched == m_rightsGrid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        ToggleCurrentRight();
        return true;
    }
    for (int i = 0; i < kOperatorNotesLines; ++i) {
        if (watched != m_noteLines[static_cast<size_t>(i)])
            continue;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter moves on like Tab. From the last line this can carry the focus out of the
                // note, and FocusChanged then offers to save it.
                focusNextChild();
                return true;
            }
        }
        // A click into the first line starts a new note; the pending one stays until it is saved.
        if (i == 0 && event->type() == QEvent::MouseButtonPress) {
            // The press is not consumed: after the new note is shown, the line edit still gets the
            // click and places its cursor.
            m_model.StartNewNote();
            ShowNote();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSecurite::ExitCommand() {
    // Cleared before the host is told, so the next opening prepares the page from the start.
    m_captionsSet = false;
    if (m_host)
        m_host->LeaveModule();
}

// Success is silent, a refusal goes through the shared refusal message, and other failures beep
// and show their own text. The callers that want a given-up save to stay silent test IsBusy before
// calling.
void TSecurite::Tell(const Status& s) {
    if (s.ok())
        return;
    if (s.IsRefused()) {
        platform::TellRefusal(SecurPrompter(), s);
        return;
    }
    SecurPrompter().Beep();
    SecurPrompter().Show(s.message());
}

} // namespace korv::admin
