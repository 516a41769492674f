/*
 * Creates the operators-and-rights page from the context's session, host and parent and enters it
 * in the registry under the security code.
 */
#include "admin/forms/SecurityModule.h"

#include "admin/forms/GesSecur.h"

namespace korv::admin {

void RegisterSecurityModule(const console::ModuleContext& context, console::ModuleRegistry& registry) {
    registry.AddModulePage(ModuleCode::Security, new TSecurite(context.session, &context.host, context.parent));
}

} // namespace korv::admin
