// The control of one action of a module page that runs off the window's thread: a save that may
// wait for a file or a key another station holds, or a long job (an import, a report saved or mailed,
// a billing run, a reindex, a backup or restore started from its page).
//
// Why a worker thread and not tries without waiting from a timer: the store's writers wait where
// they take their hold (OpenShared, AcquireLockWaiting, WaitForReindex) and then read and write
// under it in one go. Run on a worker, an action keeps that order as it is, completes exactly once
// when the file or key comes free, and a job that holds several files never stops between two of
// them because the second is busy. Tries from a timer would need a non-waiting form of every store
// call and could leave a save half made when its second file is busy.
//
// How the action sees it, on its worker thread (TPageWork in ui/PageWorkPanel.h runs it):
// - Its waits report to this control (it is the thread's wait reporter): the panel shows what is
//   waited for (the file, or the key with the computer and operator the lock table names) and since
//   when. After Cancel the next report gives the wait up, so the waiting store call fails with
//   nothing written (a busy file answers 32, a key is not taken).
// - A long job calls Progress(done, total) as it goes and asks Cancelled() between whole units (an
//   account imported, an invoice printed, a block of a report copied), stopping there with every
//   finished unit whole and the unfinished one undone (a file being written is removed).
// - An action that has written part of its result and may still wait for another file calls
//   Committing(): from then on Cancel no longer gives its waits up, and it goes on to its end.
// - A long job whose finished units stay stored when it is cancelled calls PartKept() once it has
//   stored one, so that the page tells a Cancel kept them rather than that nothing was written.
//
// Display-free and thread-safe: the window's thread reads State() and calls RequestCancel().
#pragma once

#include "platform/WaitReporter.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace korv::console {

// What the panel shows.
struct TWorkState {
    // The wait reported last, while it lasts (a report is older than kWaitStaleMillis: it is over).
    std::optional<platform::WaitInfo> wait;
    // Progress of a long job; total 0: none reported.
    int64_t done = 0;
    int64_t total = 0;
    bool cancelRequested = false;
    bool committing = false;
    // Whole units of the job's result are stored for good (a cancelled job then kept a part).
    bool partKept = false;
};

class TWorkControl final : public platform::WaitReporter {
public:
    // How often a wait is reported, so that Cancel takes within that.
    static constexpr int64_t kReportEveryMillis = 100;
    // A wait not reported for this long has ended.
    static constexpr int64_t kWaitStaleMillis = 1000;

    // `program` is the program's reporter, which keeps the reindex progress panel (the main
    // window's). REQUIRES: it outlives this control.
    explicit TWorkControl(platform::WaitReporter& program) : program_(program) {}

    // --- the window's thread ---
    // Asks the action to stop: its waits give up, Cancelled() answers true (unless it is committing).
    void RequestCancel();
    TWorkState State() const;

    // --- the action's thread ---
    bool Cancelled() const;
    void Progress(int64_t done, int64_t total);
    void Committing();
    // Whole units of the result are stored and stay whatever follows (accounts imported, invoices
    // printed): a Cancel then does not leave "nothing written".
    void PartKept();

    // --- WaitReporter, on the action's thread ---
    bool KeepWaiting(const platform::WaitInfo& w) override;
    int64_t FirstReportMillis(platform::WaitInfo::Reason reason) const override;
    int64_t NextReportMillis(int64_t lastReportMillis) const override;
    // The program's panel shows the reindex another station runs; while the action waits for it, and
    // unless it reports progress of its own, its panel shows that progress too.
    void ShowReindexPanel(int maximum, int position) override;
    void StepReindexPanel(int delta) override;
    void CloseReindexPanel() override;

private:
    platform::WaitReporter& program_;
    mutable std::mutex mutex_;
    std::optional<platform::WaitInfo> wait_;
    int64_t waitSeenMillis_ = 0; // steady clock, when wait_ was last reported
    int64_t done_ = 0;
    int64_t total_ = 0;
    bool cancel_ = false;
    bool committing_ = false;
    bool partKept_ = false;
    bool reindexProgress_ = false; // done_ and total_ are the reindex's
};

} // namespace korv::console
