/*
 * Offers the choices for printed account lists, writes the chosen list as a background job and
 * hands the finished report to the hook that shows it. The choices live in m_model: clicks on
 * kinds, sections and partitions go straight into it, ShowModel copies it back to the widgets, and
 * RunList reads the range and group boxes just before a run. A run passes from RunList to
 * ListWritten, then through the after-alarm wait to HandOver. The stack shows the choices as page
 * 0 and the wait panel as page 1, and m_cancelled lets a confirmed cancel stop the report at
 * either later step.
 */
#include "accounts/forms/ListsTab.h"

#include "platform/Prompter.h"
#include "platform/Services.h"
#include "store/accounts/Groups.h"
#include "store/text/LangueTable.h"
#include "ui/AfterAlarmScreen.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace korv::accounts {

namespace {

// Most characters that the From and To account boxes accept.
constexpr int kAccountBoxLength = 10;

std::string BoxText(const QComboBox* box) {
    return ui::ToStation(box->currentText());
}

} // namespace

// Build comes first because InitLangue sets captions on the widgets it creates, and the stack must
// exist before a run can switch panels.
TListsTab::TListsTab(const Session& session, ConfigSource config, QWidget* parent)
    : QWidget(parent), m_session(session), m_config(std::move(config)) {
    Build();
    m_work = new console::TPageWork(this);
    // The hook is looked up at the time of the question, so hooks set after construction count.
    // Without a hook the alarm screen is taken as not visible.
    m_afterAlarm =
        new ui::TAfterAlarmScreen(this, [this] { return m_hooks.alarmScreenVisible && m_hooks.alarmScreenVisible(); });
    InitLangue();
}

// A run still going when the tab goes is cancelled by its page work, its report not shown.
TListsTab::~TListsTab() = default;

// Creates both panels without captions, which InitLangue adds. The choices must be added to the
// stack before the wait panel, since the rest of the class switches by the indexes 0 and 1.
void TListsTab::Build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto* choices = new QWidget(m_stack);
    auto* grid = new QGridLayout(choices);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(14);

    // The range and the groups.
    auto* rangeColumn = new QVBoxLayout;
    m_clientLabel = new QLabel(choices);
    rangeColumn->addWidget(m_clientLabel);
    auto* range = new QGridLayout;
    m_fromLabel = new QLabel(choices);
    m_toLabel = new QLabel(choices);
    m_from = new QLineEdit(choices);
    m_to = new QLineEdit(choices);
    m_from->setAccessibleName("ClientPrintDe");
    m_to->setAccessibleName("ClientPrintA");
    for (QLineEdit* e : {m_from, m_to}) {
        e->setMaxLength(kAccountBoxLength);
        e->setFixedWidth(110);
        // m_ok is created further down, which is fine because the pointer is read when Enter is
        // pressed. click() does nothing on a disabled button, so Enter cannot start a list that OK
        // would not.
        connect(e, &QLineEdit::returnPressed, this, [this] { m_ok->click(); });
    }
    range->addWidget(m_fromLabel, 0, 0);
    range->addWidget(m_from, 0, 1);
    range->addWidget(m_toLabel, 1, 0);
    range->addWidget(m_to, 1, 1);
    rangeColumn->addLayout(range);
    auto* groups = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        m_groupLabels[static_cast<size_t>(i)] = new QLabel(choices);
        m_groups[static_cast<size_t>(i)] = new QComboBox(choices);
        m_groups[static_cast<size_t>(i)]->setAccessibleName(QStringLiteral("Group%1").arg(i + 1));
        m_groups[static_cast<size_t>(i)]->setMinimumWidth(130);
        groups->addWidget(m_groupLabels[static_cast<size_t>(i)], i, 0);
        groups->addWidget(m_groups[static_cast<size_t>(i)], i, 1);
    }
    m_emailLabel = new QLabel(choices);
    // Row 0 puts the e-mail caption beside the first group box.
    groups->addWidget(m_emailLabel, 0, 2);
    m_excludeLabel = new QLabel(choices);
    m_exclude = new QComboBox(choices);
    m_exclude->setAccessibleName("GroupExclu");
    groups->addWidget(m_excludeLabel, 5, 0);
    groups->addWidget(m_exclude, 5, 1);
    rangeColumn->addSpacing(6);
    rangeColumn->addLayout(groups);
    rangeColumn->addStretch(1);
    grid->addLayout(rangeColumn, 0, 0);

    // The kinds, with the sections under "Detailed".
    auto* kinds = new QGroupBox(choices);
    auto* kindLayout = new QVBoxLayout(kinds);
    auto* kindGroup = new QButtonGroup(this);
    // The loop index becomes the button's id and is cast to TListKind on a click, so the buttons
    // must follow the order of that enum, and the captions in InitLangue must follow the buttons.
    for (int k = 0; k < 5; ++k) {
        auto* b = new QRadioButton(kinds);
        m_kinds[static_cast<size_t>(k)] = b;
        kindGroup->addButton(b, k);
        kindLayout->addWidget(b);
        if (k == 0) {
            for (int s = 0; s < 6; ++s) {
                auto* box = new QCheckBox(kinds);
                m_sections[static_cast<size_t>(s)] = box;
                auto* row = new QHBoxLayout;
                row->addSpacing(22);
                row->addWidget(box);
                kindLayout->addLayout(row);
                // clicked, unlike toggled, is not emitted by setChecked. ShowModel can therefore
                // set the boxes without sending the change back into the model.
                connect(box, &QCheckBox::clicked, this, [this, s](bool on) {
                    m_model.SetSection(s, on);
                    ShowModel();
                });
            }
        }
    }
    kindLayout->addStretch(1);
    // The kind may change which sections are enabled and whether OK is, so the widgets are redrawn
    // from the model after the selection.
    connect(kindGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.SelectKind(static_cast<TListKind>(id));
        ShowModel();
    });
    grid->addWidget(kinds, 0, 1);

    // The partitions.
    auto* partitionColumn = new QVBoxLayout;
    m_partitionLabel = new QLabel(choices);
    partitionColumn->addWidget(m_partitionLabel);
    auto* partitionGrid = new QGridLayout;
    for (int k = 0; k < kPartitionCount; ++k) {
        auto* box = new QCheckBox(QString::number(k), choices);
        box->setAccessibleName(QStringLiteral("Partition%1").arg(k));
        m_partitions[static_cast<size_t>(k)] = box;
        // Fills downwards, six partitions to a column: partition 8 lands in row 2 (8 % 6) of
        // column 1 (8 / 6).
        partitionGrid->addWidget(box, k % 6, k / 6);
        connect(box, &QCheckBox::clicked, this, [this, k](bool on) { m_model.ClickPartition(k, on); });
    }
    partitionColumn->addLayout(partitionGrid);
    partitionColumn->addStretch(1);
    m_ok = new QPushButton(choices);
    m_ok->setDefault(true);
    m_ok->setAccessibleName("ClientPrintOkButton");
    partitionColumn->addWidget(m_ok);
    grid->addLayout(partitionColumn, 0, 2);
    grid->setColumnStretch(3, 1);
    connect(m_ok, &QPushButton::clicked, this, &TListsTab::RunList);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), choices);
    // F2 works while the focus is on the choices panel or a widget inside it, so it does not act
    // as OK from elsewhere in the window.
    f2->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f2, &QShortcut::activated, this, [this] {
        if (m_ok->isEnabled())
            m_ok->click();
    });
    m_stack->addWidget(choices);

    // The wait panel.
    auto* wait = new QWidget(m_stack);
    auto* waitLayout = new QVBoxLayout(wait);
    waitLayout->addStretch(1);
    m_waitLabel = new QLabel(wait);
    m_searchingLabel = new QLabel(wait);
    for (QLabel* l : {m_waitLabel, m_searchingLabel}) {
        l->setAlignment(Qt::AlignCenter);
        waitLayout->addWidget(l);
    }
    // Starting from the label's own font keeps the family and scales with the station's setting: a
    // 9 point font becomes 15 point bold.
    QFont big = m_waitLabel->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    m_waitLabel->setFont(big);
    m_cancel = new QPushButton(wait);
    m_cancel->setAccessibleName("CancelPrintButton");
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    cancelRow->addWidget(m_cancel);
    cancelRow->addStretch(1);
    waitLayout->addLayout(cancelRow);
    waitLayout->addStretch(1);
    connect(m_cancel, &QPushButton::clicked, this, &TListsTab::AskCancel);
    m_stack->addWidget(wait);
}

// Sets captions and leaves the model and the choices alone, so it can run again after a change of
// language. The group names are data and come from FillGroups instead.
void TListsTab::InitLangue() {
    // The shared pointer is kept in a local so that the table stays alive while the string views
    // below point into it.
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    m_clientLabel->setText(ui::StationText(t.TxtClient.view()));
    m_fromLabel->setText(ui::StationText(t.TxtFrom.view()));
    m_toLabel->setText(ui::StationText(t.TxtTo.view()));
    for (int i = 0; i < 5; ++i)
        m_groupLabels[static_cast<size_t>(i)]->setText(ui::StationText(t.TxtGroup.str() + " " + std::to_string(i + 1)));
    m_emailLabel->setText(ui::StationText("(" + t.TxtEMail.str() + ")"));
    m_excludeLabel->setText(ui::StationText(t.TxtExclude.view()));
    m_partitionLabel->setText(ui::StationText(t.TxtPartition.view()));
    // In the order of the kind buttons' ids, with one entry for each button.
    const std::string_view kinds[] = {t.TxtDetailed.view(), t.TxtSummary.view(), t.TxtRecall.view(),
                                      t.TxtAddressLabels.view(), t.TxtUserLabels.view()};
    for (size_t k = 0; k < m_kinds.size(); ++k)
        m_kinds[k]->setText(ui::StationText(kinds[k]));
    // The order must match the flags array in ShowModel and the section index that the check boxes
    // pass to SetSection; otherwise a caption would stand beside the wrong section.
    const std::string_view sections[] = {t.TxtGeneralInformation.view(),  t.TxtAlarmCodes.view(),
                                         t.TxtAlarmCodesMemo.view(),      t.TxtIDInformation.view(),
                                         t.TxtContactNotification.view(), t.TxtWorkSchedule2.view()};
    for (size_t s = 0; s < m_sections.size(); ++s)
        m_sections[s]->setText(ui::StationText(sections[s]));
    m_ok->setText(ui::StationText(t.TxtOk.view()));
    m_ok->setToolTip("F2");
    m_waitLabel->setText(ui::StationText(t.TxtONEMOMENTPLEASE.view()));
    m_searchingLabel->setText(ui::StationText(t.TxtSearching.view()));
    m_cancel->setText(ui::StationText(t.TxtCancel.view()));
}

// Refills the five group boxes and the exclusion box with the groups that the session's filter
// lets through. The blank entry at index 0 stands for no group and is selected, so any earlier
// choice is dropped.
void TListsTab::FillGroups() {
    const std::vector<std::string> names = ListGroups(m_session.groupFilter);
    for (QComboBox* box : {m_groups[0], m_groups[1], m_groups[2], m_groups[3], m_groups[4], m_exclude}) {
        box->clear();
        box->addItem(QString());
        for (const std::string& n : names)
            box->addItem(ui::StationText(n));
        box->setCurrentIndex(0);
    }
}

// Sets the tab up for lists over a range of accounts. With moduleReady false the groups are read
// again and their choices reset; with true the boxes keep what was chosen.
void TListsTab::Prepare(bool moduleReady) {
    m_model.Show(moduleReady);
    if (!moduleReady)
        FillGroups();
    // PrepareForAccount disables these widgets, the group boxes and four of the kinds, so they
    // have to be enabled again when the tab returns to normal use.
    for (QWidget* w : std::initializer_list<QWidget*>{m_from, m_to, m_fromLabel, m_toLabel, m_exclude, m_excludeLabel})
        w->setEnabled(true);
    for (int i = 0; i < 5; ++i) {
        m_groups[static_cast<size_t>(i)]->setEnabled(true);
        m_kinds[static_cast<size_t>(i)]->setEnabled(true);
    }
    ShowModel();
    // A list still being written (or waiting for the alarm screen) keeps its wait panel.
    m_stack->setCurrentIndex(Busy() ? 1 : 0);
}

// Sets the tab up to print one account. The range, the groups and the exclusion are locked, so the
// operator can change just the sections and partitions of the first kind. Prepare undoes the
// locking.
void TListsTab::PrepareForAccount(const std::string& account) {
    m_model.PrepareForAccount(account);
    for (QComboBox* box : {m_groups[0], m_groups[1], m_groups[2], m_groups[3], m_groups[4], m_exclude}) {
        // A box that FillGroups has not filled yet has no entry 0, and the two calls below would
        // then have nothing to act on.
        if (box->count() == 0)
            box->addItem(QString());
        box->setItemText(0, QString());
        box->setCurrentIndex(0);
        box->setEnabled(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_from, m_to, m_fromLabel, m_toLabel, m_excludeLabel})
        w->setEnabled(false);
    // Starts at 1 to leave kind 0, the detailed list, enabled.
    for (int k = 1; k < 5; ++k)
        m_kinds[static_cast<size_t>(k)]->setEnabled(false);
    ShowModel();
    // A list still being written (or waiting for the alarm screen) keeps its wait panel.
    m_stack->setCurrentIndex(Busy() ? 1 : 0);
}

// Copies the model into the widgets, never the other way. Call it after a change to the model that
// other widgets depend on.
void TListsTab::ShowModel() {
    const TAccountListChoices& c = m_model.choices();
    m_from->setText(ui::StationText(c.from));
    m_to->setText(ui::StationText(c.to));
    // The radio buttons share an exclusive group, so checking one unchecks the rest.
    m_kinds[static_cast<size_t>(c.kind)]->setChecked(true);
    const TDossierSections& s = c.sections;
    // Listed in the order of the section check boxes, because the loop pairs them by index.
    const bool flags[] = {s.general, s.codes, s.codeMemo, s.idInfo, s.contacts, s.schedules};
    for (size_t i = 0; i < m_sections.size(); ++i) {
        m_sections[i]->setChecked(flags[i]);
        m_sections[i]->setEnabled(m_model.sectionsEnabled());
    }
    for (int k = 0; k < kPartitionCount; ++k)
        m_partitions[static_cast<size_t>(k)]->setChecked(c.partitions[static_cast<size_t>(k)]);
    m_ok->setEnabled(m_model.okEnabled());
}

bool TListsTab::waiting() const {
    return m_stack->currentIndex() == 1;
}

// A list is in progress in two stages: while the job writes it, and while the finished report
// waits for the alarm screen. Both must block a new run, since they share m_cancelled and the wait
// panel.
bool TListsTab::Busy() const {
    return m_work->Running() || m_afterAlarm->Waiting();
}

// Starts the list from the current choices. The steps that can refuse, a run in progress, a
// disabled OK and the model's own check, come before the last report is cleared, so a refused run
// leaves that report known.
void TListsTab::RunList() {
    if (Busy()) {
        platform::CurrentServices().prompter->Beep();
        return;
    }
    if (!m_model.okEnabled())
        return;
    TAccountListChoices& c = m_model.choices();
    // The range and group boxes are read just when the model allows a range. Otherwise the values
    // already in the model stand, and the locked boxes are ignored.
    if (m_model.rangeEnabled()) {
        c.from = ui::ToStation(m_from->text());
        c.to = ui::ToStation(m_to->text());
        for (size_t i = 0; i < c.groups.size(); ++i)
            c.groups[i] = BoxText(m_groups[i]);
        c.excludedGroup = BoxText(m_exclude);
    }
    const std::shared_ptr<const TLangueTable> texts = CurrentLangue();
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    TAccountListRequest request;
    TAccountListHandOff handOff;
    // Fills the request for the writer and the hand-off values for showing the report. On a
    // refusal the operator is told and stays on the choices.
    if (Status s = m_model.Prepare(m_session, *texts, &request, &handOff); !s.ok()) {
        platform::TellRefusal(prompter, s);
        return;
    }
    // Both must be reset before the job starts: a cancel left over from the previous run would
    // make ListWritten drop the new report.
    m_lastReport.clear();
    m_cancelled = false;
    // Fetched here, before the job starts. Both a tab without a config source and a source that
    // returns null end in the default configuration used below.
    const std::shared_ptr<const TCompanyConfig> config = m_config ? m_config() : nullptr;
    // The job holds its own copies of the request and shared pointers to the configuration and
    // texts, so a change of either during the run does not pull them away. The session goes as a
    // plain pointer and has to outlive the run.
    const bool started =
        m_work->Start(texts->TxtPrint.str() + " (" + texts->TxtAccounts.str() + ")",
                      [this, request, handOff, config, texts, session = &m_session](console::TWorkControl& control) {
                          // Declared outside the conditional so that env.config still points to a
                          // living object while the report is written.
                          const TCompanyConfig fallback;
                          TAccountListEnvironment env;
                          env.session = session;
                          env.config = config ? config.get() : &fallback;
                          env.texts = texts.get();
                          // A cancelled list leaves the last report as it was: nothing half written is shown later.
                          env.dropCancelled = true;
                          ReportContext context(FollowedBy(control));
                          std::string path;
                          TAccountListStats stats;
                          const Status run = PrintClientReport(request, env, context, &path, &stats);
                          // A cancel can be noticed by the report writer or be set on the control
                          // after the writer last looked, so both are checked.
                          const bool cancelled = stats.cancelled || control.Cancelled();
                          return console::TPageWork::Finish(
                              [this, run, path, cancelled, handOff] { ListWritten(run, path, cancelled, handOff); });
                      });
    // If the job did not start, the tab stays on the choices; the wait panel would have nothing to
    // end it.
    if (!started)
        return;
    m_stack->setCurrentIndex(1);
    m_cancel->setFocus();
}

// Takes the job's outcome. A failure shows its message, and a cancelled run or one without a path
// ends silently; in these cases the choices return at once. A finished report leaves the wait
// panel up until HandOver runs.
void TListsTab::ListWritten(const Status& run, const std::string& path, bool cancelled,
                            const TAccountListHandOff& handOff) {
    if (!run.ok()) {
        m_stack->setCurrentIndex(0);
        platform::CurrentServices().prompter->Show(run.message());
        return;
    }
    // m_cancelled is checked as well because the operator can confirm the cancel after the job has
    // computed its own flag.
    if (cancelled || m_cancelled || path.empty()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_afterAlarm->Run([this, path, handOff] { HandOver(path, handOff); });
}

// Ends the wait and passes the report on. The cancel is checked again here because it can be
// confirmed while the report waits for the alarm screen, after ListWritten has let it through.
void TListsTab::HandOver(const std::string& path, const TAccountListHandOff& handOff) {
    m_stack->setCurrentIndex(0);
    if (m_cancelled)
        return;
    // Stored before the hook is called, so the path is kept even when no hook is set to show the
    // report.
    m_lastReport = path;
    if (m_hooks.showReport)
        m_hooks.showReport(path, handOff.fontSize, handOff.mailAddress, handOff.documentsAccount);
}

// Asks before it stops anything, with No as the default answer, so a stray Enter lets the list go
// on.
void TListsTab::AskCancel() {
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    prompter.Beep();
    const auto texts = CurrentLangue();
    if (prompter.Ask(texts->TxtAreYouSure.view(), platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) !=
        platform::Prompter::Answer::Yes)
        return;
    // The flag is set before the two calls so that a HandOver they bring about already sees the
    // cancel. Cancel() covers a list still being written, and Now() one that is waiting for the
    // alarm screen.
    m_cancelled = true;
    m_work->Cancel();
    m_afterAlarm->Now();
}

} // namespace korv::accounts
