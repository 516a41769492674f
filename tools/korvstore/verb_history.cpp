// history, periods: the history page's report and month lists without the page.
#include "tools/korvstore/Verb.h"

#include "history/HistoryPage.h"
#include "history/HistoryReport.h"
#include "history/PeriodLists.h"
#include "platform/Paths.h"
#include "store/base/CodePage.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"

#include <cstdio>

namespace korv::tool {

namespace {

const char kHistoryUsage[] =
    "history KIND FROM TO [--from-time HH:MM] [--to-time HH:MM] [--daily] [--accounts START[..END]]\n"
    "        [--types LETTERS] [--partitions DIGITS] [--code CODES] [--emergency] [--title TEXT]\n"
    "        [--groups G1,G2,...] [--exclude GROUP] [--out FILE]   writes a history report (KIND 1..6, dates\n"
    "        YYYY-MM-DD) and prints its path";

// Packs the time as a decimal HHMM number, not as minutes: "18:05" gives 18 * 100 + 5 = 1805, the
// same form as the 2359 used for the default end time.
std::optional<int> TimeArg(std::string_view text) {
    int hour = 0, minute = 0;
    if (!ParseHHMMText(text, hour, minute))
        return std::nullopt;
    return hour * 100 + minute;
}

} // namespace

// Fills the history page's filters from the options, has PrepareReport check them and turn them
// into a request, and passes that request to PrintEventHistory. Standard output carries only the
// report's path; warnings go to standard error.
KORVSTORE_VERB(HistoryVerb, "history", kHistoryUsage) {
    bool bad = false;
    // Every option is taken out before the arguments are counted, leaving KIND, FROM and TO. They
    // share one flag, so a single test after the last of them covers all.
    const auto fromTime = TakeOption(args, "--from-time", &bad);
    const auto toTime = TakeOption(args, "--to-time", &bad);
    const bool daily = TakeFlag(args, "--daily");
    const auto accounts = TakeOption(args, "--accounts", &bad);
    const auto types = TakeOption(args, "--types", &bad);
    const auto partitions = TakeOption(args, "--partitions", &bad);
    const auto code = TakeOption(args, "--code", &bad);
    const bool emergency = TakeFlag(args, "--emergency");
    const auto title = TakeOption(args, "--title", &bad);
    const auto groups = TakeOption(args, "--groups", &bad);
    const auto exclude = TakeOption(args, "--exclude", &bad);
    const auto out = TakeOption(args, "--out", &bad);
    if (bad || args.size() != 3)
        return UsageError(std::string("usage: ") + kHistoryUsage);
    const auto kind = ParseInt(args[0]);
    const auto from = DateArg(args[1]);
    const auto to = DateArg(args[2]);
    if (!kind || !IsHistoryKind(static_cast<int>(*kind)))
        return UsageError(std::string("usage: ") + kHistoryUsage);
    // Names the date that failed: args[1] belongs to from, args[2] to to. Both optionals are
    // dereferenced further down, which is allowed only once this loop has passed.
    for (size_t i : {size_t{1}, size_t{2}})
        if (!(i == 1 ? from : to))
            return UsageError(args[i] + " is no date: YYYY-MM-DD, a day of the calendar from 1980 to 2098");

    // Has to run before CurrentLangue, since it selects the texts that call returns. Both config
    // and texts must live until the report is written, because env keeps plain pointers to them.
    const TCompanyConfig config = ReadConfigAndSelectTexts();
    const auto texts = CurrentLangue();

    // The page's own checks, with the boxes filled as the options say.
    THistoryPageModel page;
    THistoryFilterState& f = page.filters();
    f.kind = static_cast<int>(*kind);
    f.beginDate = *from;
    f.endDate = *to;
    if (fromTime) {
        const auto t = TimeArg(*fromTime);
        if (!t)
            return UsageError("--from-time takes HH:MM");
        f.beginTime = *t;
    }
    if (toTime) {
        const auto t = TimeArg(*toTime);
        if (!t)
            return UsageError("--to-time takes HH:MM");
        f.endTime = *t;
    } else {
        // Without --to-time the last day counts up to its final minute.
        f.endTime = 2359;
    }
    f.daily = daily;
    if (accounts) {
        // "1000..10FF" gives start 1000 and end 10FF. With no dots find returns npos, so substr
        // takes the whole text as the start and the end is left empty; "1000.." also leaves it
        // empty.
        const size_t dots = accounts->find("..");
        f.startAccount = accounts->substr(0, dots);
        f.endAccount = dots == std::string::npos ? std::string() : accounts->substr(dots + 2);
    }
    if (groups) {
        const std::vector<std::string> names = SplitAtCommas(*groups);
        // Tested before the copy because f.groups has a fixed size. The names keep the order in
        // which they were typed.
        if (names.size() > f.groups.size())
            return UsageError("--groups takes at most five groups");
        for (size_t i = 0; i < names.size(); ++i)
            f.groups[i] = Utf8ToStation(names[i]);
    }
    if (exclude)
        f.excludeGroup = Utf8ToStation(*exclude);
    f.emergency = emergency;
    if (code)
        f.code = Utf8ToStation(*code);
    if (title)
        f.title = Utf8ToStation(*title);

    THistoryRequest request;
    std::string address;
    std::vector<std::string> warnings;
    // The store's messages are in the station's code page and are converted for the terminal. Only
    // a bad status stops the verb; warnings are printed and the report is still made.
    if (Status s = page.PrepareReport(kDriverSession, *texts, &request, &address, &warnings); !s.ok())
        return Refuse(StationToUtf8(s.message()));
    for (const std::string& w : warnings)
        std::fprintf(stderr, "korvstore: %s\n", StationToUtf8(w).c_str());
    // The letters and digits as typed (the page builds them from its boxes).
    if (types)
        request.types = *types;
    if (partitions)
        request.partitions = *partitions;

    ReportContext context;
    THistoryEnvironment env;
    env.session = &kDriverSession;
    env.config = &config;
    env.texts = texts.get();
    // Nobody logs in through the driver: its report file is operator 0's.
    Session fileOwner = kDriverSession;
    // Changed on a copy, so the shared driver session stays as it is. The copy serves only to form
    // the file name; env.session still points to the driver session. A path given with --out is
    // used as typed, without DataPath.
    fileOwner.op.Number = 0;
    env.outputPath = out ? *out : platform::DataPath(ReportFileName(fileOwner));
    std::string path;
    if (Status s = PrintEventHistory(request, env, context, &path); !s.ok())
        return Refuse(s.message());
    // Prints the path PrintEventHistory handed back, not the one asked for in env.
    std::printf("%s\n", path.c_str());
    return 0;
}

// FillPeriodLists fills the month list and returns the current month's position, which the loop
// compares with each entry to mark it. The texts have to be selected first, as the shown names are
// formatted with them.
KORVSTORE_VERB(PeriodsVerb, "periods",
               "periods [--json]   rebuilds PERIOD.INX and lists the months: position, name, shown name; the "
               "current month marked *") {
    const bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return UsageError("usage: periods [--json]");
    (void)ReadConfigAndSelectTexts();
    TPeriodLists lists;
    const int32_t current = FillPeriodLists(&lists, *CurrentLangue());
    JsonWriter w;
    if (json)
        w.BeginArray();
    for (size_t i = 0; i < lists.periods.size(); ++i) {
        // Positions count from 1, as does the value in current: the entry at index 0 is position
        // 1.
        const auto position = static_cast<int32_t>(i + 1);
        const std::string shown = FormatPeriodName(lists.periods[i], *CurrentLangue());
        if (json) {
            w.BeginObject()
                .Field("position", static_cast<int64_t>(position))
                .Key("name")
                .Utf8(lists.periods[i])
                .Field("shown", shown)
                .FieldBool("current", position == current)
                .EndObject();
        } else {
            std::printf("%d\t%s\t%s%s\n", position, lists.periods[i].c_str(), StationToUtf8(shown).c_str(),
                        position == current ? "\t*" : "");
        }
    }
    if (json)
        w.EndArray().Print();
    return 0;
}

} // namespace korv::tool
