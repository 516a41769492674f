/*
 * Looks a character up in kAllModules; on a miss *module is left untouched.
 */
#include "console/modules/ModuleCode.h"

namespace korv {

bool ModuleOfCode(char c, ModuleCode* module) {
    for (ModuleCode m : kAllModules) {
        if (static_cast<char>(m) == c) {
            *module = m;
            return true;
        }
    }
    return false;
}

} // namespace korv
