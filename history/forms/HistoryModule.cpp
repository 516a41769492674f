/*
 * Creates the history page from the program's shared context and adds it to the registry as the
 * History module's page, parented to the context's window.
 */
#include "history/forms/HistoryModule.h"

#include <utility>

namespace korv::history {

void RegisterHistoryModule(const console::ModuleContext& context, console::ModuleRegistry& registry,
                           THistoryPageHooks hooks) {
    registry.AddModulePage(ModuleCode::History, new THistorique(context.session, context.config, &context.host,
                                                                std::move(hooks), context.parent));
}

} // namespace korv::history
