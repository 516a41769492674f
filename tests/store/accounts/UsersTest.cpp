// Users of an account partition: the block codec, chains in USERID.DAC with USER.FL, lookups by
// user number and by pass word, and the absence filter of the responsibles' call list.
#include "store/accounts/Users.h"
#include "store/accounts/Clients.h"
#include "store/base/FreeLists.h"
#include "tests/util/Accounts.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace korv {
namespace {

// Starts from a cleared entry, so whatever the three texts do not set keeps its cleared value,
// such as every day authorised. With the defaults, a user has a name and nothing else.
TUserEntry User(std::string_view name, std::string_view code = {}, std::string_view passcard = {}) {
    TUserEntry u;
    ClearUserEntry(u);
    u.UserName = name;
    u.UserCode = code;
    u.Passcard = passcard;
    return u;
}

// The free block numbers of USER.FL in file order, with the negative slots, which hold no block,
// left out. The order is kept because some tests check which block was released first.
std::vector<int32_t> FreeList() {
    std::vector<int32_t> slots;
    ReadFreeList(kUserFreeListFile, &slots);
    std::vector<int32_t> listed;
    for (int32_t n : slots)
        if (n >= 0)
            listed.push_back(n);
    return listed;
}

// The tests fill table_, call Save() and then look at the files, at client_ and at list_. These
// three go together: the client's current partition says whose chain is saved, and list_ says
// which blocks that chain already has.
class UsersTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        client_ = std::make_unique<TClientRecord>();
        client_->Account = "1A2";
        table_ = std::make_unique<TUserTable>();
        ClearUserEntries(*table_);
        ClearUserBlockList(list_);
    }
    void TearDown() override { TempDataRoot::TearDown(); }

    // Saves the table as the current partition's chain; the first block's number.
    int32_t Save() {
        // SaveUserList both reads and rewrites list_: blocks named there are used again, and
        // surplus ones go to USER.FL. A test that turns to another partition therefore clears
        // list_ first. The check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        Status s = SaveUserList(*client_, *table_, list_);
        EXPECT_TRUE(s.ok()) << s.ToString();
        return client_->Partitions[client_->CurrentPartition].FirstUserBlock;
    }

    // Writes a block at `recno` linking to `next`, its first user named after the block.
    void WriteBlockAt(int32_t recno, int32_t next, std::string_view firstUser, std::string_view code = {}) {
        // The block is cleared first, so its nine other users are empty and only the link and the
        // first user differ between blocks.
        TUserBlock b;
        ClearUserBlock(b);
        b.NextBlock = next;
        b.Users[0] = User(firstUser, code);
        // WriteUserBlock may change the number it is given: one past the end of the file is
        // appended instead. The copy lets the check below notice that, so new blocks must be
        // written in rising order without gaps.
        int32_t at = recno;
        ASSERT_TRUE(WriteUserBlock(b, at).ok());
        ASSERT_EQ(at, recno);
    }

    std::unique_ptr<TClientRecord> client_;
    std::unique_ptr<TUserTable> table_;
    // Block numbers of the chain by place, the first at index 0, with -1 after the last one.
    TUserBlockList list_;
};

// Checks the stored layout against fixed bytes as well as by a round trip, since an encoder and a
// decoder that were wrong in the same way would still agree with each other.
TEST(UserCodec, EntryBlockAndCallRowBytes) {
    TUserEntry u = User("Ann", "12,105", "pw");
    // Unlike a cleared user, who has all seven days set, so the bytes at offset 78 show that the
    // days are really written.
    u.AuthorisedDays = {0, 1, 1, 1, 1, 1, 0};
    u.AbsenceBegin = {2006, 12, 20, 3};
    u.AbsenceEnd = {2007, 1, 5, 5};
    u.HotUser = 1;
    u.KeypadCode = "4321";
    u.PhoneTitle1 = "Home";
    u.PhoneTitle3 = "Cell";
    u.UserPhone1 = "5551234";
    u.UserPhone3 = "5559";

    std::array<uint8_t, kUserEntrySize> e{};
    codec::EncodeUserEntry(u, e.data());
    // Texts are stored as a length byte and then the characters: "Ann" gives 3, A, n, n. Dates are
    // four 16-bit numbers, low byte first, so 2006 (0x07D6) becomes D6 07, followed by month, day
    // and weekday. The second title and telephone are left unset and show a length of 0 at 125 and
    // 178.
    struct Field {
        int offset;
        std::vector<uint8_t> bytes;
    } golden[] = {
        {0, {3, 'A', 'n', 'n', 0}},
        {41, {2, 'p', 'w', 0}},
        {57, {6, '1', '2', ',', '1', '0', '5', 0}},
        {78, {0, 1, 1, 1, 1, 1, 0}},
        {85, {0xD6, 0x07, 12, 0, 20, 0, 3, 0, 0xD7, 0x07, 1, 0, 5, 0, 5, 0}},
        {101, {1, 4, '4', '3', '2', '1', 0, 0}},
        {109, {4, 'H', 'o', 'm', 'e', 0}},
        {125, {0}},
        {141, {4, 'C', 'e', 'l', 'l'}},
        {157, {7, '5', '5', '5', '1', '2', '3', '4', 0}},
        {178, {0}},
        {199, {4, '5', '5', '5', '9', 0}},
        {219, {0}},
    };
    for (const auto& f : golden)
        EXPECT_EQ(std::memcmp(e.data() + f.offset, f.bytes.data(), f.bytes.size()), 0) << "offset " << f.offset;
    // The decoded entry must equal the source in full, which also covers bytes the table above
    // does not list.
    EXPECT_EQ(codec::DecodeUserEntry(e.data()), u);

    TUserBlock b;
    ClearUserBlock(b);
    b.Account = "1A2";
    b.Partition = 10;
    b.Place = 29;
    // Four different byte values, so that the byte order shows in the header: the low byte 4 comes
    // first.
    b.NextBlock = 0x01020304;
    // The last of the ten places, so the check further down finds it only if the header size and
    // the entry size are both right: header + 9 * entry.
    b.Users[9] = u;
    std::array<uint8_t, kUserBlockSize> image{};
    codec::EncodeUserBlock(b, image.data());
    // The account takes 11 bytes, a length and room for ten characters, then come partition 10 and
    // place 29 in a byte each. The four 0xFF are the -1 that a cleared block has in Reserved13,
    // and the link closes the header.
    const uint8_t header[kUserBlockHeaderSize] = {3,  '1', 'A',  '2',  0,    0,    0, 0, 0, 0, 0,
                                                  10, 29,  0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(image.data(), header, sizeof header), 0);
    // A cleared user: empty texts and dates, every day authorised.
    const uint8_t* first = image.data() + kUserBlockHeaderSize;
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(std::memcmp(first + 78, "\1\1\1\1\1\1\1", 7), 0);
    EXPECT_EQ(std::memcmp(image.data() + kUserBlockHeaderSize + 9 * kUserEntrySize, e.data(), kUserEntrySize), 0);
    EXPECT_EQ(codec::DecodeUserBlock(image.data()), b);

    TUserCallRow row;
    row.Name = "Ann";
    row.Phone1 = "1";
    row.Title1 = "T1";
    row.Phone2 = "2";
    row.Title2 = "T2";
    row.Phone3 = "3";
    row.Title3 = "T3";
    row.AbsenceEnd = {2007, 1, 5, 5};
    std::array<uint8_t, kUserCallRowSize> r{};
    codec::EncodeUserCallRow(row, r.data());
    for (auto [offset, len, text] : std::initializer_list<std::tuple<int, int, const char*>>{
             {0, 3, "Ann"}, {41, 1, "1"}, {62, 2, "T1"}, {78, 1, "2"}, {99, 2, "T2"}, {115, 1, "3"}, {136, 2, "T3"}}) {
        EXPECT_EQ(r[offset], len) << offset;
        EXPECT_EQ(std::memcmp(r.data() + offset + 1, text, static_cast<size_t>(len)), 0) << offset;
    }
    // The end date starts at 160 with the low byte of 2007 (0x7D7); the month follows at 162 and
    // the day at 164.
    EXPECT_EQ(r[160], 0xD7);
    EXPECT_EQ(r[164], 5);
    EXPECT_EQ(codec::DecodeUserCallRow(r.data()), row);
}

TEST_F(UsersTest, ReadUserBlockGivesClearedBlocksOutsideTheFile) {
    TUserBlock b;
    EXPECT_FALSE(ReadUserBlock(0, b)); // no USERID.DAC yet
    WriteBlockAt(0, -1, "first");
    WriteBlockAt(1, -1, "second");
    // The end-of-chain mark, the first number past the two blocks, and one far beyond.
    for (int32_t recno : {-1, 2, 1000}) {
        // Leftover text from an earlier read: a failed read has to clear the block, not leave it
        // as it was.
        b.Users[0].UserName = "junk";
        EXPECT_FALSE(ReadUserBlock(recno, b)) << recno;
        TUserBlock cleared;
        ClearUserBlock(cleared);
        EXPECT_EQ(b, cleared) << recno;
    }
    EXPECT_TRUE(ReadUserBlock(1, b));
    EXPECT_EQ(b.Users[0].UserName, "second");
}

// The record number goes in as a wish and comes out as the place used. The steps build on each
// other, as each write changes the file length or the free list that the next one meets.
TEST_F(UsersTest, WriteUserBlockChoosesItsRecordNumber) {
    TUserBlock b;
    ClearUserBlock(b);
    int32_t recno = 7;
    ASSERT_TRUE(WriteUserBlock(b, recno).ok());
    EXPECT_EQ(recno, 0); // the file was created
    recno = -1;
    ASSERT_TRUE(WriteUserBlock(b, recno).ok());
    EXPECT_EQ(recno, 1); // nothing free: appended
    recno = 99;
    ASSERT_TRUE(WriteUserBlock(b, recno).ok());
    EXPECT_EQ(recno, 2); // past the end: appended
    ASSERT_TRUE(FreeListRelease(kUserFreeListFile, 1).ok());
    recno = -1;
    ASSERT_TRUE(WriteUserBlock(b, recno).ok());
    EXPECT_EQ(recno, 1); // reused from USER.FL
    EXPECT_TRUE(FreeList().empty());
    // Four writes but three records, because the last one went into the released block.
    EXPECT_EQ(ReadDataFile("USERID.DAC").size(), 3u * kUserBlockSize);
}

// A block holds ten users, so a full table needs all 29 places of the longest chain. The block
// list has a further slot, which stays -1 as the end mark.
TEST_F(UsersTest, AChainOf29BlocksIsWrittenAndReadBack) {
    for (int i = 0; i < kUserTableSize; ++i)
        (*table_)[i] = User("user " + std::to_string(i + 1), std::to_string(i + 1));
    client_->CurrentPartition = 4;
    int32_t first = Save();
    // The number is not fixed at 0: blocks are written from the last place down, so in a new file
    // the first place does not get the first record.
    EXPECT_GE(first, 0);
    EXPECT_EQ(client_->Partitions[4].Reserved209, 0);
    EXPECT_EQ(client_->Partitions[0].FirstUserBlock, -1);

    auto back = std::make_unique<TUserTable>();
    TUserBlockList blocks;
    Status s = LoadUserList(*back, blocks, first);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(*back, *table_);
    EXPECT_EQ(blocks, list_);
    EXPECT_EQ(blocks[29], -1);
    // As a set, a block number used for two places would make the count fall below 29.
    std::set<int32_t> distinct(blocks.begin(), blocks.begin() + 29);
    EXPECT_EQ(distinct.size(), 29u);
    EXPECT_EQ(*distinct.begin(), 0);
    for (int place = 1; place <= kUserChainMaxBlocks; ++place) {
        TUserBlock b;
        ASSERT_TRUE(ReadUserBlock(blocks[place - 1], b));
        EXPECT_EQ(b.Account, "1A2");
        EXPECT_EQ(b.Partition, 4);
        EXPECT_EQ(b.Place, place);
        EXPECT_EQ(b.Reserved13, -1);
        // Places count from 1 and the list from 0, so blocks[place] is already the block after
        // this one.
        EXPECT_EQ(b.NextBlock, place == kUserChainMaxBlocks ? -1 : blocks[place]);
    }
}

TEST_F(UsersTest, SavePacksUsersAndReleasesSurplusBlocks) {
    // 35 users take four blocks: three full ones and one with five.
    for (int i = 0; i < 35; ++i)
        (*table_)[i] = User("u" + std::to_string(i + 1));
    int32_t first = Save();
    ASSERT_TRUE(list_[3] >= 0 && list_[4] == -1);
    const int32_t fourth = list_[3];

    // 25 users of which users 3 and 14 are empty: 23 remain, in three blocks of 10, 10 and 3.
    ClearUserEntries(*table_);
    // Index 2 is user 3 and index 13 is user 14.
    for (int i = 0; i < 25; ++i)
        if (i != 2 && i != 13)
            (*table_)[i] = User("v" + std::to_string(i + 1));
    (*table_)[30] = User("", "", "only a pass word"); // empty: no name, no code
    // The first block stays where it was, as the chain's own blocks are filled again before others
    // are asked for.
    ASSERT_EQ(Save(), first);
    EXPECT_EQ(list_[3], -1);
    EXPECT_EQ(FreeList(), std::vector<int32_t>{fourth});

    auto back = std::make_unique<TUserTable>();
    TUserBlockList blocks;
    ASSERT_TRUE(LoadUserList(*back, blocks, first).ok());
    EXPECT_EQ(blocks[3], -1);
    // Before the first hole nothing moves. After it users move down by one, so v4 lands at index
    // 2, and after the second by two, so v15 (index 14) lands at 12 and v25 at 22.
    EXPECT_EQ((*back)[1].UserName, "v2");
    EXPECT_EQ((*back)[2].UserName, "v4");   // closed up
    EXPECT_EQ((*back)[12].UserName, "v15"); // past both holes
    EXPECT_EQ((*back)[22].UserName, "v25");
    EXPECT_TRUE(IsUserEmpty((*back)[23]));
    TUserBlock third;
    // The link has to be cut in the file too; otherwise the third block would still lead to the
    // released fourth.
    ASSERT_TRUE(ReadUserBlock(blocks[2], third));
    EXPECT_EQ(third.NextBlock, -1);

    // A new chain of another partition takes the released block first.
    client_->CurrentPartition = 1;
    ClearUserEntries(*table_);
    // Without this the save would take the blocks of partition 0 for the new chain.
    ClearUserBlockList(list_);
    (*table_)[0] = User("w1");
    EXPECT_EQ(Save(), fourth);
    EXPECT_TRUE(FreeList().empty());

    // No user left: every block goes back, the partition has no chain.
    ClearUserEntries(*table_);
    EXPECT_EQ(Save(), -1);
    EXPECT_EQ(FreeList(), std::vector<int32_t>{fourth});
}

TEST_F(UsersTest, DamagedChainsEndWithAnErrorInsteadOfAHang) {
    // 0 -> 1 -> 2 -> 0: a link that loops back.
    WriteBlockAt(0, 1, "a", "11");
    WriteBlockAt(1, 2, "b", "12");
    WriteBlockAt(2, 0, "c", "13");
    // The blocks were written without a save, so the partition must be pointed at them by hand for
    // the calls that start from the client.
    client_->Partitions[0].FirstUserBlock = 0;

    Status s = LoadUserList(*table_, list_, 0);
    EXPECT_TRUE(s.IsCorruption()) << s.ToString();
    // Loading stops at the link back to block 0 but keeps what it read. "c" is the first user of
    // the third block, so its index is 2 * 10 = 20.
    EXPECT_EQ((std::vector<int32_t>(list_.begin(), list_.begin() + 4)), (std::vector<int32_t>{0, 1, 2, -1}));
    EXPECT_EQ((*table_)[20].UserName, "c");

    TUserEntry found;
    // No user has 99, so the search must run into the loop and still end. 13 is in the third block
    // and is found before the loop closes.
    EXPECT_FALSE(FindUserByCode(*client_, "99", found));
    EXPECT_TRUE(FindUserByCode(*client_, "13", found));
    std::string pass = "nothing", name;
    EXPECT_FALSE(FindUserByPassword(0, pass, name));
    EXPECT_TRUE(RenameUserListsAccount(*client_).IsCorruption());

    // Saving what was loaded writes a sound chain again: the three users close up into block 0.
    ASSERT_EQ(Save(), 0);
    ASSERT_TRUE(LoadUserList(*table_, list_, 0).ok());
    TUserBlock b0;
    ASSERT_TRUE(ReadUserBlock(0, b0));
    EXPECT_EQ(b0.NextBlock, -1);
    EXPECT_EQ(b0.Users[2].UserName, "c");
    EXPECT_EQ(FreeList(), (std::vector<int32_t>{2, 1})); // released from the last place down

    // A chain of 30 blocks (3 -> 4 -> ... -> 32) is cut after 29.
    for (int32_t n = 3; n <= 32; ++n)
        WriteBlockAt(n, n < 32 ? n + 1 : -1, "x" + std::to_string(n));
    s = LoadUserList(*table_, list_, 3);
    EXPECT_TRUE(s.IsCorruption()) << s.ToString();
    // The 29th block from 3 is 3 + 28 = 31; block 32, the 30th, is left out.
    EXPECT_EQ(list_[28], 31);
    EXPECT_EQ(list_[29], -1);

    // Deleting a looped chain (0 -> 2 -> 0) releases every block met once, and still ends.
    WriteBlockAt(0, 2, "a");
    WriteBlockAt(2, 0, "c");
    EXPECT_TRUE(DeleteUserLists(*client_).IsCorruption());
    // Blocks 1 and 2 were in USER.FL already from the save above. A set makes the order, and a
    // number listed twice, of no account.
    auto freed = FreeList();
    EXPECT_EQ(std::set<int32_t>(freed.begin(), freed.end()), (std::set<int32_t>{0, 1, 2}));
    // The partitions lose their chain even though the deletion reported the damage.
    for (const auto& p : client_->Partitions)
        EXPECT_EQ(p.FirstUserBlock, -1);
}

TEST_F(UsersTest, DeleteRenameAndRenumberFollowTheChains) {
    // 15 users give two blocks, so the calls below must follow a link and not stop at the first
    // block.
    for (int i = 0; i < 15; ++i)
        (*table_)[i] = User("p0 " + std::to_string(i));
    Save(); // blocks 1 -> 0 (written from the last place down)
    client_->CurrentPartition = 2;
    ClearUserBlockList(list_);
    ClearUserEntries(*table_);
    (*table_)[0] = User("p2");
    Save();
    ASSERT_EQ(client_->Partitions[0].FirstUserBlock, 1);
    ASSERT_EQ(client_->Partitions[2].FirstUserBlock, 2);

    client_->Account = "77";
    // Goes through the chains of all partitions of the client and writes its new account into
    // their blocks, whichever partition is current.
    ASSERT_TRUE(RenameUserListsAccount(*client_).ok());
    client_->CurrentPartition = 0;
    client_->Partitions[5] = client_->Partitions[0]; // partition 0 moved to 5
    client_->Partitions[0].FirstUserBlock = -1;
    client_->CurrentPartition = 5;
    // Renumbering touches the current partition's chain alone: blocks 0 and 1 get 5, while block 2
    // keeps partition 2.
    ASSERT_TRUE(RenumberUserListArea(*client_).ok());
    for (int32_t recno : {0, 1, 2}) {
        TUserBlock b;
        ASSERT_TRUE(ReadUserBlock(recno, b));
        EXPECT_EQ(b.Account, "77") << recno;
        EXPECT_EQ(b.Partition, recno == 2 ? 2 : 5) << recno;
    }
    EXPECT_EQ(ReadDataFile("USERID.DAC").size(), 3u * kUserBlockSize); // rewritten in place

    ASSERT_TRUE(DeleteUserLists(*client_).ok());
    auto freed = FreeList();
    EXPECT_EQ(std::set<int32_t>(freed.begin(), freed.end()), (std::set<int32_t>{0, 1, 2}));
    for (const auto& p : client_->Partitions)
        EXPECT_EQ(p.FirstUserBlock, -1);
}

TEST_F(UsersTest, FindUserByCode) {
    // Users 1..10 are the responsibles (first block); 11 and on are keypad users further down the chain.
    (*table_)[0] = User("Resp one", "1");
    (*table_)[1] = User("Resp two", "12, 105");
    (*table_)[9] = User("Resp ten", "A12");
    (*table_)[10] = User("Keypad", "0F");
    (*table_)[54] = User("Deep", " 3 4 ,B7");
    (*table_)[60] = User("No code");
    client_->CurrentPartition = 3;
    Save();
    // A user may have several codes, split by commas, with blanks inside them ignored: " 3 4 ,B7"
    // answers to 34 and to B7. Leading zeros and letter case do not count. Letters are not
    // converted to decimal: 00F finds the code 0F, but 15 does not.
    struct Case {
        const char* number;
        const char* user; // empty: not found
    } cases[] = {
        {"1", "Resp one"},
        {"12", "Resp two"},
        {"105", "Resp two"},
        {"0000105", "Resp two"},
        {"A12", "Resp ten"},
        {"a12", "Resp ten"},
        {"A0C", ""},
        {"00F", "Keypad"},
        {"15", ""},
        {"34", "Deep"},
        {"B7", "Deep"},
        {"", ""},
        {"1234105", "Resp two"},
        {"99", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, to show that a search that finds nobody clears the entry and does not
        // hand back the previous user.
        TUserEntry u = User("stale");
        bool found = FindUserByCode(*client_, c.number, u);
        EXPECT_EQ(found, *c.user != 0) << c.number;
        EXPECT_EQ(u.UserName, c.user) << c.number;
    }
    // Only the current partition is searched.
    client_->CurrentPartition = 0;
    TUserEntry u;
    // Code 1 exists in partition 3, but partition 0 has no chain of its own.
    EXPECT_FALSE(FindUserByCode(*client_, "1", u));
}

TEST_F(UsersTest, FindUserByPassword) {
    (*table_)[0] = User("Resp one", "1", "1234");
    (*table_)[4] = User("Resp five", "5", "Ab-c/d");
    (*table_)[9] = User("Resp ten", "10", "\xE9t\xE9"); // accented letters of the station's code page (1252)
    (*table_)[10] = User("Keypad", "11", "X9Z8");
    (*table_)[28] = User("Deep", "29", "ZZtop");
    (*table_)[29] = User("No pass", "30");
    int32_t first = Save();
    // Typed and stored pass words are compared without separators, letter case or accents, so abcd
    // finds "Ab-c/d" and ete finds the accented one. The whole word must match: neither 123 nor
    // 12345 finds 1234.
    struct Case {
        const char* typed;
        const char* name; // empty: no match
        const char* stored;
    } cases[] = {
        {"1234", "Resp one", "1234"},
        {"12-34", "Resp one", "1234"},
        {"1.2/3\\4,", "Resp one", "1234"},
        {"123", "", ""},
        {"12345", "", ""},
        {"abcd", "Resp five", "Ab-c/d"},
        {"A B C D", "Resp five", "Ab-c/d"},
        {"x9z8", "Keypad", "X9Z8"},
        {"zztop", "Deep", "ZZtop"},
        {"ete", "Resp ten", "\xE9t\xE9"},
        {"\xC9T\xC9", "Resp ten", "\xE9t\xE9"},
        {"", "", ""},
        {" - ", "", ""},
        // A leading blank drops as many characters from each stored pass word.
        {" 234", "Resp one", "1234"},
    };
    for (const auto& c : cases) {
        // The pass word goes in as typed and comes out as stored. On a miss both strings must keep
        // what they held before the call.
        std::string pass = c.typed, name = "unchanged";
        bool found = FindUserByPassword(first, pass, name);
        EXPECT_EQ(found, *c.name != 0) << c.typed;
        EXPECT_EQ(name, *c.name ? c.name : "unchanged") << c.typed;
        EXPECT_EQ(pass, *c.name ? c.stored : c.typed) << c.typed;
    }
    std::string pass = "1234", name;
    EXPECT_FALSE(FindUserByPassword(-1, pass, name));
}

TEST(UserAbsence, BeginEndAndToday) {
    const TDateRec none{};
    // The fourth number is the weekday, counted from Sunday as 0: 20 December 2006 was a
    // Wednesday, 3.
    const TDateRec dec20{2006, 12, 20, 3}, dec25{2006, 12, 25, 1}, jan5{2007, 1, 5, 5}, jan6{2007, 1, 6, 6},
        dec19{2006, 12, 19, 2};
    // With begin up to end, both days count as absent. A missing begin or end leaves that side
    // open, and with neither set the user is present. With begin after end, absent means later
    // than begin or earlier than end: for 5 January 2007 to 20 December 2006, 6 January is absent
    // and 5 January is not.
    struct Case {
        TDateRec begin, end, today;
        bool absent;
    } cases[] = {
        {none, none, dec25, false},
        {dec20, jan5, dec25, true},
        {dec20, jan5, jan6, false},
        {dec20, jan5, dec20, true},
        {dec20, jan5, jan5, true},
        {dec20, jan5, dec19, false},
        {none, jan5, dec25, true},
        {none, jan5, jan6, false},
        {dec20, none, dec25, true},
        {dec20, none, dec19, false},
        // Begin after end: a period across the turn of the year; its own first and last day are outside.
        {jan5, dec20, jan6, true},
        {jan5, dec20, dec19, true},
        {jan5, dec20, jan5, false},
        {jan6, dec25, dec25, false},
        {{2007, 12, 20, 4}, {2007, 1, 5, 5}, {2007, 6, 1, 5}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUserAbsent(c.begin, c.end, c.today), c.absent)
            << FormatDateYMD(c.begin) << ".." << FormatDateYMD(c.end) << " on " << FormatDateYMD(c.today);
}

TEST_F(UsersTest, CallListOfTheResponsiblesBlanksAbsentTelephones) {
    (*table_)[0] = User("Away");
    (*table_)[0].AbsenceBegin = {2006, 12, 20, 3};
    (*table_)[0].AbsenceEnd = {2007, 1, 5, 5};
    (*table_)[1] = User("Here");
    for (TUserEntry* u : {&(*table_)[0], &(*table_)[1]}) {
        u->UserPhone1 = "111";
        u->UserPhone2 = "222";
        u->UserPhone3 = "333";
        u->PhoneTitle1 = "Home";
        u->PhoneTitle3 = "Cell";
    }
    for (int i = 2; i < 10; ++i)
        (*table_)[i] = User("R" + std::to_string(i + 1));
    (*table_)[10] = User("Eleventh", "11");
    (*table_)[10].UserPhone1 = "999";
    int32_t first = Save();

    TUserCallList rows;
    // Row 6 has no telephone, so this text disappears only if loading overwrites the whole row.
    rows[5].Phone1 = "stale";
    // Loading leaves the telephones of an absent user in place. It carries the absence dates along
    // in the row, and the filter judges by them.
    LoadUserCallList(first, rows);
    EXPECT_EQ(rows[0].Name, "Away");
    EXPECT_EQ(rows[0].Phone2, "222");
    EXPECT_EQ(rows[0].Title1, "Home");
    EXPECT_EQ(rows[0].AbsenceEnd, (TDateRec{2007, 1, 5, 5}));
    EXPECT_EQ(rows[5].Name, "R6");
    EXPECT_EQ(rows[5].Phone1, "");
    EXPECT_EQ(rows[9].Name, "R10"); // only the first block's ten users

    struct Case {
        platform::LocalDateTime now;
        bool awayBlanked;
    } cases[] = {{{2006, 12, 25, 9, 0, 0}, true}, {{2007, 1, 6, 9, 0, 0}, false}};
    for (const auto& c : cases) {
        // The filter is given no date and takes today from the clock, so the clock must be set
        // before it runs.
        clock_.Set(c.now);
        TUserCallList filtered;
        // Loaded afresh for each date, as the filter blanks the telephones in the rows themselves.
        LoadUserCallList(first, filtered);
        FilterUserCallList(filtered);
        EXPECT_EQ(filtered[0].Name, "Away");
        EXPECT_EQ(filtered[0].Title1, "Home");
        EXPECT_EQ(filtered[0].Title3, "Cell");
        // Name and titles stay, so the responsible remains in the list and only the three numbers
        // go.
        for (const auto* phone : {&filtered[0].Phone1, &filtered[0].Phone2, &filtered[0].Phone3})
            EXPECT_EQ(phone->empty(), c.awayBlanked) << c.now.day;
        EXPECT_EQ(filtered[1].Phone3, "333");
    }
}

TEST_F(UsersTest, UsersVerbListsWithoutPassWords) {
    ASSERT_EQ(test::SaveClientNumber(*client_), 0);
    client_->CurrentPartition = 10;
    for (int i = 1; i < 12; ++i)
        (*table_)[i] = User("U" + std::to_string(i + 1), std::to_string(i + 1));
    (*table_)[0] = User("Ann Smith", "1", "SECRETPW");
    (*table_)[0].KeypadCode = "987654";
    (*table_)[0].UserPhone1 = "5551234";
    Save();
    // Save() has put the chain's first block into partition 10 of client_. The record is stored
    // again so that the program, which reads the data folder, can find the chain.
    client_->CurrentPartition = 0;
    ASSERT_EQ(test::SaveClientNumber(*client_), 0);

    auto run = [&](std::vector<std::string> args) {
        // The data folder and the verb go in front, so the calls below give just account,
        // partition and options.
        args.insert(args.begin(), {"--data-root", root_, "users"});
        return test::RunProgram(test::ToolPath("korvstore"), args);
    };
    auto json = run({"1a2", "A", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Twelve users take two blocks, and the last place is written first: it gets record 0 and the
    // first place record 1.
    EXPECT_NE(json.out.find("\"blocks\":[1,0]"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"name\":\"Ann Smith\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"user\":12"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"passcard_set\":true"), std::string::npos) << json.out;
    // The same partition as A above, given in decimal.
    auto text = run({"1A2", "10"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("5551234"), std::string::npos) << text.out;
    // Neither form of the output may show the pass word or the keypad code; the JSON says just
    // that a pass card is set.
    for (const auto& r : {json, text}) {
        EXPECT_EQ(r.out.find("SECRETPW"), std::string::npos);
        EXPECT_EQ(r.out.find("987654"), std::string::npos);
    }
    EXPECT_EQ(run({"1A2", "0"}).out, "");
    // A partition number of 11 ends with exit 2, an account that is not stored with exit 1.
    EXPECT_EQ(run({"1A2", "11"}).exitCode, 2);
    EXPECT_EQ(run({"FFF", "0"}).exitCode, 1);

    // A damaged chain: the users read so far, then a refusal.
    WriteBlockAt(0, 1, "Loop");
    // The chain starts at block 1, which leads to block 0, and that now leads back to 1. Ann Smith
    // is in block 1, so she is printed before the loop is met.
    auto looped = run({"1A2", "A"});
    EXPECT_EQ(looped.exitCode, 1);
    EXPECT_NE(looped.err.find("comes back to block 1"), std::string::npos) << looped.err;
    EXPECT_NE(looped.out.find("Ann Smith"), std::string::npos);
}

} // namespace
} // namespace korv
