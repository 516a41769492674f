#include "admin/zip/ZipMcpt.h"

#include "admin/zip/ZipPaths.h"
#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/FoldersBelow.h"
#include "platform/OutsideFile.h"
#include "platform/SharedFile.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korv::zip {

// Where an entry's bytes lie in the archive, and their sizes.
struct EntrySpan {
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeader = 0;
};

// A file one of ExtractAll's threads writes.
struct ThreadFile {
    size_t entry = 0;   // its index in the archive
    std::string target; // its path
    size_t leaf = 0;    // where its name starts in `target`
    bool created = false;
    int folder = -1; // its folder, open
};

// What ExtractInParallel knows before anything is written: the entries, each one's log lines and
// what is made for it (as ExtractEntry would make it), and the files the threads write.
struct ParallelPlan {
    struct Planned {
        std::vector<std::string> lines;
        std::string folder; // a folder entry's folder
        bool file = false;
    };
    std::vector<TZipEntryInfo> infos;
    std::vector<EntrySpan> spans;
    std::vector<Planned> entries; // one an entry
    std::vector<ThreadFile> files;
    std::unordered_map<std::string, platform::FileHandle> folders; // the files' folders, open, by key
    int failed = 0;
};

namespace {

// Opens `path` for minizip without following a link in its last component and keeps only a
// regular file, so that a link or a FIFO planted under an archive's name never redirects or blocks
// the run. Files are made for the station's users only (archives hold subscribers' data).
voidpf ZCALLBACK OpenRegular(voidpf /*opaque*/, const void* filename, int mode) {
    if (!filename)
        return nullptr;
    int flags = 0;
    const char* fmode = nullptr;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        flags = O_RDONLY;
        fmode = "rb";
    } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
        flags = O_RDWR;
        fmode = "r+b";
    } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        // Not truncated before it is held: another program may be writing it.
        flags = O_RDWR | O_CREAT;
        fmode = "w+b";
    } else {
        return nullptr;
    }
    const char* path = static_cast<const char*>(filename);
    int fd = ::open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, platform::kFileMode);
    if (fd < 0 && errno == ELOOP && (flags & O_CREAT)) {
        // A link left under the name of a file to be made is removed, never written through.
        ::unlink(path);
        fd = ::open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, platform::kFileMode);
    }
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & O_ACCMODE) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (flags & O_CREAT) {
        // One writer per archive: a second run writing the same generation at once (another station
        // started by hand) fails here instead of mixing its entries into this one.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0 || ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    FILE* f = ::fdopen(fd, fmode);
    if (!f)
        ::close(fd);
    return f;
}

zlib_filefunc64_def FileFunctions() {
    zlib_filefunc64_def def;
    fill_fopen64_filefunc(&def);
    def.zopen64_file = OpenRegular;
    return def;
}

tm_zip ZipTime(std::time_t t) {
    struct tm lt {};
    ::localtime_r(&t, &lt);
    tm_zip z{};
    // A zip date cannot hold a time before 1980.
    if (lt.tm_year < 80) {
        z.tm_year = 1980;
        z.tm_mon = 0;
        z.tm_mday = 1;
        return z;
    }
    z.tm_sec = static_cast<uInt>(lt.tm_sec);
    z.tm_min = static_cast<uInt>(lt.tm_min);
    z.tm_hour = static_cast<uInt>(lt.tm_hour);
    z.tm_mday = static_cast<uInt>(lt.tm_mday);
    z.tm_mon = static_cast<uInt>(lt.tm_mon);
    z.tm_year = static_cast<uInt>(lt.tm_year + 1900);
    return z;
}

std::time_t EntryTime(const tm_unz& u) {
    platform::LocalDateTime t;
    t.year = static_cast<int>(u.tm_year);
    t.month = static_cast<int>(u.tm_mon) + 1;
    t.day = static_cast<int>(u.tm_mday);
    t.hour = static_cast<int>(u.tm_hour);
    t.minute = static_cast<int>(u.tm_min);
    t.second = static_cast<int>(u.tm_sec);
    return static_cast<std::time_t>(platform::FromLocal(t) / 1000);
}

// The high byte of "version made by" for Unix: the external attributes' high half is the file's mode.
constexpr unsigned long kMadeByUnix = 3;
// Made on Unix by a zip of version 2.0 (the low byte, in tenths).
constexpr unsigned long kVersionMadeBy = (kMadeByUnix << 8) | 20;
// General purpose flag: the name is UTF-8.
constexpr unsigned long kUtf8NameFlag = 0x800;

bool ReadExactly(int fd, uint64_t at, void* buf, size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        at += static_cast<uint64_t>(r);
        n -= static_cast<size_t>(r);
    }
    return true;
}

uint64_t LittleEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

constexpr uint64_t kZip64Marker = 0xFFFFFFFFu;

// Reads the central directory record at `at` (unzGetOffset64) of the archive open as `fd`: sizes
// and the local header's offset, a value of 0xFFFFFFFF taken from the zip64 extra field. minizip
// 1.1 on a 64-bit system never reads that field (it compares with (unsigned long)-1), so its sizes
// and offsets of entries beyond 4 GB are wrong. 0 or UNZ_BADZIPFILE.
int ReadEntrySpan(int fd, uint64_t at, EntrySpan* span) {
    // Central directory record: signature 0x02014b50, compressed size at 20, uncompressed size at 24,
    // name length at 28, extra field length at 30, local header offset at 42; 46 bytes, then the
    // name and the extra field.
    unsigned char h[46];
    if (!ReadExactly(fd, at, h, sizeof h) || LittleEndian(h, 4) != 0x02014b50u)
        return UNZ_BADZIPFILE;
    span->compressedSize = LittleEndian(h + 20, 4);
    span->uncompressedSize = LittleEndian(h + 24, 4);
    span->localHeader = LittleEndian(h + 42, 4);
    const size_t nameLength = LittleEndian(h + 28, 2);
    const size_t extraLength = LittleEndian(h + 30, 2);
    std::vector<unsigned char> extra(extraLength);
    if (!ReadExactly(fd, at + sizeof h + nameLength, extra.data(), extra.size()))
        return UNZ_BADZIPFILE;
    // Blocks of id, size and data; the zip64 block (id 1) holds, in this order, the values whose
    // field is 0xFFFFFFFF.
    for (size_t i = 0; i + 4 <= extra.size();) {
        const uint64_t id = LittleEndian(&extra[i], 2);
        const size_t size = LittleEndian(&extra[i + 2], 2);
        const size_t end = std::min(extra.size(), i + 4 + size);
        size_t p = i + 4;
        if (id == 1) {
            for (uint64_t* value : {&span->uncompressedSize, &span->compressedSize, &span->localHeader}) {
                if (*value != kZip64Marker)
                    continue;
                if (p + 8 > end)
                    return UNZ_BADZIPFILE;
                *value = LittleEndian(&extra[p], 8);
                p += 8;
            }
        }
        i = end;
    }
    return 0;
}

// The offset of the entry's first byte: after its local header, its name and its extra field.
int EntryDataOffset(int fd, const EntrySpan& span, uint64_t* offset) {
    // Local header: signature 0x04034b50, name length at 26, extra field length at 28; 30 bytes.
    unsigned char h[30];
    if (!ReadExactly(fd, span.localHeader, h, sizeof h) || LittleEndian(h, 4) != 0x04034b50u)
        return UNZ_BADZIPFILE;
    *offset = span.localHeader + sizeof h + LittleEndian(h + 26, 2) + LittleEndian(h + 28, 2);
    return 0;
}

// The current entry's information and its name (at most 256 bytes), its sizes and place read from
// the archive open as `fd`. 0 or minizip's code.
int CurrentEntry(unzFile reader, int fd, TZipEntryInfo* entry, EntrySpan* span) {
    unz_file_info64 info{};
    char name[257] = {};
    const int r = unzGetCurrentFileInfo64(reader, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
    if (r != UNZ_OK)
        return r;
    if (const int s = ReadEntrySpan(fd, unzGetOffset64(reader), span); s != 0)
        return s;
    entry->name.assign(name, ::strnlen(name, sizeof name - 1));
    entry->uncompressedSize = span->uncompressedSize;
    entry->compressedSize = span->compressedSize;
    entry->lastWriteTime = EntryTime(info.tmu_date);
    entry->crc = static_cast<uint32_t>(info.crc);
    entry->method = static_cast<int>(info.compression_method);
    entry->unixMode = (info.version >> 8) == kMadeByUnix ? static_cast<uint32_t>(info.external_fa >> 16) : 0;
    return 0;
}

// True for a name that holds bytes above 127 and reads as UTF-8: that one gets the UTF-8 flag.
bool IsNonAsciiUtf8(std::string_view name) {
    bool high = false;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        size_t more = 0;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        if (more > 0 && i + more >= name.size())
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
                return false;
        high = high || more > 0;
        i += more + 1;
    }
    return high;
}

// minizip does not open an archive whose end record lies at offset 0, which is what an archive with
// no entries is: that one is recognised here (its end record's signature and no entries).
bool IsEmptyArchive(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char end[22] = {};
    const bool read = std::fread(end, 1, sizeof end, f) == sizeof end;
    std::fclose(f);
    return read && end[0] == 'P' && end[1] == 'K' && end[2] == 5 && end[3] == 6 && end[10] == 0 && end[11] == 0;
}

// The content of an entry from its raw bytes as the archive holds them: inflated here (or passed on
// when stored) and checked against the entry's size and CRC. minizip's own inflating read reports a
// CRC error at the end of entries larger than 4 GB, which it writes whole and correct.
class EntryContent {
public:
    // The output block is no larger than the content it is meant for: a restore of many small files
    // would otherwise clear a whole block for each.
    explicit EntryContent(const TZipEntryInfo& entry)
        : entry_(entry), out_(static_cast<size_t>(std::clamp<uint64_t>(entry.uncompressedSize, 1, kOutBlock))) {
        if (entry_.method == Z_DEFLATED)
            ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
    }
    ~EntryContent() {
        if (entry_.method == Z_DEFLATED && ready_)
            inflateEnd(&z_);
    }
    EntryContent(const EntryContent&) = delete;
    EntryContent& operator=(const EntryContent&) = delete;

    // Takes the next raw bytes; `write` receives each piece of content and returns false when it
    // could not keep it. 0, UNZ_BADZIPFILE for bytes that do not inflate, or -1 for a failed write.
    int Feed(const char* in, size_t n, const std::function<bool(const char*, size_t)>& write) {
        if (entry_.method != Z_DEFLATED)
            return Keep(in, n, write);
        if (!ready_)
            return UNZ_INTERNALERROR;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z_.avail_in = static_cast<uInt>(n);
        while (!ended_ && (z_.avail_in > 0 || n == 0)) {
            z_.next_out = reinterpret_cast<Bytef*>(out_.data());
            z_.avail_out = static_cast<uInt>(out_.size());
            const int r = inflate(&z_, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                return UNZ_BADZIPFILE;
            ended_ = r == Z_STREAM_END;
            const size_t made = out_.size() - z_.avail_out;
            if (const int w = Keep(out_.data(), made, write); w != 0)
                return w;
            // No room was the limit: nothing more comes of what is given.
            if (r == Z_BUF_ERROR || (made == 0 && z_.avail_in == 0))
                break;
        }
        return 0;
    }

    // After the last raw bytes: 0 when the content is whole (its size and CRC the entry's), else
    // UNZ_CRCERROR.
    int Finish() const {
        const bool whole = (entry_.method != Z_DEFLATED || ended_) && size_ == entry_.uncompressedSize;
        return whole && crc_ == entry_.crc ? 0 : UNZ_CRCERROR;
    }

private:
    static constexpr size_t kOutBlock = 256 * 1024;

    int Keep(const char* data, size_t n, const std::function<bool(const char*, size_t)>& write) {
        if (n == 0)
            return 0;
        crc_ = static_cast<uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(data), n));
        size_ += n;
        return write(data, n) ? 0 : -1;
    }

    const TZipEntryInfo& entry_;
    std::vector<char> out_;
    z_stream z_{};
    bool ready_ = false;
    bool ended_ = false;
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
};

bool WriteAll(int fd, const char* data, size_t size);

// Inflates the entry's bytes, which start at `dataAt` in the archive open as `archiveFd`, into `out`
// and checks them; `progress` (when set) is told of each piece written. 0, -1 for a failed read or
// write, or minizip's code for bytes that do not inflate or check.
int WriteContent(int archiveFd, uint64_t dataAt, const TZipEntryInfo& entry, const EntrySpan& span,
                 std::vector<char>& buffer, int out, const std::function<void(size_t)>& progress) {
    EntryContent content(entry);
    const auto keep = [&](const char* data, size_t n) {
        if (progress)
            progress(n);
        return WriteAll(out, data, n);
    };
    for (uint64_t left = span.compressedSize;;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        int r = ReadExactly(archiveFd, dataAt, buffer.data(), n) ? content.Feed(buffer.data(), n, keep) : UNZ_ERRNO;
        dataAt += n;
        left -= n;
        if (r == 0 && n == 0)
            r = content.Finish();
        if (r != 0 || n == 0)
            return r;
    }
}

// Gives a written file the entry's time and the store's mode (platform/SharedFile.h), never the
// archive's: an entry stored world-writable or set-id comes back as the store makes its files. A
// program (an entry made on Unix with an execute bit) keeps execute for the station's users. False
// when the mode cannot be set.
bool KeepTime(int out, const TZipEntryInfo& entry) {
    const struct timespec times[2] = {{entry.lastWriteTime, 0}, {entry.lastWriteTime, 0}};
    ::futimens(out, times);
    if ((entry.unixMode & S_IFMT) != S_IFREG || (entry.unixMode & 0111) == 0)
        return true;
    // Execute where the file, made with the store's mode through the umask, may be read.
    struct stat st {};
    return ::fstat(out, &st) == 0 && ::fchmod(out, (st.st_mode & 0777) | ((st.st_mode & 0440) >> 2)) == 0;
}

// A relative path's parts without empty and "." ones: the one name of the file several spellings
// of a name reach.
std::string PathKey(std::string_view path) {
    std::string key;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!key.empty())
                key += '/';
            key.append(part);
        }
        start = end + 1;
    }
    return key;
}

// Writes `files` [from, to) as new files in their open folders; stops at the first that is not
// written whole, or once `stop` is set, and sets `stop` then. `held`: each file written goes there
// open instead of being closed.
void WriteThreadFiles(int archiveFd, const std::vector<TZipEntryInfo>& infos, const std::vector<EntrySpan>& spans,
                      std::vector<ThreadFile>& files, size_t from, size_t to, std::atomic<bool>& stop,
                      bool startWriteback, platform::HeldFiles* held) {
    std::vector<char> buffer(TMiniZip::kBufferSize);
    for (size_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
        ThreadFile& f = files[i];
        const TZipEntryInfo& entry = infos[f.entry];
        uint64_t dataAt = 0;
        bool whole = EntryDataOffset(archiveFd, spans[f.entry], &dataAt) == 0;
        platform::FileHandle out;
        if (whole) {
            out = platform::FileHandle(::openat(f.folder, f.target.c_str() + f.leaf,
                                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                                platform::kFileMode));
            f.created = whole = out.valid();
        }
        whole = whole && WriteContent(archiveFd, dataAt, entry, spans[f.entry], buffer, out.fd(), {}) == 0 &&
                KeepTime(out.fd(), entry);
        if (whole && startWriteback)
            (void)::sync_file_range(out.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
        if (whole && held)
            held->Hold(std::move(out), f.target);
        whole = whole && out.Close() == 0;
        if (!whole) {
            stop = true;
            return;
        }
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PutLittleEndian(std::string* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i, v >>= 8)
        out->push_back(static_cast<char>(v & 0xFF));
}

// minizip 1.1 writes the zip64 end records only when the central directory starts beyond 4 GB. With
// 65,535 entries or more its end record holds 0xFFFF as the count and nothing holds the real one:
// other tools reject such an archive and readers stop at 65,535 entries. Here the entries are counted
// in the central directory and the zip64 end record and its locator go before the end record.
// The end record is followed by the archive's comment `comment` only. 0 or -1.
int CompleteEndRecords(const std::string& path, const std::string& comment) {
    platform::FileHandle file;
    if (platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, false, &file) != 0)
        return -1;
    const int fd = file.fd();
    // End record: signature 0x06054b50, entries on this disk at 8 and in all at 10, the central
    // directory's size at 12 and its offset at 16, comment length at 20.
    constexpr int64_t kEndSize = 22;
    const int64_t endAt = platform::FileSize(fd) - kEndSize - static_cast<int64_t>(comment.size());
    unsigned char end[kEndSize];
    if (endAt < 0 || platform::ReadAt(fd, endAt, end, sizeof end) != 0 || LittleEndian(end, 4) != 0x06054b50u ||
        LittleEndian(end + 20, 2) != comment.size())
        return -1;
    if (LittleEndian(end + 10, 2) != 0xFFFF)
        return 0;
    // Locator: signature 0x07064b50, the disk of the zip64 end record, its offset, the disk count.
    constexpr int64_t kLocatorSize = 20;
    unsigned char locator[kLocatorSize];
    if (endAt >= kLocatorSize && platform::ReadAt(fd, endAt - kLocatorSize, locator, sizeof locator) == 0 &&
        LittleEndian(locator, 4) == 0x07064b50u)
        return 0; // written by minizip, with the count
    const uint64_t directoryAt = LittleEndian(end + 16, 4);
    uint64_t entries = 0;
    uint64_t at = directoryAt;
    while (at < static_cast<uint64_t>(endAt)) {
        // Central directory record: 46 bytes, then name, extra field and comment (lengths at 28, 30, 32).
        unsigned char h[46];
        if (platform::ReadAt(fd, static_cast<int64_t>(at), h, sizeof h) != 0 || LittleEndian(h, 4) != 0x02014b50u)
            return -1;
        at += sizeof h + LittleEndian(h + 28, 2) + LittleEndian(h + 30, 2) + LittleEndian(h + 32, 2);
        ++entries;
    }
    if (at != static_cast<uint64_t>(endAt))
        return -1;
    const uint64_t directorySize = at - directoryAt;
    std::string tail;
    // Zip64 end record: signature, its size after this field (44), made by and needed (4.5), this
    // disk and the directory's disk, entries on this disk and in all, the directory's size and offset.
    PutLittleEndian(&tail, 0x06064b50u, 4);
    PutLittleEndian(&tail, 44, 8);
    PutLittleEndian(&tail, 45, 2);
    PutLittleEndian(&tail, 45, 2);
    PutLittleEndian(&tail, 0, 8);
    PutLittleEndian(&tail, entries, 8);
    PutLittleEndian(&tail, entries, 8);
    PutLittleEndian(&tail, directorySize, 8);
    PutLittleEndian(&tail, directoryAt, 8);
    PutLittleEndian(&tail, 0x07064b50u, 4);
    PutLittleEndian(&tail, 0, 4);
    PutLittleEndian(&tail, static_cast<uint64_t>(endAt), 8);
    PutLittleEndian(&tail, 1, 4);
    tail.append(reinterpret_cast<const char*>(end), 12);
    PutLittleEndian(&tail, std::min<uint64_t>(directorySize, kZip64Marker), 4);
    tail.append(reinterpret_cast<const char*>(end) + 16, kEndSize - 16);
    tail += comment;
    return platform::WriteAt(fd, endAt, tail.data(), tail.size()) == 0 && file.Close() == 0 ? 0 : -1;
}

// An entry's name as a path below the destination: only its last part when `withoutPath`; both
// separators make folders, as they did where the archives were written.
std::string EntryPath(std::string name, bool withoutPath) {
    if (withoutPath) {
        const size_t cut = name.find_last_of("\\:");
        if (cut != std::string::npos)
            name.erase(0, cut + 1);
    }
    return ReplaceAllPairs(name, {"\\", "/"}, 1);
}

} // namespace

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    bool first = true;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string_view part(name.data() + start, end - start);
        if (part == "..")
            return false;
        if (first && part.find(':') != std::string_view::npos)
            return false;
        first = false;
        start = end + 1;
    }
    return true;
}

// One deflate state for every entry of the component: reset between entries, never allocated,
// cleared and freed again for each (which costs more than the deflate of a small file).
struct TMiniZip::Deflater {
    z_stream z{};
    bool ready = false;
    std::vector<unsigned char> out = std::vector<unsigned char>(64 * 1024);

    ~Deflater() {
        if (ready)
            deflateEnd(&z);
    }
    // A stream at the start of a raw deflate at level 9; false when zlib has no memory for it.
    bool Start() {
        if (ready)
            return deflateReset(&z) == Z_OK;
        ready = deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
        return ready;
    }
    // Deflates `n` bytes (`finish`: the last ones) and hands the output to the archive's entry.
    bool Feed(zipFile writer, const char* data, size_t n, bool finish) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(n);
        for (;;) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int r = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                return false;
            const size_t made = out.size() - z.avail_out;
            if (made > 0 && zipWriteInFileInZip(writer, out.data(), static_cast<unsigned>(made)) < 0)
                return false;
            if (finish ? r == Z_STREAM_END : z.avail_out != 0)
                return true;
        }
    }
};

TMiniZip::TMiniZip() : buffer_(kBufferSize) {}

TMiniZip::~TMiniZip() {
    CloseReader();
    static_cast<void>(CloseZipArchive());
}

void TMiniZip::Log(const std::string& line) const {
    if (OnLog)
        OnLog(line);
}

// --- Writing side ---

void TMiniZip::SetZipArchiveName(const std::string& name) {
    if (name == zipName_)
        return;
    static_cast<void>(CloseZipArchive());
    zipName_ = name;
}

bool TMiniZip::OpenZipArchive() {
    if (writer_)
        return true;
    if (zipName_.empty())
        return false;
    zlib_filefunc64_def def = FileFunctions();
    const std::string temp = zipName_ + kTempSuffix;
    writer_ = zipOpen2_64(temp.c_str(), APPEND_STATUS_CREATE, nullptr, &def);
    return writer_ != nullptr;
}

int32_t TMiniZip::AddFile(const std::string& source, const std::string& nameInArchive) {
    OpenZipArchive();
    if (nameInArchive.empty() || !writer_)
        return -1;
    // The source is opened before its entry, so a file that cannot be read leaves no empty entry that
    // a restore would take for the file.
    platform::FileHandle file;
    int64_t size64 = 0;
    struct stat st {};
    if (!platform::OpenOutsideFile(source, std::numeric_limits<int64_t>::max(), &file, &size64,
                                   platform::OutsideLinks::Refuse)
             .ok() ||
        ::fstat(file.fd(), &st) != 0)
        return -1;
    if (!deflater_)
        deflater_ = std::make_unique<Deflater>();
    if (!deflater_->Start())
        return -1;

    zip_fileinfo zi{};
    zi.tmz_date = ZipTime(st.st_mtime);
    // The mode goes with the file, so that a restored program can run again.
    zi.external_fa = (static_cast<uLong>(st.st_mode) & 0xFFFFu) << 16;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const int zip64 = size >= 0xffffffffu ? 1 : 0;
    const uLong flags = IsNonAsciiUtf8(nameInArchive) ? kUtf8NameFlag : 0;
    // Raw: the entry takes the bytes deflated here, with the kept state, as minizip would make them
    // at level 9.
    int r = zipOpenNewFileInZip4_64(writer_, nameInArchive.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                    1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, flags,
                                    zip64);
    if (r != ZIP_OK)
        return r;
    if (OnProgress)
        OnProgress(PrgsType::AddingFile, source, size);
    int32_t result = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t read = 0;
    for (;;) {
        const int64_t n = platform::ReadBlock(file.fd(), buffer_.data(), buffer_.size());
        if (OnProgress)
            OnProgress(PrgsType::ReadFromFile, source, n > 0 ? static_cast<uint64_t>(n) : 0);
        if (n < 0) {
            result = -1;
            break;
        }
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer_.data()), static_cast<size_t>(n));
        read += static_cast<uint64_t>(n);
        if (!deflater_->Feed(static_cast<zipFile>(writer_), buffer_.data(), static_cast<size_t>(n), n == 0)) {
            result = -1;
            break;
        }
        if (n == 0)
            break;
    }
    file.Close();
    r = zipCloseFileInZipRaw64(writer_, read, crc);
    return result != 0 ? result : r;
}

int TMiniZip::CloseZipArchive() {
    if (!writer_)
        return 0;
    const std::string temp = zipName_ + kTempSuffix;
    // A comment is at most 65,535 bytes; none is written when it is longer.
    const std::string comment = ArchiveComment.size() <= 0xFFFF ? ArchiveComment : std::string();
    int r = zipClose(writer_, comment.empty() ? nullptr : comment.c_str());
    writer_ = nullptr;
    if (r == ZIP_OK)
        r = CompleteEndRecords(temp, comment);
    if (r == ZIP_OK && !platform::SyncFile(temp).ok())
        r = -1;
    if (r == ZIP_OK && !platform::CommitStagedFiles({{temp, zipName_}}).ok())
        r = -1;
    if (r != ZIP_OK)
        ::unlink(temp.c_str());
    return r;
}

// --- Reading side ---

void TMiniZip::CloseReader() {
    emptyArchive_ = false;
    if (reader_) {
        unzClose(reader_);
        reader_ = nullptr;
    }
    archive_.Close();
}

void TMiniZip::SetUnzipArchiveName(const std::string& name) {
    if (name == unzipName_)
        return;
    CloseReader();
    unzipName_ = name;
}

bool TMiniZip::OpenUnzipArchive() {
    if (reader_ || emptyArchive_)
        return true;
    struct stat st {};
    if (unzipName_.empty() || ::stat(unzipName_.c_str(), &st) != 0)
        return false;
    zlib_filefunc64_def def = FileFunctions();
    reader_ = unzOpen2_64(unzipName_.c_str(), &def);
    // The entries' bytes and zip64 fields are read through a descriptor of the same file.
    if (reader_)
        archive_ = platform::FileHandle(::open(unzipName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (reader_ && !archive_.valid()) {
        unzClose(reader_);
        reader_ = nullptr;
    }
    emptyArchive_ = !reader_ && IsEmptyArchive(unzipName_);
    return reader_ != nullptr || emptyArchive_;
}

int32_t TMiniZip::ExtractCurrentFile(const std::string& destFolder) {
    if (!reader_)
        return -1;
    TZipEntryInfo entry;
    EntrySpan span;
    if (const int r = CurrentEntry(reader_, archive_.fd(), &entry, &span); r != 0)
        return r;
    return ExtractEntry(destFolder, entry, span);
}

int TMiniZip::DestFolder(const std::string& destFolder, std::string_view rel) {
    // The descriptor it gave for the entry before is no longer in use.
    dest_.Trim();
    const std::string base = RemoveTrailingBackslash(destFolder);
    if (!dest_.IsOpen() || dest_.base() != base) {
        // The destination itself is the caller's: made as named. Below it nothing is followed.
        if (!ForceFolder(base)) {
            const int err = errno != 0 ? errno : ENOTDIR;
            errno = err;
            return -1;
        }
        if (const int err = dest_.Open(base); err != 0) {
            errno = err;
            return -1;
        }
    }
    return dest_.Folder(rel, true);
}

void TMiniZip::WriteFailed(const std::string& problem) {
    ++failedEntries_;
    if (writeFailures_++ == 0)
        writeProblem_ = problem;
}

int32_t TMiniZip::ExtractEntry(const std::string& destFolder, const TZipEntryInfo& entry, const EntrySpan& span) {
    const std::string name = EntryPath(entry.name, UzWithoutPath);
    if (name.empty())
        return 0; // a folder entry cut to nothing
    if (!IsSafeEntryName(name)) {
        Log("error entry " + entry.name + " would be written outside " + destFolder + ": skipped");
        ++failedEntries_;
        return 0;
    }
    const std::string target = AddTrailingBackslash(destFolder) + name;
    // Its folders are reached from the destination's, never through a link (FoldersBelow).
    const std::string key = PathKey(name);
    if (name.back() == '/') {
        // A folder entry: the folder is made; there is nothing to write.
        if (DestFolder(destFolder, key) < 0) {
            const std::string problem =
                dest_.IsOpen() ? dest_.Problem(key, errno) : target + ": " + std::strerror(errno);
            Log("error entry " + entry.name + ": " + problem);
            WriteFailed(problem);
        }
        return 0;
    }
    if (UzKeep && UzKeep(target)) {
        // Passed over as a file that cannot be created is: the line names it, the walk goes on.
        Log(ExtractFileText + target);
        return 0;
    }
    // minizip hands out the bytes of a method it cannot inflate as they are stored.
    if (entry.method != 0 && entry.method != Z_DEFLATED) {
        Log("error entry " + entry.name + " is compressed with method " + std::to_string(entry.method) +
            " (only deflate or stored is read): not extracted");
        ++failedEntries_;
        return 0;
    }
    // The entry's bytes are read from the archive here and inflated and checked (EntryContent),
    // whatever their size and place.
    uint64_t dataAt = 0;
    if (const int r = EntryDataOffset(archive_.fd(), span, &dataAt); r != 0) {
        ++failedEntries_;
        return r;
    }
    const std::string folderKey(platform::ParentOf(key));
    const std::string leaf(platform::LeafOf(key));
    const int folder = DestFolder(destFolder, folderKey);
    if (folder < 0) {
        const std::string problem =
            dest_.IsOpen() ? dest_.Problem(folderKey, errno) : destFolder + ": " + std::strerror(errno);
        Log("error entry " + entry.name + ": " + problem);
        WriteFailed(problem);
        return 0;
    }
    bool canOverwrite = UzOverwrite;
    if (OnUnzipFile)
        OnUnzipFile(entry, target, &canOverwrite);
    if (!canOverwrite) {
        const int existing = ::openat(folder, leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (existing >= 0) {
            ::close(existing);
            return 1;
        }
    }
    // With UzViaTemp the file is written beside its target and renamed over it once whole.
    platform::DurableFileWriter durable;
    platform::FileHandle direct;
    if (UzViaTemp) {
        if (const Status s = durable.BeginIn(folder, leaf, target); !s.ok()) {
            Log(ExtractFileText + target);
            WriteFailed(s.message());
            return 0;
        }
    } else {
        // A new name is made as a new regular file; under a name taken already, a link is replaced,
        // never written through, and only a regular file is written.
        direct = platform::FileHandle(
            ::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, platform::kFileMode));
        bool regular = direct.valid();
        int err = errno;
        if (!regular && err == EEXIST) {
            struct stat lst {};
            if (::fstatat(folder, leaf.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode))
                ::unlinkat(folder, leaf.c_str(), 0);
            direct = platform::FileHandle(::openat(folder, leaf.c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                                                   platform::kFileMode));
            err = errno;
            struct stat ost {};
            regular = direct.valid() && ::fstat(direct.fd(), &ost) == 0 && S_ISREG(ost.st_mode);
            if (direct.valid() && !regular)
                err = EISDIR;
        }
        if (!regular) {
            Log(ExtractFileText + target);
            WriteFailed(target + ": " + std::strerror(err));
            return 0;
        }
    }
    const int out = UzViaTemp ? durable.fd() : direct.fd();
    std::function<void(size_t)> progress;
    if (OnProgress)
        progress = [&](size_t n) { OnProgress(PrgsType::Extracted, target, n); };
    int32_t failure = WriteContent(archive_.fd(), dataAt, entry, span, buffer_, out, progress);
    int writeErr = failure == -1 ? errno : 0;
    if (failure == -1) {
        Log("error in writing extracted file");
    } else if (failure != 0) {
        Log("error " + std::to_string(failure) + " with zipfile in unzReadCurrentFile");
    } else if (OnProgress) {
        OnProgress(PrgsType::Extracted, target, 0);
    }
    if (failure == 0 && !KeepTime(out, entry)) {
        writeErr = errno;
        Log("error in writing extracted file");
        failure = -1;
    }
    if (failure == 0 && UzStartWriteback && !UzViaTemp)
        (void)::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    std::string closeProblem;
    bool closed = true;
    if (UzViaTemp) {
        const Status s = failure == 0 ? durable.Commit() : Status::OK();
        closed = failure == 0 && s.ok();
        closeProblem = s.message();
    } else if (failure == 0 && UzHoldWritten) {
        UzHoldWritten->Hold(std::move(direct), target);
    } else {
        closed = direct.Close() == 0;
        if (!closed)
            closeProblem = target + ": " + std::strerror(errno);
    }
    if (failure == 0 && !closed) {
        Log("error in writing extracted file");
        failure = -1;
    }
    if (failure != 0) {
        // An abandoned temporary file goes with `durable`; a file written in place is cut short and
        // goes too, so that nobody takes it for the entry.
        if (!UzViaTemp)
            ::unlinkat(folder, leaf.c_str(), 0);
        if (failure == -1)
            WriteFailed(!closeProblem.empty() ? closeProblem
                                              : target + ": " + std::strerror(writeErr != 0 ? writeErr : EIO));
        else
            ++failedEntries_;
        return failure;
    }
    Log(ExtractFileText + " " + target);
    if (OnFileWritten)
        OnFileWritten(target);
    return 0;
}

bool TMiniZip::WalkEntries(const std::function<bool()>& each) {
    OpenUnzipArchive();
    if (emptyArchive_)
        return true;
    unz_global_info64 global{};
    if (!reader_ || unzGetGlobalInfo64(reader_, &global) != UNZ_OK)
        return false;
    if (global.number_entry == 0)
        return true;
    if (unzGoToFirstFile(reader_) != UNZ_OK)
        return false;
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        if (!each())
            return true;
        if (i + 1 < global.number_entry && unzGoToNextFile(reader_) != UNZ_OK)
            return false;
    }
    return true;
}

bool TMiniZip::ExtractInParallel(const std::string& dest, std::vector<TZipEntryInfo>* entries, bool* walked) {
    if (UzThreads < 2 || !UzOverwrite || UzViaTemp || OnProgress || OnUnzipFile || dest.empty())
        return false;
    ParallelPlan plan;
    if (!ReadAllEntries(&plan) || !PlanParallel(dest, &plan))
        return false;
    constexpr size_t kFilesPerThread = 64;
    const size_t threads = std::min<size_t>(static_cast<size_t>(UzThreads), plan.files.size() / kFilesPerThread);
    if (threads < 2)
        return false;
    const size_t madeBefore = dest_.made().size();
    if (!OpenParallelFolders(dest, &plan) || !WriteOnThreads(threads, &plan)) {
        UndoParallel(dest, madeBefore, &plan);
        return false;
    }
    for (size_t i = 0, f = 0; i < plan.entries.size(); ++i) {
        for (const std::string& line : plan.entries[i].lines)
            Log(line);
        if (plan.entries[i].file) {
            const std::string& target = plan.files[f++].target;
            Log(ExtractFileText + " " + target);
            if (OnFileWritten)
                OnFileWritten(target);
        }
    }
    failedEntries_ = plan.failed;
    if (entries)
        *entries = std::move(plan.infos);
    *walked = true;
    return true;
}

bool TMiniZip::ReadAllEntries(ParallelPlan* plan) {
    bool read = true;
    return WalkEntries([&] {
               TZipEntryInfo entry;
               EntrySpan span;
               read = reader_ && CurrentEntry(reader_, archive_.fd(), &entry, &span) == 0;
               if (read) {
                   plan->infos.push_back(std::move(entry));
                   plan->spans.push_back(span);
               }
               return read;
           }) &&
           read;
}

bool TMiniZip::PlanParallel(const std::string& dest, ParallelPlan* plan) const {
    plan->entries.resize(plan->infos.size());
    std::unordered_set<std::string> fileKeys, folderKeys;
    const auto addFolders = [&](std::string key) {
        while (!key.empty() && folderKeys.insert(key).second) {
            const size_t cut = key.rfind('/');
            key.resize(cut == std::string::npos ? 0 : cut);
        }
    };
    for (size_t i = 0; i < plan->infos.size(); ++i) {
        const TZipEntryInfo& entry = plan->infos[i];
        ParallelPlan::Planned& planned = plan->entries[i];
        const std::string name = EntryPath(entry.name, UzWithoutPath);
        if (name.empty())
            continue;
        if (!IsSafeEntryName(name)) {
            planned.lines.push_back("error entry " + entry.name + " would be written outside " + dest + ": skipped");
            ++plan->failed;
            continue;
        }
        const std::string target = AddTrailingBackslash(dest) + name;
        if (name.back() == '/') {
            planned.folder = target;
            addFolders(PathKey(name));
            continue;
        }
        if (UzKeep && UzKeep(target)) {
            planned.lines.push_back(ExtractFileText + target);
            continue;
        }
        if (entry.method != 0 && entry.method != Z_DEFLATED) {
            planned.lines.push_back("error entry " + entry.name + " is compressed with method " +
                                    std::to_string(entry.method) + " (only deflate or stored is read): not extracted");
            ++plan->failed;
            continue;
        }
        // A file that would meet another entry's file or folder is left to one thread.
        std::string key = PathKey(name);
        if (!fileKeys.insert(key).second)
            return false;
        const size_t cut = key.rfind('/');
        addFolders(key.substr(0, cut == std::string::npos ? 0 : cut));
        planned.file = true;
        plan->files.push_back({i, target, target.rfind('/') + 1, false});
    }
    for (const std::string& key : fileKeys)
        if (folderKeys.count(key))
            return false;
    return true;
}

bool TMiniZip::OpenParallelFolders(const std::string& dest, ParallelPlan* plan) {
    // In entry order, each reached without following a link; those that were not there are noted
    // (dest_.made()), to be removed again. The threads get folders of their own.
    const auto folderOf = [&](const std::string& key) {
        if (const auto it = plan->folders.find(key); it != plan->folders.end())
            return it->second.fd();
        const int fd = DestFolder(dest, key);
        if (fd < 0)
            return -1;
        return plan->folders.emplace(key, platform::FileHandle(::fcntl(fd, F_DUPFD_CLOEXEC, 0))).first->second.fd();
    };
    for (size_t i = 0, f = 0; i < plan->entries.size(); ++i) {
        if (!plan->entries[i].folder.empty()) {
            if (folderOf(PathKey(plan->entries[i].folder.substr(dest.size()))) < 0)
                return false;
        } else if (plan->entries[i].file) {
            ThreadFile& file = plan->files[f++];
            file.folder = folderOf(std::string(platform::ParentOf(PathKey(file.target.substr(dest.size())))));
            if (file.folder < 0)
                return false;
        }
    }
    return true;
}

bool TMiniZip::WriteOnThreads(size_t threads, ParallelPlan* plan) {
    // Each thread takes a run of entries, mostly in folders of its own.
    std::atomic<bool> stop = false;
    std::vector<ThreadFile>& files = plan->files;
    std::vector<std::thread> running;
    for (size_t t = 1; t < threads && !stop; ++t) {
        try {
            running.emplace_back(WriteThreadFiles, archive_.fd(), std::cref(plan->infos), std::cref(plan->spans),
                                 std::ref(files), files.size() * t / threads, files.size() * (t + 1) / threads,
                                 std::ref(stop), UzStartWriteback, UzHoldWritten);
        } catch (const std::system_error&) {
            stop = true; // no thread to be had: one thread does it all
        }
    }
    WriteThreadFiles(archive_.fd(), plan->infos, plan->spans, files, 0, files.size() / threads, stop, UzStartWriteback,
                     UzHoldWritten);
    for (std::thread& t : running)
        t.join();
    return !stop;
}

void TMiniZip::UndoParallel(const std::string& dest, size_t madeBefore, ParallelPlan* plan) {
    for (const ThreadFile& file : plan->files)
        if (file.created)
            ::unlinkat(file.folder, file.target.c_str() + file.leaf, 0);
    plan->folders.clear();
    std::vector<std::string> made(dest_.made().begin() + static_cast<std::ptrdiff_t>(madeBefore), dest_.made().end());
    for (auto at = made.rbegin(); at != made.rend(); ++at) {
        dest_.Forget(*at);
        ::rmdir((dest + *at).c_str());
    }
}

bool TMiniZip::ExtractAll(const std::string& destFolder, std::vector<TZipEntryInfo>* entries) {
    failedEntries_ = 0;
    writeFailures_ = 0;
    writeProblem_.clear();
    const std::string dest = AddTrailingBackslash(destFolder);
    if (bool walked = false; ExtractInParallel(dest, entries, &walked))
        return walked;
    if (!entries)
        return WalkEntries([&] { return ExtractCurrentFile(dest) == 0; });
    entries->clear();
    bool extracting = true, read = true;
    const bool walked = WalkEntries([&] {
        TZipEntryInfo entry;
        EntrySpan span;
        if (!reader_ || CurrentEntry(reader_, archive_.fd(), &entry, &span) != 0) {
            read = false;
            return false;
        }
        // After an entry that ends the extraction the rest is only listed.
        if (extracting)
            extracting = ExtractEntry(dest, entry, span) == 0;
        entries->push_back(std::move(entry));
        return true;
    });
    return walked && read;
}

bool TMiniZip::ReadComment(std::string* comment) {
    comment->clear();
    if (!OpenUnzipArchive())
        return false;
    if (!reader_)
        return true; // an archive without entries: minizip does not open it, and it holds none
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(reader_, &global) != UNZ_OK)
        return false;
    std::string text(global.size_comment, '\0');
    if (!text.empty() && unzGetGlobalComment(reader_, text.data(), static_cast<uLong>(text.size()) + 1) < 0)
        return false;
    *comment = std::move(text);
    return true;
}

bool TMiniZip::ListFiles(std::vector<TZipEntryInfo>* entries) {
    entries->clear();
    bool read = true;
    const bool walked = WalkEntries([&] {
        TZipEntryInfo entry;
        EntrySpan span;
        if (CurrentEntry(reader_, archive_.fd(), &entry, &span) != 0) {
            read = false;
            return false;
        }
        if (OnListFile) {
            const int ratio = entry.uncompressedSize == 0
                                  ? 0
                                  : 100 - static_cast<int>(static_cast<double>(entry.compressedSize) * 100.0 /
                                                           static_cast<double>(entry.uncompressedSize));
            OnListFile(entry, ratio);
        }
        entries->push_back(std::move(entry));
        return true;
    });
    return walked && read;
}

} // namespace korv::zip
