#include "store/events/ReportFile.h"

#include "platform/Paths.h"
#include "store/base/FileAccess.h"

#include <string>

namespace korv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kFlushSize = 64 * 1024;

} // namespace

TReportFile::~TReportFile() {
    Flush();
}

void TReportFile::Flush() {
    if (!handle_.valid() || ioResult_ != 0 || pending_.empty()) {
        pending_.clear();
        return;
    }
    int r = platform::WriteAt(handle_.fd(), position_, pending_.data(), pending_.size());
    if (r != 0)
        ioResult_ = r;
    else
        position_ += static_cast<int64_t>(pending_.size());
    pending_.clear();
}

std::string EscapeRtfText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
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

int OpenReportFileAt(TReportFile& f, const std::string& path, const std::atomic<bool>& cancelled) {
    f.pending_.clear();
    f.handle_.Close();
    f.cancelled_ = &cancelled;
    f.position_ = 0;
    f.ioResult_ = 0;
    // Each operator has a file of his own, so no other station writes it: no lock is taken.
    int r = platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyNone, true /*create*/,
                                    &f.handle_);
    if (r == 0)
        r = platform::Truncate(f.handle_.fd(), 0);
    if (r != 0) {
        f.handle_.Close();
    } else {
        WriteReportRaw(f, "{\\rtf1");
        WriteReportRaw(f, kLineEnd);
        f.Flush();
        r = f.ioResult_;
    }
    return r;
}

int OpenReportFile(TReportFile& f, std::string& path, const Session& session, const std::atomic<bool>& cancelled) {
    path = platform::DataPath(ReportFileName(session));
    return OpenReportFileAt(f, path, cancelled);
}

int CloseReportFile(TReportFile& f) {
    if (!f.IsOpen()) {
        // Closing a file that never opened is the "file not open" error of a text file.
        return f.ioResult_ != 0 ? f.ioResult_ : 103;
    }
    WriteReportRaw(f, "}");
    f.Flush();
    int closeResult = f.handle_.Close();
    int r = f.ioResult_ != 0 ? f.ioResult_ : closeResult;
    return r;
}

void WriteReportRaw(TReportFile& f, std::string_view bytes) {
    if (!f.IsOpen() || f.ioResult_ != 0 || bytes.empty())
        return;
    f.pending_.append(bytes);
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
