// Account saves as the tests check them: the record number, or -1 when the account could not be
// stored whole (the number the saves answered before they answered with a status).
#pragma once

#include "store/accounts/Clients.h"
#include "store/accounts/Schedules.h"
#include "store/config/Session.h"

#include <cstdint>
#include <string_view>

namespace korv::test {

inline int32_t SaveClientNumber(TClientRecord& r, const Session& session = Session::Station(),
                                std::string_view exportPrefix = {}) {
    int32_t recno = -1;
    return SaveClient(r, session, &recno, exportPrefix).ok() ? recno : -1;
}

// The record number freed, -1 when the account was not in CLIENT.MDX.
inline int32_t DeleteClientNumber(TClientRecord& r) {
    int32_t recno = -1;
    (void)DeleteClient(r, &recno); // the number tells the outcome the tests check
    return recno;
}

// Office hours: period 1 from 08:00 to 18:00 every day, 30 minutes' tolerance either way, enabled
// and in force.
inline TScheduleRecord OfficeHoursSchedule(std::string_view account, const TCompanyConfig& config) {
    TScheduleRecord s;
    ClearSchedule(s, config);
    s.Account = account;
    s.EntryTolerance = 30;
    s.ExitTolerance = 30;
    for (auto& day : s.Days) {
        day.Opening.Time[0] = 800;
        day.Closing.Time[0] = 1800;
    }
    s.Enabled[0] = s.InForce[0] = 1;
    return s;
}

} // namespace korv::test
