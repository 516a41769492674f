// The "drives" of this computer: the folders that may hold a data folder KORV/ at their top. The
// setup programs install into one and look for installations on each; the restore program restores
// into one.
//
// The list is the first of these that is set:
//   1. KORV_DRIVES, colon-separated folders (tests and scripts);
//   2. `drives.txt` in the station folder: one folder a line; blank lines and lines starting with '#'
//      are skipped;
//   3. the default: the mount points of real file systems (disks, removable media, network shares)
//      from /proc/self/mounts, in the order mounted, then the home folder.
// Every folder is an absolute path, written without trailing slashes; a folder named twice counts
// once, in its first place. A map with a relative path is an error that names it (and its line), so
// that a typing error is mended instead of guessed at.
#pragma once

#include "platform/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv::platform {

inline constexpr char kDriveMapFileName[] = "drives.txt";

// Reads the text of a drive map file. InvalidArgument naming `fileName` and the line for a line
// that is not an absolute path.
Status ParseDriveMap(std::string_view text, const std::string& fileName, std::vector<std::string>* out);

// The default list from the text of a mount table (as /proc/self/mounts) and the home folder (empty:
// none).
std::vector<std::string> DefaultDrives(std::string_view mountsText, std::string_view home);

// The drive map as set (KORV_DRIVES, else drives.txt, else the default), whether its folders exist
// or not. Fails with the error of a malformed variable or file, or the read error of the file.
Status ReadDriveMap(std::vector<std::string>* out);

// The drives this user can use now: the folders of ReadDriveMap that exist and may be entered (a
// drive whose medium is out, or whose share is gone, is left out). In the map's order; a folder
// whose real path (links resolved) is that of one before it is left out.
Status ListDrives(std::vector<std::string>* out);

// True when `path` is a folder (a link to one counts) that this user may enter.
bool CanEnterFolder(const std::string& path);

// The drive of `drives` that holds `path`: the longest one that is `path` itself or a folder above
// it, compared with links resolved where they exist. Empty when none holds it.
std::string DriveOf(const std::vector<std::string>& drives, std::string_view path);

} // namespace korv::platform
