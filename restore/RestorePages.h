// What the restore program's two pages decide, without widgets: the language page's buttons, and the
// restore page's session (the date list, the choices, the run and its log). Whether the station runs
// is asked of the chosen drive's data folder when Restore is pressed, not of the whole computer.
#pragma once

#include "platform/Status.h"
#include "restore/Restore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korv::restore {

// --- Language page ---

struct TLanguageChoice {
    const char* button; // the radio button's object name
    const char* caption;
    uint8_t code;
};

// The twelve buttons in page order.
std::span<const TLanguageChoice> LanguageChoices();
// The button of a language code: 31 selects English, 32 Chinese, an unknown code English.
int LanguageButtonOf(uint8_t code);

// --- Restore page ---

class TRestoreSession {
public:
    // The destination drives the page offers.
    explicit TRestoreSession(std::vector<std::string> drives) : drives_(std::move(drives)) {}

    const std::vector<std::string>& drives() const { return drives_; }

    // The folder was chosen or its edit left: the date list is filled anew, nothing chosen.
    void SetFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }
    // The entries of the date list: the backups' dates, or the one line TxtNoBackupAvailableIn.
    std::vector<std::string> DateItems(const TLangueTable& texts) const;
    // Restore may be pressed: the folder holds backups.
    bool canRestore() const { return !dates_.empty(); }

    // -1: none. An index of the "no backup" line chooses nothing.
    void ChooseDate(int index);
    void ChooseDrive(int index);
    void ChooseEvents(int index);

    // The request the choices make.
    TRestoreRequest Request() const;

    // Finish may be pressed (and the window closed): at every time but during a run.
    bool finishEnabled() const { return !running_; }

    // Restore pressed: the checks. Refused and Confirm carry the message to show.
    TRestoreCheck Check(const TLangueTable& texts) const;
    // The run, after Ready or a yes to Confirm; the log lines go to `log` as they come.
    TRestoreResult Run(const TLangueTable& texts, const std::function<void(const std::string&)>& log);
    // After Unfinished: the restore cut short on the chosen drive finished, or undone.
    TRestoreResult Finish(const TLangueTable& texts, const std::function<void(const std::string&)>& log);
    TRestoreResult Undo(const std::function<void(const std::string&)>& log);

private:
    std::vector<std::string> drives_;
    std::string folder_;
    std::vector<TBackupDate> dates_;
    int date_ = -1;
    int drive_ = -1;
    int events_ = -1;
    bool running_ = false;
};

// Writes the log's lines (CR LF after each) to `path`, replacing the file whole.
[[nodiscard]] Status SaveLog(const std::string& path, const std::vector<std::string>& lines);

} // namespace korv::restore
