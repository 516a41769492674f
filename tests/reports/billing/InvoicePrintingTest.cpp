// Printing invoices against a data root: the counter, the payments left, the journal, and two
// stations printing at once.
#include "BillingFixture.h"
#include "platform/Presence.h"
#include "reports/billing/BillingRun.h"
#include "reports/billing/InvoiceCounter.h"
#include "reports/billing/InvoiceJournal.h"
#include "store/base/Money.h"
#include "store/config/ConfigUpdate.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

namespace korv::test {
namespace {

using billing::TBillingSums;

std::vector<std::string> JournalLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\xFE')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

class InvoicePrintingTest : public BillingFixture {};

TEST_F(InvoicePrintingTest, PrintsNumbersCountsDownAndJournals) {
    Store(MakeAccount("100", 1));
    Store(MakeAccount("101", 0));
    options_.writeJournal = true;
    PageList printer;
    TBillingSums sums;
    for (const char* account : {"100", "101"})
        ASSERT_TRUE(billing::PrintInvoice(account, context_, options_, printer, &sums).ok()) << account;

    ASSERT_EQ(printer.pages.size(), 2u);
    EXPECT_EQ(printer.pages[0].Caption("DInvoiceNumberLabel"), "1001");
    EXPECT_EQ(printer.pages[1].Caption("DInvoiceNumberLabel"), "1002");
    EXPECT_EQ(printer.pages[0].Caption("DTotalLabel"), "       17.50");
    EXPECT_TRUE(printer.pages[0].Find("DTotalLabel")->on); // the default layout places it
    EXPECT_EQ(StoredNextNumber(), 1003);
    EXPECT_EQ(Load("100").PaymentsLeft, 0); // 1 -> 0, saved
    EXPECT_EQ(Load("101").PaymentsLeft, 0); // stays 0
    EXPECT_EQ(sums.invoices, 2);
    EXPECT_EQ(FormatAmount(sums.subTotal), "31.00");
    EXPECT_EQ(FormatAmount(sums.tax1), "1.56");
    EXPECT_EQ(FormatAmount(sums.tax2), "2.44");

    const auto lines = JournalLines(Journal());
    ASSERT_EQ(lines.size(), 2u);
    const auto f = Fields(lines[0]);
    ASSERT_EQ(f.size(), 16u);
    EXPECT_EQ(f[0], "2026/12/15");
    EXPECT_EQ(f[1], "1001");
    EXPECT_EQ(f[2], "C100");
    EXPECT_EQ(f[15], "       17.50");
}

TEST_F(InvoicePrintingTest, AccountWithoutServicesGetsNoInvoice) {
    TClientRecord r = MakeAccount("200", 4);
    for (TServiceLine& s : r.Services)
        s.ServiceText = "";
    Store(r);
    options_.writeJournal = true;
    PageList printer;
    TBillingSums sums;
    bool printed = true;
    ASSERT_TRUE(billing::PrintInvoice("200", context_, options_, printer, &sums, &printed).ok());
    EXPECT_FALSE(printed);
    EXPECT_TRUE(printer.pages.empty());
    EXPECT_EQ(StoredNextNumber(), 1001);
    EXPECT_EQ(Load("200").PaymentsLeft, 4);
    EXPECT_EQ(Journal(), "");
}

TEST_F(InvoicePrintingTest, IncreaseIsStoredWithTheCountDownAndNothingElseChanges) {
    TClientRecord r = MakeAccount("300", 2);
    r.Services[0].Price = 200.00;
    r.Services[0].Increase = 3;
    Store(r);
    // Another station changed the record after this run listed the account: its change stays.
    TClientRecord other = Load("300");
    other.ClientName = "Renamed meanwhile";
    Store(other);
    options_.applyIncrease = true;
    PageList printer;
    TBillingSums sums;
    ASSERT_TRUE(billing::PrintInvoice("300", context_, options_, printer, &sums).ok());
    const TClientRecord after = Load("300");
    EXPECT_EQ(after.PaymentsLeft, 1);
    EXPECT_EQ(after.Services[0].Price, 206.00);
    EXPECT_EQ(after.Services[1].Price, 5.50 * 1.0); // Increase 0: unchanged
    EXPECT_EQ(after.ClientName.str(), "Renamed meanwhile");
    EXPECT_EQ(printer.pages[0].Caption("DPriceLabel1"), "      206.00");
}

TEST_F(InvoicePrintingTest, RangeAndGroupsOfARun) {
    std::string first, last;
    for (const char* a : {"5", "12", "100"})
        Store(MakeAccount(a));
    ASSERT_TRUE(billing::ResolveAccountRange("", "", &first, &last).ok());
    EXPECT_EQ(first, "0");
    EXPECT_EQ(last, "100");
    ASSERT_TRUE(billing::ResolveAccountRange("12", "", &first, &last).ok());
    EXPECT_EQ(last, "12");
    EXPECT_FALSE(billing::ResolveAccountRange("", "12", &first, &last).ok());
    EXPECT_FALSE(billing::ResolveAccountRange("1A", "1", &first, &last).ok()); // longer is higher
    const auto packed = billing::PackGroups({"", "B", "", "D", ""});
    EXPECT_EQ(packed, (std::array<std::string, 5>{"B", "D", "", "", ""}));

    billing::TBillingSelection sel{"6", "100", "", "NOPE"};
    EXPECT_EQ(billing::SelectedAccounts(sel, session_), (std::vector<std::string>{"12", "100"}));
    PageList printer;
    TBillingSums sums;
    int asked = 0;
    ASSERT_TRUE(billing::RunInvoices(sel, context_, options_, printer, &sums, [&] { return ++asked > 1; }).ok());
    EXPECT_EQ(printer.pages.size(), 1u); // cancelled before the second account
}

TEST_F(InvoicePrintingTest, CounterAndJournalFailuresAreReported) {
    std::remove(platform::DataPath(kCompanyFile).c_str());
    int32_t n = 0;
    TCompanyConfig c;
    EXPECT_FALSE(billing::TakeInvoiceNumber(TLockOwner::Station(), &n, &c).ok());
    // A journal that is a folder cannot be appended to: told, not ignored.
    ASSERT_EQ(platform::MakeFolders(platform::StationPath("INVOICE.TFT")), 0);
    EXPECT_FALSE(billing::AppendInvoiceJournal("x", 100).ok());
}

// Two stations print invoices for the same accounts at the same time, each in its own process.
TEST_F(InvoicePrintingTest, TwoStationsAtOnceNeverShareANumber) {
    constexpr int kAccounts = 25;
    for (int i = 1; i <= kAccounts; ++i)
        Store(MakeAccount(std::to_string(i), 200));
    options_.writeJournal = true;
    billing::TBillingSelection sel;
    ASSERT_TRUE(billing::ResolveAccountRange("", "", &sel.first, &sel.last).ok());

    // A third station saves its configuration page over and over meanwhile: its saves and the
    // counter's updates of the company record never undo one another.
    constexpr int kSaves = 150;
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        platform::SetComputerName("STATION-C");
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
            const Status s = UpdateCompanyConfig(
                [i](TCompanyConfig* c) {
                    c->CompanyName = "Save " + std::to_string(i);
                    return Status::OK();
                },
                false);
            failed += s.ok() ? 0 : 1;
        }
        _exit(failed == 0 ? 0 : 1);
    }

    int fds[2][2];
    pid_t pids[2];
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(pipe(fds[k]), 0);
        pids[k] = fork();
        ASSERT_GE(pids[k], 0);
        if (pids[k] == 0) {
            close(fds[k][0]);
            const std::string computer = k == 0 ? "STATION-A" : "STATION-B";
            platform::SetComputerName(computer);
            platform::PresenceHold presence;
            std::string out;
            if (platform::HoldPresence(computer, &presence).ok()) {
                PageList printer;
                TBillingSums sums;
                const Status s = billing::RunInvoices(sel, context_, options_, printer, &sums);
                out = s.ok() ? "ok" : s.ToString();
                for (const auto& page : printer.pages)
                    out += " " + page.Caption("DInvoiceNumberLabel");
            } else {
                out = "no presence";
            }
            (void)!write(fds[k][1], out.data(), out.size());
            _exit(0);
        }
        close(fds[k][1]);
    }
    std::string results[2];
    for (int k = 0; k < 2; ++k) {
        char buf[4096];
        ssize_t got;
        while ((got = read(fds[k][0], buf, sizeof buf)) > 0)
            results[k].append(buf, static_cast<size_t>(got));
        close(fds[k][0]);
        int st = 0;
        waitpid(pids[k], &st, 0);
    }

    int saverStatus = -1;
    waitpid(saver, &saverStatus, 0);
    EXPECT_TRUE(WIFEXITED(saverStatus) && WEXITSTATUS(saverStatus) == 0) << "every configuration save succeeded";
    TCompanyConfig stored;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &stored).ok());
    EXPECT_EQ(stored.CompanyName.str(), "Save " + std::to_string(kSaves - 1));

    std::multiset<int> numbers;
    for (const std::string& r : results) {
        std::istringstream in(r);
        std::string status;
        in >> status;
        ASSERT_EQ(status, "ok") << r;
        int n;
        int count = 0;
        while (in >> n) {
            numbers.insert(n);
            ++count;
        }
        EXPECT_EQ(count, kAccounts) << r;
    }
    ASSERT_EQ(numbers.size(), 2u * kAccounts);
    int expected = 1001;
    for (int n : numbers)
        EXPECT_EQ(n, expected++); // unique and consecutive
    EXPECT_EQ(StoredNextNumber(), 1001 + 2 * kAccounts);

    const auto lines = JournalLines(Journal());
    ASSERT_EQ(lines.size(), 2u * kAccounts);
    std::set<std::string> journalled;
    for (const std::string& line : lines) {
        const auto f = Fields(line);
        ASSERT_EQ(f.size(), 16u) << line;
        EXPECT_TRUE(journalled.insert(f[1]).second) << "twice: " << f[1];
    }
    // No count-down lost: every account was invoiced twice.
    for (int i = 1; i <= kAccounts; ++i)
        EXPECT_EQ(Load(std::to_string(i)).PaymentsLeft, 198) << i;
}

} // namespace
} // namespace korv::test
