// A program started for a test while the test goes on (a peer on a serial line, for instance),
// with its standard output and error read through pipes. Every wait has a deadline; a program
// still running at the end of its wait, or when this object goes, is killed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace korv::test {

class ChildProgram {
public:
    ChildProgram() = default;
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Starts `program` with `args` (no shell). False when it could not be started.
    bool Start(const std::string& program, const std::vector<std::string>& args);
    // The same with `blocked` signals blocked as the program starts: one sent at once waits until
    // the program lets it through, so that a test can send it while the program starts.
    bool StartBlocking(const std::vector<int>& blocked, const std::string& program,
                       const std::vector<std::string>& args);
    // The same as user and group `uid` (the caller must be root).
    bool StartAs(int uid, const std::string& program, const std::vector<std::string>& args);

    // The next line of standard output without its newline, or nothing when none came within `timeoutMs`.
    std::optional<std::string> ReadLine(int timeoutMs);

    // Waits up to `timeoutMs` until standard error holds `text`; false when it did not come (or
    // the program closed its standard error first).
    bool WaitForError(const std::string& text, int timeoutMs);

    // Sends `signal` to the program; false when it has ended already (it is then still to be
    // collected by Finish).
    bool Signal(int signal);

    // Waits up to `timeoutMs` for the program to end and collects the rest of its output. Returns its
    // exit code, or -1 when it had to be killed or ended by a signal.
    int Finish(int timeoutMs);

    // The program's process number (-1 before it started).
    pid_t pid() const { return pid_; }

    // Standard output not yet taken by ReadLine, and all of standard error.
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // Reads what the pipes give within `timeoutMs`; false once both are closed. A program that
    // writes much while the test waits on something else is kept from blocking on a full pipe.
    bool Pump(int timeoutMs);

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

} // namespace korv::test
