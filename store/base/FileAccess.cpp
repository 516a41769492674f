#include "store/base/FileAccess.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/ReadMany.h"
#include "platform/Services.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace korv {

using platform::Access;
using platform::Share;

namespace {

// What the running batch read ahead (TFileBatch::ReadAhead).
bool TakeReadAhead(const std::string& path, int64_t offset, void* buf, size_t len);
void ForgetReadAheadOf(const std::string& path);

} // namespace

const std::string& DataRoot() {
    return platform::DataRootDir();
}

int64_t TRecordFile::RecordCount() const {
    if (!IsOpen())
        return 0;
    int64_t size = platform::FileSize(fd());
    return size < 0 ? 0 : size / recordSize_;
}

bool TRecordFile::Read(void* buf, int count) {
    if (!IsOpen()) {
        ioResult_ = platform::kResultInvalidName;
        return false;
    }
    if (TakeReadAhead(path_, position_ * recordSize_, buf, static_cast<size_t>(recordSize_) * count)) {
        position_ += count;
        return true;
    }
    int r = platform::ReadAt(fd(), position_ * recordSize_, buf, static_cast<size_t>(recordSize_) * count);
    if (r != 0) {
        ioResult_ = r;
        return false;
    }
    position_ += count;
    return true;
}

bool TRecordFile::Write(const void* buf, int count) {
    if (!IsOpen()) {
        ioResult_ = platform::kResultInvalidName;
        return false;
    }
    ForgetReadAheadOf(path_);
    int r = platform::WriteAt(fd(), position_ * recordSize_, buf, static_cast<size_t>(recordSize_) * count);
    if (r != 0) {
        ioResult_ = r;
        return false;
    }
    position_ += count;
    return true;
}

bool TRecordFile::Truncate() {
    ForgetReadAheadOf(path_);
    int r = IsOpen() ? platform::Truncate(fd(), position_ * recordSize_) : platform::kResultInvalidName;
    if (r != 0)
        ioResult_ = r;
    return r == 0;
}

bool TRecordFile::Flush() {
    if (!IsOpen())
        return false;
    if (::fdatasync(fd()) != 0) {
        ioResult_ = platform::ResultFromErrno(errno, path_);
        return false;
    }
    return true;
}

namespace {

// Forks of this process's line: a child counts one more than the parent it was forked from.
std::atomic<unsigned> g_forks{0};

// The lock tables a batch keeps open (OpenLockTable), by path.
struct LockTableOpens {
    struct Table {
        platform::FileHandle handle; // invalid: the table goes as without a batch
        bool held = false;           // an update of this thread holds it now
    };
    unsigned forks = 0; // g_forks when the batch began
    std::map<std::string, Table> tables;
};

// What a batch holds: the opens of each file, the files found busy, the log lines gathered.
struct FileBatchState {
    struct Open {
        Access access;
        Share share;
        platform::FileHandle handle;
    };
    std::map<std::string, std::vector<Open>> opens;
    std::map<std::string, int> busy;
    std::map<std::string, std::string> logs; // path -> lines, in the order they came
    std::vector<std::string> logOrder;
    std::set<std::string, std::less<>> looked;                       // FirstLook
    std::set<std::string, std::less<>> missing;                      // OpenOptionalRecordFileRead
    std::vector<std::pair<std::string, std::function<void()>>> kept; // KeepUntilEnd
    // ReadAhead: by file and position, the records held for their next read, and the bytes read.
    struct Held {
        size_t length = 0;
        const uint8_t* bytes = nullptr;
    };
    std::map<std::string, std::map<int64_t, Held>, std::less<>> ahead;
    std::deque<TPieceBuffer> aheadBytes;
    LockTableOpens lockTables;
};

thread_local FileBatchState* g_batch = nullptr;
// The lock tables of the batch that has just ended while what it kept is released.
thread_local LockTableOpens* t_endingTables = nullptr;

// The lock tables the running batch keeps open; none in a process forked since it began, whose
// holds on them would be the parent's own.
LockTableOpens* BatchLockTables() {
    LockTableOpens* opens = g_batch ? &g_batch->lockTables : t_endingTables;
    return opens && opens->forks == g_forks.load(std::memory_order_relaxed) ? opens : nullptr;
}

// Records of one file this close together are read in one read, up to this size.
constexpr int64_t kReadAheadGap = 4096;
constexpr int64_t kReadAheadMost = 65536;

bool TakeReadAhead(const std::string& path, int64_t offset, void* buf, size_t len) {
    if (!g_batch || g_batch->ahead.empty())
        return false;
    const auto file = g_batch->ahead.find(path);
    if (file == g_batch->ahead.end())
        return false;
    const auto held = file->second.find(offset);
    if (held == file->second.end() || held->second.length != len)
        return false;
    std::memcpy(buf, held->second.bytes, len);
    file->second.erase(held);
    if (file->second.empty())
        g_batch->ahead.erase(file);
    return true;
}

void ForgetReadAheadOf(const std::string& path) {
    if (g_batch && !g_batch->ahead.empty())
        g_batch->ahead.erase(path);
}

// An open of the batch that serves a request: any for a read, an update open for an update, one
// that denies writing for one that does.
int BatchOpenFor(const std::vector<FileBatchState::Open>& opens, Access access, Share share) {
    // A read takes an update open that denies writing when there is one: the batch follows its size.
    if (access == Access::Read) {
        for (const FileBatchState::Open& o : opens)
            if (o.access == Access::ReadWrite && o.share == Share::DenyWrite)
                return o.handle.fd();
        return opens.empty() ? -1 : opens.front().handle.fd();
    }
    for (const FileBatchState::Open& o : opens) {
        if (o.access == Access::ReadWrite && (share == Share::DenyNone || o.share == Share::DenyWrite))
            return o.handle.fd();
    }
    return -1;
}

// Lock tables are waited on: a batch that kept one locked would stop the station whose key it waits
// for from releasing it. Sorted-list indexes (*.INX) are updated out of the usual order (the month
// list when a month's first event is written, its event file already held): two batches keeping
// both would each wait for the other's. Their update opens come and go as without a batch; a read
// locks nothing.
bool KeptByBatch(const std::string& path, Access access) {
    if (access == Access::Read || path.size() < 4)
        return true;
    const std::string extension = platform::UpperName(path.substr(path.size() - 4));
    return extension != ".LCK" && extension != ".INX";
}

// The names of the data folder as its last listing found them (MayExistInBatch).
class DataFolderListing {
public:
    bool MayExist(const std::string& path) {
        const std::string folder = platform::DataFolder();
        if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
            path[folder.size()] != '/' || path.find('/', folder.size() + 1) != std::string::npos)
            return true;
        std::lock_guard<std::mutex> lock(mutex_);
        if (TFileBatch::FirstLook("data folder listed"))
            Refresh(folder);
        return !listed_ || names_.contains(std::string_view(path).substr(folder.size() + 1));
    }
    void Made(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listed_ && path.size() > folder_.size() + 1 && path.compare(0, folder_.size() + 1, folder_ + "/") == 0 &&
            path.find('/', folder_.size() + 1) == std::string::npos)
            names_.insert(path.substr(folder_.size() + 1));
    }

private:
    void Refresh(const std::string& folder) {
        struct stat st {};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // A folder changed within the last seconds may change again within the same tick of the
        // file system's clock without its time moving: not listed, its files are opened as they come.
        if (::stat(folder.c_str(), &st) != 0 || now.tv_sec - st.st_mtim.tv_sec <= kSettledSeconds) {
            listed_ = false;
            return;
        }
        if (listed_ && folder == folder_ && st.st_dev == dev_ && st.st_ino == ino_ &&
            st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec)
            return;
        names_.clear();
        listed_ = false;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        while (const dirent* e = ::readdir(dir))
            names_.emplace(e->d_name);
        struct stat after {};
        const bool same = ::fstat(::dirfd(dir), &after) == 0 && after.st_mtim.tv_sec == st.st_mtim.tv_sec &&
                          after.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
        ::closedir(dir);
        folder_ = folder;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        mtime_ = st.st_mtim;
        listed_ = same;
    }

    static constexpr int64_t kSettledSeconds = 2;
    std::mutex mutex_;
    bool listed_ = false;
    std::string folder_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    timespec mtime_{};
    std::set<std::string, std::less<>> names_;
};

DataFolderListing& Listing() {
    static DataFolderListing listing;
    return listing;
}

} // namespace

bool MayExistInBatch(const std::string& path) {
    if (!g_batch)
        return true;
    // A file the batch holds is there, whatever the listing says.
    if (g_batch->opens.contains(path))
        return true;
    return Listing().MayExist(path);
}

void NoteDataFileMade(const std::string& path) {
    Listing().Made(path);
}

void NoteBatchFileErased(const std::string& path) {
    if (!g_batch)
        return;
    g_batch->opens.erase(path);
    g_batch->ahead.erase(path);
    if (auto table = g_batch->lockTables.tables.find(path);
        table != g_batch->lockTables.tables.end() && !table->second.held)
        g_batch->lockTables.tables.erase(table);
}

TFileBatch::TFileBatch() : outer_(g_batch == nullptr) {
    if (!outer_)
        return;
    static const bool forksCounted = ::pthread_atfork(nullptr, nullptr, [] { ++g_forks; }) == 0;
    g_batch = new FileBatchState;
    // Without the count a forked child could take the batch's lock tables for its own.
    g_batch->lockTables.forks = forksCounted ? g_forks.load() : ~g_forks.load();
}

TFileBatch::~TFileBatch() {
    if (!outer_)
        return;
    FileBatchState* batch = g_batch;
    g_batch = nullptr;
    for (const std::string& path : batch->logOrder)
        (void)platform::AppendShared(path, batch->logs[path]);
    auto kept = std::move(batch->kept);
    LockTableOpens lockTables = std::move(batch->lockTables);
    delete batch; // closes the files
    // A key is freed only once nothing the batch updated under it is held open any more; its table
    // is still open for that.
    struct Ending {
        LockTableOpens* previous;
        explicit Ending(LockTableOpens* opens) : previous(t_endingTables) { t_endingTables = opens; }
        ~Ending() { t_endingTables = previous; }
    } ending(&lockTables);
    for (auto& k : kept)
        k.second();
}

TFileBatch::Aside::Aside() : batch_(g_batch) {
    ForgetReadAhead();
    g_batch = nullptr;
}

TFileBatch::Aside::~Aside() {
    g_batch = static_cast<FileBatchState*>(batch_);
}

bool TFileBatch::Active() {
    return g_batch != nullptr;
}

bool TFileBatch::FirstLook(std::string_view what) {
    // Asked for each line: the name is copied only the first time.
    if (!g_batch)
        return true;
    if (g_batch->looked.contains(what))
        return false;
    g_batch->looked.emplace(what);
    return true;
}

bool TFileBatch::KeepUntilEnd(std::string_view tag, std::function<void()> release) {
    if (!g_batch)
        return false;
    g_batch->kept.emplace_back(std::string(tag), std::move(release));
    return true;
}

uint8_t* TPieceBuffer::Room(size_t size) {
    if (size > size_) {
        bytes_.reset();
        bytes_ = std::make_unique_for_overwrite<uint8_t[]>(size);
        size_ = size;
    }
    return bytes_.get();
}

void ReadPiecesTogether(std::span<TPieceRead> reads, TPieceBuffer& buffer) {
    for (TPieceRead& r : reads)
        r.bytes = nullptr;
    std::vector<size_t> order;
    order.reserve(reads.size());
    for (size_t i = 0; i < reads.size(); ++i)
        if (reads[i].fd >= 0 && reads[i].length > 0)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return reads[a].fd != reads[b].fd ? reads[a].fd < reads[b].fd : reads[a].offset < reads[b].offset;
    });
    // Neighbours in one file share a read.
    struct Piece {
        int fd;
        int64_t offset;
        int64_t end;
    };
    std::vector<Piece> pieces;
    std::vector<size_t> pieceOf(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const TPieceRead& item = reads[order[k]];
        const bool joins = k > 0 && pieces.back().fd == item.fd && item.offset <= pieces.back().end + kReadAheadGap &&
                           item.offset + item.length - pieces.back().offset <= kReadAheadMost;
        if (joins)
            pieces.back().end = std::max(pieces.back().end, item.offset + item.length);
        else
            pieces.push_back({item.fd, item.offset, item.offset + item.length});
        pieceOf[k] = pieces.size() - 1;
    }
    // One buffer for every piece, left as it is until the reads fill it: thousands of records read
    // at once would otherwise cost an allocation, and a clearing, each.
    size_t total = 0;
    for (const Piece& piece : pieces)
        total += static_cast<size_t>(piece.end - piece.offset);
    if (total == 0)
        return;
    std::vector<platform::ManyRead> many(pieces.size());
    uint8_t* next = buffer.Room(total);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const auto length = static_cast<size_t>(pieces[p].end - pieces[p].offset);
        many[p] = {pieces[p].fd, pieces[p].offset, length, next};
        next += length;
    }
    platform::ReadMany(many);
    for (size_t k = 0; k < order.size(); ++k) {
        TPieceRead& item = reads[order[k]];
        const platform::ManyRead& piece = many[pieceOf[k]];
        const int64_t at = item.offset - piece.offset;
        if (piece.result >= at + item.length)
            item.bytes = static_cast<const uint8_t*>(piece.buffer) + at;
    }
}

int TFileBatch::ReadingOpen(std::string_view name, int recordSize, std::string* path) {
    if (!g_batch)
        return -1;
    TRecordFile f;
    int fd = -1;
    if (OpenRecordFileRead(f, name, recordSize) == 0) {
        fd = f.fd();
        if (path)
            *path = f.path();
    }
    CloseRecordFile(f);
    return fd;
}

void TFileBatch::ReadAhead(std::span<Record> records) {
    for (Record& r : records)
        r.bytes = nullptr;
    if (!g_batch || records.empty())
        return;
    // Each file opened once through the batch: the reads that take the records use the same open.
    struct File {
        int fd = -1;
        std::string path;
    };
    std::map<std::string_view, File> files;
    std::vector<TPieceRead> reads(records.size());
    std::vector<const File*> fileOf(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.recno < 0 || r.recordSize <= 0)
            continue;
        auto [it, added] = files.try_emplace(r.name);
        if (added)
            it->second.fd = ReadingOpen(r.name, r.recordSize, &it->second.path);
        fileOf[i] = &it->second;
        reads[i] = {it->second.fd, r.recno * r.recordSize,
                    r.length > 0 ? std::min(r.length, r.recordSize) : r.recordSize};
    }
    ReadPiecesTogether(reads, g_batch->aheadBytes.emplace_back());
    for (size_t i = 0; i < records.size(); ++i) {
        if (!reads[i].bytes)
            continue;
        records[i].bytes = reads[i].bytes;
        g_batch->ahead[fileOf[i]->path][reads[i].offset] = {static_cast<size_t>(reads[i].length), reads[i].bytes};
    }
}

void TFileBatch::ForgetReadAhead() {
    // The bytes go too: a batch of thousands of accounts would hold what it read of each to its end.
    if (g_batch) {
        g_batch->ahead.clear();
        g_batch->aheadBytes.clear();
    }
}

bool TFileBatch::Keeps(std::string_view tag) {
    return g_batch &&
           std::any_of(g_batch->kept.begin(), g_batch->kept.end(), [&](const auto& k) { return k.first == tag; });
}

void AppendLogLine(const std::string& path, std::string_view line) {
    if (g_batch) {
        auto [it, added] = g_batch->logs.try_emplace(path);
        if (added)
            g_batch->logOrder.push_back(path);
        it->second += line;
        return;
    }
    // One write per line, so lines of several stations never interleave.
    (void)platform::AppendShared(path, line);
}

int OpenRecordFileAs(TRecordFile& f, std::string_view name, int recordSize, Access access, Share share, bool create,
                     bool retry) {
    if (f.heldTable_)
        GiveUpTableHold(f);
    f.handle_ = platform::FileHandle();
    f.borrowed_ = -1;
    f.position_ = 0;
    f.ioResult_ = 0;
    f.recordSize_ = recordSize > 0 ? recordSize : 1;
    // An empty name would open nothing and let the caller read an unopened file.
    if (name.empty()) {
        f.path_.clear();
        return platform::kResultInvalidName;
    }
    f.path_ = platform::DataPath(name);
    if (!g_batch || !KeptByBatch(f.path_, access))
        return platform::OpenShared(f.path_, access, share, create, &f.handle_, retry);
    if (auto held = g_batch->opens.find(f.path_); held != g_batch->opens.end()) {
        if (const int fd = BatchOpenFor(held->second, access, share); fd >= 0) {
            f.borrowed_ = fd;
            return 0;
        }
    }
    if (auto busy = g_batch->busy.find(f.path_); busy != g_batch->busy.end() && access == Access::ReadWrite)
        return busy->second;
    platform::FileHandle h;
    const int r = platform::OpenShared(f.path_, access, share, create, &h, retry);
    if (platform::IsBusyResult(r))
        g_batch->busy[f.path_] = r;
    if (r != 0)
        return r;
    g_batch->missing.erase(f.path_);
    if (create)
        Listing().Made(f.path_);
    f.borrowed_ = h.fd();
    // Nobody else writes a file the batch holds denying writes: its size is followed, not looked at.
    if (access == Access::ReadWrite && share == Share::DenyWrite)
        platform::TrackFileSize(h.fd());
    g_batch->opens[f.path_].push_back({access, share, std::move(h)});
    return 0;
}

namespace {} // namespace

std::string IOErrorMessage(const std::string& fullPath, int result) {
    switch (result) {
    case platform::kResultFileNotFound:
    case platform::kResultPathNotFound:
    case platform::kResultAccessDenied:
    case platform::kResultSharingViolation:
        // What the station can see to itself (a file missing, denied or held elsewhere): no call
        // to support.
        return fullPath + ": " + std::string(platform::FileResultText(result)) + " (" + std::to_string(result) + ")";
    default:
        return fullPath + " I/O error 6234 " + std::to_string(result) +
               ". Please call VELT technical support and give the above I/O error message";
    }
}

Status IOErrorStatus(const std::string& fullPath, int result) {
    return platform::FileStatus(result, fullPath, "open").WithMessage(IOErrorMessage(fullPath, result));
}

Status RecordFileStatus(const TRecordFile& f, std::string_view what) {
    // A failure that recorded no result (a flush of a file that is not open) still is one.
    const int r = f.ioResult() != 0 ? f.ioResult() : platform::kResultErrnoBase + EIO;
    return platform::FileStatus(r, f.path(), what);
}

Status WriteRecordZero(std::string_view name, int recordSize, const uint8_t* bytes) {
    TRecordFile f;
    int r = OpenOrCreateRecordFileWrite(f, name, recordSize);
    if (r != 0)
        return platform::FileStatus(r, platform::DataPath(name), "update open");
    if (!f.WriteAt(0, bytes))
        r = f.ioResult();
    const int c = CloseRecordFile(f);
    if (r != 0)
        return platform::FileStatus(r, f.path(), "write");
    if (c != 0)
        return platform::FileStatus(c, f.path(), "close");
    return Status::OK();
}

bool WithinRecordLimit(const TRecordFile& f, int64_t maxRecords) {
    const int64_t n = f.RecordCount();
    if (n <= maxRecords)
        return true;
    platform::CurrentServices().notices->FileProblem(
        Status::Corruption(f.path() + ": damaged: " + std::to_string(n) +
                           " records, more than a file of its kind holds (" + std::to_string(maxRecords) + ")"));
    return false;
}

int OpenRecordFileRead(TRecordFile& f, std::string_view name, int recordSize) {
    return OpenRecordFileAs(f, name, recordSize, Access::Read, Share::DenyNone, false, true);
}

int OpenOptionalRecordFileRead(TRecordFile& f, std::string_view name, int recordSize) {
    if (!g_batch)
        return OpenRecordFileRead(f, name, recordSize);
    if (std::string path = platform::DataPath(name); g_batch->missing.contains(path) || !MayExistInBatch(path)) {
        CloseRecordFile(f);
        f.path_ = std::move(path);
        f.recordSize_ = recordSize > 0 ? recordSize : 1;
        return platform::kResultFileNotFound;
    }
    const int r = OpenRecordFileRead(f, name, recordSize);
    if (r == platform::kResultFileNotFound)
        g_batch->missing.insert(f.path_);
    return r;
}

int OpenRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize) {
    return OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, false, true);
}

int TryOpenRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool retry) {
    return OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, false, retry);
}

int OpenOrCreateRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize) {
    return OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, true, true);
}

int TryOpenOrCreateRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool retry) {
    return OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, true, retry);
}

int RewriteRecordFile(TRecordFile& f, std::string_view name, int recordSize) {
    int r = OpenOrCreateRecordFileWrite(f, name, recordSize);
    if (r == 0 && !f.Truncate())
        r = f.ioResult();
    return r;
}

TRecordFile::~TRecordFile() {
    if (heldTable_)
        GiveUpTableHold(*this);
}

void GiveUpTableHold(TRecordFile& f) {
    f.heldTable_ = false;
    const int fd = f.borrowed_;
    f.borrowed_ = -1;
    const int r = platform::UnholdOpenFile(fd);
    if (r != 0 && f.ioResult_ == 0)
        f.ioResult_ = r;
    LockTableOpens* opens = BatchLockTables();
    if (!opens)
        return;
    for (auto it = opens->tables.begin(); it != opens->tables.end(); ++it) {
        if (it->second.handle.fd() != fd)
            continue;
        // A hold that would not go goes with its open: the table never stays held.
        if (r != 0)
            opens->tables.erase(it);
        else
            it->second.held = false;
        return;
    }
}

int OpenLockTable(TRecordFile& f, std::string_view name, int recordSize, LockTableUse use) {
    const bool update = use != LockTableUse::Read;
    const bool create = use == LockTableUse::UpdateOrCreate;
    auto withoutBatch = [&] {
        return update ? OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, create, true)
                      : OpenRecordFileRead(f, name, recordSize);
    };
    LockTableOpens* opens = BatchLockTables();
    if (!opens || name.empty())
        return withoutBatch();
    const std::string path = platform::DataPath(name);
    auto table = opens->tables.find(path);
    if (table == opens->tables.end()) {
        platform::FileHandle h;
        const int r = platform::OpenUnheld(path, create, &h);
        // A missing table is looked for again at its next use: another station may make it.
        if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound) {
            CloseRecordFile(f);
            f.path_ = path;
            f.recordSize_ = recordSize > 0 ? recordSize : 1;
            f.ioResult_ = 0;
            return r;
        }
        if (r == 0 && create)
            Listing().Made(path);
        // One that cannot be opened for update (a folder that may only be read) is kept unopened:
        // its reads and updates go as without a batch, and are refused or told as there.
        table = opens->tables.emplace(path, LockTableOpens::Table{std::move(h), false}).first;
    }
    LockTableOpens::Table& t = table->second;
    if (!t.handle.valid() || (update && t.held))
        return withoutBatch();
    CloseRecordFile(f);
    f.path_ = path;
    f.recordSize_ = recordSize > 0 ? recordSize : 1;
    f.ioResult_ = 0;
    if (update) {
        const int r = platform::HoldOpenFile(t.handle.fd(), path, true /*retry*/);
        if (r == platform::kResultFileNotFound) {
            // Erased since the batch opened it: the name is opened anew.
            opens->tables.erase(table);
            return withoutBatch();
        }
        if (r != 0)
            return r;
        t.held = true;
        f.heldTable_ = true;
    }
    f.borrowed_ = t.handle.fd();
    return 0;
}

int CloseRecordFile(TRecordFile& f) {
    if (f.heldTable_)
        GiveUpTableHold(f);
    // The batch's open stays for the next use of the file in the batch.
    f.borrowed_ = -1;
    int r = f.handle_.Close();
    if (r == 0)
        r = f.ioResult_;
    f.position_ = 0;
    return r;
}

platform::FileHandle OpenDataHandleShared(std::string_view name) {
    platform::FileHandle h;
    if (name.empty())
        return h;
    platform::OpenShared(platform::DataPath(name), Access::ReadWrite, Share::DenyNone, false, &h, true);
    return h;
}

platform::FileHandle OpenDataHandleWrite(std::string_view name, bool create) {
    platform::FileHandle h;
    if (name.empty())
        return h;
    platform::OpenShared(platform::DataPath(name), Access::ReadWrite, Share::DenyWrite, create, &h, true);
    return h;
}

} // namespace korv
