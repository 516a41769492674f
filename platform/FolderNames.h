// The names a folder holds, read straight from the kernel: no look-up of each entry, no stream
// buffer, so that a folder read at every update of a shared file costs only its reads.
#pragma once

#include <string>
#include <vector>

namespace korv::platform {

// Appends the names of the open folder `dirFd` (but "." and "..") to *names, from where its
// position stands. 0, or the errno of the read that failed (names read before it stay).
int ListFolderNamesAt(int dirFd, std::vector<std::string>* names);

// The names of the folder at `path`, opened without following a link: 0, or the errno of the open
// or of a read. ENOENT: no such folder; ENOTDIR: a file or a link stands in its place.
int ListFolderNames(const std::string& path, std::vector<std::string>* names);

} // namespace korv::platform
