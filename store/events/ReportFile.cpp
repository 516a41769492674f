/*
 * Builds an operator's report in memory and streams it into a replacement file. WriteReportFile
 * picks the path and WriteReportFileAt writes the opening mark, runs the caller's body, then adds
 * the closing brace. The body calls the WriteReport routines, which escape their text where it
 * needs it and pass it to WriteReportRaw. That gathers bytes in pending_ until Flush hands them
 * on. All of them share ioResult_, and once it is nonzero nothing more is gathered.
 */
#include "store/events/ReportFile.h"

#include "platform/Paths.h"
#include "store/base/FileAccess.h"
#include "store/base/WholeFile.h"

#include <string>

namespace korv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kFlushSize = 64 * 1024;

} // namespace

// Drops the gathered bytes even when the write fails, so the buffer does not grow after an error.
void TReportFile::Flush() {
    if (ioResult_ == 0 && !pending_.empty())
        ioResult_ = write_(pending_);
    pending_.clear();
}

std::string EscapeRtfText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Where plain char is signed, a high byte would be negative and miss the test above 127.
        // Byte 0xE9 gives digits 14 and 9, so it is written as \'e9.
        auto b = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '{' || ch == '}') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (b > 127) {
            out += "\\'";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string ReportFileName(const Session& session) {
    return "\\KORV\\" + std::to_string(session.op.Number) + "IOREP.RTF";
}

int WriteReportFileAt(const std::string& path, const std::atomic<bool>& cancelled, const ReportBody& body,
                      bool dropCancelled) {
    // Each operator has a file of his own and a report replaces it whole: no lock is taken.
    return ReplaceWholeFileWith(path, [&](const WholeFileWrite& write) {
        TReportFile f(write, cancelled);
        WriteReportRaw(f, "{\\rtf1");
        WriteReportRaw(f, kLineEnd);
        body(f);
        // Tested once, after the body returns: a cancel that comes later no longer drops the
        // report.
        if (dropCancelled && cancelled.load())
            return kReportDropped;
        WriteReportRaw(f, "}");
        // Hands over the remainder, which for a report under 64 KB is all of it. The result is
        // read afterwards because this write can be the one that fails.
        f.Flush();
        return f.ioResult_;
    });
}

int WriteReportFile(const Session& session, const std::atomic<bool>& cancelled, const ReportBody& body,
                    std::string* path) {
    *path = platform::DataPath(ReportFileName(session));
    return WriteReportFileAt(*path, cancelled, body);
}

void WriteReportRaw(TReportFile& f, std::string_view bytes) {
    if (f.ioResult_ != 0 || bytes.empty())
        return;
    f.pending_.append(bytes);
    // The bytes are appended before the size is tested, so a chunk can exceed 65536 bytes: 65000
    // pending plus 1000 new go out as 66000.
    if (f.pending_.size() >= kFlushSize)
        f.Flush();
}

void WriteReportText(TReportFile& f, std::string_view text) {
    if (f.cancelled())
        return;
    WriteReportRaw(f, EscapeRtfText(text));
}

void WriteReportParagraph(TReportFile& f, std::string_view text, int& linesLeft) {
    if (f.cancelled())
        return;
    // After a failed write the text is skipped but linesLeft still goes down; on cancel it stays
    // as it is.
    WriteReportRaw(f, EscapeRtfText(text) + "\\par" + std::string(kLineEnd));
    if (linesLeft > 0)
        --linesLeft;
}

void WriteReportLine(TReportFile& f, std::string_view text) {
    if (f.cancelled())
        return;
    WriteReportRaw(f, EscapeRtfText(text) + std::string(kLineEnd));
}

void WriteReportChars(TReportFile& f, char c, int count) {
    const std::string one = EscapeRtfText(std::string_view(&c, 1));
    for (int i = 0; i < count; ++i) {
        if (f.cancelled())
            return;
        WriteReportRaw(f, one);
    }
}

void WriteReportPageBreak(TReportFile& f) {
    WriteReportRaw(f, kLineEnd);
    WriteReportRaw(f, "\\\\page");
}

// The cancel flag is tested once, so the blank lines are added together or not at all.
void WriteReportBlankLines(TReportFile& f, int& /*linesLeft*/, int count) {
    if (f.cancelled() || count < 1 || count > 127)
        return;
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "\\par\r\n";
    WriteReportRaw(f, lines);
}

void WriteReportTime(TReportFile& f, const TTimeRec& time, int style) {
    if (f.cancelled())
        return;
    WriteReportRaw(f, FormatTime(time, style, 255));
}

void WriteReportDate(TReportFile& f, const TDateRec& date, int style) {
    if (f.cancelled())
        return;
    WriteReportRaw(f, EscapeRtfText(FormatDate(date, style)));
}

} // namespace korv
