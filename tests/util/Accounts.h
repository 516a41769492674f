// Account saves as the tests check them: the record number, or -1 when the account could not be
// stored whole (the number the saves answered before they answered with a status).
#pragma once

#include "store/accounts/Clients.h"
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

} // namespace korv::test
