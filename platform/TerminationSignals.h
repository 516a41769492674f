// SIGTERM, SIGINT and SIGHUP as calls on the Qt event loop, so that a program with a window ends
// as when its window is closed (its port closed, its exit status its own) rather than being cut off.
#pragma once

#include <functional>

namespace korv::platform {

// From now on each of those signals calls `handler` on the event loop of the calling thread
// instead of ending the process. REQUIRES: the Qt application object and its event loop in this
// thread; called once a process.
void OnTerminationSignal(std::function<void()> handler);

} // namespace korv::platform
