/*
 * Draws the alarm screen from the state of an AlarmSession and passes keys, clicks and timer ticks
 * back to it. The usual path of a handler is to tell the session, or the part of it concerned, and
 * then call Render, which compares the state with what the widgets show and sets the tabs, panels,
 * menus, timers and focus. The session reaches back through hooks given at construction: the
 * acknowledgement box, the manual page, the account viewer and the write job. While a write runs,
 * the event's input widgets and commands are closed until WriteEnded draws the screen again.
 */
#include "console/forms/GesAlarm.h"

#include "console/forms/AlarmAckBox.h"
#include "console/forms/AlarmDelayPanel.h"
#include "console/forms/AlarmManualLists.h"
#include "console/forms/AlarmNotePanel.h"
#include "console/forms/AlarmSounds.h"
#include "console/forms/BoxKeyWaitBox.h"
#include "console/forms/DesktopLinkOpener.h"
#include "console/forms/ManualCreateTab.h"
#include "console/forms/korv.h"
#include "platform/Services.h"
#include "reports/viewer/ReportCover.h"
#include "store/events/EventBoxes.h"
#include "store/text/LangueTable.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"

#include "ui_GesAlarm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <array>
#include <functional>

namespace korv::console {

using ui::StationText;

namespace {

// The colours of the alarm screen.
const QColor kClientBlue(0, 0, 255);
// Also the red of the partition strip, for a partition and for the Close label, so a change here
// recolours more than the blinking client box.
const QColor kBlinkRed(255, 0, 0);
const QColor kNoteRed(255, 0, 0);
const QColor kInstallerYellow(255, 255, 0);
const QColor kTeal(0, 128, 128);
const QColor kStripGreen(0, 160, 0);
// Widths of the procedure grid's columns (the last one takes the rest).
constexpr int kProcedureColumns[] = {362, 136, 183};
constexpr int kProcedureRowHeight = 20;
constexpr int kScheduleTitleWidth = 107;

// Gives the style sheet of a one-colour list. QColor::name() writes the colour as #rrggbb, so
// kClientBlue with white text becomes "background: #0000ff; color: #ffffff".
QString ListStyle(const QColor& background, const QColor& text) {
    return QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid #202020; }")
        .arg(background.name(), text.name());
}

// White leaves the switch and shares the last return, which also serves a value outside the
// enumeration.
QColor EventBackground(TEventColour c) {
    switch (c) {
    case TEventColour::Red:
        return QColor(255, 0, 0);
    case TEventColour::Yellow:
        return QColor(255, 255, 0);
    case TEventColour::Green:
        return QColor(0, 128, 0);
    case TEventColour::White:
        break;
    }
    return QColor(255, 255, 255);
}

// Sets the window and base roles alike, so the same call suits labels and frames as well as text
// views. The automatic fill is needed because a child widget otherwise leaves its window
// background unpainted.
void Paint(QWidget* w, const QColor& background, const QColor& text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void FillList(QListWidget* list, const std::vector<std::string>& lines) {
    list->clear();
    for (const std::string& line : lines)
        list->addItem(StationText(line));
}

} // namespace

// Worked out: 15301142 = 233 * 65536 + 122 * 256 + 22, which gives blue 233, green 122 and red 22.
QColor TGestionAlarme::BackgroundColour() {
    // 15301142 in the blue-green-red order the settings store colours in.
    return QColor(22, 122, 233);
}

// The hooks handed to the session reach widgets that are made further down (the acknowledgement
// box, the create tab, the write job), so they may run only once those exist or where the called
// method checks for them. The body therefore builds everything first and calls the session's
// Create near its end.
TGestionAlarme::TGestionAlarme(ModuleHost& host, const Session& login,
                               std::function<std::shared_ptr<const TCompanyConfig>()> config, const TPrinting& printing,
                               Options options, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TGestionAlarme), m_host(host), m_options(std::move(options)),
      m_session(login, config, printing,
                AlarmSession::Hooks{m_options.priorityChart, [this] { Acknowledge(); }, m_options.soundEnabled,
                                    [this] { ManualPagePrepared(); }, [this] { AccountViewShown(); },
                                    [this](std::string what, std::function<std::function<void()>()> write) {
                                        return RunWrite(std::move(what), std::move(write));
                                    }}),
      m_desktopLinks(std::make_unique<DesktopLinkOpener>()), m_ackBox(new TAlarmAckBox(this)),
      m_boxWaitBox(new TBoxKeyWaitBox(this)), m_boxKeyTimer(new QTimer(this)), m_sounds(new AlarmSounds(this)),
      m_autoTimer(new QTimer(this)), m_soundTimer(new QTimer(this)), m_blinkTimer(new QTimer(this)),
      m_popAuto(new QMenu(this)), m_popManuel(new QMenu(this)), m_heldMenu(m_popManuel) {
    // The generated setup also connects the on_<object>_<signal> slots by name. Renaming such a
    // slot without its widget breaks the link at run time, not at compile time.
    m_ui->setupUi(this);
    setObjectName("GestionAlarme");
    m_work = new TPageWork(this);
    connect(m_work, &TPageWork::finished, this, &TGestionAlarme::WriteEnded);
    Paint(this, BackgroundColour(), Qt::black);
    Paint(m_ui->alarmAutoHideFrame, BackgroundColour(), Qt::black);
    m_ui->clientListWidget->setStyleSheet(ListStyle(kClientBlue, Qt::white));
    m_ui->installerListWidget->setStyleSheet(ListStyle(kInstallerYellow, Qt::black));
    m_ui->noteListWidget->setStyleSheet(ListStyle(kNoteRed, Qt::white));
    QFont installerFont = m_ui->installerListWidget->font();
    installerFont.setPointSize(11);
    m_ui->installerListWidget->setFont(installerFont);
    QFont eventFont = m_ui->eventListWidget->font();
    eventFont.setPointSize(12);
    eventFont.setBold(true);
    m_ui->eventListWidget->setFont(eventFont);
    Paint(m_ui->priorityStripFrame, Qt::white, Qt::black);
    Paint(m_ui->rowEntryFrame, kTeal, Qt::white);
    Paint(m_ui->passWordFrame, kTeal, Qt::white);
    // What is typed stands out from the teal panels.
    for (QLineEdit* edit : {m_ui->rowPassWordLineEdit, m_ui->rowCommentLineEdit, m_ui->passWordLineEdit})
        edit->setStyleSheet("QLineEdit { background: white; color: black; }");

    QTableWidget* grid = m_ui->procedureTableWidget;
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(kProcedureRowHeight);
    for (int c = 0; c < 3; ++c)
        grid->setColumnWidth(c, kProcedureColumns[c]);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setStyleSheet("QTableWidget { background: #008080; color: white; gridline-color: #006060; }"
                        "QTableWidget::item:selected { background: #004040; color: yellow; }"
                        "QTableWidget:disabled { color: #c0e0e0; }");
    grid->installEventFilter(this);

    QTableWidget* schedule = m_ui->scheduleTableWidget;
    schedule->horizontalHeader()->hide();
    schedule->verticalHeader()->hide();
    schedule->verticalHeader()->setDefaultSectionSize(19);
    schedule->setColumnWidth(0, kScheduleTitleWidth);
    // The day columns share whatever width the grid gets: with the fonts of a real display the
    // grid's width at creation is no measure.
    schedule->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    for (int c = 1; c < kScheduleGridColumns; ++c)
        schedule->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    schedule->setStyleSheet("QTableWidget { background: white; color: black; gridline-color: #c0c0c0; }");
    Paint(m_ui->scheduleFrame, Qt::white, Qt::black);
    Paint(m_ui->noScheduleLabel, Qt::white, Qt::black);

    m_ui->commentPlainTextEdit->installEventFilter(this);
    // A text edit gets its mouse events through its viewport and its keys directly, so eventFilter
    // has to watch both to see the double click and the typing.
    m_ui->commentPlainTextEdit->viewport()->installEventFilter(this);
    m_ui->commentPlainTextEdit->setStyleSheet("QPlainTextEdit { background: white; color: black; }");

    // The menus come first: BuildSidePages hands the manual Exit action to the lists, and
    // BuildManualTabs connects the Create action and inserts the create tab's actions before Exit.
    BuildMenus();
    BuildSidePages(login, printing);
    BuildManualTabs(login, config, printing);
    m_autoTimer->setObjectName("alarmPollTimer");
    // No interval is set here: Render starts this timer with the session's interval and stops it
    // when polling ends or the screen is not visible.
    connect(m_autoTimer, &QTimer::timeout, this, [this] {
        m_session.PollTick();
        Render();
    });
    m_soundTimer->setInterval(kSoundReplayMs);
    connect(m_soundTimer, &QTimer::timeout, this, &TGestionAlarme::SoundTick);
    m_blinkTimer->setInterval(kClientBlinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, &TGestionAlarme::BlinkTick);
    // Runs for as long as the screen exists; BlinkTick returns at once when there is nothing to
    // blink or to put back.
    m_blinkTimer->start();
    connect(m_ackBox, &QDialog::finished, this, &TGestionAlarme::AcknowledgementClosed);
    m_boxKeyTimer->setObjectName("boxKeyRetryTimer");
    m_boxKeyTimer->setInterval(kBoxKeyRetryMs);
    // The retry only changes the session's wait state; the Render after it closes the box if the
    // wait is over, or refreshes its text if not.
    connect(m_boxKeyTimer, &QTimer::timeout, this, [this] {
        m_session.boxes().RetryBoxKey();
        Render();
    });
    // Closed while the session still waits: the operator gave up (Cancel, Esc).
    connect(m_boxWaitBox, &QDialog::finished, this, [this] {
        if (!m_session.boxes().boxKeyWait().waiting)
            return;
        m_session.boxes().CancelBoxKeyWait();
        Render();
    });

    // The link opener and the screen's identity are set before Create, so the session has both
    // from its start. The texts and the first drawing follow, since they read what Create has left
    // in the state.
    m_session.SetLinkOpener(m_desktopLinks.get());
    // The cast picks the ModulePage part of this object, whose address can differ from that of its
    // QWidget part. Code that compares the screen must use the same part.
    m_session.SetScreen(static_cast<const ModulePage*>(this));
    m_session.Create();
    InitLangue();
    Render();
}

// Takes things down against the direction of their dependencies: the write job, the viewer's
// callback, the two tabs that hold a reference to the manual logic, then the notices. The tabs are
// deleted by hand because, left to the widget tree, they would outlive the members they refer to.
TGestionAlarme::~TGestionAlarme() {
    // A write still running ends before the session it reports to.
    delete m_work;
    m_work = nullptr;
    // The handler captures this screen, while the viewer may live on, so it is cleared here. The
    // widget pointer becomes null when the widget is destroyed and serves as the test that the
    // viewer is still there.
    if (m_accountView && m_accountViewWidget)
        m_accountView->SetClosedHandler({});
    // The tabs and their signals go before the logic they call.
    disconnect(m_ui->pageManuelTabWidget, nullptr, this, nullptr);
    delete m_createTab;
    delete m_inactiveTab;
    if (m_notices)
        m_notices->Stop();
}

// Viewer and page belong together: if either is null, both are dropped and the session is told
// that there is no viewer. The old viewer's handler is cleared before the new one is stored, so a
// replaced viewer no longer calls this screen.
void TGestionAlarme::SetAccountView(AccountViewer* view, ModulePage* page) {
    if (m_accountView && m_accountViewWidget)
        m_accountView->SetClosedHandler({});
    m_accountView = page ? view : nullptr;
    m_accountViewPage = view ? page : nullptr;
    m_accountViewWidget = m_accountViewPage ? m_accountViewPage->FrontWidget() : nullptr;
    if (m_accountView)
        m_accountView->SetClosedHandler([this] { AccountViewClosed(); });
    m_session.SetAccountViewer(m_accountView);
}

// isHidden asks about the viewer itself and not about its parents, so the viewer still counts as
// shown while the window around it is hidden. That lets hideEvent find it and close it.
bool TGestionAlarme::accountViewShown() const {
    return m_accountView && m_accountViewWidget && !m_accountViewWidget->isHidden();
}

// Reached through the session's hook for the event's account and directly from
// ManualAccountDisplay. The menu is handed over here at once, without a full Render.
void TGestionAlarme::AccountViewShown() {
    QWidget* const view = m_accountViewWidget;
    if (!view)
        return;
    // In this screen's place, in front of it (a widget taken into another parent is hidden).
    if (QWidget* place = parentWidget(); place && view->parentWidget() != place) {
        view->setParent(place);
        view->show();
    }
    // geometry() is in the coordinates of the parent, so it fits the viewer once both have the
    // same parent.
    view->setGeometry(geometry());
    view->raise();
    view->setFocus();
    HoldMenu(m_accountViewPage->PopupMenu());
}

// Render gives the menu back to the page below. The focus needs its own call, because Render moves
// it only on a new request from the session or on a return to the manual page.
void TGestionAlarme::AccountViewClosed() {
    Render();
    ApplyFocus();
}

bool TGestionAlarme::reportShown() const {
    return m_reportCover && m_reportCover->covering();
}

// Without a viewer from the options nothing is shown and nothing is reported; a failure to show
// the file reaches the operator as a message.
void TGestionAlarme::ShowReport(const std::string& path) {
    reports::TKvEditor* viewer = m_options.reportViewer ? m_options.reportViewer() : nullptr;
    if (!viewer)
        return;
    if (const Status s = m_reportCover->Show(viewer, path, 11, false /*bold*/); !s.ok())
        platform::CurrentServices().prompter->Show(s.message());
}

// Called when the cover opens as well as when it closes. The focus goes back to the screen only in
// the second case, or it would be taken from the report.
void TGestionAlarme::ReportCoverChanged() {
    Render();
    if (!reportShown())
        ApplyFocus();
}

// Null puts the desktop's opener back, so the session keeps an opener in either case.
void TGestionAlarme::SetLinkOpener(LinkOpener* opener) {
    m_session.SetLinkOpener(opener ? opener : m_desktopLinks.get());
}

void TGestionAlarme::Shutdown() {
    if (accountViewShown())
        m_accountView->CloseViewer();
    // Hiding a dialog emits no `finished`, so AcknowledgementClosed does not run and the session
    // does not take the event as acknowledged. That is why the sound is stopped separately on the
    // next line.
    m_ackBox->hide();
    StopSound();
    // A write under way ends first (its wait given up): it owns the event until then.
    m_session.BeginEnd();
    m_work->EndNow();
    // Comes last, after EndNow, because a running write still holds the event; only then can it go
    // back to the stack.
    m_session.ReturnEventToStack();
}

QColor TGestionAlarme::Colour() const {
    return BackgroundColour();
}

// Makes an action owned by the screen. A null slot leaves it without a command, for the caller to
// connect later.
QAction* TGestionAlarme::MakeAction(const char* name, const QKeySequence& key, void (TGestionAlarme::*slot)()) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    a->setShortcut(key);
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    return a;
}

// The two menus share F1, F4, F10 and Esc with different commands. This works because the screen
// holds one menu at a time, the one chosen in Render.
void TGestionAlarme::BuildMenus() {
    m_popAuto->setObjectName("popAutoMenu");
    m_popManuel->setObjectName("popManuelMenu");
    m_saveAction = MakeAction("saveAction", Qt::Key_F1, &TGestionAlarme::SaveCommand);
    m_pendingAction = MakeAction("pendingAction", Qt::Key_F2, &TGestionAlarme::PendingCommand);
    m_picturesAction = MakeAction("picturesAction", Qt::Key_F3, &TGestionAlarme::PicturesCommand);
    m_accountDisplayAction = MakeAction("accountDisplayAction", Qt::Key_F4, &TGestionAlarme::AccountDisplayCommand);
    m_commentsAction = MakeAction("commentsAction", Qt::Key_F5, &TGestionAlarme::CommentsCommand);
    m_delayFollowUpAction = MakeAction("delayFollowUpAction", Qt::Key_F6, nullptr);
    m_procedureAction = MakeAction("procedureAction", Qt::Key_F7, &TGestionAlarme::ProcedureCommand);
    m_schedulesAction = MakeAction("schedulesAction", Qt::Key_F8, &TGestionAlarme::SchedulesCommand);
    m_eventsAction = MakeAction("eventsAction", Qt::Key_F9, &TGestionAlarme::EventsCommand);
    m_memoAction = MakeAction("memoAction", Qt::Key_F10, &TGestionAlarme::MemoCommand);
    m_workOrderAction =
        MakeAction("workOrderAction", QKeySequence(Qt::CTRL | Qt::Key_S), &TGestionAlarme::WorkOrderCommand);
    m_workOrderPendingAction =
        MakeAction("workOrderPendingAction", QKeySequence(), &TGestionAlarme::WorkOrderPendingCommand);
    m_autoExitAction = MakeAction("autoExitAction", Qt::Key_Escape, &TGestionAlarme::AutoExitCommand);
    m_ctrlTabAction =
        MakeAction("ctrlTabAction", QKeySequence(Qt::CTRL | Qt::Key_Tab), &TGestionAlarme::CtrlTabCommand);
    // On the screen itself, whichever menu it holds, before a tab widget takes the key for itself.
    m_ctrlTabAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut's context is measured from the widget the action is added to. This action is in
    // neither menu, so without this line the key would do nothing.
    addAction(m_ctrlTabAction);
    m_popAuto->addActions({m_saveAction, m_pendingAction, m_picturesAction, m_accountDisplayAction, m_commentsAction,
                           m_delayFollowUpAction, m_procedureAction, m_schedulesAction, m_eventsAction, m_memoAction,
                           m_workOrderAction, m_workOrderPendingAction});
    m_popAuto->addSeparator();
    m_popAuto->addAction(m_autoExitAction);

    m_createAction = MakeAction("createAction", Qt::Key_F1, nullptr);
    m_manualAccountAction = MakeAction("manualAccountAction", Qt::Key_F4, nullptr);
    m_manualMemoAction = MakeAction("manualMemoAction", Qt::Key_F10, nullptr);
    m_manualExitAction = MakeAction("manualExitAction", Qt::Key_Escape, &TGestionAlarme::ManualExitCommand);
    m_popManuel->addActions({m_createAction, m_manualAccountAction, m_manualMemoAction});
    m_popManuel->addSeparator();
    m_popManuel->addAction(m_manualExitAction);
    // Commands of the pages still to come stay disabled, with the main window's tip.
    m_manualAccountAction->setEnabled(false);
    // These actions got no slot from MakeAction and are connected here. Create is connected in
    // BuildManualTabs, because the tab that carries it out does not exist yet.
    connect(m_manualAccountAction, &QAction::triggered, this, &TGestionAlarme::ManualAccountDisplay);
    connect(m_delayFollowUpAction, &QAction::triggered, this, &TGestionAlarme::DelayFollowUpCommand);
    connect(m_manualMemoAction, &QAction::triggered, this, &TGestionAlarme::ManualMemoCommand);
    m_popAuto->setToolTipsVisible(true);
    m_popManuel->setToolTipsVisible(true);
}

void TGestionAlarme::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        InitLangue();
    QWidget::changeEvent(event);
}

void TGestionAlarme::InitLangue() {
    // Kept in a local for the whole call, because `t` and the text views taken from it refer into
    // this table.
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    QTabWidget* pages = m_ui->pageAlarmeTabWidget;
    // The tabs are found by their page and not by a fixed number, so reordering them in the form
    // does not mix up their texts.
    pages->setTabText(pages->indexOf(m_ui->manualTab), StationText(t.TxtManualAlarmGeneration.view()));
    pages->setTabText(pages->indexOf(m_ui->autoTab), StationText(t.TxtAutomaticGeneration.view()));
    QTabWidget* manual = m_ui->pageManuelTabWidget;
    const std::array<std::pair<QWidget*, std::string>, 7> tabs = {{
        {m_ui->createTab, t.TxtCreate.str()},
        {m_ui->selectiveTab, t.TxtPickUp.str()},
        {m_ui->pendingTab, t.TxtPending.str()},
        {m_ui->workOrderTab, t.TxtWorkOrder.str()},
        {m_ui->followUpTab, t.TxtTakeFollowUp.str()},
        {m_ui->inactiveTab, t.TxtInactiveAccountCode.str()},
        {m_ui->armedTab, t.TxtSystemsArmedDisarmed.str()},
    }};
    for (const auto& [tab, text] : tabs)
        manual->setTabText(manual->indexOf(tab), StationText(text));

    m_saveAction->setText(StationText(t.TxtSave.view()));
    m_pendingAction->setText(StationText(t.TxtPending.view()));
    m_picturesAction->setText(StationText(t.TxtPictures2.view()));
    m_accountDisplayAction->setText(StationText(t.TxtAccountDisplay.view()));
    // Two texts joined by one backslash, A\B for the texts A and B; the same string serves as the
    // tip of the comment box below.
    const QString comments = StationText(t.TxtComments.str() + "\\" + t.TxtPassword3.str());
    m_commentsAction->setText(comments);
    m_delayFollowUpAction->setText(StationText(t.TxtDelayFollowUp.view()));
    m_procedureAction->setText(StationText(t.TxtPriorityActionDisplay.view()));
    m_schedulesAction->setText(StationText(t.TxtSchedules.view()));
    m_eventsAction->setText(StationText(t.TxtEvents.view()));
    m_memoAction->setText(StationText(t.TxtMemo3.view()));
    m_workOrderAction->setText(StationText(t.TxtWorkOrder2.view()));
    m_workOrderPendingAction->setText(StationText(t.TxtPending.str() + " " + t.TxtWorkOrder.str()));
    m_autoExitAction->setText(StationText(t.TxtExit.view()));
    m_createAction->setText(StationText(t.TxtCreate.view()));
    m_manualAccountAction->setText(StationText(t.TxtAccountDisplay.view()));
    m_manualMemoAction->setText(StationText(t.TxtMemo3.view()));
    m_manualExitAction->setText(StationText(t.TxtExit.view()));
    const QString notBuilt = QString::fromUtf8(kNotBuiltTip);
    // Finds the placeholders by the end of their object name, so the label of a further page needs
    // only a name ending in NotBuiltLabel to get this text.
    for (QLabel* l : findChildren<QLabel*>(QRegularExpression("NotBuiltLabel$")))
        l->setText(notBuilt);

    m_ui->clientListWidget->setToolTip(StationText(t.TxtAccountInformation.view()));
    m_ui->installerListWidget->setToolTip(StationText(t.TxtInstallation.view()));
    m_ui->procedureTableWidget->setToolTip(StationText(t.TxtDoubleClickToDial.view()));
    m_ui->commentPlainTextEdit->setToolTip(comments);
    m_ui->noScheduleLabel->setText(StationText(t.TxtWorkScheduleUnavailableFor.view()));
    m_ui->rowPassWordLabel->setText(StationText(t.TxtPassword3.view()));
    m_ui->passWordLabel->setText(StationText(t.TxtPassword3.view()));
    m_ui->rowCommentLabel->setText(StationText(t.TxtComments.view()));
    m_ui->rowPassWordOkButton->setText(StationText(t.TxtOk.view()));
    m_ui->passWordOkButton->setText(StationText(t.TxtOk.view()));
    // From here on the box, the panels and the lists must exist, which is why the constructor
    // calls InitLangue only after the Build methods.
    m_ackBox->InitLangue();
    m_notePanel->InitLangue();
    m_delayPanel->InitLangue();
    m_lists->InitLangue();
}

void TGestionAlarme::BuildManualTabs(const Session& login,
                                     std::function<std::shared_ptr<const TCompanyConfig>()> config,
                                     const TPrinting& printing) {
    m_notices = std::make_unique<AlarmNotices>();
    ManualAlarm::Hooks hooks;
    hooks.open = [this](const TCreatedEvent& created) { m_session.OpenCreatedEvent(created); };
    // Reads the port at each call and not once, so a changed setting counts at the next use.
    // `printing` is held by reference and must outlive the manual logic.
    hooks.smsPort = [&printing] { return printing.settings.SmsModemPort.str(); };
    hooks.runWrite = [this](std::string what, std::function<std::function<void()>()> write) {
        return RunWrite(std::move(what), std::move(write));
    };
    m_manual = std::make_unique<ManualAlarm>(login, std::move(config), printing, *m_notices, hooks);
    TManualCreateTab::Hooks tabHooks;
    tabHooks.showAutoPage = [this] {
        m_session.ShowAutoPage();
        Render();
    };
    tabHooks.changed = [this] { Render(); };
    tabHooks.accountDisplay = [this] { ManualAccountDisplay(); };
    // Asked anew each time, since the viewer is set by SetAccountView after construction and its
    // widget may also go away.
    tabHooks.viewerInstalled = [this] { return !m_accountViewWidget.isNull(); };
    tabHooks.memo = [this] { ManualMemoCommand(); };
    m_createTab = new TManualCreateTab(*m_manual, tabHooks, m_ui->createTab);
    m_createTab->setObjectName("manualCreateTab");
    m_ui->createNotBuiltLabel->hide();
    m_inactiveTab = new TInactiveListTab(
        *m_manual, [this] { Render(); }, m_ui->inactiveTab);
    m_inactiveTab->setObjectName("inactiveListTab");
    auto* inactiveLayout = new QVBoxLayout(m_ui->inactiveTab);
    inactiveLayout->setContentsMargins(0, 0, 0, 0);
    inactiveLayout->addWidget(m_inactiveTab);
    m_ui->inactiveNotBuiltLabel->hide();
    connect(m_createAction, &QAction::triggered, m_createTab, &TManualCreateTab::Create);
    // Puts the create tab's actions ahead of the separator before Exit. The menu holds Create,
    // Account, Memo, a separator and Exit, so Exit has index 4 and the actions go in before index
    // 3, right after Memo. If Exit came first, they would go directly before it.
    const QList<QAction*> manual = m_popManuel->actions();
    const qsizetype exit = manual.indexOf(m_manualExitAction);
    m_popManuel->insertActions(exit > 0 ? manual[exit - 1] : m_manualExitAction, m_createTab->MenuActions());
    // A tab switch that happens while Render runs is not taken for the operator's choice.
    connect(m_ui->pageManuelTabWidget, &QTabWidget::currentChanged, this, [this] {
        if (!m_rendering)
            ManualTabShown();
    });
}

// The reference points into the manual logic or into the session's state, so a caller should use
// it at once and not keep it over a change of account. With an event on the screen the session's
// account wins, whatever the create tab found.
const TClientRecord& TGestionAlarme::NoteClient() const {
    // On the manual page, the account the create tab found; else the session's.
    if (m_manual && m_manual->accountFound() && !m_session.state().eventOnScreen &&
        m_session.state().page == TAlarmPage::Manual)
        return m_manual->client();
    return *m_session.state().client;
}

// Goes to the viewer directly, not through the session, because the account comes from the create
// tab. It does nothing while an event is on the screen, where the account display belongs to that
// event.
void TGestionAlarme::ManualAccountDisplay() {
    // The account found on the create tab, in the viewer over the screen.
    if (!m_manual || !m_manual->accountDisplayEnabled() || !m_accountView || !m_accountViewWidget ||
        m_session.state().eventOnScreen)
        return;
    m_accountView->ShowAccount(m_manual->client(), -1);
    AccountViewShown();
}

// The session's hook for a freshly prepared manual page. The session exists before the manual
// logic does, so a call that comes too early is dropped here.
void TGestionAlarme::ManualPagePrepared() {
    if (!m_manual)
        return;
    m_manual->Prepare();
    m_createTab->Render();
    ManualTabShown();
}

// Handles only the create and inactive tabs: their number is passed to the session, then the first
// gets the focus in its search and the second reads its list again. For another tab this method
// changes nothing.
void TGestionAlarme::ManualTabShown() {
    if (!m_manual)
        return;
    // The tab shown last, as the boxes read it (0 create, 5 inactive list).
    QWidget* tab = m_ui->pageManuelTabWidget->currentWidget();
    if (tab == m_ui->createTab) {
        m_session.SetManualTab(0);
        m_createTab->FocusSearch();
    } else if (tab == m_ui->inactiveTab) {
        m_session.SetManualTab(5);
        m_inactiveTab->Refresh();
    }
}

void TGestionAlarme::Opened() {
    InitLangue();
    // The manual page on the tab of the opening: the top panel's Traffic and Pending links ask for
    // the selective list and the pending box, the alarm command for the create tab.
    QWidget* tab = m_openingTag == 1 ? m_ui->selectiveTab : m_openingTag == 2 ? m_ui->pendingTab : m_ui->createTab;
    // A tab that is hidden at the moment cannot be opened, so the create tab takes its place.
    if (!m_ui->pageManuelTabWidget->isTabVisible(m_ui->pageManuelTabWidget->indexOf(tab)))
        tab = m_ui->createTab;
    // The tag counts for one opening; left standing, it would send the next one to the same tab.
    m_openingTag = 0;
    {
        // The switch is kept silent so that ManualTabShown does not run before PrepareScreen; it
        // is called by hand just after.
        const QSignalBlocker block(m_ui->pageManuelTabWidget);
        m_ui->pageManuelTabWidget->setCurrentWidget(tab);
    }
    m_session.PrepareScreen();
    ManualTabShown();
    m_manualPageShown = false; // Render reads the list shown
    Render();
    // Comes after Render, which settles the tabs that are visible and so what can take the focus.
    FocusManualTab();
}

void TGestionAlarme::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Needed on each showing, because the poll timer was stopped when the screen was hidden and
    // Render starts it again only for a visible screen.
    Render();
    // A focus given while the screen was hidden does not hold.
    if (!event->spontaneous() && m_session.state().page == TAlarmPage::Manual)
        FocusManualTab();
}

void TGestionAlarme::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stopped for a minimised window too; showEvent reaches Render, which starts it again if the
    // session still polls.
    m_autoTimer->stop();
    // The viewer goes with the screen it covers (not when the window is only minimised).
    if (!event->spontaneous() && accountViewShown())
        m_accountView->CloseViewer();
    if (!event->spontaneous() && m_reportCover)
        m_reportCover->Close();
}

// --- Drawing ---

void TGestionAlarme::Render() {
    // Marks the signals raised by this redraw as not coming from the operator; the handlers of the
    // tabs, the grid and the comment look at it. It is cleared on the last line, so a return added
    // in between would leave those handlers deaf.
    m_rendering = true;
    const AlarmSession& s = m_session;
    QTabWidget* pages = m_ui->pageAlarmeTabWidget;
    {
        const QSignalBlocker block(pages);
        const int manual = pages->indexOf(m_ui->manualTab);
        const int automatic = pages->indexOf(m_ui->autoTab);
        // Visibility is set before the current page: hiding the current tab makes Qt pick another
        // one, and setCurrentIndex then has the last word.
        pages->setTabVisible(manual, s.state().manualTabShown());
        pages->setTabVisible(automatic, s.state().autoTabAllowed);
        pages->setCurrentIndex(s.state().page == TAlarmPage::Auto ? automatic : manual);
    }
    m_lists->ShowWaitingLists(s.state().autoTabAllowed);
    if (s.state().pollRunning && isVisible()) {
        // Starting a running timer begins its interval again. Since Render is called often, the
        // timer is touched only when it is idle or its interval has changed; otherwise frequent
        // redraws could put the poll off without end.
        if (!m_autoTimer->isActive() || m_autoTimer->interval() != s.state().pollIntervalMs)
            m_autoTimer->start(s.state().pollIntervalMs);
    } else {
        m_autoTimer->stop();
    }

    // The lists and grids are refilled only when the session reports a new generation, so an
    // ordinary redraw leaves the scroll position and selection alone. The delay panel is reset
    // with them, so that entries for the previous event do not stay.
    if (m_generation != s.state().generation) {
        m_generation = s.state().generation;
        m_delayPanel->Reset();
        FillEvent();
    }
    const bool shown = s.state().eventOnScreen;
    // The event being written takes nothing more (keys, clicks, typing) until its write has ended.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->commentPlainTextEdit, m_ui->rowEntryFrame,
                                                      m_ui->passWordFrame, m_ui->delayFrame})
        w->setEnabled(!s.writing());
    m_ui->alarmAutoHideFrame->setVisible(!shown);
    // The cover takes its tab's room, whatever room the tab was given.
    m_ui->alarmAutoHideFrame->setGeometry(m_ui->alarmAutoHideFrame->parentWidget()->rect());
    m_ui->alarmAutoHideFrame->raise();
    // The client and installer lists take turns: clientBoxShown decides which one is visible, and
    // a click on either switches to the other.
    m_ui->clientListWidget->setVisible(shown && s.state().clientBoxShown);
    m_ui->installerListWidget->setVisible(shown && !s.state().clientBoxShown);
    m_ui->eventListWidget->setVisible(shown);
    m_ui->noteListWidget->setVisible(shown && s.state().notes.shown);
    RenderStrip();

    QTableWidget* grid = m_ui->procedureTableWidget;
    grid->setVisible(shown);
    grid->setEnabled(s.state().gridEnabled && !s.writing());
    // The row is set only if the grid has it and it is not current already. The blocker keeps the
    // change from coming back to the session as a selection.
    if (shown && s.state().currentRow < grid->rowCount() && grid->currentRow() != s.state().currentRow) {
        const QSignalBlocker block(grid);
        grid->setCurrentCell(s.state().currentRow, 0);
    }

    // Without an event the panel counts as None, so the four panels below are hidden even if the
    // state still names one.
    const TEventPanel panel = shown ? s.state().panel : TEventPanel::None;
    m_ui->commentPlainTextEdit->setVisible(panel == TEventPanel::Comment);
    m_ui->rowEntryFrame->setVisible(panel == TEventPanel::Row);
    m_ui->scheduleFrame->setVisible(panel == TEventPanel::Schedule);
    m_ui->delayFrame->setVisible(panel == TEventPanel::Delay);
    // The pass-word panel goes with the comment: over the delay or schedule panel it would hide their
    // buttons.
    const bool passWordShown = panel == TEventPanel::Comment && s.state().passWordPanelShown;
    m_ui->passWordFrame->setVisible(passWordShown);
    m_ui->passWordFrame->raise();
    // The comment's lines end before the pass-word panel that covers its right side.
    const int covered =
        passWordShown ? m_ui->commentPlainTextEdit->width() - m_ui->passWordFrame->x() + m_ui->commentPlainTextEdit->x()
                      : 0;
    // The style sheet is set only when the padding changes, because each new sheet makes Qt style
    // the widget again.
    if (const int padding = std::max(0, covered); padding != m_commentPadding) {
        m_commentPadding = padding;
        m_ui->commentPlainTextEdit->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: white; color: black; padding-right: %1px; }").arg(padding));
    }
    // The text is replaced only for a new version from the session. Writing it back at each redraw
    // would throw the cursor to the end while the operator types in the middle. The blocker keeps
    // the replacement from being reported as typing.
    if (m_commentVersion != s.state().commentVersion) {
        m_commentVersion = s.state().commentVersion;
        const QSignalBlocker block(m_ui->commentPlainTextEdit);
        m_ui->commentPlainTextEdit->setPlainText(StationText(s.state().commentText));
        m_ui->commentPlainTextEdit->moveCursor(QTextCursor::End);
    }
    RenderRowPanel();
    RenderCommands();
    m_manualAccountAction->setEnabled(m_manual && m_manual->accountDisplayEnabled() && m_accountViewWidget);
    m_manualMemoAction->setEnabled(m_manual && m_manual->memoEnabled());
    // The menu follows what lies in front: the report first, then the account viewer, then the
    // page itself.
    if (reportShown())
        HoldMenu(m_reportCover->menu());
    else if (accountViewShown())
        HoldMenu(m_accountViewPage->PopupMenu());
    else
        HoldMenu(s.state().page == TAlarmPage::Auto ? m_popAuto : ManualPageMenu());
    // Back on the manual page: its list is read again (an event just parked is in its box).
    const bool manualShown = s.state().page == TAlarmPage::Manual;
    const bool cameBack = manualShown && !m_manualPageShown;
    // Stored before the lists are refreshed, so that if the refresh calls back into Render, the
    // return to the page is not found a second time.
    m_manualPageShown = manualShown;
    if (cameBack)
        m_lists->Refresh();
    // The session marks a new focus request by a new serial. Without the comparison each redraw
    // would pull the focus back from a field the operator has since moved to. A request goes
    // before the default focus of a return to the manual page.
    if (m_focusSerial != s.state().focusSerial) {
        m_focusSerial = s.state().focusSerial;
        ApplyFocus();
    } else if (cameBack) {
        FocusManualTab();
    }
    RenderBoxKeyWait();
    m_rendering = false;
}

void TGestionAlarme::RenderBoxKeyWait() {
    const TBoxKeyWait& wait = m_session.boxes().boxKeyWait();
    if (!wait.waiting) {
        // The wait has ended. done() emits `finished`, but the handler set in the constructor sees
        // that nothing waits any more and returns, so closing the box here does not count as the
        // operator giving up.
        m_boxKeyTimer->stop();
        if (m_boxWaitBox->isVisible())
            m_boxWaitBox->done(QDialog::Accepted);
        return;
    }
    m_boxWaitBox->SetText(wait.text);
    if (!m_boxWaitBox->isVisible()) {
        // The text can change the box's size, so it is fitted first and then centred on the
        // window.
        m_boxWaitBox->adjustSize();
        if (QWidget* top = window(); top && top != this)
            m_boxWaitBox->move(top->geometry().center() - m_boxWaitBox->rect().center());
        m_boxWaitBox->open();
    }
    // The retry timer's own tick ends in Render and so comes through here; a running timer is left
    // alone to keep its pace.
    if (!m_boxKeyTimer->isActive())
        m_boxKeyTimer->start();
}

void TGestionAlarme::FillEvent() {
    const AlarmSession& s = m_session;
    FillList(m_ui->clientListWidget, s.state().clientLines);
    FillList(m_ui->installerListWidget, s.state().installerLines);
    FillList(m_ui->noteListWidget, s.state().notes.lines);
    m_ui->eventListWidget->clear();
    if (s.state().eventOnScreen) {
        m_ui->eventListWidget->addItem(StationText(s.state().eventLine));
        const TEventColour colour = s.state().eventColour();
        m_ui->eventListWidget->setStyleSheet(
            ListStyle(EventBackground(colour), EventTextIsWhite(colour) ? Qt::white : Qt::black));
    }
    // A new event starts with the client box blue. The flag is reset with the colour, so BlinkTick
    // does not continue from the red half of the previous event's blink.
    m_ui->clientListWidget->setStyleSheet(ListStyle(kClientBlue, Qt::white));
    m_blinkRed = false;

    QTableWidget* grid = m_ui->procedureTableWidget;
    const QSignalBlocker block(grid);
    const auto& rows = s.state().procedure.rows;
    grid->clearContents();
    // Without an event the grid gets no rows, even if the state still holds those of a procedure.
    grid->setRowCount(s.state().eventOnScreen ? static_cast<int>(rows.size()) : 0);
    for (int r = 0; r < grid->rowCount(); ++r) {
        const TProcedureRow& row = rows[static_cast<size_t>(r)];
        int c = 0;
        // The order of the three texts is the order of the columns. The grid takes ownership of
        // the items and deletes them when they are cleared or replaced.
        for (const std::string* cell : {&row.label, &row.title, &row.number})
            grid->setItem(r, c++, new QTableWidgetItem(StationText(*cell)));
    }

    const TScheduleGrid& schedule = s.state().scheduleGrid;
    QTableWidget* days = m_ui->scheduleTableWidget;
    for (int r = 0; r < kScheduleGridRows; ++r)
        for (int c = 0; c < kScheduleGridColumns; ++c) {
            auto* item =
                new QTableWidgetItem(StationText(schedule.cells[static_cast<size_t>(r)][static_cast<size_t>(c)]));
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            // The first row and the first column hold the headings of the schedule and are set in
            // bold.
            if (r == 0 || c == 0) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            days->setItem(r, c, item);
        }
    // The grid and the label take turns: the label is shown when the schedule is not active.
    days->setVisible(schedule.active);
    m_ui->noScheduleLabel->setVisible(!schedule.active);
}

void TGestionAlarme::RenderStrip() {
    const TPartitionStrip& strip = m_session.state().strip;
    m_ui->priorityStripFrame->setVisible(m_session.state().eventOnScreen && strip.shown);
    // A hidden strip is not recoloured; it keeps its old colours until it is shown again.
    if (!strip.shown)
        return;
    for (int p = 0; p < kArmedPartitionCount; ++p) {
        // The labels are found by name, counted from 0: stripPartition0Label, stripPartition1Label
        // and so on up to kArmedPartitionCount - 1. A number without a label in the form is passed
        // over.
        auto* label = findChild<QLabel*>(QStringLiteral("stripPartition%1Label").arg(p));
        if (!label)
            continue;
        const TStripColour c = strip.colours[static_cast<size_t>(p)];
        Paint(label,
              c == TStripColour::Red     ? kBlinkRed
              : c == TStripColour::Green ? kStripGreen
                                         : QColor(Qt::white),
              c == TStripColour::White ? Qt::black : Qt::white);
    }
    const auto texts = CurrentLangue();
    QLabel* state = m_ui->stripStateLabel;
    switch (strip.label) {
    case TStripLabel::Open:
        state->setText(StationText(texts->TxtOpen.view()));
        Paint(state, kStripGreen, Qt::white);
        break;
    case TStripLabel::Close:
        state->setText(StationText(texts->TxtClose.view()));
        Paint(state, kBlinkRed, Qt::white);
        break;
    case TStripLabel::Partition:
        state->setText(StationText(texts->TxtPartition.view()));
        Paint(state, Qt::white, Qt::black);
        break;
    }
}

void TGestionAlarme::RenderRowPanel() {
    const TRowPanel& row = m_session.state().rowPanel;
    const auto texts = CurrentLangue();
    // With saveRow set, the panel serves to save the row: the button reads Save and the pass-word
    // field and its button are closed. Otherwise the button reads OK and the pass word can be
    // typed.
    m_ui->rowCommentOkButton->setText(StationText(row.saveRow ? texts->TxtSave.view() : texts->TxtOk.view()));
    m_ui->rowCommentOkButton->setEnabled(row.okEnabled);
    m_ui->rowPassWordLineEdit->setEnabled(!row.saveRow);
    m_ui->rowPassWordOkButton->setEnabled(!row.saveRow);
    const QString passWord = StationText(row.passWord);
    // Setting a text moves the cursor to its end, and typing in the comment field redraws after
    // each key. The comparison here and below leaves the field alone while it already shows the
    // session's text. setText does not emit `textEdited`, so a change made here does not go back
    // to the session.
    if (m_ui->rowPassWordLineEdit->text() != passWord)
        m_ui->rowPassWordLineEdit->setText(passWord);
    const QString comment = StationText(row.comment);
    if (m_ui->rowCommentLineEdit->text() != comment)
        m_ui->rowCommentLineEdit->setText(comment);
}

// The state decides each command and a running write closes them all. Both pending commands follow
// the same flag, since both park the event and differ only in the box.
void TGestionAlarme::RenderCommands() {
    const TAutoCommands& c = m_session.state().commands;
    const std::pair<QAction*, bool> states[] = {
        {m_saveAction, c.save},
        {m_pendingAction, c.pending},
        {m_picturesAction, c.pictures},
        {m_accountDisplayAction, c.accountDisplay},
        {m_commentsAction, c.comments},
        {m_procedureAction, c.procedure},
        {m_schedulesAction, c.schedules},
        {m_eventsAction, c.events},
        {m_memoAction, c.memo},
        {m_workOrderAction, c.workOrder},
        {m_workOrderPendingAction, c.pending},
    };
    // While a write runs the event stays as it is: nothing more is done to it.
    const bool writing = m_session.writing();
    for (const auto& [action, on] : states)
        action->setEnabled(on && !writing);
    m_autoExitAction->setEnabled(!writing);
    // This command has no flag of its own among the others: it needs an event on the screen, is
    // closed while the row panel is open, and waits until a follow-up already waiting is done.
    m_delayFollowUpAction->setEnabled(!writing && m_session.state().eventOnScreen &&
                                      m_session.state().panel != TEventPanel::Row &&
                                      !m_session.delays().FollowUpWaiting());
}

// Carries out the session's last focus request; Keep leaves the focus where it is. In each case
// KeepFocus then records the place reached.
void TGestionAlarme::ApplyFocus() {
    switch (m_session.state().focus) {
    case TAlarmFocus::Keep:
        break;
    case TAlarmFocus::Grid:
        m_ui->procedureTableWidget->setFocus();
        break;
    case TAlarmFocus::RowPassWord:
        m_ui->rowPassWordLineEdit->setFocus();
        break;
    case TAlarmFocus::RowComment:
        m_ui->rowCommentLineEdit->setFocus();
        break;
    case TAlarmFocus::Comment:
        m_ui->commentPlainTextEdit->setFocus();
        break;
    case TAlarmFocus::ManualPage:
        FocusManualTab();
        break;
    }
    KeepFocus();
}

// Only a widget inside this screen is recorded. With the focus elsewhere, as in the viewer or the
// report, the former place stays recorded.
void TGestionAlarme::KeepFocus() {
    // The main window gives the screen the focus when it comes to the front: it goes on to where the
    // screen last put it.
    if (QWidget* f = window()->focusWidget(); f && f != this && isAncestorOf(f))
        setFocusProxy(f);
}

// Outside the create tab the focus goes to the first list or table that is enabled and not hidden
// within its tab, or to the tab widget itself if there is none. isVisibleTo asks relative to the
// tab, so the choice also works while the screen as a whole is not yet visible.
void TGestionAlarme::FocusManualTab() {
    QWidget* tab = m_ui->pageManuelTabWidget->currentWidget();
    if (tab == m_ui->createTab) {
        m_createTab->FocusSearch();
        KeepFocus();
        return;
    }
    QWidget* target = m_ui->pageManuelTabWidget;
    for (QAbstractItemView* view : tab ? tab->findChildren<QAbstractItemView*>() : QList<QAbstractItemView*>()) {
        if (view->isVisibleTo(tab) && view->isEnabled()) {
            target = view;
            break;
        }
    }
    target->setFocus();
    KeepFocus();
}

// Moves the focus between the two rows of tabs. From a list on the manual page the first press
// goes to the inner row, the next to the outer and the one after back to the inner. Where the
// inner row is not visible, the outer one takes the focus and further presses change nothing.
void TGestionAlarme::CtrlTabCommand() {
    QTabWidget* outer = m_ui->pageAlarmeTabWidget;
    QTabWidget* inner = m_ui->pageManuelTabWidget;
    // The window's focus: hasFocus() also asks that the window be the active one.
    auto holds = [this](QTabWidget* pages) {
        QWidget* f = window()->focusWidget();
        return f == pages || f == pages->tabBar();
    };
    if (inner->isVisible() && inner->isEnabled()) {
        (holds(inner) ? outer : inner)->tabBar()->setFocus(Qt::TabFocusReason);
        return;
    }
    if (outer->isEnabled() && !holds(outer))
        outer->tabBar()->setFocus(Qt::TabFocusReason);
}

// Render calls this on each redraw, so the main window is told only of a real change. The new menu
// is stored before the call, so that it is already in place if the main window asks back.
void TGestionAlarme::HoldMenu(QMenu* menu) {
    if (m_heldMenu == menu)
        return;
    m_heldMenu = menu;
    m_host.PopupMenuChanged(this);
}

// --- The acknowledgement and the sounds ---

void TGestionAlarme::Acknowledge() {
    // The first sound plays at once and SoundTick repeats it. The box is opened without waiting,
    // so this method returns while it is still on the screen; the work goes on in
    // AcknowledgementClosed.
    if (m_session.sounds().ShouldPlaySound())
        PlaySound(QString::fromLocal8Bit(m_session.sounds().PrioritySoundPath().c_str()));
    m_soundTimer->start();
    m_ackBox->InitLangue();
    if (QWidget* top = window(); top && top != this)
        m_ackBox->move(top->geometry().center() - m_ackBox->rect().center());
    m_ackBox->open();
}

// `write` does the file work off the window's thread and returns the step that ends it, which is
// passed on through TPageWork::Finish. It must therefore not touch widgets itself. The result of
// Start goes back to the caller unchanged.
bool TGestionAlarme::RunWrite(std::string what, std::function<std::function<void()>()> write) {
    // These writes have no Cancel: they complete once the file is free or the reindex has ended.
    return m_work->Start(
        std::move(what), [write = std::move(write)](TWorkControl&) { return TPageWork::Finish(write()); },
        false /*cancellable*/);
}

// The redraw opens the widgets that were disabled during the write. A disabled widget loses the
// focus, so it is given again, unless the screen is hidden or covered by the viewer or the report,
// which hold it then.
void TGestionAlarme::WriteEnded() {
    Render();
    if (isVisible() && !accountViewShown() && !reportShown())
        ApplyFocus();
}

// Runs however the box is closed, by its button or by Esc, so both count as the acknowledgement.
// Timer and sound stop before the session goes on, so no repeat falls into the work that follows.
void TGestionAlarme::AcknowledgementClosed() {
    m_soundTimer->stop();
    StopSound();
    m_session.Acknowledged();
    Render();
}

// If no sound is due, the timer ends, except when repeating is on: it then keeps ticking, so the
// sound can start again later. If one is due, it is played only when the previous one has ended.
void TGestionAlarme::SoundTick() {
    if (!m_session.sounds().ShouldPlaySound()) {
        if (!m_session.sounds().soundRepeat())
            m_soundTimer->stop();
        return;
    }
    const bool playing = m_options.soundPlaying ? m_options.soundPlaying() : m_sounds->IsPlaying();
    if (!playing)
        PlaySound(QString::fromLocal8Bit(m_session.sounds().PrioritySoundPath().c_str()));
}

// The options may replace the screen's own player. playSound, stopSound and soundPlaying belong
// together: with playSound alone, SoundTick would ask the idle player here and start the sound
// again at each tick.
void TGestionAlarme::PlaySound(const QString& path) {
    if (m_options.playSound)
        m_options.playSound(path);
    else
        m_sounds->Play(path);
}

void TGestionAlarme::StopSound() {
    if (m_options.stopSound)
        m_options.stopSound();
    else
        m_sounds->Stop();
}

// While the client box has to blink, each tick swaps blue and red. If blinking ends on red, one
// more tick sets blue and clears the flag, and the ticks after that return at once.
void TGestionAlarme::BlinkTick() {
    const bool blink = m_session.state().clientBoxBlinks();
    if (!blink && !m_blinkRed)
        return;
    m_blinkRed = blink && !m_blinkRed;
    m_ui->clientListWidget->setStyleSheet(ListStyle(m_blinkRed ? kBlinkRed : kClientBlue, Qt::white));
}

// --- Widgets ---

bool TGestionAlarme::eventFilter(QObject* watched, QEvent* event) {
    QPlainTextEdit* memo = m_ui->commentPlainTextEdit;
    if (watched == memo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool newLine = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString text = key->text();
        // Only Enter and printable characters are checked against the limits of the comment;
        // arrows, Backspace and the like go straight to the editor.
        if (newLine || (!text.isEmpty() && text.at(0).isPrint())) {
            QTextCursor cursor = memo->textCursor();
            // The column is counted from 1: with the cursor after three characters it is 4. The
            // length is that of the cursor's own line, before the key takes effect.
            const TCommentKey action = CommentKeyAction(memo->blockCount(), cursor.block().text().size(),
                                                        cursor.positionInBlock() + 1, newLine);
            if (action == TCommentKey::Refuse) {
                platform::CurrentServices().prompter->Beep();
                return true;
            }
            // Only the line break is inserted here. The key then goes on to the editor, which puts
            // the typed character at the start of the new line.
            if (action == TCommentKey::NewLineFirst) {
                cursor.insertText("\n");
                memo->setTextCursor(cursor);
            }
        }
    } else if (watched == memo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Returning true keeps the double click from the editor, which would otherwise select a
        // word.
        m_session.rows().TogglePassWordPanel();
        Render();
        return true;
    } else if (watched == m_ui->procedureTableWidget && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter works on the current row, as a double click does, and is not passed on to the
            // grid.
            m_session.rows().HandleRow();
            Render();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Tells the session which page the operator chose. The Render after it puts the tabs back in step
// with the session, so the page it settles on is the one shown.
void TGestionAlarme::on_pageAlarmeTabWidget_currentChanged(int index) {
    if (m_rendering)
        return;
    if (index == m_ui->pageAlarmeTabWidget->indexOf(m_ui->autoTab))
        m_session.ShowAutoPage();
    else
        m_session.ShowManualPage();
    Render();
}

void TGestionAlarme::on_procedureTableWidget_cellDoubleClicked(int row, int) {
    // The row is selected first, because HandleRow takes no row and works on the selected one.
    m_session.rows().SelectRow(row);
    m_session.rows().HandleRow();
    Render();
}

void TGestionAlarme::on_procedureTableWidget_currentCellChanged(int row, int, int, int) {
    if (!m_rendering)
        m_session.rows().SelectRow(row);
}

void TGestionAlarme::on_rowPassWordLineEdit_textEdited(const QString& text) {
    m_session.rows().SetRowPassWord(ui::ToStation(text));
}

void TGestionAlarme::on_rowPassWordLineEdit_returnPressed() {
    on_rowPassWordOkButton_clicked();
}

void TGestionAlarme::on_rowPassWordOkButton_clicked() {
    m_session.rows().CheckRowPassWord();
    Render();
}

void TGestionAlarme::on_rowCommentLineEdit_textEdited(const QString& text) {
    // Redraws after each change, so that the OK button follows okEnabled while the comment is
    // typed.
    m_session.rows().SetRowComment(ui::ToStation(text));
    Render();
}

void TGestionAlarme::on_rowCommentLineEdit_returnPressed() {
    on_rowCommentOkButton_clicked();
}

void TGestionAlarme::on_rowCommentOkButton_clicked() {
    m_session.rows().LogRow();
    Render();
}

void TGestionAlarme::on_commentPlainTextEdit_textChanged() {
    // Covers pasting and deleting as well as typing, since the whole text is passed on each time.
    // Text put in by Render is left out, as it came from the session.
    if (!m_rendering)
        m_session.rows().SetCommentText(ui::ToStation(m_ui->commentPlainTextEdit->toPlainText()));
}

void TGestionAlarme::on_passWordOkButton_clicked() {
    // Found, the name is in the comment; not found, a beep: the field is emptied either way.
    m_session.rows().AppendUserName(ui::ToStation(m_ui->passWordLineEdit->text()));
    m_ui->passWordLineEdit->clear();
    Render();
}

void TGestionAlarme::on_passWordLineEdit_returnPressed() {
    on_passWordOkButton_clicked();
}

void TGestionAlarme::on_clientListWidget_itemClicked() {
    m_session.rows().ShowClientBox(false);
    Render();
}

void TGestionAlarme::on_installerListWidget_itemClicked() {
    m_session.rows().ShowClientBox(true);
    Render();
}

void TGestionAlarme::on_noteListWidget_itemClicked() {
    // The list is filled from notes.lines in order, so the row number is also the index of the
    // note line.
    m_session.rows().OpenNoteLine(m_ui->noteListWidget->currentRow());
}

// --- Menu commands ---

void TGestionAlarme::SaveCommand() {
    m_session.rows().SaveCommand();
    Render();
}
void TGestionAlarme::PendingCommand() {
    m_session.boxes().Park(kPendingBoxKind);
    Render();
}
// No redraw is needed here: when the viewer opens, the session's hook leads to AccountViewShown,
// which sets its place, focus and menu. The account and events commands work the same way with
// another page.
void TGestionAlarme::PicturesCommand() {
    m_session.ShowAccount(AccountViewer::Page::Quote);
}
void TGestionAlarme::AccountDisplayCommand() {
    m_session.ShowAccount(AccountViewer::Page::Client);
}
void TGestionAlarme::CommentsCommand() {
    m_session.rows().ShowCommentPanel();
    Render();
}
void TGestionAlarme::ProcedureCommand() {
    // Only the focus moves; the session's state stays as it is.
    m_ui->procedureTableWidget->setFocus();
}
void TGestionAlarme::SchedulesCommand() {
    m_session.rows().ShowSchedulePanel();
    Render();
}
void TGestionAlarme::EventsCommand() {
    m_session.ShowAccount(AccountViewer::Page::Events);
}
void TGestionAlarme::MemoCommand() {
    m_session.rows().ShowMemoNote();
}
void TGestionAlarme::WorkOrderCommand() {
    m_session.rows().RequestServiceTicket();
    Render();
}
void TGestionAlarme::WorkOrderPendingCommand() {
    // The same parking as the pending command, but into the work-order box.
    m_session.boxes().Park(kWorkOrderBoxKind);
    Render();
}
void TGestionAlarme::AutoExitCommand() {
    m_session.ExitAutoPage();
    Render();
}
void TGestionAlarme::DelayFollowUpCommand() {
    m_delayPanel->Open();
    Render();
}
void TGestionAlarme::ManualMemoCommand() {
    // The account found on the create tab, with right 18; never the last event's.
    if (m_session.state().page == TAlarmPage::Manual && m_manual && m_manual->memoEnabled())
        m_notePanel->Open();
    Render();
}
void TGestionAlarme::ManualExitCommand() {
    // Clears a tab request not yet used. The session leaves the screen before the main window is
    // told, so the state is settled by the time the main window acts.
    m_openingTag = 0;
    m_session.LeaveScreen();
    Render();
    m_host.LeaveAlarmScreen();
}

// --- Side pages ---

void TGestionAlarme::BuildSidePages(const Session& login, const TPrinting& printing) {
    AlarmNotePanel::Context note;
    // The return type is written out because a lambda would otherwise return a copy, and the
    // function object would hand out a reference to a record already gone.
    note.client = [this]() -> const TClientRecord& { return NoteClient(); };
    // The panel keeps the addresses of the login and of the cancel flag, so both must outlive this
    // screen.
    note.login = &login;
    note.config = m_session.configSource();
    note.cancelled = &printing.cancelled;
    note.runWrite = [this](std::string what, std::function<std::function<void()>()> write) {
        return RunWrite(std::move(what), std::move(write));
    };
    m_notePanel = new AlarmNotePanel(std::move(note), m_ui->manualTab);
    // Over the tabs' pages, the tab row left visible.
    m_notePanel->setGeometry(4, 28, 759, 346);
    m_notePanel->SetReportShower([this](const std::string& path) { ShowReport(path); });
    connect(m_notePanel, &AlarmNotePanel::visibilityChanged, this, [this] { Render(); });
    m_reportCover = new reports::ReportCover(*this, [this] { ReportCoverChanged(); });
    // As a child of the screen, the cover is deleted together with it.
    m_reportCover->setParent(this);

    auto* delayLayout = new QVBoxLayout(m_ui->delayFrame);
    delayLayout->setContentsMargins(0, 0, 0, 0);
    m_delayPanel = new AlarmDelayPanel(
        m_session, [this] { Render(); }, m_ui->delayFrame);
    delayLayout->addWidget(m_delayPanel);
    Paint(m_ui->delayFrame, kTeal, Qt::white);

    const AlarmManualLists::Tabs tabs{m_ui->pageManuelTabWidget, m_ui->pendingTab,  m_ui->workOrderTab,
                                      m_ui->selectiveTab,        m_ui->followUpTab, m_ui->armedTab};
    m_lists = new AlarmManualLists(
        tabs, m_session, login, [this] { Render(); }, this);
    // The lists' menu gets the same Exit action, so Esc leaves the screen from there by the same
    // command.
    m_lists->AddExit(m_manualExitAction);
}

// The note panel lies over the tabs, so while it is open its menu goes before that of a list. The
// null checks let this be asked before the side pages are built.
QMenu* TGestionAlarme::ManualPageMenu() const {
    if (m_notePanel && !m_notePanel->isHidden())
        return m_notePanel->menu();
    if (m_lists && m_lists->HoldsMenu())
        return m_lists->menu();
    return m_popManuel;
}

} // namespace korv::console
