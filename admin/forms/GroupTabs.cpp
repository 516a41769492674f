/*
 * Builds three tabs, for groups, cities and installers, and ties the widgets of each to a model of
 * its own. ShowTab sets the captions and fills the list from the model, and the selected row's
 * data then goes into the edits. A save turns the edits into station text, runs the model's
 * operation through RunOnModel, and a second function tells a refusal and refreshes the list. A
 * list row's number is also the model's row index, so the list has to be redrawn whenever the
 * model is filled anew.
 */
#include "admin/forms/GroupTabs.h"

#include "admin/groups/GroupListReport.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <atomic>

namespace korv::admin {

namespace {

using ui::StationText;
using ui::ToStation;

// Looked up at each call and not kept, so a message goes to the prompter that is current at that
// moment.
platform::Prompter& GroupTabsPrompter() {
    return *platform::CurrentServices().prompter;
}

QLineEdit* Edit(int maxLength, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // setMaxLength counts characters of the QString, not bytes of the station's text, hence the
    // second limit after it.
    e->setMaxLength(maxLength);
    ui::LimitEditToStationBytes(e);
    return e;
}

// A read-only grid of whole rows, as the tabs' lists are.
QTableWidget* Grid(int columns, QWidget* parent) {
    auto* g = new QTableWidget(0, columns, parent);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    return g;
}

void SetCell(QTableWidget* grid, int row, int column, std::string_view text) {
    // The grid owns its items: setItem deletes the one that was in the cell, so a cell can be
    // written again and again without clearing it first.
    grid->setItem(row, column, new QTableWidgetItem(StationText(text)));
}

// The one-column list of the city and installer tabs, 285 pixels wide, without header.
QTableWidget* RecordList(QWidget* parent) {
    QTableWidget* list = Grid(1, parent);
    list->horizontalHeader()->hide();
    list->setColumnWidth(0, 285);
    // The fixed width adds both frame edges and 20 pixels to the column: with a frame of 1 pixel
    // it is 285 + 2 + 20 = 307.
    list->setFixedWidth(285 + 2 * list->frameWidth() + 20);
    return list;
}

// Rows as given, `select` selected; the selection is shown by the caller.
void FillRecordList(QTableWidget* list, const std::vector<std::string>& rows, int select) {
    // With the list's signals blocked, neither the new row count nor selectRow sets off the tab's
    // ShowRow while the rows are half written. The price is that the caller has to call ShowRow
    // itself afterwards. A `select` outside the rows, as in an empty list, selects nothing.
    const QSignalBlocker block(list);
    list->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        SetCell(list, r, 0, rows[r]);
    list->selectRow(select);
}

// Enter moves on to the next control in the edits that ask for it.
bool IsEnter(QEvent* event) {
    // The type is tested first because the cast to QKeyEvent holds for key events only. Return is
    // the main key and Enter the one on the keypad, and both count.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void Refuse(const Status& s) {
    // An ok status passes in silence, so callers may hand over each result untested. A failure of
    // another kind is wrapped as a refusal with the same message, so TellRefusal is given refusals
    // only.
    if (!s.ok())
        platform::TellRefusal(GroupTabsPrompter(), s.IsRefused() ? s : Status::Refused(s.message()));
}

// The save of a tab's button, run on a copy of the tab's model (TPageWork::RunOnCopy).
template <class Model, class Op, class Then>
void RunOnModel(console::TPageWork* work, const QPushButton* button, Model& model, Op op, Then then) {
    // `op` gets the copy and captures plain values only, never the tab, so whatever it needs from
    // the widgets must be read before this call. `then` captures the tab, shows the result and
    // reads the tab's own model for it. The button lends only its caption.
    console::TPageWork::RunOnCopy(work, ToStation(button->text()), model, std::move(op), std::move(then));
}

} // namespace

// --- Groups ---

TGroupsTab::TGroupsTab(const TCompanyConfig& config, const Session* session, ReportShower showReport, QWidget* parent)
    : QWidget(parent), model_(config, *session), session_(session), config_(config),
      showReport_(std::move(showReport)) {
    // The session is dereferenced when the model is built and again at each FillList, so the
    // pointer must not be null and must outlive the tab. The widgets have parents and are deleted
    // with them.
    auto* top = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    delete_ = new QPushButton(this);
    delete_->setToolTip("<Del>");
    print_ = new QPushButton(this);
    print_->setToolTip("<F10>");
    buttons->addWidget(delete_);
    buttons->addWidget(print_);
    buttons->addStretch();
    top->addLayout(buttons);

    sheets_ = new QTabWidget(this);
    sheets_->setFocusPolicy(Qt::NoFocus);
    top->addWidget(sheets_);

    listSheet_ = new QWidget(sheets_);
    auto* listLayout = new QVBoxLayout(listSheet_);
    periodLabel_ = new QLabel(listSheet_);
    periodLabel_->setAlignment(Qt::AlignRight);
    listLayout->addWidget(periodLabel_);
    list_ = Grid(4, listSheet_);
    // The last width is only a starting value, since the stretched last section takes whatever
    // room is left.
    const int widths[] = {78, 371, 81, 80};
    for (int c = 0; c < 4; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->horizontalHeader()->setStretchLastSection(true);
    listLayout->addWidget(list_);
    sheets_->addTab(listSheet_, QString());

    modifySheet_ = new QWidget(sheets_);
    auto* modify = new QVBoxLayout(modifySheet_);
    addBox_ = new QGroupBox(modifySheet_);
    auto* addGrid = new QGridLayout(addBox_);
    newNameLabel_ = new QLabel(addBox_);
    newDescriptionLabel_ = new QLabel(addBox_);
    newEmailLabel_ = new QLabel(addBox_);
    // Longer than a name may be: a name typed too long is shown whole and refused with a word when
    // it is added, never cut to its first characters unseen.
    newName_ = Edit(kGroupTextCapacity, addBox_);
    newDescription_ = Edit(kGroupTextCapacity, addBox_);
    newEmail_ = Edit(kGroupTextCapacity, addBox_);
    addOk_ = new QPushButton(addBox_);
    addGrid->addWidget(newNameLabel_, 0, 0);
    addGrid->addWidget(newName_, 0, 1);
    addGrid->addWidget(newDescriptionLabel_, 1, 0);
    addGrid->addWidget(newDescription_, 1, 1);
    addGrid->addWidget(newEmailLabel_, 2, 0);
    addGrid->addWidget(newEmail_, 2, 1);
    addGrid->addWidget(addOk_, 3, 1, Qt::AlignRight);
    modify->addWidget(addBox_);

    descriptionBox_ = new QGroupBox(modifySheet_);
    auto* descriptionGrid = new QGridLayout(descriptionBox_);
    descriptionLabel_ = new QLabel(descriptionBox_);
    emailLabel_ = new QLabel(descriptionBox_);
    description_ = Edit(kGroupTextCapacity, descriptionBox_);
    email_ = Edit(kGroupTextCapacity, descriptionBox_);
    descriptionSave_ = new QPushButton(descriptionBox_);
    descriptionGrid->addWidget(descriptionLabel_, 0, 0);
    descriptionGrid->addWidget(description_, 0, 1);
    descriptionGrid->addWidget(emailLabel_, 1, 0);
    descriptionGrid->addWidget(email_, 1, 1);
    descriptionGrid->addWidget(descriptionSave_, 2, 1, Qt::AlignRight);
    modify->addWidget(descriptionBox_);

    periodBox_ = new QGroupBox(modifySheet_);
    auto* periodGrid = new QGridLayout(periodBox_);
    dateLabel_ = new QLabel(periodBox_);
    fromLabel_ = new QLabel(periodBox_);
    tillLabel_ = new QLabel(periodBox_);
    from_ = new QLineEdit(periodBox_);
    till_ = new QLineEdit(periodBox_);
    periodGrid->addWidget(dateLabel_, 0, 1);
    for (int last = 0; last < 2; ++last) {
        QLineEdit* date = last ? till_ : from_;
        // The user cannot type a date: the text changes only through setText, after the arrows
        // have stepped the day kept in the model. The field still takes the focus, which is why
        // Enter is filtered for it.
        date->setReadOnly(true);
        date->setFixedWidth(100);
        date->installEventFilter(this);
        periodGrid->addWidget(last ? tillLabel_ : fromLabel_, 1 + last, 0);
        periodGrid->addWidget(date, 1 + last, 1);
        for (int unit = 0; unit < 3; ++unit) {
            for (int down = 0; down < 2; ++down) {
                // Captioned with the unit's letter in the station's language (Captions).
                auto* b = new QPushButton(periodBox_);
                b->setFixedWidth(36);
                // A click on an arrow leaves the keyboard focus where it was, so stepping a date
                // does not pull the user out of a field.
                b->setFocusPolicy(Qt::NoFocus);
                arrows_[last][unit][down] = b;
                // Row 1 is the start and row 2 the end of the period; the six arrows take columns
                // 2 to 7. For the third unit, down: 2 + 2 * 2 + 1 = 7. Column 8 stays empty and
                // takes the stretch, and the button row below spans all nine.
                periodGrid->addWidget(b, 1 + last, 2 + unit * 2 + down);
                connect(b, &QPushButton::clicked, this, [this, last, unit, down] { Step(last, unit, down); });
            }
        }
    }
    periodSave_ = new QPushButton(periodBox_);
    periodDelete_ = new QPushButton(periodBox_);
    auto* periodButtons = new QHBoxLayout;
    periodButtons->addStretch();
    periodButtons->addWidget(periodSave_);
    periodButtons->addWidget(periodDelete_);
    periodGrid->addLayout(periodButtons, 3, 0, 1, 9);
    periodGrid->setColumnStretch(8, 1);
    modify->addWidget(periodBox_);
    modify->addStretch();
    // The add box and the two others take one place, one side shown at a time: counted together
    // they made the tab taller than the page's room, and the page scrolled.
    descriptionBox_->hide();
    periodBox_->hide();
    sheets_->addTab(modifySheet_, QString());
    newName_->installEventFilter(this);

    // The signals are connected only now because adding the first sheet already emits
    // currentChanged. Connected earlier, that would run FillList and, through RowClicked, reach
    // email_ before it was made.
    connect(list_, &QTableWidget::itemSelectionChanged, this, &TGroupsTab::RowClicked);
    // Switching the sheet is enough: currentChanged then runs ShowModifySheet for the row that was
    // double-clicked.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { sheets_->setCurrentWidget(modifySheet_); });
    connect(sheets_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            FillList();
        else
            ShowModifySheet();
    });
    connect(addOk_, &QPushButton::clicked, this, &TGroupsTab::AddGroup);
    connect(descriptionSave_, &QPushButton::clicked, this, &TGroupsTab::SaveDescription);
    connect(periodSave_, &QPushButton::clicked, this, &TGroupsTab::SavePeriod);
    connect(periodDelete_, &QPushButton::clicked, this, &TGroupsTab::DeletePeriod);
    connect(delete_, &QPushButton::clicked, this, &TGroupsTab::DeleteGroup);
    connect(print_, &QPushButton::clicked, this, &TGroupsTab::PrintList);
    // Has to come last, as it writes to the labels, boxes, buttons and all twelve arrows made
    // above.
    Captions();
}

void TGroupsTab::Captions() {
    const auto t = CurrentLangue();
    delete_->setText(StationText(t->TxtDelete3.view()));
    print_->setText(StationText(t->TxtPrint.view()));
    sheets_->setTabText(0, StationText(t->TxtLists2.view()));
    periodLabel_->setText(StationText(t->TxtAutoWorkSchedule.view()));
    list_->setHorizontalHeaderLabels({StationText(t->TxtName4.view()), StationText(t->TxtDefinition.view()),
                                      StationText(t->TxtFrom.view()), StationText(t->TxtTill.view())});
    addBox_->setTitle(StationText(t->TxtAdd2.view()));
    newNameLabel_->setText(StationText(t->TxtGroupNameToAdd.view()));
    newDescriptionLabel_->setText(StationText(t->TxtDefinition.view()));
    newEmailLabel_->setText(StationText(t->TxtEMail.view()));
    addOk_->setText(StationText(t->TxtSave.view()));
    descriptionBox_->setTitle(StationText(t->TxtModifyDescription.view()));
    descriptionLabel_->setText(StationText(t->TxtDefinition.view()));
    emailLabel_->setText(StationText(t->TxtEMail.view()));
    descriptionSave_->setText(StationText(t->TxtSave.view()));
    periodBox_->setTitle(StationText(t->TxtAutoWorkSchedule.view()));
    dateLabel_->setText(StationText(t->TxtDate3.view()));
    fromLabel_->setText(StationText(t->TxtFrom.view()));
    tillLabel_->setText(StationText(t->TxtTill.view()));
    periodSave_->setText(StationText(t->TxtSave.view()));
    periodDelete_->setText(StationText(t->TxtDelete3.view()));
    // The order must match the unit index of arrows_ and of Step: 0 year, 1 month, 2 day. The sign
    // is appended to the unit's text, so a text "M" gives "M+" and "M-".
    const QString units[] = {StationText(t->TxtYearStep), StationText(t->TxtMonthStep), StationText(t->TxtDayStep)};
    for (auto& last : arrows_)
        for (int unit = 0; unit < 3; ++unit)
            for (int down = 0; down < 2; ++down)
                last[unit][down]->setText(units[unit] + (down ? u'-' : u'+'));
    SheetCaption();
}

void TGroupsTab::SheetCaption() {
    const auto t = CurrentLangue();
    // The second sheet serves two purposes, so its caption follows the selected row: changing a
    // group when the row is one, adding a group otherwise.
    sheets_->setTabText(1, StationText(model_.IsGroupRow(Row()) ? t->TxtModifyDescription.view() : t->TxtAdd2.view()));
}

void TGroupsTab::ShowTab() {
    Captions();
    // setCurrentIndex emits nothing when the index stays the same, so a list already in front is
    // filled by a direct call. Either way FillList runs once.
    if (sheets_->currentIndex() != 0)
        sheets_->setCurrentIndex(0); // fills the list
    else
        FillList();
}

int TGroupsTab::Row() const {
    // Gives -1 when the list has no current row. The number is used as an index into
    // model_.rows(), which holds because ShowRows writes the rows in the model's order.
    return list_->currentRow();
}

void TGroupsTab::FillList() {
    // The selection is kept by position, not by name, and held within the new list: with row 4
    // selected and four rows left, row 3 is taken. With no rows the result is -1 and nothing is
    // selected.
    const int keep = std::max(0, Row());
    // The login of the moment: an installer sees his groups only.
    model_.SetSession(*session_);
    model_.Fill();
    ShowRows();
    list_->selectRow(std::min(keep, static_cast<int>(model_.rows().size()) - 1));
    // ShowModifySheet switches these two buttons off; coming back to the list switches them on
    // again.
    delete_->setEnabled(true);
    print_->setEnabled(true);
    // Called directly because selecting the row that is already selected emits no signal, although
    // the model behind it has just been filled anew.
    RowClicked();
}

void TGroupsTab::ShowRows() {
    // The model must be filled before this runs. Signals are not blocked here, so a shrinking row
    // count may call RowClicked midway, and that reads the model.
    const auto& rows = model_.rows();
    list_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        SetCell(list_, r, 0, rows[r].name);
        SetCell(list_, r, 1, rows[r].description);
        SetCell(list_, r, 2, rows[r].from);
        SetCell(list_, r, 3, rows[r].till);
    }
}

void TGroupsTab::RowClicked() {
    SheetCaption();
    // The edit lies on the other sheet but follows the selection already here.
    email_->setText(StationText(model_.Email(Row())));
}

void TGroupsTab::ShowModifySheet() {
    description_->clear();
    newName_->clear();
    newDescription_->clear();
    int row = Row();
    // Without a group selected the sheet turns to the add row, provided the model has one. Moving
    // the list's selection there as well brings the tab caption along through RowClicked.
    if (!model_.IsGroupRow(row) && model_.addRow() >= 0) {
        row = model_.addRow();
        list_->selectRow(row);
    }
    const bool group = model_.IsGroupRow(row);
    // Exactly one side is shown: the add box, or the description and period boxes. When the model
    // has no add row, addRow() is negative and the add box is shown but disabled.
    addBox_->setVisible(!group);
    addBox_->setEnabled(model_.addRow() >= 0);
    descriptionBox_->setVisible(group);
    periodBox_->setVisible(group);
    // Has to precede the two date texts and hasPeriod, which are read from the model's period
    // state. The arrows then step that same state.
    model_.BeginPeriod(row);
    from_->setText(StationText(model_.fromText()));
    till_->setText(StationText(model_.tillText()));
    periodDelete_->setEnabled(model_.hasPeriod());
    if (group) {
        description_->setText(StationText(model_.rows()[row].description));
        email_->setText(StationText(model_.Email(row)));
        description_->setFocus();
    } else {
        newName_->setFocus();
    }
    delete_->setEnabled(false);
    print_->setEnabled(false);
}

void TGroupsTab::AddGroup() {
    // The texts are taken out of the edits now, since the operation works without the widgets.
    const std::string typed = ToStation(newName_->text());
    const std::string description = ToStation(newDescription_->text());
    const std::string email = ToStation(newEmail_->text());
    RunOnModel(
        work_, addOk_, model_,
        [typed, description, email](groups::TGroupsModel& m) {
            // The model names the field at fault here. Status and field travel back as a pair,
            // because the operation returns one value.
            groups::TGroupField focus = groups::TGroupField::None;
            Status s = m.AddGroup(typed, description, email, &focus);
            return std::pair(s, focus);
        },
        [this, typed](const std::pair<Status, groups::TGroupField>& r) {
            if (!r.first.ok()) {
                Refuse(r.first);
                (r.second == groups::TGroupField::Description ? newDescription_ : newName_)->setFocus();
                return;
            }
            // The new group's row, so that a period can be given at once.
            const std::string name = groups::FoldGroupName(typed);
            int row = 0;
            for (int i = 0; i < static_cast<int>(model_.rows().size()); ++i)
                if (model_.rows()[i].name == name)
                    row = i;
            ShowRows();
            // The add row's place may be the new group's: the selection then does not move.
            list_->selectRow(row);
            // RowClicked refreshes caption and e-mail even if the selection did not move.
            // ShowModifySheet then finds a group row and changes from the add box to the
            // description and period boxes.
            RowClicked();
            ShowModifySheet();
        });
}

void TGroupsTab::SaveDescription() {
    const int row = Row();
    const std::string description = ToStation(description_->text());
    const std::string email = ToStation(email_->text());
    RunOnModel(
        work_, descriptionSave_, model_,
        [row, description, email](groups::TGroupsModel& m) {
            // The name is noted before Fill renumbers the rows, as it is the only way to find the
            // group again: one saved at row 2 may come back at row 3. For a row that is no group
            // the name stays empty.
            const std::string name = m.IsGroupRow(row) ? m.rows()[row].name : std::string();
            Status s = m.SaveDescription(row, description, email);
            // The whole list as the files hold it now; the saved group's row may have moved.
            m.Fill();
            // Stays -1 when no group of that name is left after the refill. The list is then still
            // redrawn, but no row is selected and the edits are left alone.
            int at = -1;
            for (int i = 0; i < static_cast<int>(m.rows().size()); ++i)
                if (m.IsGroupRow(i) && m.rows()[i].name == name)
                    at = i;
            return std::pair(s, at);
        },
        [this](const std::pair<Status, int>& r) {
            // A refusal does not end the function: Fill has run in either case, so the list is
            // redrawn after a failed save too.
            Refuse(r.first);
            ShowRows();
            if (r.second < 0)
                return;
            list_->selectRow(r.second);
            // The sheet shows what the files hold now: a stale text left on it would be taken for
            // the operator's change by the next save and written over another station's.
            description_->setText(StationText(model_.rows()[r.second].description));
            email_->setText(StationText(model_.Email(r.second)));
        });
}

void TGroupsTab::Step(int last, int unit, int down) {
    // Turns the arrow's indices into the model's arguments: month up on the end date is Step(1, 1,
    // 0) and becomes StepPeriodDay(false, kStepUp, 2). Nothing is saved here; the new days wait in
    // the model for SavePeriod.
    model_.StepPeriodDay(last == 0, down ? kStepDown : kStepUp, unit + 1);
    from_->setText(StationText(model_.fromText()));
    till_->setText(StationText(model_.tillText()));
}

void TGroupsTab::SavePeriod() {
    const int row = Row();
    RunOnModel(
        work_, periodSave_, model_, [row](groups::TGroupsModel& m) { return m.SavePeriod(row); },
        [this, row](const Status& s) {
            Refuse(s);
            if (s.ok()) {
                // The rows are not filled anew, so the row number is still right and the two date
                // cells are all that needs rewriting.
                SetCell(list_, row, 2, model_.rows()[row].from);
                SetCell(list_, row, 3, model_.rows()[row].till);
            }
            periodDelete_->setEnabled(model_.hasPeriod());
        });
}

void TGroupsTab::DeletePeriod() {
    const int row = Row();
    RunOnModel(
        work_, periodDelete_, model_, [row](groups::TGroupsModel& m) { return m.DeletePeriod(row); },
        [this, row](const Status& s) {
            Refuse(s);
            if (s.ok()) {
                // Cells and edits are changed by hand here, as neither FillList nor
                // ShowModifySheet runs after the deletion.
                SetCell(list_, row, 2, "");
                SetCell(list_, row, 3, "");
                from_->clear();
                till_->clear();
            }
            periodDelete_->setEnabled(model_.hasPeriod());
        });
}

void TGroupsTab::DeleteGroup() {
    const int row = Row();
    // The add row, or no row at all, is nothing to delete and ends this without a message.
    if (!model_.IsGroupRow(row))
        return;
    bool clear = false;
    const std::string question = model_.DeleteQuestion(row);
    // The model decides whether to ask. With no question the group is deleted with `clear` false;
    // after a Yes it is true; any other answer leaves everything as it was. No is the preset
    // answer, and the question comes before the work is started.
    if (!question.empty()) {
        if (GroupTabsPrompter().Ask(question, platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) !=
            platform::Prompter::Answer::Yes)
            return;
        clear = true;
    }
    RunOnModel(
        work_, delete_, model_, [row, clear](groups::TGroupsModel& m) { return m.DeleteGroup(row, clear); },
        [this](const Status& s) {
            Refuse(s);
            // Refilled after a refusal as well. FillList keeps the position, so after a deletion
            // the row that moved up is selected, or the last one if the end was deleted.
            FillList();
        });
}

void TGroupsTab::PrintList() {
    // Nothing here sets the flag, so the report runs to its end. It runs within this call and not
    // through RunOnModel.
    std::atomic<bool> cancelled{false};
    std::string path;
    const Status s = groups::PrintGroupList(*session_, config_, cancelled, &path);
    if (!s.ok()) {
        Refuse(groups::FileFailure(CurrentLangue()->TxtGroupListNotPrinted, s));
        return;
    }
    // The callback may be empty, and calling an empty std::function throws. The report is then
    // written but not shown.
    if (showReport_)
        showReport_(path);
}

bool TGroupsTab::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key, so the edit itself does not see Enter. Other keys and the
    // remaining edits go the usual way.
    if ((watched == newName_ || watched == from_ || watched == till_) && IsEnter(event)) {
        focusNextChild();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Cities ---

TCitiesTab::TCitiesTab(QWidget* parent) : QWidget(parent) {
    auto* top = new QHBoxLayout(this);
    list_ = RecordList(this);
    top->addWidget(list_);
    auto* panel = new QGridLayout;
    for (size_t i = 0; i < labels_.size(); ++i)
        labels_[i] = new QLabel(this);
    fields_[0] = Edit(40, this);
    panel->addWidget(labels_[0], 0, 0);
    panel->addWidget(fields_[0], 0, 1, 1, 3);
    for (int kind = 0; kind < 3; ++kind) {
        panel->addWidget(labels_[static_cast<size_t>(kind) + 1], kind + 1, 0);
        for (int n = 0; n < 3; ++n) {
            // The edits lie in one array: the name at 0, then three numbers for each kind. The
            // second number of the third kind is 1 + 2 * 3 + 1 = 8. ShowRow and Save depend on
            // this order.
            QLineEdit*& e = fields_[static_cast<size_t>(1 + kind * 3 + n)];
            e = Edit(20, this);
            panel->addWidget(e, kind + 1, 1 + n);
        }
    }
    for (QLineEdit* e : fields_)
        e->installEventFilter(this);
    save_ = new QPushButton(this);
    panel->addWidget(save_, 4, 3, Qt::AlignRight);
    panel->setRowStretch(5, 1);
    top->addLayout(panel, 1);
    connect(list_, &QTableWidget::itemSelectionChanged, this, &TCitiesTab::ShowRow);
    connect(save_, &QPushButton::clicked, this, &TCitiesTab::Save);
    Captions();
}

void TCitiesTab::Captions() {
    const auto t = CurrentLangue();
    labels_[0]->setText(StationText(t->TxtCityStateProvince2.view()));
    labels_[1]->setText(StationText(t->TxtPolice2.view()));
    labels_[2]->setText(StationText(t->TxtFireDept2.view()));
    labels_[3]->setText(StationText(t->TxtEmergency2.view()));
    save_->setText(StationText(t->TxtSave.view()));
}

void TCitiesTab::ShowTab() {
    Captions();
    FillList(0);
}

void TCitiesTab::FillList(int select) {
    model_.Fill();
    FillRecordList(list_, model_.rows(), select);
    // Needed because FillRecordList keeps the list's signals blocked; without it the edits would
    // still show the former record.
    ShowRow();
}

void TCitiesTab::ShowRow() {
    // The record is kept as it was shown, since Save hands it to the model next to the edited one.
    // The views below point into this member and not into a temporary, so they stay valid through
    // the loop.
    shown_ = model_.Select(list_->currentRow());
    const TCityRecord& c = shown_;
    const std::array<std::string_view, 10> texts = {
        c.CityName.view(),        c.PolicePhone1.view(),   c.PolicePhone2.view(), c.PolicePhone3.view(),
        c.FirePhone1.view(),      c.FirePhone2.view(),     c.FirePhone3.view(),   c.AmbulancePhone1.view(),
        c.AmbulancePhone2.view(), c.AmbulancePhone3.view()};
    for (size_t i = 0; i < texts.size(); ++i)
        fields_[i]->setText(StationText(texts[i]));
}

void TCitiesTab::Save() {
    TCityRecord c;
    // In the order of the edits, shifted by one for the name: index 3, FirePhone1, takes
    // fields_[4]. A change of order here has to be made in ShowRow too.
    ShortString<20>* phones[] = {&c.PolicePhone1,    &c.PolicePhone2,    &c.PolicePhone3,
                                 &c.FirePhone1,      &c.FirePhone2,      &c.FirePhone3,
                                 &c.AmbulancePhone1, &c.AmbulancePhone2, &c.AmbulancePhone3};
    c.CityName = ToStation(fields_[0]->text());
    for (size_t i = 0; i < 9; ++i)
        *phones[i] = ToStation(fields_[i + 1]->text());
    const int row = list_->currentRow();
    RunOnModel(
        work_, save_, model_,
        [row, shown = shown_, c](groups::TCitiesModel& m) {
            // Starts as the row being saved, and the model may set another if the record ends up
            // elsewhere in the list.
            int saved = row;
            Status s = m.Save(row, shown, c, &saved);
            return std::pair(s, saved);
        },
        [this](const std::pair<Status, int>& r) {
            Refuse(r.first);
            // After a success the saved record's row is selected, after a refusal the current one,
            // with -1 raised to 0. FillList also rewrites the edits, so after a refusal they show
            // the model's record and not what was typed.
            FillList(r.first.ok() ? r.second : std::max(0, list_->currentRow()));
        });
}

bool TCitiesTab::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the ten edits alone, so the type is enough to recognise them.
    if (qobject_cast<QLineEdit*>(watched) && IsEnter(event)) {
        focusNextChild();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Installers ---

TInstallersTab::TInstallersTab(const Session* session, QWidget* parent)
    : QWidget(parent), model_(*session), session_(session) {
    // Save starts from a copy of this record, so it must hold defined values even before the first
    // ShowRow.
    ClearInstaller(shown_);
    auto* top = new QHBoxLayout(this);
    list_ = RecordList(this);
    top->addWidget(list_);
    auto* panel = new QGridLayout;
    for (size_t i = 0; i < labels_.size(); ++i)
        labels_[i] = new QLabel(this);
    fields_[0] = Edit(40, this);
    fields_[1] = Edit(20, this);
    fields_[2] = Edit(20, this);
    fields_[3] = Edit(20, this);
    group_ = new QComboBox(this);
    panel->addWidget(labels_[0], 0, 0);
    panel->addWidget(fields_[0], 0, 1, 1, 2);
    // One label serves both phone edits, fields_[1] and fields_[2]; the pager is fields_[3] and
    // has its own.
    panel->addWidget(labels_[1], 1, 0);
    panel->addWidget(fields_[1], 1, 1);
    panel->addWidget(fields_[2], 1, 2);
    panel->addWidget(labels_[2], 2, 0);
    panel->addWidget(fields_[3], 2, 1);
    panel->addWidget(labels_[3], 3, 0);
    panel->addWidget(group_, 3, 1);
    for (QLineEdit* e : fields_)
        e->installEventFilter(this);
    save_ = new QPushButton(this);
    panel->addWidget(save_, 4, 2, Qt::AlignRight);
    panel->setRowStretch(5, 1);
    top->addLayout(panel, 1);
    connect(list_, &QTableWidget::itemSelectionChanged, this, &TInstallersTab::ShowRow);
    connect(save_, &QPushButton::clicked, this, &TInstallersTab::Save);
    Captions();
}

void TInstallersTab::Captions() {
    const auto t = CurrentLangue();
    labels_[0]->setText(StationText(t->TxtName6.view()));
    labels_[1]->setText(StationText(t->TxtPhoneNumber4.view()));
    labels_[2]->setText(StationText(t->TxtPager2.view()));
    labels_[3]->setText(StationText(t->TxtGroup.view()));
    save_->setText(StationText(t->TxtSave.view()));
}

void TInstallersTab::ShowTab() {
    Captions();
    FillList(0);
}

void TInstallersTab::FillList(int select) {
    // The login is handed over anew before each Fill, so the rows and group names follow whoever
    // is logged in now.
    model_.SetSession(*session_);
    model_.Fill();
    group_->clear();
    // The box is filled in the order of groupNames(), so its index is also the index into that
    // list. Save and ShowRow depend on this: sorting the box or adding an empty entry would assign
    // the wrong group.
    for (const std::string& name : model_.groupNames())
        group_->addItem(StationText(name));
    FillRecordList(list_, model_.rows(), select);
    ShowRow();
}

void TInstallersTab::ShowRow() {
    // Stays -1 unless the model finds the group, and the box then shows no choice.
    int groupIndex = -1;
    shown_ = model_.Select(list_->currentRow(), &groupIndex);
    fields_[0]->setText(StationText(shown_.InstallerName.view()));
    fields_[1]->setText(StationText(shown_.InstallerPhone1.view()));
    fields_[2]->setText(StationText(shown_.InstallerPhone2.view()));
    fields_[3]->setText(StationText(shown_.InstallerPager.view()));
    group_->setCurrentIndex(groupIndex);
}

void TInstallersTab::Save() {
    // Begins as a copy of the record shown, so what has no edit on this tab is carried over
    // unchanged.
    TInstallerRecord r = shown_;
    r.InstallerName = ToStation(fields_[0]->text());
    r.InstallerPhone1 = ToStation(fields_[1]->text());
    r.InstallerPhone2 = ToStation(fields_[2]->text());
    r.InstallerPager = ToStation(fields_[3]->text());
    const int g = group_->currentIndex();
    // The group is stored by name, not by index. With nothing chosen the index is -1, which must
    // not reach groupNames(), and the name is left empty.
    r.InstallerGroup = g >= 0 ? model_.groupNames()[static_cast<size_t>(g)] : std::string();
    const int row = list_->currentRow();
    // Status, row and warning have to come back together, as the operation returns a single value.
    struct Result {
        Status status;
        int saved = 0;
        std::string warning;
    };
    RunOnModel(
        work_, save_, model_,
        [row, shown = shown_, r](groups::TInstallersModel& m) {
            Result out;
            out.saved = row;
            out.status = m.Save(row, shown, r, &out.saved, &out.warning);
            return out;
        },
        [this](const Result& out) {
            Refuse(out.status);
            FillList(out.status.ok() ? out.saved : std::max(0, list_->currentRow()));
            // A warning goes with a save that succeeded, so it is shown only then, after the list
            // has been refilled. A refusal has already been told above.
            if (out.status.ok() && !out.warning.empty())
                GroupTabsPrompter().Show(out.warning);
        });
}

bool TInstallersTab::eventFilter(QObject* watched, QEvent* event) {
    // Covers the four edits only. The group box has no filter and keeps its own handling of Enter.
    if (qobject_cast<QLineEdit*>(watched) && IsEnter(event)) {
        focusNextChild();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korv::admin
