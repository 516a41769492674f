// The setup programs' messages for an installation in use (store/base/FolderUse.h finds the use).
#pragma once

#include "store/base/FolderUse.h"
#include "store/text/LangueTable.h"

#include <string>
#include <vector>

namespace korv::setup {

using korv::FindFolderUse;
using korv::TFolderUse;

// The installer's refusal: TxtPleaseExitFromKorvane (or ...KvReceiver for the receiver), then who
// uses the folder.
std::string InstallRefusalText(const TFolderUse& use, const TLangueTable& texts);

// The uninstaller's message for an installation folder it cannot rename.
std::string CannotRemoveText(const std::string& folder);
// The uninstaller's refusal for the installation folder `folder` in use: that message and who uses it.
std::string UninstallRefusalText(const std::string& folder, const TFolderUse& use);

} // namespace korv::setup
