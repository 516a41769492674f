#include "platform/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include <algorithm>

namespace korv::platform {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

int64_t Ns(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

// File systems whose times come from this computer's kernel clock. Anything else (NFS, SMB, FUSE)
// may stamp with another computer's clock.
bool IsLocalFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<uint32_t>(fs.f_type)) {
    case 0xEF53u:     // ext2, ext3, ext4
    case 0x58465342u: // xfs
    case 0x9123683Eu: // btrfs
    case 0x01021994u: // tmpfs
    case 0xF2F52010u: // f2fs
    case 0x794C7630u: // overlay (the upper layer stamps)
        return true;
    default:
        return false;
    }
}

// True when an update open (an OFD write lock, SharedFile.h) holds the file, or when it cannot be told.
bool HeldForUpdate(int fd) {
    struct flock query {};
    query.l_type = F_RDLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &query) != 0)
        return true;
    return query.l_type != F_UNLCK;
}

// The step of the clock that stamps changes: the coarse real-time clock's resolution.
int64_t ClockStepNs() {
    struct timespec res {};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0)
        return kNsPerSecond / 10; // an assumption on the safe side
    return std::max<int64_t>(Ns(res), 1);
}

} // namespace

bool ReadFileStamp(int fd, FileStamp* out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->size = static_cast<int64_t>(st.st_size);
    out->modifiedNs = Ns(st.st_mtim);
    out->changedNs = Ns(st.st_ctim);
    return true;
}

int64_t FileClockNowNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Ns(now);
}

bool ChangesAlterStamp(int fd, const FileStamp& stamp, int64_t readStartNs) {
    static const int64_t step = ClockStepNs();
    const int64_t lastChange = std::max(stamp.modifiedNs, stamp.changedNs);
    if (lastChange > readStartNs - 2 * step)
        return false;
    return IsLocalFileSystem(fd) && !HeldForUpdate(fd);
}

} // namespace korv::platform
