#include "BillingModule.h"

#include "InvoicePreview.h"
#include "TailleForm.h"
#include "reports/billing/InvoiceLayout.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

namespace korv::forms {

TFacturation* RegisterBillingModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                                    TBillingPageHooks hooks) {
    platform::Prompter& prompter = *context.services.prompter;
    auto texts = context.texts;
    auto* page = new TFacturation(context.session, texts, prompter, &context.host, {}, context.parent);
    if (!hooks.showLayoutPreview) {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        hooks.showLayoutPreview = [page, printer, texts, &prompter] {
            billing::TInvoiceLayout layout{};
            std::string path, logo;
            if (Status s = billing::OpenDefaultInvoiceLayout(&layout, &path); !s.ok()) {
                prompter.Show(s.message());
                return;
            }
            if (billing::LayoutHasLogo(layout))
                (void)billing::ReadLogoCompanion(path, &logo); // no companion: the sheet shows no logo
            MakeInvoicePreview(LayoutPreviewPage(layout, logo, *texts()), *printer, page)->open();
        };
    }
    if (!hooks.showLogoWindow) {
        hooks.showLogoWindow = [page, texts, &prompter] {
            billing::TInvoiceLayout layout{};
            std::string path, logo;
            if (Status s = billing::OpenDefaultInvoiceLayout(&layout, &path); !s.ok()) {
                prompter.Show(s.message());
                return;
            }
            if (Status s = billing::ReadLogoCompanion(path, &logo); !s.ok() || logo.empty()) {
                prompter.Show(s.ok() ? path + ": the layout has no logo" : s.message());
                return;
            }
            auto* window = new TTailleForm(*texts(), prompter, page);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->Open(logo, path);
        };
    }
    page->SetHooks(std::move(hooks));
    registry.AddModulePage(ModuleCode::Billing, page);
    return page;
}

} // namespace korv::forms
