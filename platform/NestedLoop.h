// Nested event loops of the GUI thread: a message box or question waiting for its answer runs one.
// Timers that do work underneath a caller (taking an event) ask InNestedLoop() or
// InNestedLoopHolding() and let their turn go by, so that no work runs underneath a box whose caller
// is still in the middle of its own. A box modal to one page only names that page: the other pages'
// work goes on underneath it. GUI thread only.
#pragma once

#include <QEventLoop>

namespace korv::platform {

// Marks a nested event loop for its lifetime. `page`: the page whose box waits in it (modal to that
// page only); nullptr: a loop that holds the whole program.
class NestedLoopScope {
public:
    explicit NestedLoopScope(const void* page = nullptr);
    ~NestedLoopScope();
    NestedLoopScope(const NestedLoopScope&) = delete;
    NestedLoopScope& operator=(const NestedLoopScope&) = delete;
};

// Any nested loop runs.
bool InNestedLoop();
// A nested loop runs underneath which `page`'s own work must wait: one that holds the whole program,
// or a box of `page` itself.
bool InNestedLoopHolding(const void* page);

// The one event pump of work that keeps the program usable while it runs (a report's progress, a
// wait for a window): the waiting events run marked as a nested loop, so that no timer's work
// runs underneath the caller. `maxMs` as QCoreApplication::processEvents takes it; -1: none.
void ProcessEventsNested(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, int maxMs = -1);

} // namespace korv::platform
