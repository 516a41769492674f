// The main window: the priority chart, the last events, the operator and the pending count over the
// work area where the module pages are shown; its popup menu carries the function keys, the login, the
// exits and the receiver item; its icon bar switches modules. Binds the widgets to MainWindowModel.
#pragma once

#include "console/MainWindowModel.h"
#include "console/modules/forms/ModulePage.h"
#include "ui/PageBoxHost.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QChart;
class QHorizontalStackedBarSeries;
class QValueAxis;

namespace Ui {
class TMKorvane;
}

namespace korv::console {

class TMenuIcon;
class TLoginForm;
class TLastEvtForm;
class TAboutForm;
class TBackPlane;
class TDateTimeForm;
class AlarmSounds;

class TMKorvane final : public QWidget, public ModuleHost, public ui::PageBoxHost {
    Q_OBJECT

public:
    struct Options {
        MainWindowModel::Hooks hooks;
        // Sets the application title (the caption of message boxes).
        std::function<void(std::string_view)> setTitle;
        // Plays a wave file; none: the alarm sounds of QtMultimedia.
        std::function<void(const QString&)> playSound;
    };

    explicit TMKorvane(Options options, QWidget* parent = nullptr);
    ~TMKorvane() override;

    // The creation's work (MainWindowModel::Create) and the captions. Not None: the program is to end.
    StartRefusal Create(const TStartEnvironment& env);

    // Plugging the pages in. REQUIRES: each page outlives the window; registered before the login.
    void RegisterModule(ModuleCode module, ModulePage* page);
    void RegisterAlarmScreen(ModulePage* page);
    // The backup settings dialog of the administration (shown without waiting).
    void RegisterBackupSettings(QWidget* dialog);
    // BackupRunning, as a backup run starts and ends: while it runs the exits are refused and the
    // backup item reads "Backup in Progress", disabled.
    void SetBackupRunning(bool running);

    // ModuleHost.
    void LeaveModule() override;
    void LeaveAlarmScreen() override;
    QAction* ModuleCommand(ModuleCode module) override;
    QAction* AlarmCommand() override;
    void PopupMenuChanged(ModulePage* page) override;

    // PageBoxHost: a box lies over the page in front. While it waits the window holds only the alarm
    // command of that page's keys, the page is not opened anew when it comes back in front, and the
    // program neither ends nor changes its operator.
    Page BoxPage() override;
    void PageBoxOpened(const void* owner) override;
    void PageBoxClosed(const void* owner) override;

    // The commands of the menu, the keys and the icon bar.
    void LoginCommand();
    void OpenModule(ModuleCode module);
    void OpenAlarmScreen();
    void IconBarExit();
    // The 5-second refresh of the last events and the chart.
    void Refresh();
    // The chart and the pending count again (after events were stacked or taken).
    void MajPriorityChart();
    // Captions from the text table, once for each language (the language choice calls it).
    void InitLangue();
    // The red panel of a reindex: "one moment please" over a bar of `maximum` at `position`, drawn at
    // once (the reindex runs on this thread).
    void ShowReindexPanel(int maximum, int position);
    void StepReindexPanel(int delta);
    void CloseReindexPanel();

    MainWindowModel& model() { return m_model; }
    QMenu* mainMenu() const { return m_popMainMenu; }
    // The menu whose items are the window's keys now.
    QMenu* heldMenu() const { return m_heldMenu; }
    TMenuIcon* iconBar() const { return m_menuIcon; }
    TLoginForm* loginForm() const { return m_loginForm; }
    TLastEvtForm* lastEventsWindow() const { return m_lastEvtForm; }
    TAboutForm* aboutWindow() const { return m_aboutForm; }
    TBackPlane* backdrop() const { return m_backPlane; }
    TDateTimeForm* clockPanel() const { return m_dateTimeForm; }
    QChart* priorityChart() const { return m_chart; }
    // The widget in front in the work area, nullptr when none.
    QWidget* frontPage() const { return m_front; }
    // The work area's colour (the icon bar's when no page is current).
    static QColor WorkAreaColour();
    static QColor AlarmScreenColour();

signals:
    // An exit went through: the program is to end.
    void ExitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_alarmAction_triggered();
    void on_accountsAction_triggered();
    void on_billingAction_triggered();
    void on_securityAction_triggered();
    void on_historicAction_triggered();
    void on_exitAction_triggered();
    void on_loginAction_triggered();
    void on_setupAction_triggered();
    void on_escapeAction_triggered();
    void on_menuPopAction_triggered();
    void on_aboutAction_triggered();
    void on_kvreceiverAction_triggered();
    void on_backupAction_triggered();
    void on_hiddenExitAction_triggered();
    void on_lastEventTable_cellClicked(int row, int column);

private:
    void SetUpChart();
    void ShowChart();
    // The widened chart's scale for the counts shown.
    void WidenChartScale();
    void ShowLastEvents();
    void ApplyItemStates();
    void ApplyIconBar();
    void HoldMenu(QMenu* menu);
    // The menu of the page in front (its box's menu while a box waits over it).
    void HoldFrontMenu();
    bool BoxWaitsOver(const ModulePage* page) const;
    // A box waits over a page (or, with `pageWorkToo`, a page's action runs): an exit or a login is
    // refused (true), told to the operator.
    bool RefusedWhileAtWork(bool pageWorkToo);
    void ShowFront(QWidget* page);
    void ShowModule(ModuleCode module);
    void ShowAlarmScreen();
    void AfterLogin();
    void ClockTick();
    void PopupExtras();
    void Exit();
    void PriorityClick();
    QAction* ItemAction(MainItem item) const;
    ModulePage* Page(ModuleCode module) const;

    const QScopedPointer<Ui::TMKorvane> m_ui;
    Options m_options;
    MainWindowModel m_model;
    QMenu* const m_popMainMenu;
    QMenu* m_heldMenu = nullptr;
    // The keys of a page whose box waits: the alarm command alone.
    QMenu* const m_boxMenu;
    // The pages a box waits over, once for each box.
    std::vector<const void*> m_boxPages;
    TMenuIcon* const m_menuIcon;
    TDateTimeForm* const m_dateTimeForm;
    TLoginForm* const m_loginForm;
    TLastEvtForm* const m_lastEvtForm;
    TAboutForm* const m_aboutForm;
    TBackPlane* const m_backPlane;
    AlarmSounds* const m_sounds;
    QTimer* const m_timer1;
    QTimer* const m_timerHeureDate;
    QTimer* const m_timerLogo;
    QTimer* const m_timerAutotest;
    QChart* m_chart = nullptr;
    QHorizontalStackedBarSeries* m_series = nullptr;
    QValueAxis* m_bottomAxis = nullptr;
    std::map<ModuleCode, ModulePage*> m_pages;
    ModulePage* m_alarmScreen = nullptr;
    QPointer<QWidget> m_backupSettings;
    QPointer<QWidget> m_front;
    // The page whose widget is in front (the alarm screen or the current module), nullptr for none.
    ModulePage* m_frontPage = nullptr;
    bool m_shown = false;
};

} // namespace korv::console
