/*
 * Opens files of unknown origin for reading or writing, and does blockwise input and output on the
 * descriptors. Both open functions follow one order: open without blocking, look at the opened
 * descriptor with fstat, refuse what does not fit, switch blocking back on and only then hand the
 * handle to the caller. Checking the descriptor and not the path means that the file judged is the
 * file used, even if the path is swapped meanwhile.
 */
#include "platform/OutsideFile.h"

#include "platform/FileError.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv::platform {

namespace {

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

Status OpenOutsideFile(const std::string& path, int64_t maxBytes, FileHandle* out, int64_t* size, OutsideLinks links) {
    // Closed first, so that after a refusal the caller holds no handle to an earlier file.
    out->Close();
    *size = 0;
    // Without blocking: a FIFO would wait for a writer for ever.
    const int noFollow = links == OutsideLinks::Refuse ? O_NOFOLLOW : 0;
    FileHandle f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow));
    // ELOOP is read as "a link stands here" only when O_NOFOLLOW was asked for; otherwise it means
    // too many links on the way and goes to the general error.
    if (!f.valid() && errno == ELOOP && noFollow)
        return Status::InvalidArgument(path + " is a symbolic link: not read through it");
    if (!f.valid())
        return ErrnoStatus(errno, path, "open");
    struct stat st {};
    if (::fstat(f.fd(), &st) != 0)
        return ErrnoStatus(errno, path, "look at");
    if (!S_ISREG(st.st_mode))
        return Status::InvalidArgument(path + " is " + KindOf(st.st_mode) + ", not a file");
    // A file of exactly maxBytes passes.
    if (st.st_size > maxBytes)
        return Status::InvalidArgument(path + " is larger than " + std::to_string(maxBytes) + " bytes (" +
                                       std::to_string(st.st_size) + " bytes)");
    // Setting the flags without O_NONBLOCK clears it; F_SETFL leaves the access mode alone.
    if (::fcntl(f.fd(), F_SETFL, O_RDONLY) != 0)
        return ErrnoStatus(errno, path, "open");
    *size = static_cast<int64_t>(st.st_size);
    *out = std::move(f);
    return Status::OK();
}

int64_t ReadBlock(int fd, void* buf, size_t len) {
    for (;;) {
        // One successful read is enough, so the count may be below len before the end of the file;
        // callers loop until 0.
        const ssize_t n = ::read(fd, buf, len);
        if (n >= 0)
            return static_cast<int64_t>(n);
        if (errno != EINTR)
            return -1;
    }
}

bool WriteBlock(int fd, const void* buf, size_t len) {
    const auto* p = static_cast<const char*>(buf);
    while (len > 0) {
        const ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as an error, or the loop could spin for ever. A short
        // write goes on with the rest: 100 bytes of which 60 were taken leave 40.
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool RewindFile(int fd) {
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

Status CreateOutsideFile(const std::string& path, FileHandle* out) {
    out->Close();
    // Never through a link, never blocking on a FIFO; emptied only once it is known to be a plain file.
    FileHandle f(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
    if (!f.valid()) {
        if (errno == ELOOP)
            return Status::InvalidArgument(path + " is a symbolic link: not written through it");
        // Opening a FIFO for writing without blocking fails with ENXIO when nobody reads it. One
        // with a reader does open, and the file type check below refuses it.
        if (errno == ENXIO)
            return Status::InvalidArgument(path + " is a pipe (FIFO), not a file");
        return ErrnoStatus(errno, path, "create");
    }
    struct stat st {};
    if (::fstat(f.fd(), &st) != 0)
        return ErrnoStatus(errno, path, "look at");
    if (!S_ISREG(st.st_mode))
        return Status::InvalidArgument(path + " is " + KindOf(st.st_mode) + ", not a file");
    if (st.st_nlink > 1)
        return Status::InvalidArgument(path + " has other names (a hard link): not emptied");
    // Emptying comes last, so each refusal above leaves the old content as it was.
    if (::fcntl(f.fd(), F_SETFL, O_WRONLY) != 0 || ::ftruncate(f.fd(), 0) != 0)
        return ErrnoStatus(errno, path, "empty");
    *out = std::move(f);
    return Status::OK();
}

} // namespace korv::platform
