#include "console/app/ModulePages.h"

#include "accounts/forms/AccountsModule.h"
#include "admin/forms/Config.h"
#include "admin/forms/SecurityModule.h"
#include "console/forms/MenuIconUnit.h"
#include "history/forms/HistoryModule.h"
#include "reports/forms/BillingModule.h"
#include "reports/lists/AccountLists.h"
#include "ui/CaptionFit.h"
#include "ui/QtText.h"

#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>

namespace korv::app {

ModulePages::ModulePages(console::TMKorvane& window, std::string reportFile,
                         std::span<const TLangueFillerEntry> languePacks)
    : window_(window), reportFile_(std::move(reportFile)), languePacks_(languePacks) {}

ModulePages::~ModulePages() = default;

void ModulePages::RegisterModulePages(const console::ModuleContext& context) {
    // The report viewers of the modules that make reports, then their e-mail composers; the window
    // takes each into its work area when shown.
    reports::TKvEditor::Context viewerContext;
    viewerContext.config = context.config;
    viewerContext.alarmCommand = [this] { window_.AlarmCommand()->trigger(); };
    viewerContext.commandLineFile = reportFile_;
    viewers_ = std::make_unique<reports::ReportViewers>(std::move(viewerContext));
    admin::TMail::Context mailContext;
    mailContext.config = context.config;
    mailContext.alarmCommand = [this] { window_.AlarmCommand()->trigger(); };
    mails_ = std::make_unique<admin::TMailForms>(std::move(mailContext), *viewers_);

    // One line a module. The account lists open in the accounts module's viewer, with the address
    // and the single account's documents in its composer.
    accounts::TAccountListHooks listHooks;
    listHooks.alarmScreenVisible = [this] { return alarm_ && alarm_->isVisible(); };
    listHooks.showReport = [this, &services = context.services](const std::string& path, int fontSize,
                                                                const std::string& address,
                                                                const std::string& documentsAccount) {
        viewers_->SelectModule(reports::TReportModule::Accounts);
        if (Status s = viewers_->KvEditorAccounts()->ShowReport(path, fontSize, true); !s.ok()) {
            services.prompter->Show(s.message());
            return;
        }
        mails_->MailAccounts()->SetAddress(address);
        mails_->SetAccountDocuments(documentsAccount);
    };
    accounts::RegisterAccountsModule(ReportingContext(context, ModuleCode::Accounts, reports::TReportModule::Accounts),
                                     *this, std::move(listHooks));
    // The history's reports open in its viewer, and wait while the alarm screen is shown (it is
    // made after the pages).
    history::THistoryPageHooks historyHooks;
    historyHooks.alarmScreenVisible = [this] { return alarm_ && alarm_->isVisible(); };
    historyHooks.showReport = [this, &services = context.services](const std::string& path,
                                                                   const std::string& composerAddress) {
        viewers_->SelectModule(reports::TReportModule::History);
        if (Status s = viewers_->KvEditorHistory()->ShowReport(path, 8, true); !s.ok()) {
            services.prompter->Show(s.message());
            return;
        }
        // Each report starts with the address it names, none when it names none.
        mails_->MailHistory()->SetAddress(composerAddress);
    };
    history::RegisterHistoryModule(ReportingContext(context, ModuleCode::History, reports::TReportModule::History),
                                   *this, std::move(historyHooks));
    admin::RegisterSecurityModule(context, *this);
    // The billing page's list reports open in its viewer once the alarm screen is not shown.
    forms::TBillingPageHooks billingHooks;
    billingHooks.alarmScreenVisible = [this] { return alarm_ && alarm_->isVisible(); };
    // The page's list runs (labels, summary, payments) are the account list reports' modes.
    billingHooks.writeReport = [&session = context.session, config = context.config, texts = context.texts](
                                   const forms::TBillingReportRequest& r) -> forms::TBillingReportRun {
        TAccountListRequest request;
        request.mode = static_cast<char>('0' + static_cast<int>(r.mode));
        request.fromAccount = r.selection.first;
        request.toAccount = r.selection.last;
        request.groupListFile = r.selection.groupListFile;
        request.excludedGroup = r.selection.excludedGroup;
        // Taken here, on the window's thread; the run reads only its copies.
        std::shared_ptr<const TCompanyConfig> shown = config ? config() : nullptr;
        std::shared_ptr<const TLangueTable> captions = texts();
        return [&session, request, shown, captions](ReportContext& progress, std::string* path) {
            const TCompanyConfig fallback;
            TAccountListEnvironment env;
            env.session = &session;
            env.config = shown ? shown.get() : &fallback;
            env.texts = captions.get();
            // A cancelled list leaves the last report as it was.
            env.dropCancelled = true;
            return PrintClientReport(request, env, progress, path);
        };
    };
    billingHooks.showReport = [this, &services = context.services](const std::string& path, int pointSize) {
        viewers_->SelectModule(reports::TReportModule::Billing);
        if (Status s = viewers_->KvEditorBilling()->ShowReport(path, pointSize, true); !s.ok()) {
            services.prompter->Show(s.message());
            return;
        }
        // The billing lists name no address.
        mails_->MailBilling()->SetAddress({});
    };
    forms::RegisterBillingModule(ReportingContext(context, ModuleCode::Billing, reports::TReportModule::Billing), *this,
                                 std::move(billingHooks));
    admin::TConfigurationHooks configHooks;
    configHooks.packs = languePacks_;
    configHooks.saved = [this](const TCompanyConfig&) {
        window_.model().ReloadConfiguration();
        window_.iconBar()
            ->Button(console::TMenuIcon::Command::Billing)
            ->setText(ui::StationText(window_.model().CurrencyCaption()));
    };
    configHooks.languageChanged = [this] { LanguageChanged(); };
    configHooks.reportViewer = [this] { return viewers_ ? viewers_->CurrentOrAccounts() : nullptr; };
    admin::RegisterConfigurationModule(context, *this, std::move(configHooks));
}

void ModulePages::LanguageChanged() {
    // The main window and its icon bar take the stored code, the alarm screen and the pages are told.
    window_.model().ReloadConfiguration();
    window_.InitLangue();
    QEvent change(QEvent::LanguageChange);
    if (alarm_)
        QCoreApplication::sendEvent(alarm_.get(), &change);
    for (console::ModulePage* page : pages_)
        if (QWidget* w = page->FrontWidget())
            QCoreApplication::sendEvent(w, &change);
    for (console::ModulePage* page : pages_)
        ui::FitCaptions(page->FrontWidget());
    // The report viewers and composers, shown or not.
    for (const reports::TReportModule m :
         {reports::TReportModule::Accounts, reports::TReportModule::History, reports::TReportModule::Billing}) {
        if (reports::TKvEditor* viewer = viewers_->Viewer(m))
            viewer->InitLangue();
        if (admin::TMail* composer = mails_->Composer(m))
            composer->InitMailForm();
    }
}

console::ModuleContext ModulePages::ReportingContext(const console::ModuleContext& context, ModuleCode module,
                                                     reports::TReportModule reports) {
    auto* host = new admin::TReportingModule(
        context.host, *viewers_->Viewer(reports), *mails_->Composer(reports),
        [this, reports] { viewers_->SelectModule(reports); }, &window_);
    reporting_[module] = host;
    return console::ModuleContext{
        .session = context.session,
        .config = context.config,
        .printing = context.printing,
        .host = *host,
        .services = context.services,
        .parent = context.parent,
        .dataRoot = context.dataRoot,
        .stationFolder = context.stationFolder,
        .texts = context.texts,
    };
}

console::TGestionAlarme& ModulePages::RegisterAlarmScreen(const console::ModuleContext& context) {
    console::TGestionAlarme::Options options;
    options.priorityChart = [this] { window_.MajPriorityChart(); };
    options.soundEnabled = [this] { return window_.model().soundEnabled(); };
    // Its printed note opens in the current report viewer, the accounts module's before any.
    options.reportViewer = [this] { return viewers_ ? viewers_->CurrentOrAccounts() : nullptr; };
    alarm_ = std::make_unique<console::TGestionAlarme>(context.host, context.session, context.config, context.printing,
                                                       std::move(options));
    if (viewer_)
        alarm_->SetAccountView(viewer_, viewerPage_);
    window_.RegisterAlarmScreen(alarm_.get());
    return *alarm_;
}

void ModulePages::AddModulePage(ModuleCode module, console::ModulePage* page) {
    pages_.push_back(page);
    // A module that makes reports comes in front with its viewer or composer while one is open.
    if (const auto it = reporting_.find(module); it != reporting_.end()) {
        it->second->SetPage(page);
        window_.RegisterModule(module, it->second);
        return;
    }
    window_.RegisterModule(module, page);
}

void ModulePages::AddAccountViewer(console::AccountViewer* viewer, console::ModulePage* page) {
    viewer_ = viewer;
    viewerPage_ = page;
}

void ModulePages::AddBackupSettings(QWidget* dialog) {
    window_.RegisterBackupSettings(dialog);
}

} // namespace korv::app
