/*
 * Writes the account lists: dossiers, summaries, labels, reminder pages, invoices and billing
 * lists, chosen by a one-character mode. PrintClientReport opens the report file and hands a
 * TListWriter to an AccountListRun, which walks the accounts and sends each to the writer for the
 * mode. The walk follows either the full client list or a group's list file, and both stop at the
 * first account past the upper bound. The current client, the place in the list and the page
 * counters are shared by the run's methods, so a run object serves for one report. Cancelling is
 * checked between accounts and inside the longer ones.
 */
#include "reports/lists/AccountLists.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "reports/lists/BillingLists.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/ListedClients.h"
#include "store/accounts/Users.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/base/WalkBatches.h"
#include "store/config/Config.h"
#include "store/config/Session.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace korv {

namespace {

// These modes write detail lines under page headings and may end with a total.
bool IsBillingList(char mode) {
    return mode == '7' || mode == '8' || mode == '9';
}

// Label modes get no headings and no page breaks, as their lines must stay in step with the label
// sheets.
bool IsLabels(char mode) {
    return mode == '3' || mode == '4' || mode == 'A';
}

// State of one report. The request, environment and writer are held by reference and must outlive
// the run; the bounds are copies, cut to ten characters, so a longer bound is compared by its
// first ten.
class AccountListRun {
public:
    AccountListRun(const TAccountListRequest& req, const TAccountListEnvironment& env, TListWriter& w)
        : req_(req), env_(env), w_(w), from_(req.fromAccount.substr(0, kAccountTextCapacity)),
          to_(req.toAccount.substr(0, kAccountTextCapacity)) {}

    void Run();
    int accounts() const { return accounts_; }
    int64_t total() const { return total_; }

private:
    static constexpr size_t kAccountTextCapacity = 10;
    static constexpr int kAccountsABatch = 1000;

    bool NextAccount();
    bool NextInRange();
    bool NextInList();
    void WriteAccount(const TCityRecord& city);
    void Cover();
    void PageHeading(int page);
    void CentredHeadingLines(int width);
    void SummaryEntry(const TCityRecord& city);
    void AddressLabel(const TCityRecord& city);
    void BillingLabel();
    void PasscardLabels();
    void ReminderPages(const TCityRecord& city);

    const TAccountListRequest& req_;
    const TAccountListEnvironment& env_;
    TListWriter& w_;
    const std::string from_, to_;
    std::unique_ptr<TClientRecord> client_ = std::make_unique<TClientRecord>();
    // Place in the walked list, counted from 0; -1 stands before the first entry.
    int32_t position_ = -1;
    int page_ = 0;
    // Room left on the page: accounts for mode 2, while the billing writers are handed it as it
    // stands. It starts at 0, so the first account brings the first heading.
    int left_ = 0;
    int accounts_ = 0;
    int64_t total_ = 0;
    TBillingTotals invoiceTotals_;
};

void AccountListRun::Run() {
    const char mode = req_.mode;
    // A single account needs no cover sheet; only a range of dossiers gets one.
    if (mode == '1' && from_ != to_)
        Cover();
    // The range walk looks for the account after the one held in client_. Stepping the lower bound
    // back by one makes the bound itself the first candidate, so the range includes it.
    ClearClient(*client_);
    client_->Account = from_;
    DecrementHexNumber(client_->Account);
    // Progress in places of the list walked, whatever the range: the walk may end anywhere in it.
    std::string lastKey;
    // A list whose last entry cannot be read counts as empty: last stays -1 and places becomes 0.
    // With a last position of 41 there are 42 places.
    int32_t last = -1;
    if (!SortedListReadLast(req_.groupListFile.empty() ? kClientListFile : req_.groupListFile, &lastKey, &last))
        last = -1;
    const int64_t places = last + 1;
    w_.Progress(0, places);
    // The accounts' files opened once for a thousand accounts, not once an account; an invoice
    // printed on the way writes, and is left out of any batch.
    std::optional<TWalkBatches> batches;
    if (!env_.printInvoice)
        batches.emplace(kAccountsABatch);
    bool aheadDue = batches.has_value(); // the batch's accounts read ahead from where the walk stands
    for (; w_.Yield() && NextAccount(); aheadDue = (batches && batches->Step()) || aheadDue) {
        // exchange() takes the flag down as it is read, so the read-ahead runs for the first
        // account and then again only after Step() returned true. It comes after NextAccount(),
        // when position_ already stands on the current account.
        if (std::exchange(aheadDue, false))
            ReadListedClientsAhead(req_.groupListFile.empty() ? kClientListFile : req_.groupListFile, position_,
                                   kAccountsABatch);
        // Capped, because the list may have grown since its last place was read.
        w_.Progress(std::min<int64_t>(position_ + 1, places), places);
        TCityRecord city;
        // An account without a city, or with one that cannot be read, is listed with a cleared
        // city record and not dropped.
        if (client_->CityNumber < 0 || !ReadCity(city, client_->CityNumber))
            ClearCity(city);
        if (IsBillingList(mode) || mode == '2') {
            // The heading waits until an account is there to print, so a full last page is not
            // followed by an empty one with a heading.
            if (left_ <= 0) {
                if (page_ > 0)
                    w_.PageBreak();
                PageHeading(++page_);
                // A summary entry takes 4 lines, so 11 of them fill 44; with the 11 or 12 heading
                // lines the page comes to 55 or 56.
                left_ = mode == '2' ? 11 : 40;
            }
        } else if (IsLabels(mode) && left_ == 0 && CompareLengthFirst(from_, to_) != 2) {
            // Label modes never refill left_: it is 0 before the first label and negative after
            // it, so this line is written once.
            w_.Line({}); // a run of several labels starts with a blank line
        }
        WriteAccount(city);
        ++accounts_;
        if (mode == '2' || IsLabels(mode))
            --left_;
    }
    // A cancelled run gets no total, since a sum over part of the accounts would read like the
    // full one.
    if (!w_.Cancelled() && IsBillingList(mode) && total_ > 0)
        WriteBillingTotal(w_, mode, total_);
    if (mode == '2' || (IsBillingList(mode) && total_ > 0))
        w_.PageBreak();
}

bool AccountListRun::NextAccount() {
    return req_.groupListFile.empty() ? NextInRange() : NextInList();
}

// Moves client_ to the next account the session may see. The results 1, 2 and 3 of
// CompareLengthFirst stand for lower, equal and higher, so the first account above the upper bound
// ends the walk.
bool AccountListRun::NextInRange() {
    for (;;) {
        int32_t recno = -1;
        // A false result has two meanings, told apart by recno: negative is the end of the list,
        // otherwise the account was found but is hidden.
        if (ReadNextClient(*client_, position_, recno, *env_.session, false /*a report never repairs*/))
            return CompareLengthFirst(client_->Account.view(), to_) != 3;
        if (recno < 0)
            return false; // the end of the list
        // An account hidden from the session: passed over, the walk goes on behind it.
    }
}

// The group's file is walked from its start, so keys below the lower bound are skipped here, not
// avoided by a starting point. An empty key marks the end.
bool AccountListRun::NextInList() {
    for (;;) {
        std::string key;
        SortedListReadNext(req_.groupListFile, &position_, &key);
        if (key.empty() || CompareLengthFirst(key, to_) == 3)
            return false;
        if (CompareLengthFirst(key, from_) == 1)
            continue;
        int32_t recno = -1;
        LoadClient(key, recno, *client_, *env_.session);
        // The list may still name accounts that are gone, inactive or not loaded for this session;
        // they are passed over and do not count.
        if (recno < 0 || IsClientInactive(recno) != 0 || client_->LoadedFlag == 0)
            continue;
        if (!req_.excludedGroup.empty() && IsClientInGroup(client_->GroupSlots, req_.excludedGroup))
            continue;
        return true;
    }
}

void AccountListRun::WriteAccount(const TCityRecord& city) {
    switch (req_.mode) {
    case '1':
        WriteDossier(w_, *client_, city, req_.sections, req_.partitions);
        break;
    case '2':
        SummaryEntry(city);
        break;
    case '3':
        AddressLabel(city);
        break;
    case '4':
        BillingLabel();
        break;
    case '5':
        ReminderPages(city);
        break;
    case '6':
        // Without a print callback, mode 6 still walks and counts the accounts but prints nothing.
        // The totals object is the same for all accounts of the run, so the callback can add to
        // it.
        if (env_.printInvoice)
            env_.printInvoice(*client_, city, invoiceTotals_);
        break;
    case '7':
        WriteServiceSummary(w_, *client_, left_, total_, req_.serviceFilter);
        break;
    case '8':
    case '9':
        // The flag separates the two payment lists: true for mode 8, all payments, and false for
        // mode 9, the last ones.
        WritePaymentLines(w_, *client_, left_, req_.mode == '8', total_);
        break;
    case 'A':
        PasscardLabels();
        break;
    default:
        break;
    }
}

// Writes two lines, or three when the request has a group title, so headings differ in height by
// one line.
void AccountListRun::CentredHeadingLines(int width) {
    const auto& t = w_.t();
    if (!req_.groupTitle.empty())
        w_.Line(CentredIn(t.TxtGroup.str() + " :" + req_.groupTitle, width));
    w_.Line(CentredIn(t.TxtFrom2.str() + " " + from_ + " " + t.TxtTo.str() + " " + to_, width));
    w_.Line(CentredIn(w_.Today('i'), width));
}

void AccountListRun::Cover() {
    w_.Lines(20);
    w_.Line(CentredIn(w_.config().InstallationName.view(), 80));
    w_.Line(CentredIn(w_.t().TxtAccountListsDetailed.view(), 80));
    CentredHeadingLines(80);
    w_.PageBreak();
}

// Reached for modes 2, 7, 8 and 9 only, so the last title and the last column layout below can
// serve as the remaining cases.
void AccountListRun::PageHeading(int page) {
    const auto& t = w_.t();
    const char mode = req_.mode;
    const int width = mode == '2' ? 80 : 130;
    w_.Line({});
    // The page number starts ten columns before the right edge: after 70 spaces on the 80-column
    // summary and 120 on the 130-column lists.
    w_.Line(std::string(static_cast<size_t>(width - 10), ' ') + t.TxtPage.str() + std::to_string(page));
    w_.Line({});
    w_.Line(CentredIn(w_.config().InstallationName.view(), width));
    const std::string title = mode == '2'   ? t.TxtSummaryAccountLists.str()
                              : mode == '7' ? t.TxtBillingSummary.str()
                              : mode == '8' ? t.TxtSummaryOfAllPayments.str()
                                            : t.TxtSummaryOfAllLast.str();
    w_.Line(CentredIn(title, width));
    CentredHeadingLines(width);
    w_.Lines(2);
    if (mode == '2') {
        w_.Line(std::string(7, ' ') + PaddedTo(t.TxtNumber.view(), 9) + PaddedTo(t.TxtNameAndAddress.view(), 45) +
                t.TxtPhoneNumber3.str());
        w_.Line(std::string(5, ' ') + std::string(72, '-'));
    } else if (mode == '7') {
        // Each padding equals the dashes of the rule below plus the gap behind them: 11 is 7
        // dashes and 4 spaces, 42 is 40 and 2. Change a width in both lines, or the columns drift
        // apart.
        w_.Line("  " + PaddedTo(t.TxtNumber2.view(), 11) + PaddedTo(t.TxtName5.view(), 43) +
                PaddedTo(t.TxtDescription4.view(), 42) + PaddedTo(t.TxtPrice2.view(), 11) +
                PaddedTo(t.TxtRaise2.view(), 7) + t.TxtT2.str() + "    " + t.TxtGL2.str());
        w_.Line("  " + std::string(7, '-') + "    " + std::string(39, '-') + "    " + std::string(40, '-') + "  " +
                std::string(7, '-') + "    " + std::string(5, '-') + "  -    " + std::string(5, '-'));
        w_.Line({});
    } else {
        // The same rule holds here: 14 is 10 dashes and 4 spaces, 8 is 4 and 4, 10 is 6 and 4.
        w_.Line(" " + PaddedTo(t.TxtNumber2.view(), 14) + PaddedTo(t.TxtName5.view(), 44) +
                PaddedTo(t.TxtDescription4.view(), 44) + PaddedTo(t.TxtPay.view(), 8) +
                PaddedTo(t.TxtPrice2.view(), 10) + t.TxtBalance.str());
        w_.Line(" " + std::string(10, '-') + "    " + std::string(40, '-') + "    " + std::string(40, '-') + "    " +
                std::string(4, '-') + "    " + std::string(6, '-') + "    " + std::string(10, '-'));
        w_.Line({});
    }
}

void AccountListRun::SummaryEntry(const TCityRecord& city) {
    const TClientRecord& c = *client_;
    const TPartitionBlock& p0 = c.Partitions[0];
    // The name starts in column 16 (7 + 9), which is why the two lines below indent by 16. Phones
    // are right-aligned in 15 columns. Run() counts on the 4 lines written here for its page
    // length.
    w_.Line(std::string(7, ' ') + PaddedTo(c.Account.view(), 9) + PaddedTo(c.ClientName.view(), 44) +
            PaddedLeft(p0.PartitionPhone1.view(), 15));
    w_.Line(std::string(16, ' ') + PaddedTo(c.ClientAddress1.view(), 44) + PaddedLeft(p0.PartitionPhone2.view(), 15));
    w_.Line(std::string(16, ' ') + PaddedTo(city.CityName.view(), 50) + " " + c.ClientZip.str());
    w_.Line({});
}

// Six lines a label, the two blank ones included; another count would shift the following labels
// on the sheet.
void AccountListRun::AddressLabel(const TCityRecord& city) {
    const TClientRecord& c = *client_;
    const std::string indent(6, ' ');
    w_.Line(indent + c.ClientName.str());
    w_.Line(indent + c.ClientAddress1.str());
    w_.Line(indent + city.CityName.str());
    w_.Line(indent + c.ClientZip.str());
    w_.Lines(2);
}

void AccountListRun::BillingLabel() {
    const TClientRecord& c = *client_;
    const std::string indent(6, ' ');
    w_.Line(indent + c.BillingName.str());
    const bool attention = !c.BillingAttention.empty();
    if (attention)
        w_.Line(indent + w_.t().TxtAtt.str() + " " + c.BillingAttention.str());
    w_.Line(indent + c.BillingAddress1.str());
    w_.Line(indent + c.BillingCity.str());
    w_.Line(indent + c.BillingZip.str());
    w_.Line({});
    if (!attention)
        w_.Line({});
}

void AccountListRun::PasscardLabels() {
    const TClientRecord& c = *client_;
    auto users = std::make_unique<TUserTable>();
    auto list = std::make_unique<TUserBlockList>();
    // A partition number out of range falls back to the first partition, so the index below stays
    // within the array.
    const size_t partition = c.CurrentPartition < kPartitionCount ? c.CurrentPartition : 0;
    (void)LoadUserList(*users, *list, c.Partitions[partition].FirstUserBlock); // a broken chain: the users read
    const std::string indent(6, ' ');
    for (const TUserEntry& u : *users) {
        // One account can hold many users, so cancelling is also checked here and not just between
        // accounts.
        if (!w_.Yield())
            return;
        // A label needs both a name and a passcard; each one printed takes six lines.
        if (u.UserName.empty() || u.Passcard.empty())
            continue;
        w_.Line(indent + w_.t().TxtSystem.str() + c.Account.str());
        w_.Line({});
        w_.Line(indent + u.UserName.str());
        w_.Line({});
        w_.Line(indent + w_.t().TxtPasscard2.str() + " : " + u.Passcard.str());
        w_.Line({});
    }
}

void AccountListRun::ReminderPages(const TCityRecord& city) {
    const TClientRecord& c = *client_;
    const auto& t = w_.t();
    const std::string indent(15, ' ');
    for (int k = 0; k < kPartitionCount && !w_.Cancelled(); ++k) {
        const TPartitionBlock& p = c.Partitions[static_cast<size_t>(k)];
        // A partition without a user block has nobody to list and gets no page.
        if (p.FirstUserBlock < 0)
            continue;
        w_.Lines(10);
        w_.Line(indent + w_.Today('m'));
        w_.Lines(4);
        w_.Line(indent + c.ClientName.str());
        w_.Line(indent + c.ClientAddress1.str());
        int extra = 0;
        for (const auto* a : {&c.ClientAddress2, &c.ClientAddress3})
            if (!a->empty()) {
                w_.Line(indent + a->str());
                ++extra;
            }
        w_.Line(indent + city.CityName.str());
        w_.Line(indent + c.ClientZip.str());
        w_.Line({});
        w_.Line(indent + p.PartitionPhone1.str() + "   " + p.PartitionPhone2.str());
        w_.Lines(23 - extra);
        std::string title = indent + t.TxtResponsibleNotificationInformation.str();
        // The first partition stands for the account itself, so its page carries no partition
        // number or name.
        if (k > 0)
            title += t.TxtPartition.str() + std::to_string(k) + " " + p.PartitionName.str();
        w_.Line(title);
        w_.Line({});
        auto block = std::make_unique<TUserBlock>();
        // An unreadable block is cleared, so the page still comes out, just without names.
        if (!ReadUserBlock(p.FirstUserBlock, *block))
            ClearUserBlock(*block);
        for (const TUserEntry& u : block->Users)
            if (!u.UserPhone1.empty())
                w_.Line(indent + PaddedTo(u.UserName.view(), 42) + PaddedTo(u.UserPhone1.view(), 21) +
                        PaddedTo(u.UserPhone2.view(), 21) + u.UserPhone3.str());
        w_.PageBreak();
    }
}

} // namespace

bool IsAccountListMode(char mode) {
    return (mode >= '1' && mode <= '9') || mode == 'A';
}

Status PrintClientReport(const TAccountListRequest& request, const TAccountListEnvironment& env, ReportContext& context,
                         std::string* path, TAccountListStats* stats) {
    // Cancelled before the start: no file is written, and `path` keeps what the caller had in it.
    if (context.Cancelled()) {
        if (stats)
            stats->cancelled = true;
        return Status::OK();
    }
    const std::string file = env.outputPath.empty() ? platform::DataPath(ReportFileName(*env.session)) : env.outputPath;
    if (path)
        *path = file;
    const int r = WriteReportFileAt(
        file, context.cancelFlag(),
        [&](TReportFile& f) {
            TListWriter w(f, *env.texts, *env.config, context);
            AccountListRun run(request, env, w);
            run.Run();
            // Filled in while the run and the writer still exist, also when the run was cut short;
            // the counts then cover the accounts written so far.
            if (stats) {
                stats->accounts = run.accounts();
                stats->pages = w.pages();
                stats->grandTotal = run.total();
            }
        },
        env.dropCancelled);
    if (stats)
        stats->cancelled = context.Cancelled();
    // A cancelled report whose file was dropped is not an error. The caller sees OK and has to
    // look at stats->cancelled to tell it from a finished one.
    if (r == kReportDropped)
        return Status::OK();
    if (r != 0)
        return platform::FileStatus(r, file, "report write");
    return Status::OK();
}

} // namespace korv
