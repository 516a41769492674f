/*
 * Answers whether a program runs by walking the platform's process list until the first match, or
 * to its end for the two programs whose copies are counted.
 */
#include "store/base/ProgramSearch.h"

#include "platform/Process.h"

namespace korv {

bool IsProgramRunning(std::string_view exeName, int32_t* instances) {
    if (instances)
        *instances = 0;
    const std::string stem = platform::ProgramStem(exeName);
    const bool counted = stem == "korvane" || stem == "pirolet";
    int32_t count = 0;
    for (const auto& p : platform::ListProcesses()) {
        if (!platform::ProgramNameMatches(p.exeName, exeName))
            continue;
        ++count;
        // One match settles the answer when no count is reported.
        if (!counted)
            break;
    }
    if (instances && counted)
        *instances = count;
    return count > 0;
}

} // namespace korv
