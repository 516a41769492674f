/*
 * Finds a file's device and inode, then counts the waiting entries for them in the kernel's lock
 * list.
 */
#include "tests/util/LockWaiters.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>

namespace korv::test {

int LockWaiters(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    std::ifstream locks("/proc/locks");
    if (!locks)
        return -1;
    // "N: -> OFDLCK ADVISORY  WRITE -1 fe:00:1234 0 9": a waiter names the file as major:minor:inode.
    char id[64];
    // The blanks on both sides make the match exact: inode 1234 is not found in 12345. The search
    // adds a blank to each line in case the number ends it.
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    int waiters = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find(" -> ") != std::string::npos && (line + " ").find(id) != std::string::npos)
            ++waiters;
    return waiters;
}

} // namespace korv::test
