// The uses of one file by any process, seen through inotify: how a test waits until another program
// has been at a file (a sender that has tried the lock table, say) instead of sleeping a set time
// and hoping it got there.
#pragma once

#include "platform/SharedFile.h"

#include <functional>
#include <string>

namespace korv::test {

class FileUseWatch {
public:
    // Watches `path`, which must exist; false when it cannot be watched. Uses counted before are
    // forgotten.
    bool Watch(const std::string& path);

    // True once the file has been closed `count` times since Watch, by any process (this one too),
    // within `timeoutMs`. A close ends a use: whoever opened the file has done with it.
    bool WaitForCloses(int count, int timeoutMs);
    // The closes since Watch, without waiting: a close this process made is counted as it returns.
    int Closes();
    // True once `done()` holds, looked at again whenever the file is opened, written or closed,
    // within `timeoutMs`: a wait for what another program writes into the file.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

private:
    // Counts the closes queued now, after waiting up to `waitMs` for one; false on an error.
    bool Take(int waitMs);

    platform::FileHandle watch_; // the inotify descriptor
    int closes_ = 0;
};

} // namespace korv::test
