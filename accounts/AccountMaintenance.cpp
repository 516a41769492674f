#include "accounts/AccountMaintenance.h"

#include "accounts/AccountBrowse.h"
#include "accounts/AccountFiles.h"
#include "platform/Services.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/Groups.h"
#include "store/accounts/NoticeContacts.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/SideFiles.h"
#include "store/accounts/Users.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/events/EventDatabase.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"

#include <memory>
#include <optional>
#include <vector>

namespace korv {

namespace {

platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

void Tell(std::string_view text) {
    Prompter().Beep();
    Prompter().Show(text);
}

bool Confirm(const TMaintenanceContext& ctx, std::string_view question) {
    if (ctx.confirm)
        return ctx.confirm(question);
    return Prompter().Ask(question, platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) ==
           platform::Prompter::Answer::Yes;
}

void Progress(const TMaintenanceContext& ctx, std::string_view text) {
    if (ctx.progress)
        ctx.progress(text);
}

TMaintenanceOutcome Outcome(TMaintenanceResult result, Status problem = Status::OK()) {
    return TMaintenanceOutcome{result, std::move(problem)};
}

// Collects the failures of the steps that follow a change that stands.
class TProblems {
public:
    void Add(std::string_view step, const Status& s) {
        if (s.ok())
            return;
        text_ += (text_.empty() ? "" : "; ") + std::string(step) + ": " + s.message();
    }
    bool any() const { return !text_.empty(); }
    Status status() const { return any() ? Status::IOError(text_) : Status::OK(); }

private:
    std::string text_;
};

// The account as the operator may see it: nullopt (and "This account number is unknown" shown) when
// it does not exist or is hidden from the session.
std::optional<TClientRecord> LoadKnownAccount(std::string_view account, int32_t* recno, const Session& session) {
    TClientRecord r;
    int32_t n = -1;
    if (!account.empty())
        LoadClient(account, n, r, session);
    if (n < 0 || !r.LoadedFlag) {
        Tell(CurrentLangue()->TxtThisAccountNumberIs.view());
        return std::nullopt;
    }
    *recno = n;
    return r;
}

// Holds the account keys it took and frees them when it goes.
class TAccountKeys {
public:
    explicit TAccountKeys(const TMaintenanceContext& ctx) : ctx_(ctx) {}
    ~TAccountKeys() {
        for (const std::string& k : keys_)
            ReleaseAccountLock(k);
    }
    bool Take(std::string_view account) {
        if (!TakeAccountLock(account, ctx_.session, ctx_.waitMs))
            return false;
        keys_.emplace_back(account);
        return true;
    }

private:
    const TMaintenanceContext& ctx_;
    std::vector<std::string> keys_;
};

// A partition number as typed: an integer (leading blanks, an optional sign) within 0..10.
std::optional<int> ParsePartition(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || value > 1000)
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < 0 || value >= kPartitionCount)
        return std::nullopt;
    return static_cast<int>(value);
}

// Releases the records an account's record links to; the account is no longer in the indexes.
void ReleaseAccountRecords(const std::string& account, TClientRecord& r, const TMaintenanceContext& ctx,
                           TProblems& problems) {
    // The deleted record lost its number; the routines below name the account's files by it.
    r.Account = account;
    problems.Add("armed states", ClearArmedStates(account));
    if (r.NoticeContact >= 0) {
        TPagerRecord contact;
        int32_t offset = r.NoticeContact;
        if (ReadPagerContact(contact, offset))
            problems.Add("notice contact", WritePagerContact(contact, offset, false /*keep*/));
    }
    problems.Add("schedules", DeleteAccountSchedules(r, ctx.config));
    if (r.TestSignalLink >= 0)
        problems.Add("test signal", DeleteAutoTest(r.TestSignalLink));
    // Freed so that the five-minute check no longer reports rounds of an account that is gone.
    if (r.GuardTourLink >= 0) {
        int32_t tour = r.GuardTourLink;
        problems.Add("guard tour", DeleteGuardTour(tour));
    }
    problems.Add("user lists", DeleteUserLists(r));
    // The codes' notes go with their codes: nothing else reaches them once the chains are released.
    for (const TPartitionBlock& part : r.Partitions) {
        if (part.FirstCodeBlock < 0)
            continue;
        auto table = std::make_unique<TCodeTable>();
        TCodeBlockList blocks;
        LoadCodeTable(*table, blocks, part.FirstCodeBlock);
        for (TCodeEntry& e : *table)
            if (e.NoteLink >= 0)
                problems.Add("code notes", DeleteCodeNote(e.NoteLink));
    }
    problems.Add("alarm codes", DeleteCodeTables(r));
}

std::vector<std::string> Renamed(const std::vector<std::string>& names, std::string_view from, std::string_view to) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        out.push_back(RenamedAccountFile(n, from, to));
    return out;
}

} // namespace

TMaintenanceOutcome DeleteAccount(std::string_view account, const TMaintenanceContext& ctx) {
    int32_t recno = -1;
    std::optional<TClientRecord> found = LoadKnownAccount(account, &recno, ctx.session);
    if (!found)
        return Outcome(TMaintenanceResult::Unknown);
    TClientRecord& r = *found;
    const std::string number = r.Account.str();
    TAccountKeys keys(ctx);
    if (!keys.Take(number))
        return Outcome(TMaintenanceResult::Locked);
    const auto texts = CurrentLangue();
    if (!Confirm(ctx, texts->TxtAreYouSure.view()))
        return Outcome(TMaintenanceResult::Declined);

    Progress(ctx, texts->TxtONEMOMENTPLEASE.view());
    // Every file first: a file another station keeps stops the delete before anything is gone.
    THeldFiles files;
    if (Status held = files.HoldExisting(AccountFileNames(number), ctx.waitMs); !held.ok()) {
        Progress(ctx, {});
        Tell("The account is not deleted: " + held.message());
        return Outcome(TMaintenanceResult::Failed, held);
    }
    int32_t freed = -1;
    if (Status gone = DeleteClient(r, &freed); !gone.ok() && FindClientRecord(number) >= 0) {
        files.Release();
        Progress(ctx, {});
        Tell("The account is not deleted: " + gone.message());
        return Outcome(TMaintenanceResult::Failed, gone);
    }
    TProblems problems;
    problems.Add("files", files.EraseAll());
    ReleaseAccountRecords(number, r, ctx, problems);
    Progress(ctx, {});
    if (problems.any())
        Tell(texts->TxtTheAccountIsDeleted.str() + "\r\n" + problems.status().message());
    else
        Prompter().Show(texts->TxtTheAccountIsDeleted.view());
    return Outcome(TMaintenanceResult::Done, problems.status());
}

TMaintenanceOutcome ChangeAccountNumber(std::string_view oldAccount, std::string_view newAccount,
                                        const TMaintenanceContext& ctx) {
    const auto texts = CurrentLangue();
    int32_t oldRecno = -1;
    std::optional<TClientRecord> found = LoadKnownAccount(oldAccount, &oldRecno, ctx.session);
    if (!found)
        return Outcome(TMaintenanceResult::Unknown);
    const TClientRecord oldRecord = *found;
    const std::string oldNumber = oldRecord.Account.str();
    const std::string newNumber = TAccountNumber(newAccount).str();
    if (newNumber.empty() || !IsSideFileAccount(newNumber)) {
        Tell(texts->TxtInvalidNumber.view());
        return Outcome(TMaintenanceResult::Invalid);
    }
    if (newNumber == oldNumber || FindClientRecord(newNumber) >= 0) {
        Tell(texts->TxtThisAccountNumberAlready.view());
        return Outcome(TMaintenanceResult::Exists);
    }
    TAccountKeys keys(ctx);
    if (!keys.Take(oldNumber) || !keys.Take(newNumber))
        return Outcome(TMaintenanceResult::Locked);
    if (!Confirm(ctx, texts->TxtChangeAccountNumber2.str() + oldNumber + " " + texts->TxtToNumber.str() + newNumber))
        return Outcome(TMaintenanceResult::Declined);

    const std::string changing = texts->TxtChanging.str() + " " + texts->TxtAccounts.str();
    Progress(ctx, changing);
    auto fail = [&](const Status& why) {
        Progress(ctx, {});
        Tell("The account number is not changed: " + why.message());
        return Outcome(TMaintenanceResult::Failed, why);
    };

    TClientRecord newRecord = oldRecord;
    newRecord.Account = newNumber;
    std::string exportPrefix;
    if (oldRecord.AccountingNumber.view() == oldNumber) {
        exportPrefix = oldNumber + ">" + newNumber;
        newRecord.AccountingNumber = newNumber;
    }
    // Undoes the new number: index and list entries, search copies, record (the records the account
    // links to are the old number's and stay).
    auto removeNew = [&]() {
        TClientRecord copy = newRecord;
        (void)DeleteClient(copy); // a new number that was never indexed is no error here
    };

    // 1. The account under its new number (stored once the save gives its record number; a search
    // copy or export line that failed after that is reported with the rest).
    int32_t newRecno = -1;
    const Status saved = SaveClient(newRecord, ctx.session, &newRecno, exportPrefix);
    if (!saved.ok() && newRecno < 0) {
        removeNew();
        return fail(saved);
    }
    // 2. Its files, the note included, all or none.
    const std::vector<std::string> names = AccountFileNames(oldNumber);
    std::vector<TFileMove> moved;
    if (Status m = MoveAccountFiles(names, Renamed(names, oldNumber, newNumber), ctx.waitMs, &moved); !m.ok()) {
        removeNew();
        return fail(m);
    }
    // 3. The old number goes; until it has, the change can still be taken back.
    TClientRecord oldCopy = oldRecord;
    if (Status gone = DeleteClient(oldCopy); !gone.ok() && FindClientRecord(oldNumber) >= 0) {
        Status undo = UndoFileMoves(moved);
        removeNew();
        return fail(undo.ok() ? gone : gone.WithMessage(gone.message() + "; " + undo.message()));
    }

    // 4. What names the account follows; the renumbering stands whatever fails here.
    TProblems problems;
    problems.Add("account", saved);
    problems.Add("code notes", RenameCodeNotesAccount(oldNumber, newNumber));
    AutoTestNoOp();
    if (newRecord.NoticeContact >= 0) {
        int32_t offset = newRecord.NoticeContact;
        problems.Add("notice contact", RenamePagerContactAccount(oldNumber, newNumber, offset));
    }
    problems.Add("guard tour", RenameGuardTourAccount(oldNumber, newNumber));
    if (newRecord.TestSignalLink >= 0)
        problems.Add("test signal", RenameAutoTestAccount(newNumber, newRecord.TestSignalLink));
    problems.Add("schedules", RenameSchedulesAccount(newRecord));
    problems.Add("events",
                 RenumberAccountEvents(oldNumber, newNumber, oldRecno, newRecno, [&](std::string_view period) {
                     Progress(ctx, changing + " " + std::string(period));
                 }));
    for (int i = 0; i < kGroupSlotCount; ++i) {
        const std::string group = newRecord.GroupSlots.Slot(i);
        if (!group.empty() && GroupExists(group))
            problems.Add("group " + group, SortedListInsert(GroupFileName(group, ".GRP"), newNumber));
    }
    problems.Add("alarm codes", RenameCodeTablesAccount(newRecord));
    problems.Add("user lists", RenameUserListsAccount(newRecord));
    // The partitions' armed states follow, so that the armed lists do not keep a number that is gone.
    TArmedValues armed;
    ReadArmedStates(armed, oldNumber);
    for (int p = 0; p < kPartitionCount; ++p)
        if (armed[static_cast<size_t>(p)] != 0)
            problems.Add("armed state", WriteArmedState(armed, newNumber, p));
    problems.Add("armed state", ClearArmedStates(oldNumber));

    Progress(ctx, {});
    if (problems.any())
        Tell("The account number is changed, but: " + problems.status().message());
    return Outcome(TMaintenanceResult::Done, problems.status());
}

TMaintenanceOutcome ChangePartitionNumber(std::string_view account, std::string_view oldPartition,
                                          std::string_view newPartition, const TMaintenanceContext& ctx) {
    const auto texts = CurrentLangue();
    int32_t recno = -1;
    std::optional<TClientRecord> found = LoadKnownAccount(account, &recno, ctx.session);
    if (!found)
        return Outcome(TMaintenanceResult::Unknown);
    TClientRecord r = *found;
    const std::string number = r.Account.str();
    TAccountKeys keys(ctx);
    if (!keys.Take(number))
        return Outcome(TMaintenanceResult::Locked);
    const std::optional<int> from = ParsePartition(oldPartition);
    const std::optional<int> to = ParsePartition(newPartition);
    if (!from || !to) {
        Tell(texts->TxtInvalidNumber.view());
        return Outcome(TMaintenanceResult::Invalid);
    }
    const TPartitionBlock& target = r.Partitions[static_cast<size_t>(*to)];
    if (*from == *to || target.FirstUserBlock >= 0 || target.FirstCodeBlock >= 0 || target.ScheduleLink >= 0) {
        Tell(texts->TxtThisPartitionNumberAlready.view());
        return Outcome(TMaintenanceResult::Exists);
    }
    if (!Confirm(ctx, texts->TxtAreYouSure.view()))
        return Outcome(TMaintenanceResult::Declined);

    auto fail = [&](const Status& why) {
        Tell("The partition is not moved: " + why.message());
        return Outcome(TMaintenanceResult::Failed, why);
    };
    // The partition's own files first, all or none: they name the partition by its number.
    const std::vector<std::string> names = PartitionFileNames(number, *from);
    std::vector<std::string> targets = PartitionFileNames(number, *to);
    std::vector<TFileMove> moved;
    if (Status m = MoveAccountFiles(names, targets, ctx.waitMs, &moved); !m.ok())
        return fail(m);

    const TClientRecord before = r;
    TPartitionBlock& source = r.Partitions[static_cast<size_t>(*from)];
    r.Partitions[static_cast<size_t>(*to)] = source;
    source.ScheduleLink = -1;
    source.FirstUserBlock = -1;
    source.Reserved205 = -1;
    source.FirstCodeBlock = -1;
    source.Reserved215 = -1;
    source.Reserved209 = -1;
    source.Reserved219 = -1;
    source.PartitionName = "";
    source.PartitionPhone1 = "";
    source.PartitionPhone2 = "";
    r.CurrentPartition = static_cast<uint8_t>(*to);

    TProblems blocks;
    blocks.Add("alarm codes", RenumberCodeTableArea(r));
    blocks.Add("user lists", RenumberUserListArea(r));
    int32_t link = r.Partitions[static_cast<size_t>(*to)].ScheduleLink;
    TScheduleRecord schedule;
    const bool hasSchedule = link >= 0 && ReadSchedule(link, schedule, ctx.config);
    if (hasSchedule) {
        schedule.Partition = static_cast<uint8_t>(*to);
        blocks.Add("schedule", WriteSchedule(link, schedule));
    }
    // The account record is the commit: without it, everything goes back to the old partition.
    int32_t stored = -1;
    if (Status saved = SaveClient(r, ctx.session, &stored); !saved.ok() && stored < 0) {
        TClientRecord old = before;
        old.CurrentPartition = static_cast<uint8_t>(*from);
        (void)RenumberCodeTableArea(old); // best effort: the client still names the old partition
        (void)RenumberUserListArea(old);
        if (hasSchedule) {
            schedule.Partition = static_cast<uint8_t>(*from);
            (void)WriteSchedule(link, schedule);
        }
        Status undo = UndoFileMoves(moved);
        return fail(undo.ok() ? saved : saved.WithMessage(saved.message() + "; " + undo.message()));
    } else {
        blocks.Add("account", saved);
    }
    // The armed state of the partition follows it.
    TArmedValues armed;
    ReadArmedStates(armed, number);
    if (armed[static_cast<size_t>(*from)] != 0) {
        armed[static_cast<size_t>(*to)] = armed[static_cast<size_t>(*from)];
        blocks.Add("armed state", WriteArmedState(armed, number, *to));
        blocks.Add("armed state", ClearAreaState(number, *from));
    }
    if (blocks.any())
        Tell("The partition is moved, but: " + blocks.status().message());
    return Outcome(TMaintenanceResult::Done, blocks.status());
}

} // namespace korv
