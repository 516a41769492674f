// Account groups: group files, member lists, slots, listing and the intersection of groups.
#include "store/accounts/Groups.h"
#include "store/base/FileAccess.h"
#include "store/base/SortedLists.h"

#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace korv {
namespace {

namespace fs = std::filesystem;

// The position in the list is the slot number, and "" leaves that slot free, so a test can place
// gaps. At most sixteen names fit.
TGroupSlots SlotsOf(std::initializer_list<const char*> names) {
    TGroupSlots slots;
    int i = 0;
    for (const char* n : names)
        slots.SetSlot(i++, n);
    return slots;
}

class GroupsTest : public test::TempDataRoot {
protected:
    void TearDown() override { test::TempDataRoot::TearDown(); }
    // Handed to ListGroups and PassesGroupFilter by the tests; empty means that no filter is set.
    std::string groupFilter_; // the login's group filter (Session::groupFilter)
    // Account keys in the order of the member list. The outcome of the read is not checked, so a
    // test that must tell a failed read from an empty list calls ReadSortedList itself.
    std::vector<std::string> Members(const std::string& group) {
        std::vector<std::string> keys;
        ReadSortedList(GroupFileName(group, ".GRP"), &keys);
        return keys;
    }
    // Every file under the temporary root, as paths relative to it.
    std::vector<std::string> AllFiles() {
        // Sorted because a directory walk has no fixed order. Folders are not counted, so an empty
        // result means no files, even if KORV itself exists.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root_))
            if (e.is_regular_file())
                files.push_back(fs::relative(e.path(), root_).string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST(GroupCodec, PeriodAndSlotBytes) {
    TGroupPeriod p{{2006, 12, 24, 0}, {2007, 1, 2, 2}};
    uint8_t bytes[kGroupPeriodSize];
    codec::PutGroupPeriod(bytes, p);
    const uint8_t golden[kGroupPeriodSize] = {0xD6, 0x07, 12, 0, 24, 0, 0, 0, 0xD7, 0x07, 1, 0, 2, 0, 2, 0};
    EXPECT_EQ(std::memcmp(bytes, golden, sizeof golden), 0);
    EXPECT_EQ(codec::GetGroupPeriod(golden), p);

    // A slot keeps 8 bytes; bytes of slots nobody touches survive a round trip.
    uint8_t image[kGroupSlotsSize];
    // The filler leaves stray bytes behind the zero length of slot 1, which must still count as
    // empty: the length byte decides, not the characters after it.
    std::memset(image, 0xEE, sizeof image);
    image[0] = 3;
    std::memcpy(image + 1, "ABC", 3);
    image[9] = 0;
    auto slots = TGroupSlots::FromBytes(image);
    EXPECT_EQ(slots.Slot(0), "ABC");
    EXPECT_TRUE(slots.IsEmpty(1));
    slots.SetSlot(2, "LONGERNAME");
    EXPECT_EQ(slots.Slot(2), "LONGERNA");
    uint8_t back[kGroupSlotsSize];
    slots.ToBytes(back);
    // Slot n starts at byte 9 * n, so slots 0 and 1 take bytes 0 to 17, the changed slot 2 takes
    // 18 to 26, and the untouched rest starts at 27.
    EXPECT_EQ(std::memcmp(back, image, 18), 0); // slots 0 and 1 as read
    // The length stored is that of the cut text, 8, not the 10 of the name passed in.
    EXPECT_EQ(back[18], 8);
    EXPECT_EQ(std::memcmp(back + 27, image + 27, kGroupSlotsSize - 27), 0);
}

// The rule of new names, and the looser one of names older data made: those are files of the data
// folder all the same, never a way out of it.
TEST(GroupNames, TheRule) {
    struct Case {
        std::string name;
        bool valid;  // may be given to a new group
        bool usable; // names an existing group's files
    };
    const Case cases[] = {
        {"NORTH", true, true},
        {"north_2", true, true},
        {"A-B", true, true},
        {"_HIDDEN", true, true},
        {std::string(28, 'G'), true, true},
        {std::string(29, 'G'), false, false},
        {"", false, false},
        {"../x", false, false},
        {"..", false, false},
        {".", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"a b", false, true},
        {"a.b", false, true},
        {std::string("a\0b", 3), false, false},
        {"\xC9T\xC9", false, true},
        {"*", false, true},
    };
    // An unusable name gives an empty path, so callers of GroupFileName can detect it before any
    // file is opened. Every valid name is also usable; the reverse does not hold, as "a b" shows.
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidGroupName(c.name), c.valid) << c.name;
        EXPECT_EQ(IsUsableGroupName(c.name), c.usable) << c.name;
        EXPECT_EQ(GroupFileName(c.name, ".GRP").empty(), !c.usable) << c.name;
    }
    // The path keeps the case it was given. Matching it to NORTH.GRP on disk is left to the
    // opening of the file.
    EXPECT_EQ(GroupFileName("north", ".GRP"), "\\KORV\\north.GRP");
}

TEST_F(GroupsTest, CreateDescribeMailAndDelete) {
    ASSERT_TRUE(CreateGroup("north").ok());
    EXPECT_TRUE(GroupExists("north"));
    EXPECT_TRUE(GroupExists("NORTH")); // one group whatever the case
    EXPECT_TRUE(CreateGroup("NORTH").IsRefused()) << "the group exists";
    // Creating a group makes two empty files, the member list and the description.
    EXPECT_EQ(ReadDataFile("NORTH.GRP"), "");
    EXPECT_EQ(ReadDataFile("NORTH.GRG"), "");

    ASSERT_TRUE(WriteGroupDescription("north", "Dealer of the north side, region 12 and 13 (old)").ok());
    EXPECT_EQ(ReadDataFile("NORTH.GRG"), "Dealer of the north side, region 12 and 13 (old)\r\n");
    // The file keeps the whole line, but reading returns its first 40 characters, here with the
    // blank after "and" as the last one.
    EXPECT_EQ(ReadGroupDescription("north"), "Dealer of the north side, region 12 and ");
    // A path of one of the group's files works as well as the bare name; the extension given does
    // not matter, as the member list's path finds the description.
    EXPECT_EQ(ReadGroupDescription("\\KORV\\NORTH.GRP"), "Dealer of the north side, region 12 and ");

    EXPECT_EQ(ReadGroupEmail("north"), "");
    ASSERT_TRUE(WriteGroupEmail("north", "alarms@north.example").ok());
    EXPECT_EQ(ReadDataFile("NORTH.GRE"), "alarms@north.example\r\n");
    EXPECT_EQ(ReadGroupEmail("\\KORV\\NORTH.GRE"), "alarms@north.example");
    // An empty address removes the file instead of leaving an empty one.
    ASSERT_TRUE(WriteGroupEmail("north", "").ok());
    EXPECT_FALSE(fs::exists(root_ + "/KORV/NORTH.GRE"));
    // Set again so that DeleteGroup below has an e-mail file to remove along with the list and the
    // description.
    ASSERT_TRUE(WriteGroupEmail("north", "x@y.example").ok());

    TGroupPeriod period{{2006, 12, 24, 0}, {2007, 1, 2, 2}};
    ASSERT_TRUE(WriteGroupPeriod("north", period).ok());
    EXPECT_EQ(ReadDataFile("NORTH.GRC").size(), 16u);
    TGroupPeriod back;
    ASSERT_TRUE(ReadGroupPeriod("NORTH", &back));
    EXPECT_EQ(back, period);

    // Deleting the group leaves its period.
    ASSERT_TRUE(DeleteGroup("north").ok());
    EXPECT_FALSE(GroupExists("north"));
    EXPECT_EQ(AllFiles(), std::vector<std::string>{"KORV/NORTH.GRC"});
    ASSERT_TRUE(DeleteGroup("north").ok()); // missing files are no error
    ASSERT_TRUE(DeleteGroupPeriod("north").ok());
    ASSERT_TRUE(DeleteGroupPeriod("north").ok());
    EXPECT_FALSE(ReadGroupPeriod("north", &back));
    EXPECT_EQ(AllFiles(), std::vector<std::string>{});
}

TEST_F(GroupsTest, BadNamesAreRefusedAndWriteNothing) {
    // "NINECHARS" has only permitted characters, but nine of them, one more than a group slot
    // keeps. These names fail as invalid arguments, unlike an existing group, which is refused.
    for (const char* name : {"../x", "..", "a/b", "x y", "NINECHARS"}) {
        const Status created = CreateGroup(name);
        EXPECT_TRUE(created.IsInvalidArgument()) << name;
        EXPECT_NE(created.message().find("Invalid group name"), std::string::npos) << created.message();
    }
    EXPECT_FALSE(WriteGroupDescription("../x", "d").ok());
    EXPECT_FALSE(WriteGroupEmail("../x", "a@b").ok());
    EXPECT_FALSE(WriteGroupPeriod("../x", TGroupPeriod{}).ok());
    EXPECT_FALSE(DeleteGroup("../x").ok());
    // The slots must stay empty too: a slot set before the name is checked would leave the account
    // naming a group without a member list.
    TGroupSlots slots;
    EXPECT_FALSE(AddClientToGroup("../x", &slots, "12"));
    EXPECT_TRUE(slots.IsEmpty(0));
    EXPECT_FALSE(GroupExists("../x"));
    EXPECT_EQ(ReadGroupDescription("../x"), "");
    // From the KORV folder "../x" leads to the temporary root, which AllFiles walks, so a file
    // written there would show up here.
    EXPECT_EQ(AllFiles(), std::vector<std::string>{});
}

// Groups that older data made under names the new-group rule refuses ("NORD EST", "ÉTÉ" in
// Windows-1252) are listed and used like any other; a new group still follows the rule.
TEST_F(GroupsTest, GroupsOfOlderNamesAreListedAndUsable) {
    const std::string ete = "\xC9T\xC9";
    // The files are written directly because CreateGroup does not accept these names.
    for (const std::string& g : {std::string("NORD EST"), ete})
        WriteDataFile(g + ".GRP", "");
    EXPECT_EQ(ListGroups(""), (std::vector<std::string>{"NORD EST", ete}));
    for (const std::string& g : {std::string("NORD EST"), ete}) {
        EXPECT_TRUE(GroupExists(g)) << g;
        ASSERT_TRUE(WriteGroupDescription(g, "Old").ok()) << g;
        EXPECT_EQ(ReadGroupDescription(g), "Old");
        ASSERT_TRUE(WriteGroupPeriod(g, {{2006, 12, 24, 0}, {2006, 12, 26, 2}}).ok());
        // "NORD EST" is exactly eight characters, so it fits a slot uncut and HasGroupSlot can
        // find it again.
        TGroupSlots slots;
        ASSERT_TRUE(AddClientToGroup(g, &slots, "12")) << g;
        EXPECT_TRUE(HasGroupSlot(g, slots));
        std::vector<std::string> members;
        ASSERT_TRUE(ReadSortedList(GroupFileName(g, ".GRP"), &members));
        EXPECT_EQ(members, std::vector<std::string>{"12"});
    }
    EXPECT_FALSE(CreateGroup("SUD OUEST").ok()); // a new name follows the rule
    // The driver takes the typed (UTF-8) name in the station's code page.
    auto r = Korvstore({"group", "show", "\xC3\x89T\xC3\x89"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("group: \xC3\x89T\xC3\x89\ndescription: Old\n"), std::string::npos) << r.out;
    r = Korvstore({"group", "list"});
    EXPECT_EQ(r.out, "NORD EST\n\xC3\x89T\xC3\x89\n");
    EXPECT_EQ(Korvstore({"group", "add", "NORD EST", "34"}).exitCode, 0);
}

TEST_F(GroupsTest, DriverRefusesAGroupOutsideTheDataFolder) {
    auto r = Korvstore({"group", "create", "../x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Invalid group name"), std::string::npos) << r.err;
    // The first element spells out its type because the type of the whole list is deduced from it;
    // bare braces alone would not compile.
    for (std::vector<std::string> args : {std::vector<std::string>{"group", "describe", "../x", "d"},
                                          {"group", "add", "../x", "12"},
                                          {"group", "email", "../x", "a@b"},
                                          {"group", "period", "../x", "2006-01-01", "2006-01-31"},
                                          {"group", "intersect", "../x"}})
        EXPECT_EQ(Korvstore(args).exitCode, 1) << args[1];
    EXPECT_EQ(AllFiles(), std::vector<std::string>{});
    // One level above the temporary root, which AllFiles does not reach. Both spellings are tried
    // because file names may be put in upper case when written.
    EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / "x.GRP"));
    EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / "X.GRP"));
}

TEST_F(GroupsTest, DriverCreatesShowsAndLists) {
    ASSERT_EQ(Korvstore({"group", "create", "north"}).exitCode, 0);
    EXPECT_EQ(Korvstore({"group", "create", "NORTH"}).exitCode, 1);
    ASSERT_EQ(Korvstore({"group", "describe", "north", "Dealer"}).exitCode, 0);
    ASSERT_EQ(Korvstore({"group", "email", "north", "a@b.example"}).exitCode, 0);
    ASSERT_EQ(Korvstore({"group", "period", "north", "2006-12-24", "2007-01-02"}).exitCode, 0);
    ASSERT_EQ(Korvstore({"group", "add", "north", "A", "10", "9"}).exitCode, 0);
    auto r = Korvstore({"group", "show", "north", "--json"});
    // The members come back in the order of the sorted list: 9, A, 10. That is neither the order
    // they were added in nor plain text order, which would put 10 first.
    EXPECT_EQ(r.out,
              "{\"name\":\"north\",\"description\":\"Dealer\",\"email\":\"a@b.example\","
              "\"period\":{\"begin\":\"2006/12/24\",\"end\":\"2007/01/02\"},\"members\":[\"9\",\"A\",\"10\"]}\n");
    // 2006-12-24 was a Sunday, 2007-01-02 a Tuesday.
    TGroupPeriod p;
    // The command line gives no weekday, so the driver must work it out from the date before
    // storing the period.
    ASSERT_TRUE(ReadGroupPeriod("north", &p));
    EXPECT_EQ(p.begin.dayOfWeek, 0);
    EXPECT_EQ(p.end.dayOfWeek, 2);
    r = Korvstore({"group", "list"});
    // The list shows the name of the file, in upper case, while "show" above repeats the name as
    // typed.
    EXPECT_EQ(r.out, "NORTH\n");
    // A date that does not exist is an error in the arguments, exit code 2; a group that is
    // refused gives 1.
    EXPECT_EQ(Korvstore({"group", "period", "north", "2006-02-30", "2007-01-02"}).exitCode, 2);
}

TEST_F(GroupsTest, AddAndRemoveClients) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    TGroupSlots slots = SlotsOf({"EAST", "", "WEST"});
    // Joining a group changes two places, the group's member list and the account's slots, and
    // leaving it must undo both. The slot keeps the name as typed, so later comparisons have to
    // ignore case.
    ASSERT_TRUE(AddClientToGroup("north", &slots, "1A"));
    EXPECT_EQ(slots.Slot(1), "north"); // the first free slot
    EXPECT_EQ(Members("NORTH"), std::vector<std::string>{"1A"});
    EXPECT_TRUE(HasGroupSlot("NORTH", slots));
    EXPECT_TRUE(IsClientInGroup(slots, "North"));

    slots.SetSlot(5, "NORTH"); // twice in the slots: both go
    ASSERT_TRUE(RemoveClientFromGroup("North", &slots, "1A").ok());
    EXPECT_FALSE(HasGroupSlot("NORTH", slots));
    EXPECT_EQ(slots.Slot(0), "EAST");
    EXPECT_EQ(slots.Slot(2), "WEST");
    EXPECT_EQ(Members("NORTH"), std::vector<std::string>{});

    // Sixteen groups already: no seventeenth, nothing written.
    TGroupSlots full;
    for (int i = 0; i < kGroupSlotCount; ++i)
        full.SetSlot(i, "G" + std::to_string(i));
    // The free slot has to be looked for before the list is written, or the list would hold an
    // account whose slots do not name the group.
    EXPECT_FALSE(AddClientToGroup("NORTH", &full, "1A"));
    EXPECT_FALSE(HasGroupSlot("NORTH", full));
    EXPECT_EQ(Members("NORTH"), std::vector<std::string>{});
}

TEST_F(GroupsTest, SlotTests) {
    const TGroupSlots slots = SlotsOf({"NORTH", "", "dealer"});
    struct Case {
        const char* name;
        bool inGroup;
    };
    // In IsClientInGroup a '*' and up to seven characters after it are cut out before the name is
    // compared: "NOR*1234567TH" becomes "NORTH" and matches, while "*NORTH" becomes empty and
    // matches nothing. Without a '*' the whole name must match, so "NORT" fails.
    const Case cases[] = {
        {"NORTH", true},  {"north", true},   {"DEALER", true}, {"NORTH*ABC", true}, {"NOR*1234567TH", true},
        {"NORTH*", true}, {"*NORTH", false}, {"NORT", false},  {"", false},         {"*", false},
        {"SOUTH", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsClientInGroup(slots, c.name), c.inGroup) << c.name;
    // HasGroupSlot takes the name literally; the '*' has no meaning there.
    EXPECT_FALSE(HasGroupSlot("NORTH*ABC", slots));
    EXPECT_FALSE(HasGroupSlot("", slots)); // a free slot names no group

    // With no filter every account passes; with one, the account must have that group in a slot,
    // whatever the case.
    EXPECT_TRUE(PassesGroupFilter(groupFilter_, slots));
    groupFilter_ = "Dealer";
    EXPECT_TRUE(PassesGroupFilter(groupFilter_, slots));
    groupFilter_ = "SOUTH";
    EXPECT_FALSE(PassesGroupFilter(groupFilter_, slots));

    TGroupSlots cleared = slots;
    ClearGroupSlots(&cleared);
    for (int i = 0; i < kGroupSlotCount; ++i)
        EXPECT_TRUE(cleared.IsEmpty(i));
}

TEST_F(GroupsTest, DropMissingGroupsEmptiesOnlyGoneGroups) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(CreateGroup("EAST").ok());
    WriteDataFile("NORD EST.GRP", ""); // a group of older data
    TGroupSlots slots = SlotsOf({"NORTH", "GONE", "east", "a/b", "NORD EST", "x y"});
    // The slot says "east" and the group was EAST: the lookup ignores case, so the slot is emptied
    // because the group is gone, not because of its spelling.
    ASSERT_TRUE(DeleteGroup("EAST").ok());
    DropMissingGroups(&slots);
    EXPECT_EQ(slots.Slot(0), "NORTH");
    EXPECT_TRUE(slots.IsEmpty(1));
    EXPECT_TRUE(slots.IsEmpty(2));
    EXPECT_EQ(slots.Slot(3), "a/b"); // cannot be looked up, so it stays
    EXPECT_EQ(slots.Slot(4), "NORD EST");
    EXPECT_TRUE(slots.IsEmpty(5)); // an older name whose group is gone
}

// Within a file batch, where a group found missing costs no open again: a group there is found
// whatever case names it, one missing is not, one the batch makes is; after the batch another
// station's new group is found.
TEST_F(GroupsTest, GroupsFoundWithinABatch) {
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    {
        TFileBatch batch;
        // The second pass asks again for names already looked up, so a remembered answer must
        // agree with the first one.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(GroupExists("north"));
            EXPECT_TRUE(GroupExists("NORTH"));
            EXPECT_FALSE(GroupExists("LATE"));
        }
        ASSERT_TRUE(CreateGroup("OWN").ok());
        EXPECT_TRUE(GroupExists("OWN"));
        // Written without the group functions, as another station would do it. LATE was already
        // found missing in this batch, so nothing is asserted about it until the batch ends with
        // the scope.
        WriteDataFile("LATE.GRP", "");
    }
    EXPECT_TRUE(GroupExists("LATE"));
}

TEST_F(GroupsTest, ListGroupsSortedFilteredAndCapped) {
    for (const char* f : {"ZULU.GRP", "ALPHA.GRP", "_HIDDEN.GRP", "LONGGROUPNAME15.GRP", "MID.GRP", "NOTES.TXT",
                          "BAD NAME.GRP", "ALPHA.GRG"})
        WriteDataFile(f, "");
    fs::create_directories(root_ + "/KORV/DIR.GRP");
    // The text file, the description file and the folder DIR.GRP are skipped, and LONGGROUPNAME15
    // is cut to twelve characters. The order is by byte value, which puts '_' after 'Z'.
    EXPECT_EQ(ListGroups(groupFilter_),
              (std::vector<std::string>{"ALPHA", "BAD NAME", "LONGGROUPNAM", "MID", "ZULU", "_HIDDEN"}));
    groupFilter_ = "MID";
    // A filter does not narrow the list to its own group: ALPHA and the others remain, and just
    // the name starting with an underscore disappears.
    EXPECT_EQ(ListGroups(groupFilter_), (std::vector<std::string>{"ALPHA", "BAD NAME", "LONGGROUPNAM", "MID", "ZULU"}));
    groupFilter_.clear();

    // With the six groups above this makes 1011 files, eleven more than the list returns.
    for (int i = 0; i < 1005; ++i)
        std::ofstream(root_ + "/KORV/G" + std::to_string(1000 + i) + ".GRP");
    auto names = ListGroups(groupFilter_);
    ASSERT_EQ(names.size(), 1000u);
    EXPECT_EQ(names.front(), "ALPHA");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(GroupsTest, GroupFilesOfAnotherCaseAreListedAsTheGroupTheyOpen) {
    // Written as another installation left them: member list, description and e-mail in lower case.
    auto write = [&](const char* name, const char* bytes) { std::ofstream(root_ + "/KORV/" + name) << bytes; };
    write("zed.grp", "");
    write("Zed.Grg", "Lower-case group\r\n");
    write("zed.gre", "zed@example.com\r\n");
    write("twin.grp", "lower");
    write("TWIN.GRP", "upper");

    // Two files that differ just in case are one group and appear once, in upper case.
    EXPECT_EQ(ListGroups(groupFilter_), (std::vector<std::string>{"TWIN", "ZED"}));
    EXPECT_TRUE(GroupExists("ZED"));
    EXPECT_TRUE(GroupExists("zed"));
    EXPECT_EQ(ReadGroupDescription("ZED"), "Lower-case group");
    EXPECT_EQ(ReadGroupEmail("zed"), "zed@example.com");
    // The group already in upper case keeps its list; the other spelling is left as it was.
    EXPECT_EQ(ReadDataFile("TWIN.GRP"), "upper");
    EXPECT_TRUE(fs::exists(root_ + "/KORV/twin.grp"));
    // Listed again: the same, nothing renamed twice.
    EXPECT_EQ(ListGroups(groupFilter_), (std::vector<std::string>{"TWIN", "ZED"}));
}

TEST_F(GroupsTest, IntersectGroups) {
    auto fill = [&](const char* group, int from, int to, int step) {
        // The upper bound is included. A failed assertion in here leaves the lambda, not the test,
        // so the checks below would still run.
        for (int i = from; i <= to; i += step)
            ASSERT_TRUE(SortedListInsert(GroupFileName(group, ".GRP"), std::to_string(i)).ok());
    };
    fill("EVEN", 0, 300, 2);  // 151 keys: several blocks
    fill("THREE", 0, 300, 3); // 101 keys
    fill("FIVE", 0, 300, 5);
    fill("ODD", 1, 301, 2);

    std::string result;
    // Empty names are ignored, and the number becomes the start of the result file's name, which
    // keeps the results of different callers apart.
    ASSERT_TRUE(GroupListsIntersect({"EVEN", "THREE", "", "", ""}, &result, 7));
    EXPECT_EQ(result, "\\KORV\\7TMPGRP.TMP");
    std::vector<std::string> keys;
    ASSERT_TRUE(ReadSortedList(result, &keys));
    std::vector<std::string> expected;
    // Accounts in both EVEN and THREE are the multiples of 6, 51 keys from 0 to 300.
    for (int i = 0; i <= 300; i += 6)
        expected.push_back(std::to_string(i));
    EXPECT_EQ(keys, expected);

    // Writes the same file again with 11 keys, the multiples of 30, after 51 before, so nothing of
    // the longer list may remain.
    ASSERT_TRUE(GroupListsIntersect({"five", "EVEN", "THREE", "", ""}, &result, 7));
    ASSERT_TRUE(ReadSortedList(result, &keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "30", "60", "90", "120", "150", "180", "210", "240", "270", "300"}));

    // One group alone: all its members.
    ASSERT_TRUE(GroupListsIntersect({"ODD", "", "", "", ""}, &result, 1234));
    // Only the first three characters of the number go into the name, so 1234 gives 123; numbers
    // that begin alike share one result file.
    EXPECT_EQ(result, "\\KORV\\123TMPGRP.TMP");
    ASSERT_TRUE(ReadSortedList(result, &keys));
    EXPECT_EQ(keys.size(), 151u);

    // No common account: false and an empty result file. A missing group has no members.
    for (std::array<std::string, 5> groups : {std::array<std::string, 5>{"EVEN", "ODD", "", "", ""},
                                              {"EVEN", "NOSUCH", "", "", ""},
                                              {"EVEN", "../x", "", "", ""}}) {
        // The path is set even when the call returns false, and the file is emptied, so a caller
        // that reads it anyway finds no accounts from an earlier search.
        EXPECT_FALSE(GroupListsIntersect(groups, &result, -1)) << groups[1];
        EXPECT_EQ(result, "\\KORV\\-1TMPGRP.TMP");
        EXPECT_EQ(ReadDataFile("-1TMPGRP.TMP"), "") << groups[1];
    }

    // No group named: no restriction.
    result = "x";
    // True with an empty path means that all accounts qualify, so callers must test the path
    // before opening it. The "x" above shows that the call really empties it.
    EXPECT_TRUE(GroupListsIntersect({"", "", "", "", ""}, &result, 7));
    EXPECT_EQ(result, "");
}

} // namespace
} // namespace korv
