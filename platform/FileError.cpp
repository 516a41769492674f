/*
 * Turns a result number of the file layer into a Status whose kind callers can branch on and whose
 * message names the path, the operation, the reason and the number. ErrnoStatus first converts an
 * errno through ResultFromErrno, then joins FileStatus, which takes its wording from
 * FileResultText. No state is kept between calls.
 */
#include "platform/FileError.h"

#include "platform/FileResults.h"

#include <string>

namespace korv::platform {

std::string_view FileResultText(int result) {
    switch (result) {
    case kResultOk:
        return "done";
    case kResultFileNotFound:
        return "file missing";
    case kResultPathNotFound:
        return "folder missing";
    case kResultAccessDenied:
        return "permission denied";
    case kResultSharingViolation:
        return "busy (held by another station or program)";
    case kResultDiskFull:
        return "disk full";
    case kResultInvalidName:
        return "no usable name";
    case kResultEndOfFile:
        return "damaged (shorter than its records)";
    case kResultNotAFile:
        return "not a regular file (a link, FIFO or device in its place)";
    case kResultFileExists:
        return "already there";
    default:
        return "I/O error";
    }
}

Status FileStatus(int result, std::string_view path, std::string_view what) {
    const std::string msg = std::string(path) + ": " + std::string(what) +
                            " failed: " + std::string(FileResultText(result)) + " (" + std::to_string(result) + ")";
    switch (result) {
    case kResultSharingViolation:
        return Status::Busy(msg);
    case kResultFileNotFound:
    case kResultPathNotFound:
        return Status::NotFound(msg);
    case kResultAccessDenied:
        return Status::PermissionDenied(msg);
    case kResultEndOfFile:
    case kResultNotAFile:
        return Status::Corruption(msg);
    case kResultInvalidName:
        return Status::InvalidArgument(msg);
    // Disk full and "already there" land here too, so only the message tells them apart. So does
    // an errno without a result number of its own: EIO (5) arrives as 10005 and ends the message
    // with "I/O error (10005)".
    default:
        return Status::IOError(msg);
    }
}

Status ErrnoStatus(int err, const std::string& path, std::string_view what) {
    return FileStatus(ResultFromErrno(err, path), path, what);
}

} // namespace korv::platform
