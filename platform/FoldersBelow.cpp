/*
 * Walks relative paths below a base folder one level at a time, opening each level from its
 * parent's descriptor so that no link below the base is followed. Open must succeed before Folder
 * can. Folder keeps what it opens in open_, keyed by the path relative to the base, and later
 * calls start from there. Trim and Forget close kept descriptors, so numbers Folder returned for
 * them must no longer be used.
 */
#include "platform/FoldersBelow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korv::platform {

namespace {

// Beyond this many kept folders Trim starts again: a restore of many folders keeps few open.
constexpr size_t kKeptFolders = 512;

} // namespace

// The result points into the caller's text: "a/b/c" gives "a/b" here and "c" from LeafOf.
std::string_view ParentOf(std::string_view rel) {
    const size_t slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
}

std::string_view LeafOf(std::string_view rel) {
    const size_t slash = rel.rfind('/');
    return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

int FoldersBelow::Open(const std::string& base) {
    // Kept descriptors and noted paths belong to the previous base, so they are dropped first.
    open_.clear();
    made_.clear();
    path_ = base;
    base_ = FileHandle(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return base_.valid() ? 0 : errno;
}

int FoldersBelow::Folder(std::string_view rel, bool make) {
    if (!base_.valid()) {
        errno = EBADF;
        return -1;
    }
    if (rel.empty())
        return base_.fd();
    if (const auto it = open_.find(std::string(rel)); it != open_.end())
        return it->second.fd();
    int at = base_.fd();
    size_t start = 0;
    // With <= a trailing slash is still seen: for "a/" the second round starts at 2, finds an
    // empty part and ends in EINVAL. "a/b" stops with start = 4 after two parts.
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos)
            end = rel.size();
        const std::string part(rel.substr(start, end - start));
        const std::string prefix(rel.substr(0, end));
        start = end + 1;
        if (part.empty() || part == "." || part == "..") {
            errno = EINVAL;
            return -1;
        }
        if (const auto it = open_.find(prefix); it != open_.end()) {
            at = it->second.fd();
            continue;
        }
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(at, part.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT && make) {
            if (::mkdirat(at, part.c_str(), kFolderMode) == 0)
                made_.push_back(prefix);
            else if (errno != EEXIST)
                return -1;
            // After EEXIST the entry was put there by someone else since the first open, so it is
            // not noted in made_; this open still refuses it unless it is a folder.
            fd = ::openat(at, part.c_str(), kFlags);
        }
        if (fd < 0) {
            // fstatat may overwrite errno, so the open's error is saved before it.
            const int err = errno;
            struct stat st {};
            // A link is told as a link whatever the open said of it.
            errno = ::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : err;
            return -1;
        }
        at = fd;
        open_.emplace(prefix, FileHandle(fd));
    }
    return at;
}

void FoldersBelow::Trim() {
    if (open_.size() >= kKeptFolders)
        open_.clear();
}

void FoldersBelow::Forget(std::string_view rel) {
    const std::string key(rel);
    for (auto it = open_.begin(); it != open_.end();) {
        const std::string& k = it->first;
        // The '/' test spares siblings: forgetting "a" drops "a" and "a/b" but not "ab".
        if (k == key || (k.size() > key.size() && k.compare(0, key.size(), key) == 0 && k[key.size()] == '/'))
            it = open_.erase(it);
        else
            ++it;
    }
}

std::string FoldersBelow::Problem(std::string_view rel, int err) const {
    const std::string path = rel.empty() ? path_ : path_ + "/" + std::string(rel);
    if (err == ELOOP)
        return path + ": a link stands in the folder's place; it is not followed";
    if (err == ENOTDIR)
        return path + ": something else than a folder stands in the folder's place";
    return path + ": " + std::strerror(err);
}

} // namespace korv::platform
