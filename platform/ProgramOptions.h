// The options every program of the station takes, parsed in one place:
//
//   --data-root DIR     the folder that holds the data folder KORV/ (else KORV_DATA_ROOT, else the
//                       current folder)
//   --computer NAME     this workstation's name (else KORV_COMPUTER_NAME, else the host name)
//   --now ISO           the clock runs on from this local date-time (else KORV_NOW)
//   --station-dir DIR   this computer's own settings folder (else KORV_STATION_DIR, else
//                       $XDG_CONFIG_HOME/korvane, else ~/.config/korvane)
//
// A program's main takes them out of its arguments first and parses what is left as its own.
#pragma once

#include "platform/Clock.h"
#include "platform/Status.h"

#include <optional>
#include <string>
#include <vector>

namespace korv::platform {

struct ProgramOptions {
    std::optional<std::string> dataRoot;
    std::optional<std::string> computer;
    std::optional<std::string> now;
    std::optional<std::string> stationFolder;
};

// For a program's usage line, and the lines of its help.
inline constexpr char kProgramOptionsUsage[] =
    "[--data-root DIR] [--computer NAME] [--now ISO-DATE-TIME] [--station-dir DIR]";
inline constexpr char kProgramOptionsHelp[] =
    "  --data-root DIR     the folder that holds the data folder KORV (else KORV_DATA_ROOT, else the\n"
    "                      current folder)\n"
    "  --computer NAME     this workstation's name (else KORV_COMPUTER_NAME, else the host name)\n"
    "  --now ISO           the clock runs on from this local date-time, as 2006-12-31T23:59:00 (else\n"
    "                      KORV_NOW)\n"
    "  --station-dir DIR   this computer's settings folder (else KORV_STATION_DIR, else\n"
    "                      ~/.config/korvane)\n";

// Takes the options out of `args`, wherever they stand, as "--name VALUE" or "--name=VALUE", up to a
// "--" (taken out too: what follows it is the program's even when it looks like an option). The
// program's own arguments stay, in their order. An option without its value or given twice is an
// InvalidArgument naming it; `args` is then left as it was.
[[nodiscard]] Status TakeProgramOptions(std::vector<std::string>& args, ProgramOptions* options);

// Installs the options for the process: the data root, the computer name, the station folder, and
// `clock` running from --now (else KORV_NOW, else the system's time). An InvalidArgument, nothing
// installed, when the date-time is malformed. REQUIRES: called once, before any thread starts.
[[nodiscard]] Status ApplyProgramOptions(const ProgramOptions& options, SystemClock* clock);

} // namespace korv::platform
