// Saving an account's code tables and user lists in tests that need accounts with codes.
#pragma once

#include "store/AlarmCodes.h"
#include "store/Clients.h"
#include "store/Users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace korv::test {

using CodeTables = std::vector<std::pair<int, std::vector<TCodeEntry>>>;
using UserTables = std::vector<std::pair<int, std::vector<TUserEntry>>>;

// Writes each partition's codes and users as the client's chains; leaves the client on partition 0.
inline void SaveTables(TClientRecord& client, const CodeTables& codes, const UserTables& users = {}) {
    for (const auto& [partition, entries] : codes) {
        auto table = std::make_unique<TCodeTable>();
        ClearCodeEntries(*table);
        std::copy(entries.begin(), entries.end(), table->begin());
        TCodeBlockList list;
        ClearCodeBlockList(list);
        client.CurrentPartition = static_cast<uint8_t>(partition);
        EXPECT_TRUE(SaveCodeTable(client, *table, list).ok()) << "partition " << partition;
    }
    for (const auto& [partition, entries] : users) {
        auto table = std::make_unique<TUserTable>();
        ClearUserEntries(*table);
        std::copy(entries.begin(), entries.end(), table->begin());
        TUserBlockList blocks;
        ClearUserBlockList(blocks);
        client.CurrentPartition = static_cast<uint8_t>(partition);
        EXPECT_TRUE(SaveUserList(client, *table, blocks).ok()) << "partition " << partition;
    }
    client.CurrentPartition = 0;
}

} // namespace korv::test
