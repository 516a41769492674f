/*
 * Turns the rights that the security record grants an operator's level into one flag per main
 * window command, with a few flags tied to the level letter itself.
 */
#include "console/modules/ModuleRights.h"

namespace korv {

TModuleRights ModuleRightsFor(const TSecurityRecord& r, const TOperatorEntry& op) {
    TModuleRights m;
    const char level = op.Level;
    // Every flag is still false here, so an unused entry or a level outside A to M gets nothing.
    if (op.InUse == 0 || level < 'A' || level > 'M')
        return m;
    auto any = [&](int first, int last) {
        for (int right = first; right <= last; ++right)
            if (LevelHasRight(r, level, right))
                return true;
        return false;
    };
    m.alarm = LevelHasRight(r, level, kRightAlarmMonitoring);
    m.accounts = any(kRightAccountsFirst, kRightAccountsLast) || level == 'A';
    m.billing = LevelHasRight(r, level, kRightBilling);
    m.security = any(kRightSecurity, kRightOperatorMessages);
    m.history = any(kRightHistoryFirst, kRightHistoryLast);
    m.configuration = LevelHasRight(r, level, kRightConfiguration);
    m.exit = LevelHasRight(r, level, kRightExit);
    m.backup = level == 'A';
    m.accountCount = level == 'A' || level == 'B' || level == 'C';
    return m;
}

} // namespace korv
