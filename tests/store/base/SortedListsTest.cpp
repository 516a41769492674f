// Sorted account lists and free-record lists on a fresh data folder.
#include "store/base/SortedLists.h"
#include "store/base/FreeLists.h"
#include "store/base/SortedListMerge.h"
#include "store/base/TextHelpers.h"

#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace korv {
namespace {

// Tests set up list files as raw bytes under the KORV folder of the test's data root, call the
// list functions with backslash paths, then compare the returned values or the file's bytes.
// Record, Records and FreeListBytes build those bytes independently of the insert and release
// code, so a mistake there can't hide itself. Sorted lists are checked for order, search, walking
// and editing; free lists for taking and releasing record numbers. Two cases go through the
// korvstore program instead of direct calls, one of them to have separate processes edit the same
// list.
constexpr char kList[] = "\\KORV\\CLIENT.MDP";

// A list record as the file holds it.
std::string Record(std::string_view key) {
    // Starting from all zero bytes matters: the tests compare whole files, so the bytes past a
    // short key must have a known value.
    std::string r(kListRecordSize, '\0');
    codec::PutListKey(reinterpret_cast<uint8_t*>(r.data()), key);
    return r;
}

// Keys are joined in the order given and not sorted, so a caller that wants a valid list must pass
// them in length-first order.
std::string Records(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys)
        out += Record(k);
    return out;
}

// Keys "1".."n" in decimal: ascending in length-first order.
std::vector<std::string> Numbers(int n) {
    // Length-first order makes "9" come before "10", so the counting order is also the list order
    // and key "k" sits at position k - 1.
    std::vector<std::string> keys;
    for (int i = 1; i <= n; ++i)
        keys.push_back(std::to_string(i));
    return keys;
}

// Each slot becomes one fixed-size record holding a 32-bit number; -1 marks a hole, a record whose
// number has been taken.
std::string FreeListBytes(const std::vector<int32_t>& slots) {
    std::string out(slots.size() * kFreeListRecordSize, '\0');
    for (size_t i = 0; i < slots.size(); ++i)
        codec::PutI32(reinterpret_cast<uint8_t*>(out.data()) + i * kFreeListRecordSize, slots[i]);
    return out;
}

// Both helpers read the file again on each call, so they show what an operation left on disk. A
// failed read is reported as a test failure, but the call still returns whatever was filled in.
class SortedListsTest : public test::TempDataRoot {
protected:
    std::vector<std::string> Keys(const char* list = kList) {
        std::vector<std::string> keys;
        EXPECT_TRUE(ReadSortedList(list, &keys));
        return keys;
    }
    std::vector<int32_t> Slots(const char* list) {
        std::vector<int32_t> slots;
        EXPECT_TRUE(ReadFreeList(list, &slots));
        return slots;
    }
};

TEST_F(SortedListsTest, InsertKeepsLengthFirstOrderInElevenByteRecords) {
    // The keys go in out of order and the list file doesn't exist yet, so the first insert also
    // has to create it.
    for (const char* k : {"A", "10", "9"})
        ASSERT_TRUE(SortedListInsert(kList, k).ok()) << k;
    std::string expected;
    // The literal is split because a hex escape takes all hex digits that follow: "\x019" would be
    // read as one escape, not as a length byte and a '9'. The length byte, one key byte and nine
    // zeros make 11 bytes.
    expected += std::string("\x01"
                            "9",
                            2) +
                std::string(9, '\0');
    expected += std::string("\x01"
                            "A",
                            2) +
                std::string(9, '\0');
    expected += std::string("\x02"
                            "10",
                            3) +
                std::string(8, '\0');
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), expected);

    // An equal key is not inserted again; a key longer than 10 bytes is cut.
    ASSERT_TRUE(SortedListInsert(kList, "A").ok());
    // The key has 12 characters and the list keeps the first 10, "123456789A". Being the longest
    // key, it lands last.
    ASSERT_TRUE(SortedListInsert(kList, "123456789ABC").ok());
    EXPECT_EQ(Keys(), (std::vector<std::string>{"9", "A", "10", "123456789A"}));
}

TEST_F(SortedListsTest, InsertInAnyOrderGivesTheSameList) {
    const std::vector<std::vector<std::string>> orders = {
        {"FF", "100", "0F", "10", "9", "A"},
        {"A", "9", "10", "0F", "100", "FF"},
        {"100", "A", "FF", "9", "0F", "10"},
    };
    // The file is removed before each order, so that every pass builds its list from nothing.
    for (const auto& order : orders) {
        std::filesystem::remove(root_ + "/KORV/CLIENT.MDP");
        for (const auto& k : order)
            ASSERT_TRUE(SortedListInsert(kList, k).ok());
        // Leading zeros count towards the length: "0F" goes after "A" because it has two
        // characters, and before "10" because '0' is below '1'.
        EXPECT_EQ(Keys(), (std::vector<std::string>{"9", "A", "0F", "10", "FF", "100"})) << order[0];
    }
}

TEST_F(SortedListsTest, EditsLeaveOtherRecordsByteForByte) {
    // Bytes past a key's length are not ours to clean: an edit writes them back as they were.
    std::string odd = Record("5");
    // Key "5" uses only bytes 0 and 1 of its record, so byte 5 is padding. The mark shows whether
    // an edit moves the record as it stands or builds it anew from its key.
    odd[5] = 'x';
    WriteDataFile("CLIENT.MDP", Record("1") + odd + Record("7"));
    ASSERT_TRUE(SortedListInsert(kList, "3").ok());
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Record("1") + Record("3") + odd + Record("7"));
    ASSERT_TRUE(SortedListDelete(kList, "1").ok());
    EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Record("3") + odd + Record("7"));
}

// Many keys at once give the bytes of the same keys inserted one at a time: before, after and between
// the listed ones, some listed already, into an empty list; records before the first new key's place
// and after it (odd bytes past their length) are kept as they were.
TEST_F(SortedListsTest, InsertManyGivesTheBytesOfOneAtATime) {
    std::string odd = Record("50");
    // For the two-character key "50" bytes 0 to 2 are in use, so byte 7 lies in the padding.
    odd[7] = 'x';
    const std::string listed = Record("10") + Record("20") + Record("30") + Record("40") + odd + Record("60");
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> keys;
    };
    // The new keys are deliberately unsorted, since the caller of SortedListInsertMany needn't
    // sort them. "05" belongs between "9" and "10", and "1000" after all two-character keys.
    for (const Case& c : std::vector<Case>{
             {"into an empty list", "", {"7", "100", "3", "44"}},
             {"all after the listed ones", listed, {"70", "99", "100", "65"}},
             {"all before them", listed, {"1", "9", "05"}},
             {"between them, some listed", listed, {"45", "20", "55", "50", "11", "61", "1000"}},
             {"all listed", listed, {"60", "10", "50"}},
         }) {
        SCOPED_TRACE(c.what);
        WriteDataFile("CLIENT.MDP", c.list);
        for (const std::string& k : c.keys)
            ASSERT_TRUE(SortedListInsert(kList, k).ok());
        const std::string oneAtATime = ReadDataFile("CLIENT.MDP");
        // The starting list is put back, so that both ways of inserting work from the same bytes.
        WriteDataFile("CLIENT.MDP", c.list);
        ASSERT_TRUE(SortedListInsertMany(kList, c.keys).ok());
        EXPECT_EQ(ReadDataFile("CLIENT.MDP"), oneAtATime);
    }
}

TEST_F(SortedListsTest, DeleteAtBlockEdgesShortensByOneRecord) {
    const auto all = Numbers(101);
    // Blocks hold 50 records, so 101 keys fill two blocks and put one key in a third. The
    // positions are the first record of the list, the last of block 0, the first of block 1 and
    // the lone record of block 2.
    for (int pos : {0, 49, 50, 100}) {
        WriteDataFile("CLIENT.MDP", Records(all));
        ASSERT_TRUE(SortedListDelete(kList, all[static_cast<size_t>(pos)]).ok());
        auto expected = all;
        expected.erase(expected.begin() + pos);
        EXPECT_EQ(ReadDataFile("CLIENT.MDP"), Records(expected)) << "position " << pos;
    }
    // An absent key changes nothing; a missing list is not created.
    ASSERT_TRUE(SortedListDelete(kList, "500").ok());
    // The last pass of the loop removed "101", which leaves 100 keys; deleting the absent "500"
    // must keep them all.
    EXPECT_EQ(Keys().size(), 100u);
    ASSERT_TRUE(SortedListDelete("\\KORV\\NONE.GRP", "1").ok());
    EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/NONE.GRP"));
    // The last key leaves an empty list.
    WriteDataFile("ONE.GRP", Record("7"));
    ASSERT_TRUE(SortedListDelete("\\KORV\\ONE.GRP", "7").ok());
    EXPECT_EQ(ReadDataFile("ONE.GRP"), "");
}

TEST_F(SortedListsTest, FindGivesThePositionOrTheKeyBelow) {
    // On a miss, position is the index of the last key below the searched one, or -1 if there is
    // none. With keys 1 to 3, "4" gives 2 and "0" gives -1.
    struct Case {
        int size;
        std::string key;
        bool found;
        int32_t position;
    };
    const Case cases[] = {
        {1, "1", true, 0},       {1, "0", false, -1},   {1, "2", false, 0},    {2, "1", true, 0},
        {2, "2", true, 1},       {2, "0", false, -1},   {2, "3", false, 1},    {3, "1", true, 0},
        {3, "3", true, 2},       {3, "0", false, -1},   {3, "4", false, 2},    {101, "1", true, 0},
        {101, "101", true, 100}, {101, "50", true, 49}, {101, "0", false, -1}, {101, "102", false, 100},
        {0, "1", false, -1},
    };
    for (const auto& c : cases) {
        WriteDataFile("CLIENT.MDP", Records(Numbers(c.size)));
        // 99 is a value no case expects, so an output left unset would show. Even the empty list
        // must set both, to -1 and 0.
        int32_t position = 99, count = 99;
        EXPECT_EQ(SortedListFind(kList, c.key, &position, &count), c.found) << c.size << " " << c.key;
        EXPECT_EQ(position, c.position) << c.size << " " << c.key;
        EXPECT_EQ(count, c.size);
    }
    // Between two keys: the key below.
    WriteDataFile("CLIENT.MDP", Records({"2", "4", "6", "8"}));
    int32_t position = 0, count = 0;
    EXPECT_FALSE(SortedListFind(kList, "5", &position, &count));
    // "5" falls between "4" at index 1 and "6" at index 2; the lower neighbour is reported.
    EXPECT_EQ(position, 1);
    // A missing list: false, nothing changed.
    position = 7, count = 7;
    EXPECT_FALSE(SortedListFind("\\KORV\\NONE.MDP", "1", &position, &count));
    EXPECT_EQ(position, 7);
    EXPECT_EQ(count, 7);
}

TEST_F(SortedListsTest, FindNextGivesTheFirstKeyAtOrAbove) {
    WriteDataFile("PERIOD.INX", Records({"200601", "200603", "200605"}));
    // Unlike SortedListFind, a miss here gives the position of the next higher key: "200604" gives
    // 2, where "200605" stands. The key text is not replaced by the one found, so a caller has to
    // read the record to learn it. Above all keys, the position equals the count, 3, and only then
    // is the key cleared.
    struct Case {
        std::string key;
        int32_t position;
        std::string keyAfter;
    };
    const Case cases[] = {
        {"200603", 1, "200603"}, // found
        {"200604", 2, "200604"}, // between: the next one, the name left as it was
        {"200512", 0, "200512"}, // below every key: the first one, not the second
        {"200612", 3, ""},       // above every key: nothing
    };
    for (const auto& c : cases) {
        int32_t position = 42;
        std::string key = c.key;
        SortedListFindNext("\\KORV\\PERIOD.INX", &position, &key);
        EXPECT_EQ(position, c.position) << c.key;
        EXPECT_EQ(key, c.keyAfter) << c.key;
    }
}

TEST_F(SortedListsTest, WalksForwardBackwardAndByBlocks) {
    WriteDataFile("CLIENT.MDP", Records(Numbers(101)));
    int32_t position = -1;
    std::string key;
    std::vector<std::string> seen;
    // An empty key is the end signal, and position must start at -1 so that the first step lands
    // on record 0. Running off the end leaves position on the last record, 100, not past it.
    for (SortedListReadNext(kList, &position, &key); !key.empty(); SortedListReadNext(kList, &position, &key))
        seen.push_back(key);
    EXPECT_EQ(seen, Numbers(101));
    EXPECT_EQ(position, 100);

    seen.clear();
    // This walk goes on from position 100, so its first step gives record 99, key "100". That is
    // why 100 keys are seen and not 101.
    for (SortedListReadPrevious(kList, &position, &key); !key.empty(); SortedListReadPrevious(kList, &position, &key))
        seen.push_back(key);
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(seen.front(), "100");
    EXPECT_EQ(seen.back(), "1");
    EXPECT_EQ(position, 0);

    ASSERT_TRUE(SortedListReadLast(kList, &key, &position));
    EXPECT_EQ(key, "101");
    EXPECT_EQ(position, 100);

    std::vector<std::string> block;
    ASSERT_TRUE(SortedListReadBlock(kList, &block, 0));
    EXPECT_EQ(block.size(), 50u);
    EXPECT_EQ(block.front(), "1");
    ASSERT_TRUE(SortedListReadBlock(kList, &block, 2));
    // Block 2 begins at record 100 and holds the single key left over after two blocks of 50.
    // Block numbers outside 0 to 2 return false.
    EXPECT_EQ(block, std::vector<std::string>{"101"});
    EXPECT_FALSE(SortedListReadBlock(kList, &block, 3));
    EXPECT_FALSE(SortedListReadBlock(kList, &block, -1));

    // An empty list has no last key.
    WriteDataFile("EMPTY.MDP", "");
    EXPECT_FALSE(SortedListReadLast("\\KORV\\EMPTY.MDP", &key, &position));
    EXPECT_EQ(key, "");
    EXPECT_EQ(position, -1);
}

TEST_F(SortedListsTest, ListsPastSixteenBitPositionsWork) {
    // 40,000 keys: positions above 32,767 must be found, walked and edited.
    std::vector<std::string> keys;
    // All keys come out with five hex digits, 10000 to 2387E, so their numeric order is also the
    // length-first order. Steps of two leave a free odd number between neighbours for the insert
    // below.
    for (int i = 0; i < 40000; ++i)
        keys.push_back(FormatHexNumber(static_cast<uint64_t>(i) * 2 + 0x10000));
    WriteDataFile("CLIENT.MDP", Records(keys));
    int32_t position = 0, count = 0;
    ASSERT_TRUE(SortedListFind(kList, keys[39999], &position, &count));
    EXPECT_EQ(position, 39999);
    EXPECT_EQ(count, 40000);
    ASSERT_TRUE(SortedListFind(kList, keys[35000], &position, &count));
    EXPECT_EQ(position, 35000);
    // This is one above keys[35000] and one below keys[35001], so it must take position 35001 and
    // push the later records up by one.
    std::string between = FormatHexNumber(0x10000 + 2 * 35000 + 1);
    ASSERT_TRUE(SortedListInsert(kList, between).ok());
    ASSERT_TRUE(SortedListFind(kList, between, &position, &count));
    EXPECT_EQ(position, 35001);
    EXPECT_EQ(count, 40001);
}

TEST_F(SortedListsTest, TwoProcessesInsertingTogetherLoseNothing) {
    std::vector<std::string> a, b;
    for (int i = 0; i < 500; ++i) {
        // Together the two sets cover 0 to 999 with no key in common. Opposite directions make the
        // processes insert at different places of the list while each moves the other's records.
        a.push_back(FormatHexNumber(static_cast<uint64_t>(2 * (499 - i) + 1))); // odd, descending
        b.push_back(FormatHexNumber(static_cast<uint64_t>(2 * i)));             // even, ascending
    }
    // Each thread only starts a korvstore process and waits for it, so the edits meet between
    // processes. The result is written through the pointer and may be read only after the join.
    auto run = [&](std::vector<std::string> keys, test::RunResult* out) {
        std::vector<std::string> args{"--data-root", root_, "list", "insert", "KORV/CLIENT.MDP"};
        args.insert(args.end(), keys.begin(), keys.end());
        *out = test::RunProgram(test::ToolPath("korvstore"), args);
    };
    test::RunResult ra, rb;
    std::thread ta(run, a, &ra), tb(run, b, &rb);
    ta.join();
    tb.join();
    ASSERT_EQ(ra.exitCode, 0) << ra.err;
    ASSERT_EQ(rb.exitCode, 0) << rb.err;

    auto keys = Keys();
    ASSERT_EQ(keys.size(), 1000u);
    // An update lost to the other process would shorten the list or shift the keys after it, so
    // each position is compared with its number.
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], FormatHexNumber(i)) << i;
    EXPECT_EQ(ReadDataFile("CLIENT.MDP").size(), 11000u);
}

TEST_F(SortedListsTest, DriverInsertsDumpsFindsAndDeletes) {
    // Every call is a new process with the data root put before the given arguments, so each step
    // sees only what the one before left on disk.
    auto korvstore = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-root", root_});
        return test::RunProgram(test::ToolPath("korvstore"), args);
    };
    auto r = korvstore({"list", "insert", "KORV/CLIENT.MDP", "A", "10", "9"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = korvstore({"list", "dump", "KORV/CLIENT.MDP"});
    EXPECT_EQ(r.out, "9\nA\n10\n");
    // Three records of 11 bytes each.
    EXPECT_EQ(std::filesystem::file_size(root_ + "/KORV/CLIENT.MDP"), 33u);

    r = korvstore({"list", "find", "KORV/CLIENT.MDP", "A", "--json"});
    EXPECT_EQ(r.out, "{\"found\":true,\"position\":1,\"count\":3}\n");
    r = korvstore({"list", "delete", "KORV/CLIENT.MDP", "A"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = korvstore({"list", "dump", "KORV/CLIENT.MDP", "--json"});
    EXPECT_EQ(r.out, "[\"9\",\"10\"]\n");

    // Names stay inside the data folder; over-long keys and missing lists are refused.
    EXPECT_EQ(korvstore({"list", "insert", "../OUT.MDP", "1"}).exitCode, 1);
    EXPECT_EQ(korvstore({"list", "insert", "KORV/../../OUT.MDP", "1"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/OUT.MDP"));
    // The program refuses this 11-character key, whereas SortedListInsert called directly cuts a
    // long key to 10 characters.
    EXPECT_EQ(korvstore({"list", "insert", "KORV/CLIENT.MDP", "123456789AB"}).exitCode, 1);
    EXPECT_EQ(korvstore({"list", "dump", "KORV/NONE.MDP"}).exitCode, 1);
    // A list command the program doesn't know exits with 2; the refused requests above exit with
    // 1.
    EXPECT_EQ(korvstore({"list", "sort", "KORV/CLIENT.MDP"}).exitCode, 2);
}

TEST_F(SortedListsTest, SplitArmedAccount) {
    // The last two characters are read as a hex index from 0 to 255 and the rest, without leading
    // zeros, is the prefix: "0001234" gives "12" and 0x34. When nothing is left for the prefix it
    // becomes "0", as for "12" or "007".
    struct Case {
        const char* account;
        const char* prefix;
        int index;
    };
    const Case cases[] = {
        {"1234", "12", 0x34}, {"0001234", "12", 0x34}, {"ABCFF", "ABC", 255}, {"100", "1", 0},
        {"12", "0", 0x12},    {"FF", "0", 255},        {"007", "0", 7},       {"0", "0", 0},
    };
    for (const auto& c : cases) {
        std::string prefix;
        int index = -9;
        SplitArmedAccount(c.account, &prefix, &index);
        EXPECT_EQ(prefix, c.prefix) << c.account;
        EXPECT_EQ(index, c.index) << c.account;
    }
}

// --- Free-record lists ---

TEST_F(SortedListsTest, FreeListTakesTheFirstNumberAndReleasesIntoTheFirstHole) {
    constexpr char kFree[] = "\\KORV\\CEDCTR.FL";
    WriteDataFile("CEDCTR.FL", FreeListBytes({-1, 7, 3}));
    // The hole in front is skipped. A take overwrites the number with -1 in place and never moves
    // the other records.
    EXPECT_EQ(FreeListTake(kFree), 7);
    EXPECT_EQ(ReadDataFile("CEDCTR.FL"), FreeListBytes({-1, -1, 3}));
    ASSERT_TRUE(FreeListRelease(kFree, 7).ok());
    // The 7 returns to index 0, the first hole, and not to index 1 where it was taken from.
    EXPECT_EQ(Slots(kFree), (std::vector<int32_t>{7, -1, 3}));
    // Already listed: unchanged. No hole left: appended.
    ASSERT_TRUE(FreeListRelease(kFree, 3).ok());
    ASSERT_TRUE(FreeListRelease(kFree, 9).ok());
    ASSERT_TRUE(FreeListRelease(kFree, 12).ok());
    // 3 was listed already and is not added twice, 9 fills the hole at index 1, and 12 finds no
    // hole and lengthens the file.
    EXPECT_EQ(Slots(kFree), (std::vector<int32_t>{7, 9, 3, 12}));
    EXPECT_EQ(FreeListTake(kFree), 7);
    EXPECT_EQ(FreeListTake(kFree), 9);
    EXPECT_EQ(FreeListTake(kFree), 3);
    EXPECT_EQ(FreeListTake(kFree), 12);
    EXPECT_EQ(FreeListTake(kFree), -1);
    // Taking all numbers leaves four holes: the file keeps its length, and later releases can fill
    // them again.
    EXPECT_EQ(Slots(kFree), (std::vector<int32_t>{-1, -1, -1, -1}));
}

TEST_F(SortedListsTest, FreeListMissingFile) {
    // Taking from a missing list gives none and creates nothing; releasing creates it.
    EXPECT_EQ(FreeListTake("\\KORV\\CONOT_FL.DAT"), -1);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/CONOT_FL.DAT"));
    ASSERT_TRUE(FreeListRelease("\\KORV\\CONOT_FL.DAT", 0).ok());
    // 0 is an ordinary record number, so only a negative result from FreeListTake means that none
    // was free.
    EXPECT_EQ(ReadDataFile("CONOT_FL.DAT"), FreeListBytes({0}));
}

// A list grown to a size no list has (here a 4 GiB sparse file) is refused before it is read whole,
// and told with its path; a missing list stays a missing one.
TEST_F(SortedListsTest, HugeListsAreRefusedBeforeTheyAreRead) {
    WriteDataFile("CLIENT.MDP", Records({"1", "2", "3"}));
    WriteDataFile("USER.FL", FreeListBytes({4, 5}));
    // Growing the file keeps the real records at its start, so a refusal comes from the size and
    // not from unreadable keys.
    for (const char* name : {"CLIENT.MDP", "USER.FL"})
        std::filesystem::resize_file(root_ + "/KORV/" + name, uintmax_t{1} << 32);
    std::vector<std::string> keys;
    EXPECT_FALSE(ReadSortedList(kList, &keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_FALSE(SortedListInsert(kList, "4").ok());
    EXPECT_FALSE(SortedListDelete(kList, "1").ok());
    int32_t position = 7, count = 9;
    EXPECT_FALSE(SortedListFind(kList, "1", &position, &count));
    // A refused search leaves the caller's position alone, as it does for a missing list.
    EXPECT_EQ(position, 7);
    std::string key = "x";
    SortedListReadNext(kList, &position, &key);
    // The walk reports the refusal as it reports the end of a list, with an empty key, so a loop
    // over the list stops.
    EXPECT_EQ(key, "");
    std::vector<int32_t> slots;
    EXPECT_FALSE(ReadFreeList("\\KORV\\USER.FL", &slots));
    EXPECT_EQ(FreeListTake("\\KORV\\USER.FL"), -1);
    EXPECT_FALSE(FreeListRelease("\\KORV\\USER.FL", 9).ok());
    for (const char* name : {"CLIENT.MDP", "USER.FL"}) {
        EXPECT_EQ(std::filesystem::file_size(root_ + "/KORV/" + name), uintmax_t{1} << 32) << "left as it was";
        const auto texts = notices_.Texts();
        // The full path is searched for in the collected notices, since the return values alone
        // don't tell which file was refused.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.find(std::string("/KORV/") + name) != std::string::npos;
        })) << name;
    }
}

TEST_F(SortedListsTest, ConcurrentTakesNeverHandOutANumberTwice) {
    constexpr char kFree[] = "\\KORV\\USER.FL";
    std::vector<int32_t> listed;
    for (int32_t i = 0; i < 200; ++i)
        listed.push_back(i);
    WriteDataFile("USER.FL", FreeListBytes(listed));
    std::vector<int32_t> got[4];
    std::vector<std::thread> workers;
    for (auto& g : got)
        workers.emplace_back([&g, kFree] {
            // Four workers make 240 takes for 200 numbers, so the list runs dry while they still
            // compete and 40 takes must return -1. Each worker fills its own vector, which needs
            // no lock.
            for (int i = 0; i < 60; ++i)
                g.push_back(FreeListTake(kFree));
        });
    for (auto& w : workers)
        w.join();
    std::vector<int32_t> all;
    for (const auto& g : got)
        for (int32_t v : g)
            if (v >= 0)
                all.push_back(v);
    std::sort(all.begin(), all.end());
    // After sorting, equality with 0 to 199 rules out both a number handed out twice and one that
    // was lost.
    EXPECT_EQ(all, listed);
    EXPECT_EQ(Slots(kFree), std::vector<int32_t>(200, -1));
}

} // namespace
} // namespace korv
