// The supervision checks the programs run on a timer: guard rounds that did not check in and test
// signals that are overdue become event lines of the intake.
#pragma once

#include "store/intake/EventIntake.h"

namespace korv {

// The five-minute check of the guard tours: MarkDueGuardRounds (GuardTours.h), then, once
// GUARDIAN.DAT is closed, its lines enter the intake (`intake`). Returns the number of lines;
// *report (when given) receives what the intake did, with the alarms stored but not stacked for the
// caller to push again (let go, the next update of the stack pushes them).
int CheckGuardTours(const TIntakeContext& intake, TIntakeReport* report = nullptr);

// The overdue check of the test signals: MarkOverdueAutoTests (TestSignals.h), then, once
// AUTOTEST.DAT is closed, its lines enter the intake (`intake`). Returns the number of lines;
// *report as for CheckGuardTours.
int CheckAutoTests(const TIntakeContext& intake, TIntakeReport* report = nullptr);

} // namespace korv
