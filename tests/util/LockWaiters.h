// Programs blocked on a byte-range lock of a file, as the kernel lists them (/proc/locks): how a
// test knows that another program waits for a record it holds, rather than sleeping a set time.
#pragma once

#include <string>

namespace korv::test {

// The lock requests that wait on `path` now (each program blocked in a waiting lock, of any kind);
// -1 when the file or the kernel's list cannot be read.
int LockWaiters(const std::string& path);

} // namespace korv::test
