/*
 * Runs the two timed checks and feeds their findings to the event intake, with the date and time
 * the marking itself took, so the events carry the moment of the check.
 */
#include "store/intake/SupervisionChecks.h"

#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"

#include <string>

namespace korv {

int CheckGuardTours(const TIntakeContext& intake, TIntakeReport* report) {
    std::string lines;
    TDateRec today;
    TTimeRec now;
    const int count = MarkDueGuardRounds(lines, today, now);
    // Cleared before the count is tested, so a check that finds nothing leaves no stale figures.
    if (report)
        *report = TIntakeReport{};
    if (count > 0)
        InjectEvents(intake, today, now, lines, {}, report);
    return count;
}

int CheckAutoTests(const TIntakeContext& intake, TIntakeReport* report) {
    std::string lines;
    TDateRec today;
    TTimeRec now;
    const int count = MarkOverdueAutoTests(lines, today, now);
    if (report)
        *report = TIntakeReport{};
    if (count > 0)
        InjectEvents(intake, today, now, lines, {}, report);
    return count;
}

} // namespace korv
