#include "platform/DurableFile.h"

#include "platform/FileError.h"
#include "platform/KillPoints.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace korv::platform {

namespace {

std::mutex g_hookMutex;
RenameHook g_renameHook;
std::atomic<bool> g_hooked{false};
SyncFsHook g_syncFsHook;

int SyncFs(int fd) {
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (g_syncFsHook)
            return g_syncFsHook(fd);
    }
    return ::syncfs(fd) == 0 ? 0 : errno;
}

// True from Linux 5.8 on, where syncfs reports the file system's write-back errors; before, it
// reported none.
bool SyncFsReportsErrors() {
    struct utsname name {};
    int major = 0, minor = 0;
    if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
        return false;
    return major > 5 || (major == 5 && minor >= 8);
}

int Rename(const std::string& from, const std::string& to) {
    if (g_hooked.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (g_renameHook)
            return g_renameHook(from, to);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A name beside `path` that is this process's own: `<path>.<pid>-<n><suffix>`. A name left by a
// program that died (and whose process number this one has now), or made by another computer on
// the folder, is passed over.
std::string NameBeside(const std::string& path, std::string_view suffix) {
    static std::atomic<unsigned> counter{0};
    return path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(suffix);
}

// The one sync of a file's bytes (its size included): 0 or an errno.
int SyncBytes(int fd) {
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

} // namespace

bool OnReadOnlyDrive(const std::string& path) {
    std::string at = path.empty() ? "." : path;
    for (;;) {
        struct statvfs vfs {};
        if (::statvfs(at.c_str(), &vfs) == 0)
            return (vfs.f_flag & ST_RDONLY) != 0;
        if (errno != ENOENT || at == "/" || at == ".")
            return false;
        at = FolderOf(at);
    }
}

Status DurableErrno(int err, const std::string& path, std::string_view what) {
    if (err == EROFS)
        return Status::PermissionDenied(path + ": " + std::string(what) + " failed: the drive is read-only");
    return ErrnoStatus(err, path, what);
}

Status SyncFolder(const std::string& folder) {
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return DurableErrno(errno, folder, "sync");
    // Some file systems cannot sync a folder; their names are as durable as they get.
    if (::fsync(dir.fd()) != 0 && errno != EINVAL)
        return DurableErrno(errno, folder, "sync");
    return Status::OK();
}

Status SyncFile(int fd, const std::string& path) {
    if (const int err = SyncBytes(fd); err != 0)
        return DurableErrno(err, path, "sync");
    return Status::OK();
}

void StartWriteBack(int fd) {
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status SyncFile(const std::string& path) {
    FileHandle f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!f.valid())
        return DurableErrno(errno, path, "sync");
    return SyncFile(f.fd(), path);
}

Status PlaceFolder(const std::string& built, const std::string& target, int* err) {
    if (err)
        *err = 0;
    if (Status s = SyncFolder(built); !s.ok())
        return s;
    if (const int e = Rename(built, target); e != 0) {
        if (err)
            *err = e;
        return DurableErrno(e, target, "making the folder");
    }
    return SyncFolder(FolderOf(target));
}

Status SyncFileSystemOf(const std::string& folder) {
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return DurableErrno(errno, folder, "sync");
    if (::syncfs(dir.fd()) != 0)
        return DurableErrno(errno, folder, "sync");
    return Status::OK();
}

namespace {

// Threads that start the writing of a batch's files: more hold each other up on a quiet drive.
constexpr size_t kStartThreads = 64;
// Syncs under way at once, a fixed number per core. Each sync ends with a flush of the drive's cache,
// and the flushes asked for while one is under way go as one: the more syncs wait together, the
// fewer flushes, up to where the threads cost more than the flushes they save (70,000 small files
// on the shared 8-core machine: 32 threads 30 to 39 s, 128 threads 3.3 to 4.6 s, 1,024 threads 6.4
// to 58 s).
constexpr size_t kSyncsPerCore = 16;
// A pool thread's stack: its work is a few calls deep.
constexpr size_t kPoolStack = 256 * 1024;

size_t SyncThreads() {
    static const size_t threads = std::max<size_t>(std::thread::hardware_concurrency(), 1) * kSyncsPerCore;
    return threads;
}

void* RunJob(void* job) {
    (*static_cast<const std::function<void()>*>(job))();
    return nullptr;
}

// Runs `job` on `threads` threads at once, this one among them; on fewer when the system starts no
// more.
void OnThreads(size_t threads, const std::function<void()>& job) {
    pthread_attr_t attr;
    const bool sized = ::pthread_attr_init(&attr) == 0;
    if (sized)
        (void)::pthread_attr_setstacksize(&attr, kPoolStack);
    std::vector<pthread_t> pool;
    pool.reserve(threads);
    for (size_t t = 1; t < threads; ++t) {
        pthread_t id;
        if (::pthread_create(&id, sized ? &attr : nullptr, RunJob, const_cast<std::function<void()>*>(&job)) != 0)
            break;
        pool.push_back(id);
    }
    if (sized)
        ::pthread_attr_destroy(&attr);
    job();
    for (pthread_t id : pool)
        ::pthread_join(id, nullptr);
}

// Makes the `count` syncs `one(i)` on the sync pool: the first failure, once every sync has ended
// (none is started after it). A file that may not be opened to be synced (PermissionDenied, when
// `unreadable` is given) sets *unreadable instead.
Status SyncOnPool(size_t count, const std::function<Status(size_t)>& one, std::atomic<bool>* unreadable) {
    std::atomic<size_t> next{0};
    std::mutex failedMutex;
    Status failed;
    const std::function<void()> sync = [&] {
        for (size_t i = next++; i < count; i = next++) {
            const Status s = one(i);
            if (!s.ok() && unreadable && s.IsPermissionDenied()) {
                *unreadable = true;
            } else if (!s.ok()) {
                std::lock_guard<std::mutex> lock(failedMutex);
                if (failed.ok())
                    failed = s;
                next = count;
            }
        }
    };
    OnThreads(std::min(SyncThreads(), count / 8 + 1), sync);
    return failed;
}

Status SyncFilesAndFolders(const std::string& base, const std::vector<std::string>& files,
                           const std::vector<std::string>& folders, bool started) {
    const auto pathOf = [&base](const std::string& rel) { return rel.empty() ? base : base + "/" + rel; };
    // First the writing of every file's bytes is started, without waiting: the drive then takes them
    // in large batches, and each sync below has little left to wait for.
    if (!started) {
        std::atomic<size_t> next{0};
        OnThreads(std::min(kStartThreads, files.size() / 32 + 1), [&] {
            for (size_t i = next++; i < files.size(); i = next++) {
                FileHandle f(::open(pathOf(files[i]).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
                if (f.valid())
                    (void)::sync_file_range(f.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
            }
        });
    }
    std::atomic<bool> unreadable{false};
    Status failed = SyncOnPool(
        files.size() + folders.size(),
        [&](size_t i) {
            return i < files.size() ? SyncFile(pathOf(files[i])) : SyncFolder(pathOf(folders[i - files.size()]));
        },
        &unreadable);
    if (failed.ok() && unreadable)
        failed = SyncFileSystemOf(base);
    return failed;
}

} // namespace

Status SyncBatch(const std::string& base, const std::vector<std::string>& files,
                 const std::vector<std::string>& folders) {
    return SyncFilesAndFolders(base, files, folders, false);
}

Status SyncStartedBatch(const std::string& base, const std::vector<std::string>& files,
                        const std::vector<std::string>& folders) {
    return SyncFilesAndFolders(base, files, folders, true);
}

void RaiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

size_t HeldFiles::DefaultLimit() {
    // Batches of a few thousand, synced while the next files are written, overlap the syncs with the
    // writing: 70,000 small files took 3.7 to 4.6 s in batches of 5,000, 9.9 to 15.6 s in batches of
    // 18,000 (the shared 8-core machine, load 8 to 32).
    constexpr size_t kMost = 8192;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMost;
    // A quarter of what may be open at most: the process's other files keep room.
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur) / 4, 16, kMost);
}

void HeldFiles::SyncFileSystemPast(const std::string& folder, size_t many) {
    if (!SyncFsReportsErrors())
        return;
    FileHandle fs(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fs.valid())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    fs_ = std::move(fs);
    fsPath_ = folder;
    many_ = many;
}

void HeldFiles::Hold(FileHandle file, std::string path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++count_ > many_) {
        // Synced with the whole file system: the file need not stay open.
        closed_.push_back(path);
        lock.unlock();
        if (file.Close() != 0) {
            const Status s = DurableErrno(errno, path, "close");
            lock.lock();
            if (failed_.ok())
                failed_ = s;
        }
        return;
    }
    // Room is made by the batches being synced; the files held alone never reach the limit.
    room_.wait(lock, [&] { return held_.size() + syncing_ < limit_; });
    held_.push_back({std::move(file), std::move(path)});
    // Half the limit a batch: the next one fills while this one is synced.
    if (held_.size() < std::max<size_t>(limit_ / 2, 1))
        return;
    std::vector<Held> batch;
    batch.swap(held_);
    const size_t count = batch.size();
    syncing_ += count;
    lock.unlock();
    const Status s = SyncAndClose(batch, {}, {});
    lock.lock();
    syncing_ -= count;
    if (failed_.ok() && !s.ok())
        failed_ = s;
    room_.notify_all();
}

Status HeldFiles::SyncAll(const std::string& base, const std::vector<std::string>& folders) {
    std::vector<Held> batch;
    bool whole = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return syncing_ == 0; });
        batch.swap(held_);
        whole = count_ > many_;
    }
    Status s = whole ? SyncWhole(batch) : Status::OK();
    // The folders after the files (SyncWhole leaves no file in the batch).
    if (s.ok())
        s = SyncAndClose(batch, base, folders);
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_.ok() && !s.ok())
        failed_ = s;
    return failed_;
}

Status HeldFiles::SyncAndClose(std::vector<Held>& batch, const std::string& base,
                               const std::vector<std::string>& folders) {
    const auto pathOf = [&base](const std::string& rel) { return rel.empty() ? base : base + "/" + rel; };
    Status s = SyncOnPool(
        batch.size() + folders.size(),
        [&](size_t i) {
            return i < batch.size() ? SyncFile(batch[i].file.fd(), batch[i].path)
                                    : SyncFolder(pathOf(folders[i - batch.size()]));
        },
        nullptr);
    for (Held& h : batch)
        if (h.file.Close() != 0 && s.ok())
            s = DurableErrno(errno, h.path, "close");
    batch.clear();
    return s;
}

Status HeldFiles::SyncWhole(std::vector<Held>& held) {
    Status s;
    for (Held& h : held) {
        if (h.file.Close() != 0 && s.ok())
            s = DurableErrno(errno, h.path, "close");
        closed_.push_back(std::move(h.path));
    }
    held.clear();
    if (!s.ok())
        return s;
    const int err = SyncFs(fs_.fd());
    if (err != ENOSYS && err != EINVAL)
        return err == 0 ? Status::OK() : DurableErrno(err, fsPath_, "sync");
    // Refused here: each file is opened once more and synced.
    return SyncOnPool(
        closed_.size(), [&](size_t i) { return SyncFile(closed_[i]); }, nullptr);
}

size_t HeldFiles::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.size();
}

Status DurableFileWriter::Fail(int err, const std::string& path, std::string_view what) {
    lastErrno_ = err;
    return DurableErrno(err, path, what);
}

Status DurableFileWriter::Begin(const std::string& path) {
    Abandon();
    folder_.Close();
    name_.clear();
    return CreateTemp(path);
}

Status DurableFileWriter::BeginIn(int folderFd, const std::string& name, const std::string& path) {
    Abandon();
    folder_ = FileHandle(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    name_ = name;
    if (!folder_.valid())
        return Fail(errno, path, "write");
    return CreateTemp(path);
}

Status DurableFileWriter::CreateTemp(const std::string& path) {
    lastErrno_ = 0;
    for (int attempt = 0;; ++attempt) {
        std::string temp = NameBeside(path, ".TMP");
        constexpr int kFlags = O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
        FileHandle f(folder_.valid()
                         ? ::openat(folder_.fd(), (name_ + temp.substr(path.size())).c_str(), kFlags, kFileMode)
                         : ::open(temp.c_str(), kFlags, kFileMode));
        if (f.valid()) {
            path_ = path;
            temp_ = std::move(temp);
            file_ = std::move(f);
            at_ = 0;
            return Status::OK();
        }
        if (errno != EEXIST || attempt >= 1000)
            return Fail(errno, path, "write");
    }
}

int DurableFileWriter::RenameTemp(const std::string& temp) {
    if (!folder_.valid())
        return Rename(temp, path_);
    if (g_hooked.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (g_renameHook)
            return g_renameHook(temp, path_);
    }
    const std::string tempName = name_ + temp.substr(path_.size());
    return ::renameat(folder_.fd(), tempName.c_str(), folder_.fd(), name_.c_str()) == 0 ? 0 : errno;
}

void DurableFileWriter::RemoveTemp(const std::string& temp) {
    if (!folder_.valid())
        ::unlink(temp.c_str());
    else if (temp.size() > path_.size())
        ::unlinkat(folder_.fd(), (name_ + temp.substr(path_.size())).c_str(), 0);
}

Status DurableFileWriter::SyncPlace() {
    if (!folder_.valid())
        return SyncFolder(FolderOf(path_));
    if (::fsync(folder_.fd()) != 0 && errno != EINVAL)
        return DurableErrno(errno, FolderOf(path_), "sync");
    return Status::OK();
}

Status DurableFileWriter::Append(std::string_view bytes) {
    if (!file_.valid())
        return Status::InvalidArgument(path_ + ": write failed: no file begun");
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(file_.fd(), bytes.data() + done, bytes.size() - done, at_);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno, path_, "write");
        }
        done += static_cast<size_t>(n);
        at_ += n;
    }
    return Status::OK();
}

Status DurableFileWriter::Commit() {
    std::string staged;
    Status s = Stage(&staged);
    if (!s.ok())
        return s;
    KillPoint("durable.staged");
    if (const int err = RenameTemp(staged); err != 0) {
        RemoveTemp(staged);
        return Fail(err, path_, "replace");
    }
    s = SyncPlace();
    if (!s.ok())
        lastErrno_ = EIO;
    return s;
}

Status DurableFileWriter::CommitNew() {
    std::string staged;
    Status s = Stage(&staged);
    if (!s.ok())
        return s;
    // link() publishes the whole file under its name, and fails when the name exists.
    if (::link(staged.c_str(), path_.c_str()) != 0)
        s = Fail(errno, path_, "create");
    ::unlink(staged.c_str());
    if (s.ok())
        s = SyncFolder(FolderOf(path_));
    return s;
}

Status DurableFileWriter::Stage(std::string* staged) {
    if (!file_.valid())
        return Status::InvalidArgument(path_ + ": write failed: no file begun");
    Status s;
    if (const int err = SyncBytes(file_.fd()); err != 0)
        s = Fail(err, path_, "write");
    if (::close(file_.Release()) != 0 && s.ok())
        s = Fail(errno, path_, "write");
    if (!s.ok()) {
        Abandon();
        return s;
    }
    *staged = std::move(temp_);
    temp_.clear();
    return s;
}

Status DurableFileWriter::Close() {
    if (!file_.valid())
        return Status::InvalidArgument(path_ + ": write failed: no file begun");
    if (::close(file_.Release()) != 0) {
        const Status s = Fail(errno, path_, "write");
        Abandon();
        return s;
    }
    return Status::OK();
}

Status DurableFileWriter::CommitSynced() {
    if (file_.valid() || temp_.empty())
        return Status::InvalidArgument(path_ + ": replace failed: no file closed");
    const std::string staged = std::move(temp_);
    temp_.clear();
    if (const int err = RenameTemp(staged); err != 0) {
        RemoveTemp(staged);
        return Fail(err, path_, "replace");
    }
    const Status s = SyncPlace();
    if (!s.ok())
        lastErrno_ = EIO;
    return s;
}

void DurableFileWriter::Abandon() {
    (void)file_.Close();
    if (!temp_.empty())
        RemoveTemp(temp_);
    temp_.clear();
}

Status WriteFileDurably(const std::string& path, std::string_view bytes) {
    DurableFileWriter w;
    Status s = w.Begin(path);
    if (s.ok())
        s = w.Append(bytes);
    if (s.ok())
        s = w.Commit();
    return s;
}

namespace {

// The process number of a temporary file's writer when `name` is exactly `<base>.<pid>-<n><end>`; 0 when not.
pid_t TempWriterOf(std::string_view name, std::string_view base, std::string_view end) {
    if (name.size() <= base.size() + 1 + end.size() || name.substr(0, base.size()) != base ||
        name[base.size()] != '.' || name.substr(name.size() - end.size()) != end)
        return 0;
    const std::string_view middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - end.size());
    const size_t dash = middle.find('-');
    auto digits = [](std::string_view d) {
        return !d.empty() && d.size() <= 10 && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1)))
        return 0;
    const long long pid = std::stoll(std::string(middle.substr(0, dash)));
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

} // namespace

int RemoveLeftoverTemps(const std::string& path, TempWriters writers, std::string_view end) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    int dirFd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const pid_t pid = TempWriterOf(e->d_name, base, end);
        if (pid == 0)
            continue;
        // This program's own writers may be at work on other threads; another one's while it runs.
        if (writers == TempWriters::ThisComputerOnly && (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(dirFd, e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

namespace {

// A commit mark is tiny: a few lines of two names.
constexpr size_t kMaxMarkBytes = 64 * 1024;

// The name of `path` inside `folder` when `path` lies directly in it and the name can stand on a
// line of a mark; empty when not.
std::string NameInFolder(const std::string& path, const std::string& folder) {
    if (FolderOf(path) != folder)
        return {};
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name == "." || name == ".." || name.find_first_of(std::string_view("\t\n\0", 3)) != std::string::npos)
        return {};
    return name;
}

// Removes the mark and makes its going durable: once a staged file of a later commit exists, the
// mark must not come back after a power cut.
Status RemoveMark(const std::string& mark) {
    if (::unlink(mark.c_str()) != 0 && errno != ENOENT)
        return DurableErrno(errno, mark, "remove");
    return SyncFolder(FolderOf(mark));
}

Status Commit(const std::vector<StagedFile>& files, const std::string* mark) {
    if (mark) {
        // Every name relative to the mark's folder; the staged files beside it are already synced,
        // and the folder's sync after the mark's rename makes their names durable with it.
        const std::string folder = FolderOf(*mark);
        std::string lines;
        for (const StagedFile& f : files) {
            const std::string staged = NameInFolder(f.staged, folder), target = NameInFolder(f.target, folder);
            if (staged.empty() || target.empty())
                return Status::InvalidArgument(*mark + ": commit failed: " + f.staged + " and " + f.target +
                                               " must be plain names of the mark's folder");
            lines += staged + "\t" + target + "\n";
        }
        if (Status s = WriteFileDurably(*mark, lines); !s.ok()) {
            (void)RemoveMark(*mark);
            return s;
        }
    }
    // What each done step changed, so that a failure can take it back.
    struct Done {
        const StagedFile* file;
        std::string kept; // the old target under its second name; empty: there was none
    };
    std::vector<Done> done;
    done.reserve(files.size());
    std::set<std::string> folders;
    Status failed;
    for (const StagedFile& f : files) {
        Done d{&f, {}};
        if (Exists(f.target)) {
            // A second name for the old file: it stays whole under that name until the commit ends.
            d.kept = NameBeside(f.target, ".OLD");
            if (::link(f.target.c_str(), d.kept.c_str()) != 0) {
                failed = DurableErrno(errno, f.target, "replace");
                break;
            }
        }
        if (const int err = Rename(f.staged, f.target); err != 0) {
            if (!d.kept.empty())
                ::unlink(d.kept.c_str());
            failed = DurableErrno(err, f.target, "replace");
            break;
        }
        done.push_back(std::move(d));
        folders.insert(FolderOf(f.target));
        KillPoint("durable.renamed");
    }
    if (!failed.ok()) {
        // Newest first: each target gets back the file it had. Under a mark each new file goes back
        // to its staged name, so that whatever of the put-back fails, the mark still finishes the
        // commit forward; the mark goes only once every old file is back.
        Status putBack;
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const std::string& target = it->file->target;
            int err = 0;
            if (mark)
                err = ::rename(target.c_str(), it->file->staged.c_str()) == 0 ? 0 : errno;
            else if (it->kept.empty() && ::unlink(target.c_str()) != 0 && errno != ENOENT)
                err = errno;
            if (err == 0 && !it->kept.empty())
                err = ::rename(it->kept.c_str(), target.c_str()) == 0 ? 0 : errno;
            if (err != 0 && putBack.ok())
                putBack = DurableErrno(err, target, "putting back the old file");
        }
        if (!putBack.ok()) {
            // The mark stays: every staged file it names is whole, so the next run finishes the commit.
            return Status::IOError(failed.message() + "; " + putBack.message() +
                                   (mark ? "; the commit's mark " + *mark + " stays for the next run to finish" : ""));
        }
        if (mark)
            if (Status s = RemoveMark(*mark); !s.ok())
                return Status::IOError(failed.message() + "; " + s.message());
    } else if (mark) {
        // Every rename durable before the mark goes; while they may not be, the mark stays, so that
        // the finishing ends the commit.
        for (const std::string& folder : folders)
            if (Status s = SyncFolder(folder); !s.ok())
                return s;
        for (const Done& d : done)
            if (!d.kept.empty())
                ::unlink(d.kept.c_str());
        return RemoveMark(*mark);
    } else {
        for (const Done& d : done)
            if (!d.kept.empty())
                ::unlink(d.kept.c_str());
    }
    for (const std::string& folder : folders)
        if (Status s = SyncFolder(folder); !s.ok() && failed.ok())
            failed = s;
    return failed;
}

// Reads the mark's pairs (a commit of no file leaves an empty mark); false when it is damaged: a
// line cut short or without exactly one tab, a name empty, "." or "..", or holding a '/' or a NUL.
bool ParseMark(std::string_view text, std::vector<std::pair<std::string, std::string>>* pairs) {
    if (!text.empty() && text.back() != '\n')
        return false;
    const auto plain = [](std::string_view name) {
        return !name.empty() && name != "." && name != ".." &&
               name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
    };
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos)
            return false;
        const std::string_view staged = line.substr(0, tab), target = line.substr(tab + 1);
        if (!plain(staged) || !plain(target))
            return false;
        pairs->emplace_back(staged, target);
    }
    return true;
}

} // namespace

Status CommitStagedFiles(const std::vector<StagedFile>& files) {
    return Commit(files, nullptr);
}

Status CommitStagedFiles(const std::vector<StagedFile>& files, const std::string& mark) {
    return Commit(files, &mark);
}

Status FinishStagedCommit(const std::string& mark) {
    FileHandle f(::open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!f.valid())
        return errno == ENOENT ? Status::OK() : DurableErrno(errno, mark, "read");
    struct stat st {};
    if (::fstat(f.fd(), &st) != 0)
        return DurableErrno(errno, mark, "read");
    std::string text;
    bool damaged = !S_ISREG(st.st_mode);
    if (!damaged) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(f.fd(), buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return DurableErrno(errno, mark, "read");
            if (n == 0)
                break;
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > kMaxMarkBytes)
                break;
        }
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    if (damaged || text.size() > kMaxMarkBytes || !ParseMark(text, &pairs))
        return Status::Corruption(mark + ": finishing the commit failed: the mark is damaged; nothing was renamed");
    const std::string folder = FolderOf(mark);
    for (const auto& [staged, target] : pairs) {
        // A staged file already gone was renamed before the commit stopped.
        if (const int err = Rename(folder + "/" + staged, folder + "/" + target); err != 0 && err != ENOENT)
            return DurableErrno(err, folder + "/" + target, "replace");
    }
    if (Status s = SyncFolder(folder); !s.ok())
        return s;
    for (const auto& [staged, target] : pairs)
        (void)RemoveLeftoverTemps(folder + "/" + target, TempWriters::None, ".OLD");
    return RemoveMark(mark);
}

void SetSyncFsHookForTests(SyncFsHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_syncFsHook = std::move(hook);
}

void SetRenameHookForTests(RenameHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_renameHook = std::move(hook);
    g_hooked.store(static_cast<bool>(g_renameHook));
}

} // namespace korv::platform
