// The module pages an operator has opened, the current one first: one code character a module.
// Opening a module puts its code in front (an open module moves to the front instead of being
// added twice); leaving the current page takes its code off and the next one comes back.
// The alarm screen is never on the stack: it opens over whatever page is current.
#pragma once

#include "console/modules/ModuleCode.h"

#include <string>
#include <string_view>

namespace korv {

inline constexpr int kModuleStackCapacity = 10;

class ModuleStack {
public:
    // Removes the first occurrence of the code, puts it in front and cuts the stack to its capacity.
    void Push(ModuleCode code);
    // Deletes the first code (the page being left); nothing when empty.
    void Pop();
    bool empty() const { return codes_.empty(); }
    // The current module; false when the stack is empty (or its first code names no module).
    bool Current(ModuleCode* module) const;
    const std::string& codes() const { return codes_; }
    void Clear() { codes_.clear(); }

private:
    std::string codes_;
};

} // namespace korv
