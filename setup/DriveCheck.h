// The drive check of the destination page: whether the chosen installation type may go ahead on a
// drive, and the page's explanation.
#pragma once

#include "setup/SetupChoices.h"
#include "store/text/LangueTable.h"

#include <cstdint>
#include <string>

namespace korv::setup {

struct TDriveState {
    bool installFolder = false; // <drive>/KORV is a folder that can be entered
    bool oldDataFolder = false; // <drive>/KORV.DTA likewise
};

struct TDriveCheck {
    std::string info;                 // the page's information text (station bytes, CR LF breaks)
    bool nextEnabled = false;         // the type may go ahead on the drive
    bool backupWanted = false;        // Next backs the installation up first
    bool createInstallFolder = false; // the update from KORV 8 makes <drive>/KORV at once
};

// Looks at the drive (nothing is changed).
TDriveState ReadDriveState(const std::string& drive);

// The check of `type` for `app` on a drive in `state`; `languageCode` is the page's language (three
// languages break one message elsewhere).
TDriveCheck CheckDrive(InstallType type, Application app, uint8_t languageCode, const TDriveState& state,
                       const TLangueTable& texts);

} // namespace korv::setup
