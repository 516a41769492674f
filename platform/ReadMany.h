// Many positioned reads made together: handed to the kernel in one system call through this
// thread's submission ring (io_uring) where the kernel offers one, else one pread each. The results
// are the same either way: a read the ring cannot make, or makes only in part, is made or finished
// with pread, whose result then stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korv::platform {

struct ManyRead {
    int fd = -1;
    int64_t offset = 0;
    size_t length = 0;
    void* buffer = nullptr;
    // Out: the bytes read, fewer than `length` only where the file ends, or -errno.
    int64_t result = 0;
};

// Makes every read of `reads`. The ring is set up on a thread's first call and kept for its next
// ones; a kernel or a process that refuses it (ENOSYS, EPERM, no memory) leaves the thread to pread.
void ReadMany(std::span<ManyRead> reads);

// Whether this thread's reads go through the ring (set up now when it was not yet).
bool ManyReadsUseRing();

// For tests: every thread reads with pread alone while `plain` is true.
void ForcePlainManyReads(bool plain);

} // namespace korv::platform
