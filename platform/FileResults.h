// The result numbers of the file layer (SharedFile.h), as the store's callers test them, and the
// mapping of errno values to them.
#pragma once

#include <string>

namespace korv::platform {

// Result numbers the file routines hand back, as the store's callers test them.
enum : int {
    kResultOk = 0,
    kResultFileNotFound = 2,
    kResultPathNotFound = 3,
    kResultAccessDenied = 5,
    kResultSharingViolation = 32,
    kResultDiskFull = 112,
    kResultInvalidName = 123,
    kResultEndOfFile = 100,
    kResultFileExists = 80,
    // Something else than a regular file in its place: a link, a FIFO, a device (or, on the way to
    // it, something else than a folder). A folder in a file's place is refused as access denied (5),
    // the result the callers already handle as a file they may not open.
    kResultNotAFile = 1920,
    // Other errno values are handed back as kResultErrnoBase + errno.
    kResultErrnoBase = 10000,
};

// Maps an errno value of an open at `path` to a result number (2 when the folder exists but
// the file does not, 3 when the folder is missing, 5 for permission errors, 32 for a lock conflict).
int ResultFromErrno(int err, const std::string& path);

// True for the one result that means "another holder has it; try again".
inline bool IsBusyResult(int r) {
    return r == kResultSharingViolation;
}

} // namespace korv::platform
