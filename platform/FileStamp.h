// What lets a reader keep what it read of a shared file and know, from one fstat, whether another
// station has changed the file since: its identity, size and change times.
//
// A stamp alone is not proof. A file system stamps a change with its clock at the time of the change,
// in steps (a kernel tick on Linux), so two changes within one step leave the same times; and a
// writer stamps the file before its bytes are in. A reader reads the clock (FileClockNowNs), then the
// stamp, then the whole file, then the stamp again. When ChangesAlterStamp said yes before the read
// and the two stamps are equal, what it read is the file as it stands while the stamp stays the same:
// the file lies on a local file system (network file systems stamp with the server's clock, which
// may run behind ours), no update open held it (every writer of the shared files takes one, so no
// change was half way), and its last change lies at least two clock steps before the clock reading,
// so any change from then on gets later times. A system clock set back by hand is not covered.
#pragma once

#include <cstdint>

namespace korv::platform {

struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0; // last change of the bytes
    int64_t changedNs = 0;  // last change of the bytes or of the file itself (size, name, rights)

    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file; false when it cannot be read.
bool ReadFileStamp(int fd, FileStamp* out);

// Now, in nanoseconds, on the clock file systems stamp changes with (the system's real-time clock,
// not the station clock of platform/Clock.h, which tests and KORV_NOW move).
int64_t FileClockNowNs();

// True when every change of the file from `readStartNs` on is bound to alter its stamp and none is
// under way (see above). `stamp` was read from `fd` after `readStartNs`. False whenever this cannot
// be told.
bool ChangesAlterStamp(int fd, const FileStamp& stamp, int64_t readStartNs);

} // namespace korv::platform
