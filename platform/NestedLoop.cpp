/*
 * Keeps a stack of the nested event loops now running, which timers query before they start work;
 * scopes must end in the reverse order of their start, as each destructor pops the last entry.
 */
#include "platform/NestedLoop.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace korv::platform {

namespace {
// The page of each loop running, innermost last (nullptr: the whole program's).
std::vector<const void*> g_loops;
} // namespace

NestedLoopScope::NestedLoopScope(const void* page) {
    g_loops.push_back(page);
}
NestedLoopScope::~NestedLoopScope() {
    g_loops.pop_back();
}
bool InNestedLoop() {
    return !g_loops.empty();
}
bool InNestedLoopHolding(const void* page) {
    // With only a box of page A open, A gets true and B false.
    return std::any_of(g_loops.begin(), g_loops.end(),
                       [page](const void* loop) { return loop == nullptr || loop == page; });
}

void ProcessEventsNested(QEventLoop::ProcessEventsFlags flags, int maxMs) {
    NestedLoopScope nested;
    if (maxMs < 0)
        QCoreApplication::processEvents(flags);
    else
        QCoreApplication::processEvents(flags, maxMs);
}

} // namespace korv::platform
