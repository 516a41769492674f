// Armed states: the shared .OCC blocks, ARMED.INX and the armed and disarmed lists.
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/ChildProgram.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Clock.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

// The fourth field is the day of the week: 1 May 2006 was a Monday, and the fixed clock's 3 May a
// Wednesday, 3.
constexpr TDateRec kMay1{2006, 5, 1, 1};
constexpr TTimeRec kClosingTime{10, 20, 8, 0};
constexpr TTimeRec kOpeningTime{17, 45, 30, 0};

// States are stored as signed 32-bit values, where the sign tells the state: the packed time
// itself for armed, its negative for disarmed, and 0 for never set. Expected disarmed values are
// written as -Packed(...) for that reason.
int32_t Packed(const TDateRec& d, const TTimeRec& t) {
    return static_cast<int32_t>(PackDateTime(d, t));
}

class ArmedStateTest : public test::TempDataRoot {
protected:
    // The base class runs first because it prepares the data root. The computer name and the
    // language texts belong to the whole process, so TearDown puts both back before the root goes
    // away; otherwise they would leak into the next test.
    void SetUp() override {
        TempDataRoot::SetUp();
        platform::SetComputerName("STATION1");
        // The listing prints this instant under its title, so the expected RARMED.TMP texts depend
        // on it.
        clock_.Set(platform::LocalDateTime{2006, 5, 3, 9, 15, 0, 0, 3});
        LoadLangueAng();
    }
    void TearDown() override {
        InstallLangue(std::make_shared<TLangueTable>());
        platform::SetComputerName(std::nullopt);
        TempDataRoot::TearDown();
    }

    // With namedPartition left at -1 no partition gets a name, and the listings fall back to
    // "Partition N". A failed ASSERT here leaves this helper but not the test that called it.
    void AddClient(std::string_view account, std::string_view name, int namedPartition = -1,
                   std::string_view partitionName = {}) {
        TClientRecord r;
        r.Account = account;
        r.ClientName = name;
        if (namedPartition >= 0)
            r.Partitions[static_cast<size_t>(namedPartition)].PartitionName = partitionName;
        ASSERT_GE(test::SaveClientNumber(r), 0);
    }
    // Returns the keys in file order, so comparing against a literal vector checks the sorting as
    // well as the contents.
    std::vector<std::string> Index() {
        std::vector<std::string> keys;
        ReadSortedList(kArmedIndexFile, &keys);
        return keys;
    }
    bool OccExists(const std::string& prefix) { return fs::exists(platform::DataPath(ArmedStateFileName(prefix))); }
    // Passes the child program the same date and time as the fixture's clock, so values stamped by
    // a verb can be compared with literals here.
    test::RunResult Korvstore(std::vector<std::string> args, const std::string& computer = "STATION1") {
        return TempDataRoot::Korvstore(args, test::KorvstoreRun::As(computer, "2006-05-03T09:15:00"));
    }
};

TEST(ArmedStateCodec, SlotAndPartitionOffsets) {
    TArmedStateBlock block;
    block.SetValue(0x34, 3, 0x11223344);
    block.SetValue(255, 10, -2);
    // The buffer starts as 0xEE so that a byte the encoder fails to write cannot pass for a zero
    // in the count below.
    std::vector<uint8_t> bytes(kArmedStateBlockSize, 0xEE);
    codec::PutArmedStateBlock(bytes.data(), block);
    // Each slot holds 11 partitions of 4 bytes, 44 in all. Slot 0x34 is 52, so partition 3 starts
    // at 52 * 44 + 12 = 2300, low byte first.
    const size_t at = 0x34 * 44 + 3 * 4;
    EXPECT_EQ(bytes[at], 0x44);
    EXPECT_EQ(bytes[at + 1], 0x33);
    EXPECT_EQ(bytes[at + 2], 0x22);
    EXPECT_EQ(bytes[at + 3], 0x11);
    // The last int32 of the block is partition 10 of slot 255.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    // Each of the two values has four nonzero bytes, 44 33 22 11 and FE FF FF FF, so exactly 8
    // bytes of the block are not zero.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), kArmedStateBlockSize - 8);
    TArmedStateBlock back = codec::GetArmedStateBlock(bytes.data());
    EXPECT_EQ(back.Value(0x34, 3), 0x11223344);
    EXPECT_EQ(back.Value(255, 10), -2);
    EXPECT_EQ(back.Slot(0x34)[3], 0x11223344);
    EXPECT_FALSE(back.AllZero());
}

// Leading zeros are dropped and letters raised; the last two characters then give the slot in
// hexadecimal and the rest the prefix, or "0" when nothing is left. "0012AF" becomes "12AF":
// prefix 12, slot 175. Accounts can share a slot: "FF" and "1G" both land in slot 255 of prefix 0.
TEST(ArmedStateNames, PrefixAndSlot) {
    struct Case {
        const char* account;
        bool usable;
        const char* prefix;
        int slot;
    };
    const Case cases[] = {
        {"1234", true, "12", 0x34},     {"7", true, "0", 7},           {"0012AF", true, "12", 0xAF},
        {"abc12", true, "ABC", 0x12},   {"FF", true, "0", 255},        {"1G", true, "0", 255}, // not hexadecimal: 255
        {"12G4", true, "12", 255},      {"XY123", false, "XY1", 0x23}, {"../1234", false, "../12", 0x34},
        {"INDEX00", false, "INDEX", 0},
    };
    for (const auto& c : cases) {
        std::string prefix;
        int slot = -1;
        // The prefix and slot are filled in even when the location is refused, so they are checked
        // for unusable accounts too. A caller must go by the returned bool before it makes a file
        // name from the prefix.
        EXPECT_EQ(ArmedStateLocation(c.account, &prefix, &slot), c.usable) << c.account;
        EXPECT_EQ(prefix, c.prefix) << c.account;
        EXPECT_EQ(slot, c.slot) << c.account;
    }
    EXPECT_EQ(ArmedStateFileName("12"), "\\KORV\\12.OCC");
}

TEST_F(ArmedStateTest, ClosingThenOpeningIsStoredInTheSharedBlock) {
    ASSERT_TRUE(SetAreaArmed("1234", 3, kMay1, kClosingTime).ok());
    ASSERT_EQ(fs::file_size(platform::DataPath("12.OCC")), static_cast<uintmax_t>(kArmedStateBlockSize));
    EXPECT_EQ(Index(), std::vector<std::string>{"12"});
    const std::string block = ReadDataFile("12.OCC");
    const int32_t closed = Packed(kMay1, kClosingTime);
    // Reads the raw file past the codec: slot 0x34 times 44, plus 12 for partition 3, is byte
    // 2300.
    EXPECT_EQ(codec::GetI32(reinterpret_cast<const uint8_t*>(block.data()) + 0x34 * 44 + 12), closed);

    TArmedValues values;
    ReadArmedStates(values, "1234");
    EXPECT_EQ(values, (TArmedValues{0, 0, 0, closed, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ReadAreaState("1234", 3), kAreaArmed);
    EXPECT_EQ(ReadAreaState("1234", 4), kAreaNeverSet);
    // The ten partitions that were never set do not count as disarmed; one opening is enough to
    // turn this false, as shown below.
    EXPECT_TRUE(NoAreaDisarmed("1234"));

    ASSERT_TRUE(SetAreaDisarmed("1234", 3, kMay1, kOpeningTime).ok());
    // The leading zeros make no difference: "001234" reads the same slot as "1234".
    ReadArmedStates(values, "001234");
    EXPECT_EQ(values[3], -Packed(kMay1, kOpeningTime));
    EXPECT_EQ(ReadAreaState("1234", 3), kAreaDisarmed);
    EXPECT_FALSE(NoAreaDisarmed("1234"));
    // Another account of the same file is untouched.
    ReadArmedStates(values, "1235");
    // The array still held the opening of 1234, so this also shows that a read overwrites all
    // eleven values. Account 1235 is the neighbouring slot, 0x35.
    EXPECT_EQ(values, TArmedValues{});
}

TEST_F(ArmedStateTest, TheLastValueClearedErasesTheFileAndItsIndexEntry) {
    ASSERT_TRUE(SetAreaArmed("1234", 0, kMay1, kClosingTime).ok());
    // Account 12FF is slot 255 of the same file, and partition 10 is the last value in it. The
    // check for an empty block must look that far before the file may be erased.
    ASSERT_TRUE(SetAreaDisarmed("12FF", 10, kMay1, kOpeningTime).ok());
    ASSERT_TRUE(SetAreaArmed("7", 1, kMay1, kClosingTime).ok());
    // Account 7 has no digits left for a prefix, so it is kept under "0", which sorts before "12".
    EXPECT_EQ(Index(), (std::vector<std::string>{"0", "12"}));

    ASSERT_TRUE(ClearAreaState("1234", 0).ok());
    EXPECT_TRUE(OccExists("12")) << "12FF still has a value";
    ASSERT_TRUE(ClearArmedStates("12FF").ok());
    EXPECT_FALSE(OccExists("12"));
    EXPECT_EQ(Index(), std::vector<std::string>{"0"});

    // Clearing an account whose file does not exist creates nothing.
    ASSERT_TRUE(ClearArmedStates("5500").ok());
    EXPECT_FALSE(OccExists("55"));
    EXPECT_EQ(Index(), std::vector<std::string>{"0"});
}

TEST_F(ArmedStateTest, RefusesAPrefixThatIsNoFileNameAndAPartitionOutOfRange) {
    EXPECT_FALSE(SetAreaArmed("XY123", 0, kMay1, kClosingTime).ok());
    // Partitions run from 0 to 10, so 11 and -1 are the nearest values outside the range. Writing
    // to either fails, while reading one reports a state never set.
    EXPECT_FALSE(SetAreaArmed("1234", 11, kMay1, kClosingTime).ok());
    EXPECT_FALSE(SetAreaArmed("1234", -1, kMay1, kClosingTime).ok());
    EXPECT_EQ(ReadAreaState("1234", 11), kAreaNeverSet);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(root_ + "/KORV"))
        if (e.path().extension() == ".OCC")
            files.push_back(e.path().filename());
    // The refusals must come before the block is opened for writing, or an empty or zeroed .OCC
    // file would be left behind.
    EXPECT_TRUE(files.empty());
}

TEST_F(ArmedStateTest, DisarmedListShowsTheOpeningWithItsPartition) {
    AddClient("1234", "Acme Corp", 5, "Warehouse");
    AddClient("1207", "Bolt Ltd");
    ASSERT_TRUE(SetAreaArmed("1234", 3, kMay1, kClosingTime).ok());
    ASSERT_TRUE(SetAreaDisarmed("1234", 3, kMay1, kOpeningTime).ok());
    ASSERT_TRUE(SetAreaDisarmed("1234", 5, kMay1, kClosingTime).ok());
    ASSERT_TRUE(SetAreaDisarmed("1207", 0, kMay1, kClosingTime).ok());
    // An armed partition of a listed account must stay out of the disarmed list; it turns up in
    // the armed list at the end of this test.
    ASSERT_TRUE(SetAreaArmed("1207", 1, kMay1, kClosingTime).ok());

    TArmedListGrid grid;
    // The caller supplies the heading row and the listing keeps it, putting its own rows after it
    // and an empty row at the end.
    grid.rows.push_back({"Number", "Name", "Partition ", "Date", "Time"});
    ListArmedStates(grid, false, Session::Station());
    using Row = std::array<std::string, kArmedGridColumns>;
    // Rows follow the slot order in the block, not the order the clients were added: 1207 is slot
    // 0x07 and comes before 1234 at 0x34. Partition 5 has a name in the client record, partition 3
    // has none.
    const std::vector<Row> expected = {
        {"Number", "Name", "Partition ", "Date", "Time"},
        {"1207", "Bolt Ltd", "Partition 0", "2006/05/01", "10:20:08"},
        {"1234", "Acme Corp", "Partition 3", "2006/05/01", "17:45:28"},
        {"1234", "Acme Corp", "Warehouse", "2006/05/01", "10:20:08"},
        {},
    };
    EXPECT_EQ(grid.rows, expected);
    // Account from column 2, name from column 14, partition from column 56.
    auto line = [](std::string account, const std::string& name, const std::string& partition) {
        std::string l = account.empty() ? "" : "  " + account;
        if (!account.empty())
            l.resize(14, ' ');
        l += name;
        l.resize(56, ' ');
        return l + partition + "\r\n";
    };
    EXPECT_EQ(ReadDataFile("RARMED.TMP"), "Disarmed systems list\r\n2006/05/03  09:15\r\n" +
                                              line("1207", "Bolt Ltd", "Partition 0") +
                                              line("1234", "Acme Corp", "Partition 3") + line("", "", "Warehouse"));

    ListArmedStates(grid, true, Session::Station());
    // The grid is used again without clearing it. Three rows, the heading, one armed partition and
    // the empty last row, show that the rows of the first listing were dropped.
    ASSERT_EQ(grid.rows.size(), 3u);
    EXPECT_EQ(grid.rows[1], (Row{"1207", "Bolt Ltd", "Partition 1", "2006/05/01", "10:20:08"}));
}

TEST_F(ArmedStateTest, EmptyListShowsNoneAndTheOppositeTitle) {
    TArmedListGrid grid;
    ListArmedStates(grid, true, Session::Station());
    // This grid came without a heading, yet the "(None)" row is still row 1, so row 0 stays
    // reserved for one. No empty row follows here, and the report file does not get the "(None)"
    // text.
    ASSERT_EQ(grid.rows.size(), 2u);
    EXPECT_EQ(grid.rows[1], (std::array<std::string, kArmedGridColumns>{"", "(None)", "", "", ""}));
    EXPECT_EQ(ReadDataFile("RARMED.TMP"), "All systems disarmed\r\n2006/05/03  09:15\r\n");

    ListArmedStates(grid, false, Session::Station());
    EXPECT_EQ(ReadDataFile("RARMED.TMP"), "All systems armed\r\n2006/05/03  09:15\r\n");
}

TEST_F(ArmedStateTest, ListingDropsIndexEntriesWithoutAWholeFile) {
    ASSERT_TRUE(SetAreaArmed("1234", 0, kMay1, kClosingTime).ok());
    // Each key is stale in its own way: 34 has a file of the wrong size, INDEX a file of the right
    // size but an unusable prefix, and 0 and AB have no file.
    for (const char* stale : {"0", "34", "INDEX", "AB"})
        ASSERT_TRUE(SortedListInsert(kArmedIndexFile, stale).ok());
    WriteDataFile("34.OCC", std::string(100, '\0'));                     // wrong size
    WriteDataFile("INDEX.OCC", std::string(kArmedStateBlockSize, '\0')); // no prefix
    // AB.OCC and 0.OCC are missing.
    TArmedListGrid grid;
    ListArmedStates(grid, true, Session::Station());
    // Listing is not a pure read: it removes the stale keys from ARMED.INX on disk.
    EXPECT_EQ(Index(), std::vector<std::string>{"12"});
    ASSERT_EQ(grid.rows.size(), 3u);
    EXPECT_EQ(grid.rows[1][0], "1234");
}

// A block that is there but cannot be read is no missing block: its prefix stays listed (the file
// layer tells the damage). An index out of order still ends the listing.
TEST_F(ArmedStateTest, ListingKeepsPrefixesOfUnreadableBlocksAndEndsOnAnyIndex) {
    ASSERT_TRUE(SetAreaArmed("1234", 0, kMay1, kClosingTime).ok());
    ASSERT_TRUE(SetAreaArmed("5634", 0, kMay1, kClosingTime).ok());
    fs::remove(platform::DataPath("56.OCC"));
    // The name exists but cannot be read as a block, which sets it apart from a missing file.
    // Dropping 56 here would hide a block that may only be unreadable for now.
    fs::create_directory(platform::DataPath("56.OCC")); // a folder in its place
    TArmedListGrid grid;
    ListArmedStates(grid, true, Session::Station());
    EXPECT_EQ(Index(), (std::vector<std::string>{"12", "56"}));
    const auto texts = notices_.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("56.OCC") != std::string::npos; }));

    // Out of order, and none of these prefixes has a block: the listing removes what it finds and ends.
    std::string index;
    // In byte order the keys would be 123, 5, 7, FF. The records are written by hand because
    // SortedListInsert is made to keep the list in order.
    for (const char* key : {"FF", "7", "123", "5"}) {
        std::string rec(kListRecordSize, '\0');
        codec::PutListKey(reinterpret_cast<uint8_t*>(rec.data()), key);
        index += rec;
    }
    WriteDataFile("ARMED.INX", index);
    // The listing runs in a child so that a loop without end shows up as a timeout after 10
    // seconds and does not block the whole test run.
    const pid_t lister = test::ForkChild([] {
        TArmedListGrid g;
        ListArmedStates(g, true, Session::Station());
        return 0;
    });
    EXPECT_EQ(test::WaitChildren({lister}, std::chrono::seconds(10)), std::vector<int>{0}) << "the listing never ends";
}

TEST_F(ArmedStateTest, RebuildListsEveryPrefixFile) {
    ASSERT_TRUE(SetAreaArmed("1234", 0, kMay1, kClosingTime).ok());
    ASSERT_TRUE(SetAreaArmed("7", 0, kMay1, kClosingTime).ok());
    // Key 99 has no file, so a rebuild that merely added to the old index would keep it.
    ASSERT_TRUE(SortedListInsert(kArmedIndexFile, "99").ok());
    // A copy of a real block has the right size, so ABC qualifies. NOTES.OCC is no usable prefix
    // and 12.TXT has another extension; neither may be listed.
    fs::copy_file(platform::DataPath("12.OCC"), root_ + "/KORV/ABC.OCC");
    WriteDataFile("NOTES.OCC", "x");
    WriteDataFile("12.TXT", "x");
    ASSERT_TRUE(RebuildArmedIndex().ok());
    EXPECT_EQ(Index(), (std::vector<std::string>{"0", "12", "ABC"}));
}

TEST_F(ArmedStateTest, WorkstationsUpdatingOneBlockAtOnceLoseNothing) {
    // Two computers arm accounts of the same file at the same time; each change is a whole-block
    // read-modify-write, so none may undo another.
    auto arm = [this](const std::string& computer, int first, std::vector<int>* failures) {
        // The accounts are 1210 to 1215 for one computer and 1220 to 1225 for the other: twelve
        // separate slots, all in 12.OCC. A lost update would therefore show as a slot that is
        // still zero.
        for (int i = first; i < first + 6; ++i)
            if (Korvstore({"armed", "set", "12" + std::to_string(i), "2", "armed"}, computer).exitCode != 0)
                failures->push_back(i);
    };
    // Each thread has its own vector, and both are read after the joins, so they need no lock.
    std::vector<int> failuresA, failuresB;
    std::thread a(arm, "WS-A", 10, &failuresA);
    std::thread b(arm, "WS-B", 20, &failuresB);
    a.join();
    b.join();
    EXPECT_TRUE(failuresA.empty());
    EXPECT_TRUE(failuresB.empty());
    for (int i : {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25})
        EXPECT_EQ(ReadAreaState("12" + std::to_string(i), 2), kAreaArmed) << i;
    EXPECT_EQ(Index(), std::vector<std::string>{"12"});
}

TEST_F(ArmedStateTest, ABatchKeepsTheKeyUntilItsBlocksAreClosed) {
    // A batch keeps the blocks it updated open, denying writes. Were key "11" free between two of its
    // changes, another computer could take it and wait for such a block while the batch waited for
    // the key.
    auto keyEntries = [] {
        std::vector<TLockEntry> entries;
        ReadLockTable(kGeneralLockFile, &entries);
        return std::count_if(entries.begin(), entries.end(), [](const TLockEntry& e) { return e.key == "11"; });
    };
    // Declared outside the batch's scope, since the other program can finish only after the batch
    // has ended and given up the key.
    test::ChildProgram other;
    {
        TFileBatch batch;
        ASSERT_TRUE(SetAreaArmed("1210", 2, kMay1, kClosingTime).ok());
        // The update has already returned, so an entry still present means the batch is holding
        // the key.
        EXPECT_EQ(keyEntries(), 1);
        ASSERT_TRUE(
            other.Start(test::ToolPath("korvstore"), {"--data-root", root_, "--computer", "WS-B", "--now",
                                                      "2006-05-03T09:15:00", "armed", "set", "1220", "2", "armed"}));
        // The other computer has reached the key once it reports its wait for it.
        ASSERT_TRUE(other.WaitForError("for key \"11\" of \\KORV\\GENERAL.LCK, held by computer STATION1", 60000))
            << other.err();
        // With the other computer waiting, the batch changes the open block again and then opens a
        // second one, 13.OCC. The count must stay at 1: the key is neither released between the
        // changes nor entered twice.
        ASSERT_TRUE(SetAreaDisarmed("1211", 3, kMay1, kOpeningTime).ok());
        ASSERT_TRUE(SetAreaArmed("1310", 0, kMay1, kClosingTime).ok());
        EXPECT_EQ(keyEntries(), 1);
        // The other computer's change must not be in the file yet; it appears once the batch has
        // closed its blocks.
        EXPECT_EQ(ReadAreaState("1220", 2), kAreaNeverSet);
    }
    EXPECT_EQ(other.Finish(60000), 0) << other.out() << other.err();
    // Both computers have finished, so neither may have left its entry behind.
    EXPECT_EQ(keyEntries(), 0);
    EXPECT_EQ(ReadAreaState("1210", 2), kAreaArmed);
    EXPECT_EQ(ReadAreaState("1211", 3), kAreaDisarmed);
    EXPECT_EQ(ReadAreaState("1310", 0), kAreaArmed);
    EXPECT_EQ(ReadAreaState("1220", 2), kAreaArmed);
    EXPECT_EQ(fs::file_size(platform::DataPath(ArmedStateFileName("12"))),
              static_cast<uintmax_t>(kArmedStateBlockSize));
    EXPECT_EQ(Index(), (std::vector<std::string>{"12", "13"}));
}

// Within one batch a block cleared to its last value (the file erased) and then given a value again
// is made anew: the batch does not lend back its open of the erased file. In a child, so that a
// batch stuck on the erased file fails the test instead of hanging it.
TEST_F(ArmedStateTest, ABlockErasedAndSetAgainInOneBatchIsMadeAnew) {
    const pid_t child = test::ForkChild([] {
        TFileBatch batch;
        // The && chain fixes the order: set, clear, check that the file is gone, set again. The
        // first step that fails ends the child with 1.
        const bool ok = SetAreaArmed("1210", 2, kMay1, kClosingTime).ok() && ClearAreaState("1210", 2).ok() &&
                        !fs::exists(platform::DataPath(ArmedStateFileName("12"))) &&
                        SetAreaDisarmed("1210", 2, kMay1, kOpeningTime).ok();
        return ok ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(test::WaitChildren({child}, std::chrono::seconds(60)), std::vector<int>{0});
    // Read by the parent after the child has ended, so the value comes from the file and not from
    // anything the batch kept in memory.
    EXPECT_EQ(ReadAreaState("1210", 2), kAreaDisarmed);
    EXPECT_EQ(fs::file_size(platform::DataPath(ArmedStateFileName("12"))),
              static_cast<uintmax_t>(kArmedStateBlockSize));
    EXPECT_EQ(Index(), std::vector<std::string>{"12"});
}

// The files of the data folder that hold armed states (.OCC blocks and ARMED.INX), by name.
std::map<std::string, std::string> ArmedFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // Folders are skipped, even one named like a block, because their bytes cannot be read for
        // the comparison.
        if (e.is_regular_file() && (name.ends_with(".OCC") || name == "ARMED.INX"))
            files[name] = test::ReadFileBytes(e.path().string());
    }
    return files;
}

// Values a batch keeps and stores at once leave the blocks and ARMED.INX byte for byte as the same
// values stored one by one: a block made, a value set twice, values cleared, a block erased, a block
// erased and made anew, two accounts of one slot, a clearing of a block that does not exist. Until
// they are stored the files stay as they were; the batch reads its own values.
TEST_F(ArmedStateTest, ValuesKeptByABatchAreStoredAsOneByOne) {
    const int32_t armed = Packed(kMay1, kClosingTime), disarmed = -Packed(kMay1, kOpeningTime);
    ASSERT_TRUE(SetAreaArmed("1234", 0, kMay1, kClosingTime).ok());
    ASSERT_TRUE(SetAreaDisarmed("1235", 3, kMay1, kOpeningTime).ok());
    ASSERT_TRUE(SetAreaArmed("7", 1, kMay1, kClosingTime).ok());
    ASSERT_TRUE(SetAreaArmed("3401", 2, kMay1, kClosingTime).ok());
    struct Change {
        const char* account;
        int partition;
        int32_t value;
    };
    // Traced by block: 34 loses its one value and is erased; 0 is emptied and then set again; 56
    // is new; 99 is cleared without existing. 12ZZ and 12YY are both slot 255 of block 12, so the
    // later value, disarmed, is what either account reads.
    const std::vector<Change> changes = {
        {"1234", 0, disarmed}, {"5601", 1, armed}, {"1235", 3, 0},        {"3401", 2, 0},
        {"1234", 0, armed},    {"7", 1, 0},        {"7", 1, disarmed},    {"5601", 1, disarmed},
        {"9901", 4, 0},        {"12ZZ", 5, armed}, {"12YY", 5, disarmed}, {"5601", 10, armed + 1},
    };
    const std::vector<std::string> accounts = {"1234", "1235", "7", "3401", "5601", "9901", "12ZZ"};

    const std::string base = root_ + "/KORV";
    const std::string batchRoot = test::MakeTempDir("korv-batch"), oneRoot = test::MakeTempDir("korv-one");
    // Both runs start from copies of the same folder, so any difference at the end comes from how
    // the values were stored.
    fs::copy(base, batchRoot + "/KORV", fs::copy_options::recursive);
    fs::copy(base, oneRoot + "/KORV", fs::copy_options::recursive);

    platform::InitDataRoot(oneRoot);
    for (const Change& c : changes) {
        TArmedValues values{};
        // The account's current values are read first, so that the array handed to WriteArmedState
        // differs from the file in the one changed partition.
        ReadArmedStates(values, c.account);
        values[static_cast<size_t>(c.partition)] = c.value;
        ASSERT_TRUE(WriteArmedState(values, c.account, c.partition).ok()) << c.account;
    }
    std::map<std::string, TArmedValues> oneByOne;
    for (const std::string& account : accounts)
        ReadArmedStates(oneByOne[account], account);

    platform::InitDataRoot(batchRoot);
    std::vector<std::string> failed;
    {
        TFileBatch batch;
        // Declared after the batch and so destroyed before it: the kept changes never outlive the
        // batch they are stored through.
        TArmedStateChanges kept;
        for (const Change& c : changes)
            ASSERT_TRUE(kept.Set(c.account, c.partition, c.value).ok()) << c.account;
        // Bad accounts and partitions are refused at Set, not later by Store, so they never reach
        // the failure callback.
        EXPECT_FALSE(kept.Set("XY123", 0, armed).ok());
        EXPECT_FALSE(kept.Set("1234", 11, armed).ok());
        for (const std::string& account : accounts) {
            TArmedValues values;
            // Nothing has been stored yet, so this read has to lay the kept values over those in
            // the files. The result must match what the one-by-one run reads after writing.
            kept.Read(values, account);
            EXPECT_EQ(values, oneByOne[account]) << account;
        }
        EXPECT_EQ(ArmedFiles(batchRoot + "/KORV"), ArmedFiles(base)) << "stored before Store";
        kept.Store([&](std::string_view account, const Status& why) {
            failed.push_back(std::string(account) + ": " + why.ToString());
        });
        EXPECT_TRUE(kept.empty());
    }
    // The data root applies to the whole process, so the fixture's own folder is restored before
    // the checks and TearDown.
    platform::InitDataRoot(root_);
    EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
    // Both folders are read into memory first, because the next lines delete them.
    const auto batched = ArmedFiles(batchRoot + "/KORV"), one = ArmedFiles(oneRoot + "/KORV");
    test::RemoveTree(batchRoot);
    test::RemoveTree(oneRoot);
    EXPECT_EQ(batched.count("34.OCC"), 0u) << "its last value cleared";
    EXPECT_EQ(batched.count("99.OCC"), 0u);
    // Equal counts, together with each name of one set being found in the other, mean the two sets
    // of files are the same.
    ASSERT_EQ(batched.size(), one.size());
    for (const auto& [name, bytes] : one) {
        ASSERT_TRUE(batched.contains(name)) << name;
        // Comparing to a bool makes a failure print the file name and not thousands of raw bytes.
        EXPECT_TRUE(batched.at(name) == bytes) << name << " differs";
    }
}

// A block that cannot take the batch's values (a folder in its place) is told for each account of
// it, once; the other blocks are stored.
TEST_F(ArmedStateTest, ABlockThatCannotTakeTheBatchsValuesIsToldForEachAccount) {
    fs::create_directories(platform::DataPath(ArmedStateFileName("56")));
    std::vector<std::string> failed;
    {
        TFileBatch batch;
        TArmedStateChanges kept;
        ASSERT_TRUE(kept.Set("5601", 0, Packed(kMay1, kClosingTime)).ok());
        ASSERT_TRUE(kept.Set("1234", 2, Packed(kMay1, kClosingTime)).ok());
        ASSERT_TRUE(kept.Set("5602", 1, -Packed(kMay1, kOpeningTime)).ok());
        // The second value for 5601 replaces the first, yet the account must be reported once, not
        // once per Set.
        ASSERT_TRUE(kept.Set("5601", 0, -Packed(kMay1, kOpeningTime)).ok());
        kept.Store([&](std::string_view account, const Status&) { failed.emplace_back(account); });
    }
    EXPECT_EQ(failed, (std::vector<std::string>{"5601", "5602"}));
    EXPECT_EQ(ReadAreaState("1234", 2), kAreaArmed);
    // Block 56 was never stored, so its prefix must not be in the index either.
    EXPECT_EQ(Index(), std::vector<std::string>{"12"});
}

TEST_F(ArmedStateTest, ArmedVerbShowsEveryPartition) {
    ASSERT_TRUE(SetAreaArmed("1234", 3, kMay1, kClosingTime).ok());
    ASSERT_TRUE(SetAreaDisarmed("1234", 10, kMay1, kOpeningTime).ok());
    auto r = Korvstore({"armed", "1234", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The slot is printed in decimal, 52 for 0x34, and the backslashes of the path are doubled by
    // JSON and again by the C++ literal.
    EXPECT_NE(r.out.find("\"file\":\"\\\\KORV\\\\12.OCC\",\"slot\":52"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"partition\":3,\"state\":\"armed\",\"value\":" +
                         std::to_string(Packed(kMay1, kClosingTime)) + ",\"at\":\"2006/05/01 10:20:08\"}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"partition\":10,\"state\":\"disarmed\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"partition\":0,\"state\":\"never\",\"value\":0,\"at\":null}"), std::string::npos) << r.out;

    r = Korvstore({"armed", "set", "1234", "4", "disarmed"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TArmedValues values;
    ReadArmedStates(values, "1234");
    // The verb stamps the change with the time given to the child program, 09:15 on Wednesday 3
    // May 2006, and stores it negated because it is an opening.
    EXPECT_EQ(values[4], -Packed({2006, 5, 3, 3}, {9, 15, 0, 0}));

    r = Korvstore({"armed", "list", "disarmed"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // No client record exists for 1234, so the name between the two tabs is empty but the rows are
    // still listed. Partition 4 comes before 10 by number, and the armed partition 3 is left out.
    EXPECT_EQ(r.out, "1234\t\tPartition 4\t2006/05/03\t09:15:00\n1234\t\tPartition 10\t2006/05/01\t17:45:28\n");
    EXPECT_EQ(Korvstore({"armed", "XY123"}).exitCode, 2);
    EXPECT_EQ(Korvstore({"armed", "1234", "extra"}).exitCode, 2);
}

} // namespace
} // namespace korv
