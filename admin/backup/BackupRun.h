// The backup run: the body of the backup thread. It zips the data folder, the month folders, the
// sounds and the documents into the backup folder as a backup set (BackupSet.h), names this computer
// in LastBkup.dat once the zipping is done, and stores the end event of account "0".
//
// The run is display-free and asks nobody anything: what it does goes to its log (the page's memo and
// the logs beside the archives) and to its observer; its outcome is the end event and the result.
// Time is the program's clock, read once at the start: a run that passes midnight writes one
// generation, the weekday of its start. A data file that another station holds for update is waited
// for (heldFileWaitMs at most), then logged as not opened; a file that cannot be opened, added, a
// folder, an archive or a log that cannot be written set the run's failure, and the run goes on.
//
// Use: TBackupRun(job, observer).Run() on the backup thread (BackupWorker.h), once.
#pragma once

#include "store/base/DateTime.h"
#include "store/events/EventRecord.h"
#include "store/text/LangueTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korv::backup {

// What a run is started with (taken from the configuration and the stamp when it starts).
struct TBackupJob {
    // BackupFolder of the configuration, station bytes; empty: nothing is zipped, the stamp and the
    // end event are written all the same.
    std::string backupFolder;
    // FullBackup of the configuration: every month folder.
    bool fullBackup = false;
    // The stamp's date-time before StartBackup replaced it (PreviousBackupDate).
    TPackedDateTime previousBackup = 0;
    // This computer's name, written into LastBkup.dat at the end of the zipping.
    std::string computerName;
    // The texts of the end event.
    std::shared_ptr<const TLangueTable> texts;
    // How long a data file held for update by another station is waited for.
    int heldFileWaitMs = 30000;
};

// What a run tells while it goes; called on the run's thread.
class BackupObserver {
public:
    virtual ~BackupObserver() = default;
    // A line was appended to the run's log.
    virtual void LogLine(const std::string& line) = 0;
    // Bytes of `file` read so far out of `total`.
    virtual void Progress(const std::string& /*file*/, uint64_t /*done*/, uint64_t /*total*/) {}
};

struct TBackupResult {
    bool failed = false; // BackupFailed
    bool full = false;
    std::string weekday;          // of the generation written
    std::vector<std::string> log; // the run's log
    int filesAdded = 0;
    uint64_t bytesAdded = 0;   // source bytes put into archives
    bool stampWritten = false; // LastBkup.dat names this computer
    TEventRecord endEvent;     // as stored
    bool endEventStored = false;
};

class TBackupRun {
public:
    // REQUIRES: `observer`, when given, outlives the run.
    TBackupRun(TBackupJob job, BackupObserver* observer);

    // The whole run: the folders, the stamp, the full backup's month folders, the end event.
    TBackupResult Run();

    // Zips the regular files found directly in `sourceBelowRoot` (a folder of the data folder, named
    // below the data root: "KORV", "KORV/SOUNDS") into `destination`'s archive of the run's weekday,
    // then writes the log beside it. `direct`: no shared-read open before adding (sounds, documents,
    // month folders; and the programs of the data folder in any case).
    void ZipFolder(const std::string& sourceBelowRoot, const std::string& destination, bool direct);

    const TBackupResult& result() const { return result_; }

private:
    void Append(const std::string& line);
    bool SaveLog(const std::string& destination);
    // True when the data file may be added: it opens for reading and no other station holds it for
    // update (waited for up to heldFileWaitMs).
    bool OpenDataFile(const std::string& path);
    // What a run of this weekday killed in `destination` left: temporary files of the log and the archive.
    void RemoveLeftovers(const std::string& destination);
    void WriteStamp();
    void EndBackup();

    TBackupJob job_;
    BackupObserver* observer_;
    TDateRec today_;
    TTimeRec start_;
    TBackupResult result_;
    std::string runId_; // the comment of each of the run's archives (RunIdOf)
};

// The text of the end event (cut to 100 bytes by the event): five blanks, "Full" on a full backup,
// " Backup finished ", "[", the folder, "]"; after a failure ten blanks, "Backup error: backup disk
// error", "[", the folder, "]".
std::string EndEventText(const TLangueTable& texts, bool failed, bool full, std::string_view backupFolder);

} // namespace korv::backup
