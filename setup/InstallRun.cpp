#include "setup/InstallRun.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SharedFile.h"
#include "platform/Shortcuts.h"
#include "setup/SetupTexts.h"
#include "store/config/Config.h"

#include <unistd.h>

#include <filesystem>

namespace korv::setup {

namespace {

namespace fs = std::filesystem;

// Deletes the files of `folder` (folders in it are passed over), then the folder. Only a folder
// itself is emptied, never the target of a link in its place.
void DeleteFolderFiles(const std::string& folder, const TLangueTable& texts, std::vector<std::string>* failures) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindEc;
        if (fs::is_directory(it->symlink_status(kindEc)))
            continue;
        if (::unlink(it->path().c_str()) != 0)
            failures->push_back(Join(texts.TxtUnableToDelete, it->path().string()));
    }
    if (::rmdir(folder.c_str()) != 0)
        failures->push_back(Join(texts.TxtUnableToDeleteDirectory, folder));
}

void CopyUpdate(const TInstallPlan& plan, TProgressBar* bar, const TCopyStep& step, const TLangueTable& texts,
                TJobResult* result) {
    bar->maximum = 25;
    bar->position = 1;
    CopyDirectory(platform::DataPathOn(plan.setupFolder, ""), InstallFolder(plan.drive), kInitialDataFolder, step,
                  texts, &result->failures);
    if (plan.backupMade) {
        // The installation keeps its configuration; its company file is never gone meanwhile.
        const std::string company = platform::DataPathOn(plan.drive, kCompanyFile);
        const std::string kept =
            BackupFolder(plan.drive, plan.backupNumber) + "/" + fs::path(company).filename().string();
        std::error_code ec;
        if (fs::exists(kept, ec))
            if (Status s = ReplaceFileWith(kept, company); !s.ok())
                result->failures.push_back(Join(texts.TxtCannotCopyFile, s.message()));
    }
    if (plan.type == InstallType::UpdateFromKorv8)
        result->converter = platform::StartDetached(platform::DataPathOn(plan.drive, kOldDataConverter), {},
                                                    plan.drive.empty() ? "/" : plan.drive);
}

void InstallNew(const TInstallPlan& plan, TProgressBar* bar, const TCopyStep& step, const TLangueTable& texts,
                TJobResult* result) {
    bar->maximum = 83;
    DeleteFolderFiles(platform::DataPathOn(plan.drive, "SoundS"), texts, &result->failures);
    DeleteFolderFiles(platform::DataPathOn(plan.drive, kInitialDataFolder), texts, &result->failures);
    const std::string target = InstallFolder(plan.drive);
    if (platform::MakeFolders(target) != 0)
        result->failures.push_back(Join(texts.TxtCannotCreateDirectory, target));
    const std::string tree = platform::DataPathOn(plan.setupFolder, "");
    CopyDirectory(tree, target, kInitialDataFolder, step, texts, &result->failures);
    CopyDirectory(tree + "/" + std::string(kInitialDataFolder), target, std::string_view(), step, texts,
                  &result->failures);
}

platform::Shortcut ProgramShortcut(const TInstallPlan& plan) {
    return platform::Shortcut{std::string(ApplicationName(plan.app)), InstalledProgram(plan.drive, plan.app),
                              InstalledProgramArgs(plan.drive), InstallFolder(plan.drive)};
}

} // namespace

int NextBackupNumber(const std::string& drive) {
    int n = 1;
    std::error_code ec;
    while (fs::exists(fs::symlink_status(BackupFolder(drive, n), ec)))
        ++n;
    return n;
}

Status MakeBackup(TInstallPlan* plan, const TCopyStep& step, const TLangueTable& texts,
                  std::vector<std::string>* failures) {
    const int n = NextBackupNumber(plan->drive);
    const std::string folder = BackupFolder(plan->drive, n);
    if (platform::MakeFolder(folder) != 0)
        return Status::IOError(kBackupFolderFailed);
    plan->backupMade = true;
    plan->backupNumber = n;
    CopyDirectory(InstallFolder(plan->drive), folder, kBackupSkipName, step, texts, failures);
    return Status::OK();
}

void RunInstallJob(const TInstallPlan& plan, TProgressBar* bar, const TLangueTable& texts, TJobResult* result,
                   const TCopyStep& step) {
    *result = TJobResult{};
    const TCopyStep advance = step ? step : TCopyStep([bar] { bar->Step(); });
    if (plan.type == InstallType::New)
        InstallNew(plan, bar, advance, texts, result);
    else if (plan.type != InstallType::None)
        CopyUpdate(plan, bar, advance, texts, result);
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
    auto note = [result](const Status& s) {
        if (!s.ok())
            result->problems.push_back(s.message());
    };
    const std::string desktop = platform::ReadShellFolder(platform::ShellFolder::Desktop);
    const std::string programs = platform::ReadShellFolder(platform::ShellFolder::Programs);
    const std::string menu = programs.empty() ? std::string() : programs + "/" + std::string(kMenuFolder);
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
        const std::string appMenu = programs + "/" + std::string(ApplicationName(plan.app));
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

Status SetRunAtLogonFor(const TInstallPlan& plan, bool run) {
    return platform::SetRunAtLogon(ApplicationName(plan.app), InstalledProgram(plan.drive, plan.app),
                                   InstalledProgramArgs(plan.drive), run);
}

} // namespace korv::setup
