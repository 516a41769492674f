/*
 * Lets the operator find an account, choose what to do with it and create a manual event, and
 * lists the inactive accounts and codes for reactivation. Both tabs are views over one
 * ManualAlarm, which holds the search, the chosen option, the code and the expiry. On the create
 * tab a user action goes into ManualAlarm first and Render then draws the widgets from it; Changed
 * also tells the owning screen through a hook. The inactive tab works the same way with Refresh,
 * which reads the list again after each reactivation.
 */
#include "console/forms/ManualCreateTab.h"

#include "store/accounts/SideFiles.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_ManualCreateTab.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korv::console {

using ui::StationText;
using ui::ToStation;

namespace {

// An up-down button pair (the date and time steppers): each arrow calls `step` with kStepUp or
// kStepDown; the box itself shows no value.
class TUpDown final : public QAbstractSpinBox {
public:
    TUpDown(std::function<void(int)> step, QWidget* parent) : QAbstractSpinBox(parent), m_step(std::move(step)) {
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // The arrows take no focus, so a click on them leaves it in the field being edited.
        setFocusPolicy(Qt::NoFocus);
        lineEdit()->setReadOnly(true);
    }
    // Only the direction counts: a request for 10 steps, as a spin box may send, still moves the
    // value by one unit.
    void stepBy(int steps) override {
        if (m_step && steps != 0)
            m_step(steps > 0 ? kStepUp : kStepDown);
    }

protected:
    // Both arrows stay live, because the box has no value or range of its own to stop at.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<void(int)> m_step;
};

constexpr int kStepperWidth = 18;

// Fields on white, and what is disabled in grey, over the alarm screen's blue.
void PaintFields(QWidget* w) {
    QPalette p = w->palette();
    // setColor without a group sets the role for all groups, so the disabled colours have to be
    // set after these or they would be overwritten.
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(90, 90, 90));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(225, 225, 225));
    w->setPalette(p);
}

} // namespace

TManualCreateTab::TManualCreateTab(ManualAlarm& manual, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TManualCreateTab), m_manual(manual), m_hooks(std::move(hooks)),
      m_nextAction(new QAction(this)), m_previousAction(new QAction(this)), m_clearAction(new QAction(this)) {
    m_ui->setupUi(this);
    PaintFields(this);
    // A button's index here is its option value, passed to ChooseOption and compared with
    // option(). The order must follow the kManual... constants; a swapped pair would run the wrong
    // option.
    m_options = {m_ui->radioEvtSpecialRadioButton,       m_ui->radioBilletServiceRadioButton,
                 m_ui->radioRetardRadioButton,           m_ui->radioCodeRadioButton,
                 m_ui->radioDesactiveDossierRadioButton, m_ui->radioDesactiverCodeRadioButton};
    for (int o = 0; o < kManualOptionCount; ++o) {
        QRadioButton* b = m_options[static_cast<size_t>(o)];
        // Connected to clicked, which a setChecked call doesn't emit, so Render can tick the
        // buttons without choosing an option.
        connect(b, &QRadioButton::clicked, this, [this, o] {
            m_manual.ChooseOption(o);
            Render();
        });
        // The filter gives the option buttons their Enter key and double-click, both handled by
        // OptionKey.
        b->installEventFilter(this);
    }
    for (QLineEdit* e : {m_ui->gaCliNoLineEdit, m_ui->gaCliNomLineEdit, m_ui->gaCliAddressLineEdit,
                         m_ui->gaCliTelLineEdit, m_ui->gaCliGroupLineEdit})
        connect(e, &QLineEdit::returnPressed, this, &TManualCreateTab::SearchNext);
    m_ui->manuelExpirationDateLineEdit->installEventFilter(this);
    m_ui->manuelExpirationTimeLineEdit->installEventFilter(this);

    // The steppers beside the ending date (year, month, day) and time (hour, minute).
    const QRect date = m_ui->manuelExpirationDateLineEdit->geometry();
    // The units are counted on from kStepYear, so year, month and day must stay consecutive
    // constants. The steppers stand 20 pixels apart, at 4, 24 and 44 pixels past the field's right
    // edge. As children of the expiration frame they show and hide with it.
    for (int u = 0; u < 3; ++u) {
        auto* s = new TUpDown(
            [this, u](int direction) {
                m_manual.StepExpiryDate(direction, kStepYear + u);
                Render();
            },
            m_ui->manuelExpirationFrame);
        s->setObjectName(QStringLiteral("manuelDate%1UpDown").arg(u == 0 ? "Year" : u == 1 ? "Month" : "Day"));
        s->setGeometry(date.right() + 4 + u * (kStepperWidth + 2), date.top(), kStepperWidth, date.height());
        m_dateSteppers[static_cast<size_t>(u)] = s;
    }
    const QRect time = m_ui->manuelExpirationTimeLineEdit->geometry();
    // Same layout for the time: u = 0 steps the hour and u = 1 the minute, so kStepMinute must
    // directly follow kStepHour.
    for (int u = 0; u < 2; ++u) {
        auto* s = new TUpDown(
            [this, u](int direction) {
                m_manual.StepExpiryTime(direction, kStepHour + u);
                Render();
            },
            m_ui->manuelExpirationFrame);
        s->setObjectName(QStringLiteral("manuelTime%1UpDown").arg(u == 0 ? "Hour" : "Minute"));
        s->setGeometry(time.right() + 4 + u * (kStepperWidth + 2), time.top(), kStepperWidth, time.height());
        m_timeSteppers[static_cast<size_t>(u)] = s;
    }

    // The actions belong to this tab; MenuActions hands them out for a menu, and Render keeps the
    // previous action in step with its button.
    m_nextAction->setObjectName("popClientSuivantAction");
    m_nextAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    connect(m_nextAction, &QAction::triggered, this, &TManualCreateTab::SearchNext);
    m_previousAction->setObjectName("popClientPrecedantAction");
    m_previousAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    connect(m_previousAction, &QAction::triggered, this, &TManualCreateTab::SearchPrevious);
    m_clearAction->setObjectName("popClearSearchAction");
    m_clearAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    connect(m_clearAction, &QAction::triggered, this, &TManualCreateTab::Clear);
    InitLangue();
    Render();
}

TManualCreateTab::~TManualCreateTab() = default;

QList<QAction*> TManualCreateTab::MenuActions() const {
    return {m_nextAction, m_previousAction, m_clearAction};
}

// Answers null for a unit other than hour or minute, such as one of the date units.
QAbstractSpinBox* TManualCreateTab::TimeStepper(int unit) const {
    return unit >= kStepHour && unit <= kStepMinute ? m_timeSteppers[static_cast<size_t>(unit - kStepHour)] : nullptr;
}

void TManualCreateTab::InitLangue() {
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    m_ui->gaClientBoxGroupBox->setTitle(QString());
    m_ui->gaCliNoLabel->setText(StationText(t.TxtNumber3.view()));
    m_ui->gaCliNomLabel->setText(StationText(t.TxtName7.view()));
    m_ui->gaCliAddressLabel->setText(StationText(t.TxtAddress4.view()));
    m_ui->gaCliTelLabel->setText(StationText(t.TxtPhoneNumber5.view()));
    m_ui->gaCliGroupLabel->setText(StationText(t.TxtGroup2.view()));
    m_ui->okButton->setText(StationText(t.TxtOk.str() + " / " + t.TxtNext.str()));
    m_ui->predButton->setText(StationText(t.TxtPrevious.view()));
    m_ui->createButton->setText(StationText(t.TxtCreate.view()));
    m_ui->clientButton->setText(StationText(t.TxtAccountDisplay.view()));
    m_ui->memoButton->setText(StationText(t.TxtMemo3.view()));
    m_ui->clearButton->setText(StationText(t.TxtCancel.view()));
    m_ui->radioOptionGroupBox->setTitle(StationText(t.TxtOption.view()));
    const auto table = ManualOptionTable(t);
    // Each caption is placed by the row's own value, so the order of the table's rows doesn't
    // matter.
    for (const TManualOptionRow& row : table)
        m_options[static_cast<size_t>(row.value)]->setText(StationText(row.caption));
    m_ui->manuelCodeLabel->setText(StationText(t.TxtAlarmCodeEntry.view()));
    m_ui->manuelExpirationDateLabel->setText(StationText(t.TxtEndingDate.view()));
    m_ui->manuelExpirationTimeLabel->setText(StationText(t.TxtEndingTime.view()));
    m_nextAction->setText(StationText(t.TxtSearch.str() + "/" + t.TxtNext.str()));
    m_previousAction->setText(StationText(t.TxtPrevious.view()));
    m_clearAction->setText(StationText(t.TxtDelete.view()));
}

// Draws everything from ManualAlarm and may be called at any time. The flag keeps the code entry's
// edit slot from writing back a text that is just being drawn.
void TManualCreateTab::Render() {
    m_rendering = true;
    const ManualAlarm& m = m_manual;
    // The search boxes are rewritten only when ManualAlarm has a new version of the fields.
    // Without this test, any redraw, such as one after choosing an option, would wipe what the
    // operator has typed but not yet searched for.
    if (m_fieldsVersion != m.fieldsVersion()) {
        m_fieldsVersion = m.fieldsVersion();
        const TManualSearchFields& f = m.fields();
        m_ui->gaCliNoLineEdit->setText(StationText(f.number));
        m_ui->gaCliNomLineEdit->setText(StationText(f.name));
        m_ui->gaCliAddressLineEdit->setText(StationText(f.address));
        m_ui->gaCliTelLineEdit->setText(StationText(f.phone));
        m_ui->gaCliGroupLineEdit->setText(StationText(f.group));
    }
    m_ui->predButton->setEnabled(m.previousEnabled());
    m_previousAction->setEnabled(m.previousEnabled());
    m_ui->memoButton->setEnabled(m.memoEnabled() && m_hooks.memo);
    // The account button needs both an account that can be displayed and a viewer that reports
    // itself installed; a missing hook counts as no viewer.
    m_ui->clientButton->setEnabled(m.accountDisplayEnabled() && m_hooks.viewerInstalled && m_hooks.viewerInstalled());

    QComboBox* partitions = m_ui->partitionComboBox;
    {
        // The list is rebuilt at each drawing, so its signals are held back while it is emptied
        // and filled. The current line is set last, when its item exists.
        const QSignalBlocker block(partitions);
        partitions->clear();
        for (const std::string& line : m.partitionLines())
            partitions->addItem(StationText(line));
        partitions->setCurrentIndex(m.partitionLine());
    }
    partitions->setVisible(m.partitionListShown());

    for (int o = 0; o < kManualOptionCount; ++o) {
        QRadioButton* b = m_options[static_cast<size_t>(o)];
        b->setEnabled(m.optionsOpen() && m.optionsEnabled()[static_cast<size_t>(o)]);
        const QSignalBlocker block(b);
        // Qt doesn't let the checked button of an exclusive group be unchecked by itself, so
        // exclusivity is lifted while the state is set. Going from option 0 to option 3, button 0
        // is cleared in the first pass and button 3 ticked in the fourth. While the options are
        // closed, the special event shows as ticked and all buttons are disabled.
        b->setAutoExclusive(false);
        b->setChecked(m.optionsOpen() ? m.option() == o : o == kManualSpecialEvent);
        b->setAutoExclusive(true);
    }
    m_ui->manuelCodeExpirationFrame->setVisible(m.codePanelShown() || m.expirationPanelShown());
    m_ui->manuelCodeFrame->setVisible(m.codePanelShown());
    m_ui->manuelExpirationFrame->setVisible(m.expirationPanelShown());
    const QString code = StationText(m.codeEntry());
    // Setting a text moves the cursor to the end, so the field is left alone when it already shows
    // the entry.
    if (m_ui->manuelCodeEntryLineEdit->text() != code)
        m_ui->manuelCodeEntryLineEdit->setText(code);
    m_ui->manuelExpirationDateLineEdit->setText(StationText(m.expiryDateText()));
    m_ui->manuelExpirationTimeLineEdit->setText(StationText(m.expiryTimeText()));
    m_rendering = false;
}

void TManualCreateTab::FocusSearch() {
    m_ui->gaCliNoLineEdit->setFocus();
}

void TManualCreateTab::ReadFields() {
    TManualSearchFields f;
    f.number = ToStation(m_ui->gaCliNoLineEdit->text());
    f.name = ToStation(m_ui->gaCliNomLineEdit->text());
    f.address = ToStation(m_ui->gaCliAddressLineEdit->text());
    f.phone = ToStation(m_ui->gaCliTelLineEdit->text());
    f.group = ToStation(m_ui->gaCliGroupLineEdit->text());
    m_manual.SetSearchFields(f);
}

void TManualCreateTab::SearchNext() {
    // The typed fields must reach ManualAlarm before the search starts, as it searches by what it
    // holds.
    ReadFields();
    // The accounts are read on the screen's page job (a reindex at another station may hold them).
    m_manual.SearchForward([this](bool found) {
        // Runs when the search has ended. The focus then moves on to the next choice: the
        // partition list if the account shows one, else the first option. When nothing is found it
        // stays where it is.
        Changed();
        if (found && m_manual.partitionListShown())
            m_ui->partitionComboBox->setFocus();
        else if (found)
            m_options[kManualSpecialEvent]->setFocus();
    });
    // Draws the state right after the request, without waiting for the result; the callback draws
    // again when that is known.
    Changed();
}

// Steps back without reading the boxes, so text typed since the last forward search isn't passed
// on.
void TManualCreateTab::SearchPrevious() {
    m_manual.SearchBackward([this](bool) { Changed(); });
    Changed();
}

// Prepares ManualAlarm anew, redraws, and puts the cursor back in the account number for the next
// search.
void TManualCreateTab::Clear() {
    m_manual.Prepare();
    Changed();
    FocusSearch();
}

void TManualCreateTab::Create() {
    // With no account found there is nothing to create an event for, so the command asks the
    // screen for its event page instead.
    if (!m_manual.accountFound()) {
        if (m_hooks.showAutoPage)
            m_hooks.showAutoPage();
        return;
    }
    m_manual.Create();
    Changed();
}

void TManualCreateTab::Changed() {
    Render();
    if (m_hooks.changed)
        m_hooks.changed();
}

// Enter or a double-click on an option leads to what it still needs: the code entry for an alarm
// code, the ending date for a disabling. The other options need no further input and create at
// once.
void TManualCreateTab::OptionKey() {
    switch (m_manual.option()) {
    case kManualAlarmCode:
        m_ui->manuelCodeEntryLineEdit->setFocus();
        break;
    case kManualDisableAccount:
    case kManualDisableCode:
        m_ui->manuelExpirationDateLineEdit->setFocus();
        break;
    default:
        Create();
        break;
    }
}

void TManualCreateTab::on_okButton_clicked() {
    SearchNext();
}

void TManualCreateTab::on_predButton_clicked() {
    SearchPrevious();
}

void TManualCreateTab::on_clearButton_clicked() {
    Clear();
}

void TManualCreateTab::on_clientButton_clicked() {
    if (m_hooks.accountDisplay)
        m_hooks.accountDisplay();
}

void TManualCreateTab::on_memoButton_clicked() {
    if (m_hooks.memo)
        m_hooks.memo();
}

void TManualCreateTab::on_createButton_clicked() {
    Create();
}

// The activated signal comes only from a choice by the user, so setting the current line in Render
// never arrives here.
void TManualCreateTab::on_partitionComboBox_activated(int index) {
    m_manual.ChoosePartition(index);
    Changed();
}

void TManualCreateTab::on_manuelCodeEntryLineEdit_textEdited(const QString& text) {
    if (!m_rendering)
        m_manual.SetCodeEntry(ToStation(text));
}

void TManualCreateTab::on_manuelCodeEntryLineEdit_returnPressed() {
    // Hands over the text as it stands in the field, so that Create works with exactly what is on
    // screen.
    m_manual.SetCodeEntry(ToStation(m_ui->manuelCodeEntryLineEdit->text()));
    Create();
}

// Handles the keys and double-clicks of the option buttons and the two expiry fields. True means
// the event is used up and the widget won't see it; everything else goes on to the base class.
bool TManualCreateTab::eventFilter(QObject* watched, QEvent* event) {
    const bool radio = std::find(m_options.begin(), m_options.end(), watched) != m_options.end();
    // The first click of the pair has already chosen the option through the clicked signal, so
    // OptionKey acts on the button under the mouse.
    if (radio && event->type() == QEvent::MouseButtonDblClick) {
        OptionKey();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (radio && enter) {
        OptionKey();
        return true;
    }
    // Up and Down change the day; the year and month are reached by the steppers beside the field.
    if (watched == m_ui->manuelExpirationDateLineEdit && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        m_manual.StepExpiryDate(key == Qt::Key_Up ? kStepUp : kStepDown, kStepDay);
        Render();
        return true;
    }
    if (watched == m_ui->manuelExpirationTimeLineEdit) {
        // In the time field Page Up and Page Down change the hour, while the plain arrows below
        // change the minute.
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            m_manual.StepExpiryTime(key == Qt::Key_PageUp ? kStepUp : kStepDown, kStepHour);
            Render();
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            m_manual.StepExpiryTime(key == Qt::Key_Up ? kStepUp : kStepDown, kStepMinute);
            Render();
            return true;
        }
        // Enter in the time completes the disabling of an account. For any other option the key
        // goes on to the field itself.
        if (enter && m_manual.option() == kManualDisableAccount) {
            Create();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- The inactive list ---

TInactiveListTab::TInactiveListTab(ManualAlarm& manual, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), m_manual(manual), m_changed(std::move(changed)), m_grid(new QTableWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_grid);
    PaintFields(this);
    m_grid->setObjectName("gaNaGrilleTableWidget");
    m_grid->setAccessibleName("Inactive accounts and codes");
    m_grid->setColumnCount(3);
    m_grid->verticalHeader()->hide();
    // With editing off, a double-click or Enter on a cell can serve to reactivate the row instead
    // of opening an editor.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setColumnWidth(0, 120);
    m_grid->setColumnWidth(1, 320);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The grid would otherwise receive Enter itself; the filter turns it into a reactivation.
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { ReactivateCurrent(); });
    InitLangue();
}

QWidget* TInactiveListTab::grid() const {
    return m_grid;
}

void TInactiveListTab::InitLangue() {
    const auto texts = CurrentLangue();
    m_grid->setHorizontalHeaderLabels(
        {StationText(texts->TxtNumber5.view()), StationText(texts->TxtName9.view()), QString()});
}

// Reads the list again and rebuilds all rows; clearContents deletes the old items, and the new
// ones belong to the table. Cells past the third column are ignored, and missing ones stay blank.
void TInactiveListTab::Refresh() {
    const TSideFileGrid& list = m_manual.FillInactiveList();
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(list.rows.size()));
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const auto& cells = list.rows[static_cast<size_t>(r)];
        for (int c = 0; c < 3 && c < static_cast<int>(cells.size()); ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(StationText(cells[static_cast<size_t>(c)])));
    }
    m_grid->setEnabled(list.enabled);
    // An enabled list takes the focus with its first row current, so the keyboard works at once,
    // also after a reactivation has removed a row. A disabled list leaves the focus where it was.
    if (list.enabled) {
        m_grid->setCurrentCell(0, 0);
        m_grid->setFocus();
    }
}

void TInactiveListTab::ReactivateCurrent() {
    const int row = m_grid->currentRow();
    // No row is current, for instance in an empty grid, so there is nothing to reactivate.
    if (row < 0)
        return;
    // Reactivate is given rows counted from one: the grid's first row, 0, is passed as 1. The
    // number refers to the list as last filled, so Refresh must follow before another row is
    // picked.
    m_manual.Reactivate(row + 1);
    Refresh();
    if (m_changed)
        m_changed();
}

bool TInactiveListTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ReactivateCurrent();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korv::console
