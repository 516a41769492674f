// Two processes adding records to one city or installer file at once, each through its own tab: every
// add takes its number while the file is held, so all 100 records arrive, none written over.
#include "admin/groups/CitiesTab.h"
#include "tests/admin/groups/GroupsFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

namespace korv::groups {
namespace {

constexpr int kEach = 50;

// Runs `add(i)` for i = 0..49 in each of two child processes released together; true when both
// children did all their adds.
bool InTwoProcesses(const std::function<bool(char who, int i)>& add) {
    int gate[2];
    if (::pipe(gate) != 0)
        return false;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        if (children[c] == 0) {
            ::close(gate[1]);
            char go;
            (void)!::read(gate[0], &go, 1);
            bool ok = true;
            for (int i = 0; i < kEach && ok; ++i)
                ok = add(static_cast<char>('A' + c), i);
            ::_exit(ok ? 0 : 1);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]); // both children see the end of the pipe at once
    bool ok = true;
    for (pid_t child : children) {
        int status = 0;
        ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

std::string Name(char who, int i) {
    return std::string(1, who) + "-" + std::to_string(i);
}

// Every name of both processes once, and nothing else.
void ExpectAllOnce(const std::vector<std::string>& rows) {
    std::map<std::string, int> seen;
    for (const std::string& row : rows)
        ++seen[row];
    EXPECT_EQ(rows.size(), 2u * kEach);
    for (char who : {'A', 'B'})
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(seen[Name(who, i)], 1) << Name(who, i);
}

class ConcurrentAddsTest : public test::GroupsFixture {};

TEST_F(ConcurrentAddsTest, TwoProcessesAddFiftyCitiesEach) {
    ASSERT_TRUE(InTwoProcesses([](char who, int i) {
        // Each add starts from the list as the tab showed it, as an operator would.
        TCitiesModel tab;
        tab.Fill();
        TCityRecord city;
        city.CityName = Name(who, i);
        city.PolicePhone1 = "911";
        return tab.Save(tab.addRow(), TCityRecord{}, city).ok();
    }));
    TCitiesModel tab;
    tab.Fill();
    std::vector<std::string> names(tab.rows().begin(), tab.rows().end() - 1);
    ExpectAllOnce(names);
    EXPECT_EQ(tab.rows().back(), "(Add)");
    EXPECT_EQ(tab.Select(57).PolicePhone1, "911");
}

TEST_F(ConcurrentAddsTest, TwoProcessesAddFiftyInstallersEach) {
    ASSERT_TRUE(InTwoProcesses([](char who, int i) {
        TInstallersModel tab(Session::Station());
        tab.Fill();
        TInstallerRecord installer;
        ClearInstaller(installer);
        installer.InstallerName = Name(who, i);
        installer.InstallerGroup = "NORTH";
        return tab.Save(tab.addRow(), installer, installer).ok();
    }));
    TInstallersModel tab(Session::Station());
    tab.Fill();
    std::vector<std::string> names(tab.rows().begin(), tab.rows().end() - 1);
    ExpectAllOnce(names);
    // Each record carries its own number, as the logins look installers up by it.
    for (int r = 0; r < 2 * kEach; ++r) {
        TInstallerRecord installer;
        installer.InstallerNumber = static_cast<int16_t>(r);
        ReadInstaller(installer);
        EXPECT_EQ(installer.InstallerNumber, r);
    }
}

} // namespace
} // namespace korv::groups
