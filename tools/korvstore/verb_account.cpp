// account add|show|find|list|delete|renumber|move-partition, reindex
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "accounts/AccountMaintenance.h"
#include "platform/Services.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/text/LockMessages.h"

#include <cstdio>
#include <vector>

namespace korv::tool {

namespace {

// Runs the commands on the account database. Each handler first takes its own options out of the
// argument list, then checks how many plain values are left, and only then turns to the store or
// the maintenance functions; what it returns is the command's exit status. The lookups share one
// pair of printers, for tab-separated lines and for JSON, fed with record numbers paired with
// records. Adding holds the account's key from before the lookup until after the save, while
// deleting, renumbering, moving a partition and reindexing first hold the driver's presence.
int AccountUsage() {
    return UsageError(
        "usage: account add NUMBER NAME [--phone T] [--address A] [--replace] | account show NUMBER [--json] | "
        "account find TEXT [--by name|address|phone] [--json] | account list [--json] | "
        "account delete NUMBER | account renumber OLD NEW | account move-partition NUMBER FROM TO | "
        "account import CLIENTS [--codes FILE] [--users FILE] [--separator tab|comma|semicolon]");
}

std::string PackedText(TPackedDateTime packed) {
    TDateRec d;
    TTimeRec t;
    UnpackDateTime(d, t, packed);
    return FormatDate(d, 'I') + " " + FormatTime(t, 's', 8);
}

// Writes one complete object into the caller's writer, so it serves a single record in ShowAccount
// and the array elements in PrintRows alike. The record number comes in separately because both
// the "record" field and the inactive lookup need it. Record texts go through Field and String,
// text formatted here through Utf8.
void WriteRecordJson(JsonWriter& w, int32_t recno, const TClientRecord& r) {
    w.BeginObject()
        .Field("record", static_cast<int64_t>(recno))
        .Field("account", r.Account.view())
        .Field("name", r.ClientName.view())
        .Field("address1", r.ClientAddress1.view())
        .Field("address2", r.ClientAddress2.view())
        .Field("address3", r.ClientAddress3.view())
        .Field("zip", r.ClientZip.view())
        .Field("phone", r.Partitions[0].PartitionPhone1.view())
        .Field("city", static_cast<int64_t>(r.CityNumber))
        .Field("installer", static_cast<int64_t>(r.ClientInstaller))
        .FieldBool("inactive", IsClientInactive(recno) != 0);
    w.Key("groups").BeginArray();
    // Empty slots are left out, so an element's place in the array is not its slot number: with
    // slots 0 and 3 filled, two elements are written.
    for (int i = 0; i < kGroupSlotCount; ++i)
        if (!r.GroupSlots.IsEmpty(i))
            w.String(r.GroupSlots.Slot(i));
    w.EndArray();
    w.Key("partitions").BeginArray();
    for (int p = 0; p < kPartitionCount; ++p) {
        const TPartitionBlock& b = r.Partitions[p];
        // A partition counts as unused when its name and both phones are empty. Since unused ones
        // are skipped, each object carries its own number: partitions 0 and 3 in use give two
        // objects numbered 0 and 3.
        if (b.PartitionName.empty() && b.PartitionPhone1.empty() && b.PartitionPhone2.empty())
            continue;
        w.BeginObject()
            .Field("partition", static_cast<int64_t>(p))
            .Field("name", b.PartitionName.view())
            .Field("phone1", b.PartitionPhone1.view())
            .Field("phone2", b.PartitionPhone2.view())
            .EndObject();
    }
    w.EndArray();
    // 0xFF here means that no save is on record, so LastSaved is not formatted and the key is
    // written as null.
    if (r.LastSavedBy == 0xFF) {
        w.Key("last_saved").Null();
    } else {
        w.Key("last_saved").Utf8(PackedText(r.LastSaved));
    }
    w.EndObject();
}

void PrintRecordLine(int32_t recno, const TClientRecord& r) {
    std::printf("%d\t%s\t%s\n", recno, Shown(r.Account.view()).c_str(), Shown(r.ClientName.view()).c_str());
}

// Finding nothing is not an error: no rows give an empty array in JSON, no output at all in text,
// and status 0 in both forms.
int PrintRows(const std::vector<std::pair<int32_t, TClientRecord>>& rows, bool json) {
    if (json) {
        JsonWriter w;
        w.BeginArray();
        for (const auto& [recno, r] : rows)
            WriteRecordJson(w, recno, r);
        w.EndArray().Print();
        return 0;
    }
    for (const auto& [recno, r] : rows)
        PrintRecordLine(recno, r);
    return 0;
}

// Creates an account or, with --replace, changes the given fields of an existing one. All texts
// are converted before the key is taken, so a refused argument leaves nothing written and no key
// held. The lookup comes after the key, so its answer still holds when the record is saved.
int AddAccount(Args& args) {
    bool bad = false;
    // The options must come out before the count below, which expects exactly NUMBER and NAME to
    // remain. A failure in either option is gathered in the one flag and tested once.
    auto phone = TakeOption(args, "--phone", &bad);
    auto address = TakeOption(args, "--address", &bad);
    const bool replace = TakeFlag(args, "--replace");
    if (int r = ValuesOnly(args))
        return r;
    if (bad || args.size() != 2)
        return AccountUsage();
    auto account = AccountArg(args[0]);
    if (!account)
        return UsageError("NUMBER must be 1 to 10 hexadecimal digits");
    // The texts as the record stores them, or refused before anything is written.
    const auto name = StationArg(args[1], "NAME", decltype(TClientRecord::ClientName)::kCapacity);
    if (!name)
        return 1;
    // Each conversion runs only if its option was given, and a failed one returns at once. Past
    // these tests an empty optional can therefore only mean "not given", which is how the save
    // below decides to leave that field alone.
    std::optional<std::string> phoneBytes, addressBytes;
    if (phone && !(phoneBytes = StationArg(*phone, "--phone", decltype(TPartitionBlock::PartitionPhone1)::kCapacity)))
        return 1;
    if (address &&
        !(addressBytes = StationArg(*address, "--address", decltype(TClientRecord::ClientAddress1)::kCapacity)))
        return 1;
    // Under the account's key, as a dossier or an import that claims the number: neither writes
    // over the other, and the record is looked up again once the key is held.
    if (int r = TakeAccountKey(*account))
        return r;
    // Frees the key on every way out from here on, refusals included. It is declared only after
    // the key was taken: if it stood earlier, a failed attempt would release a key that another
    // holder owns.
    struct Release {
        std::string account;
        ~Release() { ReleaseLock(kClientLockFile, account); }
    } release{*account};
    // Stays negative when the account has no record. Record 0 is a real record, which is why the
    // test below is for zero or more.
    int32_t recno = -1;
    TClientRecord r;
    LoadClient(*account, recno, r, kDriverSession);
    // An existing account is written over only when asked, and then only in the fields given.
    if (recno >= 0 && !replace)
        return Refuse("account " + *account + " exists (record " + std::to_string(recno) +
                      "); --replace writes the given fields over it");
    // The same change is applied twice: to the local record, and by the save to the record as it
    // then stands. It captures copies of the texts and touches only what was given, so a change
    // made elsewhere to another field is not overwritten with an older value.
    const auto given = [name = *name, phoneBytes, addressBytes](TClientRecord* to) {
        to->ClientName = name;
        if (phoneBytes)
            to->Partitions[0].PartitionPhone1 = *phoneBytes;
        if (addressBytes)
            to->ClientAddress1 = *addressBytes;
        return Status::OK();
    };
    (void)given(&r);
    r.LoadedFlag = 1;
    // Replaced, the given fields go into the record as it stands when written.
    if (Status saved = SaveClientMerged(r, given, kDriverSession, &recno); !saved.ok())
        return Refuse("account " + *account + " could not be saved: " + saved.ToString());
    std::printf("account %s saved as record %d\n", Shown(r.Account.view()).c_str(), recno);
    return 0;
}

// Finds the record number first and reads the record second, so that a missing account and an
// unreadable record get different messages. It takes no account key. The text form shows a few
// fields, the JSON form the whole object that the find and list commands also write.
int ShowAccount(Args& args) {
    bool json = TakeFlag(args, "--json");
    if (args.size() != 1)
        return AccountUsage();
    auto account = AccountArg(args[0]);
    if (!account)
        return UsageError("NUMBER must be 1 to 10 hexadecimal digits");
    int32_t recno = FindClientRecord(*account);
    TClientRecord r;
    if (recno < 0)
        return Refuse("no account " + *account);
    if (!ReadClientRecordOf(*account, recno, r, kDriverSession))
        return Refuse("account " + *account + " cannot be read");
    if (json) {
        JsonWriter w;
        WriteRecordJson(w, recno, r);
        w.Print();
        return 0;
    }
    std::printf("record: %d\naccount: %s\nname: %s\naddress: %s\nphone: %s\n", recno, Shown(r.Account.view()).c_str(),
                Shown(r.ClientName.view()).c_str(), Shown(r.ClientAddress1.view()).c_str(),
                Shown(r.Partitions[0].PartitionPhone1.view()).c_str());
    return 0;
}

int FindAccounts(Args& args) {
    bool json = TakeFlag(args, "--json");
    bool bad = false;
    auto by = TakeOption(args, "--by", &bad);
    if (bad || args.size() != 1)
        return AccountUsage();
    int kind = kSearchByName;
    if (by) {
        if (*by == "name")
            kind = kSearchByName;
        else if (*by == "address")
            kind = kSearchByAddress;
        else if (*by == "phone")
            kind = kSearchByPhone;
        else
            return UsageError("--by takes name, address or phone");
    }
    // Records hold their texts in the station's code page, so the search text is brought into the
    // same form before it is compared.
    const std::string text = Utf8ToStation(args[0]);
    std::vector<std::pair<int32_t, TClientRecord>> rows;
    // Serves as the cursor and as the result: it starts before the first record, each match leaves
    // its record number in it, and the next call goes on from there. The record is reused on every
    // turn, so each row keeps a copy.
    int32_t position = -1;
    TClientRecord r;
    while (SearchClientForward(kind, text, position, r, kDriverSession))
        rows.emplace_back(position, r);
    return PrintRows(rows, json);
}

int ListAccounts(Args& args) {
    bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return AccountUsage();
    std::vector<std::pair<int32_t, TClientRecord>> rows;
    // Unlike in the search, the cursor and the record number are two values here: position only
    // drives the walk, and recno is what the rows keep.
    int32_t position = -1, recno = -1;
    TClientRecord r;
    // A listing never writes: keys left without an index entry are passed over, not removed.
    while (ReadNextClient(r, position, recno, kDriverSession, false /*repair*/))
        rows.emplace_back(recno, r);
    return PrintRows(rows, json);
}

// The maintenance verbs work as the accounts module does, without its questions: the command is the
// confirmation. Their messages go to standard error through the prompter. They hold (and wait for)
// account keys under this computer's presence, so that nobody frees those keys while they run.
int MaintenanceExit(const TMaintenanceOutcome& outcome) {
    if (outcome.result != TMaintenanceResult::Done)
        return 1;
    return 0;
}

// The callback answers true to whatever it is asked, which is what lets the maintenance functions
// run without a dialog. The three callers keep the configuration in a local variable until the
// operation has returned.
TMaintenanceContext DriverMaintenance(const TCompanyConfig& config) {
    return TMaintenanceContext{kDriverSession, config, [](std::string_view) { return true; }, {}};
}

int DeleteAccountVerb(Args& args) {
    if (int r = ValuesOnly(args))
        return r;
    if (args.size() != 1)
        return AccountUsage();
    auto account = AccountArg(args[0]);
    if (!account)
        return UsageError("NUMBER must be 1 to 10 hexadecimal digits");
    // Declared at function level so that the hold lasts through the deletion and the message after
    // it. The arguments are checked before this point, so a usage error never touches the
    // presence.
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    const TCompanyConfig config = ReadConfigAndSelectTexts();
    const TMaintenanceOutcome done = DeleteAccount(*account, DriverMaintenance(config));
    if (done.result == TMaintenanceResult::Done)
        std::printf("account %s deleted\n", account->c_str());
    return MaintenanceExit(done);
}

int RenumberAccountVerb(Args& args) {
    if (int r = ValuesOnly(args))
        return r;
    if (args.size() != 2)
        return AccountUsage();
    auto from = AccountArg(args[0]);
    // Both numbers are converted before either is judged, so nothing starts with only one of them
    // usable.
    auto to = AccountArg(args[1]);
    if (!from || !to)
        return UsageError("OLD and NEW must be 1 to 10 hexadecimal digits");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    const TCompanyConfig config = ReadConfigAndSelectTexts();
    const TMaintenanceOutcome done = ChangeAccountNumber(*from, *to, DriverMaintenance(config));
    if (done.result == TMaintenanceResult::Done)
        std::printf("account %s is now %s\n", from->c_str(), to->c_str());
    return MaintenanceExit(done);
}

int MovePartitionVerb(Args& args) {
    if (int r = ValuesOnly(args))
        return r;
    if (args.size() != 3)
        return AccountUsage();
    // As the panel takes them: the account as typed, the partitions as integers 0..10.
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    const TCompanyConfig config = ReadConfigAndSelectTexts();
    const std::string account = Utf8ToStation(args[0]);
    // The partitions are handed over as typed, and their checking is left to this call. The
    // account is passed in station bytes, while the message below prints the arguments as they
    // were typed.
    const TMaintenanceOutcome done = ChangePartitionNumber(account, args[1], args[2], DriverMaintenance(config));
    if (done.result == TMaintenanceResult::Done)
        std::printf("account %s: partition %s moved to %s\n", args[0].c_str(), args[1].c_str(), args[2].c_str());
    return MaintenanceExit(done);
}

} // namespace

KORVSTORE_VERB(AccountVerb, "account",
               "account add|show|find|list|delete|renumber|move-partition|import ...   the account database (account "
               "help for details)") {
    if (args.empty())
        return AccountUsage();
    // A copy, not a reference: the erase below shifts the remaining arguments down over the first
    // one. The handlers then see only their own arguments, so "account show 12 --json" reaches
    // ShowAccount as "12" and "--json".
    const std::string action = args[0];
    args.erase(args.begin());
    if (action == "add")
        return AddAccount(args);
    if (action == "show")
        return ShowAccount(args);
    if (action == "find")
        return FindAccounts(args);
    if (action == "list")
        return ListAccounts(args);
    if (action == "delete")
        return DeleteAccountVerb(args);
    if (action == "renumber")
        return RenumberAccountVerb(args);
    if (action == "move-partition")
        return MovePartitionVerb(args);
    if (action == "import")
        return ImportAccountsVerb(args);
    return AccountUsage();
}

KORVSTORE_VERB(ReindexVerb, "reindex",
               "reindex   rebuild CLIENT.MDX, CLIENT.MDP and the search indexes from CLIENT.MDC") {
    if (!args.empty())
        return UsageError("reindex takes no arguments");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    // As the dossier's reindex button: key "16" makes the other stations' lookups wait.
    if (Status held = TakeLockTold(kGeneralLockFile, kLockKeyIndexReaders, kDriverSession.LockOwner()); !held.ok()) {
        platform::TellRefusal(*platform::CurrentServices().prompter, held);
        return Refuse("another station holds the reindex key \"16\"");
    }
    // The status is kept and the key released before the status is examined. Returning on an error
    // first would leave the other stations waiting on the key.
    Status s = ReindexClients();
    ReleaseLock(kGeneralLockFile, kLockKeyIndexReaders);
    if (!s.ok())
        return Refuse(s.ToString());
    std::printf("reindexed %d accounts\n", CountClients());
    return 0;
}

} // namespace korv::tool
