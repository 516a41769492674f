// users: the users of an account partition; city and installer: the two lookup files.
// Pass words and keypad codes are never printed: only whether one is set.
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Users.h"
#include "store/base/CodePage.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/config/Security.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace korv::tool {

namespace {

std::string Text(std::string_view stationBytes) {
    return Shown(stationBytes);
}

// Gives one character for each entry of AuthorisedDays, in array order. Any nonzero byte counts as
// set, so entries 1, 0, 2 give "101".
std::string DaysText(const TUserEntry& u) {
    std::string days;
    for (uint8_t d : u.AuthorisedDays)
        days += d ? '1' : '0';
    return days;
}

// --- users ---

int UsersUsage() {
    return UsageError("usage: users ACCOUNT PARTITION [--json]   (PARTITION 0..10 or A)");
}

// Writes one user as an object of the open "users" array. The phones array holds three objects
// even when a slot is empty, so a reader can tell the slots apart by index, unlike in
// PrintUserLine.
void WriteUserJson(JsonWriter& w, int number, const TUserEntry& u) {
    w.BeginObject()
        .Field("user", static_cast<int64_t>(number))
        .Field("name", u.UserName.view())
        .Field("code", u.UserCode.view())
        .Key("days")
        .Utf8(DaysText(u))
        .Key("absence_begin")
        .Utf8(DateText(u.AbsenceBegin))
        .Key("absence_end")
        .Utf8(DateText(u.AbsenceEnd))
        .FieldBool("hot", u.HotUser != 0)
        .FieldBool("passcard_set", !u.Passcard.empty())
        .FieldBool("keypad_code_set", !u.KeypadCode.empty());
    w.Key("phones").BeginArray();
    // Pointers into u pair each title with its number, so nothing is copied and both are read from
    // the same slot.
    const std::pair<const ShortString<15>*, const ShortString<20>*> phones[] = {
        {&u.PhoneTitle1, &u.UserPhone1}, {&u.PhoneTitle2, &u.UserPhone2}, {&u.PhoneTitle3, &u.UserPhone3}};
    for (const auto& [title, phone] : phones)
        w.BeginObject().Field("title", title->view()).Field("phone", phone->view()).EndObject();
    w.EndArray().EndObject();
}

// Prints number, code and name, then a column for each phone that is set. Empty phones leave no
// column: if only the second is set, it stands fourth on the line, and its title is what
// identifies it.
void PrintUserLine(int number, const TUserEntry& u) {
    std::printf("%d\t%s\t%s", number, Text(u.UserCode.view()).c_str(), Text(u.UserName.view()).c_str());
    const std::pair<const ShortString<15>*, const ShortString<20>*> phones[] = {
        {&u.PhoneTitle1, &u.UserPhone1}, {&u.PhoneTitle2, &u.UserPhone2}, {&u.PhoneTitle3, &u.UserPhone3}};
    for (const auto& [title, phone] : phones)
        if (!phone->empty())
            std::printf("\t%s: %s", Text(title->view()).c_str(), Text(phone->view()).c_str());
    std::printf("\n");
}

// --- city ---

int CityUsage() {
    return UsageError("usage: city list [--json] | city add NAME [--police T]... [--fire T]... [--ambulance T]... "
                      "[--at N] | city convert");
}

// Collects the values of an option that may be given more than once. Each TakeOption call takes
// one occurrence out of args, and the first call that yields nothing ends the loop. A malformed
// option is only noted in *bad, which the caller must test.
std::vector<std::string> TakeRepeated(Args& args, std::string_view opt, bool* bad) {
    std::vector<std::string> values;
    while (auto v = TakeOption(args, opt, bad))
        values.push_back(*v);
    return values;
}

int CityList(Args& args) {
    // The flag is taken out first, so whatever is left in args is an argument this action does not
    // know.
    bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return CityUsage();
    const int32_t last = GetLastCityNumber();
    JsonWriter w;
    // The array is opened and closed in text mode too, where it stays empty and is never printed.
    w.BeginArray();
    // The last number is included: a last number of 2 lists cities 0, 1 and 2, and a negative one
    // lists nothing.
    for (int32_t n = 0; n <= last; ++n) {
        TCityRecord c;
        ReadCity(c, n);
        if (json) {
            w.BeginObject().Field("number", static_cast<int64_t>(n)).Field("name", c.CityName.view());
            w.Key("police")
                .BeginArray()
                .String(c.PolicePhone1.view())
                .String(c.PolicePhone2.view())
                .String(c.PolicePhone3.view())
                .EndArray();
            w.Key("fire")
                .BeginArray()
                .String(c.FirePhone1.view())
                .String(c.FirePhone2.view())
                .String(c.FirePhone3.view())
                .EndArray();
            w.Key("ambulance")
                .BeginArray()
                .String(c.AmbulancePhone1.view())
                .String(c.AmbulancePhone2.view())
                .String(c.AmbulancePhone3.view())
                .EndArray();
            w.EndObject();
        } else {
            // The text line shows only the first phone of each service; all three are in the JSON
            // form.
            std::printf("%d\t%s\tpolice %s\tfire %s\tambulance %s\n", n, Text(c.CityName.view()).c_str(),
                        Text(c.PolicePhone1.view()).c_str(), Text(c.FirePhone1.view()).c_str(),
                        Text(c.AmbulancePhone1.view()).c_str());
        }
    }
    w.EndArray();
    if (json)
        w.Print();
    return 0;
}

// Builds the whole record in memory and calls WriteCity last, so an argument refused on the way
// leaves the city file as it was.
int CityAdd(Args& args) {
    bool bad = false;
    auto police = TakeRepeated(args, "--police", &bad);
    auto fire = TakeRepeated(args, "--fire", &bad);
    auto ambulance = TakeRepeated(args, "--ambulance", &bad);
    auto at = TakeOption(args, "--at", &bad);
    // Must come after every known option has been taken out of args, so that only the plain values
    // remain to be checked.
    if (int r = ValuesOnly(args))
        return r;
    // The limit of three phones per service also guards the copy loop below, which indexes a row
    // of three slots with the position of the value.
    if (bad || args.size() != 1 || police.size() > 3 || fire.size() > 3 || ambulance.size() > 3)
        return CityUsage();
    // With no --at, -1 goes to WriteCity and the number used comes back in written, which is why
    // the message prints written and not recno.
    int32_t recno = -1;
    if (at) {
        auto n = ParseInt(*at);
        if (!n || *n > INT16_MAX)
            return UsageError("--at takes a city number 0..32767");
        recno = static_cast<int32_t>(*n);
    }
    TCityRecord c;
    const auto name = StationArg(args[0], "NAME", decltype(TCityRecord::CityName)::kCapacity);
    if (!name)
        return 1;
    c.CityName = *name;
    // The rows of slots, given and options share one order, so k selects the same service in all
    // three. The third --fire value has k = 1 and i = 2 and lands in FirePhone3.
    ShortString<20>* slots[3][3] = {{&c.PolicePhone1, &c.PolicePhone2, &c.PolicePhone3},
                                    {&c.FirePhone1, &c.FirePhone2, &c.FirePhone3},
                                    {&c.AmbulancePhone1, &c.AmbulancePhone2, &c.AmbulancePhone3}};
    const std::vector<std::string>* given[3] = {&police, &fire, &ambulance};
    const char* const options[3] = {"--police", "--fire", "--ambulance"};
    for (int k = 0; k < 3; ++k) {
        for (size_t i = 0; i < given[k]->size(); ++i) {
            // 20 is the capacity of the ShortString<20> slots; it must change along with them.
            const auto phone = StationArg((*given[k])[i], options[k], 20);
            if (!phone)
                return 1;
            *slots[k][i] = *phone;
        }
    }
    int32_t written = -1;
    Status s = WriteCity(c, recno, &written);
    if (!s.ok())
        return Refuse(s.ToString());
    std::printf("city %d written\n", written);
    return 0;
}

// --- installer ---

int InstallerUsage() {
    return UsageError("usage: installer list [--json] | installer add NAME [--phone1 T] [--phone2 T] [--pager T] "
                      "[--group G] [--at N] | installer erase N | installer login OPERATOR-NAME [--json]");
}

// Installers in file order, up to the first number past the end (erased records included).
std::vector<TInstallerRecord> ReadAllInstallers() {
    std::vector<TInstallerRecord> all;
    // The counter is wider than the record's 16-bit number: an int16_t could never exceed
    // INT16_MAX, so the loop condition would always hold.
    for (int32_t n = 0; n <= INT16_MAX; ++n) {
        TInstallerRecord r;
        // InstallerNumber works both ways: it names the record to read, and after the call it
        // tells whether there was one.
        r.InstallerNumber = static_cast<int16_t>(n);
        ReadInstaller(r);
        if (r.InstallerNumber == kInstallerNotFound)
            break;
        // Erased records are kept so that the index in the vector stays equal to the installer
        // number.
        all.push_back(r);
    }
    return all;
}

int InstallerList(Args& args) {
    bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return InstallerUsage();
    auto all = ReadAllInstallers();
    JsonWriter w;
    w.BeginArray();
    for (size_t n = 0; n < all.size(); ++n) {
        const TInstallerRecord& r = all[n];
        // The number shown is the index n, because an erased record no longer carries its own.
        // With record 1 erased, the list shows 0 and 2 without renumbering.
        if (r.InstallerNumber == kNoInstaller)
            continue; // erased
        if (json) {
            w.BeginObject()
                .Field("number", static_cast<int64_t>(n))
                .Field("name", r.InstallerName.view())
                .Field("phone1", r.InstallerPhone1.view())
                .Field("phone2", r.InstallerPhone2.view())
                .Field("pager", r.InstallerPager.view())
                .Field("group", r.InstallerGroup.view())
                .EndObject();
        } else {
            // The second phone and the pager appear only in the JSON form.
            std::printf("%zu\t%s\t%s\t%s\n", n, Text(r.InstallerName.view()).c_str(),
                        Text(r.InstallerPhone1.view()).c_str(), Text(r.InstallerGroup.view()).c_str());
        }
    }
    w.EndArray();
    if (json)
        w.Print();
    return 0;
}

int InstallerAdd(Args& args) {
    bool bad = false;
    auto phone1 = TakeOption(args, "--phone1", &bad);
    auto phone2 = TakeOption(args, "--phone2", &bad);
    auto pager = TakeOption(args, "--pager", &bad);
    auto group = TakeOption(args, "--group", &bad);
    auto at = TakeOption(args, "--at", &bad);
    if (int r = ValuesOnly(args))
        return r;
    if (bad || args.size() != 1)
        return InstallerUsage();
    TInstallerRecord r;
    // Cleared before --at stores its number, so that clearing cannot undo it. Fields whose option
    // is not given keep their cleared values.
    ClearInstaller(r);
    if (at) {
        auto n = ParseInt(*at);
        // The bound is tested before the narrowing to 16 bits, where 32768 would turn into -32768.
        if (!n || *n > INT16_MAX)
            return UsageError("--at takes an installer number 0..32767");
        r.InstallerNumber = static_cast<int16_t>(*n);
    }
    // The texts as the record stores them, or refused before anything is written.
    const auto name = StationArg(args[0], "NAME", decltype(TInstallerRecord::InstallerName)::kCapacity);
    if (!name)
        return 1;
    // An empty optional means the option was not given, which differs from an option given with an
    // empty text.
    std::optional<std::string> phone1Bytes, phone2Bytes, pagerBytes;
    // The assignment inside the condition runs only when the option was given. StationArg yielding
    // nothing then ends the command before any write, and the same pattern serves the second phone
    // and the pager.
    if (phone1 &&
        !(phone1Bytes = StationArg(*phone1, "--phone1", decltype(TInstallerRecord::InstallerPhone1)::kCapacity)))
        return 1;
    if (phone2 &&
        !(phone2Bytes = StationArg(*phone2, "--phone2", decltype(TInstallerRecord::InstallerPhone2)::kCapacity)))
        return 1;
    if (pager && !(pagerBytes = StationArg(*pager, "--pager", decltype(TInstallerRecord::InstallerPager)::kCapacity)))
        return 1;
    // The group is converted with -1 in place of a capacity, because its length is tested further
    // down, after the name check and with a message of its own.
    if (group) {
        // An existing group of an older name may be an installer's too.
        const auto typedGroup = StationArg(*group, "--group", -1);
        if (!typedGroup)
            return 1;
        const std::string stationGroup = *typedGroup;
        // A name passes if it is valid by today's rule, or if it is at least usable and such a
        // group already exists. GroupExists is asked only for names that fail the first test but
        // are usable.
        if (!IsValidGroupName(stationGroup) && !(IsUsableGroupName(stationGroup) && GroupExists(stationGroup)))
            return Refuse(InvalidGroupNameMessage(*group));
        // Counted in station bytes, as the record stores them. A longer name is refused and not
        // shortened, since a shortened one would name a different group.
        if (stationGroup.size() > static_cast<size_t>(kGroupSlotCapacity))
            return Refuse("an installer's group name has at most 8 characters");
        r.InstallerGroup = stationGroup;
    }
    r.InstallerName = *name;
    if (phone1Bytes)
        r.InstallerPhone1 = *phone1Bytes;
    if (phone2Bytes)
        r.InstallerPhone2 = *phone2Bytes;
    if (pagerBytes)
        r.InstallerPager = *pagerBytes;
    // Without --at the number is taken while the file is held: two stations adding at once never
    // write the same record.
    Status s = at ? WriteInstaller(r, false /*erase*/) : AppendInstaller(r, &r.InstallerNumber);
    if (!s.ok())
        return Refuse(s.ToString());
    // AppendInstaller has put the number it took into the record; with --at this is the number
    // asked for.
    std::printf("installer %d written\n", r.InstallerNumber);
    return 0;
}

int InstallerErase(Args& args) {
    if (int r = ValuesOnly(args))
        return r;
    if (args.size() != 1)
        return InstallerUsage();
    auto n = ParseInt(args[0]);
    if (!n || *n > INT16_MAX)
        return UsageError("N must be an installer number 0..32767");
    TInstallerRecord r;
    r.InstallerNumber = static_cast<int16_t>(*n);
    // Read first only to learn whether the number lies within the file. A record that is already
    // erased counts as present here.
    ReadInstaller(r);
    if (r.InstallerNumber == kInstallerNotFound)
        return Refuse("no installer " + args[0]);
    // The read may have replaced the number, for instance with kNoInstaller for an erased record,
    // so the number asked for is put back before it selects the record to write.
    r.InstallerNumber = static_cast<int16_t>(*n);
    Status s = WriteInstaller(r, true /*erase*/);
    if (!s.ok())
        return Refuse(s.ToString());
    std::printf("installer %s erased\n", args[0].c_str());
    return 0;
}

// Logs in an operator of that name (no password: this only shows what the login restricts) and
// lists the accounts the login may see.
int InstallerLogin(Args& args) {
    bool json = TakeFlag(args, "--json");
    if (args.size() != 1)
        return InstallerUsage();
    // A copy of the driver's session, so the operator name and the restrictions set here end with
    // this command.
    Session session = kDriverSession;
    session.op.Name = Utf8ToStation(args[0]);
    // The operator name has to be in the session before this call, which works out the installer
    // number and group filter printed below.
    ApplyInstallerLogin(session);
    std::vector<std::string> accounts, visible;
    ReadSortedList(kClientListFile, &accounts);
    // An account counts as visible when its record is found and can be read under this session.
    // The restriction thus comes from the same read that takes the session, not from a second test
    // kept here.
    for (const std::string& a : accounts) {
        int32_t recno = FindClientRecord(a);
        auto r = std::make_unique<TClientRecord>();
        if (recno >= 0 && ReadClientRecordOf(a, recno, *r, session))
            visible.push_back(a);
    }
    if (json) {
        JsonWriter w;
        w.BeginObject()
            .Field("operator", session.op.Name.view())
            .Field("installer", static_cast<int64_t>(session.installerLogin))
            .Field("group", session.groupFilter);
        w.Key("accounts").BeginArray();
        for (const auto& a : visible)
            w.String(a);
        w.EndArray().EndObject().Print();
        return 0;
    }
    std::printf("operator: %s\ninstaller: %d\ngroup: %s\naccounts:", Text(session.op.Name.view()).c_str(),
                session.installerLogin, Text(session.groupFilter).c_str());
    for (const auto& a : visible)
        std::printf(" %s", Text(a).c_str());
    std::printf("\n");
    return 0;
}

} // namespace

KORVSTORE_VERB(UsersVerb, "users", "users ACCOUNT PARTITION [--json]   the users of an account partition") {
    bool json = TakeFlag(args, "--json");
    std::string account;
    int partition = 0;
    // Fills account and partition, or returns a nonzero exit status that is passed on as it is.
    // UsersUsage is handed over so that a wrong argument gets this verb's own usage text.
    if (int r = AccountPartitionArgs(args, &account, &partition, UsersUsage))
        return r;
    int32_t recno = FindClientRecord(account);
    auto client = std::make_unique<TClientRecord>();
    // Must be tested before the read below, which takes the record number as given.
    if (recno < 0)
        return Refuse("no account " + account);
    if (!ReadClientRecordOf(account, recno, *client, kDriverSession))
        return Refuse("account " + account + " cannot be read");

    auto users = std::make_unique<TUserTable>();
    TUserBlockList blocks;
    ClearUserBlockList(blocks);
    // The status is kept and not tested at once: the users that could be loaded are printed first,
    // and the failure is reported at the end.
    Status loaded = LoadUserList(*users, blocks, client->Partitions[partition].FirstUserBlock);
    if (json) {
        JsonWriter w;
        w.BeginObject().Field("account", client->Account.view()).Field("partition", static_cast<int64_t>(partition));
        // The block list is shown only in the JSON form.
        WriteBlockList(w, blocks);
        w.Key("users").BeginArray();
        // User numbers start at 1 while the table starts at 0, and empty entries are skipped
        // without renumbering: entries 0 and 2 in use print as users 1 and 3.
        for (int i = 0; i < kUserTableSize; ++i)
            if (!IsUserEmpty((*users)[i]))
                WriteUserJson(w, i + 1, (*users)[i]);
        w.EndArray().EndObject().Print();
    } else {
        for (int i = 0; i < kUserTableSize; ++i)
            if (!IsUserEmpty((*users)[i]))
                PrintUserLine(i + 1, (*users)[i]);
    }
    // A failed load still gives a failing exit status, even though a list has already been
    // printed.
    return loaded.ok() ? 0 : Refuse(loaded.ToString());
}

KORVSTORE_VERB(CityVerb, "city", "city list|add|convert ...   the cities of CITY.MDC") {
    if (args.empty())
        return CityUsage();
    // Copied and not referenced, because the erase below shifts or destroys the strings in args.
    const std::string action = args[0];
    args.erase(args.begin());
    if (action == "list")
        return CityList(args);
    if (action == "add")
        return CityAdd(args);
    if (action == "convert") {
        if (!args.empty())
            return CityUsage();
        Status s = ConvertCityFile();
        if (!s.ok())
            return Refuse(s.ToString());
        // City numbers start at 0, so the count is the last number plus one: a last number of 41
        // means 42 cities.
        std::printf("%d cities\n", GetLastCityNumber() + 1);
        return 0;
    }
    return CityUsage();
}

KORVSTORE_VERB(InstallerVerb, "installer", "installer list|add|erase|login ...   the installers of INSTAL.MDC") {
    if (args.empty())
        return InstallerUsage();
    const std::string action = args[0];
    // The actions count their arguments from args[0]: "installer erase 7" must reach
    // InstallerErase with 7 as its single argument.
    args.erase(args.begin());
    if (action == "list")
        return InstallerList(args);
    if (action == "add")
        return InstallerAdd(args);
    if (action == "erase")
        return InstallerErase(args);
    if (action == "login")
        return InstallerLogin(args);
    return InstallerUsage();
}

} // namespace korv::tool
