// TMiniZip: the one component through which the station writes and reads its backup archives,
// ordinary zip archives (deflate) over minizip and zlib. The backup run uses the writing side, the
// restore program the reading side; each component serves one archive at a time on each side and
// is used by one thread.
//
// Writing. SetZipArchiveName names the archive; the first AddFile opens it, later AddFile calls
// under the same name add entries to it, and CloseZipArchive (also SetZipArchiveName with another
// name, and the destructor) completes it. The archive is written as "<name>.tmp" and renamed over
// "<name>" only after its central directory was written and the file forced to disk: a failed or
// killed run leaves the older archive of that name whole and no half archive under the real name.
// A name that was set but never added to creates nothing. Entries are deflated at level 9, carry the
// source's last-write time (local time, to 2 s) and its Unix mode, and no extra field or comment (the
// archive itself may carry one, ArchiveComment); a
// name that is not plain ASCII is marked as UTF-8, so that other zip tools list it as it is. Only
// regular files are added (a FIFO, a device or a link is refused before anything is read from it).
// From 65,535 entries on, the archive ends with the zip64 end records, which hold the real count.
//
// Reading. SetUnzipArchiveName names the archive; OpenUnzipArchive (ExtractAll and ListFiles call it)
// opens it. ExtractAll writes every entry under a destination folder, creating the folders its name
// holds ("/" and "\" both separate folders). An entry whose name would leave the destination (an
// absolute name, a ".." component, a drive letter such as "C:") is refused: it is logged and skipped,
// nothing is written for it; so is an entry compressed with another method than deflate (or stored),
// which would otherwise come out as compressed bytes. Extracted files get the entry's time as their
// last-write time and, when it was made on Unix, its permission bits (never set-id bits).
//
// Results are those the backup and restore code tests for: AddFile answers 0, -1 for this component's failures, or
// minizip's own code; ExtractCurrentFile answers 0 (go on, also for skipped entries), 1 (an existing
// file may not be replaced), or a negative code.
#pragma once

#include "platform/FoldersBelow.h"
#include "platform/SharedFile.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korv::platform {
class HeldFiles;
}

namespace korv::zip {

struct EntrySpan;
struct ParallelPlan;

// The kind of a progress report.
enum class PrgsType : int {
    Extracted = 1,    // a chunk was extracted: the target and the bytes written
    AddingFile = 2,   // a file is about to be added: its path and its size
    ReadFromFile = 3, // a chunk was read from the file being added: its path and the bytes (0 at the end)
};

// One entry of an archive as ListFiles gives it.
struct TZipEntryInfo {
    std::string name; // as stored (bytes, "/" or "\" separated)
    uint64_t uncompressedSize = 0;
    uint64_t compressedSize = 0;
    std::time_t lastWriteTime = 0; // the entry's local date and time, as a time_t
    uint32_t crc = 0;
    int method = 0;        // 0 stored, 8 deflate; another one is not read
    uint32_t unixMode = 0; // the file's mode when the entry was made on Unix; else 0
};

// Progress of a transfer: kind, file, bytes.
using TPrgsEvent = std::function<void(PrgsType kind, const std::string& fileName, uint64_t size)>;
// Raised by ListFiles for each entry (ratio in per cent of the uncompressed size saved).
using TListFileEvent = std::function<void(const TZipEntryInfo& entry, int ratio)>;
// Raised before an entry is written to disk; the handler may change *canOverwrite.
using TUnzipFileEvent =
    std::function<void(const TZipEntryInfo& entry, const std::string& destFileName, bool* canOverwrite)>;
// A line for the reading side's log (the restore log).
using TLogEvent = std::function<void(const std::string& line)>;

class TMiniZip {
public:
    static constexpr int kBufferSize = 8192;
    // The suffix of an archive while it is written.
    static constexpr const char* kTempSuffix = ".tmp";

    TMiniZip();
    // Completes an open archive (errors are not reported here: call CloseZipArchive to know them)
    // and closes an open reader.
    ~TMiniZip();
    TMiniZip(const TMiniZip&) = delete;
    TMiniZip& operator=(const TMiniZip&) = delete;

    // --- Writing side ---

    // Nothing when `name` is the current one; otherwise completes an open archive and takes the name
    // (nothing is opened).
    void SetZipArchiveName(const std::string& name);
    const std::string& zipArchiveName() const { return zipName_; }
    // Creates "<name>.tmp" anew when no archive is open. False when it cannot be created.
    bool OpenZipArchive();
    // Adds the file at `source` as the entry `nameInArchive`, opening the archive first (so a failed
    // call after the open still leaves an archive to complete). 0 on success.
    int32_t AddFile(const std::string& source, const std::string& nameInArchive);
    // Completes the open archive: writes its central directory, forces it to disk and renames it over
    // the archive's name. 0 when it is in place (also when none was open); otherwise minizip's code or
    // -1, and "<name>.tmp" is removed, the older archive of that name left as it was.
    int CloseZipArchive();

    // --- Reading side ---

    void SetUnzipArchiveName(const std::string& name);
    const std::string& unzipArchiveName() const { return unzipName_; }
    // Opens the named archive when no reader is open and the file exists. True when a reader is open.
    bool OpenUnzipArchive();
    // Extracts the reader's current entry under `destFolder` (a folder path; "/" is added when it
    // does not end with one).
    int32_t ExtractCurrentFile(const std::string& destFolder);
    // Extracts every entry in order; an entry's result other than 0 ends the walk. False when the
    // archive cannot be opened or read, or moving to the next entry fails. `entries`, when given,
    // receives every entry of the archive as ListFiles would (those after an entry that ended the
    // extraction are listed, not extracted), in one walk; an entry that cannot be read then makes it
    // false too.
    bool ExtractAll(const std::string& destFolder, std::vector<TZipEntryInfo>* entries = nullptr);
    // The archive's comment (empty when it has none). False when the archive cannot be opened.
    bool ReadComment(std::string* comment);
    // Every entry of the archive in order (OnListFile raised for each). False when the archive cannot
    // be opened or its directory read.
    bool ListFiles(std::vector<TZipEntryInfo>* entries);
    // The entries the last ExtractAll did not write for a fault (a name that leaves the folder, a
    // method that is not read, a file that could not be made, a read or write error); those passed
    // over by UzKeep or by a file that may not be replaced are not counted.
    int failedEntries() const { return failedEntries_; }
    // Of those, the entries that could not be written where they go (a folder or file that cannot
    // be made, a link or a file in a folder's place, a full drive, a failed write or close), and
    // what the first of them met ("<path>: <reason>").
    int writeFailures() const { return writeFailures_; }
    const std::string& writeProblem() const { return writeProblem_; }

    // --- Properties ---

    // The comment written into the archive at CloseZipArchive (the backup names its run there).
    std::string ArchiveComment;
    // Extract every entry under the part of its name after its last "\" or ":" ("/" keeps folders).
    bool UzWithoutPath = false;
    // Extraction replaces existing files.
    bool UzOverwrite = true;
    // Each file is written whole and durably beside its target (platform/DurableFile.h: synced,
    // renamed over it, its folder synced), so that a failed extraction leaves the target as it was
    // (a failed entry's temporary file is removed).
    bool UzViaTemp = false;
    // Each written file's writing to disk is started (sync_file_range) before it is closed, so that
    // the caller's later sync of it (platform SyncStartedBatch) needs no other open to start it.
    bool UzStartWriteback = false;
    // Each file written in place (not UzViaTemp) is handed there still open instead of being closed,
    // for the caller to sync it without opening it again. A file handed over may still be removed
    // (the threads' files when an archive is extracted again on one thread).
    platform::HeldFiles* UzHoldWritten = nullptr;
    // ExtractAll writes the files of an archive of many on up to this many threads, each file by one
    // thread, with the results of one thread: the same files, times and modes, the log lines and
    // OnFileWritten calls in entry order, once every file is written. Only when nothing else hangs
    // on the order: UzOverwrite, not UzViaTemp, no OnProgress or OnUnzipFile. Only new files are
    // written so: an archive that meets anything else (a damaged entry, a name taken already, a
    // file that cannot be made, two entries for one file, a file where a folder goes) loses what
    // the threads made and is extracted again on one thread.
    int UzThreads = 1;
    // Answers true for a target that must stay as it is: its entry is passed over with the line of a
    // file that cannot be created (the text, then the target), and the walk goes on.
    std::function<bool(const std::string& target)> UzKeep;
    // The text before an extracted file's name in the log (the restore sets its language's).
    std::string ExtractFileText = "Extract file: ";
    TPrgsEvent OnProgress;
    TListFileEvent OnListFile;
    TUnzipFileEvent OnUnzipFile;
    TLogEvent OnLog;
    // Called with the path of each file once it is written whole and closed.
    std::function<void(const std::string& target)> OnFileWritten;

private:
    void Log(const std::string& line) const;
    void CloseReader();
    // Opens the archive and calls `each` on every entry in order while it answers true. False when the
    // archive cannot be opened or its directory read, or moving to the next entry fails.
    bool WalkEntries(const std::function<bool()>& each);
    // ExtractCurrentFile for an entry already read.
    int32_t ExtractEntry(const std::string& destFolder, const TZipEntryInfo& entry, const EntrySpan& span);
    // ExtractAll on UzThreads threads; false, with nothing written, when it does not apply or the
    // threads met anything but new files written whole. *walked: ExtractAll's answer.
    bool ExtractInParallel(const std::string& destFolder, std::vector<TZipEntryInfo>* entries, bool* walked);
    // Its steps. Every entry read into the plan; false when the archive cannot be read.
    bool ReadAllEntries(ParallelPlan* plan);
    // Each entry's lines and the files to write; false when a file would meet another entry's file or
    // folder.
    bool PlanParallel(const std::string& destFolder, ParallelPlan* plan) const;
    // The files' folders made and opened; false at the first that cannot be.
    bool OpenParallelFolders(const std::string& destFolder, ParallelPlan* plan);
    // The files written on `threads` threads; false when one was not written whole.
    bool WriteOnThreads(size_t threads, ParallelPlan* plan);
    // Removes the files written and the folders made after `madeBefore` of dest_.made().
    void UndoParallel(const std::string& destFolder, size_t madeBefore, ParallelPlan* plan);
    // The folder `rel` below `destFolder`, made when missing, reached from the destination's folder
    // without following a link (platform/FoldersBelow.h); the destination itself is made as
    // ForceFolder makes it. -1 and errno.
    int DestFolder(const std::string& destFolder, std::string_view rel);
    void WriteFailed(const std::string& problem);

    struct Deflater;
    std::unique_ptr<Deflater> deflater_; // kept from entry to entry
    void* writer_ = nullptr;             // zipFile
    void* reader_ = nullptr;             // unzFile
    platform::FileHandle archive_;       // the archive being read, for its entries' bytes
    bool emptyArchive_ = false;          // the named archive holds no entry (minizip does not open one)
    int failedEntries_ = 0;
    int writeFailures_ = 0;
    std::string writeProblem_;
    platform::FoldersBelow dest_;
    std::string zipName_;
    std::string unzipName_;
    std::vector<char> buffer_;
};

// True when an entry name (after "\" became "/") stays inside the folder it is extracted to: not
// empty, not absolute, no ".." component, no ":" in its first component (a drive, "C:" or
// "C:x"), no NUL.
bool IsSafeEntryName(const std::string& name);

} // namespace korv::zip
