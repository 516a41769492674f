/*
 * Carries out an installation on a drive: a numbered copy of the present installation folder, the
 * copy job itself, and the shortcuts and launch after it. MakeBackup writes the backup's number
 * into the plan, and the update branch of RunInstallJob reads it there to fetch the company file
 * back. Both copy branches put their files through one TCopyStaging and append what went wrong to
 * the result's failures; the number of those lines decides whether the staging is committed.
 * FinishInstall looks at the plan alone and not at the job's result, so its caller must first
 * check that the job copied.
 */
#include "setup/InstallRun.h"

#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SharedFile.h"
#include "platform/Shortcuts.h"
#include "setup/SetupTexts.h"
#include "store/config/Config.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace korv::setup {

namespace {

namespace fs = std::filesystem;

// The lines of a failure summary shown before "... and n more".
constexpr size_t kSummaryLines = 20;

// Deletes the files of `folder` (folders in it are passed over), then the folder. Only a folder
// itself is emptied, never the target of a link in its place.
void DeleteFolderFiles(const std::string& folder, const TLangueTable& texts, std::vector<std::string>* failures) {
    std::error_code ec;
    // A missing folder ends here too, without a failure line: there is nothing to delete.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    // An error while listing ends the loop without a line of its own; files left behind by it then
    // make the rmdir below fail, and that is reported.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindEc;
        // The entry's own kind is asked for, so a link to a folder counts as a file and the link
        // itself is unlinked.
        if (fs::is_directory(it->symlink_status(kindEc)))
            continue;
        if (::unlink(it->path().c_str()) != 0)
            failures->push_back(Join(texts.TxtUnableToDelete, it->path().string()));
    }
    // rmdir takes an empty folder only. A subfolder passed over above therefore keeps `folder` in
    // place and adds one line to the failures.
    if (::rmdir(folder.c_str()) != 0)
        failures->push_back(Join(texts.TxtUnableToDeleteDirectory, folder));
}

void CopyUpdate(const TInstallPlan& plan, TProgressBar* bar, const TCopyStep& step, const TLangueTable& texts,
                TCopyStaging* staging, TJobResult* result) {
    bar->maximum = 25;
    bar->position = 1;
    // The initial data folder is given as the name to skip, so an update does not lay a new
    // installation's starting data over the data in use.
    CopyDirectory(platform::DataPathOn(plan.setupFolder, ""), InstallFolder(plan.drive), kInitialDataFolder, step,
                  texts, &result->failures, staging);
    if (plan.backupMade) {
        // The installation keeps its configuration: the backup's company file goes in with the copy.
        const std::string company = platform::DataPathOn(plan.drive, kCompanyFile);
        // The backup holds the contents of the installation folder directly, so the file's bare
        // name is enough. With drive "/mnt/c" and backup 2 the path is "/mnt/c/KORVBK2/" and that
        // name.
        const std::string kept =
            BackupFolder(plan.drive, plan.backupNumber) + "/" + fs::path(company).filename().string();
        std::error_code ec;
        // A backup without a company file is no failure; the copy then goes on with the tree
        // alone.
        if (fs::exists(kept, ec))
            if (Status s = staging->Stage(kept, company); !s.ok())
                result->failures.push_back(Join(texts.TxtCannotCopyFile, s.message()));
    }
}

void InstallNew(const TInstallPlan& plan, TProgressBar* bar, const TCopyStep& step, const TLangueTable& texts,
                TCopyStaging* staging, TJobResult* result) {
    bar->maximum = 83;
    const std::string target = InstallFolder(plan.drive);
    std::error_code ec;
    if (!fs::is_directory(target, ec)) {
        // Made through the staging, so that a copy that fails takes it away again.
        const fs::path parent = fs::path(target).parent_path();
        int err = platform::MakeFolders(parent.string());
        if (err == 0)
            err = staging->MakeFolder(target);
        // Stops before the copying, which would otherwise fail for file after file. The line added
        // here also keeps RunInstallJob from committing.
        if (err != 0) {
            result->failures.push_back(Join(texts.TxtCannotCreateDirectory, target, ": ", std::strerror(err)));
            return;
        }
    }
    const std::string tree = platform::DataPathOn(plan.setupFolder, "");
    // Two passes flatten the tree: the first leaves Client out, the second copies what is inside
    // it with no name to skip. A file KORV/Client/X of the setup folder thus lands in
    // <drive>/KORV/X, not in <drive>/KORV/Client/X.
    CopyDirectory(tree, target, kInitialDataFolder, step, texts, &result->failures, staging);
    CopyDirectory(tree + "/" + std::string(kInitialDataFolder), target, std::string_view(), step, texts,
                  &result->failures, staging);
}

platform::Shortcut ProgramShortcut(const TInstallPlan& plan) {
    return platform::Shortcut{std::string(ApplicationName(plan.app)), InstalledProgram(plan.drive, plan.app),
                              InstalledProgramArgs(plan.drive), InstallFolder(plan.drive)};
}

} // namespace

// Lines are parted by a line break, with none after the last. 25 failures give 20 lines and "...
// and 5 more"; exactly 20 give no such ending, and an empty list gives an empty text.
std::string FailureSummary(const std::vector<std::string>& failures) {
    std::string out;
    for (size_t i = 0; i < failures.size() && i < kSummaryLines; ++i)
        out += (i ? std::string(kCrLf) : std::string()) + failures[i];
    if (failures.size() > kSummaryLines)
        out += std::string(kCrLf) + "... and " + std::to_string(failures.size() - kSummaryLines) + " more";
    return out;
}

int NextBackupNumber(const std::string& drive) {
    int n = 1;
    std::error_code ec;
    // The link itself is looked at, so a dangling link also counts as a number in use. Gaps are
    // filled: with KORVBK1 and KORVBK3 present the answer is 2.
    while (fs::exists(fs::symlink_status(BackupFolder(drive, n), ec)))
        ++n;
    return n;
}

Status MakeBackup(TInstallPlan* plan, const TCopyStep& step, const TLangueTable& texts,
                  std::vector<std::string>* failures) {
    const int n = NextBackupNumber(plan->drive);
    const std::string folder = BackupFolder(plan->drive, n);
    // Nothing has been copied yet, so there is nothing to clean up. The status keeps the kind that
    // the error number gives it and receives a message for the user, with separate words for a
    // read-only drive.
    if (const int err = platform::MakeFolder(folder); err != 0)
        return platform::FileStatus(err, folder, "make")
            .WithMessage(std::string(kBackupFolderFailed) + " " + folder + ": " +
                         (platform::OnReadOnlyDrive(plan->drive) ? std::string("the drive is read-only")
                                                                 : std::string(platform::FileResultText(err))));
    // Collected apart from `failures`, which may already hold lines of the caller's: the test
    // below must count the files of this backup alone.
    std::vector<std::string> missed;
    CopyDirectory(InstallFolder(plan->drive), folder, kBackupSkipName, step, texts, &missed);
    if (!missed.empty()) {
        // An update over an installation whose backup lacks files could lose them: it does not go on.
        std::error_code ec;
        fs::remove_all(folder, ec);
        failures->insert(failures->end(), missed.begin(), missed.end());
        return Status::IOError(Join(FailureSummary(missed), kCrLf, kBackupIncomplete, folder));
    }
    // The plan is written after the last step that can fail. Until then it names no new backup, so
    // a later job cannot look for a company file in a folder that was removed.
    plan->backupMade = true;
    plan->backupNumber = n;
    return Status::OK();
}

void RunInstallJob(const TInstallPlan& plan, TProgressBar* bar, const TLangueTable& texts, TJobResult* result,
                   const TCopyStep& step) {
    *result = TJobResult{};
    // From here on `advance` can be called without a test: an empty `step` is replaced by one that
    // moves `bar`.
    const TCopyStep advance = step ? step : TCopyStep([bar] { bar->Step(); });
    // Runs ahead of InstallNew, since the tree copied afterwards may bring files into these same
    // folders. A folder that is not there adds no line.
    if (plan.type == InstallType::New) {
        DeleteFolderFiles(platform::DataPathOn(plan.drive, "SoundS"), texts, &result->failures);
        DeleteFolderFiles(platform::DataPathOn(plan.drive, kInitialDataFolder), texts, &result->failures);
    }
    // Files left that could not be deleted are told; they do not stop the copy.
    const size_t notDeleted = result->failures.size();
    TCopyStaging staging;
    if (plan.type == InstallType::New)
        InstallNew(plan, bar, advance, texts, &staging, result);
    else if (plan.type != InstallType::None)
        CopyUpdate(plan, bar, advance, texts, &staging, result);
    // Compares with the count taken before the copy. With 2 files undeleted, a count still at 2
    // means that the copy went through and is committed; 3 means that a copy failed and nothing is
    // committed. The Rollback below runs in either case, so after a successful Commit it must find
    // nothing to undo.
    if (plan.type != InstallType::None && result->failures.size() == notDeleted) {
        if (Status s = staging.Commit(); !s.ok())
            result->failures.push_back(Join(texts.TxtCannotCopyFile, s.message()));
        else
            result->copied = true;
    }
    // Without a whole copy the installation stays as it was: the copies made are taken away.
    staging.Rollback();
    // Must follow the Commit, because the converter is started from the installed tree. It runs
    // detached, and a failure to start it is kept in `converter` without changing `copied`. An
    // empty drive stands for the root, hence "/" as its folder.
    if (result->copied && plan.type == InstallType::UpdateFromKorv8)
        result->converter = platform::StartDetached(platform::DataPathOn(plan.drive, kOldDataConverter), {},
                                                    plan.drive.empty() ? "/" : plan.drive);
    bar->position = 85;
    // After the converter's start the sound comes from the installed copy.
    result->completionSound = platform::DataPathOn(
        plan.type == InstallType::UpdateFromKorv8 ? plan.drive : plan.setupFolder, kCompletionSound);
}

std::string ShortcutFileName(std::string_view appName) {
    return std::string(appName) + ".desktop";
}

void FinishInstall(const TInstallPlan& plan, bool launch, TFinishResult* result) {
    *result = TFinishResult{};
    // Turns a failed status into a line of the result and lets the next step run.
    auto note = [result](const Status& s) {
        if (!s.ok())
            result->problems.push_back(s.message());
    };
    const std::string desktop = platform::ReadShellFolder(platform::ShellFolder::Desktop);
    const std::string programs = platform::ReadShellFolder(platform::ShellFolder::Programs);
    const std::string menu = programs.empty() ? std::string() : programs + "/" + std::string(kMenuFolder);
    // For the Korvane application the new shortcut has this very file name, so the old ones must
    // go to the trash before the new ones are made; the other order would throw away the new
    // shortcut.
    const std::string main = ShortcutFileName("Korvane");
    // An empty shell folder is passed over, never taken as the root.
    if (!desktop.empty())
        (void)platform::DeleteToRecycleBin(desktop + "/" + main);
    if (!menu.empty()) {
        (void)platform::DeleteToRecycleBin(menu + "/" + main);
        (void)platform::DeleteToRecycleBin(menu + "/" + std::string(kUninstallShortcut));
    }

    const platform::Shortcut program = ProgramShortcut(plan);
    const std::string file = ShortcutFileName(ApplicationName(plan.app));
    if (!desktop.empty())
        note(platform::CreateShortcut(program, desktop, file));
    if (!menu.empty()) {
        // For Korvane this is the same folder as `menu`. For KORV the program's shortcut goes into
        // a KORV folder, while the uninstall shortcut still goes into Korvane, so both folders are
        // made.
        const std::string appMenu = programs + "/" + std::string(ApplicationName(plan.app));
        // The shortcuts are tried even after this failure, so one missing folder can give several
        // lines.
        if (platform::MakeFolders(menu) != 0 || platform::MakeFolders(appMenu) != 0)
            result->problems.push_back(appMenu + ": the menu folder cannot be made");
        note(platform::CreateShortcut(program, appMenu, file));
        note(platform::CreateShortcut(
            platform::Shortcut{"Uninstall Korvane", InstalledUninstaller(plan.drive), {}, InstallFolder(plan.drive)},
            menu, std::string(kUninstallShortcut)));
    }
    if (launch && plan.type != InstallType::UpdateFromKorv8)
        note(platform::StartDetached(InstalledProgram(plan.drive, plan.app), InstalledProgramArgs(plan.drive),
                                     plan.drive.empty() ? "/" : plan.drive));
}

// Uses the same name, program and arguments as the shortcuts, so a start at logon opens the same
// data folder.
Status SetRunAtLogonFor(const TInstallPlan& plan, bool run) {
    return platform::SetRunAtLogon(ApplicationName(plan.app), InstalledProgram(plan.drive, plan.app),
                                   InstalledProgramArgs(plan.drive), run);
}

} // namespace korv::setup
