/*
 * Keeps track of which services are in force for the process and which wait reporter for the
 * current thread. Built-in standard-error services apply until a scope object swaps a pointer;
 * lookups follow that pointer at each call. The scopes save the earlier pointer and put it back,
 * so they must end in the reverse order of their start.
 */
#include "platform/Services.h"

#include "platform/ControlBytes.h"

#include <atomic>
#include <cstdio>

namespace korv::platform {

namespace {

const SystemClock kSystemClock;
StderrPrompter g_stderrPrompter;
StderrWaitReporter g_stderrWaits;
StderrNoticeSink g_stderrNotices;
const Services kDefaultServices{&kSystemClock, &g_stderrPrompter, &g_stderrWaits, &g_stderrNotices};

std::atomic<const Services*> g_installed{&kDefaultServices};
thread_local WaitReporter* t_waits = nullptr;

// One line on standard error, its control bytes shown.
void SayLine(std::string_view text) {
    const std::string shown = EscapeControlBytes(text);
    // Text and newline go out in one call, so lines from several threads do not mix.
    std::fprintf(stderr, "%s\n", shown.c_str());
    std::fflush(stderr);
}

} // namespace

void StderrNoticeSink::Notice(std::string_view text) {
    SayLine(text);
}

void ProgramNoticeSink::Notice(std::string_view text) {
    SayLine(text);
}

void ProgramNoticeSink::FileProblem(const Status& problem) {
    fileProblemSaid_ = true;
    Notice(program_ + ": " + problem.message());
}

const Services& CurrentServices() {
    // The acquire pairs with the release store in ServicesScope: a thread that sees the new
    // pointer also sees the Services it points to filled in.
    return *g_installed.load(std::memory_order_acquire);
}

WaitReporter& Waits() {
    return t_waits ? *t_waits : *CurrentServices().waits;
}

// The initializer saves the old pointer before the body overwrites it; null is a valid value to
// restore and means the program's reporter.
ScopedWaitReporter::ScopedWaitReporter(WaitReporter& reporter) : previous_(t_waits) {
    t_waits = &reporter;
}

ScopedWaitReporter::~ScopedWaitReporter() {
    t_waits = previous_;
}

void Beep() {
    CurrentServices().prompter->Beep();
}

LocalDateTime Now() {
    return ToLocal(CurrentServices().clock->NowMillis());
}

ServicesScope::ServicesScope(const Services& services) : previous_(g_installed.load()) {
    g_installed.store(&services, std::memory_order_release);
}

ServicesScope::~ServicesScope() {
    g_installed.store(previous_, std::memory_order_release);
}

} // namespace korv::platform
