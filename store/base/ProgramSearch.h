// Finding the system's programs in the process list by executable name.
#pragma once

#include <cstdint>
#include <string_view>

namespace korv {

// True when a running process is the program `exeName` ("KVRECEIVER.EXE"): the whole executable
// name compared ignoring case and a trailing ".exe"/".vlt". A search for KORVANE.EXE or PIROLET.EXE
// counts every running copy (the caller included) into *instances (when given); any other search
// stops at the first match and gives 0 there.
bool IsProgramRunning(std::string_view exeName, int32_t* instances = nullptr);

} // namespace korv
