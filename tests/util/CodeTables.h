// Code builders for tests of accounts with codes: a code entry, the free code blocks, a fixture that
// saves one code table, and the saving of an account's code tables and user lists.
#pragma once

#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Users.h"
#include "store/base/FreeLists.h"

#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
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

inline TCodeEntry Code(std::string_view pattern, std::string_view description = {}, uint8_t type = kCodeTypeNone) {
    TCodeEntry e;
    ClearCodeEntry(e);
    e.CodePattern = pattern;
    e.CodeDescription = description;
    e.CodeType = type;
    return e;
}

inline std::vector<int32_t> FreeCodeBlocks() {
    std::vector<int32_t> numbers, listed; // not "slots": a Qt keyword where Qt is included
    ReadFreeList(kCodeFreeListFile, &numbers);
    for (int32_t n : numbers)
        if (n >= 0)
            listed.push_back(n);
    return listed;
}

class CodeTableTest : public TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        client_ = std::make_unique<TClientRecord>();
        client_->Account = "1A2";
        table_ = std::make_unique<TCodeTable>();
        ClearCodeEntries(*table_);
        ClearCodeBlockList(list_);
    }

    // Saves the table as the current partition's chain; the first block's number.
    int32_t Save() {
        Status s = SaveCodeTable(*client_, *table_, list_);
        EXPECT_TRUE(s.ok()) << s.ToString();
        return client_->Partitions[client_->CurrentPartition].FirstCodeBlock;
    }

    // Writes a block at `recno` linking to `next`, its first code named after the block.
    void WriteBlockAt(int32_t recno, int32_t next, std::string_view firstCode) {
        TCodeBlock b;
        ClearCodeBlock(b);
        b.NextBlock = next;
        b.Entries[0] = Code(firstCode, "block " + std::to_string(recno));
        int32_t at = recno;
        ASSERT_TRUE(WriteCodeBlock(b, at).ok());
        ASSERT_EQ(at, recno);
    }

    std::unique_ptr<TClientRecord> client_;
    std::unique_ptr<TCodeTable> table_;
    TCodeBlockList list_;
};

} // namespace korv::test
