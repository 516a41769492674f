// The group tab's decisions: the list with its add row, the add and its refusals, description and
// address, the period box (its rule, a running period ended cleanly) and the delete that leaves no
// account naming a group that is gone.
#include "admin/groups/GroupsTab.h"
#include "platform/Paths.h"
#include "store/accounts/GroupRemoval.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/base/SortedLists.h"
#include "tests/admin/groups/GroupsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korv::groups {
namespace {

namespace fs = std::filesystem;

class GroupsTabTest : public test::GroupsFixture {
protected:
    TGroupsModel Tab() {
        TGroupsModel tab(config_, Session::Station());
        tab.Fill();
        return tab;
    }
    int RowOf(const TGroupsModel& tab, const std::string& name) {
        for (size_t i = 0; i < tab.rows().size(); ++i)
            if (tab.rows()[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
    bool Exists(const std::string& name, const char* extension) {
        return fs::exists(platform::DataPath(GroupFileName(name, extension)));
    }
};

TEST_F(GroupsTabTest, AnEmptyStationShowsOnlyTheAddRow) {
    TGroupsModel tab = Tab();
    ASSERT_EQ(tab.rows().size(), 1u);
    EXPECT_EQ(tab.addRow(), 0);
    EXPECT_EQ(tab.rows()[0].name, "");
    EXPECT_EQ(tab.rows()[0].description, "(Add)");
}

TEST_F(GroupsTabTest, AddFoldsTheNameAndRefusesInTheTabsOrder) {
    TGroupsModel tab = Tab();
    TGroupField focus;
    ASSERT_TRUE(tab.AddGroup("ab-1", "Alpha", "alpha@example.com", &focus).ok());
    ASSERT_EQ(tab.rows().size(), 2u);
    EXPECT_EQ(tab.rows()[0].name, "AB-1");
    EXPECT_EQ(tab.rows()[0].description, "Alpha");
    EXPECT_EQ(tab.Email(0), "alpha@example.com");
    EXPECT_EQ(tab.addRow(), 1);

    struct Case {
        const char* name;
        const char* description;
        const char* message;
        TGroupField focus;
    } cases[] = {
        {"ab-1", "", "This group name already exists", TGroupField::Name}, // before the description
        {"NEW", "", "This group needs a description", TGroupField::Description},
        {"A B", "x", "This group name is invalid", TGroupField::Name},
        {"HI!", "x", "This group name is invalid", TGroupField::Name},
        {"", "x", "This group name is invalid", TGroupField::Name},
        {"NINECHARS", "x", "This group name is invalid", TGroupField::Name},
        {"../X", "x", "This group name is invalid", TGroupField::Name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status s = tab.AddGroup(c.name, c.description, "", &focus);
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.message(), c.message);
        EXPECT_EQ(focus, c.focus);
    }
    EXPECT_EQ(Tab().rows().size(), 2u) << "nothing was created by a refusal";
}

TEST_F(GroupsTabTest, DescriptionAndAddressAreRewrittenAndAnEmptyAddressRemovesItsFile) {
    TGroupsModel tab = Tab();
    TGroupField focus;
    ASSERT_TRUE(tab.AddGroup("SOUTH", "Old", "s@example.com", &focus).ok());
    EXPECT_FALSE(tab.SaveDescription(0, std::string(41, 'd'), "").ok()) << "refused, never cut";
    EXPECT_EQ(tab.rows()[0].description, "Old");
    EXPECT_TRUE(Exists("SOUTH", ".GRE"));
    ASSERT_TRUE(tab.SaveDescription(0, std::string(40, 'd'), "").ok());
    EXPECT_EQ(tab.rows()[0].description, std::string(40, 'd'));
    EXPECT_FALSE(Exists("SOUTH", ".GRE"));
    // A new tab (the list filled again) shows the group's own address without a click.
    ASSERT_TRUE(tab.SaveDescription(0, "New", "south@example.com").ok());
    EXPECT_EQ(Tab().Email(0), "south@example.com");
}

TEST_F(GroupsTabTest, APeriodStartsTomorrowAtTheEarliestAndLastsTwoDays) {
    ASSERT_TRUE(CreateGroup("HOLS").ok());
    // Today is 2026/12/15; each click of a day arrow moves one day from there (a date never shown
    // counts as today). Clicks up, then down, on the first and the last day.
    struct Case {
        int fromUp, fromDown, tillUp;
        bool accepted;
    } cases[] = {
        {1, 0, 2, true},  // tomorrow to the day after
        {1, 1, 7, false}, // from today to next week
        {2, 0, 2, false}, // one day
        {3, 0, 1, false}, // ends before it starts
        {0, 0, 2, false}, // first day never shown
        {1, 0, 0, false}, // last day never shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromUp << "-" << c.fromDown << ".." << c.tillUp);
        ASSERT_TRUE(DeleteGroupPeriod("HOLS").ok());
        TGroupsModel tab = Tab();
        tab.BeginPeriod(0);
        EXPECT_EQ(tab.fromText(), "");
        for (int i = 0; i < c.fromUp; ++i)
            tab.StepPeriodDay(true, kStepUp, kStepDay);
        for (int i = 0; i < c.fromDown; ++i)
            tab.StepPeriodDay(true, kStepDown, kStepDay);
        for (int i = 0; i < c.tillUp; ++i)
            tab.StepPeriodDay(false, kStepUp, kStepDay);
        Status s = tab.SavePeriod(0);
        EXPECT_EQ(s.ok(), c.accepted) << s.message();
        TGroupPeriod period;
        EXPECT_EQ(ReadGroupPeriod("HOLS", &period), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(tab.rows()[0].from, "2026/12/16");
            EXPECT_EQ(tab.rows()[0].till, "2026/12/17");
            EXPECT_TRUE(tab.hasPeriod());
        } else {
            EXPECT_EQ(s.message(), "Invalid interval date");
            EXPECT_EQ(tab.rows()[0].from, "");
        }
    }
}

TEST_F(GroupsTabTest, EndingOrReplacingARunningPeriodPutsTheMembersBack) {
    const int32_t member = AddMember("1234", "HOLS");
    const int32_t other = AddMember("5678", "WORK");
    ASSERT_TRUE(WriteGroupPeriod("HOLS", {{2026, 12, 14, 1}, {2026, 12, 22, 2}}).ok());
    ASSERT_EQ(ApplyGroupSchedulePeriods({2026, 12, 14, 1}, "", config_), 1); // it began yesterday
    ASSERT_EQ(InForce(member), kGroupPeriod);

    TGroupsModel tab = Tab();
    const int row = RowOf(tab, "HOLS");
    tab.BeginPeriod(row);
    EXPECT_EQ(tab.fromText(), "2026/12/14");
    EXPECT_TRUE(tab.hasPeriod());
    ASSERT_TRUE(tab.DeletePeriod(row).ok());
    EXPECT_EQ(InForce(member), kNormal);
    EXPECT_FALSE(Exists("HOLS", ".GRC"));
    EXPECT_EQ(tab.rows()[row].from, "");

    // A period that has not begun changes no schedule when it goes.
    ASSERT_TRUE(WriteGroupPeriod("WORK", {{2026, 12, 20, 0}, {2026, 12, 22, 2}}).ok());
    ASSERT_TRUE(tab.DeletePeriod(RowOf(tab, "WORK")).ok());
    EXPECT_EQ(InForce(other), kNormal);

    // A running period given new days ends first; the new one begins on its own first day.
    ASSERT_TRUE(WriteGroupPeriod("HOLS", {{2026, 12, 14, 1}, {2026, 12, 22, 2}}).ok());
    ASSERT_EQ(ApplyGroupSchedulePeriods({2026, 12, 14, 1}, "", config_), 1);
    tab.BeginPeriod(row);
    tab.StepPeriodDay(true, kStepUp, kStepDay);
    tab.StepPeriodDay(true, kStepUp, kStepDay); // from the 14th to the 16th
    ASSERT_TRUE(tab.SavePeriod(row).ok());
    EXPECT_EQ(InForce(member), kNormal);
    TGroupPeriod period;
    ASSERT_TRUE(ReadGroupPeriod("HOLS", &period));
    EXPECT_EQ(FormatDate(period.begin, 'I'), "2026/12/16");
    EXPECT_EQ(FormatDate(period.end, 'I'), "2026/12/22");
}

TEST_F(GroupsTabTest, AGroupThatAccountsNameGoesOnlyWithTheirSlotsCleared) {
    const int32_t member = AddMember("1234", "HOLS");
    AddMember("5678", "HOLS");
    AddMember("9999", "WORK");
    ASSERT_TRUE(WriteGroupPeriod("HOLS", {{2026, 12, 14, 1}, {2026, 12, 22, 2}}).ok());
    ASSERT_EQ(ApplyGroupSchedulePeriods({2026, 12, 14, 1}, "", config_), 2);

    TGroupsModel tab = Tab();
    const int row = RowOf(tab, "HOLS");
    EXPECT_EQ(tab.AccountsNaming(row), (std::vector<std::string>{"1234", "5678"}));
    EXPECT_NE(tab.DeleteQuestion(row).find("2 account(s)"), std::string::npos);

    // Without the operator's yes nothing goes.
    EXPECT_FALSE(tab.DeleteGroup(row, false).ok());
    EXPECT_TRUE(GroupExists("HOLS"));
    EXPECT_EQ(InForce(member), kGroupPeriod);

    ASSERT_TRUE(tab.DeleteGroup(row, true).ok());
    EXPECT_FALSE(GroupExists("HOLS"));
    EXPECT_FALSE(Exists("HOLS", ".GRG"));
    EXPECT_TRUE(AccountsNamingGroup("HOLS").empty());
    EXPECT_EQ(AccountsNamingGroup("WORK"), std::vector<std::string>{"9999"});
    EXPECT_EQ(InForce(member), kNormal) << "the running period ended before its members were taken out";
    EXPECT_EQ(RowOf(tab, "HOLS"), -1);

    // A group no account names goes at once; the add row cannot be deleted.
    ASSERT_TRUE(CreateGroup("EMPTY").ok());
    tab.Fill();
    ASSERT_TRUE(tab.DeleteGroup(RowOf(tab, "EMPTY"), false).ok());
    EXPECT_FALSE(GroupExists("EMPTY"));
    EXPECT_TRUE(tab.DeleteGroup(tab.addRow(), false).ok());
}

// --- Two stations running their periodic tasks on the days of a period ---

class GroupPeriodStationsTest : public test::GroupsFixture {
protected:
    // Both stations run once at `now`, one after the other (`first` first); the schedules each
    // switched (-1: its daily work did not run).
    std::array<int, 2> Run(const std::string& now, int first) {
        const char* names[2] = {"WS1", "WS2"};
        std::array<int, 2> switched{-1, -1};
        for (int k = 0; k < 2; ++k) {
            const int i = (first + k) % 2;
            test::RunResult r = Korvstore({"supervise", "--once"}, test::KorvstoreRun::As(names[i], now));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            const size_t at = r.out.find("temporary change(s) ended, ");
            if (at != std::string::npos)
                switched[i] = std::stoi(r.out.substr(at + 27));
        }
        return switched;
    }
};

TEST_F(GroupPeriodStationsTest, MembersSwitchOnTheFirstDayAndBackAfterTheLastOnce) {
    TCompanyConfig config;
    ASSERT_TRUE(LoadCompanyConfigAtStart(&config).ok());
    config.AutoLateCheck = 1;
    ASSERT_TRUE(WriteCompanyConfig(config, kCompanyFile, false).ok());
    const int32_t a = AddMember("1234", "HOLS");
    const int32_t b = AddMember("5678", "HOLS");
    const int32_t outside = AddMember("9999", "WORK");
    // Given in the tab on the 15th for the 16th to the 18th.
    TGroupsModel tab(config_, Session::Station());
    tab.Fill();
    tab.BeginPeriod(0);
    tab.StepPeriodDay(true, kStepUp, kStepDay);
    for (int i = 0; i < 3; ++i)
        tab.StepPeriodDay(false, kStepUp, kStepDay);
    ASSERT_EQ(tab.rows()[0].name, "HOLS");
    ASSERT_TRUE(tab.SavePeriod(0).ok());

    struct Day {
        const char* now;
        int first;
        std::array<int, 2> switched;
        std::array<uint8_t, 5> members;
    } days[] = {
        {"2026-12-15T10:00:00", 0, {-1, -1}, kNormal}, // the first run only records the day
        {"2026-12-16T00:00:30", 1, {-1, 2}, kGroupPeriod}, {"2026-12-16T00:01:00", 0, {-1, -1}, kGroupPeriod},
        {"2026-12-17T08:00:00", 0, {0, -1}, kGroupPeriod}, {"2026-12-18T07:00:00", 0, {2, -1}, kNormal},
        {"2026-12-19T07:00:00", 1, {-1, 0}, kNormal},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(d.now);
        EXPECT_EQ(Run(d.now, d.first), d.switched);
        EXPECT_EQ(InForce(a), d.members);
        EXPECT_EQ(InForce(b), d.members);
        EXPECT_EQ(InForce(outside), kNormal);
    }
}

} // namespace
} // namespace korv::groups
