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
#include <string_view>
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

// The command line's answers every program gives alike. `help` is the program's whole help, its
// usage line first.
//
// True for "--help" and "-h".
[[nodiscard]] bool AsksForHelp(std::string_view arg);
// True when `args` holds "--help" or "-h" (before a "--").
[[nodiscard]] bool AnyAsksForHelp(const std::vector<std::string>& args);
// For a program whose own arguments are values only (the senders): takes the values out of `args`
// and returns them. The options stand before the first value; from there on, or after a "--"
// (taken out too), every argument is a value whatever it looks like, so that a message that starts
// with "-" reaches the program as it is. `args` keeps the options.
[[nodiscard]] std::vector<std::string> TakeValues(std::vector<std::string>& args);
// The first argument before a "--" that is written as an option ("--name") and is none of the
// options above; empty when there is none. For programs whose own arguments are values only.
[[nodiscard]] std::string UnknownOption(const std::vector<std::string>& args);
// What a usage error says of an argument the program does not take: "unknown option --x" for one
// written as an option, else "bad argument x".
[[nodiscard]] std::string NotTakenText(const std::string& arg);
// The help on standard output; returns 0, the exit status of a program asked for it.
int PrintHelp(std::string_view help);
// "<program>: <message>", a blank line and the help on standard error; returns 2, the exit status of
// a command line the program does not take.
int UsageError(std::string_view program, std::string_view message, std::string_view help);
// "<program>: <line>" on standard error; returns 1, the exit status of a program that failed.
int Failure(std::string_view program, std::string_view line);

// The data folder (DataFolder()) as a program that works in it finds it: OK when it is a folder that
// may be read and entered; NotFound "no data folder PATH" when nothing is there; PermissionDenied
// when it may not be read; else an IOError naming the path and why it cannot be used (a file in its
// place or in the place of a folder above it), in words.
[[nodiscard]] Status CheckDataFolder();

// Whether a window program can reach a display: a Qt platform named other than X (offscreen, say),
// or the display of X or Wayland named. Decided from the environment alone, before the application
// object, which aborts the program when there is none: a refusal is then said on standard error.
[[nodiscard]] bool DisplayGiven();

} // namespace korv::platform
