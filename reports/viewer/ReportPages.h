// A report file as the viewer shows, prints, saves and mails it, without holding its text: the file
// is indexed in parts that end at paragraph marks, and a part is read again and decoded only when
// its lines are wanted. The index is built on threads of its own: Open returns once the first part
// is known, so a year's history report of several hundred megabytes shows its first page at once
// while the rest is read, and costs a few megabytes of memory; a small report is whole at once.
//
// Each part is read as ReadRtfReport (or the plain-text form) reads a whole file, with the group
// state the file had where the part begins, so that the parts' paragraphs together are the whole
// file's.
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"
#include "reports/viewer/RtfReport.h"
#include "store/base/WholeFile.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korv::reports {

// A report larger than this is refused before anything is read.
inline constexpr uint64_t kMaxPagedReportBytes = uint64_t{4} << 30;
// About how many bytes a part holds (it ends at the first paragraph mark after this).
inline constexpr uint64_t kReportPartBytes = 512 * 1024;

class TPagedReport {
public:
    // Told on the index's threads before a part is read for its lines: the part's number (a test
    // holds the index there).
    using IndexStep = std::function<void(size_t part)>;

    // Opens the report file at `path` (a full path): a regular file of at most `maxBytes`, read in
    // blocks. The index is built off the caller's thread; Open returns once the first part's lines
    // are known (a small report is then whole). The report keeps the file open and reads it again
    // whenever lines are wanted, so it shows, prints and writes back the file it was given, whatever
    // is written to that name later (report files are replaced whole, by rename, never in place).
    // An error names the file. `partBytes`: about how large a part is.
    [[nodiscard]] static Status Open(const std::string& path, int codePage, std::shared_ptr<TPagedReport>* out,
                                     uint64_t maxBytes = kMaxPagedReportBytes, uint64_t partBytes = kReportPartBytes,
                                     IndexStep onStep = {});
    // A report held in memory (what a viewer shows before its first report).
    static std::shared_ptr<TPagedReport> FromDocument(TReportDocument doc, int codePage);
    // Stops the index's threads.
    ~TPagedReport();
    TPagedReport(const TPagedReport&) = delete;
    TPagedReport& operator=(const TPagedReport&) = delete;

    // The lines the viewer shows (ReportLines of the whole document) and the widest in columns (tabs
    // set every 8 columns), as far as the index has read: they grow until indexed().
    int64_t lineCount() const { return lineCount_.load(); }
    int columns() const { return columns_.load(); }
    uint64_t bytes() const { return bytes_; }
    // The index is whole, or stopped by a failure (indexFailure()).
    bool indexed() const { return whole_.load(); }
    Status indexFailure() const;
    // Waits until indexed(); the failure that stopped the index, if any. Off the window's thread.
    [[nodiscard]] Status WaitIndexed() const;
    // A rich-text file: its own bytes are its rich text (WriteRtf gives them back as they are).
    bool richTextFile() const { return rtf_ && !held_; }

    // Lines [first, first + count) (cut at the end of what is indexed). The parts they lie in are
    // read again; the last few read are kept.
    [[nodiscard]] Status Lines(int64_t first, int64_t count, QStringList* out);

    // Every paragraph in order, a part at a time: for writing the report back and printing it. It
    // follows the index where that is still being built.
    struct Part;
    [[nodiscard]] Status
    ForEachPart(const std::function<Status(const TReportDocument& doc, const Part& part)>& visit) const;

    // Told before each part is written or printed: the report's bytes done and their count; a
    // failure stops the writing.
    using PartStep = std::function<Status(int64_t done, int64_t total)>;

    // The whole report as rich text (WriteRtfReport of the whole document), given in pieces.
    [[nodiscard]] Status WriteRtf(const std::function<Status(std::string_view piece)>& sink,
                                  const PartStep& step = {}) const;

    // Every line of the report in order, `last` for its last line: a file that ends with a paragraph
    // mark (or a line end) ends with that paragraph's line, not with the empty one shown after it.
    // `step` as WriteRtf's.
    [[nodiscard]] Status ForEachLine(const std::function<Status(const QString& line, bool last)>& visit,
                                     const PartStep& step = {}) const;

    // The report file's own bytes, in blocks, from the file the report holds open (a rich-text file
    // only: see richTextFile()). `step` as WriteRtf's, before each block.
    [[nodiscard]] Status CopyBytes(int toFd, const std::string& toPath, const PartStep& step = {}) const;

    struct Part {
        uint64_t begin = 0, end = 0;
        // The \uc in force where the part begins (rich text only).
        int uc = 1;
        // The report's last part.
        bool last = false;
        int64_t firstLine = 0;
    };

private:
    TPagedReport() = default;
    void BuildIndex(uint64_t partBytes);
    void DecodeParts(const IndexStep& onStep);
    // Waits until the part `index` is cut (false: there is none, or the index failed: *failure).
    bool CutPart(size_t index, Part* part, Status* failure) const;
    void Fail(const Status& s);
    [[nodiscard]] Status ReadPart(const Part& part, size_t index, TReportDocument* doc) const;
    [[nodiscard]] Status PartLines(size_t index, const Part& part, const QStringList** lines);

    std::string path_;
    int codePage_ = 1252;
    platform::FileHandle file_;
    bool rtf_ = false;
    uint64_t bytes_ = 0;

    // The index, built by its threads and read by the report's users.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // The parts cut so far; those before `published_` have their firstLine.
    std::vector<Part> parts_;
    bool cutsDone_ = false;
    size_t nextToDecode_ = 0;
    std::vector<int64_t> partLines_;
    std::vector<int> partColumns_;
    std::vector<char> decoded_;
    size_t published_ = 0;
    Status failure_;
    bool stop_ = false;
    std::atomic<int64_t> lineCount_{0};
    std::atomic<int> columns_{0};
    std::atomic<bool> whole_{false};
    std::vector<std::thread> threads_;

    // Set for a report held in memory: one part, no file.
    std::unique_ptr<TReportDocument> held_;
    // The window's thread's: the parts read last.
    struct Cached {
        size_t part;
        QStringList lines;
    };
    std::vector<Cached> cache_;
};

// The columns `line` takes, tabs set every 8 columns.
int LineColumns(const QString& line);
// `line` with each tab replaced by the blanks up to the next of those columns.
QString ExpandTabs(const QString& line);

// Replaces the file at `path` (a full path) with the report's rich text: a rich-text report file's
// own bytes copied from its open file (a durable file: synced, renamed into place), else written a
// part at a time (ReplaceWholeFileWith). A report that cannot be read again gives that failure, a failed write the
// file layer's saying what was `doing`; the file at `path` is then left as it was.
// `step` (WriteRtf's) may stop it between parts, with the same result.
[[nodiscard]] Status ReplaceWithRtf(const TPagedReport& report, const std::string& path, const std::string& doing,
                                    const TPagedReport::PartStep& step = {});

} // namespace korv::reports
