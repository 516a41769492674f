// The one chain routine under both of its layouts: the bytes a save writes (the header of each
// block, written from the last block down) are those of the records' layouts, for codes and users.
#include "store/accounts/BlockChains.h"
#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Users.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korv {
namespace {

class BlockChainsTest : public test::TempDataRoot {};

// Header bytes of a block of account "1A2", partition 3: the account as a short string of 10, the
// partition, the place, the reserved int32 (-1) and the next block's number, little-endian.
std::string Header(uint8_t place, int32_t next) {
    std::string h = {3, '1', 'A', '2', 0, 0, 0, 0, 0, 0, 0, 3, static_cast<char>(place)};
    h += std::string(4, '\xFF');
    for (int i = 0; i < 4; ++i)
        h += static_cast<char>((static_cast<uint32_t>(next) >> (8 * i)) & 0xFF);
    return h;
}

TEST_F(BlockChainsTest, ASavedChainHasTheLayoutsBytes) {
    struct Layout {
        const char* name;
        const char* file;
        int blockSize;
        int entrySize;
        // Saves eleven entries named "E1".."E11" as partition 3's chain; the partition's first block.
        std::function<int32_t(TClientRecord&)> save;
    };
    const Layout layouts[] = {
        {"codes", "CODE.DAC", kCodeBlockSize, kCodeEntrySize,
         [](TClientRecord& client) {
             auto table = std::make_unique<TCodeTable>();
             ClearCodeEntries(*table);
             for (int i = 0; i < 11; ++i)
                 (*table)[static_cast<size_t>(i)].CodePattern = "E" + std::to_string(i + 1);
             TCodeBlockList list;
             ClearCodeBlockList(list);
             EXPECT_TRUE(SaveCodeTable(client, *table, list).ok());
             return client.Partitions[3].FirstCodeBlock;
         }},
        {"users", "USERID.DAC", kUserBlockSize, kUserEntrySize,
         [](TClientRecord& client) {
             auto table = std::make_unique<TUserTable>();
             ClearUserEntries(*table);
             for (int i = 0; i < 11; ++i)
                 (*table)[static_cast<size_t>(i)].UserName = "E" + std::to_string(i + 1);
             TUserBlockList list;
             ClearUserBlockList(list);
             EXPECT_TRUE(SaveUserList(client, *table, list).ok());
             return client.Partitions[3].FirstUserBlock;
         }},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        auto client = std::make_unique<TClientRecord>();
        client->Account = "1A2";
        client->CurrentPartition = 3;
        // Written from the last block down: place 2 makes the file (record 0), place 1 is appended.
        EXPECT_EQ(l.save(*client), 1);
        const std::string bytes = ReadDataFile(l.file);
        ASSERT_EQ(bytes.size(), 2u * static_cast<size_t>(l.blockSize));
        const std::string record0 = bytes.substr(0, static_cast<size_t>(l.blockSize));
        const std::string record1 = bytes.substr(static_cast<size_t>(l.blockSize));
        EXPECT_EQ(record1.substr(0, 21), Header(1, 0));
        EXPECT_EQ(record0.substr(0, 21), Header(2, -1));
        // Entries 1..10 in place 1, entry 11 first in place 2, each name a short string first.
        EXPECT_EQ(record1.substr(21, 3), std::string("\x02"
                                                     "E1",
                                                     3));
        EXPECT_EQ(record1.substr(21 + 9 * static_cast<size_t>(l.entrySize), 4), std::string("\x03"
                                                                                            "E10",
                                                                                            4));
        EXPECT_EQ(record0.substr(21, 4), std::string("\x03"
                                                     "E11",
                                                     4));
        EXPECT_EQ(record0[21 + static_cast<size_t>(l.entrySize)], '\0') << "the rest of the last block is empty";
    }
}

// The routine itself, on a layout of its own: a chain that loops or runs too long ends with
// Corruption after each block met once, and a release frees each of them once.
TEST_F(BlockChainsTest, WalksEndOnLoopsAndLongChains) {
    constexpr TBlockChainFile kChain{"\\KORV\\TINY.DAC", "\\KORV\\TINY.FL", 8, 3, 4, "tiny"};
    auto write = [&](int32_t recno, int32_t next) {
        uint8_t image[8] = {static_cast<uint8_t>('a' + recno), 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            image[4 + i] = static_cast<uint8_t>((static_cast<uint32_t>(next) >> (8 * i)) & 0xFF);
        int32_t at = recno;
        ASSERT_TRUE(WriteChainBlock(kChain, image, at).ok());
        ASSERT_EQ(at, recno);
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> blocks; // record, next
        std::vector<int32_t> visited;
        bool corruption;
        bool lastRead = true;
        size_t cutTo = 0; // bytes the file is cut to after writing (0: not cut)
    };
    const Case cases[] = {
        {"sound", {{0, 1}, {1, 2}, {2, -1}}, {0, 1, 2}, false},
        {"loop", {{0, 1}, {1, 0}}, {0, 1}, true},
        {"too long", {{0, 1}, {1, 2}, {2, 3}, {3, -1}}, {0, 1, 2}, true},
        {"past the end", {{0, 7}}, {0, 7}, false, false},
        {"half a block at the end", {{0, 1}, {1, -1}}, {0, 1}, false, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(platform::DataPath("TINY.DAC"));
        for (const auto& [recno, next] : c.blocks)
            write(recno, next);
        if (c.cutTo > 0)
            std::filesystem::resize_file(platform::DataPath("TINY.DAC"), c.cutTo);
        std::vector<int32_t> visited;
        std::vector<bool> read;
        const Status s = WalkBlockChain(kChain, 0, [&](int32_t recno, const uint8_t* image) {
            visited.push_back(recno);
            read.push_back(image != nullptr);
            return true;
        });
        EXPECT_EQ(s.IsCorruption(), c.corruption) << s.ToString();
        EXPECT_EQ(visited, c.visited);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.back(), c.lastRead) << "a block past the end is handed over unread";
    }
}

// Within a scope of chain reads a chain is read once: a later walk is given its blocks as first read,
// also when another station changes them meanwhile, until this program writes a block of the file;
// then the next walk reads the file again. Without the scope every walk reads the file.
TEST_F(BlockChainsTest, ChainReadsGiveAChainAsFirstReadUntilItsFileIsWritten) {
    auto client = std::make_unique<TClientRecord>();
    client->Account = "1A2";
    auto table = std::make_unique<TUserTable>();
    ClearUserEntries(*table);
    (*table)[0].UserName = "Anne";
    (*table)[0].UserCode = "1";
    TUserBlockList list;
    ClearUserBlockList(list);
    ASSERT_TRUE(SaveUserList(*client, *table, list).ok());
    auto nameOfUser1 = [&] {
        TUserEntry user;
        return FindUserByCode(*client, "1", user) ? user.UserName.str() : std::string("none");
    };
    // This program renames the user through the chain routines.
    auto renamedHere = [&](const std::string& name) {
        auto other = std::make_unique<TUserTable>(*table);
        (*other)[0].UserName = name;
        TUserBlockList otherList = list;
        auto copy = std::make_unique<TClientRecord>(*client);
        ASSERT_TRUE(SaveUserList(*copy, *other, otherList).ok());
    };
    {
        TChainReads reads;
        EXPECT_EQ(nameOfUser1(), "Anne");
        // Another station renames the user in the file: not seen before the scope ends...
        const std::string file = ReadDataFile("USERID.DAC");
        std::string changed = file;
        const size_t at = changed.find("Anne");
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, 4, "Bert");
        WriteDataFile("USERID.DAC", changed);
        EXPECT_EQ(nameOfUser1(), "Anne") << "read again within the scope";
        // ...but a block this program writes is, and what the other station wrote with it.
        renamedHere("Carl");
        EXPECT_EQ(nameOfUser1(), "Carl");
    }
    renamedHere("Dora");
    EXPECT_EQ(nameOfUser1(), "Dora");
}

} // namespace
} // namespace korv
