// SIGTERM, SIGINT and SIGHUP as calls on the Qt event loop, so that a program with a window ends
// as when its window is closed (its port closed, its exit status its own) rather than being cut off.
#pragma once

#include <functional>

namespace korv::platform {

// From now on those signals no longer end the process: each is noted (TerminationAsked) and kept
// for the handler of OnTerminationSignal, even when it comes before there is one. They are
// unblocked too, since a program started with them blocked would never hear them. Called first in
// main, before the program holds anything another program waits for; needs no Qt object.
void CatchTerminationSignals();

// True once one of those signals came after CatchTerminationSignals or OnTerminationSignal.
bool TerminationAsked();

// From now on each of those signals, and one caught before, calls `handler` on the event loop of
// the calling thread instead of ending the process. REQUIRES: the Qt application object and its
// event loop in this thread; called once a process.
void OnTerminationSignal(std::function<void()> handler);

} // namespace korv::platform
