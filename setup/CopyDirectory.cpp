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

// Writes a copy of the file or link `source` as `temp`.
bool WriteCopy(const fs::path& source, const fs::file_status& kind, const fs::path& temp, std::error_code* ec) {
    fs::remove(temp, *ec);
    ec->clear();
    if (fs::is_symlink(kind))
        fs::copy_symlink(source, temp, *ec);
    else if (fs::is_regular_file(kind))
        fs::copy_file(source, temp, fs::copy_options::overwrite_existing, *ec);
    else
        *ec = std::make_error_code(std::errc::not_supported);
    if (*ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

// Copies one file or link as `target`, through a new file renamed into place.
bool CopyEntry(const fs::path& source, const fs::file_status& kind, const fs::path& target, std::error_code* ec) {
    const fs::path temp = CopyName(target);
    if (!WriteCopy(source, kind, temp, ec))
        return false;
    fs::rename(temp, target, *ec);
    if (*ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

} // namespace

Status TCopyStaging::Stage(const std::string& source, const std::string& target) {
    std::error_code ec;
    const fs::file_status kind = fs::symlink_status(source, ec);
    const fs::path temp = CopyName(target);
    if (!WriteCopy(source, kind, temp, &ec))
        return Status::IOError(target + ": cannot be written from " + source + ": " + ec.message());
    for (const auto& s : staged_)
        if (s.second == target)
            return Status::OK();
    staged_.emplace_back(temp.string(), target);
    return Status::OK();
}

int TCopyStaging::MakeFolder(const std::string& folder) {
    const int err = platform::MakeFolder(folder);
    if (err == 0)
        madeFolders_.push_back(folder);
    return err;
}

Status TCopyStaging::Commit() {
    std::string failed;
    for (const auto& [temp, target] : staged_) {
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) {
            failed += (failed.empty() ? "" : "; ") + target + ": " + ec.message();
            fs::remove(temp, ec);
        }
    }
    staged_.clear();
    madeFolders_.clear();
    return failed.empty() ? Status::OK() : Status::IOError(failed);
}

void TCopyStaging::Rollback() {
    std::error_code ec;
    for (const auto& s : staged_)
        fs::remove(s.first, ec);
    // Deepest first; a folder made here holds only what this copy put in it.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it)
        fs::remove_all(*it, ec);
    staged_.clear();
    madeFolders_.clear();
}

void CopyDirectory(const std::string& source, const std::string& destination, std::string_view skipName,
                   const TCopyStep& step, const TLangueTable& texts, std::vector<std::string>* failures,
                   TCopyStaging* staging) {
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
                const int made = staging ? staging->MakeFolder(target.string()) : platform::MakeFolder(target.string());
                if (made == 0)
                    CopyDirectory(entry.path().string(), target.string(), std::string_view(), step, texts, failures,
                                  staging);
            } else if (staging ? !staging->Stage(entry.path().string(), target.string()).ok()
                               : !CopyEntry(entry.path(), kind, target, &ec)) {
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
