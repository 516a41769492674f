// The driver's printer output, from its printer module (tools/korvstore_print/ModulePrinter.h).
#pragma once

#include "tools/korvstore_print/ModulePrinter.h"

#include <memory>
#include <string>

namespace korv::tool {

// Loads the module (once) and opens a printer with the station's code page as it is now; none, with
// *error naming the module and why, when it cannot load.
std::unique_ptr<ModulePrinter> OpenModulePrinter(std::string* error);

} // namespace korv::tool
