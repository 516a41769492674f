// The command-line form of the restore: the same run as the restore page, without a display.
#pragma once

#include "platform/Status.h"
#include "restore/Restore.h"

#include <functional>
#include <string>
#include <vector>

namespace korv::restore {

inline constexpr char kCommandHelp[] =
    "usage: dunmere [--data-root DIR] [--computer NAME] [--now ISO-DATE-TIME] [--station-dir DIR]\n"
    "               [--from FOLDER --date YYYY-MM-DD [--events data|current|all] [--overwrite]]\n"
    "               [--finish | --undo]\n"
    "\n"
    "The restore program. Without --from it shows the restore wizard. With --from it restores the\n"
    "data folder DIR/KORV (DIR: --data-root, else KORV_DATA_ROOT, else the current folder) from the\n"
    "backup of the given date in FOLDER, as the wizard does, and prints the restore log:\n"
    "  --events data      the data files, sounds and documents only\n"
    "  --events current   and the events of the date's month (and of the month before when the same\n"
    "                     backup wrote it) (the default)\n"
    "  --events all       and the events of every month in FOLDER\n"
    "  --overwrite        rewrite an existing data folder (its company file KVCIE.DTA is kept)\n"
    "  --finish           finish a restore of DIR/KORV that was cut short\n"
    "  --undo             undo it: the data folder as it was before that restore\n"
    "Nothing is restored while a program of the station uses the data folder, and no new restore\n"
    "starts over one that was cut short.\n"
    "Exit status: 0 every file restored, 1 refused or not every file restored (the log names them),\n"
    "2 bad usage.\n";

struct TCommand {
    bool help = false;
    std::string folder;
    std::string date; // YYYY-MM-DD
    EventOption events = EventOption::CurrentMonth;
    bool overwrite = false;
    bool finish = false; // settle a restore cut short
    bool undo = false;
    std::string drive; // set by the caller: the data root
    bool Given() const { return !folder.empty() || finish || undo; }
};

// The program's own arguments (the common options taken out). No argument at all: Given() is false,
// the wizard runs. InvalidArgument for anything else that is not a whole command.
[[nodiscard]] Status ParseCommand(const std::vector<std::string>& args, TCommand* command);

// Finds the backup of the date, checks and runs the restore. `out` gets the log, `err` the refusal.
// The exit status: 0 complete, 1 refused or incomplete.
int RunCommand(const TCommand& command, const TLangueTable& texts, const std::function<void(const std::string&)>& out,
               const std::function<void(const std::string&)>& err);

} // namespace korv::restore
