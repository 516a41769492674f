/*
 * Words the refusals for an installation folder in use; both end with the users from FolderUsers
 * in brackets, after a text that asks for the programs to be closed.
 */
#include "setup/FolderUse.h"

#include "setup/SetupTexts.h"

namespace korv::setup {

std::string InstallRefusalText(const TFolderUse& use, const TLangueTable& texts) {
    // Any user other than the receiver gets the Korvane text.
    const std::string_view exit = use.by == TFolderUse::By::Receiver
                                      ? std::string_view(texts.TxtPleaseExitFromKvReceiver)
                                      : std::string_view(texts.TxtPleaseExitFromKorvane);
    return Join(exit, kCrLf, "(", FolderUsers(use), ")");
}

std::string CannotRemoveText(const std::string& folder) {
    return "Cannot remove " + folder +
           ":  It is being used by another person or program.  Close any programs that might be using the folder "
           "and try again.";
}

std::string UninstallRefusalText(const std::string& folder, const TFolderUse& use) {
    return CannotRemoveText(folder) + " (" + FolderUsers(use) + ")";
}

} // namespace korv::setup
