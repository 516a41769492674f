// Alarm codes: the entry and block codecs, code tables as chains in CODE.DAC with CODE.FL and the
// code pattern grammar. The interpretation of a received code is tested with the intake
// (tests/store/intake/CodeInterpretationTest.cpp).
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/Users.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/util/CodeTables.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Clock.h"
#include "platform/SharedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace korv {
namespace {

using test::Code;
using test::CodeTableTest;
using test::FreeCodeBlocks;

TEST(CodeCodec, EntryAndBlockBytes) {
    TCodeEntry e = Code("E130", "Burglary", kCodeTypeOpening);
    e.Procedure1 = "016";
    e.Procedure2 = "9A";
    e.NoticeFlag = 1;
    e.WindowStart = 2200;
    e.WindowEnd = 600;
    e.Delay = 15;
    e.Priority = 7;
    e.TicketKind = 2;
    e.NoteLink = 0x01020304;

    std::array<uint8_t, kCodeEntrySize> image{};
    codec::EncodeCodeEntry(e, image.data());
    struct Field {
        int offset;
        std::vector<uint8_t> bytes;
    } golden[] = {
        {0, {4, 'E', '1', '3', '0', 0}},
        {21, {8, 'B', 'u', 'r', 'g', 'l', 'a', 'r', 'y', 0}},
        {62, {3, '0', '1', '6', 0}},
        {103, {2, '9', 'A', 0}},
        {142, {0, 1, 0x98, 0x08, 0x58, 0x02, 15, 4, 7, 2, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}},
    };
    for (const auto& f : golden)
        EXPECT_EQ(std::memcmp(image.data() + f.offset, f.bytes.data(), f.bytes.size()), 0) << "offset " << f.offset;
    EXPECT_EQ(codec::DecodeCodeEntry(image.data()), e);

    // A cleared entry: empty texts, window -1..-1, type and ticket 255, both links -1.
    TCodeEntry cleared;
    ClearCodeEntry(cleared);
    std::array<uint8_t, kCodeEntrySize> blank{};
    codec::EncodeCodeEntry(cleared, blank.data());
    const uint8_t tail[] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0,    0xFF, 0,   0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(blank.data() + 143, tail, sizeof tail), 0);
    EXPECT_EQ(std::count(blank.begin(), blank.begin() + 143, 0), 143);

    TCodeBlock b;
    ClearCodeBlock(b);
    b.Account = "1A2";
    b.Partition = 10;
    b.BlockNumber = 40;
    b.NextBlock = 0x0A0B0C0D;
    b.Entries[9] = e;
    std::array<uint8_t, kCodeBlockSize> block{};
    codec::EncodeCodeBlock(b, block.data());
    const uint8_t header[kCodeBlockHeaderSize] = {3,  '1', 'A',  '2',  0,    0,    0,    0,    0,    0,   0,
                                                  10, 40,  0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(std::memcmp(block.data(), header, sizeof header), 0);
    EXPECT_EQ(std::memcmp(block.data() + kCodeBlockHeaderSize, blank.data(), kCodeEntrySize), 0);
    EXPECT_EQ(std::memcmp(block.data() + kCodeBlockHeaderSize + 9 * kCodeEntrySize, image.data(), kCodeEntrySize), 0);
    EXPECT_EQ(codec::DecodeCodeBlock(block.data()), b);
}

TEST_F(CodeTableTest, BlocksReadClearedOutsideTheFileAndWriteWhereTold) {
    TCodeBlock b;
    EXPECT_FALSE(ReadCodeBlock(0, b)) << "no CODE.DAC yet";
    EXPECT_EQ(b.NextBlock, -1);

    // The first write creates the file at record 0, whatever number it was given.
    TCodeBlock first;
    first.Entries[0] = Code("A");
    int32_t at = 5;
    ASSERT_TRUE(WriteCodeBlock(first, at).ok());
    EXPECT_EQ(at, 0);
    at = -1;
    TCodeBlock second;
    second.Entries[0] = Code("B");
    ASSERT_TRUE(WriteCodeBlock(second, at).ok());
    EXPECT_EQ(at, 1) << "a negative number appends when CODE.FL is empty";

    ASSERT_TRUE(FreeListRelease(kCodeFreeListFile, 0).ok());
    at = -1;
    ASSERT_TRUE(WriteCodeBlock(second, at).ok());
    EXPECT_EQ(at, 0) << "a negative number reuses a released block";
    EXPECT_TRUE(FreeCodeBlocks().empty());

    ASSERT_TRUE(ReadCodeBlock(1, b));
    EXPECT_EQ(b.Entries[0].CodePattern, "B");
    EXPECT_FALSE(ReadCodeBlock(2, b)) << "the record count is past the end";
    EXPECT_EQ(b, TCodeBlock{});
    EXPECT_FALSE(ReadCodeBlock(-1, b));
}

// Within one scope of chain reads a table is read from the file once, and a table saved within it
// is what the next search finds.
TEST_F(CodeTableTest, ChainsReadOnceInAScopeAndSavedTablesSeenAtOnce) {
    auto opening = [](std::string_view pattern) {
        TCodeEntry e = Code(pattern, "opening", kCodeTypeOpening);
        e.Procedure1 = "1";
        return e;
    };
    for (int i = 0; i < 25; ++i)
        (*table_)[i] = i == 22 ? opening("C23") : Code("C" + std::to_string(i + 1));
    const int32_t first = Save();
    ASSERT_GE(first, 0);
    TCodeEntry found;
    ASSERT_TRUE(FindFirstCodeOfType(first, kCodeTypeOpening, found));
    EXPECT_EQ(found.CodePattern, "C23");
    {
        TCodeChainReads reads;
        const uint64_t before = platform::ReadFileCounters().bytesRead;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(FindFirstCodeOfType(first, kCodeTypeOpening, found)) << i;
            EXPECT_EQ(found.CodePattern, "C23");
        }
        EXPECT_EQ(platform::ReadFileCounters().bytesRead - before, 3u * kCodeBlockSize) << "three blocks, once";

        (*table_)[22] = Code("C23");
        (*table_)[4] = opening("C5");
        ASSERT_EQ(Save(), first);
        ASSERT_TRUE(FindFirstCodeOfType(first, kCodeTypeOpening, found));
        EXPECT_EQ(found.CodePattern, "C5") << "the saved table, not the one read before";
    }
}

TEST_F(CodeTableTest, SavePacksTheCodesIntoLinkedBlocksAndReleasesSurplusBlocks) {
    client_->CurrentPartition = 3;
    client_->Partitions[3].Reserved219 = 77;
    for (int i = 0; i < 40; ++i)
        (*table_)[i] = Code("C" + std::to_string(i + 1));
    const int32_t first = Save();
    ASSERT_GE(first, 0);
    EXPECT_EQ(client_->Partitions[3].Reserved219, 0);
    const std::vector<int32_t> fourBlocks(list_.begin(), list_.begin() + 4);
    EXPECT_EQ(list_[4], -1);

    // Drop codes 3 and 14 and everything from 24 on; an entry with only a type is kept: 22 entries
    // are left, in three blocks of 10, 10 and 2.
    (*table_)[2] = Code("");
    (*table_)[13] = Code("");
    for (int i = 23; i < 40; ++i)
        (*table_)[i] = Code("");
    (*table_)[30] = Code("", "", kCodeTypeTestSignal);
    ASSERT_EQ(Save(), first);
    EXPECT_EQ(std::vector<int32_t>(list_.begin(), list_.begin() + 3),
              std::vector<int32_t>(fourBlocks.begin(), fourBlocks.begin() + 3))
        << "blocks are reused in place";
    EXPECT_EQ(list_[3], -1);
    EXPECT_EQ(FreeCodeBlocks(), std::vector<int32_t>{fourBlocks[3]});

    auto loaded = std::make_unique<TCodeTable>();
    TCodeBlockList list;
    Status chain;
    EXPECT_EQ(LoadCodeTable(*loaded, list, first, &chain), 30);
    EXPECT_TRUE(chain.ok());
    EXPECT_EQ(list, list_);
    std::vector<std::string> codes;
    for (const TCodeEntry& e : *loaded)
        if (!IsCodeEntryEmpty(e))
            codes.push_back(e.CodePattern.str());
    std::vector<std::string> expected;
    for (int i = 1; i <= 23; ++i)
        if (i != 3 && i != 14)
            expected.push_back("C" + std::to_string(i));
    expected.push_back("");
    EXPECT_EQ(codes, expected);
    EXPECT_EQ((*loaded)[21].CodeType, kCodeTypeTestSignal);

    // Every block carries the account, the partition, its place and the link to the next.
    for (int place = 1; place <= 3; ++place) {
        TCodeBlock b;
        ASSERT_TRUE(ReadCodeBlock(list_[place - 1], b));
        EXPECT_EQ(b.Account, "1A2");
        EXPECT_EQ(b.Partition, 3);
        EXPECT_EQ(b.BlockNumber, place);
        EXPECT_EQ(b.NextBlock, list_[place]);
        EXPECT_EQ(b.Reserved13, -1);
    }

    // An emptied table releases every block and unlinks the partition.
    ClearCodeEntries(*table_);
    EXPECT_EQ(Save(), -1);
    EXPECT_EQ(FreeCodeBlocks().size(), 4u);
    EXPECT_EQ(LoadCodeTable(*loaded, list, -1), 0);
}

TEST_F(CodeTableTest, AFullTableTakesFortyBlocksAndNewBlocksComeFromTheFreeList) {
    for (int i = 0; i < kCodeTableSize; ++i)
        (*table_)[i] = Code(std::to_string(1000 + i));
    const int32_t first = Save();
    std::set<int32_t> blocks(list_.begin(), list_.begin() + kCodeChainMaxBlocks);
    EXPECT_EQ(blocks.size(), 40u);
    EXPECT_EQ(list_[40], -1);
    auto loaded = std::make_unique<TCodeTable>();
    TCodeBlockList list;
    EXPECT_EQ(LoadCodeTable(*loaded, list, first), kCodeTableSize);
    EXPECT_EQ(*loaded, *table_);

    // 390 codes free the fortieth block; a second partition's new chain takes it before it appends.
    const int32_t fortieth = list_[39];
    (*table_)[0] = Code("");
    (*table_)[1] = Code("");
    (*table_)[5] = Code("");
    (*table_)[7] = Code("");
    (*table_)[8] = Code("");
    (*table_)[11] = Code("");
    (*table_)[12] = Code("");
    (*table_)[13] = Code("");
    (*table_)[14] = Code("");
    (*table_)[15] = Code("");
    EXPECT_EQ(Save(), first);
    EXPECT_EQ(list_[39], -1);
    EXPECT_EQ(FreeCodeBlocks(), std::vector<int32_t>{fortieth});
    client_->CurrentPartition = 1;
    TCodeBlockList other;
    ClearCodeBlockList(other);
    auto small = std::make_unique<TCodeTable>();
    (*small)[0] = Code("X");
    ASSERT_TRUE(SaveCodeTable(*client_, *small, other).ok());
    EXPECT_EQ(other[0], fortieth);
    EXPECT_TRUE(FreeCodeBlocks().empty());
}

// A chain read ahead within a batch is searched as the file holds it, sound or damaged (a loop, a
// link past the end of the file, longer than a chain may be, a first block past the end): the same
// entry, block and place, the same damage told. A sound chain's blocks are read once, ahead.
TEST_F(CodeTableTest, ChainsReadAheadAreSearchedAsTheFileHoldsThem) {
    WriteBlockAt(0, -1, "S0");
    WriteBlockAt(1, 2, "T1");
    WriteBlockAt(2, 3, "T2");
    WriteBlockAt(3, -1, "T3");
    WriteBlockAt(4, 5, "P4");
    WriteBlockAt(5, 4, "P5");
    WriteBlockAt(6, 99, "E6");
    for (int32_t n = 7; n < 52; ++n)
        WriteBlockAt(n, n + 1 < 52 ? n + 1 : -1, "L" + std::to_string(n));
    const struct Chain {
        const char* name;
        int32_t first;
        bool sound;
    } chains[] = {{"one block", 0, true}, {"three blocks", 1, true},
                  {"a loop", 4, false},   {"a link past the end", 6, false},
                  {"too long", 7, false}, {"a first block past the end", 999, false}};
    const std::vector<std::string> codes = {"S0", "T3", "P5", "E6", "L46", "L47", "zz9"};
    TClientRecord client;
    ClearClient(client);
    client.Account = "1A2";
    for (size_t p = 0; p < std::size(chains); ++p)
        client.Partitions[p].FirstCodeBlock = chains[p].first;
    TCodeInterpretHooks hooks;
    const auto search = [&](size_t partition, const std::string& code) {
        TClientRecord searched = client;
        searched.CurrentPartition = static_cast<uint8_t>(partition);
        int32_t recno = 0;
        TCodeSearchResult r;
        (void)SearchCodeTable(searched, recno, code, r, hooks);
        return std::to_string(r.found) + " " + r.entry.CodePattern.str() + " " + r.entry.CodeDescription.str() + " " +
               std::to_string(r.block) + " " + std::to_string(r.index) + " " + r.problem.ToString();
    };
    std::vector<std::string> fromFile;
    for (size_t p = 0; p < std::size(chains); ++p)
        for (const std::string& code : codes)
            fromFile.push_back(search(p, code));

    TFileBatch batch;
    TCodeChainReads reads;
    std::vector<int32_t> sound, damaged;
    for (const Chain& chain : chains)
        (chain.sound ? sound : damaged).push_back(chain.first);
    const uint64_t ahead = platform::ReadFileCounters().bytesRead;
    ReadCodeChainsAhead(sound);
    EXPECT_EQ(platform::ReadFileCounters().bytesRead - ahead, 4u * kCodeBlockSize) << "each block read once";
    ReadCodeChainsAhead(damaged);
    auto expected = fromFile.begin();
    for (size_t p = 0; p < std::size(chains); ++p) {
        SCOPED_TRACE(chains[p].name);
        for (const std::string& code : codes)
            EXPECT_EQ(search(p, code), *expected++) << code;
    }
}

TEST_F(CodeTableTest, DamagedChainsEndWithCorruption) {
    // 0 -> 1 -> 2 -> 0: a loop.
    WriteBlockAt(0, 1, "A");
    WriteBlockAt(1, 2, "B");
    WriteBlockAt(2, 0, "C");
    auto loaded = std::make_unique<TCodeTable>();
    TCodeBlockList list;
    Status chain;
    EXPECT_EQ(LoadCodeTable(*loaded, list, 0, &chain), 30);
    EXPECT_TRUE(chain.IsCorruption()) << chain.ToString();
    EXPECT_EQ((*loaded)[20].CodePattern, "C");
    EXPECT_EQ(list[3], -1);

    // 45 blocks linked in a line: cut at 40.
    for (int32_t n = 0; n < 45; ++n)
        WriteBlockAt(n, n + 1 < 45 ? n + 1 : -1, "L" + std::to_string(n));
    EXPECT_EQ(LoadCodeTable(*loaded, list, 0, &chain), kCodeTableSize);
    EXPECT_TRUE(chain.IsCorruption());
    EXPECT_EQ(list[kCodeChainMaxBlocks], -1);

    // Deleting the account's tables still ends, releasing what it met.
    client_->Partitions[0].FirstCodeBlock = 0;
    client_->Partitions[5].FirstCodeBlock = 44;
    Status s = DeleteCodeTables(*client_);
    EXPECT_TRUE(s.IsCorruption());
    EXPECT_EQ(FreeCodeBlocks().size(), 41u);
    for (const TPartitionBlock& p : client_->Partitions)
        EXPECT_EQ(p.FirstCodeBlock, -1);
}

TEST_F(CodeTableTest, RenameAndRenumberRewriteTheWholeChain) {
    for (int i = 0; i < 15; ++i)
        (*table_)[i] = Code("R" + std::to_string(i));
    client_->CurrentPartition = 2;
    Save();
    client_->Account = "77";
    ASSERT_TRUE(RenameCodeTablesAccount(*client_).ok());
    client_->Partitions[4].FirstCodeBlock = client_->Partitions[2].FirstCodeBlock;
    client_->CurrentPartition = 4;
    ASSERT_TRUE(RenumberCodeTableArea(*client_).ok());
    for (int k = 0; k < 2; ++k) {
        TCodeBlock b;
        ASSERT_TRUE(ReadCodeBlock(list_[k], b));
        EXPECT_EQ(b.Account, "77");
        EXPECT_EQ(b.Partition, 4);
        EXPECT_EQ(b.Entries[0].CodePattern, "R" + std::to_string(k * 10));
    }
}

TEST(CodePattern, Grammar) {
    struct Case {
        const char* pattern;
        const char* code;
        bool match;
    } cases[] = {
        // exact codes
        {"E130", "E130", true},
        {"E130", "e130", false},
        {"E130", "E1300", false},
        {"0130", "130", true},   // leading zeros removed from the value
        {"130", "000130", true}, // and from the code
        {"0", "000", true},      // one character stays
        {" E 130 ", "E130", true},
        // lists: a, b gives a, b, b; the fourth value on is part of the third
        {"100,200", "0100", true},
        {"100,200", "200", true},
        {"100,200", "300", false},
        {"1,2,3", "3", true},
        {"1,2,3,4", "4", false},
        {"1,2,3,4", "3,4", true},
        // ranges in byte order, bounded by the lengths of low and high
        {"130..139", "130", true},
        {"130..139", "135", true},
        {"130..139", "139", true},
        {"130..139", "140", false},
        {"130..139", "1300", false},
        {"130..139", "13", false},
        {"1..20", "5", false},
        {"1..20", "15", true},
        {"1..20", "1", true},
        {"E100..E199", "E150", true},
        {"E100..E199", "E1A0", false},
        {"0130..0139", "135", true},
        {"A0..ZZ", "B9", true},
        // range and list together, either side of ":"
        {"130..139:150", "150", true},
        {"150:130..139", "135", true},
        {"150:130..139", "150", true},
        {"150:130..139", "160", false},
        {"150:160", "160", false}, // no ".." on either side: only the first part is listed
        // the seven-character prefix rule
        {"E13", "E130001", true},
        {"E13", "E13000", false},
        {"E13", "E1300011", false},
        {"R", "R123456", true},
        {"130..139", "1301234", false}, // ranges have no prefix rule
        {"X,E13", "E130001", true},
        // empty values
        {"", "", true},
        {"5,", "", true},
        {"5", "", false},
        {"", "1234567", false}, // an empty value is never a prefix
        {"..", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchCodePattern(c.pattern, c.code), c.match)
            << "pattern '" << c.pattern << "' code '" << c.code << "'";
}

} // namespace
} // namespace korv
