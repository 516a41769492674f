/*
 * Sets the default pace of wait reports and writes them as lines on standard error. The pace
 * methods say when a report is due, and the answer of KeepWaiting settles whether the wait goes
 * on. The stderr reporter keeps no state between reports: text and decision come from the WaitInfo
 * alone.
 */
#include "platform/WaitReporter.h"

#include <algorithm>
#include <cstdio>

namespace korv::platform {

namespace {

// A progress file still there this long after the reindex ended was left behind by a stopped station.
constexpr int64_t kProgressFileGiveUpMs = 45000;

void WriteLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

int64_t WaitReporter::FirstReportMillis(WaitInfo::Reason reason) const {
    // A busy file is usually held for a moment only; a held key may be an operator at work.
    return reason == WaitInfo::Reason::FileBusy ? 10000 : 3000;
}

// By default a held key is reported after 3000, 6000 and 12000 ms. The floor of 1 keeps the next
// time above a last report at 0.
int64_t WaitReporter::NextReportMillis(int64_t lastReportMillis) const {
    return std::max<int64_t>(lastReportMillis * 2, 1);
}

std::string DescribeWait(const WaitInfo& w) {
    // Whole seconds, rounded down: 3999 ms reads "3 s".
    const std::string seconds = std::to_string(w.waitedMillis / 1000) + " s";
    switch (w.reason) {
    case WaitInfo::Reason::FileBusy:
        return "Waiting " + seconds + " for " + w.resource + ", in use by another station or program.";
    case WaitInfo::Reason::KeyHeld:
        return "Waiting " + seconds + " for key \"" + w.key + "\" of " + w.resource + ", held by computer " +
               w.holder.computerName + " (operator " + std::to_string(w.holder.operatorNumber) + ").";
    case WaitInfo::Reason::TableFull:
        return "Waiting " + seconds + " for key \"" + w.key + "\": the lock table " + w.resource +
               " is full (every entry in use).";
    case WaitInfo::Reason::ProgressFileLeft:
        // No full stop here: KeepWaiting appends the rest of the sentence.
        return w.resource + " is still there " + seconds + " after the reindex ended";
    }
    return std::string();
}

bool StderrWaitReporter::KeepWaiting(const WaitInfo& w) {
    // Only a leftover progress file is given up: 44999 ms still waits, 45000 does not.
    const bool keep = w.reason != WaitInfo::Reason::ProgressFileLeft || w.waitedMillis < kProgressFileGiveUpMs;
    std::string line = DescribeWait(w);
    if (w.reason == WaitInfo::Reason::ProgressFileLeft)
        line += keep ? "; waiting for it to go." : "; it was left behind by a stopped station, going on without it.";
    WriteLine(line);
    return keep;
}

// An empty function would throw if called, so it is tested first.
void StderrWaitReporter::ShowReindexPanel(int, int) {
    WriteLine(panelText_ ? panelText_() : std::string("One moment please..."));
}
void StderrWaitReporter::StepReindexPanel(int) {}
void StderrWaitReporter::CloseReindexPanel() {}

} // namespace korv::platform
