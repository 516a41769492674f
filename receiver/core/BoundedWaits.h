// Store work of the receiver that must not stop for long: the intake and the notices run on the
// thread that also reads and acknowledges every port.
#pragma once

#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "platform/Status.h"
#include "platform/WaitReporter.h"

#include <algorithm>
#include <cstdint>

namespace korv {

// While one lives, a busy file is given up after `busyLimitMs` of waiting and a wait for a lock key
// held by another computer ends at its first report, due after `busyLimitMs` too (at once for 0),
// instead of going on; the reindex panel is still shown by the program's reporter. The caller keeps
// its work and tries again later.
// REQUIRES: lives on the stack of the thread that does the store work (it is that thread's wait
// reporter while it lives).
class BoundedStoreWaits final : public platform::WaitReporter {
public:
    explicit BoundedStoreWaits(int busyLimitMs);
    BoundedStoreWaits(const BoundedStoreWaits&) = delete;
    BoundedStoreWaits& operator=(const BoundedStoreWaits&) = delete;

    bool KeepWaiting(const platform::WaitInfo&) override { return false; }
    int64_t FirstReportMillis(platform::WaitInfo::Reason reason) const override {
        return std::min<int64_t>(program_.FirstReportMillis(reason), busyLimitMs_);
    }
    void ShowReindexPanel(int maximum, int position) override { program_.ShowReindexPanel(maximum, position); }
    void StepReindexPanel(int delta) override { program_.StepReindexPanel(delta); }
    void CloseReindexPanel() override { program_.CloseReindexPanel(); }

private:
    platform::WaitReporter& program_; // the reporter this one stands in for
    int busyLimitMs_;
    platform::ScopedBusyWaitLimit busyLimit_;
    platform::ScopedWaitReporter scope_;
};

// Failures that go away by themselves (a busy or unreadable file, a lock held elsewhere) are worth
// trying again; anything else would fail the same way every time.
bool WorthRetrying(const Status& s);

} // namespace korv
