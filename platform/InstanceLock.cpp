/*
 * Takes a write lock on a small file, so that a second copy with the same program and key is
 * turned away with Busy. Acquire first has the runtime folder checked, then builds the path from a
 * digest of the key, opens the file, locks it and only then writes into it. The descriptor kept in
 * fd_ carries the lock: the destructor frees it by closing. The file itself stays behind, since
 * its presence means nothing without the lock.
 */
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

// Both constants shape the file names: builds that differed in either would lock different files
// and not see each other.
uint64_t Fnv1a64(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

Status CheckPrivateFolder(const std::string& dir) {
    const auto refused = [&dir](const std::string& why) {
        return Status::PermissionDenied(dir + ": the runtime folder is refused: " + why +
                                        " (it must be a folder of this user, mode 0700, not a link; or set "
                                        "XDG_RUNTIME_DIR)");
    };
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // Made by this user: the umask may have taken bits it needs.
        (void)::chmod(dir.c_str(), 0700);
    } else if (errno != EEXIST) {
        return Status::IOError(dir + ": the runtime folder cannot be made: " + std::strerror(errno));
    }
    // Looked at through an open that follows no link, so that what is checked is what is there.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // The reason of the failed open is kept, because the lstat below, which only picks a
        // better message, may change errno.
        const int err = errno;
        struct stat link {};
        if (::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return refused("it is a symbolic link");
        if (err == ENOTDIR)
            return refused("it is not a folder");
        return Status::IOError(dir + ": the runtime folder cannot be opened: " + std::strerror(err));
    }
    struct stat st {};
    const int looked = ::fstat(fd, &st);
    // Saved before close, which may set errno itself.
    const int err = errno;
    ::close(fd);
    if (looked != 0)
        return Status::IOError(dir + ": the runtime folder cannot be looked at: " + std::strerror(err));
    if (st.st_uid != ::getuid())
        return refused("it belongs to user " + std::to_string(st.st_uid) + ", not to user " +
                       std::to_string(::getuid()));
    // The mask keeps the setuid, setgid and sticky bits too, so 01700 is refused just as 0755 is.
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return refused(std::string("its mode is ") + mode);
    }
    return Status::OK();
}

namespace {

// XDG_RUNTIME_DIR without its trailing slashes; empty when it is not set.
std::string SessionRuntimeFolder() {
    const char* x = std::getenv("XDG_RUNTIME_DIR");
    std::string dir(x ? x : "");
    // "/run/user/1000//" becomes "/run/user/1000", while a lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string FallbackRuntimeFolder() {
    return "/tmp/korvane-" + std::to_string(::getuid());
}

} // namespace

std::string RuntimeFolder() {
    if (std::string dir = SessionRuntimeFolder(); !dir.empty())
        return dir;
    std::string dir = FallbackRuntimeFolder();
    (void)CheckPrivateFolder(dir);
    return dir;
}

Status CheckRuntimeFolder() {
    return SessionRuntimeFolder().empty() ? CheckPrivateFolder(FallbackRuntimeFolder()) : Status::OK();
}

std::string RuntimeFilePath(std::string_view program, std::string_view key) {
    // Sixteen hex digits, padded with zeros, and the closing NUL.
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
    // One object holds one lock at most: a further call returns OK without looking at its
    // arguments.
    if (fd_ >= 0)
        return Status::OK();
    if (Status s = CheckRuntimeFolder(); !s.ok())
        return s;
    const std::string path = LockPath(program, key);
    // Never truncated before the lock is ours: the file may be another copy's.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::IOError(path + ": " + std::strerror(errno));
    // The zeroed fields matter: l_start and l_len of 0 cover the whole file however long it grows,
    // and an open-file-description lock requires l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // Returns at once instead of waiting. The lock belongs to this open, not to the process, so a
    // second InstanceLock on the same file within one program gets Busy too.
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
