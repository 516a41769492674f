// The security module in the main program: the operators-and-rights page (F4).
#pragma once

#include "console/modules/forms/ModuleContext.h"

namespace korv::admin {

void RegisterSecurityModule(const console::ModuleContext& context, console::ModuleRegistry& registry);

} // namespace korv::admin
