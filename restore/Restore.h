// The restore: a data folder DRIVE/KORV rebuilt from one weekday of a backup set (admin/backup/
// BackupSet.h). Display-free; the wizard's pages and the command line drive it.
//
// A run restores the weekday's data archive into the data folder, then the sounds and the documents,
// then the month folders the event option asks for. The data folder is then cleaned of what
// described work in progress on the old installation (lock tables, follow-ups and markers, the
// waiting stack, the pending box, the last events, the current date and the sort list), the expired
// schedules and group periods of today are applied, and every test-signal record is restamped with
// the time of the restore, so that no account's test is reported missing at once.
//
// Safety: the data folder as a whole is the old one, the restored one, or marked as a restore to
// finish. Every archive is first extracted into the staging folder KORV/RESTORE.NEW, which is
// cleaned there; its files and folders, and only they, are then synced, many at once; only then is
// the mark (store/base/RestoreMark.h) written, listing the staged files, and each file renamed into
// place (a staged folder whose place is free goes whole), the file it replaces moved into
// KORV/RESTORE.OLD. The folders that took names are synced, the clean-up
// of the data folder moves what it removes into KORV/RESTORE.OLD too, and the mark says "done": the
// restore can still be undone. The mark then says "tidy" while both folders are removed, and goes
// last. A restore killed before the mark leaves the old folder (the staging, and the temporary file
// of a mark being written, are removed by the next run, FinishRestore and UndoRestore); one killed
// after it leaves the mark, which the programs refuse to start on and which
// FinishRestore or UndoRestore settle (only "tidy" can no longer be undone). A file that cannot be
// staged (a full drive) stops the run, and one that cannot be put in place puts back what was: either
// way the data folder stays as it was, with one error line. Every folder of the data folder is
// reached without following a link: a link (or a file) in a folder's place refuses the run before
// the mark. The mark also names the folders the restore makes (the data folder itself when the run
// made it), which an undo removes. A clean-up that cannot set a file aside (it stays, never deleted)
// or write a schedule or a test-signal stamp takes the restore back as a file not put in place does.
// The weekday's archives of one backup run name it; a set whose archives name different runs is refused, each
// archive of another run named. The entries that were not restored are named in the log. An existing installation keeps
// its company file KVCIE.DTA. Entries whose names would leave their folder, and entries compressed with another method
// than deflate, are refused. The restore is refused while a program of the station uses the data folder (the programs
// of other data folders do not count).
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/FolderUse.h"
#include "store/text/LangueTable.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korv::restore {

// A text of the text table as bytes, whether the field is short or long.
inline std::string_view TextOf(std::string_view text) {
    return text;
}
template <typename S>
requires requires(const S& s) {
    s.view();
}
std::string_view TextOf(const S& text) {
    return text.view();
}

// The names of the data folder that the clean-up removes or keeps.
inline constexpr char kCompanyFile[] = "KVCIE.DTA";
// The restore's own folders in the data folder while it runs.
inline constexpr char kStageFolder[] = "RESTORE.NEW";
inline constexpr char kAsideFolder[] = "RESTORE.OLD";
inline constexpr int kRuleLength = 36;

// One entry of the date list: a ".bk" file of the backup folder and its last-write date and time.
struct TBackupDate {
    TDateRec date;
    TTimeRec time;
    std::string text; // as the list shows it: yyyy-mm-dd hh:mm:ss
    std::string file; // the archive's name
};

// yyyy-mm-dd.
std::string IsoDate(const TDateRec& date);

// The ".bk" files found directly in `folder` (regular files; the extension compared without regard to
// case), in name order. Empty for a folder that cannot be read.
std::vector<TBackupDate> ListBackupDates(const std::string& folder);

// The name of the largest ".bk" file of `folder` (the first in name order among equally large ones);
// empty when there is none.
std::string LargestBackupArchive(const std::string& folder);

// The path of the entry of `folder` named `name` without regard to case (the name itself when none
// exists; `wantFolder`: only folders count, else only regular files).
std::string FindNoCase(const std::string& folder, const std::string& name, bool wantFolder);

// Which events are restored besides the data, sounds and documents.
enum class EventOption : int { None = 0, CurrentMonth = 1, AllMonths = 2 };

struct TRestoreRequest {
    std::string folder; // the backup folder
    std::string drive;  // the destination drive: the data folder is <drive>/KORV
    std::optional<TBackupDate> date;
    std::optional<EventOption> events;
};

// What the restore page does with a request before it runs.
struct TRestoreCheck {
    enum class Outcome {
        Refused, // `message` says why; nothing was touched
        Confirm, // the destination holds a data folder: `message` asks whether to rewrite it
        Ready,
        Unfinished, // the destination holds a restore cut short: `message` says so; finish or undo it first
    };
    Outcome outcome = Outcome::Refused;
    std::string message;
};

// Checks a request in the order the page does: folder and drive, event option, a chosen date, the
// backup folder's month and Sounds folders, then whether the destination's data folder is in use
// (the message names what runs there). Sets the data root to the drive.
TRestoreCheck CheckRestore(const TRestoreRequest& request, const TLangueTable& texts);

// The refusal for a data folder in use: the "please exit" text of what runs, then who.
std::string InUseText(const TFolderUse& use, const TLangueTable& texts);

struct TRestoreResult {
    bool complete = true;            // every archive there was read and every entry restored
    std::vector<std::string> failed; // entries not restored, and archives missing or unreadable
};

// Runs a checked request (CheckRestore answered Ready, or Confirm and the person said yes), writing
// the restore log line by line into `log`. The data folder is made when missing.
TRestoreResult RunRestore(const TRestoreRequest& request, const TLangueTable& texts,
                          const std::function<void(const std::string&)>& log);

// A restore of `drive`'s data folder cut short after its mark was written: FinishRestore puts the
// rest of the staged files in place and cleans the folder; UndoRestore takes the restored files out
// and puts the old ones back. Both may be cut short and run again. `complete` false and a log line
// when there is no such restore (what one cut short before its mark left is removed all the same) or
// a file could not be moved (the mark then stays).
TRestoreResult FinishRestore(const std::string& drive, const TLangueTable& texts,
                             const std::function<void(const std::string&)>& log);
TRestoreResult UndoRestore(const std::string& drive, const std::function<void(const std::string&)>& log);

// The clean-up of a restored data folder `dataFolder`: what described work in progress is removed
// (moved into `aside` when given, so that an undo can bring it back); `today` and `now` stamp the
// test signals. The first failure: a file that could not be set aside (it stays where it was, as do
// the others), a schedule or a test-signal record that could not be written.
Status CleanRestoredDataFolder(const std::string& dataFolder, const TDateRec& today, const TTimeRec& now,
                               const std::string& aside = {});

// Deletes the regular files of `folder` whose names match `mask` ("*" and "?", without regard to
// case), except those whose upper-cased name contains `except` (upper case; empty: none kept).
// `aside`: moved into that folder instead of deleted (a file of that name there already is kept and
// the one in `folder` deleted); a file that cannot be moved there stays: the first such failure.
Status RemoveFiles(const std::string& folder, const std::string& mask, const std::string& except = {},
                   const std::string& aside = {});

} // namespace korv::restore
