// inject, check-tours and check-tests: event lines through the intake as a receiver hands them over,
// and one run of the guard-tour and test-signal checks.
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/intake/EventIntake.h"
#include "store/intake/GuardTours.h"
#include "store/intake/SupervisionChecks.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace korv::tool {

namespace {

// True when `s` is well-formed UTF-8.
bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t n = b < 0x80                   ? 1
                   : (b >= 0xC2 && b <= 0xDF) ? 2
                   : (b >= 0xE0 && b <= 0xEF) ? 3
                   : (b >= 0xF0 && b <= 0xF4) ? 4
                                              : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// A CR or an LF ends a line; the empty line between the two of a CR LF is no line. A line typed as
// UTF-8 goes into the station's code page; one that is no UTF-8 is taken as the station's bytes, as
// a receiver hands them over.
std::string ToEventLines(std::string_view input, bool* tail) {
    std::string lines;
    std::string line;
    auto end = [&] {
        if (!line.empty())
            lines += (IsUtf8(line) ? Utf8ToStation(line) : line) + '\r';
        line.clear();
    };
    for (char c : input) {
        if (c == '\r' || c == '\n')
            end();
        else
            line += c;
    }
    *tail = !line.empty();
    return lines;
}

// Lines that failed: those not stored, and those stored but not queued (kept for a later push).
int Failed(const TIntakeReport& r) {
    return r.failed + static_cast<int>(r.unpushed.size());
}

// Standard input as it is: read from its descriptor, never reopened by name (a pipe of another
// user or a socket cannot be). False when it cannot be read to its end.
bool ReadStandardInput(std::string* input) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        input->append(buf, static_cast<size_t>(n));
    }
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
    const std::string suffix = Utf8ToStation(TakeOption(args, "--suffix", &bad).value_or(""));
    const bool json = TakeFlag(args, "--json");
    if (bad || !args.empty())
        return UsageError("inject [--suffix TEXT] [--json]");
    std::string input;
    if (!ReadStandardInput(&input))
        return Refuse(std::string("standard input cannot be read: ") + std::strerror(errno));
    bool tail = false;
    const std::string lines = ToEventLines(input, &tail);
    if (tail)
        std::fprintf(stderr, "korvstore: text after the last line end ignored\n");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    DriverIntake intake;
    if (!intake.printerError.empty())
        return Refuse(intake.printerError);
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    TIntakeReport report;
    InjectEvents(intake.context, date, time, lines, suffix, &report);
    // The pages its lines filled go to this computer's alarm printer, as from the programs.
    const bool printed = intake.FinishPrinting();
    PrintReport(report, json);
    TellUnpushed(report);
    return Failed(report) == 0 && printed ? 0 : 1;
}

KORVSTORE_VERB(CheckTours, "check-tours", "check-tours: one run of the five-minute guard-tour check") {
    if (!args.empty())
        return UsageError("check-tours");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    DriverIntake intake;
    if (!intake.printerError.empty())
        return Refuse(intake.printerError);
    TIntakeReport report;
    std::printf("%d late round(s) reported\n", CheckGuardTours(intake.context, &report));
    TellUnpushed(report);
    const bool printed = intake.FinishPrinting();
    return Failed(report) == 0 && printed ? 0 : 1;
}

KORVSTORE_VERB(CheckTests, "check-tests", "check-tests: one run of the overdue test-signal check") {
    if (!args.empty())
        return UsageError("check-tests");
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    DriverIntake intake;
    if (!intake.printerError.empty())
        return Refuse(intake.printerError);
    TIntakeReport report;
    std::printf("%d missing test signal(s) reported\n", CheckAutoTests(intake.context, &report));
    TellUnpushed(report);
    const bool printed = intake.FinishPrinting();
    return Failed(report) == 0 && printed ? 0 : 1;
}

} // namespace korv::tool
