// A lock release made while another station holds the lock table past a short bound, as the
// receiver's bounded waits give a busy table up.
#pragma once

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/base/LockFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace korv::test {

// `alsoWhileBusy` runs before the table is let go.
inline void ReleaseWhileTheTableIsBusy(std::string_view lockFile, std::string_view key,
                                       const std::function<void()>& alsoWhileBusy = {}) {
    platform::FileHandle hold;
    ASSERT_EQ(platform::TryOpenShared(platform::DataPath(lockFile), platform::Access::ReadWrite,
                                      platform::Share::DenyWrite, false, &hold),
              0);
    platform::ScopedBusyWaitLimit limit(50);
    ReleaseLock(lockFile, key);
    if (alsoWhileBusy)
        alsoWhileBusy();
}

} // namespace korv::test
