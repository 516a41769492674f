// Shared file access: the stand-in for the share modes of the original platform.
//
// Reading opens take no lock and never wait. An update open that denies writing takes an
// exclusive open-file-description lock (F_OFD_SETLK, whole file) right after open; a
// conflict is the sharing violation (32). A shared update open takes no lock.
//
// OFD locks belong to the open file description, so two opens in one process conflict
// like two handles did, and a crashed holder frees its lock at once. Classic POSIX
// record locks (F_SETLK) are per process and released by any close of the file in that
// process, which would let one station silently lose its claim: never use them here.
#pragma once

#include <cstdint>
#include <string>

namespace korv::platform {

// Result numbers the file routines hand back, as the store's callers test them.
enum : int {
    kResultOk = 0,
    kResultFileNotFound = 2,
    kResultPathNotFound = 3,
    kResultAccessDenied = 5,
    kResultSharingViolation = 32,
    kResultDiskFull = 112,
    kResultInvalidName = 123,
    kResultEndOfFile = 100,
    // Other errno values are handed back as kResultErrnoBase + errno.
    kResultErrnoBase = 10000,
};

enum class Access { Read, ReadWrite };
enum class Share { DenyNone, DenyWrite };

// An open file descriptor; closes on destruction. Move-only.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Returns 0, or the result number of a failed close.
    int Close();

private:
    int fd_ = -1;
};

// Maps an errno value of an open at `path` to a result number (2 when the folder exists but
// the file does not, 3 when the folder is missing, 5 for permission errors, 32 for a lock conflict).
int ResultFromErrno(int err, const std::string& path);

// True for the one result that means "another holder has it; try again".
inline bool IsBusyResult(int r) {
    return r == kResultSharingViolation;
}

// One attempt to open `path`. `create` creates a missing file without truncating one that exists.
// On 0, *out holds the descriptor (O_CLOEXEC); otherwise *out is left closed.
int TryOpenShared(const std::string& path, Access access, Share share, bool create, FileHandle* out);

// As TryOpenShared, but a busy file (32) is tried again after a pause (growing from about 1 ms
// to 50 ms) while `retry` is true; it never spins. A long wait is reported to the program's wait
// reporter (platform/Services.h), never in a box: first after its FirstReportMillis (10 s), then at
// doubling intervals; when the reporter gives up, the open answers 32. Other results come back at once.
int OpenShared(const std::string& path, Access access, Share share, bool create, FileHandle* out, bool retry = true);

// While one lives, OpenShared on this thread gives a busy file up after `limitMs` of waiting and hands
// back 32, instead of waiting on (nor reporting the wait). For callers that must not stop for long (the receiver's
// intake), which keep their work and try again later. Scopes nest; the innermost holds.
class ScopedBusyWaitLimit {
public:
    explicit ScopedBusyWaitLimit(int limitMs);
    ~ScopedBusyWaitLimit();
    ScopedBusyWaitLimit(const ScopedBusyWaitLimit&) = delete;
    ScopedBusyWaitLimit& operator=(const ScopedBusyWaitLimit&) = delete;

private:
    int previous_;
};

// Whole-buffer positioned I/O. Return 0 or a result number (kResultEndOfFile on a short read).
int ReadAt(int fd, int64_t offset, void* buf, size_t len);
int WriteAt(int fd, int64_t offset, const void* buf, size_t len);
// Successful opens and bytes read and written through the routines above since the program started.
struct FileCounters {
    uint64_t opens = 0, bytesRead = 0, bytesWritten = 0;
};
FileCounters ReadFileCounters();
// File size in bytes, or -1.
int64_t FileSize(int fd);
int Truncate(int fd, int64_t size);

// True when an open other than `fd`'s (in any process) holds a lock on its file: another holder has
// it open for update, or holds a presence on it. False when none does, or when it cannot be told.
bool IsLockedElsewhere(int fd);

// Pause between retries of a busy resource: sleeps, then grows the pause up to `maxMs`.
class RetryPause {
public:
    explicit RetryPause(int maxMs = 50) : max_(maxMs) {}
    void Wait();
    int64_t waitedMillis() const { return waited_; }

private:
    int nextMicros_ = 1000;
    int max_;
    int64_t waited_ = 0;
};

} // namespace korv::platform
