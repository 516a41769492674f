/*
 * Turns report bytes into paragraphs of text, and paragraphs back into RTF. LoadReportFile reads a
 * file within a size bound and hands it to ReadRtfReport, which chooses between RtfReader and
 * ReadPlainReport by the first bytes. Both readers note, beside the text, the offsets where the
 * source broke its lines; RtfWriter breaks its output at those offsets, so they are layout and not
 * content. TRtfReportWriter gives the same output in pieces, called in the order Begin, Paragraphs
 * as often as needed, End.
 */
#include "reports/viewer/RtfReport.h"

#include "platform/FileError.h"
#include "store/base/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace korv::reports {

namespace {

// Plain ASCII ranges, so neither the locale nor a byte above 127 can change what ends a control
// word.
bool IsRtfLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsRtfDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Groups whose content is no text of the report.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 30> kWords = {"fonttbl",
                                                                "colortbl",
                                                                "stylesheet",
                                                                "info",
                                                                "pict",
                                                                "object",
                                                                "header",
                                                                "headerl",
                                                                "headerr",
                                                                "headerf",
                                                                "footer",
                                                                "footerl",
                                                                "footerr",
                                                                "footerf",
                                                                "footnote",
                                                                "listtable",
                                                                "listoverridetable",
                                                                "revtbl",
                                                                "rsidtbl",
                                                                "generator",
                                                                "xmlnstbl",
                                                                "themedata",
                                                                "colorschememapping",
                                                                "datastore",
                                                                "latentstyles",
                                                                "fldinst",
                                                                "filetbl",
                                                                "nonshppict",
                                                                "bkmkstart",
                                                                "bkmkend"};
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

QString Decode(std::string_view bytes, int codePage) {
    std::string utf8;
    DecodeToUtf8(bytes, codePage, &utf8);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Walks the bytes once. Text bytes gather in `run_`, anything else that adds text or ends a line
// flushes them first, and `groups_` holds the settings that a closing brace must restore.
class RtfReader {
public:
    RtfReader(std::string_view in, int codePage) : in_(in), codePage_(codePage) {}

    TReportDocument Run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                skipChars_ = 0;
                // A group inherits its parent's \uc and skipping.
                groups_.push_back(groups_.empty() ? Group{} : groups_.back());
                groupStart_ = true;
                continue;
            }
            if (c == '}') {
                ++pos_;
                skipChars_ = 0;
                groupStart_ = false;
                if (!groups_.empty())
                    groups_.pop_back();
                if (groups_.empty())
                    break; // the document ends with its outer group
                continue;
            }
            // A bare line end is no text in RTF. Only its place is kept, and it uses up neither
            // `groupStart_` nor `skipChars_`.
            if (c == '\r' || c == '\n') {
                SkipLineEnd();
                if (!Skipping())
                    LineEnd();
                continue;
            }
            // Only the first item after '{' can make the group a skipped destination, so the flag
            // is taken and cleared before that item is handled.
            const bool atGroupStart = groupStart_;
            groupStart_ = false;
            if (c == '\\') {
                ++pos_;
                Control(atGroupStart);
                continue;
            }
            ++pos_;
            Byte(c);
        }
        // What follows the last paragraph mark becomes an open paragraph, even when empty, so the
        // result holds at least one.
        Flush();
        doc_.paragraphs.push_back(std::move(cur_));
        return std::move(doc_);
    }

private:
    struct Group {
        int uc = 1;
        bool skip = false;
    };

    bool Skipping() const { return !groups_.empty() && groups_.back().skip; }

    // CR LF counts as one line end.
    void SkipLineEnd() {
        const char c = in_[pos_++];
        if (c == '\r' && pos_ < in_.size() && in_[pos_] == '\n')
            ++pos_;
    }

    // True when the character just met is one of those that follow \uN in place of it.
    bool PassedOver() {
        if (skipChars_ == 0)
            return false;
        --skipChars_;
        return true;
    }

    void Byte(char c) {
        // The order matters: PassedOver counts down when called, so it is asked once for a
        // character and not at all inside a skipped group.
        if (Skipping() || PassedOver())
            return;
        run_.push_back(c);
    }

    void Unit(char16_t u) {
        // Bytes still waiting come before this character, so they must be decoded into the text
        // first. The two halves of a surrogate pair arrive as two calls and join in the string.
        Flush();
        cur_.text.append(QChar(u));
    }

    // Decodes the run as a whole: in a code page with two-byte characters, one may be spread over
    // two \'hh escapes, and its bytes mean nothing apart.
    void Flush() {
        if (run_.empty())
            return;
        cur_.text += Decode(run_, codePage_);
        run_.clear();
    }

    void LineEnd() {
        // The offset counts decoded characters, so the waiting bytes must be in the text before
        // its size is taken.
        Flush();
        cur_.lineEnds.push_back(cur_.text.size());
    }

    void Paragraph() {
        Flush();
        cur_.closed = true;
        doc_.paragraphs.push_back(std::move(cur_));
        // Sets `closed` and the line ends back, which moving the old paragraph out is not bound to
        // do.
        cur_ = TReportParagraph{};
    }

    // Entered with `pos_` just behind the backslash; one that ends the input is dropped.
    void Control(bool atGroupStart) {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (IsRtfLetter(c)) {
            Word(atGroupStart);
            return;
        }
        if (c == '\r' || c == '\n') {
            // A backslash before a line end is a paragraph mark.
            SkipLineEnd();
            if (!Skipping() && !PassedOver())
                Paragraph();
            return;
        }
        ++pos_;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Byte(c);
            return;
        case '\'': {
            // \'e9 gives 14 * 16 + 9 = 233. Without two hex digits nothing more is consumed, and
            // what follows is read as ordinary input.
            const int hi = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
            const int lo = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
            if (hi < 0 || lo < 0)
                return;
            pos_ += 2;
            Byte(static_cast<char>(hi * 16 + lo));
            return;
        }
        case '*':
            // The mark says that a reader may ignore a destination it does not know; here the
            // whole group is skipped, whichever word follows.
            if (atGroupStart && !groups_.empty())
                groups_.back().skip = true;
            return;
        case '~':
            if (!Skipping() && !PassedOver())
                Unit(0x00A0);
            return;
        case '_':
            if (!Skipping() && !PassedOver())
                Unit(0x2011);
            return;
        default:
            // "\-" (optional hyphen) and symbols of no meaning here.
            if (!Skipping())
                PassedOver();
            return;
        }
    }

    void Word(bool atGroupStart) {
        const size_t start = pos_;
        while (pos_ < in_.size() && IsRtfLetter(in_[pos_]) && pos_ - start < 32)
            ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool negative = false;
        // A minus is a sign only before a digit; otherwise it stays in the input as text.
        if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsRtfDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        bool hasParam = false;
        long param = 0;
        for (int digits = 0; pos_ < in_.size() && IsRtfDigit(in_[pos_]); ++pos_, ++digits)
            if (digits < 10) {
                param = param * 10 + (in_[pos_] - '0');
                hasParam = true;
            }
        if (negative)
            param = -param;
        // Just one blank is taken; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_; // the delimiter belongs to the word

        if (Skipping())
            return;
        // `atGroupStart` is true only straight after a '{' pushed a group, so `back()` is there to
        // be set.
        if (atGroupStart && IsSkippedDestination(word)) {
            groups_.back().skip = true;
            return;
        }
        if (PassedOver())
            return;
        if (word == "par") {
            Paragraph();
        } else if (word == "line") {
            // The text keeps this break as a vertical tab inside the paragraph; ReportLines splits
            // on it and RtfWriter turns it back into \line.
            Unit(u'\v');
        } else if (word == "tab") {
            Unit(u'\t');
        } else if (word == "u" && hasParam) {
            // RTF writes the number as signed 16 bits: -10179 + 65536 = 55357, the first half of a
            // surrogate pair.
            if (param < 0)
                param += 65536;
            if (param >= 0 && param <= 0xFFFF)
                Unit(static_cast<char16_t>(param));
            skipChars_ = groups_.empty() ? 1 : groups_.back().uc;
        } else if (word == "uc" && hasParam && !groups_.empty()) {
            groups_.back().uc = static_cast<int>(std::clamp(param, 0L, 16L));
        }
    }

    // Only a view: the bytes must outlive the reader.
    std::string_view in_;
    int codePage_;
    size_t pos_ = 0;
    std::vector<Group> groups_;
    bool groupStart_ = false;
    int skipChars_ = 0;
    std::string run_;
    TReportParagraph cur_;
    TReportDocument doc_;
};

} // namespace

TReportDocument ReadPlainReport(std::string_view bytes, int codePage) {
    TReportDocument doc;
    TReportParagraph cur;
    // An offset of 0 makes the writer break before the text, so each line of a plain file begins a
    // source line of the RTF: "ab" and "cd" become {\rtf1, ab\par and cd} on three lines.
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
    // The rest after the last line end stays open. Empty input, or input that ends in a line end,
    // gives an empty last paragraph.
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
        // `out_` was moved from by the call before, so it starts afresh, but `delimit_` carries
        // over: after Begin's \rtf1, a text "Total" still needs its blank.
        out_.clear();
        for (const TReportParagraph& p : doc.paragraphs) {
            qsizetype from = 0;
            for (qsizetype end : p.lineEnds) {
                // Keeps the offsets rising and within the text, whatever the document holds;
                // `from` never passes the size, so the bounds stay in order.
                end = std::clamp(end, from, p.text.size());
                Text(QStringView(p.text).mid(from, end - from));
                Raw("\r\n");
                from = end;
            }
            Text(QStringView(p.text).mid(from));
            // An open paragraph gets no mark; with one, reading the output back would yield an
            // extra empty paragraph.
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
        // Keeps a pending delimiter for the next real bytes, and `front()` needs at least one.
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
            // Unsigned, because a negative char would make the index into `kHex` negative.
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
            // A surrogate pair is tried as one character, since half of it has no valid UTF-8
            // form.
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
// Defined here because the unique_ptr can delete an RtfWriter only where its class is complete.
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
    // The mark must be the very first bytes; a shorter input just compares unequal and is read as
    // plain text.
    if (bytes.substr(0, 5) != "{\\rtf")
        return ReadPlainReport(bytes, codePage);
    return RtfReader(bytes, codePage).Run();
}

Status LoadReportFile(const std::string& path, int codePage, TReportDocument* doc, size_t maxBytes) {
    // With O_NONBLOCK, opening a named pipe does not wait for a writer, so the file type check
    // below is reached and refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return platform::ErrnoStatus(errno, path, "cannot open the report");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so size and type belong to the file that is then
    // read.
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
            // The buffer is full with at least one byte and at most `maxBytes`, so the new size is
            // always larger, up to the one byte that proves the file too large.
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
    // Cuts the zero bytes that were never filled, which would otherwise be read as text. `doc` is
    // written only after this, so a failed load leaves it as it was.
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
        // Each paragraph gives at least one line, an empty one too; "a\vb" gives two. The source
        // line ends play no part here.
        if (!p.text.contains(u'\v')) {
            lines.append(p.text);
            continue;
        }
        lines.append(p.text.split(u'\v'));
    }
    return lines;
}

} // namespace korv::reports
