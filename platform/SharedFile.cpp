#include "platform/SharedFile.h"

#include "platform/Services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace korv::platform {

namespace {

// Counters of the file layer's work, for the benchmarks; relaxed, so they cost next to nothing.
std::atomic<uint64_t> g_opens{0}, g_bytesRead{0}, g_bytesWritten{0};

bool ParentExists(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

int FileHandle::Close() {
    if (fd_ < 0)
        return 0;
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : ResultFromErrno(errno, std::string());
}

int ResultFromErrno(int err, const std::string& path) {
    switch (err) {
    case 0:
        return kResultOk;
    case ENOENT:
        return ParentExists(path) ? kResultFileNotFound : kResultPathNotFound;
    case ENOTDIR:
        return kResultPathNotFound;
    // Permission errors are final on Linux: they are handed back, never retried as "busy".
    case EACCES:
    case EPERM:
    case EROFS:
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

int TryOpenShared(const std::string& path, Access access, Share share, bool create, FileHandle* out) {
    *out = FileHandle();
    if (path.empty())
        return kResultInvalidName;
    int flags = O_CLOEXEC | (access == Access::Read ? O_RDONLY : O_RDWR);
    if (create)
        flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return ResultFromErrno(errno, path);
    FileHandle h(fd);
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return kResultAccessDenied;
    if (access == Access::ReadWrite && share == Share::DenyWrite) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 0;
        if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            int e = errno;
            return (e == EAGAIN || e == EACCES) ? kResultSharingViolation : ResultFromErrno(e, path);
        }
    }
    *out = std::move(h);
    g_opens.fetch_add(1, std::memory_order_relaxed);
    return kResultOk;
}

namespace {
// Milliseconds a busy wait may last on this thread; negative: no limit.
thread_local int t_busyWaitLimitMs = -1;
} // namespace

ScopedBusyWaitLimit::ScopedBusyWaitLimit(int limitMs) : previous_(t_busyWaitLimitMs) {
    t_busyWaitLimitMs = limitMs < 0 ? 0 : limitMs;
}

ScopedBusyWaitLimit::~ScopedBusyWaitLimit() {
    t_busyWaitLimitMs = previous_;
}

int OpenShared(const std::string& path, Access access, Share share, bool create, FileHandle* out, bool retry) {
    RetryPause pause;
    WaitInfo wait;
    int64_t nextReport = -1; // set at the first busy answer
    const int limit = t_busyWaitLimitMs;
    for (;;) {
        int r = TryOpenShared(path, access, share, create, out);
        if (!IsBusyResult(r) || !retry)
            return r;
        if (limit >= 0 && pause.waitedMillis() >= limit)
            return r;
        const Services& services = CurrentServices();
        if (nextReport < 0) {
            wait.reason = WaitInfo::Reason::FileBusy;
            wait.resource = path;
            wait.sinceMillis = services.clock->NowMillis();
            nextReport = Waits().FirstReportMillis(WaitInfo::Reason::FileBusy);
        }
        if (pause.waitedMillis() >= nextReport) {
            wait.waitedMillis = pause.waitedMillis();
            if (!Waits().KeepWaiting(wait))
                return r;
            nextReport = std::max<int64_t>(nextReport * 2, 1);
        }
        pause.Wait();
    }
}

int ReadAt(int fd, int64_t offset, void* buf, size_t len) {
    auto* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd, p + done, len - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ResultFromErrno(errno, std::string());
        }
        if (n == 0)
            return kResultEndOfFile;
        done += static_cast<size_t>(n);
    }
    g_bytesRead.fetch_add(len, std::memory_order_relaxed);
    return kResultOk;
}

int WriteAt(int fd, int64_t offset, const void* buf, size_t len) {
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pwrite(fd, p + done, len - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ResultFromErrno(errno, std::string());
        }
        done += static_cast<size_t>(n);
    }
    g_bytesWritten.fetch_add(len, std::memory_order_relaxed);
    return kResultOk;
}

FileCounters ReadFileCounters() {
    return {g_opens.load(std::memory_order_relaxed), g_bytesRead.load(std::memory_order_relaxed),
            g_bytesWritten.load(std::memory_order_relaxed)};
}

int64_t FileSize(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

int Truncate(int fd, int64_t size) {
    return ::ftruncate(fd, size) == 0 ? kResultOk : ResultFromErrno(errno, std::string());
}

bool IsLockedElsewhere(int fd) {
    // A write lock would conflict with any lock held through another open, shared or not.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

void RetryPause::Wait() {
    std::this_thread::sleep_for(std::chrono::microseconds(nextMicros_));
    waited_ += nextMicros_ / 1000 > 0 ? nextMicros_ / 1000 : 1;
    nextMicros_ = std::min(nextMicros_ * 2, max_ * 1000);
}

} // namespace korv::platform
