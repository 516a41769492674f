#include "receiver/core/BoundedWaits.h"

namespace korv {

BoundedStoreWaits::BoundedStoreWaits(int busyLimitMs) : busyLimit_(busyLimitMs), previous_(GetLockWaitReporter()) {
    SetLockWaitReporter(this);
}

BoundedStoreWaits::~BoundedStoreWaits() {
    SetLockWaitReporter(&previous_);
}

bool WorthRetrying(const Status& s) {
    return s.IsBusy() || s.IsIOError() || s.IsCorruption();
}

} // namespace korv
