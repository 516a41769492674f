// The backup set: what a backup run leaves in the backup folder and what the restore program reads
// back. One zip archive per backed-up folder and weekday, each with a text log beside it; a folder
// holds at most seven generations, and each run replaces the generation of its own weekday.
//
//   source folder (in the data folder)      destination (in the backup folder)    written
//   the data folder itself                  the backup folder                     every run
//   the current month's <yyyymm>.EVT        <backup>/<yyyymm>.EVT                 every run
//   the previous backup's month folder      <backup>/<yyyymm>.EVT                 after a month change
//   SOUNDS                                  <backup>/Sounds                       every run
//   PDF                                     <backup>/pdf                          every run
//   every other *.EVT folder                <backup>/<its name>                   full backups
//
// In each destination: the archive "backup<Day>.bk" (Day: Sun, Mon, Tue, Wed, Thu, Fri, Sat) and the
// log "backup<Day>.txt", the run's log as it stood when that folder was done (lines ending in CR LF).
// An archive holds the regular files found directly in its source folder under their bare names;
// its comment names the run that wrote it (kRunIdStart, the run's start, computer and process), so
// that the restore tells a set whose archives come from different runs (one cut short). A folder
// found empty keeps its weekday's archive of an earlier run; the log beside it says "no file", and the
// restore passes that archive over.
// Every name and every log line of the set is built here, for the writer and the reader alike.
#pragma once

#include <string>
#include <string_view>

namespace korv::backup {

inline constexpr std::string_view kArchivePrefix = "backup";
inline constexpr std::string_view kArchiveExtension = ".bk";
inline constexpr std::string_view kLogExtension = ".txt";
inline constexpr std::string_view kSoundsFolder = "Sounds";
inline constexpr std::string_view kPdfFolder = "pdf";
// The data folder's own sub-folders that are backed up (as the path builder spells them).
inline constexpr std::string_view kDataSoundsFolder = "SOUNDS";
inline constexpr std::string_view kDataPdfFolder = "PDF";
inline constexpr std::string_view kLogLineEnd = "\r\n";
// How the comment of a run's archives starts.
inline constexpr std::string_view kRunIdStart = "backup run ";

// "Sun" .. "Sat" for a day of week 0 (Sunday) .. 6; empty for another number.
std::string_view WeekdayName(int dayOfWeek);
// "backup<Day>.bk" and "backup<Day>.txt".
std::string ArchiveName(std::string_view weekday);
std::string LogName(std::string_view weekday);
// The same inside `folder` (joined with "/").
std::string ArchivePath(std::string_view folder, std::string_view weekday);
std::string LogPath(std::string_view folder, std::string_view weekday);
// `folder` + "/" + `name`, without doubling a "/" that ends the folder.
std::string JoinPath(std::string_view folder, std::string_view name);

// --- The log's lines, in the order a run writes them ---

// 60 "=": the start of each folder.
std::string FolderRule();
// A file was added: its path (the source folder below the data root, then the name), " has been
// writen to ", the archive's full name.
std::string FileWrittenLine(std::string_view filePath, std::string_view archivePath);
// Adding a file failed.
std::string AddErrorLine(std::string_view filePath);
// A data file could not be opened for reading (or stayed held by another program).
std::string NotOpenedLine(std::string_view filePath);
// The source folder is empty or missing: `folder` is the data root and the source folder.
std::string NoFileLine(std::string_view folder);
// How that line starts (the restore reads it: no archive was written for that folder).
inline constexpr std::string_view kNoFileLineStart = "There is no file in folder ";
// The destination folder could not be made.
std::string FolderErrorLine(std::string_view destination);
// The log beside a zipped folder could not be written.
std::string LogErrorLine(std::string_view destination, std::string_view weekday);
// The log beside an empty or missing folder could not be written.
std::string EmptyLogErrorLine(std::string_view destination, std::string_view weekday);
// The archive could not be completed (its central directory, its move into place).
std::string ArchiveErrorLine(std::string_view archivePath);
// A link in a backed-up folder: it is not saved.
std::string NotSavedLine(std::string_view filePath);
// The backup stamp could not be written at the end of the zipping.
std::string StampErrorLine(std::string_view stampPath);

} // namespace korv::backup
