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
// The file is opened with the report's cancel flag (set by its Cancel button, from any thread).
// While it is set, every routine but OpenReportFile, CloseReportFile and WriteReportPageBreak
// writes nothing, so a cancelled report still closes into a well-formed file. A write that fails
// stops all further writing to the file; the first failure is kept and comes back from
// CloseReportFile.
//
// Writes are gathered in memory and handed to the file 64 KB at a time and at the close: a report of
// millions of lines is not a system call per line. Nobody reads the file before it is closed.
#pragma once

#include "platform/SharedFile.h"
#include "store/base/DateTime.h"
#include "store/config/Session.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

// The report file being written. Move-only; a file left open is closed (without the closing
// brace) when the object goes.
class TReportFile {
public:
    TReportFile() = default;
    TReportFile(const TReportFile&) = delete;
    TReportFile& operator=(const TReportFile&) = delete;
    // What is gathered is written before the file is closed.
    ~TReportFile();

    bool IsOpen() const { return handle_.valid(); }
    // 0, or the result number of the first write that failed.
    int ioResult() const { return ioResult_; }
    // True while the report's cancel flag is set.
    bool cancelled() const { return cancelled_ && cancelled_->load(); }

private:
    friend int OpenReportFileAt(TReportFile&, const std::string&, const std::atomic<bool>&);
    friend int CloseReportFile(TReportFile&);
    friend void WriteReportRaw(TReportFile&, std::string_view);
    void Flush();
    platform::FileHandle handle_;
    std::string pending_;
    int64_t position_ = 0;
    int ioResult_ = 0;
    const std::atomic<bool>* cancelled_ = nullptr;
};

// The escaped form of station bytes, as the report file holds them.
std::string EscapeRtfText(std::string_view bytes);

// "\KORV\<the session's operator number>IOREP.RTF" as a data-folder name.
std::string ReportFileName(const Session& session);

// Creates (rewrites) the session operator's report file and writes "{\rtf1" and a line end.
// `path` receives the full path; `cancelled` is the report's cancel flag. Returns the result (0 or
// a result number). REQUIRES: `cancelled` outlives the file.
int OpenReportFile(TReportFile& f, std::string& path, const Session& session, const std::atomic<bool>& cancelled);
// The same for an explicit full path (the report viewer's tests, other report files).
int OpenReportFileAt(TReportFile& f, const std::string& path, const std::atomic<bool>& cancelled);

// Writes "}", closes. Returns the first write error, else the close result (103 for a file that
// never opened).
int CloseReportFile(TReportFile& f);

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
