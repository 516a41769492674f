#include "history/ReportContext.h"

namespace korv {

bool ReportContext::Yield() {
    // Once cancelled, the report stops at this check and the hook is not run again.
    if (Cancelled())
        return false;
    if (yield_) {
        const auto now = std::chrono::steady_clock::now();
        if (!started_ || now - last_ >= interval_) {
            started_ = true;
            // Measured after the hook: a hook that takes its time is not called again at once.
            yield_(*this);
            last_ = std::chrono::steady_clock::now();
            ++yields_;
        }
    }
    return !Cancelled();
}

} // namespace korv
