#include "setup/CopyDirectory.h"

#include "platform/SharedFile.h"
#include "setup/SetupTexts.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace korv::setup {

namespace {

namespace fs = std::filesystem;

// The temporary name of a file copied in beside `target`.
fs::path CopyName(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".copy" + std::to_string(getpid()));
}

// Copies one file or link as `target`, through a new file renamed into place.
bool CopyEntry(const fs::path& source, const fs::file_status& kind, const fs::path& target, std::error_code* ec) {
    const fs::path temp = CopyName(target);
    fs::remove(temp, *ec);
    ec->clear();
    if (fs::is_symlink(kind))
        fs::copy_symlink(source, temp, *ec);
    else if (fs::is_regular_file(kind))
        fs::copy_file(source, temp, fs::copy_options::overwrite_existing, *ec);
    else
        *ec = std::make_error_code(std::errc::not_supported);
    if (!*ec)
        fs::rename(temp, target, *ec);
    if (*ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

} // namespace

void CopyDirectory(const std::string& source, const std::string& destination, std::string_view skipName,
                   const TCopyStep& step, const TLangueTable& texts, std::vector<std::string>* failures) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec && entries.empty() && !fs::is_directory(source))
        return;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    auto advance = [&step] {
        if (step)
            step();
    };
    // The folder's own two entries count as the listing gives them.
    advance();
    advance();
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (skipName.empty() || name != skipName) {
            const fs::path target = fs::path(destination) / name;
            const fs::file_status kind = entry.symlink_status(ec);
            if (fs::is_directory(kind)) {
                if (platform::MakeFolder(target.string()) == 0)
                    CopyDirectory(entry.path().string(), target.string(), std::string_view(), step, texts, failures);
            } else if (!CopyEntry(entry.path(), kind, target, &ec)) {
                failures->push_back(Join(texts.TxtCannotCopyFile, name));
            }
        }
        advance();
    }
}

Status ReplaceFileWith(const std::string& source, const std::string& target) {
    std::error_code ec;
    const fs::file_status kind = fs::symlink_status(source, ec);
    if (!fs::is_regular_file(kind))
        return Status::NotFound(source + ": no such file");
    if (!CopyEntry(source, kind, target, &ec))
        return Status::IOError(target + ": cannot be replaced with " + source + ": " + ec.message());
    return Status::OK();
}

} // namespace korv::setup
