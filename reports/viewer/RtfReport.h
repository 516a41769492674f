// The report file as the report viewer reads, shows and saves it: the small rich text that the
// report-file writer makes (store/events/ReportFile.h), read into paragraphs of Unicode text, and
// written back in the same form.
//
// What is read: the outer group "{\rtf1 ... }"; text bytes of the given code page; the control
// symbols "\\", "\{", "\}", "\'hh" (one code-page byte; two in a row may make one double-byte
// character), "\~" (no-break space) and "\" before a line end (a paragraph mark); the control words
// \par (ends a paragraph), \line (a line break inside it), \tab, \uN (the UTF-16 unit N, negative N
// counted from 65536) with the \ucN characters after it skipped, \ucN itself (kept per group).
// Groups that begin with "\*", and the groups of the document's tables and descriptions (fonts,
// colours, styles, information, pictures, objects, headers and footers, footnotes), are skipped
// whole; every other control word is passed over; text after the outer group ends is ignored. A
// file that does not begin with "{\rtf" is plain text: one paragraph a line.
//
// A line end in the file (CR LF, CR or LF) is no text, but where it stood is kept, so that writing
// the document back gives the report writer's file byte for byte.
#pragma once

#include "platform/Status.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv::reports {

// A report larger than this is refused, never read whole.
inline constexpr size_t kMaxReportBytes = size_t{64} << 20;

struct TReportParagraph {
    // '\t' for a tab, '\v' for a line break inside the paragraph (\line).
    QString text;
    // Offsets in `text` where the file had a line end, in order; several may share one offset.
    std::vector<qsizetype> lineEnds;
    // Ended by a paragraph mark (the last paragraph of a file usually is not).
    bool closed = false;

    bool operator==(const TReportParagraph&) const = default;
};

struct TReportDocument {
    // Never empty once read: a document holds at least one (possibly empty) paragraph.
    std::vector<TReportParagraph> paragraphs;

    bool operator==(const TReportDocument&) const = default;
};

// Reads `bytes` (rich text, or plain text when they do not begin with "{\rtf") whose text bytes are
// in `codePage`.
TReportDocument ReadRtfReport(std::string_view bytes, int codePage);

// Reads `bytes` as plain text whatever they begin with: one paragraph a line.
TReportDocument ReadPlainReport(std::string_view bytes, int codePage);

// Reads the file at `path` (a full path). Refused, with nothing read, when the file is larger than
// `maxBytes`; NotFound / IOError when it cannot be read.
[[nodiscard]] Status LoadReportFile(const std::string& path, int codePage, TReportDocument* doc,
                                    size_t maxBytes = kMaxReportBytes);

// The document as rich text: "{\rtf1", each paragraph's text with its line ends (CR LF) where they
// stood and "\par" when it is closed, then "}". Text is escaped as the report writer escapes it
// ("\\", "\{", "\}", "\'hh" for a code-page byte above 127, in lower case); a character the code
// page lacks becomes "\uN?"; a tab stays a tab byte and a line break inside a paragraph is "\line".
std::string WriteRtfReport(const TReportDocument& doc, int codePage);

class RtfWriter;

// WriteRtfReport a part at a time, for a report too large to hold: Begin, then the paragraphs of
// each part in order, then End give together what WriteRtfReport gives for the whole.
class TRtfReportWriter {
public:
    explicit TRtfReportWriter(int codePage);
    ~TRtfReportWriter();
    TRtfReportWriter(const TRtfReportWriter&) = delete;
    TRtfReportWriter& operator=(const TRtfReportWriter&) = delete;

    std::string Begin();
    std::string Paragraphs(const TReportDocument& part);
    std::string End();

private:
    std::unique_ptr<RtfWriter> writer_;
};

// The lines the viewer shows, one per paragraph, a paragraph with line breaks giving several.
QStringList ReportLines(const TReportDocument& doc);

} // namespace korv::reports
