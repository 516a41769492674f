// Opening the record files of the data folder, as every program that shares the folder does.
//
// Names begin with "\KORV\" (or are relative to the data folder); DataRoot is put in front.
// Results are the numbers callers test: 0 success, 2 file not found, 3 path not found,
// 5 access denied, 32 busy, 123 invalid (empty) name, or another error number.
// Files are opened per operation and closed at once; no file stays open between operations.
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace korv {

// How a lock table (store/base/LockFiles.h) is opened: for a read, for a read-modify-write (held,
// others denied writing, as OpenRecordFileWrite holds a file), or for one made empty when missing.
enum class LockTableUse { Read, Update, UpdateOrCreate };

// A file of fixed-size records addressed by 0-based record number.
class TRecordFile {
public:
    TRecordFile() = default;
    ~TRecordFile(); // gives up the hold of a lock table's update (OpenLockTable) not closed
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    bool IsOpen() const { return fd() >= 0; }
    int recordSize() const { return recordSize_; }
    const std::string& path() const { return path_; }
    // Result of the last failed record operation (0 when all went well since the open).
    int ioResult() const { return ioResult_; }

    // Number of whole records in the file.
    int64_t RecordCount() const;
    int64_t Position() const { return position_; }
    void Seek(int64_t recno) { position_ = recno; }

    // Reads or writes `count` whole records at the current position and moves past them.
    // False on failure (a short read at the end of the file included); ioResult() says why.
    bool Read(void* buf, int count = 1);
    bool Write(const void* buf, int count = 1);
    bool ReadAt(int64_t recno, void* buf, int count = 1) {
        Seek(recno);
        return Read(buf, count);
    }
    bool WriteAt(int64_t recno, const void* buf, int count = 1) {
        Seek(recno);
        return Write(buf, count);
    }
    // Cuts the file at the current position.
    bool Truncate();
    // Forces written records to the disk.
    bool Flush();

    int fd() const { return handle_.valid() ? handle_.fd() : borrowed_; }

private:
    friend int OpenRecordFileAs(TRecordFile&, std::string_view, int, platform::Access, platform::Share, bool, bool);
    friend int CloseRecordFile(TRecordFile&);
    friend int OpenOptionalRecordFileRead(TRecordFile&, std::string_view, int);
    friend int OpenLockTable(TRecordFile&, std::string_view, int, LockTableUse);
    friend void GiveUpTableHold(TRecordFile&);
    platform::FileHandle handle_;
    int borrowed_ = -1;      // an open of the file batch (TFileBatch), not closed here
    bool heldTable_ = false; // borrowed_ is a lock table's open of the batch, held for this update
    std::string path_;
    int recordSize_ = 1;
    int64_t position_ = 0;
    int ioResult_ = 0;
};

// While one lives on this thread, the record files opened through the routines below stay open
// until it ends: an open of a file the batch holds takes the batch's open (an update open that
// denies writing only one of its kind, any open serves a read), a file found busy stays busy for
// the rest of the batch, and the lines appended to text logs (AppendLogLine) are gathered and
// written at its end, one write a log. The event intake runs each batch of lines in one, so every
// file it touches is opened, locked and closed once a batch; but a lock table (*.LCK) is held for
// each of its updates alone, as without a batch, since other stations wait on its keys (see
// OpenLockTable; the armed-state key, once taken, is kept to the batch's end), and a sorted-list
// index (*.INX) is opened for each update, since it is updated out of the usual order of opens. The files
// are opened beneath one open of the data folder (platform::DataFolderHold). Scopes nest: an inner
// one joins the outer. REQUIRES: nothing replaces a file whole (a new file renamed into its place)
// while a batch holds it, and the batch lives on the stack of the thread that opens the files.
class TFileBatch {
public:
    TFileBatch();
    ~TFileBatch(); // writes the gathered log lines, then closes the files
    TFileBatch(const TFileBatch&) = delete;
    TFileBatch& operator=(const TFileBatch&) = delete;

    // True while a batch lives on this thread.
    static bool Active();

    // Whether to look now at what other stations do (a reindex running, named by `what`): always
    // outside a batch, once within one, whose files stay open from line to line anyway.
    static bool FirstLook(std::string_view what);

    // Keeps what `release` frees (a key taken) until the batch ends and runs `release` once the
    // batch's files are closed; false outside a batch, where the caller frees it itself. `tag` names
    // what is kept: Keeps answers whether the batch keeps it already.
    static bool KeepUntilEnd(std::string_view tag, std::function<void()> release);
    static bool Keeps(std::string_view tag);

    // A record to read ahead: record `recno` of the file `name` (as the open routines take it) of
    // `recordSize`-byte records, or only its first `length` bytes (0: the whole record). `bytes`
    // receives them as read (kept until ForgetReadAhead), or nullptr when they were not read whole
    // (past the end of the file, a failed open or read).
    struct Record {
        std::string_view name;
        int recordSize = 1;
        int64_t recno = 0;
        const uint8_t* bytes = nullptr;
        int length = 0;
    };
    // Reads `records` together (platform/ReadMany.h: one system call where the kernel allows),
    // records of one file less than 4 KiB apart in one read, each file opened for reading through
    // the batch. The next read of exactly one of them (same file, position and size) through a
    // TRecordFile in this batch is given its bytes instead of reading the file, once; a record not
    // read whole is read then as without this. A write to a file through the batch, and
    // ForgetReadAhead, end what is held of it. Nothing is read outside a batch.
    static void ReadAhead(std::span<Record> records);
    static void ForgetReadAhead();

    // The batch's open of `name` for reading (its full path in *path), made now when the batch has
    // none; -1 outside a batch or when it cannot be opened. It stays open until the batch ends.
    static int ReadingOpen(std::string_view name, int recordSize, std::string* path = nullptr);

    // While one lives, the running batch of this thread is set aside: opens are made and closed as
    // without a batch, holding nothing to its end (an update that must keep the usual order of
    // holds). What was read ahead is forgotten. REQUIRES: the batch holds none of the files opened
    // for update meanwhile.
    class Aside {
    public:
        Aside();
        ~Aside();
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;

    private:
        void* batch_;
    };

private:
    bool outer_;
    platform::DataFolderHold folder_;
};

// A piece of a file open in `fd` to read: `length` bytes at `offset`; `bytes` receives them, or
// nullptr when they were not read whole (past the end of the file, a failed read, fd -1).
struct TPieceRead {
    int fd = -1;
    int64_t offset = 0;
    int64_t length = 0;
    const uint8_t* bytes = nullptr;
};
// The bytes ReadPiecesTogether reads into, kept from one read to the next: thousands of records
// read again and again are not given new memory (its pages touched anew) each time.
class TPieceBuffer {
public:
    // Room for `size` bytes, as they are; what was read into it before goes.
    uint8_t* Room(size_t size);

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
};
// Reads `reads` together (platform/ReadMany.h), pieces of one file less than 4 KiB apart in one
// read, into `buffer`, which their bytes point into until it is read into again. Touches nothing
// of the file layer: any thread may read so from files a batch holds open, while the batch lives.
void ReadPiecesTogether(std::span<TPieceRead> reads, TPieceBuffer& buffer);

// Appends `line` (whole, its line end included) to the text file at `path` in one write at its end
// (created when missing), or gathers it for the end of the running batch. A log is a trace: a
// line that cannot be written is not reported here (the file layer tells a damaged log).
void AppendLogLine(const std::string& path, std::string_view line);

// The directory that holds the data folder (the "drive" of the setup and restore programs).
const std::string& DataRoot();

// Opens an existing file for reading; never blocks on another station and never shows a message.
int OpenRecordFileRead(TRecordFile& f, std::string_view name, int recordSize);

// As OpenRecordFileRead, for a side file that is often missing: within a batch, one found missing
// (or not in the batch's listing of the folder, MayExistInBatch) stays missing for the rest of the
// batch (as if another station made it a moment later) unless the batch opens it itself.
int OpenOptionalRecordFileRead(TRecordFile& f, std::string_view name, int recordSize);

// Within a batch: false when `path`, a file of the data folder itself (not of a folder below), is
// not in the folder's listing. The listing is made again when the folder changed (its modification
// time, which every name made, renamed or erased in it moves), looked at once a batch; while that
// time is recent (a change within the file system's clock tick might not move it) there is no
// listing. True otherwise, and always outside a batch: the open tells. Side files and marker files,
// looked for with nearly every line and nearly always missing, then cost no failed open.
bool MayExistInBatch(const std::string& path);
// A file of the data folder this program made: in the listing at once.
void NoteDataFileMade(const std::string& path);
// A file the running batch erased (its name removed while the batch held it open): the batch's
// opens of it are closed, so that a later open in the batch finds or makes the file anew instead of
// being lent the erased one. Nothing outside a batch.
void NoteBatchFileErased(const std::string& path);

// Opens an existing file for update (others may only read), waiting while another station holds it.
// Nobody is asked anything: a file that is there but cannot be used is told to the notice sink by
// the file layer as it meets it, and the caller gets the result (IOErrorStatus makes it the
// " I/O error 6234 " Status for an operator).
int OpenRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize);

// As OpenRecordFileWrite, but waits for a busy file only when `retry` is true.
int TryOpenRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool retry);

// Opens for update and creates the file empty when it is missing; never truncates a file that
// another station may just have created.
int OpenOrCreateRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize);

// As OpenOrCreateRecordFileWrite, but waits for a busy file only when `retry` is true.
int TryOpenOrCreateRecordFileWrite(TRecordFile& f, std::string_view name, int recordSize, bool retry);

// Opens for update and empties the file (the "rewrite" of a file that is made anew); creates it when missing.
int RewriteRecordFile(TRecordFile& f, std::string_view name, int recordSize);

// Opens a lock table as OpenRecordFileRead, OpenRecordFileWrite or OpenOrCreateRecordFileWrite do.
// Within a batch the table is opened once, for reading and writing, and kept open until what the
// batch keeps (KeepUntilEnd) is released after its other files closed: a read reads through that
// open; an update takes the hold on it, and CloseRecordFile gives the hold up at once, so the table
// is held for that one update only, as without a batch. Goes as without a batch: a table the folder
// lets only be read, one erased since, a second update while this thread holds the table, and a
// process forked inside the batch (it shares the batch's opens, so its holds would not exclude).
int OpenLockTable(TRecordFile& f, std::string_view name, int recordSize, LockTableUse use);

// Closes a file opened by the routines above; returns the close result, else the result of its
// first failed record operation.
int CloseRecordFile(TRecordFile& f);

// A handle open for reading and writing with no sharing restriction, or an invalid handle when the
// file does not exist (or cannot be opened for another reason than being busy, which is waited for).
platform::FileHandle OpenDataHandleShared(std::string_view name);

// A handle open for reading and writing that denies others writing; a missing file is created when
// `create` is true, else the handle is invalid. A busy file is waited for.
platform::FileHandle OpenDataHandleWrite(std::string_view name, bool create);

// The update-open error text. A file missing (2), a folder missing (3), permission denied (5) and a
// busy file (32): the full path, what the result means and its number. Any other result: full path,
// " I/O error 6234 ", the number and the request to call support.
std::string IOErrorMessage(const std::string& fullPath, int result);
// The same error as a Status: the kind platform::FileStatus gives the result (busy, missing,
// permission, damaged, other), the message IOErrorMessage's text.
Status IOErrorStatus(const std::string& fullPath, int result);

// Opens `name` for update (created when missing, never truncated), writes `bytes` as record 0 of
// `recordSize` bytes and closes it: the files kept as one record (security file, backup stamp,
// invoice items, operator notes). Fails with the reason of the open, the write or the close.
[[nodiscard]] Status WriteRecordZero(std::string_view name, int recordSize, const uint8_t* bytes);

// False when the open file holds more than `maxRecords` records: a size that no valid file of its
// kind has (a runaway or sparse file), refused before it is read. The damage is told to the
// program's notice sink (NoticeSink::FileProblem) with the file's path.
bool WithinRecordLimit(const TRecordFile& f, int64_t maxRecords);

// The failure of the last operation on `f` as a Status (platform::FileStatus of its result, an I/O
// error when it recorded none), naming its file.
Status RecordFileStatus(const TRecordFile& f, std::string_view what);

} // namespace korv
