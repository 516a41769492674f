// The operators the receiver window's setup-lock tests unlock with.
#pragma once

#include "store/config/Security.h"

#include <gtest/gtest.h>

namespace korv::test {

inline constexpr const char* kLevelAPassword = "Chief77";
inline constexpr const char* kLevelBPassword = "Night22";

// The security file with a level 'A' chief (kLevelAPassword), a level 'B' night operator
// (kLevelBPassword) and a level 'A' newcomer without a password yet.
inline void WriteSetupOperators() {
    TSecurityRecord r;
    SetDefaultSecurityRecord(r);
    auto add = [&r](int slot, const char* name, int16_t number, const char* password, char level) {
        TOperatorEntry& e = r.Operators[static_cast<size_t>(slot)];
        e.InUse = 1;
        e.Name = name;
        e.Number = number;
        e.Level = level;
        if (*password)
            SetOperatorPassword(e, password);
    };
    add(0, "Chief", 1, kLevelAPassword, 'A');
    add(1, "Night", 2, kLevelBPassword, 'B');
    add(2, "Newcomer", 3, "", 'A');
    ASSERT_TRUE(WriteSecurityFile(r).ok());
}

} // namespace korv::test
