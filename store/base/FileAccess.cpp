#include "store/base/FileAccess.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"

#include <unistd.h>

#include <cerrno>

namespace korv {

using platform::Access;
using platform::Share;

const std::string& DataRoot() {
    return platform::DataRootDir();
}

int64_t TRecordFile::RecordCount() const {
    if (!IsOpen())
        return 0;
    int64_t size = platform::FileSize(handle_.fd());
    return size < 0 ? 0 : size / recordSize_;
}

bool TRecordFile::Read(void* buf, int count) {
    if (!IsOpen()) {
        ioResult_ = platform::kResultInvalidName;
        return false;
    }
    int r = platform::ReadAt(handle_.fd(), position_ * recordSize_, buf, static_cast<size_t>(recordSize_) * count);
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
    int r = platform::WriteAt(handle_.fd(), position_ * recordSize_, buf, static_cast<size_t>(recordSize_) * count);
    if (r != 0) {
        ioResult_ = r;
        return false;
    }
    position_ += count;
    return true;
}

bool TRecordFile::Truncate() {
    int r = IsOpen() ? platform::Truncate(handle_.fd(), position_ * recordSize_) : platform::kResultInvalidName;
    if (r != 0)
        ioResult_ = r;
    return r == 0;
}

bool TRecordFile::Flush() {
    if (!IsOpen())
        return false;
    if (::fdatasync(handle_.fd()) != 0) {
        ioResult_ = platform::ResultFromErrno(errno, path_);
        return false;
    }
    return true;
}

int OpenRecordFileAs(TRecordFile& f, std::string_view name, int recordSize, Access access, Share share, bool create,
                     bool retry) {
    f.handle_ = platform::FileHandle();
    f.position_ = 0;
    f.ioResult_ = 0;
    f.recordSize_ = recordSize > 0 ? recordSize : 1;
    // An empty name would open nothing and let the caller read an unopened file.
    if (name.empty()) {
        f.path_.clear();
        return platform::kResultInvalidName;
    }
    f.path_ = platform::DataPath(name);
    return platform::OpenShared(f.path_, access, share, create, &f.handle_, retry);
}

namespace {} // namespace

std::string IOErrorMessage(const std::string& fullPath, int result) {
    return fullPath + " I/O error 6234 " + std::to_string(result) +
           ". Please call VELT technical support and give the above I/O error message";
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

int OpenRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize) {
    return OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, false, true);
}

int TryOpenRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool retry) {
    return OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, false, retry);
}

int OpenOrCreateRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize) {
    return OpenRecordFileAs(f, name, recordSize, Access::ReadWrite, Share::DenyWrite, true, true);
}

int RewriteRecordFile(TRecordFile& f, std::string_view name, int recordSize) {
    int r = OpenOrCreateRecordFileWrite(f, name, recordSize);
    if (r == 0 && !f.Truncate())
        r = f.ioResult();
    return r;
}

int CloseRecordFile(TRecordFile& f) {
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
