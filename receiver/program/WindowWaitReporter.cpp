/*
 * Sends wait reports to standard error and to the window's progress line, while stderr_ alone
 * decides whether the wait goes on.
 */
#include "receiver/program/WindowWaitReporter.h"

#include "store/text/LangueTable.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

namespace korv {

// stderr_ gets a function, not a finished text, so the words come from the language table current
// when it is called.
WindowWaitReporter::WindowWaitReporter(std::function<void(std::string_view)> show)
    : show_(std::move(show)), stderr_([] { return CurrentLangue()->TxtONEMOMENTPLEASE.str(); }) {}

void WindowWaitReporter::Show(std::string line) {
    if (!show_)
        return;
    if (QThread::currentThread() == context_.thread()) {
        show_(line);
        return;
    }
    // The queued call owns its line, since Show has returned by the time it runs. With context_ as
    // receiver, calls still queued are dropped when the reporter is destroyed.
    QMetaObject::invokeMethod(
        &context_, [this, line = std::move(line)] { show_(line); }, Qt::QueuedConnection);
}

bool WindowWaitReporter::KeepWaiting(const platform::WaitInfo& w) {
    const bool keep = stderr_.KeepWaiting(w);
    Show(platform::DescribeWait(w));
    return keep;
}

void WindowWaitReporter::ShowReindexPanel(int maximum, int position) {
    stderr_.ShowReindexPanel(maximum, position);
    Show(CurrentLangue()->TxtONEMOMENTPLEASE.str());
}

void WindowWaitReporter::StepReindexPanel(int) {}

void WindowWaitReporter::CloseReindexPanel() {
    Show(std::string());
}

} // namespace korv
