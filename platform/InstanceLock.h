// One running copy of a program per user, data folder and computer name.
//
// The lock is an open-file-description lock on a small file of the user's runtime folder, named after
// the program and a digest of its key (the data folder and the computer name). The system frees it when
// the holder ends, however it ends, so a copy that crashed never keeps the next one out. Other programs'
// names, and processes whose names merely contain the program's, play no part.
#pragma once

#include "platform/Status.h"

#include <string>
#include <string_view>

namespace korv::platform {

// The folder of this user's runtime files (instance locks, local sockets): XDG_RUNTIME_DIR when set,
// else /tmp/korvane-<uid>, created with mode 0700 when missing.
std::string RuntimeFolder();
// Whether files may be made and removed in RuntimeFolder(): XDG_RUNTIME_DIR is the session's own;
// the fallback, in a folder every user may write to, must be a folder (not a link) of this user with
// mode 0700 (CheckPrivateFolder). A fallback that is not is refused, saying why.
[[nodiscard]] Status CheckRuntimeFolder();
// Makes `dir` with mode 0700 when missing, then checks that it is a folder, not a link, of this user
// with mode 0700: PermissionDenied naming what it is instead.
[[nodiscard]] Status CheckPrivateFolder(const std::string& dir);

// A file of the runtime folder for `program` and `key`: the program's name and a digest of the key
// that is the same in every build, so that two builds of one program find each other.
std::string RuntimeFilePath(std::string_view program, std::string_view key);

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of `program` for `key`. Busy when another running copy holds it (nothing of that
    // copy's file is changed); the refusal of CheckRuntimeFolder, or IOError when the file cannot be
    // used. The lock is
    // kept until this object goes or the process ends.
    Status Acquire(std::string_view program, std::string_view key);
    bool held() const { return fd_ >= 0; }
    // The file that carries the lock for `program` and `key`.
    static std::string LockPath(std::string_view program, std::string_view key);

private:
    int fd_ = -1;
};

} // namespace korv::platform
