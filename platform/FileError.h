// The one mapping from a result number of the file layer (SharedFile.h) to a Status, so that a
// caller can tell a busy file from a missing one, a permission refused, a damaged file and the rest.
#pragma once

#include "platform/Status.h"

#include <string>
#include <string_view>

namespace korv::platform {

// `path: what failed: reason (result)`, of the kind the result stands for:
//   32 (another holder has it)          Busy
//   2, 3 (file or folder missing)       NotFound
//   5 (permission, read-only)           PermissionDenied
//   100 (a record cut short)            Corruption
//   1920 (not a regular file)           Corruption
//   123 (no usable name)                InvalidArgument
//   112 (disk full) and any other       IOError
// REQUIRES: result != 0.
Status FileStatus(int result, std::string_view path, std::string_view what);

// FileStatus of an errno value met at `path` (ResultFromErrno of SharedFile.h).
Status ErrnoStatus(int err, const std::string& path, std::string_view what);

// The reason's words for a result number ("busy", "missing", "disk full", ...).
std::string_view FileResultText(int result);

} // namespace korv::platform
