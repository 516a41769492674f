// Finding the system's programs in the process list by executable name.
#pragma once

#include <cstdint>
#include <string_view>

namespace korv {

// Running copies of "KORVANE.EXE" and "PIROLET.EXE" counted by the last search for that name (0 otherwise).
extern int32_t KorvaneInstances;
extern int32_t PiroletInstances;

// True when a running process is the program `exeName` ("KVRECEIVER.EXE"): the whole executable
// name compared ignoring case and a trailing ".exe"/".vlt". Searches for KORVANE.EXE and PIROLET.EXE
// count every running copy (the caller included) in the counters above; other searches stop at the
// first match and leave both at 0.
bool IsProgramRunning(std::string_view exeName);

} // namespace korv
