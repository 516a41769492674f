// What the tests of the intake, the stack and the printer hand to the store, as a program would:
// a configuration, this computer's settings, a printer output (none unless a test gives one), the
// cancel flag of the prints and the intake's hooks, bound in one TIntakeContext.
#pragma once

#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/intake/EventIntake.h"

#include <atomic>

namespace korv::test {

struct IntakeHarness {
    IntakeHarness() = default;
    IntakeHarness(const IntakeHarness&) = delete;
    IntakeHarness& operator=(const IntakeHarness&) = delete;

    TCompanyConfig config;
    TStationSettings settings;
    std::atomic<bool> cancelled{false};
    TPrinting printing{nullptr, settings, cancelled};
    TIntakeHooks hooks;
    TIntakeContext context{config, printing, hooks};

    // The same context with other hooks.
    TIntakeContext With(TIntakeHooks& other) const { return TIntakeContext{config, printing, other}; }
};

} // namespace korv::test
