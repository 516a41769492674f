/*
 * Passes the reports of a waiting caller on: long waits to the standard error reporter, reindex
 * progress to the main window's panel.
 */
#include "console/forms/MainWindowWaits.h"

#include "console/forms/korv.h"
#include "store/text/LangueTable.h"

#include <QMetaObject>
#include <QThread>

namespace korv::console {

MainWindowWaits::MainWindowWaits() : lines_([] { return CurrentLangue()->TxtONEMOMENTPLEASE.str(); }) {}

// Does nothing once the window is gone. The queued call copies the function with its arguments, as
// the caller may have returned before it runs; Qt drops it if the window is destroyed first.
template <class F> void MainWindowWaits::OnGuiThread(F f) {
    TMKorvane* w = window_.data();
    if (!w)
        return;
    if (QThread::currentThread() == w->thread())
        f(w);
    else
        QMetaObject::invokeMethod(
            w, [w, f] { f(w); }, Qt::QueuedConnection);
}

bool MainWindowWaits::KeepWaiting(const platform::WaitInfo& w) {
    return lines_.KeepWaiting(w);
}

void MainWindowWaits::ShowReindexPanel(int maximum, int position) {
    OnGuiThread([maximum, position](TMKorvane* w) { w->ShowReindexPanel(maximum, position); });
}

void MainWindowWaits::StepReindexPanel(int delta) {
    OnGuiThread([delta](TMKorvane* w) { w->StepReindexPanel(delta); });
}

void MainWindowWaits::CloseReindexPanel() {
    OnGuiThread([](TMKorvane* w) { w->CloseReindexPanel(); });
}

} // namespace korv::console
