#include "accounts/forms/AccountsModule.h"

#include "accounts/forms/Clients.h"
#include "ui/PageWorkPanel.h"

namespace korv::accounts {

void RegisterAccountsModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                            TAccountListHooks listHooks) {
    auto* page =
        new TSAccount(TSAccount::Mode::Editable, context.session, context.config, &context.host, context.parent);
    page->SetListHooks(std::move(listHooks));
    page->SetWork(new console::TPageWork(page));
    registry.AddModulePage(ModuleCode::Accounts, page);
    // The viewer has no host: it is shown by the alarm screen, over its own page.
    auto* viewer = new TSAccount(TSAccount::Mode::Viewer, context.session, context.config, nullptr, context.parent);
    registry.AddAccountViewer(viewer, viewer);
}

} // namespace korv::accounts
