/*
 * Bounds store waits and tells which failures deserve another try.
 */
#include "receiver/core/BoundedWaits.h"

namespace korv {

// Members initialise in declaration order: program_ must take the current reporter before scope_
// installs this one.
BoundedStoreWaits::BoundedStoreWaits(int busyLimitMs)
    : program_(platform::Waits()), busyLimitMs_(std::max(busyLimitMs, 0)), busyLimit_(busyLimitMs), scope_(*this) {}

bool WorthRetrying(const Status& s) {
    return s.IsBusy() || s.IsIOError() || s.IsCorruption();
}

} // namespace korv
