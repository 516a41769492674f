// armed: armed states of an account, the armed and disarmed lists;
// schedule: a partition's opening and closing schedule, its temporary change, evaluations and the
// daily switch.
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/accounts/Schedules.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace korv::tool {

namespace {

// Reads and changes the armed states and the opening schedules of an account's partitions. The two
// verbs at the end split off the action and pass the remaining arguments to a handler that returns
// the exit status. Schedule handlers share Target, which LoadTarget fills and which gives back the
// account's key when it goes out of scope. Setting a schedule goes from the stored or a cleared
// record, through checks of all options, to WriteScheduleOf, which writes the schedule, then its
// link in the account, then the expiry. Times travel as HHMM numbers throughout, with a negative
// value for no time.
const char* const kDayNames[kScheduleDayCount] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// "0800", "8:00", "none" (-1).
std::optional<int> HHMMArg(std::string_view s, bool allowNone) {
    // Where "none" is not allowed it falls through to the parser like other text.
    if (allowNone && s == "none")
        return -1;
    int h = 0, m = 0;
    if (!ParseHHMMText(s, h, m))
        return std::nullopt;
    // The digits are kept as on a clock, not as minutes: "17:45" gives 17 * 100 + 45 = 1745.
    return h * 100 + m;
}

// The sign of an armed value carries the state and the magnitude the packed time, so v and -v give
// the same text. Widening to 64 bits before the negation keeps the lowest int32_t from
// overflowing. Callers leave out 0, which has no time.
std::string ValueDateTime(int32_t v) {
    TDateRec d;
    TTimeRec t;
    UnpackDateTime(d, t, static_cast<TPackedDateTime>(v < 0 ? -static_cast<int64_t>(v) : v));
    return FormatDateYMD(d) + " " + FormatTimeHMS(t);
}

// Positive is armed, negative disarmed, and 0 means that no state was ever recorded.
const char* StateName(int32_t v) {
    return v > 0 ? "armed" : v < 0 ? "disarmed" : "never";
}

// Texts and tolerances as the programs have them.
TCompanyConfig LoadStationSetup() {
    return ReadConfigAndSelectTexts();
}

// --- armed ---

int ArmedUsage() {
    return UsageError("usage: armed ACCOUNT [--json] | armed set ACCOUNT PARTITION armed|disarmed|clear | "
                      "armed list armed|disarmed [--json] | armed reindex");
}

int ArmedShow(const std::string& typed, bool json) {
    auto account = AccountArg(typed);
    if (!account)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    std::string prefix;
    int slot = 0;
    // Refuses an account without a place in the armed files before its values are read. The prefix
    // and slot found here also go into the JSON output.
    if (!ArmedStateLocation(*account, &prefix, &slot))
        return Refuse("account " + *account + " has no armed state");
    TArmedValues values;
    ReadArmedStates(values, *account);
    if (json) {
        JsonWriter w;
        w.BeginObject().Field("account", *account).Field("file", ArmedStateFileName(prefix)).Field("slot", slot);
        w.Key("partitions").BeginArray();
        for (int p = 0; p < kArmedPartitionCount; ++p) {
            const int32_t v = values[static_cast<size_t>(p)];
            w.BeginObject().Field("partition", p).Field("state", StateName(v)).Field("value", v).Key("at");
            // A partition without a state has no time either, so "at" is null rather than a date
            // made from 0.
            if (v == 0)
                w.Null();
            else
                w.Utf8(ValueDateTime(v));
            w.EndObject();
        }
        w.EndArray().EndObject().Print();
        return 0;
    }
    for (int p = 0; p < kArmedPartitionCount; ++p) {
        const int32_t v = values[static_cast<size_t>(p)];
        // The text from ValueDateTime is a temporary that lives until the end of this statement;
        // keeping its c_str() in a variable first would leave a dangling pointer.
        std::printf("%d\t%s\t%s\n", p, StateName(v), v == 0 ? "" : ValueDateTime(v).c_str());
    }
    return 0;
}

int ArmedSet(Args& args) {
    if (args.size() != 3)
        return ArmedUsage();
    auto account = AccountArg(args[0]);
    auto partition = PartitionArg(args[1]);
    if (!account || !partition)
        return UsageError("ACCOUNT: 1 to 10 hexadecimal digits; PARTITION: 0..10");
    // One reading of the clock, before the action is known; "clear" makes no use of it.
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    Status s;
    if (args[2] == "armed")
        s = SetAreaArmed(*account, *partition, date, time);
    else if (args[2] == "disarmed")
        s = SetAreaDisarmed(*account, *partition, date, time);
    else if (args[2] == "clear")
        s = ClearAreaState(*account, *partition);
    else
        return ArmedUsage();
    return s.ok() ? 0 : Refuse(s.message());
}

// Lists the accounts that are armed or disarmed from a grid filled by ListArmedStates. Output
// starts at row 1, and rows whose first two cells are both empty are left out in both forms.
int ArmedList(Args& args, bool json) {
    if (args.size() != 1 || (args[0] != "armed" && args[0] != "disarmed"))
        return ArmedUsage();
    LoadStationSetup();
    TArmedListGrid grid;
    // The second argument picks the list: true for armed, false for disarmed. The word was checked
    // above, so "not armed" can only mean "disarmed".
    ListArmedStates(grid, args[0] == "armed", kDriverSession);
    if (json) {
        JsonWriter w;
        w.BeginArray();
        for (size_t r = 1; r < grid.rows.size(); ++r) {
            if (grid.rows[r][1].empty() && grid.rows[r][0].empty())
                continue;
            w.BeginArray();
            for (const auto& cell : grid.rows[r])
                w.String(cell);
            w.EndArray();
        }
        w.EndArray().Print();
        return 0;
    }
    for (size_t r = 1; r < grid.rows.size(); ++r) {
        const auto& row = grid.rows[r];
        if (row[0].empty() && row[1].empty())
            continue;
        std::printf("%s\t%s\t%s\t%s\t%s\n", Shown(row[0]).c_str(), Shown(row[1]).c_str(), Shown(row[2]).c_str(),
                    row[3].c_str(), row[4].c_str());
    }
    return 0;
}

// --- schedule ---

int ScheduleUsage() {
    return UsageError(
        "usage: schedule show ACCOUNT PARTITION [--json]\n"
        "  schedule set ACCOUNT PARTITION [--period P [--days all|D,D..] [--open HHMM|none] [--close HHMM|none]\n"
        "      [--open-tol HHMM] [--close-tol HHMM]] [--enable P] [--disable P] [--entry HHMM] [--late HHMM]\n"
        "      [--exit HHMM] [--whole on|off] [--expiry YYYY-MM-DD|none]\n"
        "  schedule evaluate ACCOUNT PARTITION open|close\n"
        "  schedule late ACCOUNT PARTITION open|close [--window HHMM]\n"
        "  schedule daily | schedule end-group GROUP");
}

// An account and partition under work. Its destructor gives back the key, so each early return of
// a handler that locked the account also unlocks it.
struct Target {
    std::string account;
    int partition = 0;
    int32_t recno = -1;
    TClientRecord client;
    // Set only once the key was really taken; otherwise the destructor would release a key that
    // this object does not own.
    bool locked = false;

    Target() = default;
    // Copying is forbidden because two copies would each release the same key.
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (locked)
            ReleaseLock(kClientLockFile, account);
    }
};

// ACCOUNT PARTITION of an existing, readable account. With `lock`, the account's key is taken first
// and held as long as the target, so that no dossier saves the account between the read and the write.
int LoadTarget(Args& args, Target* t, bool lock = false) {
    if (args.size() < 2)
        return ScheduleUsage();
    auto account = AccountArg(args[0]);
    auto partition = PartitionArg(args[1]);
    if (!account || !partition)
        return UsageError("ACCOUNT: 1 to 10 hexadecimal digits; PARTITION: 0..10");
    // Only the options and words after ACCOUNT PARTITION stay in args, as the callers expect.
    args.erase(args.begin(), args.begin() + 2);
    t->account = *account;
    t->partition = *partition;
    if (lock) {
        // On refusal the function returns with locked still false, so the destructor leaves the
        // key alone. From the next line on, a later refusal in this function also unlocks.
        if (int r = TakeAccountKey(t->account))
            return r;
        t->locked = true;
    }
    LoadClient(t->account, t->recno, t->client, kDriverSession);
    if (t->recno < 0)
        return Refuse("no account " + t->account);
    if (!t->client.LoadedFlag)
        return Refuse("account " + t->account + " cannot be read");
    return 0;
}

// Writes the schedule as one JSON object. Days come as an array of seven, Sunday first, each
// holding one object per period; times are the raw HHMM numbers, so a negative one means none. The
// expiry is read separately by account and partition, since it is not part of the schedule record.
void ScheduleJson(const Target& t, int32_t link, const TScheduleRecord& s) {
    TDateRec expiry;
    ReadScheduleExpiry(t.account, expiry, t.partition);
    JsonWriter w;
    w.BeginObject().Field("account", s.Account.view()).Field("partition", s.Partition).Field("record", link);
    w.FieldBool("active", IsScheduleActive(s));
    w.Key("enabled").BeginArray();
    for (auto v : s.Enabled)
        w.Int(v);
    w.EndArray().Key("in_force").BeginArray();
    for (auto v : s.InForce)
        w.Int(v);
    w.EndArray();
    w.FieldBool("whole_period", s.WholePeriod != 0)
        .Field("entry_tolerance", s.EntryTolerance)
        .Field("late_opening_delay", s.LateOpeningDelay)
        .Field("exit_tolerance", s.ExitTolerance)
        .Key("expiry");
    if (IsDateEmpty(expiry))
        w.Null();
    else
        w.Utf8(FormatDateYMD(expiry));
    w.Key("days").BeginArray();
    for (int d = 0; d < kScheduleDayCount; ++d) {
        const TScheduleDay& day = s.Days[static_cast<size_t>(d)];
        w.BeginArray();
        for (size_t i = 0; i < kSchedulePeriodCount; ++i)
            w.BeginObject()
                .Field("open", day.Opening.Time[i])
                .Field("close", day.Closing.Time[i])
                .Field("open_stamp", day.Opening.Stamp[i])
                .Field("close_stamp", day.Closing.Stamp[i])
                .Field("open_tolerance", day.Opening.Tolerance[i])
                .Field("close_tolerance", day.Closing.Tolerance[i])
                .EndObject();
        w.EndArray();
    }
    w.EndArray().EndObject().Print();
}

// Works without the key, since it writes nothing. The account gives the link, the link gives the
// schedule record, and a negative link means that the partition has none.
int ScheduleShow(Args& args, bool json) {
    Target t;
    if (int r = LoadTarget(args, &t))
        return r;
    if (!args.empty())
        return ScheduleUsage();
    const int32_t link = t.client.Partitions[static_cast<size_t>(t.partition)].ScheduleLink;
    if (link < 0)
        return Refuse("partition " + std::to_string(t.partition) + " of " + t.account + " has no schedule");
    const TCompanyConfig config = LoadStationSetup();
    TScheduleRecord s;
    if (!ReadSchedule(link, s, config))
        return Refuse("schedule record " + std::to_string(link) + " cannot be read");
    if (json) {
        ScheduleJson(t, link, s);
        return 0;
    }
    std::printf("record %d, account %s, partition %d, %s\n", link, Shown(s.Account.view()).c_str(), s.Partition,
                IsScheduleActive(s) ? "active" : "inactive");
    std::printf("tolerances: entry %s, late opening %s, exit %s; whole period %s\n",
                FormatHHMM(s.EntryTolerance).c_str(), FormatHHMM(s.LateOpeningDelay).c_str(),
                FormatHHMM(s.ExitTolerance).c_str(), s.WholePeriod ? "on" : "off");
    TDateRec expiry;
    ReadScheduleExpiry(t.account, expiry, t.partition);
    if (!IsDateEmpty(expiry))
        std::printf("temporary change until %s\n", FormatDateYMD(expiry).c_str());
    // Periods are numbered from 1 for the user and indexed from 0 in the arrays: period 3 is
    // Enabled[2] and InForce[2].
    for (int p = 1; p <= kSchedulePeriodCount; ++p) {
        const size_t i = static_cast<size_t>(p - 1);
        std::printf("period %d: %s%s\n", p, s.Enabled[i] ? "enabled" : "disabled", s.InForce[i] ? ", in force" : "");
        for (int d = 0; d < kScheduleDayCount; ++d) {
            const TScheduleDay& day = s.Days[static_cast<size_t>(d)];
            // A day without opening and closing time in this period is not printed; one of the two
            // is enough to show it.
            if (day.Opening.Time[i] < 0 && day.Closing.Time[i] < 0)
                continue;
            std::printf("  %s open %-5s close %-5s stamps %d/%d\n", kDayNames[d],
                        FormatHHMM(day.Opening.Time[i]).c_str(), FormatHHMM(day.Closing.Time[i]).c_str(),
                        day.Opening.Stamp[i], day.Closing.Stamp[i]);
        }
    }
    return 0;
}

// The days `--days` names (all when not given) into *dayList: 0, else the exit status of the refusal.
int ScheduleDays(const std::optional<std::string>& days, std::vector<int>* dayList) {
    if (!days || *days == "all") {
        for (int d = 0; d < kScheduleDayCount; ++d)
            dayList->push_back(d);
        return 0;
    }
    size_t start = 0;
    // The test is <= so that a trailing comma still passes an empty piece to ParseInt instead of
    // ending the list unnoticed. For "1,5" the first pass adds 1 and sets start to 2; the second
    // finds no comma, adds 5 and stops.
    while (start <= days->size()) {
        size_t comma = days->find(',', start);
        auto n = ParseInt(
            std::string_view(*days).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!n || *n > 6)
            return UsageError("--days takes all or day numbers 0 (Sunday) to 6");
        dayList->push_back(static_cast<int>(*n));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return 0;
}

// Writes the schedule `s` of the target's partition, links a new record to the account and writes
// or deletes its expiry as `--expiry` said; tells what it wrote. The exit status.
int WriteScheduleOf(Target& t, TScheduleRecord& s, const std::optional<std::string>& expiry,
                    const std::optional<TDateRec>& expiryDate) {
    const TPartitionBlock& block = t.client.Partitions[static_cast<size_t>(t.partition)];
    // Owner and partition are set from the target, so that a record that was just cleared is also
    // written with the right ones.
    s.Account = t.account;
    s.Partition = static_cast<uint8_t>(t.partition);
    // A copy handed to WriteSchedule, which changes it when the schedule gets a new record. The
    // comparison with the block below then shows whether the account has to be saved.
    int32_t link = block.ScheduleLink;
    if (Status st = WriteSchedule(link, s); !st.ok())
        return Refuse(st.message());
    if (link != block.ScheduleLink) {
        // Only the link, into the record as it stands: another station's edit of the rest stays.
        const size_t part = static_cast<size_t>(t.partition);
        // The callback captures two plain values and sets one field of the record it is given, so
        // it does not depend on the other contents of t.client.
        if (Status saved = SaveClientMerged(
                t.client,
                [part, link](TClientRecord* r) {
                    r->Partitions[part].ScheduleLink = link;
                    return Status::OK();
                },
                kDriverSession);
            !saved.ok())
            return Refuse("account " + t.account + " could not be saved: " + saved.ToString());
    }
    // Three cases: a date writes the expiry, "none" leaves expiryDate empty with expiry set and
    // deletes it, and without the option the stored expiry stays as it is.
    if (expiryDate) {
        if (Status st = WriteScheduleExpiry(t.account, *expiryDate, t.partition); !st.ok())
            return Refuse(st.message());
    } else if (expiry) {
        if (Status st = DeleteScheduleExpiry(t.account, t.partition); !st.ok())
            return Refuse(st.message());
    }
    std::printf("schedule of %s partition %d written as record %d\n", t.account.c_str(), t.partition, link);
    return 0;
}

// Changes only what the options name. The account is locked and loaded first and the schedule
// edited in memory; every refusal of an option comes before WriteScheduleOf, so a bad argument
// leaves the files as they were.
int ScheduleSet(Args& args) {
    Target t;
    if (int r = LoadTarget(args, &t, true /*lock*/))
        return r;
    bool bad = false;
    auto period = TakeOption(args, "--period", &bad);
    auto days = TakeOption(args, "--days", &bad);
    auto open = TakeOption(args, "--open", &bad);
    auto close = TakeOption(args, "--close", &bad);
    auto openTol = TakeOption(args, "--open-tol", &bad);
    auto closeTol = TakeOption(args, "--close-tol", &bad);
    auto enable = TakeOption(args, "--enable", &bad);
    auto disable = TakeOption(args, "--disable", &bad);
    auto entry = TakeOption(args, "--entry", &bad);
    auto late = TakeOption(args, "--late", &bad);
    auto exitTol = TakeOption(args, "--exit", &bad);
    auto whole = TakeOption(args, "--whole", &bad);
    auto expiry = TakeOption(args, "--expiry", &bad);
    if (bad || !args.empty())
        return ScheduleUsage();

    const TCompanyConfig config = LoadStationSetup();
    TPartitionBlock& block = t.client.Partitions[static_cast<size_t>(t.partition)];
    TScheduleRecord s;
    // Starts from the stored schedule so that options not given keep their values. Without a link,
    // or when the record cannot be read, the edit starts from a cleared one.
    if (block.ScheduleLink < 0 || !ReadSchedule(block.ScheduleLink, s, config))
        ClearSchedule(s, config);

    // Three results: empty when the option is absent, 0 when it is wrong, else the period. 0 can
    // serve as the error mark because periods start at 1.
    auto periodArg = [](const std::optional<std::string>& v) -> std::optional<int> {
        if (!v)
            return std::nullopt;
        auto n = ParseInt(*v);
        if (!n || *n < 1 || *n > kSchedulePeriodCount)
            return 0;
        return static_cast<int>(*n);
    };
    auto p = periodArg(period), pe = periodArg(enable), pd = periodArg(disable);
    if ((p && *p == 0) || (pe && *pe == 0) || (pd && *pd == 0))
        return UsageError("a period is 1..5");
    // Days and times belong to one period, so without --period there is no place to put them. The
    // entry, late and exit tolerances belong to the whole schedule and need none.
    if (!p && (days || open || close || openTol || closeTol))
        return UsageError("times need --period");

    std::vector<int> dayList;
    if (int r = ScheduleDays(days, &dayList); r != 0)
        return r;
    // Holds a reference to the option, not a copy, so the options above must outlive the table.
    struct TimeField {
        const std::optional<std::string>& arg;
        bool allowNone;
        std::optional<int> value;
    };
    // The code below picks entries by position: 0 open, 1 close, 2 and 3 their tolerances, 4
    // entry, 5 late, 6 exit. A new entry belongs at the end. Only opening and closing times accept
    // "none".
    TimeField fields[] = {{open, true, {}},   {close, true, {}}, {openTol, false, {}}, {closeTol, false, {}},
                          {entry, false, {}}, {late, false, {}}, {exitTol, false, {}}};
    // All times are parsed before any is stored, so the assignments below can no longer fail.
    for (auto& f : fields) {
        if (!f.arg)
            continue;
        f.value = HHMMArg(*f.arg, f.allowNone);
        if (!f.value)
            return UsageError("not a time: " + *f.arg);
    }
    if (p) {
        const size_t i = static_cast<size_t>(*p - 1);
        // With --days left out the list holds all seven days. For example --period 2 --days 1,5
        // --open 0800 sets Opening.Time[1] to 800 on Monday and Friday and leaves the closing
        // times as they were.
        for (int d : dayList) {
            TScheduleDay& day = s.Days[static_cast<size_t>(d)];
            if (fields[0].value)
                day.Opening.Time[i] = static_cast<int16_t>(*fields[0].value);
            if (fields[1].value)
                day.Closing.Time[i] = static_cast<int16_t>(*fields[1].value);
            if (fields[2].value)
                day.Opening.Tolerance[i] = static_cast<int16_t>(*fields[2].value);
            if (fields[3].value)
                day.Closing.Tolerance[i] = static_cast<int16_t>(*fields[3].value);
        }
    }
    if (fields[4].value)
        s.EntryTolerance = static_cast<int16_t>(*fields[4].value);
    if (fields[5].value)
        s.LateOpeningDelay = static_cast<int16_t>(*fields[5].value);
    if (fields[6].value)
        s.ExitTolerance = static_cast<int16_t>(*fields[6].value);
    // As the period boxes of the dossier: the normal and temporary periods switch both flags, the
    // group-period ones only their enabled flag.
    if (pe) {
        s.Enabled[static_cast<size_t>(*pe - 1)] = 1;
        if (*pe <= 3)
            s.InForce[static_cast<size_t>(*pe - 1)] = 1;
    }
    // Comes after --enable, so when both name the same period it ends up disabled.
    if (pd) {
        s.Enabled[static_cast<size_t>(*pd - 1)] = 0;
        if (*pd <= 3)
            s.InForce[static_cast<size_t>(*pd - 1)] = 0;
    }
    if (whole) {
        if (*whole != "on" && *whole != "off")
            return UsageError("--whole takes on or off");
        s.WholePeriod = *whole == "on" ? 1 : 0;
    }
    std::optional<TDateRec> expiryDate;
    // Handled after --enable and --disable, because a change of expiry sets in-force flags that
    // must win over theirs and, for "none", copies the enabled flags they have just set.
    if (expiry && *expiry != "none") {
        expiryDate = DateArg(*expiry);
        if (!expiryDate)
            return UsageError("--expiry takes YYYY-MM-DD or none");
        // The temporary period alone is in force until the expiry.
        s.Enabled[2] = s.InForce[2] = 1;
        // Periods 1, 2, 4 and 5 lose only their in-force flag; their enabled flags stay, so it is
        // still known which ones to bring back.
        s.InForce[0] = s.InForce[1] = s.InForce[3] = s.InForce[4] = 0;
    } else if (expiry) {
        s.Enabled[2] = s.InForce[2] = 0;
        // Ending the temporary change puts periods 1 and 2 back in force only if they are enabled:
        // Enabled 1 and 0 give InForce 1 and 0. The flags of periods 4 and 5 are not touched here.
        s.InForce[0] = s.Enabled[0];
        s.InForce[1] = s.Enabled[1];
    }

    return WriteScheduleOf(t, s, expiry, expiryDate);
}

// Serves both evaluate and late: lateCheck selects the check against the present time and is also
// the only case in which --window is accepted.
int ScheduleEvaluate(Args& args, bool lateCheck) {
    Target t;
    if (int r = LoadTarget(args, &t))
        return r;
    bool bad = false;
    auto window = TakeOption(args, "--window", &bad);
    if (bad || args.size() != 1 || (args[0] != "open" && args[0] != "close") || (window && !lateCheck))
        return ScheduleUsage();
    const bool opening = args[0] == "open";
    const int32_t link = t.client.Partitions[static_cast<size_t>(t.partition)].ScheduleLink;
    const TCompanyConfig config = LoadStationSetup();
    TScheduleRecord s;
    if (link < 0 || !ReadSchedule(link, s, config))
        return Refuse("partition has no schedule");
    // A schedule can exist and still have no period to judge by, so this is refused apart from a
    // missing one.
    if (!IsScheduleActive(s))
        return Refuse("the schedule has no period enabled and in force");
    if (lateCheck) {
        // The window is in HHMM form like the other times, so 15 is 0015, a quarter of an hour,
        // and an hour and a half would be 130.
        int w = 15;
        if (window) {
            auto v = HHMMArg(*window, false);
            if (!v)
                return UsageError("--window takes a time such as 0015");
            w = *v;
        }
        TDateRec today;
        TTimeRec now;
        ReadLocalDate(today);
        ReadLocalTime(now);
        int value = 0;
        // Called in a statement of its own because it fills value; inside the printf the order in
        // which the arguments are evaluated would not be fixed.
        const bool isLate = IsScheduleLate(s, opening, today, TimeToHHMM(now), w, value);
        std::printf("%s own-tolerance %d\n", isLate ? "late" : "not-late", value);
        return 0;
    }
    int result = 0, weekday = 0;
    Status st = EvaluateScheduleEvent(link, s, opening, result, weekday);
    // Printed before the status is looked at, so the result and weekday appear even when the
    // evaluation is then refused.
    std::printf("result %d weekday %d\n", result, weekday);
    return st.ok() ? 0 : Refuse(st.message());
}

} // namespace

KORVSTORE_VERB(ArmedVerb, "armed",
               "armed ACCOUNT [--json] | armed set|list|reindex ...   armed states of the partitions") {
    const bool json = TakeFlag(args, "--json");
    if (args.empty())
        return ArmedUsage();
    // The first word is either an action or an account. The two cannot clash, since accounts are
    // hexadecimal digits and set, list and reindex each contain other letters.
    const std::string first = args[0];
    args.erase(args.begin());
    if (first == "set")
        return ArmedSet(args);
    if (first == "list")
        return ArmedList(args, json);
    if (first == "reindex") {
        if (!args.empty())
            return ArmedUsage();
        Status s = RebuildArmedIndex();
        return s.ok() ? 0 : Refuse(s.message());
    }
    if (!args.empty())
        return ArmedUsage();
    // Words that are no action end up here, and ArmedShow refuses them if they are not an account.
    return ArmedShow(first, json);
}

KORVSTORE_VERB(ScheduleVerb, "schedule",
               "schedule show|set|evaluate|late|daily|end-group ...   opening and closing schedules") {
    const bool json = TakeFlag(args, "--json");
    if (args.empty())
        return ScheduleUsage();
    const std::string action = args[0];
    args.erase(args.begin());
    if (action == "show")
        return ScheduleShow(args, json);
    if (action == "set")
        return ScheduleSet(args);
    if (action == "evaluate")
        return ScheduleEvaluate(args, false);
    if (action == "late")
        return ScheduleEvaluate(args, true);
    // These two actions work on many schedules at once, so no Target is loaded and no account
    // argument is read. They share the date and the configuration.
    if (action == "daily" || action == "end-group") {
        TDateRec today;
        ReadLocalDate(today);
        const TCompanyConfig config = ReadConfigOrDefaults();
        if (action == "daily") {
            if (!args.empty())
                return ScheduleUsage();
            // Temporary changes that have run out are ended first and the group periods applied
            // afterwards, each with its own count. The calls are separate statements, which fixes
            // that order.
            const int markers = ApplyExpiredSchedules(today, config);
            const int schedules = ApplyGroupSchedulePeriods(today, "", config);
            std::printf("%d temporary changes ended, %d schedules switched by group periods\n", markers, schedules);
            return 0;
        }
        if (args.size() != 1)
            return ScheduleUsage();
        // The name is compared and used in the station's code page, while the refusal below is
        // given the text as it was typed.
        const std::string group = Utf8ToStation(args[0]);
        if (!IsUsableGroupName(group))
            return Refuse(InvalidGroupNameMessage(args[0]));
        std::printf("%d schedules switched\n", ApplyGroupSchedulePeriods(today, group, config));
        return 0;
    }
    return ScheduleUsage();
}

} // namespace korv::tool
