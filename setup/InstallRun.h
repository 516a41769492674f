// The installation run: the backup of an installation before an update, the copy jobs from the
// setup folder, the end of a job and the finish step (shortcuts, launch), and the run-at-logon
// entry.
//
// The setup folder holds the installer, the agreement texts and KORV/, the installation tree: its
// entries but KORV/Client are copied into <drive>/KORV by every job; the contents of KORV/Client
// (the initial data of a new installation) are copied into <drive>/KORV itself by a new
// installation only.
#pragma once

#include "platform/Status.h"
#include "setup/CopyDirectory.h"
#include "setup/SetupChoices.h"
#include "store/text/LangueTable.h"

#include <string>
#include <vector>

namespace korv::setup {

// The top-level entry of the setup tree that holds a new installation's initial data.
inline constexpr std::string_view kInitialDataFolder = "Client";
// The top-level entry that the backup passes over.
inline constexpr std::string_view kBackupSkipName = "client";
// The completion sound, a data-folder name.
inline constexpr std::string_view kCompletionSound = "\\KORV\\SoundS\\Notify1.WAV";
// The outside converter of the oldest product line's data, a data-folder name.
inline constexpr std::string_view kOldDataConverter = "\\KORV\\Dravnel7.exe";
// The message when the backup folder cannot be made (the folder and the reason follow).
inline constexpr std::string_view kBackupFolderFailed = "error create dir";
// The end of the message when files could not be backed up (the backup folder follows).
inline constexpr std::string_view kBackupIncomplete = "The backup is not complete; nothing was changed: ";

struct TInstallPlan {
    Application app = Application::None;
    InstallType type = InstallType::None;
    std::string drive;       // the installation's drive
    std::string setupFolder; // the folder that holds KORV/
    bool backupMade = false;
    int backupNumber = 0;
};

// The first n from 1 for which <drive>/KORVBK<n> does not exist.
int NextBackupNumber(const std::string& drive);

// Copies <drive>/KORV into a new <drive>/KORVBK<n> (the top-level entry named "client" passed over),
// and records the backup in the plan. Fails, the plan unchanged, with kBackupFolderFailed and the
// folder when the folder cannot be made, and with the files not copied and kBackupIncomplete when a
// file cannot be backed up (the incomplete folder is then removed; those lines are also added to
// *failures): an update must not go on without its backup.
Status MakeBackup(TInstallPlan* plan, const TCopyStep& step, const TLangueTable& texts,
                  std::vector<std::string>* failures);

struct TJobResult {
    bool copied = false;               // every file copied and in place: the finish step may run
    std::vector<std::string> failures; // files not copied or deleted, one line each
    std::string completionSound;       // the sound file to play at the end (it may be missing)
    Status converter;                  // the start of the converter, after an update from KORV 8
};

// The job of the plan's type, then the end of every job. A new installation first deletes the files
// of <drive>/KORV/SOUNDS and <drive>/KORV/CLIENT and those folders, makes <drive>/KORV, copies the
// tree without Client, then the contents of Client; the updates copy the tree without Client, put
// the backup's company file back after a backup, and after an update from KORV 8 start the
// converter in the drive's root. The copy is made all or nothing (TCopyStaging): when a file cannot
// be copied, the installation, and the drive of a new one, are left as they were, the failures say
// which files, and `copied` stays false (nothing is started). The job sets the progress page's `bar` (maximum 83 for a
// new installation, 25 from 1 for an update) and each entry copied calls `step` (empty: `bar` moves); the end sets
// `bar` to 85.
void RunInstallJob(const TInstallPlan& plan, TProgressBar* bar, const TLangueTable& texts, TJobResult* result,
                   const TCopyStep& step = {});

struct TFinishResult {
    std::vector<std::string> problems; // shortcuts that could not be made, the launch's failure
};

// Summarises the lines of failed files in one message (the first lines and how many more).
std::string FailureSummary(const std::vector<std::string>& failures);

// The finish step: moves the shortcuts of an earlier installation to the trash, makes the desktop and
// applications-menu shortcuts of the application and the uninstall shortcut in the menu's Korvane
// folder, and with `launch` starts the installed program (not after an update from KORV 8). None of
// it stops the others; what failed is listed.
void FinishInstall(const TInstallPlan& plan, bool launch, TFinishResult* result);

// Writes (`run`) or removes the run-at-logon entry of the plan's application.
Status SetRunAtLogonFor(const TInstallPlan& plan, bool run);

// The shortcut files, for the uninstaller and tests.
std::string ShortcutFileName(std::string_view appName); // "<app>.desktop"
inline constexpr std::string_view kMenuFolder = "Korvane";
inline constexpr std::string_view kUninstallShortcut = "Uninstall_Korvane.desktop";

} // namespace korv::setup
