// Folders reached beneath one base folder without following a link at any level: what a restore
// or an extraction writes below a data folder never lands outside it, whatever stands in a
// folder's place (a link to another folder is refused, as the store's own folder creation refuses
// it).
#pragma once

#include "platform/SharedFile.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korv::platform {

class FoldersBelow {
public:
    // Opens `base` (its own path is taken as given: the caller names it). 0 or the errno.
    int Open(const std::string& base);
    bool IsOpen() const { return base_.valid(); }
    const std::string& base() const { return path_; }

    // The folder `rel` ("/"-separated, relative; "" the base itself), each level opened from the one
    // above with O_NOFOLLOW: a link or a file in a folder's place is refused with ELOOP or ENOTDIR,
    // an empty, "." or ".." part with EINVAL. `make`: missing levels are made (kFolderMode), each
    // noted in made(). The descriptor stays owned here until Forget or Trim. -1 and errno on failure.
    int Folder(std::string_view rel, bool make);
    // Closes the kept descriptors when there are many: call it where none that Folder gave is in use.
    void Trim();
    // Drops the descriptors kept for `rel` and the folders below it (a folder renamed or removed).
    void Forget(std::string_view rel);
    // The folders made by Folder, relative to the base, parents first.
    const std::vector<std::string>& made() const { return made_; }

    // "<base>/<rel>: <why>" for an errno of Folder.
    std::string Problem(std::string_view rel, int err) const;

private:
    std::string path_;
    FileHandle base_;
    std::unordered_map<std::string, FileHandle> open_;
    std::vector<std::string> made_;
};

// The parent part of a "/"-separated relative path ("" when it has none) and its last name.
std::string_view ParentOf(std::string_view rel);
std::string_view LeafOf(std::string_view rel);

} // namespace korv::platform
