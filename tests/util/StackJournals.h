// What the tests of the stack journals set up and look at: an alarm stored by a program that stopped
// before the stack took it, and the journal files left in the data folder.
#pragma once

#include "platform/Paths.h"
#include "store/base/DateTime.h"
#include "store/events/StackJournal.h"
#include "store/intake/EventIntake.h"

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace korv::test {

// Stores `line` now as a program that stopped before the stack took it: a folder where the kept
// entries belong fails the push, so its entry waits in the stack journal. The entries not pushed.
inline size_t StoreUnpushed(const TIntakeContext& intake, std::string_view line) {
    namespace fs = std::filesystem;
    const std::string kept = platform::DataPath("EVTOVER.STK");
    fs::create_directories(kept);
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    TIntakeReport report;
    InjectEvents(intake, d, t, line, {}, &report);
    fs::remove(kept);
    return report.unpushed.size();
}

// The stack journal files in the data folder.
inline size_t StackJournalFiles() {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(platform::DataPath(kStackJournalFolder), ec))
        n += e.path().extension() == ".JNL";
    return n;
}

} // namespace korv::test
