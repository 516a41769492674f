/*
 * Copies folder trees and single files so that a target is replaced only by a finished copy.
 * StageCopy writes each file or link under a temporary name beside its target, and
 * CommitStagedFiles then renames it into place. CopyDirectory walks the tree and either commits
 * each file at once through ReplaceFileWith or hands it to a TCopyStaging, which collects the
 * copies and new folders until Commit or Rollback. Failures of single entries are gathered as
 * texts while the walk goes on.
 */
#include "setup/CopyDirectory.h"

#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/SharedFile.h"
#include "setup/SetupTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

namespace korv::setup {

namespace {

namespace fs = std::filesystem;

// The temporary name of a link copied in beside `target`.
fs::path LinkCopyName(const fs::path& target) {
    // The copy sits in the target's own folder so that the rename stays on one file system. For
    // B.DAT and process 42 the name is .B.DAT.copy42.
    return target.parent_path() / ("." + target.filename().string() + ".copy" + std::to_string(getpid()));
}

// Copies the bytes and permissions of the regular file `source` into the writer begun beside its
// target.
Status CopyBytes(const std::string& source, platform::DurableFileWriter* w) {
    // O_NOFOLLOW makes the open fail if the source has become a link since StageCopy looked at it.
    platform::FileHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!in.valid() || ::fstat(in.fd(), &st) != 0)
        return platform::DurableErrno(errno, source, "read");
    std::string buffer(1 << 16, '\0');
    for (;;) {
        const ssize_t n = ::read(in.fd(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return platform::DurableErrno(errno, source, "read");
        if (n == 0)
            break;
        if (Status s = w->Append(std::string_view(buffer.data(), static_cast<size_t>(n))); !s.ok())
            return s;
    }
    // The mode is set on the temporary file, so the target never appears under its name with other
    // permissions. The mask drops the file type bits and keeps set-uid, set-gid and sticky.
    if (::fchmod(w->fd(), st.st_mode & 07777) != 0)
        return platform::DurableErrno(errno, source, "copy");
    return Status::OK();
}

// Writes a copy of the file or link `source` beside `target` and hands back its name in *staged.
Status StageCopy(const std::string& source, const std::string& target, std::string* staged) {
    std::error_code ec;
    // symlink_status does not follow links, so a link is recognised as one even when what it
    // points to is gone.
    const fs::file_status kind = fs::symlink_status(source, ec);
    if (fs::is_symlink(kind)) {
        const fs::path temp = LinkCopyName(target);
        // copy_symlink fails when the name exists, so a leftover of that name goes first. An error
        // of the removal is not looked at, because copy_symlink sets ec anew.
        fs::remove(temp, ec);
        fs::copy_symlink(source, temp, ec);
        if (ec)
            return Status::IOError(target + ": cannot be written from " + source + ": " + ec.message());
        *staged = temp.string();
        return Status::OK();
    }
    if (!fs::exists(kind))
        return Status::NotFound(source + ": no such file");
    // Refused before any open, since opening a FIFO for reading can block until a writer comes.
    if (!fs::is_regular_file(kind))
        return Status::Refused(source + ": not a regular file (a FIFO, device or socket)");
    platform::DurableFileWriter w;
    Status s = w.Begin(target);
    if (s.ok())
        s = CopyBytes(source, &w);
    if (s.ok())
        s = w.Stage(staged);
    return s;
}

} // namespace

Status TCopyStaging::Stage(const std::string& source, const std::string& target) {
    std::string temp;
    if (Status s = StageCopy(source, target, &temp); !s.ok())
        return s;
    for (auto& s : staged_)
        if (s.target == target) {
            // The later copy wins.
            ::unlink(s.staged.c_str());
            // The entry keeps its position, so the commit order stays that of the first staging.
            s.staged = temp;
            return Status::OK();
        }
    staged_.push_back({temp, target});
    return Status::OK();
}

int TCopyStaging::MakeFolder(const std::string& folder) {
    const int err = platform::MakeFolder(folder);
    // Only folders made by this call are recorded; Rollback deletes recorded folders with their
    // contents, so one that existed before must not get in.
    if (err == 0)
        madeFolders_.push_back(folder);
    return err;
}

Status TCopyStaging::Commit() {
    Status s = platform::CommitStagedFiles(staged_);
    if (!s.ok()) {
        // The targets are as they were: the folders made go too.
        Rollback();
        return s;
    }
    // The copies now bear their final names. Both lists are emptied before the folders are synced,
    // so a failed sync is reported but the destructor's Rollback no longer removes the new
    // installation.
    staged_.clear();
    // A new folder's entry lives in its parent, so the parent is what gets synced; the set syncs a
    // parent of several new folders once.
    std::set<std::string> parents;
    for (const std::string& folder : madeFolders_)
        parents.insert(fs::path(folder).parent_path().string());
    madeFolders_.clear();
    for (const std::string& parent : parents)
        if (Status synced = platform::SyncFolder(parent); !synced.ok())
            return synced;
    return Status::OK();
}

void TCopyStaging::Rollback() {
    std::error_code ec;
    // Errors are passed over so that one copy that cannot be removed does not keep the rest from
    // going.
    for (const auto& s : staged_)
        fs::remove(s.staged, ec);
    // Deepest first; a folder made here holds only what this copy put in it.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it)
        fs::remove_all(*it, ec);
    staged_.clear();
    madeFolders_.clear();
}

namespace {

// What a failed copy step says after the path it names: "permission denied (5)", "disk full (112)".
std::string Cause(const Status& s, const std::string& source, const std::string& target) {
    std::string m = s.message();
    // Drops the leading path, as the caller puts the bare name in front, and then everything up to
    // " failed: ", which is 9 characters long. "/d/A.DAT: write failed: disk full (112)" becomes
    // "disk full (112)".
    for (const std::string& path : {source, target})
        if (m.size() > path.size() + 2 && m.compare(0, path.size(), path) == 0 &&
            m.compare(path.size(), 2, ": ") == 0) {
            m.erase(0, path.size() + 2);
            break;
        }
    const size_t at = m.find(" failed: ");
    return at == std::string::npos ? m : m.substr(at + 9);
}

} // namespace

void CopyDirectory(const std::string& source, const std::string& destination, std::string_view skipName,
                   const TCopyStep& step, const TLangueTable& texts, std::vector<std::string>* failures,
                   TCopyStaging* staging) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // A listing that breaks off part way still copies the entries it gave. A folder that cannot be
    // read goes on with none and still takes its two steps.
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
            // The kind is that of the entry itself, so a link to a folder goes to the file branch
            // and is copied as a link instead of being walked.
            if (fs::is_directory(kind)) {
                const int made = staging ? staging->MakeFolder(target.string()) : platform::MakeFolder(target.string());
                // The empty skip name limits skipping to the top level. A folder that already
                // exists is neither entered nor reported, so its contents take no steps.
                if (made == 0)
                    CopyDirectory(entry.path().string(), target.string(), std::string_view(), step, texts, failures,
                                  staging);
                else if (made != platform::kResultFileExists)
                    failures->push_back(
                        Join(texts.TxtCannotCopyFile, name, ": ",
                             std::string(platform::FileResultText(made)) + " (" + std::to_string(made) + ")"));
            } else if (Status s = staging ? staging->Stage(entry.path().string(), target.string())
                                          : ReplaceFileWith(entry.path().string(), target.string());
                       !s.ok()) {
                failures->push_back(
                    Join(texts.TxtCannotCopyFile, name, ": ", Cause(s, entry.path().string(), target.string())));
            }
        }
        // Comes after the nested copy. A source holding one new folder with one file takes 6
        // steps: 2 for itself, 2 and 1 inside the folder, and 1 for the folder.
        advance();
    }
}

Status ReplaceFileWith(const std::string& source, const std::string& target) {
    std::string staged;
    if (Status s = StageCopy(source, target, &staged); !s.ok())
        return s;
    Status s = platform::CommitStagedFiles({{staged, target}});
    // Without a commit nothing else here would remove the temporary copy.
    if (!s.ok())
        ::unlink(staged.c_str());
    return s;
}

} // namespace korv::setup
