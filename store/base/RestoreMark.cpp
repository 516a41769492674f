#include "store/base/RestoreMark.h"

#include "platform/Paths.h"

#include <sys/stat.h>

namespace korv {

bool RestoreUnfinished() {
    struct stat st {};
    return ::lstat(platform::DataPath(kRestoreMarkFile).c_str(), &st) == 0;
}

std::string RestoreCutShortText() {
    return "A restore of " + platform::DataFolder() + " was cut short: its files are partly restored.";
}

std::string RestoreUnfinishedText() {
    return RestoreCutShortText() +
           " Run dunmere to finish or undo it (dunmere --finish or dunmere --undo, with --data-root " +
           platform::DataRootDir() + ").";
}

} // namespace korv
