// Whether an installation's data folder is in use, so that the setup programs leave it alone: a
// rename or a copy over it would succeed under a program that runs on it (Linux lets both happen to
// open files), and that program would go on with files that are no longer the installation's.
#pragma once

#include "store/text/LangueTable.h"

#include <string>
#include <vector>

namespace korv::setup {

struct TFolderUse {
    enum class By {
        Nobody,
        Korvane,  // the main program runs on it (on this computer)
        Receiver, // the receiver program runs on it (on this computer)
        Station,  // another program or workstation: a presence held, or another computer's lock entries
    };
    By by = By::Nobody;
    std::vector<std::string> users; // who, in words ("korvane (process 4242)", "computer DESK2: USER.LCK")

    bool InUse() const { return by != By::Nobody; }
};

// Looks at the data folder of `drive` (<drive>/KORV): the main and receiver programs of this
// computer that have a file of it open, run from it or in it; every presence held in it (a program
// of the system that runs on it, on any computer); and the entries of other computers in its lock
// tables, unless their computer has shown a presence and no longer holds it (a stopped station's
// entries are stale). Sets the data root to `drive`: the setup programs work on the drive they look at.
TFolderUse FindFolderUse(const std::string& drive);

// The installer's refusal: TxtPleaseExitFromKorvane (or ...KvReceiver for the receiver), then who
// uses the folder.
std::string InstallRefusalText(const TFolderUse& use, const TLangueTable& texts);

// The uninstaller's message for an installation folder it cannot rename.
std::string CannotRemoveText(const std::string& folder);
// The uninstaller's refusal for the installation folder `folder` in use: that message and who uses it.
std::string UninstallRefusalText(const std::string& folder, const TFolderUse& use);

} // namespace korv::setup
