// stack [--json], stack push ..., take [--json], release ..., box pending|worder [--json], box ... add
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "store/accounts/Clients.h"
#include "store/base/CodePage.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/StackJournal.h"
#include "store/text/LangueTable.h"

#include <cstdio>

namespace korv::tool {

namespace {

// Used in the tab-separated output only. The JSON branches hand the stored bytes to Field as they
// are, and use Key().Utf8() for strings built in this program.
std::string Utf8(std::string_view stationBytes) {
    return Shown(stationBytes);
}

// The configuration (the duplicate rule) and the texts, as the programs have them.
TCompanyConfig StackStationSetup() {
    // One call does two things: it returns the configuration and selects the texts as a side
    // effect. "stack push" needs both, while "box add" calls it for the texts alone and discards
    // the result.
    return ReadConfigAndSelectTexts();
}

// A whole decimal number that may be negative (record numbers use -1 for "none").
std::optional<long long> ParseSigned(std::string_view s) {
    // The sign is cut off and only the rest goes to ParseInt, so "-12" is parsed as 12 and then
    // negated. An unreadable rest stays empty instead of turning into a number.
    if (!s.empty() && s[0] == '-') {
        auto v = ParseInt(s.substr(1));
        return v ? std::optional<long long>(-*v) : std::nullopt;
    }
    return ParseInt(s);
}

std::optional<int32_t> ParseRecord(std::string_view s) {
    auto v = ParseSigned(s);
    // The range is checked on the wide value, before the cast. 2147483648 is refused here, where
    // the cast alone would turn it into a negative record number; -1 passes.
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::string EntryDateTime(const TEventStackEntry& e) {
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, e.dateTime);
    return FormatDate(date, 'I') + " " + FormatTimeHMS(time);
}

// Writes into an object the caller has already opened, and leaves it open. That lets StackList put
// "slot" first for the entries in slots and leave it out for the kept ones. The packed date-time
// goes out next to its readable form.
void EntryFields(JsonWriter& w, const TEventStackEntry& e) {
    w.Field("event", static_cast<int64_t>(e.eventNumber))
        .Field("clientRecord", static_cast<int64_t>(e.clientRecord))
        .Field("dateTime", static_cast<int64_t>(e.dateTime))
        .Key("when")
        .Utf8(EntryDateTime(e))
        .Field("delay", static_cast<int64_t>(e.delay))
        .Key("priority")
        .Utf8(ShownStackPriority(e.StackPriority));
}

// The first column is text because a kept entry has no slot number and shows the word "kept"
// there. The packed date-time is printed as eight hexadecimal digits, while the JSON output gives
// the same value in decimal.
void PrintEntry(const std::string& slot, const TEventStackEntry& e) {
    std::printf("%s\t%d\t%d\t%08X\t%s\t%d\t%s\n", slot.c_str(), e.eventNumber, e.clientRecord, e.dateTime,
                EntryDateTime(e).c_str(), e.delay, ShownStackPriority(e.StackPriority).c_str());
}

int StackList(bool json) {
    TEventStack stack;
    const bool read = ReadEventStack(stack);
    if (json) {
        JsonWriter w;
        w.BeginObject().Key("entries").BeginArray();
        for (int i = 0; i < kEventStackSlots; ++i) {
            // Free slots are skipped but the index is not renumbered: with slots 0 and 2 in use,
            // the output shows 0 and 2.
            if (stack.entries[i].IsFree())
                continue;
            w.BeginObject().Field("slot", static_cast<int64_t>(i));
            EntryFields(w, stack.entries[i]);
            w.EndObject();
        }
        w.EndArray().Key("kept").BeginArray();
        for (const TEventStackEntry& e : stack.kept) {
            w.BeginObject();
            EntryFields(w, e);
            w.EndObject();
        }
        w.EndArray().EndObject().Print();
    } else {
        for (int i = 0; i < kEventStackSlots; ++i)
            if (!stack.entries[i].IsFree())
                PrintEntry(std::to_string(i), stack.entries[i]);
        for (const TEventStackEntry& e : stack.kept)
            PrintEntry("kept", e);
    }
    // A stack that can't be read is not an error for the exit code. With --json the reader gets
    // whatever the stack object holds and no message; the note on stderr is for the text form
    // only.
    if (!read && !json)
        std::fprintf(stderr, "korvstore: no event stack\n");
    return 0;
}

// Must keep starting with the seven characters "usage: ", because the stack verb skips exactly
// that many to join this text to its own usage line.
constexpr const char* kPushUsage =
    "usage: stack push ACCOUNT [--record N] [--priority 0-9] [--delay MIN] [--type N] [--text TEXT] [--dup-check]";

// Stores an event dated now and stacks it as the intake does.
int StackPush(Args& args) {
    bool bad = false;
    auto record = TakeOption(args, "--record", &bad);
    auto priority = TakeOption(args, "--priority", &bad);
    auto delay = TakeOption(args, "--delay", &bad);
    auto type = TakeOption(args, "--type", &bad);
    auto text = TakeOption(args, "--text", &bad);
    const bool dupCheck = TakeFlag(args, "--dup-check");
    // Checked after the options and the flag have been taken out of args, so that one word, the
    // account, must be left. An unknown option, or --json after push, remains in args and is
    // refused here.
    if (bad || args.size() != 1)
        return UsageError(kPushUsage);
    // An option that is absent gets its default, while one that is present but unreadable gives an
    // empty value. The check below can therefore tell the two apart.
    std::optional<long long> p = priority ? ParseInt(*priority) : 0, d = delay ? ParseInt(*delay) : 0,
                             t = type ? ParseInt(*type) : kEventUnknownCode;
    std::optional<int32_t> r = record ? ParseRecord(*record) : std::nullopt;
    // These limits have to hold before the casts to uint8_t further down: a type of 300 would
    // otherwise be stored as 44. An empty r is an error only if --record was given, since it is
    // also empty when the option is absent.
    if (!p || *p > 9 || !d || *d > 126 || !t || *t > 255 || (record && !r))
        return UsageError("--priority is 0..9, --delay 0..126 minutes, --type 0..255, --record a record number");

    const auto typedAccount = AccountArg(args[0]);
    if (!typedAccount)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    const TCompanyConfig config = StackStationSetup();
    const std::string account = *typedAccount;
    const auto typedText = text ? StationArg(*text, "--text", kEventTextCapacity) : std::optional<std::string>("Alarm");
    if (!typedText)
        return 1;
    TEventRecord e;
    ReadLocalDate(e.date);
    ReadLocalTime(e.time);
    e.text = *typedText;
    e.type = static_cast<uint8_t>(*t);
    e.priority = static_cast<uint8_t>(*p);
    e.delay = static_cast<uint8_t>(*d);
    // A given --record is used as it stands, -1 included, without comparing it with the account.
    // The account is looked up only when the option is absent.
    e.clientRecord = record ? *r : FindClientRecord(account);
    // As the intake: the entry is in a journal before the event is written, so that it is queued
    // even if this program stops before the push.
    TStackJournal journal;
    // Holds the journal's result apart from that of AddEvent. The callback returns OK in either
    // case, so a journal that fails leads to a message below and does not stop the event from
    // being stored.
    Status journaled;
    int32_t number = -1;
    if (Status s = AddEvent(e, number, account,
                            [&](const TEventRecord& stored) {
                                journaled =
                                    journal.Record(StackEntryOf(stored), DuplicateRule(dupCheck, config), stored);
                                return Status::OK();
                            });
        !s.ok())
        return Refuse(s.message());
    if (!journaled.ok())
        std::fprintf(stderr, "korvstore: %s\n", journaled.ToString().c_str());

    const TEventStackEntry entry = StackEntryOf(e);
    TRecordFile f;
    TEventStack stack;
    // From here on the event is already stored. A refusal now does not undo that, and repeating
    // the command would store another event. The same open file f serves for reading the stack and
    // writing it back.
    if (Status s = OpenEventStack(f, stack); !s.ok())
        return Refuse(s.message());
    const StackAdd added = AddStackEntry(entry, stack, dupCheck, config);
    // The stack is written back whatever AddStackEntry answered; the answer only chooses the word
    // printed below, and all four outcomes exit with 0. The journal is passed by address, so it
    // must still exist at this call.
    if (Status s = WriteEventStack(f, stack, {&journal}); !s.ok())
        return Refuse(s.message());
    const char* how = added == StackAdd::Stacked   ? "stacked"
                      : added == StackAdd::Kept    ? "kept"
                      : added == StackAdd::Dropped ? "dropped"
                                                   : "waiting already";
    std::printf("%s %d %s\n", MakePeriodName(e.date).c_str(), number, how);
    return 0;
}

// Leaves *kind untouched for an unknown name, so the caller must look at the result before using
// it.
bool TakeBoxKind(const std::string& name, int* kind) {
    if (name == "pending")
        *kind = kPendingBoxKind;
    else if (name == "worder")
        *kind = kWorkOrderBoxKind;
    else
        return false;
    return true;
}

} // namespace

KORVSTORE_VERB(
    StackVerb, "stack",
    "stack [--json] | stack push ACCOUNT [--record N] [--priority 0-9] [--delay MIN] [--type N] [--text TEXT] "
    "[--dup-check]   the pending-event stack: slot, event, client record, date-time, delay, priority") {
    // "push" counts only as the first word. "stack --json push 12" falls through to the listing,
    // where the words left in args give a usage error.
    if (!args.empty() && args[0] == "push") {
        args.erase(args.begin());
        return StackPush(args);
    }
    const bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return UsageError("usage: stack [--json] | " + std::string(kPushUsage + 7));
    return StackList(json);
}

KORVSTORE_VERB(TakeVerb, "take",
               "take [--json]   take the next waiting event as an alarm screen does (the account's key stays taken)") {
    const bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return UsageError("usage: take [--json]");
    TEventRecord event;
    TClientRecord client;
    int32_t number = -1, clientRecord = -1;
    // The client record printed below is the number that "release --record" accepts to free the
    // key again.
    if (!TakeNextEvent(event, client, number, clientRecord, kDriverSession))
        return Refuse("no event taken");
    const std::string period = MakePeriodName(event.date);
    if (json) {
        JsonWriter w;
        w.BeginObject()
            .Key("period")
            .Utf8(period)
            .Field("event", static_cast<int64_t>(number))
            .Field("clientRecord", static_cast<int64_t>(clientRecord))
            .Field("account", event.account.view())
            .Field("priority", static_cast<int64_t>(event.priority))
            .Field("text", event.text.view())
            .EndObject()
            .Print();
    } else {
        std::printf("%s\t%d\t%d\t%s\t%d\t%s\n", period.c_str(), number, clientRecord,
                    Utf8(event.account.view()).c_str(), event.priority, Utf8(event.text.view()).c_str());
    }
    return 0;
}

KORVSTORE_VERB(ReleaseVerb, "release",
               "release ACCOUNT | release --record N   free this computer's key of an account in EVT.LCK") {
    bool bad = false;
    auto record = TakeOption(args, "--record", &bad);
    // The account and --record exclude each other: with the option no word may remain, without it
    // exactly one.
    if (bad || args.size() != (record ? 0u : 1u))
        return UsageError("usage: release ACCOUNT | release --record N");
    int32_t recno = -1;
    if (record) {
        auto r = ParseRecord(*record);
        if (!r)
            return UsageError("--record takes a record number");
        recno = *r;
    } else {
        auto account = AccountArg(args[0]);
        if (!account)
            return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
        recno = FindClientRecord(*account);
        // A negative result means the account was not found. Only the lookup is tested this way;
        // "--record -1" is passed on to the key as given.
        if (recno < 0)
            return Refuse("no account " + args[0]);
    }
    ReleaseLock(kEventLockFile, EventStackKey(recno));
    return 0;
}

KORVSTORE_VERB(
    BoxVerb, "box",
    "box pending|worder [--json] | box pending|worder add YYYYMM NUMBER   the pending and work-order boxes") {
    const bool json = TakeFlag(args, "--json");
    int kind = 0;
    if (args.empty() || !TakeBoxKind(args[0], &kind))
        return UsageError("usage: box pending|worder [--json] | box pending|worder add YYYYMM NUMBER");

    if (args.size() > 1 && args[1] == "add") {
        std::optional<long long> number;
        // The order of the tests matters: the count comes first so that args[2] and args[3] exist,
        // and number is assigned before it is compared. The upper limit makes the casts to int32_t
        // below exact.
        if (json || args.size() != 4 || !IsPeriodName(args[2]) || !(number = ParseInt(args[3])) || *number > INT32_MAX)
            return UsageError("usage: box pending|worder add YYYYMM NUMBER");
        (void)StackStationSetup(); // the texts of the action; no rule of the configuration applies here
        // Read before the lock is requested, so a wrong period or number is refused without
        // holding up other computers.
        TEventRecord event;
        if (!ReadEvent(args[2], event, static_cast<int32_t>(*number)))
            return Refuse("no event " + args[3] + " in " + args[2]);
        // As the alarm screen: one workstation at a time changes a box.
        if (!AcquireLockWaiting(kGeneralLockFile, kLockKeyBoxes, kDriverSession.LockOwner()))
            return Refuse("the boxes are held by another computer");
        // The status is kept in a variable so that the key is released on success and failure
        // alike. Returning from here directly would leave the boxes locked.
        Status s = AddToPendingBox(event, static_cast<int32_t>(*number), kind, kDriverSession);
        ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
        return s.ok() ? 0 : Refuse(s.message());
    }
    if (args.size() != 1)
        return UsageError("usage: box pending|worder [--json]");

    TPendingBox box;
    if (Status s = ReadPendingBox(box, kind); !s.ok())
        return Refuse(s.message());
    JsonWriter w;
    if (json)
        w.BeginArray();
    // Items are numbered from 1 in both forms, unlike the stack's slots, which start at 0. An
    // empty box gives an empty array in JSON and no lines at all in text.
    for (int i = 0; i < box.Count(); ++i) {
        const TPendingItem& item = box.items[i];
        const std::string period = MakePeriodName(item.event.date);
        if (json) {
            w.BeginObject()
                .Field("item", static_cast<int64_t>(i + 1))
                .Key("period")
                .Utf8(period)
                .Field("event", static_cast<int64_t>(item.eventNumber))
                .Field("account", item.event.account.view())
                .Key("time")
                .Utf8(FormatTimeHMS(item.event.time))
                .Field("text", item.event.text.view())
                .EndObject();
        } else {
            std::printf("%d\t%s\t%d\t%s\t%s\t%s\n", i + 1, period.c_str(), item.eventNumber,
                        Utf8(item.event.account.view()).c_str(), FormatTimeHMS(item.event.time).c_str(),
                        Utf8(item.event.text.view()).c_str());
        }
    }
    if (json)
        w.EndArray().Print();
    return 0;
}

} // namespace korv::tool
