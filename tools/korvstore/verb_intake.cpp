// inject, check-tours and check-tests: event lines through the intake as a receiver hands them over,
// and one run of the guard-tour and test-signal checks.
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "languages/LanguePacks.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/intake/EventIntake.h"
#include "store/intake/GuardTours.h"
#include "store/intake/SupervisionChecks.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace korv::tool {

namespace {

// A CR or an LF ends a line; the empty line between the two of a CR LF is no line.
std::string ToEventLines(std::string_view input, bool* tail) {
    std::string lines;
    std::string line;
    for (char c : input) {
        if (c == '\r' || c == '\n') {
            if (!line.empty())
                lines += line + '\r';
            line.clear();
        } else {
            line += c;
        }
    }
    *tail = !line.empty();
    return lines;
}

// Lines that failed: those not stored, and those stored but not queued (kept for a later push).
int Failed(const TIntakeReport& r) {
    return r.failed + static_cast<int>(r.unpushed.size());
}

void PrintReport(const TIntakeReport& r, bool json) {
    if (json) {
        JsonWriter w;
        w.BeginObject()
            .Field("lines", r.lines)
            .Field("stored", r.stored)
            .Field("stacked", r.stacked)
            .Field("failed", Failed(r))
            .EndObject();
        w.Print();
    } else {
        std::printf("%d line(s), %d event(s) stored, %d stacked, %d failed\n", r.lines, r.stored, r.stacked, Failed(r));
    }
}

// What became of the alarms stored but not queued: said on standard error (the month's EventLog
// has the line too).
void TellUnpushed(const TIntakeReport& r) {
    if (!r.unpushed.empty())
        std::fprintf(stderr,
                     "korvstore: %zu stored alarm(s) could not be queued; the next intake or program start "
                     "queues them\n",
                     r.unpushed.size());
}

} // namespace

KORVSTORE_VERB(Inject, "inject", "inject [--suffix TEXT] [--json] < event lines (a CR or LF ends each line)") {
    bool bad = false;
    const std::string suffix = TakeOption(args, "--suffix", &bad).value_or("");
    const bool json = TakeFlag(args, "--json");
    if (bad || !args.empty())
        return UsageError("inject [--suffix TEXT] [--json]");
    std::freopen(nullptr, "rb", stdin);
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    bool tail = false;
    const std::string lines = ToEventLines(input, &tail);
    if (tail)
        std::fprintf(stderr, "korvstore: text after the last line end ignored\n");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    DriverIntake intake;
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    TIntakeReport report;
    InjectEvents(intake.context, date, time, lines, suffix, &report);
    PrintReport(report, json);
    TellUnpushed(report);
    return Failed(report) == 0 ? 0 : 1;
}

KORVSTORE_VERB(CheckTours, "check-tours", "check-tours: one run of the five-minute guard-tour check") {
    if (!args.empty())
        return UsageError("check-tours");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    DriverIntake intake;
    TIntakeReport report;
    std::printf("%d late round(s) reported\n", CheckGuardTours(intake.context, &report));
    TellUnpushed(report);
    return Failed(report) == 0 ? 0 : 1;
}

KORVSTORE_VERB(CheckTests, "check-tests", "check-tests: one run of the overdue test-signal check") {
    if (!args.empty())
        return UsageError("check-tests");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    DriverIntake intake;
    TIntakeReport report;
    std::printf("%d missing test signal(s) reported\n", CheckAutoTests(intake.context, &report));
    TellUnpushed(report);
    return Failed(report) == 0 ? 0 : 1;
}

} // namespace korv::tool
