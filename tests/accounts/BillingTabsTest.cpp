// The installation and billing tabs without widgets: the cents rule of the price boxes, the
// payments and ledger boxes, the service choices, and the installer choice moving the account
// between the installers' groups.
#include "accounts/BillingTabs.h"
#include "store/accounts/Groups.h"
#include "store/base/DateTime.h"
#include "store/base/Money.h"
#include "store/base/SortedLists.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv::accounts {
namespace {

// Exercises the logic behind the billing and installation tabs by calling it directly. The first
// tests feed typed text to the price, payment and ledger helpers and check the value, the text
// shown back and the cases that keep the earlier value. The InstallerChoice tests write installers
// to a temporary data root, then check that choosing one changes both the client record's group
// slots and the group member files. An installer login that adds an account goes through the same
// two places and also through the list of the current month.
TEST(BillingTabs, PriceBoxesReadCents) {
    // Without a decimal point the digits are read as cents and other characters are dropped: "12,5
    // $" leaves 125 and shows 1.25, and "-3" loses its sign and shows 0.03.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0.00"},  {"5", "0.05"},   {"45", "0.45"}, {"007", "0.07"},  {"12345", "123.45"}, {"12,5 $", "1.25"},
        {"0", "0.00"}, {"abc", "0.00"}, {"-3", "0.03"}, {"1.50", "1.50"}, {"000100", "1.00"},
    };
    for (const auto& [typed, shown] : cases) {
        // Starting at -1, which no case expects, reveals a call that succeeds without setting the
        // value.
        double v = -1;
        std::string text;
        ASSERT_TRUE(FormatPriceCents(typed, &text, &v).ok()) << typed;
        EXPECT_EQ(text, shown) << typed;
        EXPECT_DOUBLE_EQ(v, std::stod(shown)) << typed;
    }
    // Fifteen digits fit (leading zeros aside); more are refused and nothing is changed, where the
    // box once kept the last fifteen.
    double v = 7;
    std::string text = "7.00";
    // Seventeen characters, but the two leading zeros do not count, which leaves exactly the
    // fifteen digits allowed.
    ASSERT_TRUE(FormatPriceCents("00123456789012345", &text, &v).ok());
    EXPECT_EQ(text, "1234567890123.45");
    EXPECT_EQ(RoundToCents(v), 123456789012345);
    // The third entry has sixteen digits once its spaces are dropped, so it is the digits that are
    // limited and not the length of the text. Value and text are reset to 7 each time to show that
    // a refusal touches neither.
    for (const char* tooLong : {"12345678901234567", "1234567890123456", "1 234 567 890 123 456"}) {
        v = 7;
        text = "7.00";
        EXPECT_FALSE(FormatPriceCents(tooLong, &text, &v).ok()) << tooLong;
        EXPECT_FALSE(PriceBoxFits(tooLong)) << tooLong;
        EXPECT_EQ(text, "7.00");
        EXPECT_EQ(v, 7);
    }
    EXPECT_TRUE(PriceBoxFits("0000000000000000000000012345"));
    EXPECT_EQ(PriceText(12.5), "12.50");
    EXPECT_EQ(PriceText(0), "0.00");
}

TEST(BillingTabs, PaymentsAndLedgerBoxes) {
    EXPECT_EQ(ParsePayments("12", 3), 12);
    EXPECT_EQ(ParsePayments("x", 3), 3);
    EXPECT_EQ(ParsePayments("", 3), 3);
    EXPECT_EQ(ParsePayments("257", 3), 1); // the low 8 bits
    // An emptied box means no ledger number and gives -1, while unreadable text such as "42x"
    // keeps the current 4100. GlText goes the other way: -1 is shown as an empty box, but 0 is a
    // real number and is shown.
    EXPECT_EQ(ParseGlNumber("", 4100), -1);
    EXPECT_EQ(ParseGlNumber("4200", 4100), 4200);
    EXPECT_EQ(ParseGlNumber("42x", 4100), 4100);
    EXPECT_EQ(GlText(-1), "");
    EXPECT_EQ(GlText(0), "0");

    TInvoiceItems items{};
    items[0].Description = "Monitoring";
    items[0].GlNumber = 4100;
    items[1].Description = "Keys";
    items[1].GlNumber = -1;
    TServiceLine line;
    line.ServiceText = "Own text";
    // Choice 0 is the line's own text, so invoice item n sits at choice n + 1: choice 2 is
    // items[1], whose ledger number is -1. The result -2 is therefore distinct from the -1 that
    // stands for no number.
    const auto choices = ServiceChoices(line, items);
    ASSERT_EQ(choices.size(), 11u);
    EXPECT_EQ(choices[0], "Own text");
    EXPECT_EQ(choices[1], "Monitoring");
    EXPECT_EQ(ChosenServiceGl(1, items), 4100);
    EXPECT_EQ(ChosenServiceGl(2, items), -2); // -1: the box is left as it is
    EXPECT_EQ(ChosenServiceGl(0, items), -2);
}

class InstallerChoice : public test::TempDataRoot {};

TEST_F(InstallerChoice, LeavesTheOldGroupAndJoinsTheNewOneAtOnce) {
    const std::pair<const char*, const char*> installers[] = {{"Alpha Alarms", "GA"}, {"Beta", ""}, {"Gamma", "GB"}};
    // The number given to each installer is also its position in the list read back, and the last
    // digit of its phone, which makes a mix-up between installers visible.
    for (int16_t n = 0; n < 3; ++n) {
        TInstallerRecord r;
        r.InstallerNumber = n;
        r.InstallerName = installers[n].first;
        r.InstallerGroup = installers[n].second;
        r.InstallerPhone1 = "555-010" + std::to_string(n);
        ASSERT_TRUE(WriteInstaller(r, false).ok());
    }
    std::vector<TInstallerRecord> list;
    ASSERT_TRUE(ReadInstallerList(&list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].InstallerName.str(), "Gamma");

    TClientRecord c;
    c.Account = "500";
    TInstallerRecord current;
    // The first choice puts the account in GA, so that the second has a group to leave as well as
    // one to join.
    ASSERT_TRUE(ChooseInstaller(c, 0, &current).ok());
    EXPECT_TRUE(IsClientInGroup(c.GroupSlots, "GA"));
    ASSERT_TRUE(ChooseInstaller(c, 2, &current).ok());
    EXPECT_EQ(c.ClientInstaller, 2);
    EXPECT_EQ(current.InstallerPhone1.str(), "555-0102");
    EXPECT_FALSE(IsClientInGroup(c.GroupSlots, "GA"));
    EXPECT_TRUE(IsClientInGroup(c.GroupSlots, "GB"));
    int32_t position = 0, count = 0;
    // The client record is not saved in this test, so the member files can only have been changed
    // by the choice itself.
    EXPECT_FALSE(SortedListFind(GroupFileName("GA", ".GRP"), "500", &position, &count));
    EXPECT_TRUE(SortedListFind(GroupFileName("GB", ".GRP"), "500", &position, &count));
}

// An installer login adding an account takes it: its installer number, today's date, and the member
// lists of its group and of the month at once; another login, or one whose installer is missing, takes
// nothing.
TEST_F(InstallerChoice, AnInstallerLoginAddingAnAccountTakesIt) {
    TDateRec today;
    ReadLocalDate(today);
    // The month's list is named with an underscore and the month without a leading zero, for
    // example _3 for March.
    const std::string month = GroupFileName("_" + std::to_string(today.month), ".GRP");
    struct Case {
        int16_t installer;
        const char* group;
        const char* account;
        bool taken;
    };
    // Each case uses its own account number, because the member files stay in place from one case
    // to the next and an earlier entry would spoil the lookup.
    for (const Case& c : {Case{2, "GB", "500", true}, Case{kNoInstaller, "", "501", false},
                          Case{kInstallerNotFound, "", "502", false}}) {
        SCOPED_TRACE(c.account);
        Session login;
        login.installerLogin = c.installer;
        login.groupFilter = c.group;
        TClientRecord r;
        r.Account = c.account;
        ASSERT_TRUE(TakeInstallerAccount(r, login).ok());
        int32_t position = 0, count = 0;
        EXPECT_EQ(SortedListFind(month, c.account, &position, &count), c.taken);
        if (!c.taken) {
            EXPECT_EQ(r.ClientInstaller, -1);
            EXPECT_TRUE(IsDateEmpty(r.InstallationDate));
            continue;
        }
        EXPECT_EQ(r.ClientInstaller, c.installer);
        EXPECT_EQ(r.InstallationDate, today);
        EXPECT_EQ(r.GroupSlots.Slot(0), c.group);
        EXPECT_TRUE(SortedListFind(GroupFileName(c.group, ".GRP"), c.account, &position, &count));
    }
}

TEST_F(InstallerChoice, MissingInstallerFileIsTold) {
    // No installer has been written in this test, so the read must report failure and not pass off
    // the entry already in the vector as a result.
    std::vector<TInstallerRecord> list(1);
    EXPECT_FALSE(ReadInstallerList(&list));
}

} // namespace
} // namespace korv::accounts
