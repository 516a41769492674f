#include "reports/viewer/ReportPages.h"

#include "platform/FileError.h"
#include "platform/FileResults.h"
#include "reports/viewer/RtfScanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <thread>

namespace korv::reports {

namespace {

constexpr size_t kReadBlock = 1 << 20;
constexpr size_t kCachedParts = 4;
constexpr int kTabColumns = 8;

// Finds where parts may begin in a rich-text report: at a line end that directly follows a
// paragraph mark of the outer group, where the reader holds nothing but that group. The file is
// read with the reader's own scanner and group rules, a block at a time.
class RtfCuts {
public:
    // `cut(offset, uc)` for each place a part may begin; `last` for the file's last block.
    template <class Cut> void Feed(std::string_view block, uint64_t base, bool last, Cut&& cut) {
        pending_.append(block);
        TRtfScanner scanner(pending_, !last);
        TRtfToken token;
        while (scanner.Next(&token)) {
            const bool lineEnd = token.kind == TRtfToken::Kind::LineEnd;
            if (lineEnd && afterParagraph_)
                cut(pendingBase_ + token.offset, rules_.uc());
            const TRtfRules::Effect e = rules_.Apply(token);
            afterParagraph_ = e.kind == TRtfRules::Effect::Kind::Paragraph && rules_.depth() == 1;
        }
        pending_.erase(0, scanner.pos());
        pendingBase_ = base + block.size() - pending_.size();
    }

private:
    TRtfRules rules_;
    bool afterParagraph_ = false;
    // What the last block left unscanned, and where it begins in the file.
    std::string pending_;
    uint64_t pendingBase_ = 0;
};

Status ReadAt(int fd, uint64_t offset, size_t n, std::string* out, const std::string& path) {
    out->resize(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out->data() + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return platform::ErrnoStatus(errno, path, "cannot read the report");
        }
        if (r == 0)
            return Status::IOError(path + ": the report was cut short while it was shown");
        got += static_cast<size_t>(r);
    }
    return Status::OK();
}

} // namespace

QString ExpandTabs(const QString& line) {
    if (!line.contains(u'\t'))
        return line;
    QString out;
    out.reserve(line.size() + kTabColumns);
    for (const QChar c : line) {
        if (c == u'\t')
            out += QString(kTabColumns - out.size() % kTabColumns, u' ');
        else
            out += c;
    }
    return out;
}

int LineColumns(const QString& line) {
    int columns = 0;
    for (const QChar c : line)
        columns = c == u'\t' ? (columns / kTabColumns + 1) * kTabColumns : columns + 1;
    return columns;
}

std::shared_ptr<TPagedReport> TPagedReport::FromDocument(TReportDocument doc, int codePage) {
    std::shared_ptr<TPagedReport> r(new TPagedReport);
    r->codePage_ = codePage;
    if (doc.paragraphs.empty())
        doc.paragraphs.emplace_back();
    const QStringList lines = ReportLines(doc);
    r->lineCount_ = lines.size();
    for (const QString& line : lines)
        r->columns_ = std::max(r->columns_, LineColumns(line));
    r->parts_.push_back(Part{});
    r->held_ = std::make_unique<TReportDocument>(std::move(doc));
    return r;
}

Status TPagedReport::Open(const std::string& path, int codePage, std::shared_ptr<TPagedReport>* out, uint64_t maxBytes,
                          uint64_t partBytes) {
    // Without blocking: a FIFO in the report's place would wait for a writer for ever.
    platform::FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid())
        return platform::ErrnoStatus(errno, path, "cannot open the report");
    const int fd = file.fd();
    std::shared_ptr<TPagedReport> r(new TPagedReport);
    r->file_ = std::move(file);
    r->path_ = path;
    r->codePage_ = codePage;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return platform::ErrnoStatus(errno, path, "cannot read the report");
    if (!S_ISREG(st.st_mode))
        return Status::InvalidArgument(path + ": not a report file");
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        return Status::Refused(path + ": the report is too large to show (more than " + std::to_string(maxBytes >> 20) +
                               " MB)");
    r->bytes_ = static_cast<uint64_t>(st.st_size);

    // Where the parts begin: one pass over the file in blocks.
    std::string block;
    const size_t head = static_cast<size_t>(std::min<uint64_t>(r->bytes_, 5));
    if (Status s = ReadAt(fd, 0, head, &block, path); !s.ok())
        return s;
    r->rtf_ = block == "{\\rtf";
    r->parts_.push_back(Part{});
    RtfCuts cuts;
    auto cut = [&r, partBytes](uint64_t at, int uc) {
        if (at - r->parts_.back().begin < partBytes)
            return;
        r->parts_.back().end = at;
        r->parts_.push_back(Part{at, 0, uc, 0});
    };
    for (uint64_t at = 0; at < r->bytes_; at += kReadBlock) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadBlock, r->bytes_ - at));
        if (Status s = ReadAt(fd, at, n, &block, path); !s.ok())
            return s;
        if (r->rtf_) {
            cuts.Feed(std::string_view(block.data(), n), at, at + n == r->bytes_, cut);
            continue;
        }
        // Plain text: a part ends after a line feed.
        for (size_t i = 0; i < n; ++i)
            if (block[i] == '\n')
                cut(at + i + 1, 1);
    }
    r->parts_.back().end = r->bytes_;
    if (r->parts_.size() > 1 && r->parts_.back().begin == r->bytes_)
        r->parts_.pop_back(), r->parts_.back().end = r->bytes_;

    // How many lines each part shows and how wide they are: the parts are read on every core.
    const size_t count = r->parts_.size();
    std::vector<int64_t> lines(count, 0);
    std::vector<int> columns(count, 0);
    std::vector<Status> failures(count);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            TReportDocument doc;
            failures[i] = r->ReadPart(i, &doc);
            if (!failures[i].ok())
                continue;
            const QStringList shown = ReportLines(doc);
            lines[i] = shown.size();
            for (const QString& line : shown)
                columns[i] = std::max(columns[i], LineColumns(line));
        }
    };
    const size_t threads = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    for (size_t i = 0; i < count; ++i) {
        if (!failures[i].ok())
            return failures[i];
        r->parts_[i].firstLine = r->lineCount_;
        r->lineCount_ += lines[i];
        r->columns_ = std::max(r->columns_, columns[i]);
    }
    *out = std::move(r);
    return Status::OK();
}

Status TPagedReport::ReadPart(size_t index, TReportDocument* doc) const {
    if (held_) {
        *doc = *held_;
        return Status::OK();
    }
    const Part& p = parts_[index];
    std::string bytes;
    if (rtf_ && index > 0)
        bytes = "{\\rtf1\\uc" + std::to_string(p.uc) + " ";
    const size_t prefix = bytes.size();
    std::string body;
    if (Status s = ReadAt(file_.fd(), p.begin, static_cast<size_t>(p.end - p.begin), &body, path_); !s.ok())
        return s;
    bytes.resize(prefix + body.size());
    std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(prefix));
    const bool last = index + 1 == parts_.size();
    if (rtf_) {
        // The outer group is closed where the part ends; after the file's own end it changes nothing.
        bytes += '}';
        *doc = ReadRtfReport(bytes, codePage_);
    } else {
        *doc = ReadPlainReport(bytes, codePage_);
    }
    // A part ends right after a paragraph: the empty one the reader starts there is the next part's.
    if (!last && doc->paragraphs.size() > 1) {
        const TReportParagraph& tail = doc->paragraphs.back();
        if (!tail.closed && tail.text.isEmpty() && (tail.lineEnds.empty() || (!rtf_ && tail.lineEnds.size() == 1)))
            doc->paragraphs.pop_back();
    }
    return Status::OK();
}

Status TPagedReport::PartLines(size_t index, const QStringList** lines) {
    for (Cached& c : cache_)
        if (c.part == index) {
            *lines = &c.lines;
            return Status::OK();
        }
    TReportDocument doc;
    if (Status s = ReadPart(index, &doc); !s.ok())
        return s;
    if (cache_.size() == kCachedParts)
        cache_.erase(cache_.begin());
    cache_.push_back(Cached{index, ReportLines(doc)});
    *lines = &cache_.back().lines;
    return Status::OK();
}

Status TPagedReport::Lines(int64_t first, int64_t count, QStringList* out) {
    out->clear();
    first = std::max<int64_t>(first, 0);
    const int64_t end = std::min(lineCount_, first + std::max<int64_t>(count, 0));
    if (first >= end)
        return Status::OK();
    auto part = std::upper_bound(parts_.begin(), parts_.end(), first,
                                 [](int64_t line, const Part& p) { return line < p.firstLine; }) -
                1;
    for (int64_t line = first; line < end; ++part) {
        const QStringList* lines = nullptr;
        if (Status s = PartLines(static_cast<size_t>(part - parts_.begin()), &lines); !s.ok())
            return s;
        for (qsizetype i = line - part->firstLine; i < lines->size() && line < end; ++i, ++line)
            out->append(lines->at(i));
        if (part + 1 == parts_.end())
            break;
    }
    return Status::OK();
}

Status TPagedReport::ForEachPart(const std::function<Status(const TReportDocument& part)>& visit) const {
    for (size_t i = 0; i < parts_.size(); ++i) {
        TReportDocument doc;
        if (Status s = ReadPart(i, &doc); !s.ok())
            return s;
        if (Status s = visit(doc); !s.ok())
            return s;
    }
    return Status::OK();
}

Status TPagedReport::WriteRtf(const std::function<Status(std::string_view piece)>& sink, const PartStep& step) const {
    TRtfReportWriter writer(codePage_);
    if (Status s = sink(writer.Begin()); !s.ok())
        return s;
    const auto total = static_cast<int64_t>(held_ ? 1 : parts_.size());
    int64_t done = 0;
    if (Status s = ForEachPart([&](const TReportDocument& part) {
            if (step)
                if (Status stepped = step(done++, total); !stepped.ok())
                    return stepped;
            return sink(writer.Paragraphs(part));
        });
        !s.ok())
        return s;
    return sink(writer.End());
}

Status ReplaceWithRtf(const TPagedReport& report, const std::string& path, const std::string& doing,
                      const TPagedReport::PartStep& step) {
    Status read;
    int failedWrite = 0;
    const int r = ReplaceWholeFileWith(path, [&](const WholeFileWrite& write) {
        read = report.WriteRtf(
            [&](std::string_view piece) {
                failedWrite = write(piece);
                return failedWrite == 0 ? Status::OK() : Status::IOError(path);
            },
            step);
        if (failedWrite != 0)
            return failedWrite;
        // A report that cannot be read again stops the replacement too: any result number does.
        return read.ok() ? 0 : platform::kResultEndOfFile;
    });
    if (r == 0)
        return Status::OK();
    return failedWrite == 0 && !read.ok() ? read : platform::FileStatus(r, path, doing);
}

Status TPagedReport::ForEachLine(const std::function<Status(const QString& line, bool last)>& visit) const {
    int64_t line = 0;
    return ForEachPart([&](const TReportDocument& part) {
        for (const QString& text : ReportLines(part))
            if (Status s = visit(text, ++line == lineCount_); !s.ok())
                return s;
        return Status::OK();
    });
}

} // namespace korv::reports
