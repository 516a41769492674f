/*
 * Empties a folder of its regular files through one descriptor, counting what stays, and removes
 * the folder by its path only when that count is zero.
 */
#include "platform/FolderRemoval.h"

#include "platform/FolderNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace korv::platform {

Status RemoveFolderFiles(const std::string& path, int* left) {
    int kept = 0;
    if (left)
        *left = 0;
    const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        const int e = errno;
        if (e == ENOENT)
            return Status::NotFound(path + ": no such folder");
        if (e == ELOOP || e == ENOTDIR)
            return Status::Refused(path + ": not a folder (a link or a file stands in its place)");
        return Status::IOError(path + ": " + std::strerror(e));
    }
    // The names first, then the erasures: a directory stream is not read while it changes.
    std::vector<std::string> names;
    (void)ListFolderNamesAt(dirFd, &names);
    for (const std::string& name : names) {
        struct stat st {};
        // The tests run in order, so only an entry seen as a regular file reaches unlinkat. A name
        // already gone by then fails fstatat and counts as kept.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            ::unlinkat(dirFd, name.c_str(), 0) != 0)
            ++kept;
    }
    ::close(dirFd);
    // Two files and a link give kept = 1 and no rmdir. If rmdir itself fails, the folder counts as
    // 1.
    if (kept == 0 && ::rmdir(path.c_str()) != 0)
        ++kept;
    if (left)
        *left = kept;
    return Status::OK();
}

} // namespace korv::platform
