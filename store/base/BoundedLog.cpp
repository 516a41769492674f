#include "store/base/BoundedLog.h"

#include "platform/DurableFile.h"
#include "platform/FileResults.h"
#include "platform/SharedFile.h"
#include "store/base/WholeFile.h"

#include <algorithm>
#include <cerrno>

namespace korv {

namespace {

// Opens the log for update, others denied writing, as it stands under its name now.
int HoldLog(const std::string& path, platform::FileHandle* log) {
    // A log replaced while this writer waited for it is the old one, gone from its name: the new one
    // is opened instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const int r = platform::OpenUnheld(path, true, log); r != 0) {
            // Told as an update open tells a file it cannot use.
            platform::FileHandle told;
            const int again =
                platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true, &told);
            if (again != 0)
                return again;
            continue;
        }
        const int r = platform::HoldOpenFile(log->fd(), path, true);
        if (r != platform::kResultFileNotFound)
            return r;
    }
    return platform::kResultSharingViolation;
}

} // namespace

int AppendBoundedLog(const std::string& path, std::string_view line, int64_t mostBytes) {
    platform::FileHandle log;
    if (const int r = HoldLog(path, &log); r != 0)
        return r;
    const int64_t size = platform::FileSize(log.fd());
    if (size < 0)
        return platform::kResultErrnoBase + EIO;
    if (size + static_cast<int64_t>(line.size()) <= mostBytes) {
        if (const int r = platform::WriteAt(log.fd(), size, line.data(), line.size()); r != 0)
            return r;
        return log.Close();
    }
    std::string old(static_cast<size_t>(size), '\0');
    if (const int r = platform::ReadAt(log.fd(), 0, old.data(), old.size()); r != 0)
        return r;
    // The newest lines within half the size: from the first line that begins past the oldest half.
    size_t from = static_cast<size_t>(std::max<int64_t>(0, size - mostBytes / 2));
    if (from > 0 && old[from - 1] != '\n') {
        const size_t end = old.find('\n', from);
        from = end == std::string::npos ? old.size() : end + 1;
    }
    std::string kept = old.substr(from);
    kept.append(line);
    // Held: whatever is beside it was left by a writer killed before its rename.
    (void)platform::RemoveLeftoverTemps(path, platform::TempWriters::None);
    // Replaced while held: the writers that wait on it open the new log once it is let go.
    return ReplaceWholeFile(path, kept);
}

} // namespace korv
