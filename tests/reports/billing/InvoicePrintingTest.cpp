// Printing invoices against a data root: the counter, the payments left, the journal, and two
// stations printing at once.
#include "BillingFixture.h"
#include "platform/Presence.h"
#include "platform/Services.h"
#include "platform/WaitReporter.h"
#include "reports/billing/BillingRun.h"
#include "reports/billing/InvoiceCounter.h"
#include "reports/billing/InvoiceJournal.h"
#include "store/accounts/Groups.h"
#include "store/base/LockFiles.h"
#include "store/base/Money.h"
#include "store/config/ConfigUpdate.h"
#include "tests/util/StationChild.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

namespace korv::test {
namespace {

using billing::TBillingSums;

// Splits at CR LF. A closing line end adds no empty line, and a tail without one is kept with a
// marker: "a\r\nb" gives "a" and "b<no line end>", so a half-written last line shows up in the
// comparison.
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

// Starts with one empty field and opens another at each separator, so n separators give n + 1
// fields and empty ones keep their position, the last included.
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
    // One account has its last payment open and the other has none left, which shows that the
    // count-down stops at zero instead of going negative.
    Store(MakeAccount("100", 1));
    Store(MakeAccount("101", 0));
    options_.writeJournal = true;
    PageList printer;
    TBillingSums sums;
    // Both calls add to the same sums, which are checked in cents below: 2 x 1550, 2 x 78 and 2 x
    // 122.
    for (const char* account : {"100", "101"})
        ASSERT_TRUE(billing::PrintInvoice(account, context_, options_, printer, &sums).ok()) << account;

    ASSERT_EQ(printer.pages.size(), 2u);
    EXPECT_EQ(printer.pages[0].Caption("DInvoiceNumberLabel"), "1001");
    EXPECT_EQ(printer.pages[1].Caption("DInvoiceNumberLabel"), "1002");
    EXPECT_EQ(printer.pages[0].Caption("DTotalLabel"), "       17.50");
    EXPECT_TRUE(printer.pages[0].Find("DTotalLabel")->on); // the default layout places it
    // The company record stores the next number to hand out, not the last one used: after 1001 and
    // 1002 it holds 1003.
    EXPECT_EQ(StoredNextNumber(), 1003);
    EXPECT_EQ(Load("100").PaymentsLeft, 0); // 1 -> 0, saved
    EXPECT_EQ(Load("101").PaymentsLeft, 0); // stays 0
    EXPECT_EQ(sums.invoices, 2);
    EXPECT_EQ(sums.subTotal, 3100);
    EXPECT_EQ(sums.tax1, 156);
    EXPECT_EQ(sums.tax2, 244);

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
    // Starts as true so that the false expected below can only come from the call.
    bool printed = true;
    // An account with nothing to bill is no error: the status is ok and only the flag tells. The
    // number, the payments and the journal must stay as they were, or the numbering would have a
    // gap with no invoice behind it.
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
    // PrintInvoice is given only the account's name, so it has to work from the stored record.
    // Saving an older copy of the record would bring the former client name back.
    other.ClientName = "Renamed meanwhile";
    Store(other);
    options_.applyIncrease = true;
    PageList printer;
    TBillingSums sums;
    ASSERT_TRUE(billing::PrintInvoice("300", context_, options_, printer, &sums).ok());
    const TClientRecord after = Load("300");
    EXPECT_EQ(after.PaymentsLeft, 1);
    // The raised price is stored along with the count-down, so the next invoice starts from
    // 206.00, the amount this one prints.
    EXPECT_EQ(after.Services[0].Price, 206.00);
    EXPECT_EQ(after.Services[1].Price, 5.50 * 1.0); // Increase 0: unchanged
    EXPECT_EQ(after.ClientName.str(), "Renamed meanwhile");
    EXPECT_EQ(printer.pages[0].Caption("DPriceLabel1"), "      206.00");
}

TEST_F(InvoicePrintingTest, RangeAndGroupsOfARun) {
    std::string first, last;
    for (const char* a : {"5", "12", "100"})
        Store(MakeAccount(a));
    // With both ends blank the range runs from "0" to the highest account. Accounts are ordered by
    // length first, so "100" is above "12" and "5", where plain text order would make "5" the
    // highest.
    ASSERT_TRUE(billing::ResolveAccountRange("", "", &first, &last).ok());
    EXPECT_EQ(first, "0");
    EXPECT_EQ(last, "100");
    // A first account alone selects just that account; a last account alone is refused.
    ASSERT_TRUE(billing::ResolveAccountRange("12", "", &first, &last).ok());
    EXPECT_EQ(last, "12");
    EXPECT_FALSE(billing::ResolveAccountRange("", "12", &first, &last).ok());
    EXPECT_FALSE(billing::ResolveAccountRange("1A", "1", &first, &last).ok()); // longer is higher
    // Filled group names move to the front in their order and the empty ones go to the end.
    const auto packed = billing::PackGroups({"", "B", "", "D", ""});
    EXPECT_EQ(packed, (std::array<std::string, 5>{"B", "D", "", "", ""}));

    // The bounds need not be existing accounts: there is no "6", and the range still begins at
    // "12" and includes its upper end "100". The values after the two bounds take nothing away
    // from the range here.
    billing::TBillingSelection sel{"6", "100", "", "NOPE"};
    EXPECT_EQ(billing::SelectedAccounts(sel, session_), (std::vector<std::string>{"12", "100"}));
    PageList printer;
    TBillingSums sums;
    int asked = 0;
    // The callback is asked before each account: the first answer is 1 > 1, false, and the second
    // is true, so one invoice is printed. Cancelling still returns an ok status.
    ASSERT_TRUE(billing::RunInvoices(sel, context_, options_, printer, &sums, [&] { return ++asked > 1; }).ok());
    EXPECT_EQ(printer.pages.size(), 1u); // cancelled before the second account
}

TEST_F(InvoicePrintingTest, CounterAndJournalFailuresAreReported) {
    // The invoice counter lives in the company file. When that file is gone, taking a number has
    // to fail, because starting a new count could hand out numbers already used.
    std::remove(platform::DataPath(kCompanyFile).c_str());
    int32_t n = 0;
    TCompanyConfig c;
    EXPECT_FALSE(billing::TakeInvoiceNumber(TLockOwner::Station(), &n, &c).ok());
    // A journal that is a folder cannot be appended to: told, not ignored.
    ASSERT_EQ(platform::MakeFolders(platform::StationPath("INVOICE.TFT")), 0);
    EXPECT_FALSE(billing::AppendInvoiceJournal("x", 100).ok());
}

// A printer that cannot be opened, as a PDF file in a folder that does not exist.
class ClosedPrinter final : public billing::TInvoicePrinter {
public:
    // DescribeStoppedRun repeats this text as its first line, so the message expected in the run
    // test below has to change together with it.
    Status Open() override { return Status::IOError("the printer or file could not be opened for the invoices"); }
    Status PrintPage(const billing::TInvoicePage&) override { return Status::IOError("not open"); }
};

// gives a held key up at its first report.
class GiveUpAtOnce final : public platform::WaitReporter {
public:
    // False tells the waiting code to stop waiting; the zero delay below makes it ask at once, so
    // the test does not sit through a real wait.
    bool KeepWaiting(const platform::WaitInfo&) override { return false; }
    int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
};

// A range of six accounts as an operator who sees group NORTH bills it: 501 is inactive and 502
// outside NORTH; 504 has no service.
class InvoiceRunTest : public InvoicePrintingTest {
protected:
    // The base setup runs first, because the session and context copied and changed below come
    // from it.
    void SetUp() override {
        InvoicePrintingTest::SetUp();
        ASSERT_TRUE(CreateGroup("NORTH").ok());
        for (const char* a : {"500", "501", "502", "503", "504", "505"}) {
            TClientRecord r = MakeAccount(a, 3);
            if (std::string(a) != "502") {
                // Membership is written into the record's own group slots, so this has to come
                // before Store, or the saved record would not carry it.
                ASSERT_TRUE(AddClientToGroup("NORTH", &r.GroupSlots, a));
            }
            if (std::string(a) == "504")
                for (TServiceLine& line : r.Services)
                    line.ServiceText = "";
            Store(r);
        }
        // This acts on the stored record and can therefore only follow the loop that stores it.
        ASSERT_TRUE(SetClientInactive(FindClientRecord("501")).ok());
        // The filter goes on a copy, so session_ keeps its unfiltered view and only the billing
        // run sees what the operator sees.
        operator_ = session_;
        operator_.groupFilter = "NORTH";
        context_.session = &operator_;
        options_.writeJournal = true;
        ASSERT_TRUE(billing::ResolveAccountRange("500", "505", &selection_.first, &selection_.last).ok());
    }
    // Payments left of every account, as the station sees them.
    std::vector<int> PaymentsLeft() {
        // Loads all six accounts, the unbilled ones too, in a fixed order: positions 1, 2 and 4
        // are 501, 502 and 504, which must keep their 3 payments in every test.
        std::vector<int> left;
        for (const char* a : {"500", "501", "502", "503", "504", "505"})
            left.push_back(Load(a).PaymentsLeft);
        return left;
    }

    // A member and not a local of SetUp, because context_ keeps its address for the whole test.
    Session operator_;
    billing::TBillingSelection selection_;
};

TEST_F(InvoiceRunTest, OnlyActiveVisibleAccountsAreBilledAndNothingForAClosedPrinter) {
    // 504 is still selected: the selection goes by range, state and group, and the lack of
    // services only comes out when the account's turn to be invoiced comes.
    EXPECT_EQ(billing::SelectedAccounts(selection_, operator_), (std::vector<std::string>{"500", "503", "504", "505"}));

    // The printer cannot be opened: no number, no payment, no journal line, and the run says so.
    ClosedPrinter closed;
    TBillingSums sums;
    billing::TInvoiceRunOutcome outcome;
    // The printer has to be opened before a number is taken or a payment counted; otherwise a
    // closed printer would use up numbers for invoices that do not exist. The empty braces mean
    // that no cancel callback is given.
    const Status failed = billing::RunInvoices(selection_, context_, options_, closed, &sums, {}, &outcome);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(StoredNextNumber(), 1001);
    EXPECT_EQ(PaymentsLeft(), (std::vector<int>{3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(Journal(), "");
    EXPECT_EQ(sums.invoices, 0);
    EXPECT_TRUE(outcome.billed.empty());
    // 504 is listed too, because the run stopped before it could find that the account has no
    // service.
    EXPECT_EQ(outcome.unbilled, (std::vector<std::string>{"500", "503", "504", "505"}));
    EXPECT_EQ(billing::DescribeStoppedRun(failed, outcome),
              "the printer or file could not be opened for the invoices\nInvoiced: none.\n"
              "Not invoiced: 500, 503, 504, 505.");

    // A printer that opens: exactly the active visible accounts with services, in order.
    PageList printer;
    std::vector<std::pair<size_t, size_t>> progress;
    // The outcome of the failed run is passed in again with four unbilled accounts in it; the run
    // has to replace that, since the list is expected empty afterwards.
    ASSERT_TRUE(billing::RunInvoices(selection_, context_, options_, printer, &sums, {}, &outcome,
                                     [&](size_t done, size_t total) { progress.emplace_back(done, total); })
                    .ok());
    // Progress is reported before each account and once at the end, so four accounts give five
    // calls. 504 counts as a step although it gets no invoice.
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}))
        << "each account of the selection, then the end";
    EXPECT_EQ(outcome.billed, (std::vector<std::string>{"500", "503", "505"}));
    // An account without services appears neither here nor among the billed ones.
    EXPECT_TRUE(outcome.unbilled.empty());
    ASSERT_EQ(printer.pages.size(), 3u);
    EXPECT_EQ(printer.pages[1].Caption("DCustomerNumberLabel"), "C503");
    EXPECT_EQ(StoredNextNumber(), 1004);
    EXPECT_EQ(PaymentsLeft(), (std::vector<int>{2, 3, 3, 2, 3, 2}));
    EXPECT_EQ(JournalLines(Journal()).size(), 3u);
    // The sums are the invoices' cents: 3 x (15.50, 0.78, 1.22).
    EXPECT_EQ(sums.subTotal, 3 * 1550);
    EXPECT_EQ(sums.tax1, 3 * 78);
    EXPECT_EQ(sums.tax2, 3 * 122);
    // The last invoice's data, for the designer's preview.
    EXPECT_NE(std::find(outcome.lastTexts.begin(), outcome.lastTexts.end(),
                        std::pair<std::string, std::string>("DInvoiceNumberLabel", "1003")),
              outcome.lastTexts.end());
}

// A run that prints nothing says that no account was invoiced and why; one that prints, or that the
// operator cancelled, says nothing of the kind. Nothing is numbered for an empty run.
TEST_F(InvoiceRunTest, ARunThatPrintsNothingSaysWhy) {
    // A row gives the range, whether the operator cancels, the text DescribeEmptyRun must return
    // (empty when there is nothing to tell) and the accounts billed.
    struct Case {
        const char* from;
        const char* to;
        bool cancel;
        std::string told;
        std::vector<std::string> billed;
    };
    const Case cases[] = {
        // 504 has no service to bill.
        {"504", "504", false, texts_.TxtNoServiceToInvoice + "\r\n504.", {}},
        // 501 is inactive and 502 outside the operator's group: the selection holds none.
        {"501", "502", false, texts_.TxtNoAccountToInvoice, {}},
        {"500", "505", true, "", {}},
        {"503", "504", false, "", {"503"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(billing::ResolveAccountRange(c.from, c.to, &selection_.first, &selection_.last).ok());
        // Read anew for each row, because the rows share one data root and a row that bills moves
        // the counter on.
        const int32_t number = StoredNextNumber();
        PageList printer;
        TBillingSums sums;
        billing::TInvoiceRunOutcome outcome;
        // With cancel set the callback says yes before the first account, so nothing is printed,
        // yet no reason is told: the operator knows why.
        ASSERT_TRUE(billing::RunInvoices(
                        selection_, context_, options_, printer, &sums, [&] { return c.cancel; }, &outcome)
                        .ok());
        EXPECT_EQ(outcome.billed, c.billed) << c.from << "-" << c.to;
        EXPECT_EQ(billing::DescribeEmptyRun(outcome, texts_), c.told) << c.from << "-" << c.to;
        EXPECT_EQ(StoredNextNumber(), number + static_cast<int32_t>(c.billed.size())) << c.from << "-" << c.to;
    }
}

// An account open at another station, and the wait for it given up: the run stops there and says
// which accounts were billed and which were not.
TEST_F(InvoiceRunTest, GivingUpOnAHeldAccountSaysWhatWasBilled) {
    // The pipe carries one byte that says whether the child holds the key. Without waiting for it
    // the run could reach 503 before the key is taken and bill it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // The name is set before the key is taken, so that the key counts as held by STATION-B and
        // not by the station running the test.
        platform::SetComputerName("STATION-B");
        // The presence lives in this scope, so it stays held through the pause until the process
        // is killed.
        platform::PresenceHold presence;
        const bool held = platform::HoldPresence("STATION-B", &presence).ok() &&
                          AcquireLock(kClientLockFile, "503", TLockOwner::Station());
        (void)!write(fds[1], held ? "y" : "n", 1);
        pause(); // holds the key until killed
        // Leaves without running the destructors and exit handlers copied from the test process,
        // which belong to the parent.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // instead of blocking for good.
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    ASSERT_EQ(ready, 'y');

    PageList printer;
    TBillingSums sums;
    billing::TInvoiceRunOutcome outcome;
    Status s;
    {
        // The reporter is declared before the scope object that refers to it, so it is destroyed
        // after it; the block ends its use once the run returns.
        GiveUpAtOnce giveUp;
        platform::ScopedWaitReporter waits(giveUp);
        s = billing::RunInvoices(selection_, context_, options_, printer, &sums, {}, &outcome);
    }
    // The child is killed and reaped before the results are checked, so no process is left behind
    // holding the key.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    EXPECT_FALSE(s.ok());
    EXPECT_EQ(outcome.billed, (std::vector<std::string>{"500"}));
    EXPECT_EQ(outcome.unbilled, (std::vector<std::string>{"503", "504", "505"}));
    // Only 500 took a number. The account is locked before a number is drawn, so giving up on 503
    // leaves no gap.
    EXPECT_EQ(StoredNextNumber(), 1002);
    const std::string told = billing::DescribeStoppedRun(s, outcome);
    // Only these parts are looked for, because the first line is the status message of the wait,
    // which this test does not fix.
    EXPECT_NE(told.find("Invoiced: 500."), std::string::npos) << told;
    EXPECT_NE(told.find("Not invoiced: 503, 504, 505."), std::string::npos) << told;
}

// A run whose waits are given up (Cancel) while another station takes the next invoice number: an
// account already held is invoiced whole once the number is free, never left with its printer
// opened and no number.
TEST_F(InvoiceRunTest, AnInvoiceBegunIsFinishedWhenItsNumberWaitIsGivenUp) {
    // The first function runs in the other station and takes the key for the invoice number; the
    // second gives it back when Release is called.
    test::StationChild other;
    ASSERT_TRUE(other.Start(
        "STATION-B",
        [] { return AcquireLock(kGeneralLockFile, billing::kLockKeyInvoiceNumber, TLockOwner::Station()); },
        [] {
            ReleaseLock(kGeneralLockFile, billing::kLockKeyInvoiceNumber);
            return true;
        }));

    // Gives every wait up, and tells that one was reported.
    class GiveUpAndTell final : public platform::WaitReporter {
    public:
        bool KeepWaiting(const platform::WaitInfo&) override {
            reported = true;
            return false;
        }
        int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
        void ShowReindexPanel(int, int) override {}
        void StepReindexPanel(int) override {}
        void CloseReindexPanel() override {}
        // Atomic because the run's thread sets it while the test's thread polls it.
        std::atomic<bool> reported{false};
    } giveUp;

    PageList printer;
    TBillingSums sums;
    billing::TInvoiceRunOutcome outcome;
    Status s;
    ASSERT_TRUE(billing::ResolveAccountRange("500", "500", &selection_.first, &selection_.last).ok());
    // The run needs its own thread: it blocks on a key that this thread has released only after it
    // sees the wait reported. The status is written there and read after the join.
    std::thread run([&] {
        platform::ScopedWaitReporter waits(giveUp);
        s = billing::RunInvoices(selection_, context_, options_, printer, &sums, {}, &outcome);
    });
    // The limit of 20 seconds makes a run that never reports a wait fail the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!giveUp.reported && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Copied before the release, so it tells whether a wait was reported while the key was still
    // held.
    const bool waited = giveUp.reported;
    // The release comes before the join, or the run might never end. A failure here must not
    // return from the test, hence EXPECT: destroying a thread that is still joinable ends the
    // whole program.
    EXPECT_TRUE(other.Release());
    run.join();
    ASSERT_TRUE(waited);

    // Every report was answered with "stop", yet the invoice is completed. Giving up counts while
    // waiting for an account, not once its invoice has begun.
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(outcome.billed, (std::vector<std::string>{"500"}));
    EXPECT_EQ(printer.pages.size(), 1u);
    EXPECT_EQ(StoredNextNumber(), 1002);
    EXPECT_EQ(Load("500").PaymentsLeft, 2);
    EXPECT_EQ(JournalLines(Journal()).size(), 1u);
}

// Two stations print invoices for the same accounts at the same time, each in its own process.
TEST_F(InvoicePrintingTest, TwoStationsAtOnceNeverShareANumber) {
    // Both stations bill all 25 accounts, so 50 numbers are expected, 1001 to 1050, and 1051 is
    // stored as the next. Each account starts with 200 payments and must end at 198; 199 would
    // mean that one station overwrote the other's count-down.
    constexpr int kAccounts = 25;
    for (int i = 1; i <= kAccounts; ++i)
        Store(MakeAccount(std::to_string(i), 200));
    options_.writeJournal = true;
    billing::TBillingSelection sel;
    ASSERT_TRUE(billing::ResolveAccountRange("", "", &sel.first, &sel.last).ok());

    // A third station saves its configuration page over and over meanwhile: its saves and the
    // counter's updates of the company record never undo one another.
    constexpr int kSaves = 150;
    // Forked before the printing stations so that its saves overlap with theirs. A failed check in
    // a child would not reach the test, so it reports through its exit code.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        platform::SetComputerName("STATION-C");
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
            const Status s = UpdateCompanyConfig(
                [i](TCompanyConfig* c) {
                    // Changes only the name in the record it is handed. If that record were out of
                    // date, the save would set the invoice counter back and a number would be
                    // given twice.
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
                // The child answers with its status and its numbers, such as "ok 1001 1003". That
                // is 2 + 25 x 5 = 127 bytes, little enough for the pipe to take in one write.
                for (const auto& page : printer.pages)
                    out += " " + page.Caption("DInvoiceNumberLabel");
            } else {
                out = "no presence";
            }
            (void)!write(fds[k][1], out.data(), out.size());
            _exit(0);
        }
        // Closed before the next fork, so that the second child does not inherit it and the read
        // below meets the end of the data when the first child exits.
        close(fds[k][1]);
    }
    std::string results[2];
    for (int k = 0; k < 2; ++k) {
        char buf[4096];
        ssize_t got;
        // A read can return part of the data, so it is repeated until 0 marks the closed pipe.
        // Only then is the child waited for.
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
    // One process does all the saves in order, so the last name, "Save 149", must be stored. An
    // earlier one would mean that a counter update wrote back an old record.
    EXPECT_EQ(stored.CompanyName.str(), "Save " + std::to_string(kSaves - 1));

    // A multiset keeps repeated numbers, so a number given twice shows up in the sequence check
    // below; a set would drop it. It is also sorted, which lets the check simply count up from
    // 1001.
    std::multiset<int> numbers;
    for (const std::string& r : results) {
        std::istringstream in(r);
        std::string status;
        in >> status;
        ASSERT_EQ(status, "ok") << r;
        int n;
        int count = 0;
        // The status has been read already, so the numbers are what is left of the answer.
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
    // Appends from two processes must neither mix nor get lost: 50 lines, each with its 16 fields.
    ASSERT_EQ(lines.size(), 2u * kAccounts);
    std::set<std::string> journalled;
    for (const std::string& line : lines) {
        const auto f = Fields(line);
        ASSERT_EQ(f.size(), 16u) << line;
        // insert reports false in second when the number is already in the set, so an invoice
        // journalled twice is caught.
        EXPECT_TRUE(journalled.insert(f[1]).second) << "twice: " << f[1];
    }
    // No count-down lost: every account was invoiced twice.
    for (int i = 1; i <= kAccounts; ++i)
        EXPECT_EQ(Load(std::to_string(i)).PaymentsLeft, 198) << i;
}

} // namespace
} // namespace korv::test
