/*
 * Keeps the open pages as a string of distinct code characters, current page at index 0.
 */
#include "console/ModuleStack.h"

namespace korv {

void ModuleStack::Push(ModuleCode code) {
    const char c = static_cast<char>(code);
    if (auto at = codes_.find(c); at != std::string::npos)
        codes_.erase(at, 1);
    codes_.insert(codes_.begin(), c);
    // Pushing an eleventh distinct code drops the last character, the page pushed least recently.
    if (codes_.size() > static_cast<size_t>(kModuleStackCapacity))
        codes_.resize(kModuleStackCapacity);
}

void ModuleStack::Pop() {
    if (!codes_.empty())
        codes_.erase(0, 1);
}

bool ModuleStack::Current(ModuleCode* module) const {
    return !codes_.empty() && ModuleOfCode(codes_[0], module);
}

} // namespace korv
