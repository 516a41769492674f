// The "drives" that may hold a KORV folder: mount points of real file systems and the home folder.
#pragma once

#include <string>
#include <vector>

namespace korv::platform {

// KORV_DRIVES (colon-separated) when set; else the mount points of disk and network file
// systems from /proc/self/mounts, then $HOME. No duplicates, in that order.
std::vector<std::string> ListDrives();

} // namespace korv::platform
