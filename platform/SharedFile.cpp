#include "platform/SharedFile.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace korv::platform {

namespace {

// Counters of the file layer's work, for the benchmarks; relaxed, so they cost next to nothing.
std::atomic<uint64_t> g_opens{0}, g_bytesRead{0}, g_bytesWritten{0};

// The part of `path` below the data folder, or empty when the path is not inside it.
std::string_view InsideDataFolder(const std::string& path) {
    const std::string folder = DataFolder();
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return {};
    return std::string_view(path).substr(folder.size() + 1);
}

long OpenAt2(int dir, const char* path, int flags, mode_t mode, uint64_t resolve) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = resolve;
    return ::syscall(SYS_openat2, dir, path, &how, sizeof how);
}

// Whether this kernel (and the sandbox the program may run in) lets openat2 through: tried once on
// "/", which holds no link.
bool HaveOpenAt2() {
    static const bool have = [] {
        const long fd = OpenAt2(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0, RESOLVE_NO_SYMLINKS);
        if (fd < 0)
            return false;
        ::close(static_cast<int>(fd));
        return true;
    }();
    return have;
}

// The part of `path` below the station folder, or empty when the path is not inside it.
std::string_view InsideStationFolder(const std::string& path) {
    const std::string folder = StationFolder();
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/')
        return {};
    return std::string_view(path).substr(folder.size() + 1);
}

// The data folder held open on this thread by a DataFolderHold: its path and its open (-1: none).
struct HeldFolder {
    std::string path;
    int fd = -1;
    bool held = false;
};
thread_local HeldFolder g_heldFolder;

// True for a file right in the folder held open on this thread.
bool InHeldFolder(const std::string& path) {
    const std::string& folder = g_heldFolder.path;
    return g_heldFolder.fd >= 0 && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/' && path.find('/', folder.size() + 1) == std::string::npos;
}

// open(2) of `path` that never follows a symbolic link below the data folder or the station
// folder: resolved beneath the folder with links refused at every level (openat2), or, where
// openat2 cannot be used, with the last component not followed. Other paths are opened as they are.
int OpenNoLinks(const std::string& path, int flags, mode_t mode) {
    std::string_view below = InsideDataFolder(path);
    std::string folder;
    if (!below.empty()) {
        folder = DataFolder();
    } else if (below = InsideStationFolder(path); !below.empty()) {
        folder = StationFolder();
    } else {
        return ::open(path.c_str(), flags, mode);
    }
    if (!HaveOpenAt2())
        return ::open(path.c_str(), flags | O_NOFOLLOW, mode);
    const std::string rel(below);
    if (g_heldFolder.fd >= 0 && g_heldFolder.path == folder)
        return static_cast<int>(OpenAt2(g_heldFolder.fd, rel.c_str(), flags, mode,
                                        RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS));
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return dir;
    const long fd =
        OpenAt2(dir, rel.c_str(), flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    const int err = errno;
    ::close(dir);
    errno = err;
    return static_cast<int>(fd);
}

// A file that is there but cannot be used is told, not only handed back.
void TellProblem(int result, const std::string& path) {
    if (result == kResultOk || result == kResultFileNotFound || result == kResultPathNotFound || IsBusyResult(result))
        return;
    CurrentServices().notices->FileProblem(FileStatus(result, path, "open"));
}

// Takes the whole-file write lock that denies others writing, without waiting: 0, or the result.
int LockDenyWrite(int fd, const std::string& path) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return kResultOk;
    const int e = errno;
    return (e == EAGAIN || e == EACCES) ? kResultSharingViolation : ResultFromErrno(e, path);
}

// Opens `path` with `flags` (O_CLOEXEC and O_NONBLOCK added) and keeps it only when it is a
// regular file, locked denying writes when `denyWrite`. Returns 0, *fd and the size seen once
// locked, or the result number.
// O_NONBLOCK is there for the open only (a FIFO put in the folder must not hold it) and is taken
// off again: reads and writes take EAGAIN as a failure, and open(2) does not promise that a regular
// file ignores the flag (a user-space file system is handed it).
int OpenRegularFile(const std::string& path, int flags, bool denyWrite, int* fd, int64_t* size) {
    *fd = -1;
    *size = -1;
    if (path.empty())
        return kResultInvalidName;
    const int f = OpenNoLinks(path, flags | O_CLOEXEC | O_NONBLOCK, kFileMode);
    if (f < 0) {
        // A name missing right in the held data folder is a missing file: the folder is open, no
        // need to look whether it is there (side files are looked for with every line).
        if (errno == ENOENT && InHeldFolder(path))
            return kResultFileNotFound;
        return ResultFromErrno(errno, path);
    }
    FileHandle h(f);
    // Locked before its kind and size are looked at, so the size seen is the one the hold keeps.
    const int locked = denyWrite ? LockDenyWrite(f, path) : kResultOk;
    struct stat st {};
    if (fstat(f, &st) != 0)
        return ResultFromErrno(errno, path);
    if (S_ISDIR(st.st_mode))
        return kResultAccessDenied;
    if (!S_ISREG(st.st_mode))
        return kResultNotAFile;
    if (locked != kResultOk)
        return locked;
    // The status flags are the ones just opened with: no F_GETFL needed (F_SETFL looks at those only).
    if (fcntl(f, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return ResultFromErrno(errno, path);
    *fd = f;
    *size = static_cast<int64_t>(st.st_size);
    static_cast<void>(h.Release());
    return kResultOk;
}

// The size of this thread's last open locked denying writes, seen once locked, and followed as a
// tracked size is (nobody else writes the file meanwhile) until that open closes, is tracked, or
// another open on this thread may write its file.
struct LockedOpenSize {
    int fd = -1;
    int64_t size = -1;
};
thread_local LockedOpenSize t_lockedOpen;

void ForgetLockedOpenSize(int fd) {
    if (t_lockedOpen.fd == fd)
        t_lockedOpen = LockedOpenSize();
}

// The size this thread's last open that holds nothing saw, for the first FileSize of that open when
// it comes next: no staler then than a look a moment later. Any other use of this layer on the
// thread forgets it, since another station may change the file.
thread_local LockedOpenSize t_openedSize;

void ForgetOpenedSize() {
    t_openedSize = LockedOpenSize();
}

} // namespace

DataFolderHold::DataFolderHold() : outer_(!g_heldFolder.held) {
    if (!outer_)
        return;
    g_heldFolder.held = true;
    g_heldFolder.path = DataFolder();
    // Without openat2 the opens go by path as before; a folder that cannot be opened is opened per
    // file, and fails there with its reason.
    g_heldFolder.fd = HaveOpenAt2() ? ::open(g_heldFolder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
}

DataFolderHold::~DataFolderHold() {
    if (!outer_)
        return;
    if (g_heldFolder.fd >= 0)
        ::close(g_heldFolder.fd);
    g_heldFolder = HeldFolder();
}

namespace {
// Sizes of the tracked opens of this thread: -1 until looked at, or after a write that failed.
// Plain storage, as handles closed at exit may look at it after the thread's objects are gone.
struct TrackedSizes {
    struct Entry {
        int fd;
        int64_t size;
    };
    std::array<Entry, 64> entries;
    size_t count = 0;
};
thread_local TrackedSizes t_tracked;

int64_t* TrackedSize(int fd) {
    for (size_t i = 0; i < t_tracked.count; ++i)
        if (t_tracked.entries[i].fd == fd)
            return &t_tracked.entries[i].size;
    return nullptr;
}

// An open that may write without denying others (an append, a shared update) may write a tracked
// file through another open: what is known of their sizes is looked at again.
void ForgetTrackedSizes() {
    for (size_t i = 0; i < t_tracked.count; ++i)
        t_tracked.entries[i].size = -1;
    t_lockedOpen = LockedOpenSize();
}
} // namespace

void TrackFileSize(int fd) {
    // Past the table's room an open is simply looked at each time. An open just locked starts
    // from the size seen then.
    if (fd < 0 || TrackedSize(fd) || t_tracked.count >= t_tracked.entries.size())
        return;
    t_tracked.entries[t_tracked.count++] = {fd, t_lockedOpen.fd == fd ? t_lockedOpen.size : -1};
    ForgetLockedOpenSize(fd);
}

namespace {
// What is known of `fd`'s size, followed through WriteAt and Truncate: its tracked size, or the
// size its locked open saw; null when neither.
int64_t* KnownSize(int fd) {
    if (int64_t* tracked = TrackedSize(fd))
        return tracked;
    return t_lockedOpen.fd == fd && fd >= 0 ? &t_lockedOpen.size : nullptr;
}
} // namespace

void UntrackFileSize(int fd) {
    for (size_t i = 0; i < t_tracked.count; ++i)
        if (t_tracked.entries[i].fd == fd) {
            t_tracked.entries[i] = t_tracked.entries[--t_tracked.count];
            return;
        }
}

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
    ForgetOpenedSize();
    if (t_tracked.count > 0)
        UntrackFileSize(fd_);
    ForgetLockedOpenSize(fd_);
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : ResultFromErrno(errno, std::string());
}

int TryOpenShared(const std::string& path, Access access, Share share, bool create, FileHandle* out) {
    *out = FileHandle();
    t_lockedOpen = LockedOpenSize();
    ForgetOpenedSize();
    int flags = access == Access::Read ? O_RDONLY : O_RDWR;
    if (create)
        flags |= O_CREAT;
    const bool denyWrite = access == Access::ReadWrite && share == Share::DenyWrite;
    int fd = -1;
    int64_t size = -1;
    int r = OpenRegularFile(path, flags, denyWrite, &fd, &size);
    if (r != kResultOk) {
        TellProblem(r, path);
        return r;
    }
    FileHandle h(fd);
    if (access == Access::ReadWrite && share == Share::DenyNone)
        ForgetTrackedSizes();
    if (denyWrite)
        t_lockedOpen = {fd, size};
    else
        t_openedSize = {fd, size};
    *out = std::move(h);
    g_opens.fetch_add(1, std::memory_order_relaxed);
    return kResultOk;
}

int AppendShared(const std::string& path, std::string_view bytes, bool create) {
    ForgetOpenedSize();
    int fd = -1;
    int64_t size = -1;
    int r = OpenRegularFile(path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0), false, &fd, &size);
    if (r != kResultOk) {
        TellProblem(r, path);
        return r;
    }
    FileHandle h(fd);
    ForgetTrackedSizes();
    // One write: with O_APPEND the kernel places it whole at the end, whoever else appends.
    for (;;) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            r = ResultFromErrno(errno, path);
        else if (static_cast<size_t>(n) != bytes.size())
            r = kResultErrnoBase + EIO;
        break;
    }
    if (r == kResultOk) {
        g_bytesWritten.fetch_add(bytes.size(), std::memory_order_relaxed);
        r = h.Close();
    }
    return r;
}

int StatFile(const std::string& path, int64_t* size) {
    *size = -1;
    if (path.empty())
        return kResultInvalidName;
    FileHandle h(OpenNoLinks(path, O_PATH | O_CLOEXEC, 0));
    struct stat st {};
    int r = kResultOk;
    if (!h.valid() || fstat(h.fd(), &st) != 0)
        r = ResultFromErrno(errno, path);
    else if (S_ISDIR(st.st_mode))
        r = kResultAccessDenied;
    else if (!S_ISREG(st.st_mode))
        r = kResultNotAFile;
    else
        *size = static_cast<int64_t>(st.st_size);
    TellProblem(r, path);
    return r;
}

int MakeFolder(const std::string& path) {
    if (path.empty())
        return kResultInvalidName;
    if (!InsideDataFolder(path).empty()) {
        // The folders above must be folders, not links out of the data folder.
        const size_t slash = path.rfind('/');
        const std::string parent = path.substr(0, slash);
        if (!InsideDataFolder(parent).empty()) {
            FileHandle dir(OpenNoLinks(parent, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
            if (!dir.valid())
                return ResultFromErrno(errno, parent);
        }
    }
    if (::mkdir(path.c_str(), kFolderMode) != 0)
        return ResultFromErrno(errno, path);
    return kResultOk;
}

int MakeFolders(const std::string& path) {
    struct stat st {};
    // Inside the data folder a link is no folder; outside it (the station folder) it may be.
    const bool inside = !InsideDataFolder(path).empty();
    if ((inside ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) == 0)
        return S_ISDIR(st.st_mode) ? kResultOk : kResultNotAFile;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (int r = MakeFolders(path.substr(0, slash)); r != kResultOk)
            return r;
    }
    const int r = MakeFolder(path);
    return r == kResultFileExists && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kResultOk : r;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return kResultOk;
    if (errno == EEXIST)
        return kResultFileExists;
    if (errno != EINVAL && errno != ENOSYS)
        return ResultFromErrno(errno, from);
    // A file system without the flag: look first (no other program of the system renames here).
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return kResultFileExists;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return ResultFromErrno(errno, from);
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

namespace {
// Makes `attempt` again after a pause while it answers busy and `retry` holds, as OpenShared waits.
template <class Attempt> int RetryWhileBusy(const std::string& path, bool retry, Attempt attempt) {
    RetryPause pause;
    WaitInfo wait;
    int64_t nextReport = -1; // set at the first busy answer
    const int limit = t_busyWaitLimitMs;
    for (;;) {
        int r = attempt();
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
            nextReport = Waits().NextReportMillis(nextReport);
        }
        pause.Wait();
    }
}
} // namespace

int OpenShared(const std::string& path, Access access, Share share, bool create, FileHandle* out, bool retry) {
    return RetryWhileBusy(path, retry, [&] { return TryOpenShared(path, access, share, create, out); });
}

int OpenUnheld(const std::string& path, bool create, FileHandle* out) {
    *out = FileHandle();
    ForgetOpenedSize();
    int fd = -1;
    int64_t size = -1;
    const int r = OpenRegularFile(path, O_RDWR | (create ? O_CREAT : 0), false, &fd, &size);
    if (r != kResultOk)
        return r;
    *out = FileHandle(fd);
    t_openedSize = {fd, size};
    g_opens.fetch_add(1, std::memory_order_relaxed);
    return kResultOk;
}

int HoldOpenFile(int fd, const std::string& path, bool retry) {
    ForgetOpenedSize();
    return RetryWhileBusy(path, retry, [&]() -> int {
        t_lockedOpen = LockedOpenSize();
        int r = LockDenyWrite(fd, path);
        if (r != kResultOk) {
            TellProblem(r, path);
            return r;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0)
            r = ResultFromErrno(errno, path);
        else if (st.st_nlink == 0)
            r = kResultFileNotFound;
        if (r != kResultOk) {
            UnholdOpenFile(fd);
            TellProblem(r, path);
            return r;
        }
        t_lockedOpen = {fd, static_cast<int64_t>(st.st_size)};
        return kResultOk;
    });
}

int UnholdOpenFile(int fd) {
    ForgetLockedOpenSize(fd);
    ForgetOpenedSize();
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? kResultOk : ResultFromErrno(errno, std::string());
}

int ReadAt(int fd, int64_t offset, void* buf, size_t len) {
    ForgetOpenedSize();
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
    ForgetOpenedSize();
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    int64_t* tracked = KnownSize(fd);
    while (done < len) {
        ssize_t n = ::pwrite(fd, p + done, len - done, offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (tracked) // part may have been written
                *tracked = -1;
            return ResultFromErrno(errno, std::string());
        }
        done += static_cast<size_t>(n);
    }
    if (tracked && *tracked >= 0)
        *tracked = std::max(*tracked, offset + static_cast<int64_t>(len));
    g_bytesWritten.fetch_add(len, std::memory_order_relaxed);
    return kResultOk;
}

void CountBytesRead(uint64_t bytes) {
    ForgetOpenedSize();
    g_bytesRead.fetch_add(bytes, std::memory_order_relaxed);
}

FileCounters ReadFileCounters() {
    return {g_opens.load(std::memory_order_relaxed), g_bytesRead.load(std::memory_order_relaxed),
            g_bytesWritten.load(std::memory_order_relaxed)};
}

int64_t FileSize(int fd) {
    int64_t* tracked = KnownSize(fd);
    if (tracked && *tracked >= 0)
        return *tracked;
    if (const LockedOpenSize opened = t_openedSize; opened.fd >= 0) {
        ForgetOpenedSize();
        if (opened.fd == fd && !tracked)
            return opened.size;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return -1;
    if (tracked)
        *tracked = st.st_size;
    return st.st_size;
}

int Truncate(int fd, int64_t size) {
    ForgetOpenedSize();
    const bool done = ::ftruncate(fd, size) == 0;
    const int err = errno;
    if (int64_t* tracked = KnownSize(fd))
        *tracked = done ? size : -1;
    return done ? kResultOk : ResultFromErrno(err, std::string());
}

namespace {
// True when a lock of `type` over the whole file would conflict with one held through another open.
bool LockConflicts(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}
} // namespace

bool IsLockedElsewhere(int fd) {
    // A write lock would conflict with any lock held through another open, shared or not.
    return LockConflicts(fd, F_WRLCK);
}

bool IsHeldForUpdateElsewhere(int fd) {
    // A read lock conflicts only with a write lock held through another open.
    return LockConflicts(fd, F_RDLCK);
}

void RetryPause::Wait() {
    std::this_thread::sleep_for(std::chrono::microseconds(nextMicros_));
    waited_ += nextMicros_ / 1000 > 0 ? nextMicros_ / 1000 : 1;
    nextMicros_ = std::min(nextMicros_ * 2, max_ * 1000);
}

} // namespace korv::platform
