// The wait reporter of the receiver window: a long wait for a file or a key is told in the window's
// progress line (and on standard error), never in a box, and is waited out as the command-line
// programs wait (a progress file left behind by a stopped station for at most 45 s). The reindex
// panel of another station becomes the text table's "one moment please" in the same line.
//
// Reports from the window's own thread are shown at once (that thread is the one waiting, so a
// queued call would come too late); reports from other threads are handed over to it.
#pragma once

#include "platform/WaitReporter.h"

#include <QObject>

#include <functional>
#include <string>
#include <string_view>

namespace korv {

class WindowWaitReporter final : public platform::WaitReporter {
public:
    // `show` puts a line (station bytes) in the window; called on the constructing thread.
    explicit WindowWaitReporter(std::function<void(std::string_view)> show);

    bool KeepWaiting(const platform::WaitInfo& w) override;
    void ShowReindexPanel(int maximum, int position) override;
    void StepReindexPanel(int delta) override;
    void CloseReindexPanel() override;

private:
    void Show(std::string line);

    std::function<void(std::string_view)> show_;
    platform::StderrWaitReporter stderr_;
    QObject context_; // the window's thread
};

} // namespace korv
