// A station in a child process, for the tests of what the others do when it stops: it holds the
// presence of its computer, takes what its set-up takes, tells the test it is ready and then waits
// to be killed, or to be told to give back what it took (Release). Every wait has a deadline; the
// child is killed (SIGKILL) at the end at the latest.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace korv::test {

class StationChild {
public:
    StationChild() = default;
    ~StationChild();
    StationChild(const StationChild&) = delete;
    StationChild& operator=(const StationChild&) = delete;

    // Forks the child as computer `computer`: it holds that computer's presence, runs `setUp` (false:
    // it failed) and reports. True once the child is ready, within `timeoutMs`.
    bool Start(const std::string& computer, const std::function<bool()>& setUp, int timeoutMs = 10000);
    // The same; Release makes the child run `tearDown` (false: it failed) and end, as that station
    // would close what it holds.
    bool Start(const std::string& computer, const std::function<bool()>& setUp, const std::function<bool()>& tearDown,
               int timeoutMs = 10000);

    // Tells the child to run its tear-down and end; true once it ended with the tear-down done
    // within `timeoutMs` (else it is killed).
    bool Release(int timeoutMs = 10000);

    // True while the child runs.
    bool Running();

    // Kills the child with SIGKILL, as a power cut would stop it, and collects it.
    void Kill();

private:
    void CloseEnds();

    pid_t pid_ = -1;
    // The test's ends of the pipes to the child and from it (-1: none).
    int toChild_ = -1;
    int fromChild_ = -1;
};

} // namespace korv::test
