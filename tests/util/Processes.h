// Child processes for the tests that run stations side by side on one data folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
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

// How many processes run `program` now (their command line names it, as a script's does): with
// a program started detached (started once it was executed), that it is not running and left no
// mark tells that it was not started, without a wait.
int ProcessesRunning(const std::string& program);

// The bytes process `pid` has read so far through read calls of any file (rchar in /proc; still
// there while an ended child is not collected): how a test knows that a program did not read a
// large file it had no use for. -1 when it cannot be read.
int64_t BytesReadBy(pid_t pid);

} // namespace korv::test
