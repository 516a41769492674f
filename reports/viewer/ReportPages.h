// A report file as the viewer shows, prints, saves and mails it, without holding its text: the file
// is indexed once in parts that end at paragraph marks, and a part is read again and decoded only
// when its lines are wanted. A year's history report of several hundred megabytes opens in a few
// seconds and costs a few megabytes of memory; a small report reads the same way.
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

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korv::reports {

// A report larger than this is refused before anything is read.
inline constexpr uint64_t kMaxPagedReportBytes = uint64_t{4} << 30;
// About how many bytes a part holds (it ends at the first paragraph mark after this).
inline constexpr uint64_t kReportPartBytes = 512 * 1024;

class TPagedReport {
public:
    // Indexes the report file at `path` (a full path): a regular file of at most `maxBytes`, read in
    // blocks. The report keeps the file open and reads it again whenever lines are wanted, so it
    // shows, prints and writes back the file it was given, whatever is written to that name later
    // (report files are replaced whole, by rename, never in place). An error names the file.
    // `partBytes`: about how large a part is.
    [[nodiscard]] static Status Open(const std::string& path, int codePage, std::shared_ptr<TPagedReport>* out,
                                     uint64_t maxBytes = kMaxPagedReportBytes, uint64_t partBytes = kReportPartBytes);
    // A report held in memory (what a viewer shows before its first report).
    static std::shared_ptr<TPagedReport> FromDocument(TReportDocument doc, int codePage);

    // The lines the viewer shows (ReportLines of the whole document), and the widest in columns
    // (tabs set every 8 columns).
    int64_t lineCount() const { return lineCount_; }
    int columns() const { return columns_; }
    uint64_t bytes() const { return bytes_; }

    // Lines [first, first + count) (cut at the end). The parts they lie in are read again; the last
    // few read are kept.
    [[nodiscard]] Status Lines(int64_t first, int64_t count, QStringList* out);

    // Every paragraph in order, a part at a time: for writing the report back and printing it.
    [[nodiscard]] Status ForEachPart(const std::function<Status(const TReportDocument& part)>& visit) const;

    // Told before each part is written: the parts done and their count; a failure stops the writing.
    using PartStep = std::function<Status(int64_t done, int64_t total)>;

    // The whole report as rich text (WriteRtfReport of the whole document), given in pieces.
    [[nodiscard]] Status WriteRtf(const std::function<Status(std::string_view piece)>& sink,
                                  const PartStep& step = {}) const;

    // Every line in order; `last` for the document's last line.
    [[nodiscard]] Status ForEachLine(const std::function<Status(const QString& line, bool last)>& visit) const;

    struct Part {
        uint64_t begin = 0, end = 0;
        // The \uc in force where the part begins (rich text only).
        int uc = 1;
        int64_t firstLine = 0;
    };

private:
    TPagedReport() = default;
    [[nodiscard]] Status ReadPart(size_t index, TReportDocument* doc) const;
    [[nodiscard]] Status PartLines(size_t index, const QStringList** lines);

    std::string path_;
    int codePage_ = 1252;
    platform::FileHandle file_;
    bool rtf_ = false;
    uint64_t bytes_ = 0;
    std::vector<Part> parts_;
    int64_t lineCount_ = 0;
    int columns_ = 0;
    // Set for a report held in memory: one part, no file.
    std::unique_ptr<TReportDocument> held_;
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

// Replaces the file at `path` (a full path) with the report's rich text, written a part at a time
// (ReplaceWholeFileWith). A report that cannot be read again gives that failure, a failed write the
// file layer's saying what was `doing`; the file at `path` is then left as it was.
// `step` (WriteRtf's) may stop it between parts, with the same result.
[[nodiscard]] Status ReplaceWithRtf(const TPagedReport& report, const std::string& path, const std::string& doing,
                                    const TPagedReport::PartStep& step = {});

} // namespace korv::reports
