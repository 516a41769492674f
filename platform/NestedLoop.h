// Nested event loops of the GUI thread: a message box or question waiting for its answer runs one.
// Timers that do work underneath a caller (refreshing from the data folder, taking an event) ask
// InNestedLoop() and let their turn go by, so that no work runs underneath a box whose caller is
// still in the middle of its own. GUI thread only.
#pragma once

#include <QEventLoop>

namespace korv::platform {

// Marks a nested event loop for its lifetime.
class NestedLoopScope {
public:
    NestedLoopScope();
    ~NestedLoopScope();
    NestedLoopScope(const NestedLoopScope&) = delete;
    NestedLoopScope& operator=(const NestedLoopScope&) = delete;
};

bool InNestedLoop();

// The one event pump of work that keeps the program usable while it runs (a report's progress, a
// wait for a window): the waiting events run marked as a nested loop, so that no timer's work
// runs underneath the caller. `maxMs` as QCoreApplication::processEvents takes it; -1: none.
void ProcessEventsNested(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, int maxMs = -1);

} // namespace korv::platform
