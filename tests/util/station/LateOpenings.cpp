/*
 * Encodes all accounts and all schedules into two memory blocks of fixed-size records and writes
 * each block as a whole file. A record's place in its block is its number, which is what ties an
 * account to its schedule.
 */
#include "tests/util/station/LateOpenings.h"

#include "platform/Paths.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Schedules.h"
#include "tests/util/Accounts.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace korv::test {

namespace {

bool WriteFile(std::string_view name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(platform::DataPath(name).c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes, so
    // its result counts too.
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool WriteLateOpeningStation(int accounts, int scheduled, const TCompanyConfig& config) {
    std::vector<uint8_t> clients(size_t(accounts) * kClientRecordSize);
    for (int i = 0; i < accounts; ++i) {
        TClientRecord r;
        ClearClient(r);
        r.Account = LateOpeningAccount(i);
        r.ClientName = "Client " + std::to_string(i);
        // With 5 accounts and 2 scheduled, 100000 and 100001 get links 0 and 1. Keep `scheduled`
        // within `accounts`, or schedules are written for accounts that do not exist.
        if (i < scheduled)
            r.Partitions[0].ScheduleLink = i;
        codec::EncodeClientRecord(r, clients.data() + size_t(i) * kClientRecordSize);
    }
    std::vector<uint8_t> schedules(size_t(scheduled) * kScheduleRecordSize);
    for (int i = 0; i < scheduled; ++i)
        codec::EncodeScheduleRecord(OfficeHoursSchedule(LateOpeningAccount(i), config),
                                    schedules.data() + size_t(i) * kScheduleRecordSize);
    // The index is rebuilt from the client file, so that file must be written first.
    return WriteFile(kClientDataFile, clients) && ReindexClients().ok() && WriteFile(kScheduleFile, schedules);
}

} // namespace korv::test
