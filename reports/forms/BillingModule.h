// The billing module in the main program: its page (F3), the layout preview and the logo resize
// window of the current invoice layout.
#pragma once

#include "console/modules/ModuleContext.h"
#include "reports/forms/Facturation.h"

namespace korv::forms {

// `hooks`: the list reports' writer and viewer (the preview and logo window are set here when unset).
TFacturation* RegisterBillingModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                                    TBillingPageHooks hooks = {});

} // namespace korv::forms
