#include "console/modules/forms/ModulePage.h"

namespace korv::console {

// The interfaces' one place of definition.
ModuleHost::~ModuleHost() = default;
ModulePage::~ModulePage() = default;

} // namespace korv::console
