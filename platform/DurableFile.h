// The one way a file the system replaces is written: whole and durably.
//
// Crash rules:
//  - A file is written under a temporary name beside its place (same folder, so the rename stays on
//    one file system), synced, then renamed over its place, and the folder is synced. Whoever reads
//    the name, and whatever moment the program dies at, sees the old file or the new one whole; a
//    reader that holds the old file open keeps reading the old one.
//  - A program that dies before the rename leaves only a temporary file `<name>.<pid>-<n>.TMP`;
//    the old file stands. Its owner removes it (RemoveLeftoverTemps) where it can tell that no
//    writer is at work.
//  - A set of staged files (CommitStagedFiles) goes in all or nothing within one run: each old file
//    is kept under a second name until every rename is done; a rename that fails stops the commit
//    and puts back what it renamed, so the targets are as they were. A program killed in the middle
//    of a commit may leave some targets new and some old (the kept copies stay beside them as
//    `<name>.<pid>-<n>.OLD`).
//  - A set that must go in all or nothing across a kill or a power cut is committed with a mark:
//    written durably once every staged file is synced, before the first rename, and removed durably
//    once every rename is; after a failed rename the new files go back to their staged names and the
//    old ones to their places, and only then the mark goes (a put-back that fails leaves it, and
//    says so). While the mark stands, every staged file it names is complete, so whoever finds it
//    left behind finishes the commit forward (FinishStagedCommit) before anything stages those
//    names again.
//
// Errors name the path. EACCES, EPERM and EROFS are PermissionDenied, with a plain reason ("the
// drive is read-only" rather than "Input/output error").
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korv::platform {

// Replaces (or creates) `path` with a file holding exactly `bytes`, by the rules above.
Status WriteFileDurably(const std::string& path, std::string_view bytes);

// The streaming form, for a file too large to hold: Begin, Append in pieces, then Commit or Abandon.
// A writer destroyed without a Commit abandons: its temporary file goes, the old file stands.
class DurableFileWriter {
public:
    DurableFileWriter() = default;
    ~DurableFileWriter() { Abandon(); }
    DurableFileWriter(const DurableFileWriter&) = delete;
    DurableFileWriter& operator=(const DurableFileWriter&) = delete;

    // Makes the temporary file beside `path`. REQUIRES: no file begun and not yet committed.
    Status Begin(const std::string& path);
    // The same for the file `name` of the open folder `folderFd` (a copy of it is kept): the
    // temporary file, the rename and the folder's sync go through that folder, never through a
    // path, so no link on the way is followed. `path` names the file in messages. Commit, CommitSynced
    // and Abandon only (the name Stage hands out would mean nothing to a caller).
    Status BeginIn(int folderFd, const std::string& name, const std::string& path);
    // Writes the next bytes.
    Status Append(std::string_view bytes);
    // The temporary file's descriptor, owned by the writer: for its times and mode before the Commit,
    // or to write through it directly (from its start, instead of Append).
    int fd() const { return file_.fd(); }
    // Syncs the file, renames it over its place and syncs the folder. On failure the old file stands
    // and the temporary file is gone.
    Status Commit();
    // As Commit, for a file that must not exist yet: a name taken meanwhile (by another station) is
    // left as it is; the result is then a failure with AlreadyExists() true.
    Status CommitNew();
    bool AlreadyExists() const { return lastErrno_ == EEXIST; }
    // Syncs and closes the file and hands its temporary name to the caller, who commits it with
    // others (CommitStagedFiles) or removes it; the writer forgets it.
    Status Stage(std::string* staged);
    // For a file synced together with others (SyncBatch), so that their syncs overlap: Close ends
    // the writing without a sync, temp() names the file to sync, and CommitSynced, once the caller
    // has synced it, renames it over its place and syncs the folder (a failure removes it).
    Status Close();
    const std::string& temp() const { return temp_; }
    Status CommitSynced();
    // Removes the temporary file; nothing is renamed.
    void Abandon();
    // The errno of the last failure (0 when none), for callers that hand back result numbers.
    int lastErrno() const { return lastErrno_; }

private:
    Status Fail(int err, const std::string& path, std::string_view what);

    // Makes the temporary file beside `path`; through the folder of BeginIn when there is one, else
    // by path (so the three below).
    Status CreateTemp(const std::string& path);
    int RenameTemp(const std::string& temp);
    void RemoveTemp(const std::string& temp);
    Status SyncPlace();

    std::string path_;
    std::string temp_;
    FileHandle file_;
    FileHandle folder_; // BeginIn's folder
    std::string name_;  // BeginIn's name in it
    int64_t at_ = 0;
    int lastErrno_ = 0;
};

// Who may still be writing a temporary file beside a target, for RemoveLeftoverTemps.
enum class TempWriters {
    // None: the caller holds the target, so every temporary file beside it was left by a dead writer.
    None,
    // Programs of this computer only (a station's own folder): a file goes once its process is gone.
    // Never for a shared data folder, where another computer's process number means nothing here.
    ThisComputerOnly,
};

// Removes the temporary files `<name>.<pid>-<n>.TMP` that writers killed before their rename left
// beside `path` (or, with `end` ".OLD", the old files a commit killed half-way kept): regular files
// of exactly that name, never followed through a link. Returns how many went.
int RemoveLeftoverTemps(const std::string& path, TempWriters writers, std::string_view end = ".TMP");

// A file written in full under `staged` that is to replace (or become) `target`, in one folder or
// another of the same file system.
struct StagedFile {
    std::string staged;
    std::string target;
};

// Renames every staged file into place, in order, then syncs their folders. All or nothing: a
// rename that fails stops here; the targets renamed before it get their old files back (or are
// removed where there was none), and the staged files not yet renamed stay where they are.
Status CommitStagedFiles(const std::vector<StagedFile>& files);
// The same with the commit mark `mark` (crash rules above): every staged file and target lies in the
// mark's folder (others are refused before anything changes) and is synced already. When the
// renames are done but their folder cannot be synced, the mark stays for FinishStagedCommit.
Status CommitStagedFiles(const std::vector<StagedFile>& files, const std::string& mark);
// Finishes a commit left marked at `mark`: renames each staged file it names that is still there
// over its target, syncs the folder, removes the old files kept beside the targets and then the
// mark, durably. No mark: nothing to do. A damaged mark is an error naming it, and nothing is
// renamed. The caller holds the targets: no commit of them is at work meanwhile.
Status FinishStagedCommit(const std::string& mark);

// Puts the folder `built` (made in full beside its place) in place as `target`: its names synced,
// renamed, then the folder that holds it synced. On failure `built` stays for the caller to remove;
// a target that another program put in place meanwhile (not empty) fails with EEXIST or ENOTEMPTY
// in *err when given.
Status PlaceFolder(const std::string& built, const std::string& target, int* err = nullptr);

// Forces the bytes of the file at `path` to disk.
Status SyncFile(const std::string& path);
// The same for a file already open as `fd`; `path` names it in the message.
Status SyncFile(int fd, const std::string& path);

// Starts writing the bytes of the file open as `fd` to disk without waiting (a sync of it later has
// less left to wait for); nothing is promised of them until that sync.
void StartWriteBack(int fd);

// Forces a folder's names (files made, renamed or removed in it) to disk.
Status SyncFolder(const std::string& folder);

// Forces everything written to the file system of `folder` to disk at once: a batch of many
// files written without a sync each, as a restore writes them. Then sync their folders.
Status SyncFileSystemOf(const std::string& folder);

// Forces a batch of files written without a sync each, and the folders that hold them, to disk:
// these only, not what other programs write to the same drive meanwhile. `files` and `folders` are
// relative to `base` (a folder "" is `base` itself). Many at once, on a pool of threads, so that the
// disk takes them together. A file that cannot be opened to be synced (written without read
// permission) has its file system synced instead. The first failure, once every sync has ended.
Status SyncBatch(const std::string& base, const std::vector<std::string>& files,
                 const std::vector<std::string>& folders);

// The same for files whose writing to disk their writer started already (sync_file_range before
// closing them): each is opened once more, to be synced.
Status SyncStartedBatch(const std::string& base, const std::vector<std::string>& files,
                        const std::vector<std::string>& folders);

// Files written without a sync each, handed over still open, to be synced together with their
// folders (SyncAll): each file is opened once. At most `limit` are open at a time: each half of it
// is synced and closed as a batch, by the thread that hands over its last file, while the next half
// fills (a thread that finds no room waits for a batch to end).
class HeldFiles {
public:
    // The limit by default: a few thousand, well under the open files this process may have
    // (RLIMIT_NOFILE).
    static size_t DefaultLimit();
    explicit HeldFiles(size_t limit = DefaultLimit()) : limit_(limit < 1 ? 1 : limit) {}
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    // Takes `file` (its writing to disk started or not); `path` names it in messages. From any
    // thread. The first failure of a sync of those held is kept for SyncAll.
    void Hold(FileHandle file, std::string path);
    // Syncs every file held, and the folders `folders` of `base` ("" is `base` itself), then closes
    // the files: the first failure, here or of an earlier batch, once every sync has ended.
    Status SyncAll(const std::string& base, const std::vector<std::string>& folders);
    // How many files are held now.
    size_t held() const;
    // Past `many` files, each is closed as it is handed over and SyncAll syncs the whole file system
    // of `folder` once instead: beside another program writing to the same drive, each file's sync
    // waits for that program's data too, the file system's sync waits once. Its write-back errors
    // since now are reported (Linux 5.8 and later; on an older kernel, where the folder cannot be
    // opened or the file system's sync is refused, each file is synced as before). Called before any
    // file is handed over.
    void SyncFileSystemPast(const std::string& folder, size_t many);

private:
    struct Held {
        FileHandle file;
        std::string path;
    };
    // Syncs `batch` (taken out of held_) and the folders `folders` of `base`, closes the files: the
    // first failure.
    static Status SyncAndClose(std::vector<Held>& batch, const std::string& base,
                               const std::vector<std::string>& folders);

    // Syncs the file system of fs_ (the files held are closed unsynced), or else each file, reopened
    // by its path: the first failure.
    Status SyncWhole(std::vector<Held>& held);

    const size_t limit_;
    FileHandle fs_;                   // SyncFileSystemPast's folder, open since before the files were written
    std::string fsPath_;              // its path
    size_t many_ = SIZE_MAX;          // past this many files, the whole file system is synced
    size_t count_ = 0;                // files handed over
    std::vector<std::string> closed_; // the files closed unsynced
    mutable std::mutex mutex_;
    std::condition_variable room_; // a batch ended
    std::vector<Held> held_;
    size_t syncing_ = 0; // files of the batches being synced, still open
    Status failed_;
};

// Raises this process's limit of open files to the most it may have: for a program that holds many
// files open to sync them together (HeldFiles), at its start.
void RaiseOpenFileLimit();

// True when `path` (or the nearest folder above it that exists) is on a file system mounted read-only.
bool OnReadOnlyDrive(const std::string& path);

// `path: what failed: reason` for an errno, PermissionDenied for EACCES, EPERM and EROFS.
Status DurableErrno(int err, const std::string& path, std::string_view what);

// Test seam: every rename of this file's routines goes through `hook` while it is set (an empty
// function restores the system's rename). It returns 0 or an errno.
using RenameHook = std::function<int(const std::string& from, const std::string& to)>;
void SetRenameHookForTests(RenameHook hook);
// Test seam: the file system syncs of HeldFiles go through `hook` while it is set. It returns 0 or
// an errno.
using SyncFsHook = std::function<int(int fd)>;
void SetSyncFsHookForTests(SyncFsHook hook);

} // namespace korv::platform
