#include "platform/Drives.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace korv::platform {

namespace {

const std::set<std::string> kRealFileSystems = {"ext2",  "ext3",    "ext4", "xfs",  "btrfs", "vfat", "exfat", "ntfs",
                                                "ntfs3", "fuseblk", "nfs",  "nfs4", "cifs",  "smb3", "f2fs",  "zfs"};

// Mount tables escape blanks and a few other bytes as \ooo.
std::string Unescape(const std::string& s) {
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

void AddUnique(std::vector<std::string>* v, const std::string& s) {
    if (!s.empty() && std::find(v->begin(), v->end(), s) == v->end())
        v->push_back(s);
}

} // namespace

std::vector<std::string> ListDrives() {
    std::vector<std::string> out;
    if (const char* env = std::getenv("KORV_DRIVES"); env && *env) {
        std::stringstream ss(env);
        std::string item;
        while (std::getline(ss, item, ':'))
            AddUnique(&out, item);
        return out;
    }
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream ls(line);
        std::string dev, dir, type;
        if (!(ls >> dev >> dir >> type))
            continue;
        if (kRealFileSystems.count(type))
            AddUnique(&out, Unescape(dir));
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        AddUnique(&out, home);
    return out;
}

} // namespace korv::platform
