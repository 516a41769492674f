// Shortcuts, the run-at-logon entry, the shell folders and the recycle bin of the setup programs.
//
// A shortcut is a desktop entry (a `.desktop` file, type Application) whose Exec line starts its
// program with an argument list, each argument quoted as the desktop-entry format asks, so that no
// blank, quote, '$' or '%' of a path changes what is run. The run-at-logon entry is a desktop entry
// of the XDG autostart folder: the user's, or the system's when the program runs as root. The shell
// folders are those of QStandardPaths; the recycle bin is the desktop's trash.
#pragma once

#include "platform/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv::platform {

enum class ShellFolder {
    Desktop,   // the desktop
    Programs,  // the applications menu (its entries and sub-folders)
    Autostart, // the programs started at logon: $XDG_CONFIG_HOME/autostart, or as root the first
               // folder of $XDG_CONFIG_DIRS (default /etc/xdg) followed by /autostart
};

// The folder's path; empty when it cannot be told (no home folder). It may not exist yet.
std::string ReadShellFolder(ShellFolder folder);

struct Shortcut {
    std::string name;              // shown under the icon and in the menu
    std::string program;           // absolute path of the program
    std::vector<std::string> args; // its arguments
    std::string workFolder;        // the folder it starts in; empty: not set
};

// The text of the desktop entry of `shortcut`. InvalidArgument when a path or argument holds a
// control character (it could not stay on its line) or the program is not an absolute path.
Status DesktopEntryText(const Shortcut& shortcut, std::string* text);

// Writes the shortcut as `<linkFolder>/<fileName>` (fileName ends in ".desktop"), replacing an
// older one whole (a new file renamed into place), executable so that desktops trust it. The link
// folder must exist. Fails with the path and the reason.
Status CreateShortcut(const Shortcut& shortcut, const std::string& linkFolder, const std::string& fileName);

// Moves the file at `path` to the trash. NotFound when there is no such file; IOError when it
// could not be moved (it is then left where it was).
Status DeleteToRecycleBin(const std::string& path);

// The autostart entry of `appName` ("<appName>.desktop" of ShellFolder::Autostart).
std::string RunAtLogonPath(std::string_view appName);

// With `write`, writes the autostart entry of `appName` that starts `program` with `args` at logon
// (the autostart folder is made when missing); without, removes that entry (no entry is no
// failure). Fails with the path and the reason.
Status SetRunAtLogon(std::string_view appName, const std::string& program, const std::vector<std::string>& args,
                     bool write);

} // namespace korv::platform
