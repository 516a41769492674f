// Child processes for the tests that run stations side by side on one data folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace korv::test {

// Forks a child that runs `body` and exits with what it returns (no destructors, no atexit in the
// child). Returns the child's pid, or -1 when fork failed.
pid_t ForkChild(const std::function<int()>& body);

// Waits for every child in `pids`, all within one `limit` from now; a child still running then is
// killed, so a stuck child fails its test instead of hanging the suite. Returns the exit codes in
// the order of `pids`: -1 for a child killed, ended by a signal, or never started.
std::vector<int> WaitChildren(const std::vector<pid_t>& pids, std::chrono::seconds limit);

// How many of `pids` have `path` open now (any descriptor of theirs names it), as /proc shows it:
// how a test knows that other processes have come as far as a file before it lets them go on.
int ProcessesWithOpen(const std::vector<pid_t>& pids, const std::string& path);

} // namespace korv::test
