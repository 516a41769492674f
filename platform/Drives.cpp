/*
 * Finds the folders that count as drives and tells which of them holds a path. Each source of the
 * map passes its folders through AddOnce, so a list comes out trimmed, without repeated names and
 * in first-seen order. ListDrives narrows that map to the folders that can be entered now and
 * drops second names of one real folder. DriveOf works on a list its caller hands in and compares
 * resolved paths. Lists are built aside first, so a malformed map leaves the caller's list as it
 * was.
 */
#include "platform/Drives.h"

#include "platform/MapFile.h"
#include "platform/Paths.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace korv::platform {

namespace {

namespace fs = std::filesystem;

const std::set<std::string, std::less<>> kRealFileSystems = {"ext2",  "ext3", "ext4",  "xfs",     "btrfs",   "vfat",
                                                             "exfat", "ntfs", "ntfs3", "fuseblk", "nfs",     "nfs4",
                                                             "cifs",  "smb3", "f2fs",  "zfs",     "iso9660", "udf"};

// Mount tables write blanks and a few other bytes as \ooo.
std::string UnescapeMountField(std::string_view s) {
    // A blank in a mount point arrives as \040, and 4 * 8 + 0 = 32 restores it. A backslash
    // without three octal digits after it is copied as it stands.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (size_t k = 1; k <= 3 && ok; ++k) {
                if (s[i + k] < '0' || s[i + k] > '7')
                    ok = false;
                else
                    v = v * 8 + (s[i + k] - '0');
            }
            if (ok) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// `folder` without trailing slashes ("/" stays).
std::string WithoutTrailingSlashes(std::string_view folder) {
    std::string s(folder);
    // The size test keeps "/" from being trimmed to nothing.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void AddOnce(std::vector<std::string>* drives, std::string_view folder) {
    // Trimmed before the comparison, so "/data/" after "/data" adds nothing.
    std::string f = WithoutTrailingSlashes(folder);
    if (!f.empty() && std::find(drives->begin(), drives->end(), f) == drives->end())
        drives->push_back(std::move(f));
}

bool IsAbsoluteFolder(std::string_view s) {
    // A NUL inside the text would end the path early once it reaches a system call as a C string.
    return !s.empty() && s.front() == '/' && s.find('\0') == std::string_view::npos;
}

// The path with links resolved as far as it exists, in normal form.
fs::path Resolved(std::string_view path) {
    std::error_code ec;
    // The part that does not exist yet is kept as written, so a folder still to be created can be
    // placed too. When resolving fails, only "." and ".." are worked out, without following links.
    fs::path p = fs::weakly_canonical(fs::path(std::string(path)), ec);
    if (ec)
        p = fs::path(std::string(path)).lexically_normal();
    return p;
}

// True when `folder` is `path` or a folder above it (whole components).
bool Holds(const fs::path& folder, const fs::path& path) {
    // Comparing components rather than characters keeps "/mnt/a" from holding "/mnt/ab". A path
    // that ends before the folder does is not held.
    auto f = folder.begin();
    auto p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) // the empty last component of "/a/"
            continue;
        if (p == path.end() || *f != *p)
            return false;
    }
    return true;
}

} // namespace

Status ParseDriveMap(std::string_view text, const std::string& fileName, std::vector<std::string>* out) {
    std::vector<std::string> drives;
    const Status s = ForEachMapLine(text, [&](int lineNo, std::string_view line) {
        if (!IsAbsoluteFolder(line))
            return Status::InvalidArgument(
                MapLineError(fileName, lineNo, "'" + std::string(line) + "' is not the absolute path of a folder"));
        AddOnce(&drives, line);
        return Status::OK();
    });
    if (!s.ok())
        return s;
    *out = std::move(drives);
    return Status::OK();
}

std::vector<std::string> DefaultDrives(std::string_view mountsText, std::string_view home) {
    std::vector<std::string> drives;
    while (!mountsText.empty()) {
        const size_t nl = mountsText.find('\n');
        std::string_view line = mountsText.substr(0, nl);
        // A last line without a newline uses up the rest, which ends the loop.
        mountsText.remove_prefix(nl == std::string_view::npos ? mountsText.size() : nl + 1);
        // device, mount point, type, ...
        std::string_view fields[3];
        for (auto& field : fields) {
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
            // When no blank follows, find gives npos and min cuts the field at the line's end. A
            // short line leaves the later fields empty, and the type test below then passes over
            // it.
            const size_t end = std::min(line.find(' '), line.size());
            field = line.substr(0, end);
            line.remove_prefix(end);
        }
        if (!fields[2].empty() && kRealFileSystems.count(fields[2]))
            AddOnce(&drives, UnescapeMountField(fields[1]));
    }
    // Added last, so a home folder that is itself a mount point keeps its earlier place.
    if (IsAbsoluteFolder(home))
        AddOnce(&drives, home);
    return drives;
}

Status ReadDriveMap(std::vector<std::string>* out) {
    // A variable set to nothing counts as unset and falls through to the file.
    if (const char* env = std::getenv("KORV_DRIVES"); env && *env) {
        std::vector<std::string> drives;
        std::string_view list(env);
        while (true) {
            const size_t colon = list.find(':');
            const std::string_view item = list.substr(0, colon);
            // Empty items are skipped, so "/a::/b" gives two folders. A value of colons alone
            // gives an empty list, not the default.
            if (!item.empty()) {
                if (!IsAbsoluteFolder(item))
                    return Status::InvalidArgument("KORV_DRIVES: '" + std::string(item) +
                                                   "' is not the absolute path of a folder");
                AddOnce(&drives, item);
            }
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
        *out = std::move(drives);
        return Status::OK();
    }
    std::string text;
    bool found = false;
    if (Status s = ReadStationMapFile(kDriveMapFileName, &text, &found); !s.ok())
        return s;
    // A file that is there decides alone, even when it names no folder.
    if (found)
        return ParseDriveMap(text, StationPath(kDriveMapFileName), out);
    // The read's status is dropped: without a mount table the home folder can still make up the
    // list.
    std::string mounts;
    (void)ReadWholeFile("/proc/self/mounts", &mounts);
    const char* home = std::getenv("HOME");
    *out = DefaultDrives(mounts, home ? home : "");
    return Status::OK();
}

Status ListDrives(std::vector<std::string>* out) {
    std::vector<std::string> map;
    if (Status s = ReadDriveMap(&map); !s.ok())
        return s;
    out->clear();
    // A folder named again through a link (or a mount seen twice) is one drive: its real path
    // decides, and the first name stays.
    std::vector<fs::path> seen;
    for (auto& d : map) {
        // Tested before the real path is noted, so a folder that cannot be entered does not shut
        // out a later name.
        if (!CanEnterFolder(d))
            continue;
        fs::path real = Resolved(d);
        if (std::find(seen.begin(), seen.end(), real) != seen.end())
            continue;
        seen.push_back(std::move(real));
        out->push_back(std::move(d));
    }
    return Status::OK();
}

bool CanEnterFolder(const std::string& path) {
    std::error_code ec;
    // On a folder, X_OK asks for the right to pass through it, not to list it. The error code form
    // reports a failed lookup as false instead of throwing.
    return fs::is_directory(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

std::string DriveOf(const std::vector<std::string>& drives, std::string_view path) {
    const fs::path target = Resolved(path);
    std::string best;
    size_t bestDepth = 0;
    for (const auto& d : drives) {
        const fs::path folder = Resolved(d);
        if (!Holds(folder, target))
            continue;
        // Depth counts components: "/" has 1 and "/mnt/usb" has 3, so "/mnt/usb/KORV" goes to
        // "/mnt/usb" even when "/" is listed too.
        const size_t depth = static_cast<size_t>(std::distance(folder.begin(), folder.end()));
        // On equal depth the earlier drive stays. The result is the name as listed, not its
        // resolved path.
        if (best.empty() || depth > bestDepth) {
            best = d;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace korv::platform
