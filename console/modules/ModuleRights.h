// Which modules and commands of the main window a logged-in operator may use, from the rights that
// the security file grants the operator's level (rights numbered 1..20 as on the security page).
#pragma once

#include "store/config/Security.h"

namespace korv {

// The rights the main window asks for.
inline constexpr int kRightAlarmMonitoring = 1;
inline constexpr int kRightAccountsFirst = 5; // add, modify, delete, change number, list
inline constexpr int kRightAccountsLast = 9;
inline constexpr int kRightBilling = 10;
inline constexpr int kRightSecurity = 11;
inline constexpr int kRightOperatorMessages = 12;
inline constexpr int kRightHistoryFirst = 13; // delete, list, display
inline constexpr int kRightHistoryLast = 15;
inline constexpr int kRightConfiguration = 16;
inline constexpr int kRightExit = 17;

struct TModuleRights {
    bool alarm = false;         // F1, the alarm screen; also the configuration page's F1 item
    bool accounts = false;      // F2: any of rights 5..9, or level "A"
    bool billing = false;       // F3
    bool security = false;      // F4: right 11 or 12
    bool history = false;       // F5: any of rights 13..15
    bool configuration = false; // F8: right 16
    bool exit = false;          // F6 and Esc; without it the backdrop dims the desktop
    bool backup = false;        // the backup settings item: level "A"
    bool accountCount = false;  // the account dossier's count panel: levels "A", "B", "C"

    bool operator==(const TModuleRights&) const = default;
};

// The rights of `op` in `r`; nothing at all unless `op` is logged in with a level "A".."M".
TModuleRights ModuleRightsFor(const TSecurityRecord& r, const TOperatorEntry& op);

} // namespace korv
