/*
 * Uninstalls by renaming, in two passes over the drives. The first pass of RunUninstall collects
 * the installation folders and refuses the whole run if one is in use; the changes begin after it.
 * The second renames the folders and fills renamedFrom and renamedTo in step, from which
 * UninstallSummary builds the closing message by position.
 */
#include "setup/Uninstall.h"

#include "platform/SharedFile.h"
#include "platform/Shortcuts.h"
#include "setup/FolderUse.h"
#include "setup/InstallRun.h"
#include "setup/SetupChoices.h"
#include "setup/SetupTexts.h"

#include <algorithm>
#include <filesystem>

namespace korv::setup {

namespace {

namespace fs = std::filesystem;

// Looks at the entry itself and not at a link's target, so a dangling link also counts as a name
// taken.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

// Gaps are filled: with korvbu1 and korvbu3 present the result is 2.
int NextUninstallNumber(const std::string& drive) {
    int k = 1;
    while (Exists(UninstalledFolder(drive, k)))
        ++k;
    return k;
}

std::string UninstallSummary(size_t found, const std::vector<std::string>& renamedFrom,
                             const std::vector<std::string>& renamedTo, const TLangueTable& texts) {
    if (found == 0)
        return texts.TxtThereIsNoKorvane;
    std::string lines;
    // The number is the place in the list, so with the second of three failed the lines are
    // numbered 1 and 3.
    for (size_t i = 0; i < renamedFrom.size() && i < renamedTo.size(); ++i)
        if (renamedFrom[i] != "E")
            lines += Join(std::to_string(i + 1), "- ", texts.TxtBackupMade, renamedFrom[i], "-> ", renamedTo[i], kCrLf);
    return lines.empty() ? std::string() : Join(texts.TxtProcessDidRemoveAll, kCrLf, lines);
}

void RunUninstall(const std::vector<std::string>& drives, const TLangueTable& texts, TUninstallResult* result) {
    *result = TUninstallResult{};
    std::vector<std::string> found;
    std::vector<fs::path> real; // a drive listed twice (a link and its real path) is one
    for (const auto& d : drives) {
        std::error_code ec;
        // A KORV that is itself a link is not a directory to symlink_status and is passed over.
        if (!fs::is_directory(fs::symlink_status(InstallFolder(d), ec)))
            continue;
        // Resolves links in the drive's path, so that two names for one folder compare equal; when
        // that fails the plain path is compared.
        fs::path folder = fs::weakly_canonical(InstallFolder(d), ec);
        if (ec)
            folder = InstallFolder(d);
        if (std::find(real.begin(), real.end(), folder) != real.end())
            continue;
        real.push_back(std::move(folder));
        found.push_back(d);
        // The loop goes on after a folder in use, so that the refusal names all of them.
        if (const TFolderUse use = FindFolderUse(d); use.InUse())
            result->problems.push_back(UninstallRefusalText(InstallFolder(d), use));
    }
    if (!result->problems.empty()) {
        result->refused = true;
        return;
    }

    // From here on things change. The logon entry, the shortcut and the menu folder are removed
    // even when no installation folder was found.
    const std::string desktop = platform::ReadShellFolder(platform::ShellFolder::Desktop);
    const std::string programs = platform::ReadShellFolder(platform::ShellFolder::Programs);
    (void)platform::SetRunAtLogon("Korvane", std::string(), {}, false /*remove*/);
    // An empty shell folder is passed over, never taken as the root.
    if (!desktop.empty()) {
        std::error_code ec;
        fs::remove(desktop + "/" + ShortcutFileName("Korvane"), ec);
    }

    for (const auto& d : found) {
        const std::string from = InstallFolder(d);
        // The number is looked up just before the rename. If the name is taken in between,
        // RenameNoReplace fails and the folder stays where it is.
        const std::string to = UninstalledFolder(d, NextUninstallNumber(d));
        if (platform::RenameNoReplace(from, to) == 0) {
            result->renamedFrom.push_back(from);
            result->renamedTo.push_back(to);
        } else {
            // A failure adds to both lists too; otherwise the later pairs and their numbers would
            // shift. "E" makes UninstallSummary skip the pair.
            result->problems.push_back(CannotRemoveText(from));
            result->renamedFrom.push_back("E");
            result->renamedTo.push_back(std::string());
        }
    }
    if (!programs.empty()) {
        // Only the menu folder itself, never what a link in its place points to.
        std::error_code ec;
        fs::remove_all(fs::path(programs) / std::string(kMenuFolder), ec);
    }

    result->summary = UninstallSummary(found.size(), result->renamedFrom, result->renamedTo, texts);
}

} // namespace korv::setup
