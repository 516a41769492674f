// A write lock on a byte range of an open file (an open-file-description lock: it conflicts with
// other opens, in this process too, and ends with the holder, killed or not). Several programs
// then share one file, each owning the records it locked for the time it needs them.
#pragma once

#include "platform/Status.h"

#include <cstdint>

namespace korv::platform {

class RangeLock {
public:
    RangeLock() = default;
    ~RangeLock();
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;

    // Locks `length` bytes of `fd` from `start` (past the file's end as well). With `wait`, waits
    // for another holder to let go; without, Busy when another holds any of them.
    Status Lock(int fd, int64_t start, int64_t length, bool wait);
    void Unlock();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    int64_t start_ = 0;
    int64_t length_ = 0;
};

} // namespace korv::platform
