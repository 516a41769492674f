/*
 * Folder checks and creation by path, and text replacement on 1-based positions where 0 means not
 * found. The folder routines first drop one trailing "/", and ForceFolder creates only when
 * FolderExists says no. ReplaceAllPairs drives FindTextFrom and ReplaceTextAt in a loop, handing
 * each position found to the next call.
 */
#include "admin/zip/ZipPaths.h"

#include "platform/FileResults.h"
#include "platform/SharedFile.h"

#include <sys/stat.h>

namespace korv::zip {

std::string AddTrailingBackslash(std::string_view path) {
    std::string r(path);
    // An empty path must stay empty: a "/" added to it would name the root.
    if (!r.empty() && r.back() != '/')
        r += '/';
    return r;
}

std::string RemoveTrailingBackslash(std::string_view path) {
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

bool FolderExists(std::string_view path) {
    if (path.empty())
        return false;
    const std::string rest = RemoveTrailingBackslash(path);
    if (rest.empty() || rest.front() == '.' || rest.back() == '.')
        return false;
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(rest.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentFolder(std::string_view path) {
    if (path.size() <= 2)
        return {};
    // "/a/b" gives "/a", but "/ab" gives an empty text, its only "/" being at 0.
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

bool ForceFolder(std::string_view path) {
    const std::string rest = RemoveTrailingBackslash(path);
    if (rest.empty())
        return false;
    if (FolderExists(rest))
        return true;
    // Every missing level is made in one walk, which also tells a file in a folder's place; a network
    // drive's slow creation needs no retry of each level.
    return platform::MakeFolders(rest) == platform::kResultOk;
}

int FindTextFrom(std::string_view text, std::string_view pattern, int start) {
    if (text.empty() || pattern.empty())
        return 0;
    if (start < 1)
        start = 1;
    if (static_cast<size_t>(start) > text.size())
        return 0;
    // In "a/b/c", "/" from start 3 is searched from offset 2, found at offset 3 and returned as 4.
    const size_t at = text.find(pattern, static_cast<size_t>(start - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string ReplaceTextAt(std::string_view text, std::string_view pattern, std::string_view replacement, int position) {
    std::string r(text);
    if (position == 0)
        return r;
    const int at = FindTextFrom(text, pattern, position);
    if (at == 0)
        return r;
    r.replace(static_cast<size_t>(at - 1), pattern.size(), replacement);
    return r;
}

std::string ReplaceAllPairs(std::string_view text, const std::vector<std::string>& pairs, int highIndex) {
    std::string r(text);
    // An old text without a partner at the end of the list is ignored.
    for (size_t i = 0; static_cast<int>(i) < highIndex && i + 1 < pairs.size(); i += 2) {
        const std::string& from = pairs[i];
        const std::string& to = pairs[i + 1];
        int at = FindTextFrom(r, from, 1);
        while (at > 0) {
            r = ReplaceTextAt(r, from, to, at);
            // Going on behind the inserted text keeps a pair such as "a" to "aa" from matching its
            // own output without end.
            at = FindTextFrom(r, from, at + static_cast<int>(to.empty() ? 1 : to.size()));
        }
    }
    return r;
}

} // namespace korv::zip
