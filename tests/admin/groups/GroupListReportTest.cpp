// The group list report against the expected files written from the page layout (data/): 25 groups
// give a second page, 48 give a third page that holds only its heading.
#include "admin/groups/GroupListReport.h"
#include "platform/Paths.h"
#include "store/accounts/Groups.h"
#include "store/config/Config.h"
#include "tests/admin/groups/GroupsFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace korv::groups {
namespace {

// The result can be empty, so the tests assert that it is not before comparing; otherwise an empty
// report could match an expected file with nothing in it.
std::string Golden(const std::string& name) {
    return test::ReadFileBytes(std::string(KORV_GROUPS_DATA_DIR) + "/" + name);
}

// Two digits keep the text order of the names equal to their number order: 7 gives G07, which
// sorts before G10, where G7 would sort after it.
std::string Two(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "G%02d", n);
    return text;
}

class GroupListReportTest : public test::GroupsFixture {
protected:
    void SetUp() override {
        GroupsFixture::SetUp();
        config_.InstallationName = "CENTRALE NORD";
        // The operator number becomes part of the report's file name: Print expects 7IOREP.RTF for
        // operator 7.
        session_.op.Number = 7;
    }
    void AddGroups(int count) {
        for (int n = 1; n <= count; ++n) {
            ASSERT_TRUE(CreateGroup(Two(n)).ok());
            ASSERT_TRUE(WriteGroupDescription(Two(n), "Clients of sector " + std::to_string(n)).ok());
        }
    }
    // The checks are EXPECT because ASSERT needs a function returning void; after a failed check
    // the bytes found at the path are still returned.
    std::string Print() {
        std::string path;
        std::atomic<bool> cancelled{false};
        EXPECT_TRUE(PrintGroupList(session_, config_, cancelled, &path).ok());
        EXPECT_EQ(path, platform::DataPath("\\KORV\\7IOREP.RTF"));
        return test::ReadFileBytes(path);
    }

    Session session_;
};

TEST_F(GroupListReportTest, TwentyFiveGroupsTakeTwoPages) {
    // G01 to G24 and LONGNAME1234 below make the 25 groups of the expected file; G07 counts among
    // them although its .GRG file is removed.
    AddGroups(24);
    // A name of twelve characters (the longest listed) made by older data, and a group whose
    // description file is gone.
    WriteDataFile("LONGNAME1234.GRP", "");
    WriteDataFile("LONGNAME1234.GRG", "Twelve characters\r\n");
    std::filesystem::remove(platform::DataPath(GroupFileName("G07", ".GRG")));
    const std::string want = Golden("group-list-25.rtf");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Print(), want);
}

TEST_F(GroupListReportTest, FortyEightGroupsEndWithAPageOfOnlyItsHeading) {
    AddGroups(48);
    const std::string want = Golden("group-list-48.rtf");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Print(), want);
}

TEST_F(GroupListReportTest, NoGroupGivesTheFrameOnlyAndACancelStillClosesTheFile) {
    EXPECT_EQ(Print(), "{\\rtf1\r\n}");

    AddGroups(3);
    std::string path;
    // The flag is set before the call, so the report is cancelled from the start: no group name is
    // written, yet the call succeeds and the closing brace is there.
    std::atomic<bool> cancelled{true};
    ASSERT_TRUE(PrintGroupList(session_, config_, cancelled, &path).ok());
    EXPECT_EQ(test::ReadFileBytes(path), "{\\rtf1\r\n\r\n\\\\page}");
}

TEST_F(GroupListReportTest, GroupsHiddenByTheOperatorFilterAreNotListed) {
    AddGroups(1);
    ASSERT_TRUE(CreateGroup("_SECRET").ok());
    session_.groupFilter = "G01";
    const std::string text = Print();
    EXPECT_NE(text.find("G01"), std::string::npos);
    EXPECT_EQ(text.find("_SECRET"), std::string::npos);
}

} // namespace
} // namespace korv::groups
