// The billing module in the main program: its page (F3) and the invoice designer that the page's F2
// shows, with the logo resize window of the designer's layout.
#pragma once

#include "console/modules/forms/ModuleContext.h"
#include "reports/forms/Facturation.h"

namespace korv::forms {

// `hooks`: the list reports' writer and viewer (the invoice run's layout comes from the designer when unset).
TFacturation* RegisterBillingModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                                    TBillingPageHooks hooks = {});

} // namespace korv::forms
