// Reports of long waits: a file another station holds, a key of a lock table another computer
// holds, and the reindex progress panel.
//
// Nothing below the forms opens a box while it waits: the waiting code calls the reporter, which
// only reports (a line on standard error, a non-modal panel that a program with windows shows on
// its GUI thread) and answers whether to go on waiting. The calls come from the thread that waits;
// an implementation for windows hands them over to its GUI thread and must not wait for that thread
// (the GUI thread itself may be the one waiting).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korv::platform {

// One wait, as the reporter is told of it.
struct WaitInfo {
    enum class Reason {
        FileBusy,         // `resource` is a file another station or program holds for update
        KeyHeld,          // `key` of the lock table `resource` is held by `holder`
        TableFull,        // every entry of the lock table `resource` is in use
        ProgressFileLeft, // the reindex progress file `resource` is still there after the reindex
    };
    struct Holder {
        std::string computerName;
        int16_t operatorNumber = 0;
    };
    Reason reason = Reason::KeyHeld;
    std::string resource; // full path of a file, or the data-folder name of a lock table
    std::string key;
    Holder holder;            // KeyHeld: who holds the key
    int64_t sinceMillis = 0;  // when the wait began, by the program's clock (epoch milliseconds)
    int64_t waitedMillis = 0; // how long it has lasted
};

class WaitReporter {
public:
    virtual ~WaitReporter() = default;

    // A wait has lasted `w.waitedMillis`; called once FirstReportMillis has passed, then as
    // NextReportMillis says, on the waiting thread. True to go on waiting, false to give up (the
    // waiting call then fails: a busy file answers 32, a key is not taken).
    virtual bool KeepWaiting(const WaitInfo& w) = 0;
    // How long a wait of this kind lasts before it is first reported.
    virtual int64_t FirstReportMillis(WaitInfo::Reason reason) const;
    // When the report after one at `lastReportMillis` of waiting is due (doubling by default; a
    // reporter whose Cancel must take soon asks more often).
    virtual int64_t NextReportMillis(int64_t lastReportMillis) const;

    // The reindex progress panel ("one moment please"), shown while this station or another one
    // reindexes: a bar of `maximum` at `position`, stepped by `delta`, then closed.
    virtual void ShowReindexPanel(int maximum, int position) = 0;
    virtual void StepReindexPanel(int delta) = 0;
    virtual void CloseReindexPanel() = 0;
};

// Command-line programs: every report and the panel are lines on standard error. A busy file or a
// held key is waited for as long as it lasts; a progress file left behind after the reindex ended
// is waited for at most 45 s. The panel's line is `panelText()` (the text table's "one moment
// please", given by a program once its texts are loaded), else a fixed English line.
class StderrWaitReporter final : public WaitReporter {
public:
    explicit StderrWaitReporter(std::function<std::string()> panelText = {}) : panelText_(std::move(panelText)) {}
    bool KeepWaiting(const WaitInfo& w) override;
    void ShowReindexPanel(int maximum, int position) override;
    void StepReindexPanel(int delta) override;
    void CloseReindexPanel() override;

private:
    std::function<std::string()> panelText_;
};

// The line StderrWaitReporter writes for a report (for reporters that log the same way).
std::string DescribeWait(const WaitInfo& w);

} // namespace korv::platform
