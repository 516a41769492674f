/*
 * Gathers the signs that a drive's data folder is in use: processes of this computer, presences
 * held, and lock entries of other computers. Each find goes through Add, which keeps one overall
 * kind of user and a list of descriptions that FolderUsers joins for display. The data root is
 * switched before presences and lock tables are looked up, because both are found relative to it.
 */
#include "store/base/FolderUse.h"

#include "platform/Paths.h"
#include "platform/Presence.h"
#include "platform/Process.h"
#include "store/base/LockFiles.h"

#include <algorithm>
#include <filesystem>

namespace korv {

namespace {

namespace fs = std::filesystem;

// The enum is declared in order of rank and the lower value wins: Station followed by Korvane
// gives Korvane, and a later Receiver changes nothing. Nobody is the lowest value, so it needs its
// own test or no find could replace it.
void Add(TFolderUse* use, TFolderUse::By by, std::string who) {
    // The main program's own words come first, then the receiver's.
    if (use->by == TFolderUse::By::Nobody || by < use->by)
        use->by = by;
    // A computer with several keys in one table gives the same words each time and is listed once.
    if (std::find(use->users.begin(), use->users.end(), who) == use->users.end())
        use->users.push_back(std::move(who));
}

} // namespace

TFolderUse FindFolderUse(const std::string& drive) {
    TFolderUse use;
    const std::string folder = platform::DataPathOn(drive, "");
    platform::InitDataRoot(drive);
    if (!fs::is_directory(folder))
        return use;

    for (const auto& p : platform::ProcessesUsingFolder(folder)) {
        const std::string stem = platform::ProgramStem(p.exeName);
        if (stem == "korvane")
            Add(&use, TFolderUse::By::Korvane, "korvane (process " + std::to_string(p.pid) + ")");
        else if (stem == "kvreceiver" || stem == "kvreceive")
            Add(&use, TFolderUse::By::Receiver, stem + " (process " + std::to_string(p.pid) + ")");
    }

    // Every program of the system holds its computer's presence while it runs on the folder.
    std::error_code ec;
    // With the error_code, a folder that cannot be listed ends the loop instead of throwing.
    for (fs::directory_iterator it(platform::DataPath("PRESENCE"), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name.extension() != ".PRS")
            continue;
        const std::string computer = name.stem().string();
        if (platform::ComputerPresence(computer) == platform::PresenceState::Present)
            Add(&use, TFolderUse::By::Station, "computer " + computer);
    }

    // A workstation of a version that shows no presence is seen by its entries alone.
    const std::string self = platform::ComputerName();
    for (std::string_view table : {kGeneralLockFile, kClientLockFile, kUserLockFile, kEventLockFile, kNoteLockFile}) {
        std::vector<TLockEntry> entries;
        if (ReadLockTable(table, &entries) != 0)
            continue;
        for (const auto& e : entries) {
            if (e.IsFree() || e.computerName == self ||
                platform::ComputerPresence(e.computerName) == platform::PresenceState::Absent)
                continue;
            // Without a backslash rfind gives npos, and npos + 1 is 0, so the whole name is kept.
            std::string file(table.substr(table.rfind('\\') + 1));
            Add(&use, TFolderUse::By::Station, "computer " + e.computerName + ": " + file);
        }
    }
    return use;
}

std::string FolderUsers(const TFolderUse& use) {
    std::string out;
    for (const auto& u : use.users)
        out += (out.empty() ? "" : ", ") + u;
    return out;
}

} // namespace korv
