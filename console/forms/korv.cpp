#include "console/forms/korv.h"

#include "console/forms/AboutUnit.h"
#include "console/forms/AlarmSounds.h"
#include "console/forms/BackPlaneUnit.h"
#include "console/forms/DateTimeUnit.h"
#include "console/forms/LastEventGrid.h"
#include "console/forms/LastEvtUnit.h"
#include "console/forms/MenuIconUnit.h"
#include "console/forms/Password.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/StartScreen.h"
#include "store/text/LangueTable.h"
#include "ui/CaptionFit.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"

#include "ui_korv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGraphicsLayout>
#include <QGuiApplication>
#include <QHorizontalStackedBarSeries>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>

namespace korv::console {

using ui::StationText;

namespace {

// A window of its own over the main window (a dialog, the acknowledgement box) has closed, or the
// system activates one already closed (its late focus news): the main window takes the keys again.
// Without a window manager, or with one that focuses no other window, no shown window would have
// them, and F1 would not reach the alarm command.
class KeysBack final : public QObject {
public:
    explicit KeysBack(QWidget* main) : QObject(main), main_(main) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() != QEvent::Hide && event->type() != QEvent::WindowActivate) || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w == main_ || !w->isWindow() || !w->parentWidget() || w->parentWidget()->window() != main_)
            return false;
        if (event->type() == QEvent::WindowActivate && w->isVisible())
            return false;
        QTimer::singleShot(0, main_, [main = main_] {
            // The window gone may still count as the active one until the system says otherwise.
            const QWidget* active = QApplication::activeWindow();
            if (main->isVisible() && (!active || !active->isVisible()) && !QApplication::activeModalWidget())
                main->activateWindow();
        });
        return false;
    }

private:
    QWidget* const main_;
};

// The chart's bar colours, in bar order (priorities 1..9, then 0).
const QColor kBarColours[kPriorityBars] = {
    QColor(255, 0, 0),     QColor(255, 255, 0), QColor(0, 128, 0),   QColor(128, 128, 128), QColor(0, 0, 255),
    QColor(192, 192, 192), QColor(255, 0, 255), QColor(0, 255, 255), QColor(0, 255, 0),     QColor(255, 255, 255)};
const char* const kBarLabels[kPriorityBars] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
constexpr int kChartNarrow = 136;
constexpr int kChartWide = 780;
// Where pages sit in the work area, and their size.
const QRect kPageRect(2, 2, 786, 420);

} // namespace

QColor TMKorvane::WorkAreaColour() {
    return QColor(0, 48, 96);
}
QColor TMKorvane::AlarmScreenColour() {
    return QColor(128, 0, 0);
}

TMKorvane::TMKorvane(Options options, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TMKorvane), m_options(std::move(options)), m_model(m_options.hooks),
      m_popMainMenu(new QMenu(this)), m_boxMenu(new QMenu(this)), m_menuIcon(new TMenuIcon(this)),
      m_dateTimeForm(new TDateTimeForm(this)), m_loginForm(new TLoginForm(m_model.session(), this, m_options.setTitle)),
      m_lastEvtForm(new TLastEvtForm(this)), m_aboutForm(new TAboutForm(this)), m_backPlane(new TBackPlane(nullptr)),
      m_sounds(new AlarmSounds(this)), m_timer1(new QTimer(this)), m_timerHeureDate(new QTimer(this)),
      m_timerLogo(new QTimer(this)), m_timerAutotest(new QTimer(this)) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(794, 572);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    setAutoFillBackground(true);
    QPalette work = m_ui->backWorkFrame->palette();
    work.setColor(QPalette::Window, WorkAreaColour());
    m_ui->backWorkFrame->setPalette(work);
    QPalette red = m_ui->reindexPanelFrame->palette();
    red.setColor(QPalette::Window, Qt::red);
    m_ui->reindexPanelFrame->setPalette(red);
    m_ui->reindexPanelFrame->hide();

    m_popMainMenu->setObjectName("popMainMenu");
    m_popMainMenu->setToolTipsVisible(true);
    m_popMainMenu->addActions({m_ui->alarmAction, m_ui->accountsAction, m_ui->billingAction, m_ui->securityAction,
                               m_ui->historicAction, m_ui->exitAction, m_ui->loginAction, m_ui->setupAction});
    m_popMainMenu->addSeparator();
    m_popMainMenu->addActions({m_ui->aboutAction, m_ui->kvreceiverAction, m_ui->backupAction});
    connect(m_popMainMenu, &QMenu::aboutToShow, this, &TMKorvane::PopupExtras);
    m_boxMenu->setObjectName("pageBoxMenu");
    // Under a page's question F1 still reaches the alarm screen; F6 and F7 are refused, saying why.
    m_boxMenu->addActions({m_ui->alarmAction, m_ui->exitAction, m_ui->loginAction});
    // Window-wide keys: Ctrl+Down pops the current menu up, the hidden exit shortcut; the function keys
    // are those of the menu held.
    addActions({m_ui->menuPopAction, m_ui->hiddenExitAction});
    HoldMenu(m_popMainMenu);

    m_menuIcon->move(4, 120);
    m_menuIcon->SetBarWidth(kIconBarFull);
    // Made before the form's widgets: the top panel would lie over the bar and the clock and take
    // their clicks and tooltips.
    m_menuIcon->raise();
    m_dateTimeForm->raise();
    connect(m_menuIcon, &TMenuIcon::CommandClicked, this, [this](TMenuIcon::Command c) {
        switch (c) {
        case TMenuIcon::Command::Menu:
            on_menuPopAction_triggered();
            break;
        case TMenuIcon::Command::Exit:
            IconBarExit();
            break;
        case TMenuIcon::Command::Alarm:
            OpenAlarmScreen();
            break;
        case TMenuIcon::Command::Client:
            OpenModule(ModuleCode::Accounts);
            break;
        case TMenuIcon::Command::Billing:
            OpenModule(ModuleCode::Billing);
            break;
        case TMenuIcon::Command::Event:
            OpenModule(ModuleCode::History);
            break;
        case TMenuIcon::Command::Security:
            OpenModule(ModuleCode::Security);
            break;
        case TMenuIcon::Command::Setup:
            OpenModule(ModuleCode::Configuration);
            break;
        case TMenuIcon::Command::Password:
            LoginCommand();
            break;
        }
    });
    m_dateTimeForm->move(653, 122);

    SetUpChart();
    qApp->installEventFilter(new KeysBack(this));
    m_ui->priorityChartView->installEventFilter(this);
    m_ui->priorityChartView->viewport()->installEventFilter(this);
    m_ui->trafficLabel->installEventFilter(this);
    m_ui->pendingLabel->installEventFilter(this);
    SetUpLastEventGrid(m_ui->lastEventTable, {64, 50, 9, 104, 304});
    m_ui->lastEventTable->setStyleSheet("QTableWidget { background: white; color: black; gridline-color: #c0c0c0; }"
                                        "QTableWidget::item { padding: 0px 1px; }");

    connect(m_loginForm, &QDialog::finished, this, [this] { AfterLogin(); });

    m_timer1->setInterval(kRefreshIntervalMs);
    connect(m_timer1, &QTimer::timeout, this, &TMKorvane::Refresh);
    m_timerHeureDate->setInterval(kClockIntervalMs);
    connect(m_timerHeureDate, &QTimer::timeout, this, &TMKorvane::ClockTick);
    m_timerAutotest->setInterval(kPeriodicIntervalMs);
    connect(m_timerAutotest, &QTimer::timeout, this, [this] { m_model.RunPeriodicTasks(); });
    m_timerLogo->setSingleShot(true);
    m_timerLogo->setInterval(kStartScreenCloseMs);
    connect(m_timerLogo, &QTimer::timeout, this, [] { platform::AskStartScreenToClose(); });
    m_timerLogo->start();
}

TMKorvane::~TMKorvane() {
    // Ended before the start screen's close was due: it must not outlive the program it belongs to.
    if (m_timerLogo->isActive())
        platform::AskStartScreenToClose();
    delete m_backPlane;
}

StartRefusal TMKorvane::Create(const TStartEnvironment& env) {
    const StartRefusal refusal = m_model.Create(env);
    InitLangue();
    ApplyItemStates();
    if (refusal != StartRefusal::None)
        return refusal;
    if (const std::string picture = m_model.WorkAreaPicture(); !picture.empty())
        m_ui->workPictureLabel->setPixmap(QPixmap(QString::fromLocal8Bit(picture.c_str())));
    m_ui->operatorEdit->setText(StationText(m_model.operatorText()));
    return refusal;
}

void TMKorvane::InitLangue() {
    if (!m_model.TakeLanguageChange())
        return;
    ui::UseStationCodePageFont();
    // Every window of the program follows: Arabic and Farsi are laid out from the right.
    QGuiApplication::setLayoutDirection(IsRightToLeftLangue(m_model.config()->LanguageCode) ? Qt::RightToLeft
                                                                                            : Qt::LeftToRight);
    const auto texts = CurrentLangue();
    const TLangueTable& t = *texts;
    m_chart->setTitle(StationText(" " + t.TxtPriority3.str()));
    m_ui->trafficLabel->setText(StationText(t.TxtTraffic.view()));
    m_ui->pendingLabel->setText(StationText(t.TxtPending.view()));
    struct Caption {
        QAction* action;
        TMenuIcon::Command button;
        std::string_view text;
    };
    const Caption captions[] = {
        {m_ui->alarmAction, TMenuIcon::Command::Alarm, t.TxtMonitoring.view()},
        {m_ui->accountsAction, TMenuIcon::Command::Client, t.TxtAccountsManagement.view()},
        {m_ui->billingAction, TMenuIcon::Command::Billing, t.TxtBilling.view()},
        {m_ui->securityAction, TMenuIcon::Command::Security, t.TxtSecurity.view()},
        {m_ui->historicAction, TMenuIcon::Command::Event, t.TxtHistoricManagement.view()},
        {m_ui->loginAction, TMenuIcon::Command::Password, t.TxtPassword.view()},
        {m_ui->setupAction, TMenuIcon::Command::Setup, t.TxtGeneralInformation.view()},
        {m_ui->exitAction, TMenuIcon::Command::Exit, t.TxtExit.view()},
    };
    for (const Caption& c : captions) {
        c.action->setText(StationText(c.text));
        m_menuIcon->Button(c.button)->setToolTip(StationText(c.text));
    }
    m_ui->hiddenExitAction->setText(StationText(t.TxtExit.view()));
    m_ui->operatorEdit->setToolTip(StationText(t.TxtOperatorSName.view()));
    SetUpLastEventGrid(m_ui->lastEventTable, {64, 50, 9, 104, 304});
    m_ui->aboutAction->setText(StationText(t.TxtAboutKorvane.view()));
    m_ui->backupAction->setText(StationText(m_model.backupRunning() ? t.TxtBackupInProgress : t.TxtBackup));
    m_menuIcon->Button(TMenuIcon::Command::Menu)
        ->setText(StationText(t.TxtMenu.str() + "        " + t.TxtCtrlDown.str()));
    m_menuIcon->Button(TMenuIcon::Command::Billing)->setText(StationText(m_model.CurrencyCaption()));
    ApplyItemStates();
    ui::FitCaptions(m_ui->topPanelFrame);
    ui::FitCaptions(m_menuIcon);
    if (m_front)
        ui::FitCaptions(m_front);
}

void TMKorvane::SetUpChart() {
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setBackgroundRoundness(0);
    // Dark like the window, so that the white bar of priority 0 shows.
    m_chart->setBackgroundBrush(Qt::black);
    m_chart->setTitleBrush(Qt::white);
    QFont title("Liberation Sans");
    title.setPixelSize(9);
    title.setBold(true);
    m_chart->setTitleFont(title);
    m_series = new QHorizontalStackedBarSeries;
    m_series->setBarWidth(0.8);
    // One set a bar, each holding its value at its own category only, so that every bar has its colour.
    for (int bar = 0; bar < kPriorityBars; ++bar) {
        auto* set = new QBarSet(kBarLabels[bar]);
        set->setColor(kBarColours[bar]);
        set->setBorderColor(kBarColours[bar]);
        for (int c = 0; c < kPriorityBars; ++c)
            set->append(0);
        m_series->append(set);
    }
    m_chart->addSeries(m_series);
    // Categories from the bottom up, so that priority 1 is the top bar, the most urgent first.
    auto* left = new QBarCategoryAxis;
    for (int bar = kPriorityBars - 1; bar >= 0; --bar)
        left->append(kBarLabels[bar]);
    left->setTruncateLabels(false);
    // Ten labels do not fit in the bars' 114 pixels: the bars go by their colours, 1 at the top.
    left->setLabelsVisible(false);
    QFont axisFont("Liberation Sans");
    axisFont.setPixelSize(8);
    left->setLinePen(QPen(Qt::gray));
    left->setGridLineVisible(false);
    m_bottomAxis = new QValueAxis;
    m_bottomAxis->setRange(0, 10);
    m_bottomAxis->setTickCount(6);
    m_bottomAxis->setLabelFormat("%d");
    m_bottomAxis->setLabelsFont(axisFont);
    m_bottomAxis->setLabelsBrush(Qt::white);
    m_bottomAxis->setLinePen(QPen(Qt::gray));
    m_bottomAxis->setGridLinePen(QPen(QColor(64, 64, 64)));
    m_bottomAxis->setTruncateLabels(false);
    m_chart->addAxis(left, Qt::AlignLeft);
    m_chart->addAxis(m_bottomAxis, Qt::AlignBottom);
    m_series->attachAxis(left);
    m_series->attachAxis(m_bottomAxis);
    // The view hands its own first chart back without deleting it.
    QChart* const first = m_ui->priorityChartView->chart();
    m_ui->priorityChartView->setChart(m_chart);
    if (first != m_chart)
        delete first;
    m_ui->priorityChartView->setRenderHint(QPainter::Antialiasing, false);
}

void TMKorvane::ShowChart() {
    const auto& counts = m_model.priorityCounts();
    const QList<QBarSet*> sets = m_series->barSets();
    for (int bar = 0; bar < kPriorityBars && bar < sets.size(); ++bar)
        sets[bar]->replace(kPriorityBars - 1 - bar, counts[static_cast<size_t>(bar)]);
    if (m_ui->priorityChartView->width() == kChartWide)
        WidenChartScale();
    m_ui->pendingCountEdit->setText(StationText(m_model.pendingText()));
}

void TMKorvane::ShowLastEvents() {
    ShowChart();
    FillLastEventGrid(m_ui->lastEventTable, m_model.rows());
}

void TMKorvane::ShowReindexPanel(int maximum, int position) {
    m_ui->reindexLabel->setText(StationText(CurrentLangue()->TxtONEMOMENTPLEASE.view()));
    m_ui->reindexProgressBar->setRange(0, maximum);
    m_ui->reindexProgressBar->setValue(position);
    m_ui->reindexPanelFrame->show();
    m_ui->reindexPanelFrame->raise();
    m_ui->reindexPanelFrame->repaint();
}

void TMKorvane::StepReindexPanel(int delta) {
    m_ui->reindexProgressBar->setValue(m_ui->reindexProgressBar->value() + delta);
    m_ui->reindexPanelFrame->repaint();
}

void TMKorvane::CloseReindexPanel() {
    m_ui->reindexPanelFrame->hide();
}

void TMKorvane::MajPriorityChart() {
    m_model.MajPriorityChart();
    ShowChart();
}

void TMKorvane::Refresh() {
    if (m_model.RefreshLastEvents())
        ShowLastEvents();
}

void TMKorvane::WidenChartScale() {
    const MainWindowModel::TChartScale scale = m_model.WideChartScale();
    m_bottomAxis->setRange(0, scale.maximum);
    m_bottomAxis->setTickCount(scale.ticks);
}

void TMKorvane::PriorityClick() {
    QWidget* view = m_ui->priorityChartView;
    if (view->width() == kChartWide) {
        view->resize(kChartNarrow, view->height());
        m_bottomAxis->setRange(0, 10);
        m_bottomAxis->setTickCount(6);
    } else {
        view->resize(kChartWide, view->height());
        WidenChartScale();
        view->raise();
    }
}

QAction* TMKorvane::ItemAction(MainItem item) const {
    switch (item) {
    case MainItem::Alarm:
        return m_ui->alarmAction;
    case MainItem::Accounts:
        return m_ui->accountsAction;
    case MainItem::Billing:
        return m_ui->billingAction;
    case MainItem::Security:
        return m_ui->securityAction;
    case MainItem::History:
        return m_ui->historicAction;
    case MainItem::Exit:
        return m_ui->exitAction;
    case MainItem::Login:
        return m_ui->loginAction;
    case MainItem::Configuration:
        return m_ui->setupAction;
    case MainItem::Escape:
        return m_ui->escapeAction;
    case MainItem::Backup:
        return m_ui->backupAction;
    }
    return nullptr;
}

ModulePage* TMKorvane::Page(ModuleCode module) const {
    auto it = m_pages.find(module);
    return it == m_pages.end() ? nullptr : it->second;
}

void TMKorvane::ApplyItemStates() {
    struct Item {
        MainItem item;
        TMenuIcon::Command button;
        bool built;
    };
    const Item items[] = {
        {MainItem::Alarm, TMenuIcon::Command::Alarm, m_alarmScreen != nullptr},
        {MainItem::Accounts, TMenuIcon::Command::Client, Page(ModuleCode::Accounts) != nullptr},
        {MainItem::Billing, TMenuIcon::Command::Billing, Page(ModuleCode::Billing) != nullptr},
        {MainItem::Security, TMenuIcon::Command::Security, Page(ModuleCode::Security) != nullptr},
        {MainItem::History, TMenuIcon::Command::Event, Page(ModuleCode::History) != nullptr},
        {MainItem::Configuration, TMenuIcon::Command::Setup, Page(ModuleCode::Configuration) != nullptr},
    };
    for (const Item& i : items) {
        QAction* a = ItemAction(i.item);
        QAbstractButton* b = m_menuIcon->Button(i.button);
        const bool on = i.built && m_model.ItemEnabled(i.item);
        a->setEnabled(on);
        b->setEnabled(on);
        const QString tip = i.built ? a->text() : a->text() + " - " + QString::fromUtf8(kNotBuiltTip);
        a->setToolTip(tip);
        b->setToolTip(tip);
    }
    m_ui->exitAction->setEnabled(m_model.ItemEnabled(MainItem::Exit));
    m_ui->escapeAction->setEnabled(m_model.ItemEnabled(MainItem::Escape));
    m_ui->loginAction->setEnabled(m_model.ItemEnabled(MainItem::Login));
    PopupExtras();
}

void TMKorvane::PopupExtras() {
    m_ui->kvreceiverAction->setEnabled(m_model.ReceiverItemEnabled());
    const bool backupBuilt = !m_backupSettings.isNull();
    m_ui->backupAction->setEnabled(backupBuilt && !m_model.backupRunning() && m_model.ItemEnabled(MainItem::Backup));
    m_ui->backupAction->setToolTip(backupBuilt ? m_ui->backupAction->text()
                                               : m_ui->backupAction->text() + " - " + QString::fromUtf8(kNotBuiltTip));
}

void TMKorvane::ApplyIconBar() {
    const TIconBar& bar = m_model.iconBar();
    QColor colour = WorkAreaColour();
    if (bar.colour == BarColour::AlarmScreen)
        colour = m_alarmScreen ? m_alarmScreen->Colour() : AlarmScreenColour();
    else if (bar.colour == BarColour::Module)
        if (ModulePage* p = Page(bar.module))
            colour = p->Colour();
    m_menuIcon->SetColour(colour);
    m_menuIcon->SetBarWidth(bar.width);
}

void TMKorvane::HoldMenu(QMenu* menu) {
    if (m_heldMenu == menu)
        return;
    // Only the held menu's shortcuts may act: two items with one key would block each other.
    if (m_heldMenu) {
        for (QAction* a : m_heldMenu->actions())
            removeAction(a);
        if (m_heldMenu == m_popMainMenu)
            removeAction(m_ui->escapeAction);
    }
    m_heldMenu = menu;
    if (menu) {
        addActions(menu->actions());
        if (menu == m_popMainMenu)
            addAction(m_ui->escapeAction);
    }
}

void TMKorvane::ShowFront(QWidget* page) {
    if (m_front && m_front != page)
        m_front->hide();
    m_front = page;
    if (!page)
        return;
    if (page->parentWidget() != m_ui->backWorkFrame)
        page->setParent(m_ui->backWorkFrame, Qt::Widget);
    page->setGeometry(kPageRect);
    page->show();
    page->raise();
    // A field the page focused as it was shown (the composer's address, the viewer's text) keeps the
    // keys; the page takes them only when none of its own has them.
    QWidget* focus = page->focusWidget();
    (focus && page->isAncestorOf(focus) ? focus : page)->setFocus();
    ui::FitCaptions(page);
}

void TMKorvane::ShowModule(ModuleCode module) {
    ModulePage* page = Page(module);
    if (!page)
        return;
    m_frontPage = page;
    // A page whose box still waits comes back as it was left, under its box.
    if (!BoxWaitsOver(page))
        page->Opened();
    ShowFront(page->FrontWidget());
    HoldFrontMenu();
    ApplyIconBar();
}

void TMKorvane::HoldFrontMenu() {
    if (m_frontPage)
        HoldMenu(BoxWaitsOver(m_frontPage) ? m_boxMenu : m_frontPage->PopupMenu());
}

bool TMKorvane::BoxWaitsOver(const ModulePage* page) const {
    return std::find(m_boxPages.begin(), m_boxPages.end(), static_cast<const void*>(page)) != m_boxPages.end();
}

ui::PageBoxHost::Page TMKorvane::BoxPage() {
    if (!m_front || !m_frontPage || !isVisible() || !m_front->isVisible())
        return {};
    // A report viewer a page puts in front of itself (in its place) takes the page's box, so that
    // the box lies over what the operator sees and not under it.
    QWidget* over = m_front;
    if (QWidget* place = m_front->parentWidget()) {
        const QObjectList& stacked = place->children(); // back to front
        for (auto it = stacked.rbegin(); it != stacked.rend() && *it != m_front; ++it) {
            auto* w = qobject_cast<QWidget*>(*it);
            if (w && !w->isWindow() && w->isVisible() && w->geometry().intersects(m_front->geometry())) {
                over = w;
                break;
            }
        }
    }
    return {over, static_cast<const ModulePage*>(m_frontPage)};
}

void TMKorvane::PageBoxOpened(const void* owner) {
    m_boxPages.push_back(owner);
    HoldFrontMenu();
}

void TMKorvane::PageBoxClosed(const void* owner) {
    if (const auto at = std::find(m_boxPages.begin(), m_boxPages.end(), owner); at != m_boxPages.end())
        m_boxPages.erase(at);
    HoldFrontMenu();
}

bool TMKorvane::RefusedWhileAtWork(bool pageWorkToo) {
    if (m_boxPages.empty() && !(pageWorkToo && TPageWork::AnyRunning()))
        return false;
    platform::Beep();
    platform::CurrentServices().prompter->Show(CurrentLangue()->TxtWorkStillRunning);
    return true;
}

void TMKorvane::RegisterModule(ModuleCode module, ModulePage* page) {
    m_pages[module] = page;
    if (QWidget* w = page->FrontWidget()) {
        w->setParent(m_ui->backWorkFrame, Qt::Widget);
        w->setGeometry(kPageRect);
        w->hide();
    }
    ApplyItemStates();
}

void TMKorvane::RegisterAlarmScreen(ModulePage* page) {
    m_alarmScreen = page;
    if (QWidget* w = page->FrontWidget()) {
        w->setParent(m_ui->backWorkFrame, Qt::Widget);
        w->setGeometry(kPageRect);
        w->hide();
    }
    ApplyItemStates();
}

void TMKorvane::RegisterBackupSettings(QWidget* dialog) {
    m_backupSettings = dialog;
    PopupExtras();
}

void TMKorvane::SetBackupRunning(bool running) {
    m_model.SetBackupRunning(running);
    const auto texts = CurrentLangue();
    m_ui->backupAction->setText(StationText(running ? texts->TxtBackupInProgress : texts->TxtBackup));
    PopupExtras();
}

QAction* TMKorvane::ModuleCommand(ModuleCode module) {
    switch (module) {
    case ModuleCode::Accounts:
        return m_ui->accountsAction;
    case ModuleCode::Billing:
        return m_ui->billingAction;
    case ModuleCode::Security:
        return m_ui->securityAction;
    case ModuleCode::History:
        return m_ui->historicAction;
    case ModuleCode::Configuration:
        return m_ui->setupAction;
    }
    return nullptr;
}

QAction* TMKorvane::AlarmCommand() {
    return m_ui->alarmAction;
}

void TMKorvane::PopupMenuChanged(ModulePage* page) {
    if (!page || page != m_frontPage)
        return;
    // The page may show another widget in front now (its report viewer or e-mail composer).
    if (page->FrontWidget() != m_front)
        ShowFront(page->FrontWidget());
    HoldFrontMenu();
}

void TMKorvane::OpenModule(ModuleCode module) {
    if (!Page(module) || !m_model.OpenModule(module))
        return;
    ShowModule(module);
}

void TMKorvane::OpenAlarmScreen() {
    if (m_alarmScreen && m_model.OpenAlarmScreen())
        ShowAlarmScreen();
}

void TMKorvane::ShowAlarmScreen() {
    m_frontPage = m_alarmScreen;
    if (!BoxWaitsOver(m_alarmScreen))
        m_alarmScreen->Opened();
    ShowFront(m_alarmScreen->FrontWidget());
    HoldFrontMenu();
    ApplyIconBar();
}

void TMKorvane::LeaveModule() {
    setFocus();
    ModuleCode next;
    if (m_model.LeaveModule(&next)) {
        ShowModule(next);
        return;
    }
    m_frontPage = nullptr;
    ShowFront(nullptr);
    HoldMenu(m_popMainMenu);
    ApplyIconBar();
    m_ui->backWorkFrame->setFocus();
}

void TMKorvane::LeaveAlarmScreen() {
    ModuleCode next;
    if (m_model.LeaveAlarmScreen(&next)) {
        ShowModule(next);
        return;
    }
    m_frontPage = nullptr;
    ShowFront(nullptr);
    HoldMenu(m_popMainMenu);
    ApplyIconBar();
}

void TMKorvane::IconBarExit() {
    if (m_heldMenu == m_boxMenu) {
        // The page's question has no Esc item: the exit is refused, saying why.
        (void)RefusedWhileAtWork(true /*pageWorkToo*/);
    } else if (m_heldMenu == m_popMainMenu) {
        on_escapeAction_triggered();
    } else if (m_heldMenu) {
        // The held menu's Esc item runs even when it is disabled.
        for (QAction* a : m_heldMenu->actions()) {
            if (a->shortcut() == QKeySequence(Qt::Key_Escape)) {
                const bool enabled = a->isEnabled();
                a->setEnabled(true);
                a->trigger();
                a->setEnabled(enabled);
                break;
            }
        }
    }
    m_model.AfterIconBarExit();
    ApplyIconBar();
}

void TMKorvane::LoginCommand() {
    if (m_loginForm->isVisible() || RefusedWhileAtWork(false /*pageWorkToo*/))
        return;
    m_model.BeginLogin();
    ApplyItemStates();
    // Shown without a nested event loop: the login goes on in AfterLogin when the dialog closes.
    m_loginForm->open();
}

void TMKorvane::AfterLogin() {
    m_model.EndLogin();
    ApplyItemStates();
    for (auto& [module, page] : m_pages)
        page->ApplyRights(m_model.rights());
    if (m_alarmScreen)
        m_alarmScreen->ApplyRights(m_model.rights());
    m_ui->operatorEdit->setText(StationText(m_model.operatorText()));
    const bool dimmed = m_model.backdropShown();
    if (dimmed == bool(windowFlags() & Qt::WindowMinimizeButtonHint)) {
        // New flags make a new native window, which a window manager would place anew: keep the frame
        // where it stood.
        const QPoint at = pos();
        setWindowFlag(Qt::WindowMinimizeButtonHint, !dimmed);
        move(at);
        if (m_shown)
            show();
    }
    if (dimmed)
        m_backPlane->ShowBehind(this);
    else
        m_backPlane->hide();
    activateWindow();
    m_ui->backWorkFrame->setFocus();
    ShowLastEvents();
}

void TMKorvane::ClockTick() {
    const TClockTick t = m_model.Tick();
    m_dateTimeForm->Show(StationText(t.date), StationText(t.time));
    m_aboutForm->SetVersion(StationText(kKorvaneVersion));
    setWindowTitle(StationText(t.caption));
    if (t.sound == AlarmSound::None)
        return;
    const QString path = QString::fromLocal8Bit(
        platform::DataPath(t.sound == AlarmSound::Waiting ? kWaitingAlarmSound : kOnScreenAlarmSound).c_str());
    if (m_options.playSound)
        m_options.playSound(path);
    else
        m_sounds->Play(path);
}

void TMKorvane::Exit() {
    m_backPlane->close();
    emit ExitRequested();
}

void TMKorvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    ApplyItemStates();
    ApplyIconBar();
    m_timerHeureDate->start();
    m_timer1->start();
    m_timerAutotest->start();
    ClockTick();
    m_ui->backWorkFrame->setFocus();
}

void TMKorvane::closeEvent(QCloseEvent* event) {
    // The window never closes itself: the close box runs the icon bar's exit.
    event->ignore();
    if (m_model.CloseAllowed())
        IconBarExit();
}

bool TMKorvane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_ui->priorityChartView || watched == m_ui->priorityChartView->viewport()) {
            PriorityClick();
            return true;
        }
        if (watched == m_ui->trafficLabel || watched == m_ui->pendingLabel) {
            // The alarm screen on its selective list or its pending box, once it is built.
            if (m_alarmScreen && m_model.OpenAlarmScreenFromTopPanel()) {
                m_alarmScreen->SetOpeningTag(watched == m_ui->trafficLabel ? 1 : 2);
                ShowAlarmScreen();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMKorvane::on_alarmAction_triggered() {
    OpenAlarmScreen();
}
void TMKorvane::on_accountsAction_triggered() {
    OpenModule(ModuleCode::Accounts);
}
void TMKorvane::on_billingAction_triggered() {
    OpenModule(ModuleCode::Billing);
}
void TMKorvane::on_securityAction_triggered() {
    OpenModule(ModuleCode::Security);
}
void TMKorvane::on_historicAction_triggered() {
    OpenModule(ModuleCode::History);
}
void TMKorvane::on_setupAction_triggered() {
    OpenModule(ModuleCode::Configuration);
}
void TMKorvane::on_loginAction_triggered() {
    LoginCommand();
}

void TMKorvane::on_exitAction_triggered() {
    // A page's save still waits or works, or a page's box waits: the program does not end under it.
    if (RefusedWhileAtWork(true /*pageWorkToo*/))
        return;
    if (m_model.ExitCommand() == ExitResult::Exit)
        Exit();
}

void TMKorvane::on_escapeAction_triggered() {
    on_exitAction_triggered();
}

void TMKorvane::on_hiddenExitAction_triggered() {
    // First the current page gets the focus, as its menu's parent item did.
    if (m_front)
        m_front->setFocus();
    if (RefusedWhileAtWork(true /*pageWorkToo*/))
        return;
    // The confirmation alone: neither the login nor the exit right is tested.
    if (m_model.ExitCommand(false /*testRights*/) == ExitResult::Exit)
        Exit();
}

void TMKorvane::keyPressEvent(QKeyEvent* event) {
    // A function key of the main menu whose item is off comes here (a disabled item takes no key):
    // it does nothing, as its item does.
    if (m_heldMenu == m_popMainMenu && event->modifiers() == Qt::NoModifier) {
        const QKeySequence key(event->key());
        for (QAction* a : m_popMainMenu->actions()) {
            if (a->isEnabled() || a->isSeparator() || a->shortcut() != key)
                continue;
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TMKorvane::contextMenuEvent(QContextMenuEvent* event) {
    // A right click in the work area pops the menu of the page in front up, as Ctrl+Down does;
    // elsewhere the main menu.
    QMenu* menu = m_ui->backWorkFrame->geometry().contains(event->pos()) ? m_heldMenu : m_popMainMenu;
    if (!menu)
        return;
    menu->popup(event->globalPos());
    event->accept();
}

void TMKorvane::on_menuPopAction_triggered() {
    if (m_heldMenu)
        m_heldMenu->popup(mapToGlobal(QPoint(kPageRect.left() + 8, m_ui->backWorkFrame->y() + kPageRect.top())));
}

void TMKorvane::on_aboutAction_triggered() {
    // The About window shows the configuration as the company file holds it now.
    m_model.ReloadConfiguration();
    m_aboutForm->show();
    m_aboutForm->raise();
}

void TMKorvane::on_kvreceiverAction_triggered() {
    if (Status s = m_model.StartReceiver(); s.ok())
        m_ui->kvreceiverAction->setEnabled(false);
}

void TMKorvane::on_backupAction_triggered() {
    if (m_backupSettings && m_model.BackupItem()) {
        // After the take-over question the box had the focus: the page takes it, or the main
        // window stays active above it and the command seems to do nothing.
        m_backupSettings->show();
        m_backupSettings->raise();
        m_backupSettings->activateWindow();
    }
}

void TMKorvane::on_lastEventTable_cellClicked(int, int) {
    m_lastEvtForm->Open(mapToGlobal(QPoint(kPageRect.left() + 222, m_ui->backWorkFrame->y() + kPageRect.top() - 138)),
                        m_model.session());
}

} // namespace korv::console
