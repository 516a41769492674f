// Whether a data folder is in use, so that the setup and restore programs leave it alone: a rename,
// a copy or a restore over it would succeed under a program that runs on it (Linux lets all of them
// happen to open files), and that program would go on with files that are no longer the station's.
#pragma once

#include <string>
#include <vector>

namespace korv {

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
// entries are stale). Sets the data root to `drive`: the callers work on the drive they look at.
TFolderUse FindFolderUse(const std::string& drive);

// Who uses the folder, in words, separated by ", ".
std::string FolderUsers(const TFolderUse& use);

} // namespace korv
