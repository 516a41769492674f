#include "store/base/ProgramSearch.h"

#include "platform/Process.h"

namespace korv {

int32_t KorvaneInstances = 0;
int32_t PiroletInstances = 0;

bool IsProgramRunning(std::string_view exeName) {
    KorvaneInstances = 0;
    PiroletInstances = 0;
    const std::string stem = platform::ProgramStem(exeName);
    int32_t* counter = stem == "korvane" ? &KorvaneInstances : stem == "pirolet" ? &PiroletInstances : nullptr;
    bool found = false;
    for (const auto& p : platform::ListProcesses()) {
        if (!platform::ProgramNameMatches(p.exeName, exeName)) continue;
        found = true;
        if (!counter) break;
        ++*counter;
    }
    return found;
}

} // namespace korv
