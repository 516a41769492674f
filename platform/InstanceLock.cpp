#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace korv::platform {

namespace {

uint64_t Fnv1a64(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::string RuntimeFolder() {
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        std::string dir(x);
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    std::string dir = "/tmp/korvane-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

std::string RuntimeFilePath(std::string_view program, std::string_view key) {
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv1a64(key)));
    return RuntimeFolder() + "/" + std::string(program) + "-" + digest;
}

std::string InstanceLock::LockPath(std::string_view program, std::string_view key) {
    return RuntimeFilePath(program, key) + ".lock";
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        close(fd_);
}

Status InstanceLock::Acquire(std::string_view program, std::string_view key) {
    if (fd_ >= 0)
        return Status::OK();
    const std::string path = LockPath(program, key);
    // Never truncated before the lock is ours: the file may be another copy's.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::IOError(path + ": " + std::strerror(errno));
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        const int err = errno;
        close(fd);
        if (err == EAGAIN || err == EACCES)
            return Status::Busy(path + ": held by another running copy");
        return Status::IOError(path + ": " + std::strerror(err));
    }
    // The holder's process number, for whoever looks at the file.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || write(fd, pid.data(), pid.size()) < 0) {
        // The lock stands even when the note cannot be written.
    }
    fd_ = fd;
    return Status::OK();
}

} // namespace korv::platform
