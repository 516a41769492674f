// The mark of a restore cut short. The restore program writes this file into the data folder before it
// puts the first restored file in place and removes it once the last one is there and the folder is
// cleaned; while it is there the folder is a mix of old and restored files, so no program of the
// station starts on it until the restore program has finished or undone that restore.
#pragma once

#include <string>
#include <string_view>

namespace korv {

inline constexpr std::string_view kRestoreMarkFile = "\\KORV\\RESTORE.PART";

// True when the data folder of the current data root (or of `dataRoot`) holds the mark.
bool RestoreUnfinished();
bool RestoreUnfinished(const std::string& dataRoot);

// "A restore of <data folder> was cut short: ...", what the restore program says of such a folder.
std::string RestoreCutShortText();
// What a program or verb says when it refuses to start on such a folder, or to write into it or
// back it up: that, and how to settle it.
std::string RestoreUnfinishedText();
std::string RestoreUnfinishedText(const std::string& dataRoot);

} // namespace korv
