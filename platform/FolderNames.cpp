/*
 * Reads a folder's entries in blocks with getdents64 and collects their names; ListFolderNames
 * opens and closes the folder around ListFolderNamesAt, which works on a descriptor its caller
 * keeps.
 */
#include "platform/FolderNames.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace korv::platform {

int ListFolderNamesAt(int dirFd, std::vector<std::string>* names) {
    alignas(dirent64) char buf[32 * 1024];
    for (;;) {
        const ssize_t n = ::getdents64(dirFd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buf + at);
            // Records vary in length, so d_reclen leads to the next one. The name is copied out
            // before the next read overwrites buf.
            at += e->d_reclen;
            const char* name = e->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                names->emplace_back(name);
        }
    }
}

int ListFolderNames(const std::string& path, std::vector<std::string>* names) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    const int r = ListFolderNamesAt(fd, names);
    ::close(fd);
    return r;
}

} // namespace korv::platform
