// Nested event loops of the GUI thread: a message box or question waiting for its answer runs one.
// Timers that do work underneath a caller (refreshing from the data folder, taking an event) ask
// InNestedLoop() and let their turn go by, so that no work runs underneath a box whose caller is
// still in the middle of its own. GUI thread only.
#pragma once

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

} // namespace korv::platform
