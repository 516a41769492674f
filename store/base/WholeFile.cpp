/*
 * Creates, replaces, measures and sets aside whole files, and turns the outcomes of the durable
 * writer into result numbers. A new or replaced file goes through Begin, Append and a commit, and
 * leaving before the commit abandons it. CreateHeldFile works apart from that writer, opening and
 * locking the file itself.
 */
#include "store/base/WholeFile.h"

#include "platform/DurableFile.h"
#include "platform/FileResults.h"
#include "platform/SharedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korv {

int64_t FileSizeAt(const std::string& path, int* result) {
    int64_t size = -1;
    const int r = platform::StatFile(path, &size);
    if (result)
        *result = r;
    return size;
}

std::string SetAsideFile(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        std::string target = path + (n == 1 ? std::string(".BAD") : ".BAD" + std::to_string(n));
        // link() never replaces an existing name, unlike rename().
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        // Only a taken name leads to the next one, up to ".BAD999"; another error would come back
        // with each name, so it ends the search.
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

namespace {

// A failed status of `w` as this layer's result number.
int ResultOf(const platform::DurableFileWriter& w, const Status& s, const std::string& path) {
    if (s.ok())
        return 0;
    if (w.AlreadyExists())
        return kResultFileExists;
    // A failed status without an errno is given EIO, so that there is an error to translate.
    return platform::ResultFromErrno(w.lastErrno() != 0 ? w.lastErrno() : EIO, path);
}

} // namespace

int CreateWholeFile(const std::string& path, std::string_view bytes) {
    platform::DurableFileWriter w;
    Status s = w.Begin(path);
    if (s.ok())
        s = w.Append(bytes);
    if (s.ok())
        s = w.CommitNew();
    return ResultOf(w, s, path);
}

int ReplaceWholeFile(const std::string& path, std::string_view bytes) {
    return ReplaceWholeFileWith(path, [bytes](const WholeFileWrite& write) { return write(bytes); });
}

int ReplaceWholeFileWith(const std::string& path, const std::function<int(const WholeFileWrite& write)>& produce) {
    platform::DurableFileWriter w;
    auto result = [&](const Status& s) { return ResultOf(w, s, path); };
    if (const Status s = w.Begin(path); !s.ok())
        return result(s);
    // The lambda turns each append into a result number at once, so that the producer can stop at
    // the first failure.
    if (const int r = produce([&](std::string_view bytes) { return result(w.Append(bytes)); }); r != 0)
        return r; // abandoned: the old file stands
    return result(w.Commit());
}

int CreateHeldFile(const std::string& path, int* fd) {
    *fd = -1;
    int h = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0660);
    if (h < 0)
        return errno == EEXIST ? kResultFileExists : platform::ResultFromErrno(errno, path);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // Someone who found the new file before the lock (and may remove it) holds it now: give it up.
    if (fcntl(h, F_OFD_SETLK, &fl) != 0) {
        ::close(h);
        return kResultFileExists;
    }
    // The lock alone is not enough: between open and lock another program may have removed the
    // name. A link count of 0 shows that, and a lock on such a file would guard nothing others can
    // open.
    struct stat st {};
    if (fstat(h, &st) != 0 || st.st_nlink == 0) {
        ::close(h);
        return kResultFileExists;
    }
    *fd = h;
    return 0;
}

} // namespace korv
