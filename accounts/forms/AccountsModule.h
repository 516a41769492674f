// The accounts module in the main program: its page (F2, the management panel and the dossier) and
// the read-only viewer that the alarm screen shows over itself.
#pragma once

#include "console/modules/ModuleContext.h"

namespace korv::accounts {

void RegisterAccountsModule(const console::ModuleContext& context, console::ModuleRegistry& registry);

} // namespace korv::accounts
