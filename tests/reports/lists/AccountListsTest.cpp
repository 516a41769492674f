// The account list reports against reports laid out by hand (golden/), then the walks, the
// billing lists' totals and cancelling.
#include "reports/lists/AccountLists.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "reports/billing/Invoice.h"
#include "reports/lists/BillingLists.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/events/ReportFile.h"
#include "tests/reports/lists/ListsFixture.h"
#include "tests/util/Accounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace korv::test {
namespace {

TAccountListRequest Request(char mode, const std::string& from, const std::string& to) {
    TAccountListRequest r;
    r.mode = mode;
    r.fromAccount = from;
    r.toAccount = to;
    return r;
}

TDossierSections AllSections() {
    return TDossierSections{true, true, true, true, true, true, true};
}

// The accounts a label run printed, in order: the names of its first label lines.
std::vector<std::string> LabelledAccounts(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind("      Client ", 0) == 0)
            out.push_back(l.substr(13, l.find(' ', 13) - 13));
    return out;
}

class AccountListsTest : public ListsFixture {};

TEST_F(AccountListsTest, ReportsMatchTheExpectedFiles) {
    BuildTwentyThree();
    BuildDossier();
    BuildBilling();
    TAccountListRequest detailed = Request('1', "110", "112");
    detailed.sections.general = true;
    TAccountListRequest dossier = Request('1', "500", "500");
    dossier.sections = AllSections();
    const struct {
        TAccountListRequest request;
        const char* golden;
    } cases[] = {
        {Request('2', "0", "120"), "accounts_mode2.txt"},
        {Request('3', "0", "120"), "accounts_mode3.txt"},
        {Request('A', "0", "120"), "accounts_modeA.txt"},
        {detailed, "accounts_mode1.txt"},
        {dossier, "dossier_500.txt"},
        {Request('7', "300", "302"), "billing_mode7.txt"},
        {Request('8', "300", "302"), "billing_mode8.txt"},
        {Request('9', "300", "302"), "billing_mode9.txt"},
    };
    for (const auto& c : cases) {
        TAccountListStats stats;
        const std::string got = Run(c.request, &stats);
        const std::string want = ExpectedReport(c.golden);
        EXPECT_EQ(got, want) << c.golden << "\n--- written:\n"
                             << Joined(ReportLines(got)) << "--- expected:\n"
                             << Joined(ReportLines(want));
        const auto wantLines = ReportLines(want);
        EXPECT_EQ(stats.pages, 1 + std::count(wantLines.begin(), wantLines.end(), "\\page")) << c.golden;
        EXPECT_EQ(reportPath_, platform::DataPath(ReportFileName(session_))) << c.golden;
    }
}

// The total line of the billing summary and of the payment lists is the sum of the amounts printed
// above it, to the cent (the fixture's prices such as 2.675 and -1.125 are halves of a cent).
TEST_F(AccountListsTest, BillingTotalsAddUpThePrintedCents) {
    BuildBilling();
    auto cents = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        const bool negative = !text.empty() && text[0] == '-';
        const size_t point = text.find('.');
        EXPECT_NE(point, std::string::npos) << text;
        const int64_t value = std::stoll(text.substr(negative ? 1 : 0, point - (negative ? 1 : 0))) * 100 +
                              std::stoll(text.substr(point + 1));
        return negative ? -value : value;
    };
    // Where the amount that the total adds ends: the price (summary) or the balance (payments).
    const std::pair<char, size_t> modes[] = {{'7', 105}, {'8', 131}, {'9', 131}};
    for (const auto& [mode, end] : modes) {
        TAccountListStats stats;
        const auto lines = ReportLines(Run(Request(mode, "300", "302"), &stats));
        int64_t sum = 0, total = 0;
        for (const std::string& line : lines) {
            if (line.find("TOTAL") != std::string::npos)
                total = cents(line.substr(line.size() - 10));
            else if (line.size() >= end && line.find_first_of("0123456789", end - 4) == end - 4 && line[end - 3] == '.')
                sum += cents(line.substr(end - 10, 10));
        }
        EXPECT_NE(sum, 0) << mode;
        EXPECT_EQ(total, sum) << mode;
        EXPECT_EQ(stats.grandTotal, sum) << mode;
    }

    // The summary's total is what the invoices of the same accounts add up to, cent for cent.
    TAccountListStats summary;
    Run(Request('7', "300", "302"), &summary);
    int64_t invoiced = 0;
    for (const char* account : {"300", "301", "302"}) {
        int32_t recno = -1;
        auto r = std::make_unique<TClientRecord>();
        LoadClient(account, recno, *r, session_);
        ASSERT_GE(recno, 0) << account;
        if (billing::HasBilledService(*r))
            invoiced += billing::ComposeInvoice(*r, config_, *texts_, {}, 1, "").figures.subTotal;
    }
    EXPECT_EQ(invoiced, 1418); // 0.13 + 2.68 - 1.13 + 12.50
    EXPECT_EQ(summary.grandTotal, invoiced);
}

TEST_F(AccountListsTest, RangesWalkInLengthFirstOrder) {
    BuildTwentyThree();
    const struct {
        const char* from;
        const char* to;
        std::vector<std::string> printed;
        bool leadingBlank;
    } cases[] = {
        {"105", "105", {"105"}, false},           // one account: no leading blank line
        {"0", "99", {"1A", "99"}, true},          // "0" starts at the first account
        {"19", "20", {"1A"}, true},               // 1A lies between 19 and 20
        {"1A", "100", {"1A", "99", "100"}, true}, // a start that exists is printed
        {"118", "FFF", {"118", "119", "120"}, true},
        {"121", "200", {}, true},
    };
    for (const auto& c : cases) {
        const auto lines = ReportLines(Run(Request('3', c.from, c.to)));
        EXPECT_EQ(LabelledAccounts(lines), c.printed) << c.from << ".." << c.to;
        EXPECT_EQ(!lines.empty() && lines.front().empty(), c.leadingBlank && !c.printed.empty())
            << c.from << ".." << c.to;
    }
    // A single account's dossier has no cover page.
    TAccountListRequest one = Request('1', "105", "105");
    one.sections.general = true;
    const auto lines = ReportLines(Run(one));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("105"), std::string::npos);
}

// A list reads the accounts' files through one batch for many accounts: twenty-three accounts cost
// a few opens more than one, not an open of each account file for each of them.
TEST_F(AccountListsTest, AWalkOpensTheAccountFilesOnceForManyAccounts) {
    BuildTwentyThree();
    for (const char mode : {'2', '3'}) {
        SCOPED_TRACE(mode);
        auto opens = [&](const char* from, const char* to) {
            const uint64_t before = platform::ReadFileCounters().opens;
            (void)Run(Request(mode, from, to));
            return platform::ReadFileCounters().opens - before;
        };
        const uint64_t one = opens("105", "105");
        const uint64_t all = opens("0", "FFF");
        EXPECT_LT(all - one, 22u) << one << " opens for one account, " << all << " for 23";
    }
}

TEST_F(AccountListsTest, GroupListsSkipInactiveExcludedAndHiddenAccounts) {
    BuildTwentyThree();
    // 100..106 in NORTH; 101 and 104 also in SOUTH; 103 inactive.
    ASSERT_TRUE(CreateGroup("NORTH").ok());
    ASSERT_TRUE(CreateGroup("SOUTH").ok());
    for (int n = 100; n <= 106; ++n) {
        const std::string a = std::to_string(n);
        int32_t recno = -1;
        auto r = std::make_unique<TClientRecord>();
        LoadClient(a, recno, *r, session_);
        ASSERT_TRUE(AddClientToGroup("NORTH", &r->GroupSlots, a));
        if (n == 101 || n == 104) {
            ASSERT_TRUE(AddClientToGroup("SOUTH", &r->GroupSlots, a));
        }
        ASSERT_GE(SaveClientNumber(*r), 0);
    }
    ASSERT_TRUE(SetClientInactive(FindClientRecord("103")).ok());
    std::string list;
    ASSERT_TRUE(GroupListsIntersect({"NORTH", "", "", "", ""}, &list, 1));

    TAccountListRequest r = Request('3', "0", "105");
    r.groupListFile = list;
    r.excludedGroup = "SOUTH";
    EXPECT_EQ(LabelledAccounts(ReportLines(Run(r))), (std::vector<std::string>{"100", "102", "105"}));

    // Without a list the excluded group counts for nothing; inactive accounts are left out.
    r.groupListFile.clear();
    r.fromAccount = "100";
    r.toAccount = "105";
    EXPECT_EQ(LabelledAccounts(ReportLines(Run(r))), (std::vector<std::string>{"100", "101", "102", "104", "105"}));

    // A login limited to SOUTH sees 101 and 104 only: the walk passes over the accounts it may not
    // see instead of stopping at the first one, on both walks.
    Session south = session_;
    south.groupFilter = "SOUTH";
    EXPECT_EQ(LabelledAccounts(ReportLines(Run(r, nullptr, &south))), (std::vector<std::string>{"101", "104"}));
    r.groupListFile = list;
    r.excludedGroup.clear();
    r.fromAccount = "0";
    EXPECT_EQ(LabelledAccounts(ReportLines(Run(r, nullptr, &south))), (std::vector<std::string>{"101", "104"}));
}

TEST_F(AccountListsTest, BillingLabelsAndRemindersKeepTheirHeights) {
    BuildTwentyThree();
    for (const auto& [account, attention] : {std::pair<std::string, std::string>{"110", "Accounts payable"},
                                             std::pair<std::string, std::string>{"111", ""}}) {
        int32_t recno = -1;
        auto r = std::make_unique<TClientRecord>();
        LoadClient(account, recno, *r, session_);
        r->BillingName = "Billing " + account;
        r->BillingAttention = attention;
        r->BillingAddress1 = "PO Box " + account;
        r->BillingCity = "Laval";
        r->BillingZip = "H7A 1A1";
        ASSERT_GE(SaveClientNumber(*r), 0);
    }
    const auto labels = ReportLines(Run(Request('4', "110", "111")));
    const std::vector<std::string> want = {"",
                                           "      Billing 110",
                                           "      Att :  Accounts payable",
                                           "      PO Box 110",
                                           "      Laval",
                                           "      H7A 1A1",
                                           "",
                                           "      Billing 111",
                                           "      PO Box 111",
                                           "      Laval",
                                           "      H7A 1A1",
                                           "",
                                           ""};
    EXPECT_EQ(labels, want) << Joined(labels);

    // A reminder letter per partition with users; the responsibles block stays at its height when an
    // address line is added.
    int32_t recno = -1;
    auto r = std::make_unique<TClientRecord>();
    LoadClient("100", recno, *r, session_);
    r->ClientAddress2 = "Suite 4";
    ASSERT_GE(SaveClientNumber(*r), 0);
    SaveUsers(*r, 0, {[] {
        TUserEntry u;
        ClearUserEntry(u);
        u.UserName = "Anne Leblanc";
        u.UserPhone1 = "514-555-0111";
        return u;
    }()});
    const auto letters = ReportLines(Run(Request('5', "1A", "100")));
    ASSERT_EQ(std::count(letters.begin(), letters.end(), "\\page"), 2); // 1A and 100, one partition each
    const auto title = [&](size_t from) {
        return std::find_if(letters.begin() + static_cast<long>(from), letters.end(),
                            [](const std::string& l) {
                                return l.find("Responsible notification information :") != std::string::npos;
                            }) -
               letters.begin();
    };
    const auto secondPage = std::find(letters.begin(), letters.end(), "\\page") - letters.begin() + 1;
    EXPECT_EQ(title(0), title(static_cast<size_t>(secondPage)) - secondPage);
    EXPECT_EQ(letters[10], "               Friday,   15 December 2006");
    EXPECT_NE(
        std::find(letters.begin(), letters.end(),
                  std::string(15, ' ') + "Anne Leblanc" + std::string(30, ' ') + "514-555-0111" + std::string(30, ' ')),
        letters.end());
}

TEST_F(AccountListsTest, BillingTotalsAndLedgerFilter) {
    BuildBilling();
    // Only the services of ledger 12: 300's Monitoring; 301 and 302 print nothing at all.
    TAccountListRequest summary = Request('7', "300", "302");
    summary.serviceFilter = 12;
    TAccountListStats stats;
    auto lines = ReportLines(Run(summary, &stats));
    EXPECT_EQ(stats.grandTotal, 13); // the cents printed: 0.125 is 0.13
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("Keyholding") != std::string::npos ||
                                       l.find("Refund") != std::string::npos;
                            }),
              0);
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], std::string(56, ' ') + "TOTAL" + std::string(34, ' ') + "      0.13");

    // A run whose accounts add nothing above 0 ends without the total line and the last page break.
    TAccountListRequest refunds = Request('8', "301", "301");
    {
        int32_t recno = -1;
        auto r = std::make_unique<TClientRecord>();
        LoadClient("301", recno, *r, session_);
        r->Services[2].ServiceText.Clear();
        ASSERT_GE(SaveClientNumber(*r), 0);
    }
    lines = ReportLines(Run(refunds, &stats));
    EXPECT_LT(stats.grandTotal, 0);
    EXPECT_NE(lines.back(), "\\page");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("TOTAL") != std::string::npos; }),
              0);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " 301           Rounding Test Two                           Refund" + std::string(38, ' ') +
                            "3        -1.13         -3.39"), // 3 x the printed -1.13
              lines.end())
        << Joined(lines);
}

TEST_F(AccountListsTest, CancellingLeavesAClosedReportOrNone) {
    BuildTwentyThree();
    // Cancelled before it starts: no file, the path as given.
    {
        ReportContext context;
        context.Cancel();
        std::string path = "unchanged";
        TAccountListStats stats;
        ASSERT_TRUE(PrintClientReport(Request('2', "0", "120"), Environment(session_), context, &path, &stats).ok());
        EXPECT_EQ(path, "unchanged");
        EXPECT_TRUE(stats.cancelled);
        EXPECT_FALSE(std::filesystem::exists(platform::DataPath(ReportFileName(session_))));
    }
    // Cancelled by the hook during the walk: the accounts before it, a closed file.
    ReportContext* self = nullptr;
    int calls = 0;
    ReportContext context(
        [&] {
            if (++calls == 5)
                self->Cancel();
        },
        std::chrono::milliseconds(0));
    self = &context;
    std::string path;
    TAccountListStats stats;
    ASSERT_TRUE(PrintClientReport(Request('3', "0", "120"), Environment(session_), context, &path, &stats).ok());
    EXPECT_TRUE(stats.cancelled);
    EXPECT_EQ(path, platform::DataPath(ReportFileName(session_)));
    std::ifstream in(path, std::ios::binary);
    const auto lines = ReportLines(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(LabelledAccounts(lines), (std::vector<std::string>{"1A", "99", "100", "101"}));
}

// A list run from a page: it counts the places of the account list it walked, and when cancelled
// the operator's last report stays as it was (nothing half written is left to be shown).
TEST_F(AccountListsTest, ADroppedCancelKeepsTheLastReportAndTheWalkCountsItsPlaces) {
    BuildTwentyThree();
    auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ReportContext whole;
    std::string path;
    TAccountListStats stats;
    ASSERT_TRUE(PrintClientReport(Request('2', "0", "120"), Environment(session_), whole, &path, &stats).ok());
    EXPECT_EQ(whole.total(), 23);
    EXPECT_EQ(whole.done(), 23) << "the whole list walked";
    const std::string last = bytesOf(path);
    ASSERT_NE(last.find("Enterprises"), std::string::npos);

    for (const int cancelAt : {1, 5}) {
        SCOPED_TRACE(cancelAt);
        std::vector<int64_t> seen;
        ReportContext context(
            [&](ReportContext& c) {
                EXPECT_EQ(c.total(), 23);
                seen.push_back(c.done());
                if (static_cast<int>(seen.size()) == cancelAt)
                    c.Cancel();
            },
            std::chrono::milliseconds(0));
        TAccountListEnvironment env = Environment(session_);
        env.dropCancelled = true;
        TAccountListStats cancelled;
        ASSERT_TRUE(PrintClientReport(Request('3', "0", "120"), env, context, &path, &cancelled).ok());
        EXPECT_TRUE(cancelled.cancelled);
        EXPECT_EQ(bytesOf(path), last) << "the report before the run, whole";
        ASSERT_EQ(static_cast<int>(seen.size()), cancelAt);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LT(seen.back(), 23);
    }
}

TEST(PageTextNames, OnlyStoredAccountNumbersMakeAName) {
    const struct {
        const char* account;
        int n;
        const char* name;
    } cases[] = {
        {"500", 1, "\\KORV\\500.P1"},
        {"1A", 9, "\\KORV\\1A.P9"},
        {"1a", 1, ""},
        {"../x", 1, ""},
        {"5\\..", 1, ""},
        {"", 0, ""},
        {"500", 10, ""},
        {"0500", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageTextFileName(c.account, c.n), c.name) << c.account << " " << c.n;
}

} // namespace
} // namespace korv::test
