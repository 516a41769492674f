#include "platform/NestedLoop.h"

#include <QCoreApplication>

namespace korv::platform {

namespace {
int g_depth = 0;
} // namespace

NestedLoopScope::NestedLoopScope() {
    ++g_depth;
}
NestedLoopScope::~NestedLoopScope() {
    --g_depth;
}
bool InNestedLoop() {
    return g_depth > 0;
}

void ProcessEventsNested(QEventLoop::ProcessEventsFlags flags, int maxMs) {
    NestedLoopScope nested;
    if (maxMs < 0)
        QCoreApplication::processEvents(flags);
    else
        QCoreApplication::processEvents(flags, maxMs);
}

} // namespace korv::platform
