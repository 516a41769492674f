// The billing page TFacturation, the main program's billing module (ModuleCode::Billing): an
// account range and up to five groups (one excluded) on the selection panel, five tabs, each with
// its run. The invoice run opens the invoice layout, asks the printer dialog and prints the
// invoices (numbered, counted down and journalled by reports/billing); the other four runs write a
// list report that the hooks write and show. Questions and messages go through the prompter.
#pragma once

#include "console/modules/forms/ModulePage.h"
#include "platform/Prompter.h"
#include "platform/Status.h"
#include "reports/billing/BillingRun.h"
#include "store/base/DateTime.h"
#include "store/config/Session.h"
#include "store/text/LangueTable.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace korv {
class ReportContext;
}

namespace korv::ui {
class TAfterAlarmScreen;
}

namespace korv::console {
class TPageWork;
}

namespace korv::forms {

// Report modes of the runs, as the account list reports number them.
enum class BillingMode { AddressLabels = 4, Invoices = 6, Summary = 7, AllPayments = 8, LastPayments = 9 };

// One list run as the page hands it over.
struct TBillingReportRequest {
    BillingMode mode = BillingMode::AddressLabels;
    billing::TBillingSelection selection;
    TDateRec billingDate{};
};

// A list run made ready on the window's thread, run off it: writes the report (its progress and
// Cancel through `progress`) and gives its path (empty: nothing written).
using TBillingReportRun = std::function<Status(ReportContext& progress, std::string* path)>;

struct TBillingPageHooks {
    // Makes the list run of a request (modes 4, 7, 8, 9) ready, taking what it needs of the
    // configuration and the texts now. Unset: those runs tell that the report is not available.
    std::function<TBillingReportRun(const TBillingReportRequest&)> writeReport;
    // Shows a written report in the billing viewer with the run's point size.
    std::function<void(const std::string& path, int pointSize)> showReport;
    // The page hands a report over only once the alarm screen is not shown.
    std::function<bool()> alarmScreenVisible;
    // The printer dialog of an invoice run; true when confirmed. Unset: QPrintDialog.
    std::function<bool(QPrinter&)> askPrinter;
    // The layout of an invoice run, opened through the invoice designer (its logo in *logoPath);
    // false stops the run. Unset: the data folder's default layout.
    std::function<bool(billing::TInvoiceLayout* layout, std::string* logoPath)> openLayout;
};

class TInvoiceGeneratorForm;

class TFacturation final : public QWidget, public console::ModulePage {
    Q_OBJECT

public:
    using TextSource = std::function<std::shared_ptr<const TLangueTable>()>;
    // REQUIRES: session, prompter and host outlive the page.
    TFacturation(const Session& session, TextSource texts, platform::Prompter& prompter, console::ModuleHost* host,
                 TBillingPageHooks hooks = {}, QWidget* parent = nullptr);
    ~TFacturation() override;

    // --- ModulePage ---
    QWidget* FrontWidget() override;
    QMenu* PopupMenu() override;
    QColor Colour() const override;
    void Opened() override;

    // The set-up: captions, groups, empty range, the first tab (skipped while the page is set up).
    void SetUp(bool force = false);
    // The print buttons' runs.
    void PrintSelectedBilling(BillingMode mode, int pointSize);
    // Opens the billing panel of the automatic billing tab.
    void OpenBillingPanel();
    const TDateRec& billingDate() const { return m_billingDate; }
    void SetHooks(TBillingPageHooks hooks) { m_hooks = std::move(hooks); }
    const TBillingPageHooks& hooks() const { return m_hooks; }
    // The invoice designer that F2 shows in front of the page. REQUIRES: it outlives the page's use.
    void SetDesigner(TInvoiceGeneratorForm* designer);
    // F2: the designer in front, its menu held by the main window.
    void ShowDesigner();
    bool designerShown() const { return m_designerShown; }
    const billing::TBillingSums& lastSums() const { return m_sums; }
    bool running() const { return m_running; }
    // The runs' work off the window's thread.
    console::TPageWork* work() const { return m_work; }
    // Asks the question of the Cancel button (tests call it while a run waits).
    void AskCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildWaitPanel(QVBoxLayout* outer);
    void BuildTabs(QVBoxLayout* mainLayout);
    void BuildSelectionPanel(QVBoxLayout* mainLayout);
    void BuildInvoicePanel(QVBoxLayout* mainLayout);
    void BuildMenu();
    void Caption();
    void StepDate(int unit, int direction);
    [[nodiscard]] bool ReadSelection(billing::TBillingSelection* selection);
    void RunInvoices(const billing::TBillingSelection& selection);
    // A list run has ended; its report is handed to the viewer once the alarm screen is not shown.
    void ReportWritten(const Status& run, const std::string& path, bool cancelled, int pointSize);
    void HandOver(const std::string& path, int pointSize);
    void ShowWait(bool waiting);
    void Exit();

    const Session& m_session;
    TextSource m_texts;
    platform::Prompter& m_prompter;
    console::ModuleHost* const m_host;
    TBillingPageHooks m_hooks;

    QMenu* const m_menu;
    // The runs: the invoice run, which may wait for an account's key held at another station, and
    // the list reports.
    console::TPageWork* const m_work;
    // A written list report waits here while the alarm screen is shown.
    ui::TAfterAlarmScreen* const m_afterAlarm;
    QAction* m_alarmAction = nullptr;
    QAction* m_generatorAction = nullptr;
    QAction* m_exitAction = nullptr;

    QWidget* m_main = nullptr;      // FacturationMain
    QWidget* m_wait = nullptr;      // WaitPanel
    QLabel* m_waitMoment = nullptr; // PrintUnInstantLabel
    QLabel* m_waitSearching = nullptr;
    QPushButton* m_cancelPrint = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::array<QPushButton*, 5> m_tabPrint{};
    QWidget* m_info = nullptr; // FactInfoPanel
    QLabel *m_clientLabel = nullptr, *m_fromLabel = nullptr, *m_toLabel = nullptr, *m_groupLabel = nullptr,
           *m_excludeLabel = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    std::array<QComboBox*, 5> m_groups{};
    QComboBox* m_exclude = nullptr;
    QWidget* m_billing = nullptr; // FactBillingPanel
    QLabel *m_dateLabel = nullptr, *m_indexLabel = nullptr, *m_exportLabel = nullptr, *m_descLabel = nullptr,
           *m_messageLabel = nullptr;
    QLineEdit* m_date = nullptr;
    QCheckBox* m_indexation = nullptr;
    QCheckBox* m_exportation = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_message1 = nullptr;
    QLineEdit* m_message2 = nullptr;
    QPushButton* m_billingPrint = nullptr;
    QPushButton* m_billingCancel = nullptr;

    TDateRec m_billingDate{};
    billing::TBillingSums m_sums;
    TInvoiceGeneratorForm* m_designer = nullptr;
    bool m_designerShown = false;
    bool m_pageShown = false;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace korv::forms
