// A station for the main program's tests: a temporary data folder, the workstation STATION1 at a fixed
// time (15 December 2006, 10:30), the test's scripted prompter, English texts, nobody logged in
// (session_); helpers that write the operators, the last-100 list and the event stack, and read back
// the stored events.
#pragma once

#include "store/config/Config.h"
#include "store/config/Security.h"
#include "store/config/Session.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "tests/util/TempDataRoot.h"

#include <string>
#include <vector>

namespace korv::test {

inline constexpr char kStation[] = "STATION1";
inline constexpr char kOtherStation[] = "STATION2";

struct OperatorSpec {
    int number;
    std::string name;
    char level;
    std::string password; // empty: none chosen yet
};

class StationFixture : public TempDataRoot {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the security file: these operators, and for each level the rights listed (1..20).
    void WriteOperators(const std::vector<OperatorSpec>& operators,
                        const std::vector<std::pair<char, std::vector<int>>>& rights);
    // The usual station: operator 1 "Chief" level A (every right, password "secret"), operator 2
    // "Night" level B (right 1 only, password "owl").
    void WriteUsualOperators();
    // Writes `config` to the company file and to the working copy when it exists.
    void WriteConfig(const TCompanyConfig& config);
    // The configuration with the language `code`: the programs' windows show that language (the
    // company file is made with the defaults when missing).
    void WriteLanguage(uint8_t code);
    // Writes 100EVT.DAT: these events first (newest first), cleared ones after.
    void WriteLastEvents(const std::vector<TEventRecord>& events);
    // Writes EVT.STK with these entries in the first slots.
    void WriteStack(const std::vector<TEventStackEntry>& entries);
    // Writes EVTOVER.STK: these entries kept aside, in this order.
    void WriteKeptEntries(const std::vector<TEventStackEntry>& entries);
    // The events stored in the fixed clock's month.
    std::vector<TEventRecord> StoredEvents();
    // Takes `key` in `lockFile` as the other workstation.
    void LockAsOther(std::string_view lockFile, std::string_view key);
    // Logs operator `number` into `session` without the dialog (the key of USER.LCK taken).
    void LogInDirectly(int number, Session& session);

    static TEventRecord Event(int32_t number, std::string_view account, std::string_view text, uint8_t priority,
                              int hour, int minute, int second);
    static TEventStackEntry StackEntry(int32_t eventNumber, char priority, int8_t delay = 0, int minutesAgo = 1);

    Session session_;
    std::string station_;
};

} // namespace korv::test
