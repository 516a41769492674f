/*
 * Tells a half-restored data folder by its mark file and words the messages about it; the forms
 * without an argument work on the current data root.
 */
#include "store/base/RestoreMark.h"

#include "platform/Paths.h"

#include <sys/stat.h>

namespace korv {

namespace {

std::string CutShortText(const std::string& dataRoot) {
    return "A restore of " + platform::DataPathOn(dataRoot, "") + " was cut short: its files are partly restored.";
}

} // namespace

bool RestoreUnfinished() {
    return RestoreUnfinished(platform::DataRootDir());
}

bool RestoreUnfinished(const std::string& dataRoot) {
    struct stat st {};
    // The name's presence is the whole test: the file is not opened, so an empty mark counts, and
    // lstat does not follow a symbolic link.
    return ::lstat(platform::DataPathOn(dataRoot, kRestoreMarkFile).c_str(), &st) == 0;
}

std::string RestoreCutShortText() {
    return CutShortText(platform::DataRootDir());
}

std::string RestoreUnfinishedText() {
    return RestoreUnfinishedText(platform::DataRootDir());
}

std::string RestoreUnfinishedText(const std::string& dataRoot) {
    return CutShortText(dataRoot) +
           " Run dunmere to finish or undo it (dunmere --finish or dunmere --undo, with --data-root " + dataRoot + ").";
}

} // namespace korv
