// The uninstaller's work: it removes the main program's run-at-logon entry, desktop shortcut and
// applications-menu folder, and renames the installation folder of every drive, <drive>/KORV, to the
// first free <drive>/korvbu<k> instead of deleting it, so that no data is lost.
#pragma once

#include "store/text/LangueTable.h"

#include <string>
#include <vector>

namespace korv::setup {

struct TUninstallResult {
    bool refused = false;                 // an installation folder was in use: nothing was changed
    std::vector<std::string> problems;    // the refusal, or the folders that could not be renamed
    std::vector<std::string> renamedFrom; // for each installation folder found: its path, "E" when its rename failed
    std::vector<std::string> renamedTo;
    std::string summary; // the closing message: TxtThereIsNoKorvane, or TxtProcessDidRemoveAll and the lines
};

// The first k from 1 for which <drive>/korvbu<k> does not exist.
int NextUninstallNumber(const std::string& drive);

// The closing message: TxtThereIsNoKorvane when no installation folder was found; else
// TxtProcessDidRemoveAll and a line for each folder renamed, numbered by its place among those
// found (a failed one, "E", keeps its number); empty when every rename failed.
std::string UninstallSummary(size_t found, const std::vector<std::string>& renamedFrom,
                             const std::vector<std::string>& renamedTo, const TLangueTable& texts);

// Uninstalls on `drives` (in order). First every installation folder is looked at: while one is in
// use (FolderUse.h) nothing is changed and the result is refused. A rename never replaces anything
// that exists under the new name.
void RunUninstall(const std::vector<std::string>& drives, const TLangueTable& texts, TUninstallResult* result);

} // namespace korv::setup
