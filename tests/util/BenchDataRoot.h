// The data folder a benchmark program works in.
#pragma once

#include <string>
#include <string_view>

namespace korv::test {

// Makes an empty data folder (with its KORV folder) under /tmp named after `tag`, removed when the
// program exits, sets it as the data root and names this computer BENCH. With `quietNotices` the
// services are installed for the rest of the program with a notice sink that drops what it is told
// (a full stack's notices are not what is measured; the figures are all a benchmark prints).
std::string MakeBenchDataRoot(std::string_view tag, bool quietNotices);

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long ProcessStatusKb(const char* field);

// Starts the peak resident figure (VmHWM) again from the present one, so that a step's own peak is
// told apart from what came before; false when the kernel does not allow it.
bool ResetPeakMemory();

} // namespace korv::test
