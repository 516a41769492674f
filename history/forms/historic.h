// The history page THistorique, a module page of the main window (ModuleCode::History): a list tab
// that collects a report's filters and runs the history report writer, a delete tab that removes a
// month of events, and a reindex tab that rebuilds a month's indexes. The widgets are bound to
// THistoryPageModel (history/HistoryPage.h); questions and messages go through the program's prompter.
//
// A report is written off the window's thread by the page's work (console::TPageWork), whose panel
// shows the accounts or events read of the report's; the wait panel stands in for the tabs, its
// Cancel (after a question) stops the writer, and printing cannot start again while a report runs.
// A cancelled report is not shown and leaves the report file as it was.
#pragma once

#include "console/modules/forms/ModulePage.h"
#include "history/HistoryPage.h"
#include "history/PeriodLists.h"
#include "history/ReportContext.h"
#include "platform/Status.h"
#include "store/config/Config.h"

#include <QScopedPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QMenu;

namespace Ui {
class THistorique;
}

namespace korv {
struct Session;
}

namespace korv::ui {
class TAfterAlarmScreen;
}

namespace korv::console {
class TPageWork;
}

namespace korv::history {

// What the page needs of the program around it.
struct THistoryPageHooks {
    // The report writer's output goes to the report viewer: the path, and the address the page puts
    // into the e-mail composer (empty: none). Unset: the file is opened with the desktop's handler.
    std::function<void(const std::string& path, const std::string& composerAddress)> showReport;
    // The page hands a report over only once the alarm screen is not shown.
    std::function<bool()> alarmScreenVisible;
    // While the viewer shows, the list tab is not prepared again.
    std::function<bool()> viewerVisible;
};

class THistorique final : public QWidget, public console::ModulePage {
    Q_OBJECT

public:
    using ConfigSource = std::function<TConfigSnapshot()>;

    // REQUIRES: `session` (the main window's login) and `host` outlive the page.
    THistorique(const Session& session, ConfigSource config, console::ModuleHost* host, THistoryPageHooks hooks = {},
                QWidget* parent = nullptr);
    ~THistorique() override;

    // --- ModulePage ---
    QWidget* FrontWidget() override { return this; }
    QMenu* PopupMenu() override { return m_menu; }
    QColor Colour() const override;
    void Opened() override;

    THistoryPageModel& model() { return m_model; }
    console::TPageWork* work() const { return m_work; }
    bool running() const { return m_running; }
    // The interval of the writer's hook (tests make it shorter).
    void SetYieldInterval(std::chrono::milliseconds interval) { m_yieldInterval = interval; }

private slots:
    void on_listPrintPushButton_clicked();
    void on_cancelPrintPushButton_clicked();
    void on_delPeriodDeletePushButton_clicked();
    void on_pageHistoricTabWidget_currentChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenu();
    void BuildSteppers();
    void BindFilters();
    void InitLangue();
    void PreparePage();
    void PrepareListTab();
    void ShowFilters();
    void ShowTimesInUse();
    void PrepareDeleteTab();
    // The month name behind a list's item, as the lists were filled.
    std::string PeriodOf(const TMonthList& list, int index) const;
    void PrepareReindexTab();
    void MonthChosen(int index);
    void ReindexChosen(int index);
    void ExitCommand();
    void AskCancel();
    void RunReport();
    void HandOver(const std::string& path, const std::string& address);
    void ReportWritten(const Status& written, const std::string& path, const std::string& address, bool cancelled);
    // The wait panel goes; the report written (none: cancelled or failed) is handed over.
    void FinishRun(const std::string& path, const std::string& address);
    void ShowWait(bool waiting);

    const QScopedPointer<Ui::THistorique> m_ui;
    const Session& m_session;
    ConfigSource m_config;
    console::ModuleHost* const m_host;
    THistoryPageHooks m_hooks;
    QMenu* const m_menu;
    // A month's delete and reindex, which may wait for another station, and the reports run here.
    console::TPageWork* m_work = nullptr;
    QAction* m_alarmAction = nullptr;
    QAction* m_exitAction = nullptr;
    // The report written waits here while the alarm screen is shown.
    ui::TAfterAlarmScreen* const m_afterAlarm;
    THistoryPageModel m_model;
    TPeriodLists m_lists;
    bool m_cancelled = false;
    std::chrono::milliseconds m_yieldInterval = ReportContext::kDefaultInterval;
    bool m_pageReady = false;
    bool m_running = false;
    bool m_filling = false;
    QCheckBox* m_typeBoxes[kHistoryTypeBoxCount] = {};
    QCheckBox* m_priorityBoxes[kHistoryPriorityCount] = {};
    QCheckBox* m_partitionBoxes[kHistoryPartitionCount] = {};
};

} // namespace korv::history
