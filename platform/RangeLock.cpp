/*
 * Holds at most one write lock on a byte range and remembers its descriptor and range, so that
 * Unlock and the destructor release just that. The descriptor stays the caller's and must stay
 * open until Unlock, which uses it again.
 */
#include "platform/RangeLock.h"

#include "platform/FileError.h"

#include <fcntl.h>

#include <cerrno>

namespace korv::platform {

RangeLock::~RangeLock() {
    Unlock();
}

Status RangeLock::Lock(int fd, int64_t start, int64_t length, bool wait) {
    Unlock();
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    int r;
    do
        r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return Status::Busy("the records are held by another program");
        return ErrnoStatus(errno, std::string(), "lock");
    }
    // Recorded only on success: after Busy nothing is held, the earlier range included.
    fd_ = fd;
    start_ = start;
    length_ = length;
    return Status::OK();
}

void RangeLock::Unlock() {
    if (fd_ < 0)
        return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start_);
    fl.l_len = static_cast<off_t>(length_);
    (void)fcntl(fd_, F_OFD_SETLK, &fl);
    fd_ = -1;
}

} // namespace korv::platform
