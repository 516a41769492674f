// The main program's wait reporter: the reindex progress panel is the main window's red panel, and the
// reports of long waits for a file or a key are lines on standard error, as in the command-line
// programs (the waiting caller goes on waiting). Calls from another thread are handed to the GUI thread
// without waiting for it.
#pragma once

#include "platform/WaitReporter.h"

#include <QPointer>

namespace korv::console {

class TMKorvane;

class MainWindowWaits final : public platform::WaitReporter {
public:
    MainWindowWaits();
    // The window whose panel shows the reindex; it may go before this reporter. GUI thread only.
    void SetWindow(TMKorvane* window) { window_ = window; }

    bool KeepWaiting(const platform::WaitInfo& w) override;
    void ShowReindexPanel(int maximum, int position) override;
    void StepReindexPanel(int delta) override;
    void CloseReindexPanel() override;

private:
    template <class F> void OnGuiThread(F f);

    QPointer<TMKorvane> window_;
    platform::StderrWaitReporter lines_;
};

} // namespace korv::console
