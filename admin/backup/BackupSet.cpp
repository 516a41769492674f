/*
 * Builds the file names and log lines of a backup set, touching no disk and keeping no state.
 * Archive and log names depend on the weekday alone, so a run a week later comes to the same paths
 * in the same folder. TBackupRun takes the weekday once from its start date and passes it to these
 * functions for each folder it zips.
 */
#include "admin/backup/BackupSet.h"

#include <array>

namespace korv::backup {

// Counts from Sunday as 0, so 3 gives "Wed"; a number outside 0..6 gives an empty view. The views
// point at static literals and stay valid after the call.
std::string_view WeekdayName(int dayOfWeek) {
    static constexpr std::array<std::string_view, 7> kNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return dayOfWeek >= 0 && dayOfWeek < 7 ? kNames[static_cast<size_t>(dayOfWeek)] : std::string_view();
}

std::string ArchiveName(std::string_view weekday) {
    return std::string(kArchivePrefix) + std::string(weekday) + std::string(kArchiveExtension);
}

std::string LogName(std::string_view weekday) {
    return std::string(kArchivePrefix) + std::string(weekday) + std::string(kLogExtension);
}

// Adds a slash only where one is missing: "/bk" and "/bk/" with "a.EVT" both give "/bk/a.EVT". An
// empty folder gives "/a.EVT", at the file system's root, so TBackupRun::Run checks for an empty
// folder first.
std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string r(folder);
    if (r.empty() || r.back() != '/')
        r += '/';
    return r + std::string(name);
}

std::string ArchivePath(std::string_view folder, std::string_view weekday) {
    return JoinPath(folder, ArchiveName(weekday));
}

std::string LogPath(std::string_view folder, std::string_view weekday) {
    return JoinPath(folder, LogName(weekday));
}

std::string FolderRule() {
    return std::string(60, '=');
}

std::string FileWrittenLine(std::string_view filePath, std::string_view archivePath) {
    return std::string(filePath) + " has been writen to " + std::string(archivePath);
}

std::string AddErrorLine(std::string_view filePath) {
    return "Error adding file " + std::string(filePath) + " to Zip..";
}

std::string NotOpenedLine(std::string_view filePath) {
    return std::string(filePath) + " cannot been openned.";
}

std::string NoFileLine(std::string_view folder) {
    return std::string(kNoFileLineStart) + std::string(folder) + " or " + std::string(folder) +
           " folder doesn't exist.";
}

std::string FolderErrorLine(std::string_view destination) {
    return "Error creating directive: " + std::string(destination);
}

// Goes through LogPath, so the line names the very file that SaveLog tried to write.
std::string LogErrorLine(std::string_view destination, std::string_view weekday) {
    return "Error creating log File " + LogPath(destination, weekday);
}

std::string EmptyLogErrorLine(std::string_view destination, std::string_view weekday) {
    return "Error create log file" + LogPath(destination, weekday) + "Backup disk error";
}

std::string ArchiveErrorLine(std::string_view archivePath) {
    return "Error completing archive " + std::string(archivePath);
}

std::string NotSavedLine(std::string_view filePath) {
    return "Error: " + std::string(filePath) + " is a link: not saved";
}

std::string StampErrorLine(std::string_view stampPath) {
    return "Error writing " + std::string(stampPath);
}

} // namespace korv::backup
