/*
 * Decides whether a piece of station text may be opened as a web address, a mail address or a
 * document. ClassifyLink trims the text, sets aside plain text and telephone numbers, and then
 * starts from Refused, so a link becomes openable just by passing the tests of its own branch.
 * Documents are checked against the file system at that moment, so the answer can change when the
 * file does.
 */
#include "store/base/LinkTargets.h"

#include "store/base/CodePage.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace korv {

namespace {

// The unsigned char parameter matters: tolower is undefined for the negative values a plain char
// can have.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool HasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Extensions that the desktop starts as programs rather than shows as documents.
constexpr std::array<std::string_view, 16> kProgramExtensions = {
    "desktop", "sh",  "bash", "csh", "exe", "com", "bat", "cmd",
    "msi",     "jar", "py",   "pl",  "rb",  "run", "bin", "appimage",
};

bool IsProgramExtension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name: "/a.sh/readme" has no extension, while
    // "/a/readme.txt.SH" has "sh".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string ext = Lower(path.substr(dot + 1));
    return std::find(kProgramExtensions.begin(), kProgramExtensions.end(), ext) != kProgramExtensions.end();
}

bool IsOpenableDocument(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so type and mode are those of the file linked to.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return false;
    return !IsProgramExtension(path);
}

} // namespace

bool LooksLikeLink(std::string_view text) {
    return text.find("//") != std::string_view::npos || text.find(':') != std::string_view::npos ||
           text.find('.') != std::string_view::npos;
}

bool LooksLikeTelephone(std::string_view text) {
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
            continue;
        }
        if (std::string_view(" -.()+/,*#PTW").find(c) == std::string_view::npos)
            return false;
    }
    return digit;
}

TLink ClassifyLink(std::string_view text) {
    TLink link;
    const std::string_view t = Trimmed(text);
    // The telephone test is needed because "514.555.1234" has dots and would otherwise count as a
    // link.
    if (!LooksLikeLink(t) || LooksLikeTelephone(t))
        return link;
    link.kind = TLinkKind::Refused;
    if (HasControl(t))
        return link;
    const std::string utf8 = StationToUtf8(t);
    // Used for comparing prefixes alone; the target keeps the case of the text, since paths and
    // parts of addresses depend on it.
    const std::string lower = Lower(utf8);
    auto startsWith = [&](std::string_view p) { return lower.compare(0, p.size(), p) == 0; };
    if ((startsWith("http://") || startsWith("https://")) && lower.size() > 8) {
        link = {TLinkKind::Url, utf8};
    } else if (startsWith("mailto:") && lower.size() > 7) {
        link = {TLinkKind::Url, utf8};
    } else {
        std::string path;
        if (startsWith("file://"))
            path = utf8.substr(7);
        else if (!utf8.empty() && utf8.front() == '/')
            path = utf8;
        // Relative names have no folder they belong to; a name with ".." is not followed.
        if (!path.empty() && path.front() == '/' && path.find("/../") == std::string::npos && IsOpenableDocument(path))
            link = {TLinkKind::Document, path};
    }
    return link;
}

} // namespace korv
