// The report file: every printed list of the main program is first written as a small rich-text
// file that the report viewer loads, shows, prints or mails. One file per operator in the data
// folder, "<operator number>IOREP.RTF", rewritten by every report of that operator.
//
// Content, byte for byte:
//   "{\rtf1" CR LF
//   body: texts; a paragraph is its text, "\par", CR LF; a plain line is its text and CR LF
//   page mark: CR LF, then the text "\\page" (an escaped backslash and "page": the viewer shows
//              a line holding \page and starts a new page there when it prints)
//   "}" (no line end)
// No font or colour table and no formatting control word is ever written.
//
// Every text written through these routines is escaped: "\" becomes "\\", "{" "\{", "}" "\}" and
// a byte above 127 "\'hh" (two lower-case hex digits of the station code-page byte), so no text can
// end the document or slip a control word into it. The page mark is written as it stands.
//
// A report is written whole by WriteReportFile: a new file beside the old one, renamed into place
// once the report ends (ReplaceWholeFileWith). A viewer that holds the previous report keeps reading
// it, whatever is written to the name later, and a report that fails leaves the previous one as it was.
//
// The file is written with the report's cancel flag (set by its Cancel button, from any thread).
// While it is set, every routine but WriteReportPageBreak writes nothing, so a cancelled report still
// ends in a well-formed file. A write that fails stops all further writing to the file; the first
// failure is kept and comes back from WriteReportFile.
//
// Writes are gathered in memory and handed to the file 64 KB at a time and at the end: a report of
// millions of lines is not a system call per line.
#pragma once

#include "store/base/DateTime.h"
#include "store/base/WholeFile.h"
#include "store/config/Session.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

// The report file being written, handed to the body of WriteReportFile.
class TReportFile {
public:
    TReportFile(const TReportFile&) = delete;
    TReportFile& operator=(const TReportFile&) = delete;

    // 0, or the result number of the first write that failed.
    int ioResult() const { return ioResult_; }
    // True while the report's cancel flag is set.
    bool cancelled() const { return cancelled_.load(); }

private:
    TReportFile(const WholeFileWrite& write, const std::atomic<bool>& cancelled)
        : write_(write), cancelled_(cancelled) {}
    friend int WriteReportFileAt(const std::string&, const std::atomic<bool>&, const std::function<void(TReportFile&)>&,
                                 bool);
    friend void WriteReportRaw(TReportFile&, std::string_view);
    void Flush();

    const WholeFileWrite& write_;
    std::string pending_;
    int ioResult_ = 0;
    const std::atomic<bool>& cancelled_;
};

// Writes a report: the body's report between the document's opening and closing marks.
using ReportBody = std::function<void(TReportFile& f)>;

// The escaped form of station bytes, as the report file holds them.
std::string EscapeRtfText(std::string_view bytes);

// "\KORV\<the session's operator number>IOREP.RTF" as a data-folder name.
std::string ReportFileName(const Session& session);

// What WriteReportFileAt answers for a cancelled report it was asked to drop.
inline constexpr int kReportDropped = -1;

// Replaces the report file at `path` (a full path) with "{\rtf1" and a line end, what `body` writes,
// and "}". `cancelled` is the report's cancel flag. Returns 0, or the result number of the first
// failure; the file at `path` is then left as it was (and `body` may not have run). A report
// cancelled while written is kept as far as it went, unless `dropCancelled`: then the old file
// stands and the answer is kReportDropped.
int WriteReportFileAt(const std::string& path, const std::atomic<bool>& cancelled, const ReportBody& body,
                      bool dropCancelled = false);
// The same for the session operator's report file; *path receives its full path.
int WriteReportFile(const Session& session, const std::atomic<bool>& cancelled, const ReportBody& body,
                    std::string* path);

// The text, no line end.
void WriteReportText(TReportFile& f, std::string_view text);
// The text, "\par" and a line end; counts `linesLeft` down by one while it is above 0.
void WriteReportParagraph(TReportFile& f, std::string_view text, int& linesLeft);
// The text and a line end, no paragraph mark.
void WriteReportLine(TReportFile& f, std::string_view text);
// `c` written `count` times (nothing for a count below 1), stopping early when the report is cancelled.
void WriteReportChars(TReportFile& f, char c, int count);
// A line end, then "\\page"; written even while the report is cancelled.
void WriteReportPageBreak(TReportFile& f);
// `count` empty paragraphs when the count is 1..127, else nothing; `linesLeft` is not touched.
void WriteReportBlankLines(TReportFile& f, int& linesLeft, int count);
// hh:mm; style 's' adds ":ss", style 'c' ":ss.ff"; nothing for a time that is not valid.
void WriteReportTime(TReportFile& f, const TTimeRec& time, int style);
// FormatDate of the date in that style, no line end.
void WriteReportDate(TReportFile& f, const TDateRec& date, int style);

// Writes bytes as they stand (the document's own marks). Skipped after a failed write.
void WriteReportRaw(TReportFile& f, std::string_view bytes);

} // namespace korv
