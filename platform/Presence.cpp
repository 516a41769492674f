/*
 * Tells whether a computer runs by testing for a lock on its presence file, and takes such locks
 * for the calling program. A computer name first goes through PresencePath, whose empty result
 * stops the work; the file is then opened shared and the lock on it decides the answer. A
 * PresenceHold owns the open handle that carries the lock, so the lock lasts as long as that
 * handle. Both Hold functions clear *out first and fill it only once the lock is granted.
 */
#include "platform/Presence.h"

#include "platform/FileError.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace korv::platform {

namespace {

constexpr std::string_view kPresenceFolder = "\\KORV\\PRESENCE";

// One whole-file OFD lock request on `fd`, without waiting. 0 or an errno value.
int LockWhole(int fd, short type) {
    // The zeroing matters: F_OFD_SETLK refuses a request whose l_pid is not 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Length 0 reaches to the end of the file however it grows, so an empty file can be locked
    // too.
    fl.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

} // namespace

std::string PresencePath(std::string_view computer) {
    if (!IsSafeFileComponent(computer))
        return std::string();
    return DataPath(std::string(kPresenceFolder) + "\\" + std::string(computer) + ".PRS");
}

PresenceState ComputerPresence(std::string_view computer) {
    const std::string path = PresencePath(computer);
    if (path.empty())
        return PresenceState::NeverShown;
    FileHandle h;
    const int r = TryOpenShared(path, Access::Read, Share::DenyNone, false /*create*/, &h);
    if (r == kResultFileNotFound || r == kResultPathNotFound)
        return PresenceState::NeverShown;
    // A file that cannot be examined tells nothing: never take it for a stopped computer.
    if (r != 0)
        return PresenceState::Present;
    // The file outlives its programs, so its existence alone proves nothing: only a held lock
    // means Present.
    return IsLockedElsewhere(h.fd()) ? PresenceState::Present : PresenceState::Absent;
}

Status HoldPresence(std::string_view computer, PresenceHold* out, const std::function<void()>& whileFirst) {
    *out = PresenceHold();
    const std::string path = PresencePath(computer);
    if (path.empty())
        return Status::InvalidArgument("the computer name \"" + std::string(computer) +
                                       "\" cannot name its presence file; set KORV_COMPUTER_NAME to another name");
    const std::string folder = DataPath(kPresenceFolder);
    // EEXIST is the usual case after the first start. mkdir makes one level only, so a missing
    // parent folder ends here as an error.
    if (::mkdir(folder.c_str(), 0770) != 0 && errno != EEXIST)
        return ErrnoStatus(errno, folder, "making the presence folder");

    FileHandle h;
    if (int r = TryOpenShared(path, Access::ReadWrite, Share::DenyNone, true /*create*/, &h); r != 0)
        return FileStatus(r, path, "presence open");

    // Alone: no other program of this computer holds the presence.
    bool first = LockWhole(h.fd(), F_WRLCK) == 0;
    if (first) {
        if (whileFirst)
            whileFirst();
        // Turning the lock into a shared one never lets it go in between.
        if (int e = LockWhole(h.fd(), F_RDLCK); e != 0)
            return ErrnoStatus(e, path, "presence lock");
    } else {
        // A shared lock is refused only while another program has the exclusive one. If the others
        // already share the file, the first pass succeeds; if one is still in its `whileFirst`,
        // this polls until it has changed its lock.
        RetryPause pause;
        for (;;) {
            const int e = LockWhole(h.fd(), F_RDLCK);
            if (e == 0)
                break;
            if ((e != EAGAIN && e != EACCES) || pause.waitedMillis() >= kPresenceWaitMillis)
                return ErrnoStatus(e, path, "presence lock");
            pause.Wait();
        }
    }
    // The lock belongs to the open file description, so moving the handle keeps it; the early
    // returns above drop it with `h`.
    out->handle_ = std::move(h);
    out->first_ = first;
    return Status::OK();
}

Status HoldOneCopy(std::string_view computer, std::string_view extension, PresenceHold* out) {
    *out = PresenceHold();
    const std::string presence = PresencePath(computer);
    if (presence.empty() || !IsSafeFileComponent(extension))
        return Status::InvalidArgument("the computer name \"" + std::string(computer) +
                                       "\" cannot name its one-copy file; set KORV_COMPUTER_NAME to another name");
    const std::string path =
        DataPath(std::string(kPresenceFolder) + "\\" + std::string(computer) + "." + std::string(extension));
    const std::string folder = DataPath(kPresenceFolder);
    if (MakeFolders(folder) != 0 && !std::filesystem::is_directory(folder))
        return Status::IOError(folder + ": the presence folder cannot be made");
    FileHandle h;
    if (int r = TryOpenShared(path, Access::ReadWrite, Share::DenyNone, true /*create*/, &h); r != 0)
        return FileStatus(r, path, "one-copy open");
    // Stays exclusive for the whole hold, with no change to shared and no waiting: a second copy
    // gets Busy at once.
    if (const int e = LockWhole(h.fd(), F_WRLCK); e != 0) {
        if (e == EAGAIN || e == EACCES)
            return Status::Busy(path + ": held by another copy of this computer");
        return ErrnoStatus(e, path, "one-copy lock");
    }
    out->handle_ = std::move(h);
    out->first_ = true;
    return Status::OK();
}

} // namespace korv::platform
