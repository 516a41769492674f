#include "store/base/WholeFile.h"

#include "platform/DurableFile.h"
#include "platform/FileResults.h"
#include "platform/SharedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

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
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

namespace {

// Makes a new file beside `path` for it to be written whole: its name (*temp) is this program's
// own. A name can be found taken: left by a program that died before it renamed its file, whose
// process number this one has now, or made by a program of another computer on the folder. Another
// name is then tried. Returns the descriptor, or -1 with *result set.
int CreateTempBeside(const std::string& path, std::string* temp, int* result) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        *temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".TMP";
        const int fd = ::open(temp->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, platform::kFileMode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST || attempt >= 1000) {
            *result = platform::ResultFromErrno(errno, *temp);
            return -1;
        }
    }
}

} // namespace

int CreateWholeFile(const std::string& path, std::string_view bytes) {
    std::string temp;
    int r = 0;
    const int fd = CreateTempBeside(path, &temp, &r);
    if (fd < 0)
        return r;
    r = platform::WriteAt(fd, 0, bytes.data(), bytes.size());
    if (r == 0 && ::fdatasync(fd) != 0)
        r = platform::ResultFromErrno(errno, temp);
    if (::close(fd) != 0 && r == 0)
        r = platform::ResultFromErrno(errno, temp);
    if (r == 0) {
        // link() publishes the whole file under its name, and fails when the name exists.
        if (::link(temp.c_str(), path.c_str()) != 0)
            r = errno == EEXIST ? kResultFileExists : platform::ResultFromErrno(errno, path);
        else
            (void)platform::SyncFolder(std::filesystem::path(path).parent_path().string());
    }
    ::unlink(temp.c_str());
    return r;
}

int ReplaceWholeFile(const std::string& path, std::string_view bytes) {
    return ReplaceWholeFileWith(path, [bytes](const WholeFileWrite& write) { return write(bytes); });
}

int ReplaceWholeFileWith(const std::string& path, const std::function<int(const WholeFileWrite& write)>& produce) {
    platform::DurableFileWriter w;
    // The writer's errno as this layer's result number.
    auto result = [&](const Status& s) {
        return s.ok() ? 0 : platform::ResultFromErrno(w.lastErrno() != 0 ? w.lastErrno() : EIO, path);
    };
    if (const Status s = w.Begin(path); !s.ok())
        return result(s);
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
    struct stat st {};
    if (fstat(h, &st) != 0 || st.st_nlink == 0) {
        ::close(h);
        return kResultFileExists;
    }
    *fd = h;
    return 0;
}

} // namespace korv
