// The accounts module in the main program: its page (F2, the management panel and the dossier) and
// the read-only viewer that the alarm screen shows over itself.
#pragma once

#include "accounts/forms/ListsTab.h"
#include "console/modules/forms/ModuleContext.h"

namespace korv::accounts {

// `listHooks`: where the Lists tab hands the lists it writes.
void RegisterAccountsModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                            TAccountListHooks listHooks = {});

} // namespace korv::accounts
