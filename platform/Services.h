// The services of one program: its clock, how it asks and tells the user (prompter), how it reports
// long waits (wait reporter) and where messages go that must never stop the caller (notice sink).
//
// Each program builds one Services in main, from objects main owns, and installs it with a
// ServicesScope before it starts any thread; every layer below reads it through CurrentServices().
// The services are the program's, not the caller's: a worker thread uses the same ones, so an
// implementation is called from any thread that waits or reports (a program with windows hands the
// calls over to its GUI thread). Who is logged in (Session), the configuration and the texts are not
// services: they are passed to what needs them.
//
// Tests install their own (scripted prompter, fixed clock, recording reporters) around each test.
#pragma once

#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/Status.h"
#include "platform/WaitReporter.h"

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace korv::platform {

// Messages of the layers that run on the intake path (a damaged month folder saved aside, a file
// that could not be copied, a spool that could not be written): they are logged, never a box.
class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    // REQUIRES: callable from any thread.
    virtual void Notice(std::string_view text) = 0;
    // A file that is there but cannot be used (no permission, not a regular file, an I/O error),
    // as the file layer met it; the caller gets the failure as well and may go on without the
    // file. By default a notice. REQUIRES: callable from any thread.
    virtual void FileProblem(const Status& problem) { Notice(problem.ToString()); }
};

// Writes every notice as a line on standard error.
class StderrNoticeSink final : public NoticeSink {
public:
    void Notice(std::string_view text) override;
};

// Notices as lines on standard error, a file problem as "<program>: <what failed and why>" and
// remembered, so that a failure it explains is not said again.
class ProgramNoticeSink final : public NoticeSink {
public:
    explicit ProgramNoticeSink(std::string program) : program_(std::move(program)) {}
    void Notice(std::string_view text) override;
    void FileProblem(const Status& problem) override;
    // Whether a file problem was said.
    bool fileProblemSaid() const { return fileProblemSaid_.load(); }

private:
    const std::string program_;
    std::atomic<bool> fileProblemSaid_{false};
};

// REQUIRES: every member is set, and outlives the scope that installs the Services.
struct Services {
    const Clock* clock;
    Prompter* prompter;
    WaitReporter* waits;
    NoticeSink* notices;
};

// The installed services; before any is installed: the system clock, a standard-error prompter,
// wait reporter and notice sink.
const Services& CurrentServices();

// Now, in local time, by the installed clock.
LocalDateTime Now();

// The installed prompter's beep: the operator's layers beep for a step or a key the store refused
// (the store itself never beeps).
void Beep();

// The wait reporter of this thread: the one of a ScopedWaitReporter that lives on it, else the
// program's (CurrentServices().waits). Every waiting layer reports through it.
WaitReporter& Waits();

// While one lives, the waits of this thread report to `reporter` instead of the program's reporter
// (a caller that must not wait on, such as the receiver's intake, gives held keys up at once).
// Scopes nest; the innermost holds. REQUIRES: created and destroyed on the same thread.
class ScopedWaitReporter {
public:
    explicit ScopedWaitReporter(WaitReporter& reporter);
    ~ScopedWaitReporter();
    ScopedWaitReporter(const ScopedWaitReporter&) = delete;
    ScopedWaitReporter& operator=(const ScopedWaitReporter&) = delete;

private:
    WaitReporter* previous_;
};

// Installs `services` for the whole process for its lifetime, then restores the ones before.
// REQUIRES: `services` outlives the scope; no other thread uses the services while a scope begins or
// ends (programs install theirs in main before their threads start).
class ServicesScope {
public:
    explicit ServicesScope(const Services& services);
    // The services must outlive the scope: a temporary would be gone by the next statement.
    explicit ServicesScope(Services&&) = delete;
    ~ServicesScope();
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;

private:
    const Services* previous_;
};

} // namespace korv::platform
