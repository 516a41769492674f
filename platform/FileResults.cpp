#include "platform/FileResults.h"

#include <sys/stat.h>

#include <cerrno>

namespace korv::platform {

namespace {

bool ParentExists(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int ResultFromErrno(int err, const std::string& path) {
    switch (err) {
    case 0:
        return kResultOk;
    case ENOENT:
        return ParentExists(path) ? kResultFileNotFound : kResultPathNotFound;
    // Something else than a folder on the way, a link, or a FIFO without reader where a file is
    // opened.
    case ENOTDIR:
    case ELOOP:
    case ENXIO:
        return kResultNotAFile;
    case EEXIST:
        return kResultFileExists;
    case EXDEV:
        return kResultInvalidName;
    // Permission errors are final on Linux: they are handed back, never retried as "busy".
    case EACCES:
    case EPERM:
    case EROFS:
    // A folder opened as a file is refused as access denied, which callers handle as a file they may
    // not open.
    case EISDIR:
        return kResultAccessDenied;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
        return kResultSharingViolation;
    case ENOSPC:
    case EDQUOT:
        return kResultDiskFull;
    case ENAMETOOLONG:
    case EINVAL:
        return kResultInvalidName;
    default:
        return kResultErrnoBase + err;
    }
}

} // namespace korv::platform
