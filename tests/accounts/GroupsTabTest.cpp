// The groups tab's logic: a toggle is a change of the dossier that the save question decides, the
// member files and the slots agree after a save, the rows and the jump by key, the sixteen slots.
#include "accounts/GroupsTab.h"
#include "accounts/DossierSession.h"
#include "store/base/SortedLists.h"
#include "tests/accounts/AccountFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace korv {
namespace {

using platform::Prompter;

class GroupsTabTest : public test::AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        full_ = MakeFullAccount("12", "Smith"); // member of NORTH
        for (const char* g : {"SOUTH", "beta", "Alpha"})
            ASSERT_TRUE(CreateGroup(g).ok());
        ASSERT_TRUE(WriteGroupDescription("SOUTH", "South shore").ok());
        TGroupPeriod period;
        period.begin = {2006, 12, 1, 5};
        period.end = {2007, 1, 31, 3};
        ASSERT_TRUE(WriteGroupPeriod("SOUTH", period).ok());
        dossier_ = std::make_unique<TDossierSession>(
            session_, [this] { return std::make_shared<const TCompanyConfig>(config_); });
        ASSERT_EQ(dossier_->Find({"12", "", "", "", ""}), TBrowseResult::Found);
        dossier_->Prepare(TDossierTab::Groups);
    }
    void TearDown() override {
        dossier_.reset();
        AccountFixture::TearDown();
    }

    // Every file of the data folder but the lock tables, with its bytes.
    std::map<std::string, std::string> DataFiles() {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(platform::DataFolder()))
            if (e.is_regular_file() && e.path().extension() != ".LCK")
                files[e.path().filename().string()] = test::ReadFileBytes(e.path().string());
        return files;
    }
    std::vector<std::string> Members(const std::string& group) {
        std::vector<std::string> keys;
        ReadSortedList(GroupFileName(group, ".GRP"), &keys);
        return keys;
    }
    TClientRecord Stored() {
        TClientRecord r;
        int32_t recno = -1;
        LoadClient("12", recno, r, session_);
        return r;
    }

    test::FullAccount full_;
    std::unique_ptr<TDossierSession> dossier_;
};

// Joining SOUTH and leaving NORTH, then the save question: No leaves every file as it was; Yes
// writes both member files and the slots, which then agree.
TEST_F(GroupsTabTest, TogglesWaitForTheSaveQuestion) {
    for (const Prompter::Answer answer : {Prompter::Answer::No, Prompter::Answer::Yes}) {
        SCOPED_TRACE(answer == Prompter::Answer::Yes ? "Yes" : "No");
        const auto before = DataFiles();
        EXPECT_EQ(ToggleGroup(*dossier_, "SOUTH"), TGroupToggle::Joined);
        EXPECT_EQ(ToggleGroup(*dossier_, "NORTH"), TGroupToggle::Left);
        EXPECT_EQ(DataFiles(), before); // nothing written at the toggle
        EXPECT_TRUE(dossier_->Changes().client);
        prompter_.QueueAnswer(answer);
        ASSERT_TRUE(dossier_->AskToSave());
        if (answer == Prompter::Answer::No) {
            EXPECT_EQ(DataFiles(), before);
            EXPECT_TRUE(HasGroupSlot("NORTH", dossier_->client().GroupSlots));
            EXPECT_FALSE(HasGroupSlot("SOUTH", dossier_->client().GroupSlots));
            continue;
        }
        EXPECT_EQ(Members("SOUTH"), std::vector<std::string>{"12"});
        EXPECT_EQ(Members("NORTH"), std::vector<std::string>{});
        const TClientRecord r = Stored();
        EXPECT_TRUE(HasGroupSlot("SOUTH", r.GroupSlots));
        EXPECT_FALSE(HasGroupSlot("NORTH", r.GroupSlots));
        EXPECT_FALSE(dossier_->Modified());
    }
}

// A group joined in the dossier and deleted at another station before the save is not made again:
// the save says so and clears its slot; saved again, the record holds the other changes.
TEST_F(GroupsTabTest, AGroupDeletedElsewhereIsNotMadeAgain) {
    EXPECT_EQ(ToggleGroup(*dossier_, "SOUTH"), TGroupToggle::Joined);
    EXPECT_EQ(ToggleGroup(*dossier_, "NORTH"), TGroupToggle::Left);
    ASSERT_TRUE(DeleteGroup("SOUTH").ok()); // another station
    const Status s = dossier_->Save();
    EXPECT_TRUE(s.IsRefused()) << s.ToString();
    EXPECT_NE(s.message().find("SOUTH"), std::string::npos) << s.message();
    EXPECT_FALSE(GroupExists("SOUTH"));
    EXPECT_FALSE(std::filesystem::exists(platform::DataPath(GroupFileName("SOUTH", ".GRG"))));
    EXPECT_FALSE(HasGroupSlot("SOUTH", dossier_->client().GroupSlots));
    EXPECT_TRUE(HasGroupSlot("NORTH", Stored().GroupSlots)) << "nothing written by the refused save";
    ASSERT_TRUE(dossier_->Save().ok());
    EXPECT_FALSE(GroupExists("SOUTH"));
    EXPECT_FALSE(HasGroupSlot("SOUTH", Stored().GroupSlots));
    EXPECT_FALSE(HasGroupSlot("NORTH", Stored().GroupSlots));
    EXPECT_EQ(Members("NORTH"), std::vector<std::string>{});
}

// Toggling a group twice is no change: no question, no file written.
TEST_F(GroupsTabTest, ToggleTwiceIsNoChange) {
    const auto before = DataFiles();
    for (const char* g : {"SOUTH", "NORTH"}) {
        ToggleGroup(*dossier_, g);
        ToggleGroup(*dossier_, g);
    }
    EXPECT_FALSE(dossier_->Modified());
    EXPECT_TRUE(dossier_->AskToSave());
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(DataFiles(), before);
}

// Sixteen groups already: the seventeenth is refused and nothing changes; the viewer changes nothing.
TEST_F(GroupsTabTest, FullSlotsAndTheViewer) {
    TGroupSlots& slots = dossier_->client().GroupSlots;
    for (int i = 0; i < kGroupSlotCount; ++i)
        if (slots.IsEmpty(i))
            slots.SetSlot(i, "G" + std::to_string(i));
    const TGroupSlots full = slots;
    EXPECT_EQ(ToggleGroup(*dossier_, "SOUTH"), TGroupToggle::Full);
    EXPECT_EQ(dossier_->client().GroupSlots, full);

    TDossierSession viewer(session_, [this] { return std::make_shared<const TCompanyConfig>(config_); });
    ASSERT_TRUE(viewer.View("12", 0));
    const TGroupSlots shown = viewer.client().GroupSlots;
    EXPECT_EQ(ToggleGroup(viewer, "NORTH"), TGroupToggle::ReadOnly);
    EXPECT_EQ(viewer.client().GroupSlots, shown);
}

// The rows: sorted names, membership, description, period; the jump by key folds case.
TEST_F(GroupsTabTest, RowsAndJumpByKey) {
    const auto rows = GroupRows(dossier_->client().GroupSlots, "");
    std::vector<std::string> names;
    for (const TGroupRow& r : rows)
        names.push_back(r.name);
    ASSERT_EQ(names, (std::vector<std::string>{"ALPHA", "BETA", "NORTH", "SOUTH"}));
    EXPECT_TRUE(rows[2].member);
    EXPECT_FALSE(rows[3].member);
    EXPECT_EQ(rows[3].description, "South shore");
    EXPECT_EQ(rows[3].from, "2006/12/01");
    EXPECT_EQ(rows[3].till, "2007/01/31");
    EXPECT_EQ(rows[0].from, "");
    const std::vector<std::pair<char, int>> keys{{'b', 1}, {'S', 3}, {'n', 2}, {'z', -1}, {'1', -1}, {'+', -1}};
    for (const auto& [key, row] : keys)
        EXPECT_EQ(FindGroupRow(rows, key), row) << key;
}

} // namespace
} // namespace korv
