#include "reports/viewer/RtfReport.h"

#include "platform/FileError.h"
#include "platform/SharedFile.h"
#include "reports/viewer/RtfScanner.h"
#include "store/base/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korv::reports {

namespace {

QString Decode(std::string_view bytes, int codePage) {
    std::string utf8;
    DecodeToUtf8(bytes, codePage, &utf8);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The document of the whole rich text: the scanner's tokens, as the group rules read them.
class RtfReader {
public:
    RtfReader(std::string_view in, int codePage) : in_(in), codePage_(codePage) {}

    TReportDocument Run() {
        TRtfScanner scanner(in_);
        TRtfRules rules;
        TRtfToken token;
        bool ended = false;
        while (!ended && scanner.Next(&token)) {
            const TRtfRules::Effect e = rules.Apply(token);
            switch (e.kind) {
            case TRtfRules::Effect::Kind::None:
                break;
            case TRtfRules::Effect::Kind::Bytes:
                run_.append(e.bytes);
                break;
            case TRtfRules::Effect::Kind::Byte:
                run_.push_back(e.byte);
                break;
            case TRtfRules::Effect::Kind::Unit:
                Flush();
                cur_.text.append(QChar(e.unit));
                break;
            case TRtfRules::Effect::Kind::LineEnd:
                Flush();
                cur_.lineEnds.push_back(cur_.text.size());
                break;
            case TRtfRules::Effect::Kind::Paragraph:
                Flush();
                cur_.closed = true;
                doc_.paragraphs.push_back(std::move(cur_));
                cur_ = TReportParagraph{};
                break;
            case TRtfRules::Effect::Kind::End:
                // The document ends with its outer group.
                ended = true;
                break;
            }
        }
        Flush();
        doc_.paragraphs.push_back(std::move(cur_));
        return std::move(doc_);
    }

private:
    void Flush() {
        if (run_.empty())
            return;
        cur_.text += Decode(run_, codePage_);
        run_.clear();
    }

    std::string_view in_;
    int codePage_;
    std::string run_;
    TReportParagraph cur_;
    TReportDocument doc_;
};

} // namespace

TReportDocument ReadPlainReport(std::string_view bytes, int codePage) {
    TReportDocument doc;
    TReportParagraph cur;
    cur.lineEnds.push_back(0);
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        cur.text = Decode(bytes.substr(start, i - start), codePage);
        cur.closed = true;
        doc.paragraphs.push_back(std::move(cur));
        cur = TReportParagraph{};
        cur.lineEnds.push_back(0);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    cur.text = Decode(bytes.substr(start), codePage);
    doc.paragraphs.push_back(std::move(cur));
    return doc;
}

class RtfWriter {
public:
    explicit RtfWriter(int codePage) : codePage_(codePage) {}

    std::string Run(const TReportDocument& doc) {
        std::string out = Begin();
        out += Paragraphs(doc);
        out += End();
        return out;
    }

    std::string Begin() {
        out_ = "{";
        Control("\\rtf1");
        return std::move(out_);
    }

    std::string Paragraphs(const TReportDocument& doc) {
        out_.clear();
        for (const TReportParagraph& p : doc.paragraphs) {
            qsizetype from = 0;
            for (qsizetype end : p.lineEnds) {
                end = std::clamp(end, from, p.text.size());
                Text(QStringView(p.text).mid(from, end - from));
                Raw("\r\n");
                from = end;
            }
            Text(QStringView(p.text).mid(from));
            if (p.closed)
                Control("\\par");
        }
        return std::move(out_);
    }

    std::string End() {
        out_.clear();
        Raw("}");
        return std::move(out_);
    }

private:
    // A control word; what follows it may need a blank to end it.
    void Control(std::string_view word) {
        Raw(word);
        delimit_ = true;
    }

    void Raw(std::string_view bytes) {
        if (bytes.empty())
            return;
        const char c = bytes.front();
        // A letter, digit, blank or minus would run on into the word (a blank would be taken as its end).
        if (delimit_ && (IsRtfLetter(c) || IsRtfDigit(c) || c == ' ' || c == '-'))
            out_ += ' ';
        delimit_ = false;
        out_ += bytes;
    }

    void Bytes(std::string_view bytes) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (c == '\\' || c == '{' || c == '}') {
                const char escaped[2] = {'\\', c};
                Raw(std::string_view(escaped, 2));
            } else if (c == '\v') {
                Control("\\line");
            } else if (b > 127) {
                const char escaped[4] = {'\\', '\'', kHex[b >> 4], kHex[b & 0x0F]};
                Raw(std::string_view(escaped, 4));
            } else {
                Raw(std::string_view(&c, 1));
            }
        }
    }

    void Text(QStringView text) {
        if (text.isEmpty())
            return;
        std::string bytes;
        const QByteArray utf8 = text.toUtf8();
        if (EncodeUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), codePage_, &bytes)) {
            Bytes(bytes);
            return;
        }
        // Some character is missing from the code page: each is looked at on its own.
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QStringView one = text.mid(i, n);
            const QByteArray u8 = one.toUtf8();
            bytes.clear();
            if (EncodeUtf8(std::string_view(u8.constData(), static_cast<size_t>(u8.size())), codePage_, &bytes)) {
                Bytes(bytes);
            } else {
                for (const QChar unit : one) {
                    const int value = unit.unicode() > 0x7FFF ? unit.unicode() - 65536 : unit.unicode();
                    Control("\\u" + std::to_string(value));
                    Raw("?");
                }
            }
            i += n;
        }
    }

    int codePage_;
    std::string out_;
    bool delimit_ = false;
};

TRtfReportWriter::TRtfReportWriter(int codePage) : writer_(std::make_unique<RtfWriter>(codePage)) {}
TRtfReportWriter::~TRtfReportWriter() = default;

std::string TRtfReportWriter::Begin() {
    return writer_->Begin();
}

std::string TRtfReportWriter::Paragraphs(const TReportDocument& part) {
    return writer_->Paragraphs(part);
}

std::string TRtfReportWriter::End() {
    return writer_->End();
}

TReportDocument ReadRtfReport(std::string_view bytes, int codePage) {
    if (bytes.substr(0, 5) != "{\\rtf")
        return ReadPlainReport(bytes, codePage);
    return RtfReader(bytes, codePage).Run();
}

Status LoadReportFile(const std::string& path, int codePage, TReportDocument* doc, size_t maxBytes) {
    const platform::FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid())
        return platform::ErrnoStatus(errno, path, "cannot open the report");
    const int fd = file.fd();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return platform::ErrnoStatus(errno, path, "cannot read the report");
    if (!S_ISREG(st.st_mode))
        return Status::InvalidArgument(path + ": not a report file");
    const auto tooLarge = [&] {
        return Status::Refused(path + ": the report is too large to show (more than " + std::to_string(maxBytes >> 20) +
                               " MB)");
    };
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        return tooLarge();
    // The file may grow while it is read: never more than the bound (and one byte to tell) is taken.
    std::string bytes(std::min(static_cast<size_t>(st.st_size), maxBytes) + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes)
                return tooLarge();
            bytes.resize(std::min(maxBytes + 1, got * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return platform::ErrnoStatus(errno, path, "cannot read the report");
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    *doc = ReadRtfReport(bytes, codePage);
    return Status::OK();
}

std::string WriteRtfReport(const TReportDocument& doc, int codePage) {
    return RtfWriter(codePage).Run(doc);
}

QStringList ReportLines(const TReportDocument& doc) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(doc.paragraphs.size()));
    for (const TReportParagraph& p : doc.paragraphs) {
        if (!p.text.contains(u'\v')) {
            lines.append(p.text);
            continue;
        }
        lines.append(p.text.split(u'\v'));
    }
    return lines;
}

} // namespace korv::reports
