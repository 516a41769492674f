// kvpager OFFSET TEXT: sends one page to the notice contact at OFFSET of PAGER.DAT and stores the
// outcome as an event of its account. See PagerUnit.h.
#include "platform/KillPoints.h"
#include "platform/TerminationSignals.h"
#include "senders/PagerUnit.h"

#include <cstdio>

int main(int argc, char** argv) {
    // A stop asked ends the page's wait, and its outcome and the key's release still happen.
    korv::platform::CatchTerminationSignals();
    // Started by the receiver program, a test can have it die at a named point only this way.
    korv::platform::ArmKillPointFromEnvironment();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return korv::senders::RunPager(args, [](std::string_view line) {
        std::fprintf(stderr, "kvpager: %.*s\n", static_cast<int>(line.size()), line.data());
    });
}
