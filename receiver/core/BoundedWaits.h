// Store work of the receiver that must not stop for long: the intake and the notices run on the
// thread that also reads and acknowledges every port.
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"
#include "store/LockFiles.h"

namespace korv {

// While one lives, a busy file is given up after `busyLimitMs` of waiting and a wait for a lock key
// held by another computer ends at its first report, instead of going on; the reindex panel is still
// shown by the program's reporter. The caller keeps its work and tries again later.
// REQUIRES: lives on the stack of the thread that does the store work.
class BoundedStoreWaits final : public LockWaitReporter {
public:
    explicit BoundedStoreWaits(int busyLimitMs);
    ~BoundedStoreWaits() override;
    BoundedStoreWaits(const BoundedStoreWaits&) = delete;
    BoundedStoreWaits& operator=(const BoundedStoreWaits&) = delete;

    void ShowReindexPanel(int maximum, int position) override { previous_.ShowReindexPanel(maximum, position); }
    void StepReindexPanel(int delta) override { previous_.StepReindexPanel(delta); }
    void CloseReindexPanel() override { previous_.CloseReindexPanel(); }
    bool KeepWaiting(const LockWait&) override { return false; }

private:
    platform::ScopedBusyWaitLimit busyLimit_;
    LockWaitReporter& previous_;
};

// Failures that go away by themselves (a busy or unreadable file, a lock held elsewhere) are worth
// trying again; anything else would fail the same way every time.
bool WorthRetrying(const Status& s);

} // namespace korv
