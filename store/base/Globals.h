// Program globals shared by several units of every program that uses the data folder.
// Globals that belong to one unit (configuration, operator, text table) are declared in that unit.
#pragma once

#include <atomic>

namespace korv {

// Set by the Cancel buttons of the report pages; report loops and the report-file writer stop on it.
extern std::atomic<bool> PrintCancelled;

} // namespace korv
