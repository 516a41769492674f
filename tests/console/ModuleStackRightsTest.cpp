// The module stack of the icon bar and function keys, and the rights that open each module.
#include "console/ModuleStack.h"
#include "console/modules/ModuleRights.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

// Runs two tables of cases, one for the order of opened modules and one for the rights that open
// them. The stack cases push, then pop, and compare a string of module codes with the front module
// first. The rights cases start from a cleared security record, grant only the listed rights to
// one level, and compare the complete set of flags. The two tests share no state.
TEST(ModuleStack, PushMovesToFrontPopBringsBackThePrevious) {
    using M = ModuleCode;
    const struct {
        std::vector<M> pushes;
        int pops;
        std::string codes;
    } cases[] = {
        {{M::Accounts}, 0, "<"},
        {{M::Accounts, M::Billing}, 0, "=<"},
        {{M::Accounts, M::Billing}, 1, "<"},
        {{M::Accounts, M::Billing}, 2, ""},
        {{M::Accounts, M::Billing}, 3, ""},
        // Opening the same module again does not grow the stack.
        {{M::Accounts, M::Accounts, M::Accounts}, 0, "<"},
        {{M::Accounts, M::Billing, M::Accounts}, 0, "<="},
        // All five, the last opened first.
        {{M::Accounts, M::Billing, M::Security, M::History, M::Configuration}, 0, "B?>=<"},
        {{M::Accounts, M::Billing, M::Security, M::History, M::Configuration, M::Billing}, 0, "=B?><"},
        {{M::Accounts, M::Billing, M::Security, M::History, M::Configuration}, 2, ">=<"},
    };
    for (const auto& c : cases) {
        ModuleStack s;
        for (M m : c.pushes)
            s.Push(m);
        // May pop more often than was pushed: the case with three pops on two modules expects the
        // extra one to leave the stack empty without harm.
        for (int i = 0; i < c.pops; ++i)
            s.Pop();
        EXPECT_EQ(s.codes(), c.codes) << c.codes;
        // Current leaves an empty stack to its return value. The variable is read only when the
        // expected string has a first character.
        ModuleCode current;
        EXPECT_EQ(s.Current(&current), !c.codes.empty());
        if (!c.codes.empty()) {
            // A module's value is the very character that stands for it in the string, so the cast
            // compares the front module with the first code.
            EXPECT_EQ(static_cast<char>(current), c.codes[0]);
        }
    }
}

TEST(ModuleRights, EachModuleOpensWithItsRights) {
    const struct {
        char level;
        std::vector<int> rights;
        TModuleRights want;
    } cases[] = {
        // alarm accounts billing security history configuration exit backup accountCount
        {'B', {}, {false, false, false, false, false, false, false, false, true}},
        {'B', {1}, {true, false, false, false, false, false, false, false, true}},
        {'D', {5}, {false, true, false, false, false, false, false, false, false}},
        {'D', {9}, {false, true, false, false, false, false, false, false, false}},
        {'D', {10}, {false, false, true, false, false, false, false, false, false}},
        {'D', {11}, {false, false, false, true, false, false, false, false, false}},
        {'D', {12}, {false, false, false, true, false, false, false, false, false}},
        {'D', {13}, {false, false, false, false, true, false, false, false, false}},
        {'D', {15}, {false, false, false, false, true, false, false, false, false}},
        {'D', {16}, {false, false, false, false, false, true, false, false, false}},
        {'D', {17}, {false, false, false, false, false, false, true, false, false}},
        {'M', {2, 3, 4, 18, 19, 20}, {false, false, false, false, false, false, false, false, false}},
        // Level "A" opens the accounts module without rights 5..9 and may set up backups.
        {'A', {}, {false, true, false, false, false, false, false, true, true}},
        {'C', {1, 9, 10, 11, 14, 16, 17}, {true, true, true, true, true, true, true, false, true}},
    };
    for (const auto& c : cases) {
        TSecurityRecord r;
        SetDefaultSecurityRecord(r);
        // Clears the default rights, so that a flag can come only from the rights listed in the
        // case or from the level itself. The account count shows the second kind: without any
        // rights it is true for levels A and B.
        for (auto& row : r.Rights)
            row.fill(0);
        // Rights count from 1 and levels from A: right 9 at level D sets Rights[8][3].
        for (int right : c.rights)
            r.Rights[static_cast<size_t>(right - 1)][static_cast<size_t>(c.level - 'A')] = 1;
        TOperatorEntry op;
        op.InUse = 1;
        op.Number = 4;
        op.Level = c.level;
        EXPECT_EQ(ModuleRightsFor(r, op), c.want) << c.level << " with " << c.rights.size() << " rights";
        // Nobody logged in, or a level outside "A".."M": nothing.
        op.InUse = 0;
        // The rights are still granted and only InUse has changed, so even the flags that come
        // from the level must go.
        EXPECT_EQ(ModuleRightsFor(r, op), TModuleRights()) << c.level;
    }
    TSecurityRecord all;
    SetDefaultSecurityRecord(all);
    TOperatorEntry odd;
    odd.InUse = 1;
    // The first letter after M. It has no column in the rights table, so the level must be refused
    // before it is used as an index.
    odd.Level = 'N';
    EXPECT_EQ(ModuleRightsFor(all, odd), TModuleRights());
}

} // namespace
} // namespace korv
