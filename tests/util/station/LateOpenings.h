// A station whose schedules all wait for an opening at 08:00 that never came: accounts 100000 and on,
// the first `scheduled` of them with office hours (08:00-18:00 every day, entry and exit tolerance
// 30) on partition 0, schedule i for account 100000 + i. The supervision pass of the 08:01 slot raises
// a late opening for each of them. Written over the account and schedule files of the data root.
#pragma once

#include "store/config/Config.h"

#include <string>

namespace korv::test {

inline constexpr int kLateOpeningFirstAccount = 100000;

// False when a file could not be written or the accounts could not be indexed.
bool WriteLateOpeningStation(int accounts, int scheduled, const TCompanyConfig& config);

inline std::string LateOpeningAccount(int i) {
    return std::to_string(kLateOpeningFirstAccount + i);
}

} // namespace korv::test
