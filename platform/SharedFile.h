// Shared file access: the share modes that the other workstations' programs expect of a data file
// (who may read and who may write it while it is open), kept with locks.
//
// Reading opens take no lock and never wait. An update open that denies writing takes an
// exclusive open-file-description lock (F_OFD_SETLK, whole file) right after open; a
// conflict is the sharing violation (32). A shared update open takes no lock.
//
// OFD locks belong to the open file description, so two opens in one process conflict
// like two handles did, and a crashed holder frees its lock at once. Classic POSIX
// record locks (F_SETLK) are per process and released by any close of the file in that
// process, which would let one station silently lose its claim: never use them here.
//
// Every open is made without blocking (a FIFO in a file's place would wait for a writer for
// ever) and takes nothing but a regular file. Inside the data folder and the station folder no
// symbolic link is followed at any level below the folder, so a link can never make a station
// read or write a file elsewhere. What the store creates is for the station's users only: files 0660, folders
// 0770, before the umask (they hold operators' password hashes and subscribers' codes).
//
// An open that finds a file it cannot use (no permission, not a regular file, an I/O error) is
// never taken for a missing one in silence: it is told to the program's notice sink
// (NoticeSink::FileProblem, platform/Services.h) as well as handed back.
#pragma once

#include "platform/FileResults.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv::platform {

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
    // Gives the descriptor up without closing it.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Returns 0, or the result number of a failed close.
    int Close();

private:
    int fd_ = -1;
};

// Modes of the files and folders the store creates, before the umask.
inline constexpr unsigned kFileMode = 0660;
inline constexpr unsigned kFolderMode = 0770;

// One attempt to open `path`. `create` creates a missing file without truncating one that exists.
// On 0, *out holds the descriptor (O_CLOEXEC); otherwise *out is left closed.
int TryOpenShared(const std::string& path, Access access, Share share, bool create, FileHandle* out);

// Appends `bytes` to `path` in one write at the end of the file (O_APPEND), so that the lines of
// several programs and stations never overwrite each other; a missing file is created when
// `create` is set. Returns 0 or the result number (a write that stops short is an I/O error).
int AppendShared(const std::string& path, std::string_view bytes, bool create = true);

// The size of the file at `path` without reading it, as an open would find the file (inside the
// data folder no link is followed): 0 and *size, 2 or 3 when it is missing, 5 for a folder or no
// permission, kResultNotAFile for something else than a regular file. A file that is there but
// cannot be used is told as the opens tell it.
int StatFile(const std::string& path, int64_t* size);

// Makes one folder (kFolderMode). 0 when made, kResultFileExists when something is there already,
// else the result number.
int MakeFolder(const std::string& path);
// Makes a folder and the missing ones above it. 0 when it is a folder at the end.
int MakeFolders(const std::string& path);
// Renames `from` to `to` unless something exists under `to`: unlike rename(2), an empty folder or a
// file of that name is never replaced. 0, kResultFileExists when `to` exists, else the result number.
int RenameNoReplace(const std::string& from, const std::string& to);

// Opens an existing regular file (a missing one made when `create`) for reading and writing without
// a hold, to take and give up holds on that one open later (HoldOpenFile). Says nothing of a file it
// cannot open so (no permission, a read-only folder): the caller opens it as it would without this.
int OpenUnheld(const std::string& path, bool create, FileHandle* out);
// Takes on `fd`, opened for reading and writing, the hold an update open that denies writing takes
// at its open, waiting for a busy file as OpenShared does when `retry` and telling a file it cannot
// use as the opens do; its size is then looked at once and followed as such an open's is, until
// UnholdOpenFile. 0, 32, 2 when the file was erased since it was opened (nothing held then), or the
// result number.
int HoldOpenFile(int fd, const std::string& path, bool retry);
// Gives up the hold HoldOpenFile took; the file stays open. 0 or the result number.
int UnholdOpenFile(int fd);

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

// While one lives on this thread, opens below the data folder resolve beneath one open of the folder
// instead of opening it for each file (a batch of the intake opens dozens of files and looks for
// some that are not there). REQUIRES: the data folder is not replaced meanwhile. Scopes nest; the
// outermost holds the open.
class DataFolderHold {
public:
    DataFolderHold();
    ~DataFolderHold();
    DataFolderHold(const DataFolderHold&) = delete;
    DataFolderHold& operator=(const DataFolderHold&) = delete;

private:
    bool outer_;
};

// Whole-buffer positioned I/O. Return 0 or a result number (kResultEndOfFile on a short read).
int ReadAt(int fd, int64_t offset, void* buf, size_t len);
int WriteAt(int fd, int64_t offset, const void* buf, size_t len);
// Successful opens and bytes read and written through the routines above since the program started.
struct FileCounters {
    uint64_t opens = 0, bytesRead = 0, bytesWritten = 0;
};
FileCounters ReadFileCounters();
// Bytes read by another routine of this layer (ReadMany.h), counted with those of ReadAt.
void CountBytesRead(uint64_t bytes);
// File size in bytes, or -1.
int64_t FileSize(int fd);
int Truncate(int fd, int64_t size);

// While an open is tracked on this thread, its size is looked at once and then followed through
// WriteAt and Truncate on this thread, so FileSize costs no system call. Only for an open whose
// file nobody else may change meanwhile (held for update, others denied writing). Closing its
// FileHandle ends the tracking (the number goes to the next open); an append or a shared update
// open on this thread makes every tracked size be looked at again.
void TrackFileSize(int fd);
void UntrackFileSize(int fd);

// True when an open other than `fd`'s (in any process) holds a lock on its file: another holder has
// it open for update, or holds a presence on it. False when none does, or when it cannot be told.
bool IsLockedElsewhere(int fd);
// True when an open other than `fd`'s holds its file for update (an update open that denies
// writing); shared locks (a presence) do not count. False when none does, or when it cannot be told.
bool IsHeldForUpdateElsewhere(int fd);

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
