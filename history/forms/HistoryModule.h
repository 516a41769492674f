// The history module in the main program: its page (F5).
#pragma once

#include "console/modules/forms/ModuleContext.h"
#include "history/forms/historic.h"

namespace korv::history {

// `hooks`: what the page needs beside the context (the report viewer, whether the alarm screen shows).
void RegisterHistoryModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                           THistoryPageHooks hooks = {});

} // namespace korv::history
