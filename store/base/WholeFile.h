// Helpers for the small files that hold one whole record (configuration, station settings,
// security file): their size, setting a malformed one aside, and creating one all at once.
#pragma once

#include "platform/SharedFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

// "File exists": the result of CreateWholeFile when another station created the file first.
inline constexpr int kResultFileExists = platform::kResultFileExists;

// Size in bytes of the file at `path` (a full path); -1 when it is missing or cannot be used, and
// then *result (when given) says which (platform::StatFile: 2 or 3 missing, else what it is).
int64_t FileSizeAt(const std::string& path, int* result = nullptr);

// Moves a file that is about to be replaced out of the way: `path` becomes `path` + ".BAD", or
// ".BAD2", ".BAD3"... when an earlier copy was set aside already (no copy is ever overwritten).
// Returns the new path; empty when the file could not be renamed (it is then left in place).
std::string SetAsideFile(const std::string& path);

// Creates `path` holding exactly `bytes`. The file appears whole or not at all, so a reader on
// another station never sees it half written. Returns 0, kResultFileExists when the file exists
// already (it is left as it is), or another result number of the file layer.
int CreateWholeFile(const std::string& path, std::string_view bytes);

// Replaces `path` (a full path) with a file holding exactly `bytes`: a new file is written beside it
// and renamed into place, so that whoever reads it, and whatever moment a program dies at, sees the
// old file or the new one whole, never an emptied or half-written one. Returns 0 or the result number
// of the file layer (the old file is then left as it was).
int ReplaceWholeFile(const std::string& path, std::string_view bytes);

// Writes the next bytes of a file being replaced; 0 or the result number of the file layer.
using WholeFileWrite = std::function<int(std::string_view bytes)>;

// ReplaceWholeFile with the bytes given in pieces, for a file too large to hold: `produce` writes
// them all through the `write` it is handed and returns 0, or a result number (its own, or one that
// `write` gave) that leaves the old file as it was.
int ReplaceWholeFileWith(const std::string& path, const std::function<int(const WholeFileWrite& write)>& produce);

// Creates `path` (a full path), which must not exist yet, and holds it for update (an open-file-
// description lock, as the update opens) in *fd. Returns 0, kResultFileExists when the name is taken,
// or another result number; on failure nothing is held and nothing is left behind.
int CreateHeldFile(const std::string& path, int* fd);

} // namespace korv
