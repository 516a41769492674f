#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace korv::platform {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_asked = 0;
bool g_handled = false;

// Only async-signal-safe calls here: the byte wakes the event loop.
void OnSignal(int) {
    const int saved = errno;
    g_asked = 1;
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

} // namespace

void CatchTerminationSignals() {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(sig, &sa, nullptr);
        sigaddset(&set, sig);
    }
    // Only once the handler is in place: one that waits blocked is delivered here.
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminationAsked() {
    return g_asked != 0;
}

void OnTerminationSignal(std::function<void()> handler) {
    CatchTerminationSignals();
    if (g_pipe[0] < 0 || g_handled)
        return;
    g_handled = true;
    // Lives as long as the application object, which deletes it. A byte written before it existed
    // makes it fire once the loop runs.
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char buf[16];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        handler();
    });
}

} // namespace korv::platform
