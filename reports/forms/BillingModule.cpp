/*
 * Builds the billing page and its invoice designer, joins them through hooks and registers the
 * page under the billing code. The designer's own hook opens the resize window, and the page later
 * asks the designer for the layout of an invoice run.
 */
#include "BillingModule.h"

#include "InvoiceGenerator.h"
#include "TailleForm.h"
#include "reports/billing/InvoiceLayout.h"
#include "ui/PageWorkPanel.h"

namespace korv::forms {

TFacturation* RegisterBillingModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                                    TBillingPageHooks hooks) {
    platform::Prompter& prompter = *context.services.prompter;
    auto texts = context.texts;
    auto* page = new TFacturation(context.session, texts, prompter, &context.host, {}, context.parent);
    // The invoice designer, shown by F2 in front of the page; its logo item opens the resize window.
    auto* designer = new TInvoiceGeneratorForm(texts, prompter, &context.host, {}, page);
    designer->hide();
    designer->SetWork(new console::TPageWork(designer));
    TInvoiceDesignerHooks designerHooks;
    designerHooks.showLogoWindow = [designer, texts, &prompter](const std::string& logo, const std::string& layout,
                                                                std::function<void(const std::string&)> replaced) {
        auto* window = new TTailleForm(*texts(), prompter, designer);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Open(logo, layout, std::move(replaced));
    };
    designer->SetHooks(std::move(designerHooks));
    // A caller's own layout source is kept; the designer fills in just when none was given.
    if (!hooks.openLayout)
        hooks.openLayout = [designer](billing::TInvoiceLayout* layout, std::string* logo) {
            return designer->LayoutForPrinting(layout, logo);
        };
    page->SetHooks(std::move(hooks));
    // Must follow the designer's SetHooks: SetDesigner adds its closed hook to those already
    // there, and a later SetHooks would replace it.
    page->SetDesigner(designer);
    registry.AddModulePage(ModuleCode::Billing, page);
    return page;
}

} // namespace korv::forms
