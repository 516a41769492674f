// events, event, last100, reindex-events, add-event
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "store/base/CodePage.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/OperatorActions.h"

#include <cstdio>

namespace korv::tool {

namespace {

// The period argument is outside input: digits only, or it names no folder.
bool TakePeriod(const std::string& arg, std::string* period) {
    // A month of the calendar: "202413" names none.
    if (!IsPeriodName(arg) || arg.size() != 6 || arg.compare(4, 2, "01") < 0 || arg.compare(4, 2, "12") > 0)
        return false;
    *period = arg;
    // The output is written only on success; the verbs leave with a usage error on false and do
    // not read it.
    return true;
}

std::string Utf8(std::string_view stationBytes) {
    return Shown(stationBytes);
}

// Shared by the three listing verbs, so an event has the same leading fields in each. The number
// is passed in because its source differs: a running count, the typed argument or the record's own
// eventNumber. The caller opens and closes the object, which lets the single-event verb add more
// fields.
void EventFields(JsonWriter& w, const TEventRecord& e, int64_t number) {
    w.Field("number", number)
        .Field("account", e.account.view())
        .Key("date")
        .Utf8(FormatDate(e.date, 'I'))
        .Key("time")
        .Utf8(FormatTimeHMS(e.time))
        .Field("type", static_cast<int64_t>(e.type))
        .Field("priority", static_cast<int64_t>(e.priority))
        .Field("text", e.text.view());
}

// Tabs separate the seven columns, in the order given in the help of the events verb.
void PrintEventLine(const TEventRecord& e, int64_t number) {
    std::printf("%lld\t%s\t%s\t%s\t%d\t%d\t%s\n", static_cast<long long>(number), Utf8(e.account.view()).c_str(),
                FormatDate(e.date, 'I').c_str(), FormatTimeHMS(e.time).c_str(), e.type, e.priority,
                Utf8(e.text.view()).c_str());
}

} // namespace

KORVSTORE_VERB(EventsVerb, "events",
               "events YYYYMM [--json]   events of a month: number, account, date, time, type, priority, text") {
    bool json = TakeFlag(args, "--json");
    std::string period;
    if (args.size() != 1 || !TakePeriod(args[0], &period))
        return UsageError("usage: events YYYYMM [--json]");
    TDateRec first, last;
    int32_t lastNumber;
    GetPeriodDateRange(period, first, last, lastNumber);
    JsonWriter w;
    if (json)
        w.BeginArray();
    // As the history page reads a month: ten events at a time.
    std::array<TEventRecord, 10> block;
    // Numbers start at 0 and run on across blocks, so the first event of block 2 is number 20.
    int count = 0;
    int64_t number = 0;
    for (int16_t b = 0; b >= 0; ++b) {
        // Sets count to the number of events in this block; entries of the array beyond it are not
        // looked at.
        ReadEventBlock(period, block, b, count);
        for (int i = 0; i < count; ++i, ++number) {
            if (json) {
                w.BeginObject();
                EventFields(w, block[i], number);
                w.EndObject();
            } else {
                PrintEventLine(block[i], number);
            }
        }
        // A short block is the last one: 23 events come as 10, 10 and 3, while 20 take a third
        // read that gives 0. The INT16_MAX test stops the loop before ++b would leave the range of
        // the block number.
        if (count < 10 || b == INT16_MAX)
            break;
    }
    if (json)
        w.EndArray().Print();
    // Said on stderr, and not with --json, where the empty array already tells it. An empty month
    // is no failure, so the exit code stays 0.
    if (number == 0 && lastNumber < 0 && !json)
        std::fprintf(stderr, "korvstore: no events in %s\n", period.c_str());
    return 0;
}

KORVSTORE_VERB(EventVerb, "event", "event YYYYMM NUMBER [--json]   one event with its comment lines and actions") {
    bool json = TakeFlag(args, "--json");
    std::string period;
    std::optional<long long> number;
    // The number is parsed inside the condition, after the period has passed. The upper limit
    // protects the casts to int32_t below.
    if (args.size() != 2 || !TakePeriod(args[0], &period) || !(number = ParseInt(args[1])) || *number > INT32_MAX)
        return UsageError("usage: event YYYYMM NUMBER [--json]");
    TEventRecord e;
    // The comment and the actions hang on this record, so a missing event is refused before either
    // is looked up.
    if (!ReadEvent(period, e, static_cast<int32_t>(*number)))
        return Refuse("no event " + args[1] + " in " + period);
    TCommentBlock comment;
    ReadComment(comment, period, e.commentRecord);
    std::vector<TActionRecord> actions;
    int count = 0;
    FindEventActions(actions, period, static_cast<int32_t>(*number), count);

    if (json) {
        JsonWriter w;
        w.BeginObject();
        EventFields(w, e, *number);
        w.Field("event_number", static_cast<int64_t>(e.eventNumber))
            .Field("procedure", e.procedure.view())
            .Field("partition", static_cast<int64_t>(e.partition))
            .Field("client_record", static_cast<int64_t>(e.clientRecord))
            .Field("comment_record", static_cast<int64_t>(e.commentRecord))
            .Field("follow_up_mark", static_cast<int64_t>(e.followUpMark))
            .Field("ticket_kind", static_cast<int64_t>(e.ticketKind))
            .Field("not_queued", static_cast<int64_t>(e.notQueued))
            .Field("dialled", static_cast<int64_t>(e.dialled));
        // JSON gets every comment line, blank ones included, so a line's place in the array is its
        // place in the block. The plain output skips blank lines and shows the place as a number
        // from 1.
        w.Key("comment").BeginArray();
        for (const auto& line : comment.lines)
            w.String(line.view());
        w.EndArray();
        w.Key("actions").BeginArray();
        // Entry 0 is skipped, here and in the plain output: the actions are counted from 1. An
        // empty vector is fine too, as 1 < 0 ends the loop at once.
        for (size_t i = 1; i < actions.size(); ++i) {
            const TActionRecord& a = actions[i];
            w.BeginObject()
                .Key("time")
                .Utf8(FormatTimeHMS(a.time))
                .Field("operator", static_cast<int64_t>(a.operatorNumber))
                .Field("account", a.account.view())
                .Field("text", a.text.view())
                .Field("comment", a.comment.view())
                .EndObject();
        }
        w.EndArray().EndObject().Print();
        return 0;
    }
    PrintEventLine(e, *number);
    std::printf("procedure: %s\npartition: %d\nclient record: %d\n", Utf8(e.procedure.view()).c_str(), e.partition,
                e.clientRecord);
    for (int i = 0; i < kCommentLineCount; ++i)
        if (!comment.lines[i].empty())
            std::printf("comment %d: %s\n", i + 1, Utf8(comment.lines[i].view()).c_str());
    for (size_t i = 1; i < actions.size(); ++i)
        std::printf("action %s operator %d: %s | %s\n", FormatTimeHMS(actions[i].time).c_str(),
                    actions[i].operatorNumber, Utf8(actions[i].text.view()).c_str(),
                    Utf8(actions[i].comment.view()).c_str());
    return 0;
}

KORVSTORE_VERB(Last100Verb, "last100", "last100 [--json]   the most recent events (100EVT.DAT), newest first") {
    bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return UsageError("usage: last100 [--json]");
    // No list yet (a station that has had no event) is an empty list, as a missing stack is an empty
    // stack; a list that is there but cannot be read is said by the notices and fails the verb.
    TLastEvents events;
    const bool read = ReadLastEvents(events);
    if (!read) {
        // The note goes to stderr, so with --json the output is still a valid, empty array.
        std::fprintf(stderr, "korvstore: no list of last events\n");
        // Starts from a fresh list, so nothing a failed read may have left behind is printed.
        events = TLastEvents();
    }
    // A default-made record is the pattern for an unused place; the loop compares whole records
    // with it.
    const TEventRecord cleared;
    JsonWriter w;
    if (json)
        w.BeginArray();
    for (const TEventRecord& e : events) {
        if (e == cleared)
            continue; // a place no event has reached yet
        if (json) {
            w.BeginObject();
            // The list can span months, so a position in it would say nothing; the number stored
            // in the event is shown.
            EventFields(w, e, e.eventNumber);
            w.EndObject();
        } else {
            PrintEventLine(e, e.eventNumber);
        }
    }
    if (json)
        w.EndArray().Print();
    return 0;
}

KORVSTORE_VERB(ReindexEventsVerb, "reindex-events",
               "reindex-events YYYYMM   rebuild a month's EVENT.MDX, EVENT.MOV and DEMA.MDX") {
    std::string period;
    if (args.size() != 1 || !TakePeriod(args[0], &period))
        return UsageError("usage: reindex-events YYYYMM");
    // Declared at function level so that the hold lasts through the rebuild and the count after
    // it; in a smaller scope it would end too early.
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    Status s = ReindexPeriod(period);
    if (!s.ok())
        return Refuse(s.message());
    TDateRec first, last;
    int32_t lastNumber;
    // Asked after the rebuild, so the count comes from the new state. Numbers start at 0, hence
    // the + 1: a last number of 41 means 42 events, and -1 means none.
    GetPeriodDateRange(period, first, last, lastNumber);
    std::printf("reindexed %s: %d events\n", period.c_str(), lastNumber + 1);
    return 0;
}

KORVSTORE_VERB(AddEventVerb, "add-event",
               "add-event ACCOUNT TEXT [--type N] [--priority N] [--client-record N]   store an event dated now") {
    // Shared by the three TakeOption calls and tested once after them, so a fault in one option is
    // enough to refuse the command.
    bool bad = false;
    auto type = TakeOption(args, "--type", &bad);
    auto priority = TakeOption(args, "--priority", &bad);
    auto client = TakeOption(args, "--client-record", &bad);
    if (bad || args.size() != 2)
        return UsageError("usage: add-event ACCOUNT TEXT [--type N] [--priority N] [--client-record N]");
    // An option left out takes its default: type 255, priority 0, client record -1. An option that
    // is given but does not parse leaves the optional empty, which the next test catches.
    std::optional<long long> t = type ? ParseInt(*type) : 255, p = priority ? ParseInt(*priority) : 0,
                             c = client ? ParseInt(*client) : -1;
    // The client record is tested only when it was given, since its default of -1 is not a record
    // number a user would type. The upper limits make the narrowing casts below fit.
    if (!t || *t > 255 || !p || *p > 9 || (client && (!c || *c > INT32_MAX)))
        return UsageError("--type is 0..255, --priority 0..9, --client-record a record number");
    // "0" is the account of the station's own events.
    auto account = AccountArg(args[0]);
    if (!account)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    const auto text = StationArg(args[1], "TEXT", kEventTextCapacity);
    if (!text)
        return 1;
    // Fields not set below keep the defaults of a new record.
    TEventRecord e;
    ReadLocalDate(e.date);
    ReadLocalTime(e.time);
    e.text = *text;
    e.type = static_cast<uint8_t>(*t);
    e.priority = static_cast<uint8_t>(*p);
    e.clientRecord = static_cast<int32_t>(*c);
    int32_t number = -1;
    // The event itself comes first: if it cannot be stored, neither the recent list nor the
    // activity map is touched. The number it was given comes back in number.
    Status s = AddEvent(e, number, *account);
    if (!s.ok())
        return Refuse(s.message());
    Status ls = AddLastEvent(e);
    // The activity is set in the first half of the if, so it runs even when AddLastEvent failed;
    // the test only decides which status to keep. The first failure wins, and the activity's
    // status counts only if the list went well.
    if (Status as = SetAccountActivity(e.clientRecord, MakePeriodName(e.date), 1); ls.ok())
        ls = as;
    // Printed even if a later step failed, because the event is stored by then and the caller
    // needs its month and number to find it. The failure still shows in the exit code.
    std::printf("%s %d\n", MakePeriodName(e.date).c_str(), number);
    return ls.ok() ? 0 : Refuse(ls.message());
}

} // namespace korv::tool
