/*
 * Splits a report file into parts and keeps their places and line counts instead of the text. Open
 * starts one thread for BuildIndex, which appends to parts_, and others for DecodeParts, which
 * count lines and publish the parts in file order; mutex_ guards this index and changed_ tells of
 * its progress. Lines reads published parts again through a small cache, while WriteRtf and
 * ForEachLine walk the cuts with ForEachPart and need no line counts. The first failure stops the
 * index and is what its readers then get.
 */
#include "reports/viewer/ReportPages.h"

#include "platform/DurableFile.h"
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
#include <optional>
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
            // The cut lies before the line end, so the next part begins with it; uc is taken
            // before this token is applied, as it stands at that place.
            if (lineEnd && afterParagraph_)
                cut(pendingBase_ + token.offset, rules_.uc());
            const TRtfRules::Effect e = rules_.Apply(token);
            // Set anew for each token, so anything between the paragraph mark and the line end
            // rules the cut out. As a member it also holds when the two fall in different blocks.
            afterParagraph_ = e.kind == TRtfRules::Effect::Kind::Paragraph && rules_.depth() == 1;
        }
        pending_.erase(0, scanner.pos());
        // The unscanned rest is the tail of what was read: with base 1048576, a block of 1048576
        // bytes and 10 bytes left, it begins at 2097142.
        pendingBase_ = base + block.size() - pending_.size();
    }

private:
    TRtfRules rules_;
    bool afterParagraph_ = false;
    // What the last block left unscanned, and where it begins in the file.
    std::string pending_;
    uint64_t pendingBase_ = 0;
};

// Reads exactly n bytes or fails. pread leaves the descriptor's position alone, so several threads
// can read the one open file at once. It may give fewer bytes than asked, hence the loop; 0 here
// means the file has shrunk.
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
        // out holds no tabs, so its size is the column: after "ab" a tab adds 6 blanks, at column
        // 8 it adds a full 8.
        if (c == u'\t')
            out += QString(kTabColumns - out.size() % kTabColumns, u' ');
        else
            out += c;
    }
    return out;
}

// Counts what ExpandTabs would lay out, without building the text: "ab", a tab and "c" give 2, 8,
// 9.
int LineColumns(const QString& line) {
    int columns = 0;
    for (const QChar c : line)
        columns = c == u'\t' ? (columns / kTabColumns + 1) * kTabColumns : columns + 1;
    return columns;
}

// Sets up a finished index with no threads and no file: one published part that is also the last,
// and bytes_ left at 0. An empty document gets one paragraph, because ForEachLine takes the last
// one without checking.
std::shared_ptr<TPagedReport> TPagedReport::FromDocument(TReportDocument doc, int codePage) {
    std::shared_ptr<TPagedReport> r(new TPagedReport);
    r->codePage_ = codePage;
    if (doc.paragraphs.empty())
        doc.paragraphs.emplace_back();
    const QStringList lines = ReportLines(doc);
    r->lineCount_ = lines.size();
    int columns = 0;
    for (const QString& line : lines)
        columns = std::max(columns, LineColumns(line));
    r->columns_ = columns;
    r->parts_.push_back(Part{0, 0, 1, true, 0});
    r->published_ = 1;
    r->cutsDone_ = true;
    r->whole_ = true;
    r->held_ = std::make_unique<TReportDocument>(std::move(doc));
    return r;
}

// stop_ is set under the mutex so that a thread about to wait cannot miss it. The threads hold a
// bare pointer to this object, so they must be joined before its members go.
TPagedReport::~TPagedReport() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

Status TPagedReport::Open(const std::string& path, int codePage, std::shared_ptr<TPagedReport>* out, uint64_t maxBytes,
                          uint64_t partBytes, IndexStep onStep) {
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
    std::string head;
    if (Status s = ReadAt(fd, 0, static_cast<size_t>(std::min<uint64_t>(r->bytes_, 5)), &head, path); !s.ok())
        return s;
    r->rtf_ = head == "{\\rtf";

    // One thread finds where the parts begin; the others read the parts as they are cut. The
    // machine's other cores are left to the window and the alarms.
    const size_t decoders = std::max(1u, std::thread::hardware_concurrency() / 2);
    TPagedReport* self = r.get();
    r->threads_.emplace_back([self, partBytes] { self->BuildIndex(partBytes); });
    for (size_t t = 0; t < decoders; ++t)
        r->threads_.emplace_back([self, onStep] { self->DecodeParts(onStep); });

    // The first part's lines, so that the first page shows at once and a file that cannot be read
    // is told here.
    {
        std::unique_lock lock(r->mutex_);
        r->changed_.wait(lock, [&] { return r->published_ > 0 || r->whole_ || !r->failure_.ok(); });
        // Returning here drops r, whose destructor locks the mutex and joins the threads; the lock
        // held here is released first, as its block ends.
        if (!r->failure_.ok())
            return r->failure_;
    }
    *out = std::move(r);
    return Status::OK();
}

// The first failure is the one kept. whole_ is set with it because WaitIndexed waits on whole_
// alone.
void TPagedReport::Fail(const Status& s) {
    {
        const std::lock_guard lock(mutex_);
        if (failure_.ok())
            failure_ = s;
        whole_ = true;
    }
    changed_.notify_all();
}

// Parts are appended in file order without gaps: each begins where the one before ends, the first
// at 0, and the last ends at bytes_. Even an empty file gives one part, from 0 to 0.
void TPagedReport::BuildIndex(uint64_t partBytes) {
    Part current;
    // With partBytes 524288 and a part begun at 0, a place at 524287 is passed over and one at
    // 524288 is taken. A long stretch with no place to cut makes one larger part.
    auto cut = [&](uint64_t at, int uc) {
        // A part never begins at the file's end: the last part holds what follows the last cut.
        if (at - current.begin < partBytes || at >= bytes_)
            return;
        current.end = at;
        {
            const std::lock_guard lock(mutex_);
            parts_.push_back(current);
        }
        changed_.notify_all();
        current = Part{at, 0, uc, false, 0};
    };
    RtfCuts cuts;
    std::string block;
    for (uint64_t at = 0; at < bytes_; at += kReadBlock) {
        {
            const std::lock_guard lock(mutex_);
            if (stop_ || !failure_.ok())
                return;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadBlock, bytes_ - at));
        if (Status s = ReadAt(file_.fd(), at, n, &block, path_); !s.ok())
            return Fail(s);
        if (rtf_) {
            cuts.Feed(std::string_view(block.data(), n), at, at + n == bytes_, cut);
            continue;
        }
        // Plain text: a part ends after a line feed.
        for (size_t i = 0; i < n; ++i)
            if (block[i] == '\n')
                cut(at + i + 1, 1);
    }
    current.end = bytes_;
    current.last = true;
    {
        // The last part and cutsDone_ are set under one lock, so a decoder that finds cutsDone_
        // and nothing left to take can end, and the decoder that publishes the final part finds
        // cutsDone_ set and marks the index whole.
        const std::lock_guard lock(mutex_);
        parts_.push_back(current);
        cutsDone_ = true;
    }
    changed_.notify_all();
}

// Each thread takes the next number under the lock, so no part is decoded twice here, but parts
// may finish out of order. The text is dropped; only its line count and width are kept.
void TPagedReport::DecodeParts(const IndexStep& onStep) {
    for (;;) {
        size_t index = 0;
        Part part;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || !failure_.ok() || nextToDecode_ < parts_.size() || cutsDone_; });
            if (stop_ || !failure_.ok() || nextToDecode_ >= parts_.size())
                return;
            index = nextToDecode_++;
            part = parts_[index];
        }
        if (onStep)
            onStep(index);
        TReportDocument doc;
        if (Status s = ReadPart(part, index, &doc); !s.ok())
            return Fail(s);
        const QStringList shown = ReportLines(doc);
        int columns = 0;
        for (const QString& line : shown)
            columns = std::max(columns, LineColumns(line));
        {
            const std::lock_guard lock(mutex_);
            if (partLines_.size() <= index) {
                partLines_.resize(index + 1, 0);
                partColumns_.resize(index + 1, 0);
                decoded_.resize(index + 1, 0);
            }
            partLines_[index] = shown.size();
            partColumns_[index] = columns;
            decoded_[index] = 1;
            // Say part 0 has 100 lines and is published, and part 2 finishes before part 1:
            // nothing is published then. When part 1 finishes with 80 lines, the loop gives it
            // firstLine 100 and part 2 firstLine 180.
            const size_t before = published_;
            int64_t count = lineCount_;
            int widest = columns_;
            // Parts are told in order: a part's first line is known once those before it are read.
            while (published_ < decoded_.size() && decoded_[published_]) {
                parts_[published_].firstLine = count;
                count += partLines_[published_];
                widest = std::max(widest, partColumns_[published_]);
                ++published_;
            }
            lineCount_ = count;
            columns_ = widest;
            if (cutsDone_ && published_ == parts_.size())
                whole_ = true;
            if (published_ == before)
                continue;
        }
        changed_.notify_all();
    }
}

Status TPagedReport::indexFailure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

Status TPagedReport::WaitIndexed() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return whole_.load(); });
    return failure_;
}

// Waits for the cut alone, not for the part's lines, so writing and printing can run ahead of the
// decoders; firstLine in the copy may then still be 0.
bool TPagedReport::CutPart(size_t index, Part* part, Status* failure) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return index < parts_.size() || cutsDone_ || !failure_.ok(); });
    if (!failure_.ok()) {
        *failure = failure_;
        return false;
    }
    if (index >= parts_.size())
        return false;
    *part = parts_[index];
    return true;
}

// Makes a part readable as a file of its own. A later rich-text part lacks the opening of the
// outer group, so one is put in front with the uc in force there; the first part has the file's
// own.
Status TPagedReport::ReadPart(const Part& p, size_t index, TReportDocument* doc) const {
    if (held_) {
        *doc = *held_;
        return Status::OK();
    }
    std::string bytes;
    if (rtf_ && index > 0)
        bytes = "{\\rtf1\\uc" + std::to_string(p.uc) + " ";
    const size_t prefix = bytes.size();
    std::string body;
    if (Status s = ReadAt(file_.fd(), p.begin, static_cast<size_t>(p.end - p.begin), &body, path_); !s.ok())
        return s;
    bytes.resize(prefix + body.size());
    std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(prefix));
    if (rtf_) {
        // The outer group is closed where the part ends; after the file's own end it changes nothing.
        bytes += '}';
        *doc = ReadRtfReport(bytes, codePage_);
    } else {
        *doc = ReadPlainReport(bytes, codePage_);
    }
    // A part ends right after a paragraph: the empty one the reader starts there is the next part's.
    if (!p.last && doc->paragraphs.size() > 1) {
        // Kept, this empty paragraph would show as an extra blank line at each cut. The size test
        // above keeps the removal from emptying the document.
        const TReportParagraph& tail = doc->paragraphs.back();
        if (!tail.closed && tail.text.isEmpty() && (tail.lineEnds.empty() || (!rtf_ && tail.lineEnds.size() == 1)))
            doc->paragraphs.pop_back();
    }
    return Status::OK();
}

// The pointer is good only until the next call, which may erase or move cached lists. A hit does
// not renew an entry: the part read longest ago goes first. No lock guards cache_, so calls must
// not overlap.
Status TPagedReport::PartLines(size_t index, const Part& part, const QStringList** lines) {
    for (Cached& c : cache_)
        if (c.part == index) {
            *lines = &c.lines;
            return Status::OK();
        }
    TReportDocument doc;
    if (Status s = ReadPart(part, index, &doc); !s.ok())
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
    // The parts that hold the lines, as the index knows them now.
    size_t firstIndex = 0;
    std::vector<Part> parts;
    int64_t end = 0;
    {
        const std::lock_guard lock(mutex_);
        if (!failure_.ok())
            return failure_;
        // A negative count gives no lines, and a range past what is published so far is cut short
        // without an error.
        end = std::min(lineCount_.load(), first + std::max<int64_t>(count, 0));
        if (first >= end)
            return Status::OK();
        const auto known = parts_.begin() + static_cast<std::ptrdiff_t>(published_);
        firstIndex =
            static_cast<size_t>(std::upper_bound(parts_.begin(), known, first,
                                                 [](int64_t line, const Part& p) { return line < p.firstLine; }) -
                                parts_.begin() - 1);
        for (size_t i = firstIndex; i < published_ && parts_[i].firstLine < end; ++i)
            parts.push_back(parts_[i]);
    }
    for (size_t k = 0; k < parts.size() && first < end; ++k) {
        const QStringList* lines = nullptr;
        if (Status s = PartLines(firstIndex + k, parts[k], &lines); !s.ok())
            return s;
        for (qsizetype i = first - parts[k].firstLine; i < lines->size() && first < end; ++i, ++first)
            out->append(lines->at(i));
    }
    return Status::OK();
}

Status
TPagedReport::ForEachPart(const std::function<Status(const TReportDocument& doc, const Part& part)>& visit) const {
    if (held_)
        return visit(*held_, Part{0, 0, 1, true, 0});
    // Ends at the part marked last, not at a count, since parts may still be being cut. It reads
    // past cache_, which belongs to the window's thread, so a job may run it.
    for (size_t i = 0;; ++i) {
        Part part;
        Status failure;
        if (!CutPart(i, &part, &failure))
            return failure;
        TReportDocument doc;
        if (Status s = ReadPart(part, i, &doc); !s.ok())
            return s;
        if (Status s = visit(doc, part); !s.ok())
            return s;
        if (part.last)
            return Status::OK();
    }
}

namespace {

// Each part is told by the bytes before it.
Status PartDone(const TPagedReport::PartStep& step, uint64_t done, uint64_t total) {
    // done is where the coming part or block begins: parts at 0 and 524300 of 900000 bytes tell 0
    // and 524300, not the total. A report held in memory or an empty file tells 0 of 0, so a step
    // must not divide by total unchecked.
    return step ? step(static_cast<int64_t>(done), static_cast<int64_t>(total)) : Status::OK();
}

} // namespace

Status TPagedReport::WriteRtf(const std::function<Status(std::string_view piece)>& sink, const PartStep& step) const {
    TRtfReportWriter writer(codePage_);
    if (Status s = sink(writer.Begin()); !s.ok())
        return s;
    if (Status s = ForEachPart([&](const TReportDocument& doc, const Part& part) {
            if (Status stepped = PartDone(step, part.begin, bytes_); !stepped.ok())
                return stepped;
            return sink(writer.Paragraphs(doc));
        });
        !s.ok())
        return s;
    return sink(writer.End());
}

Status TPagedReport::CopyBytes(int toFd, const std::string& toPath, const PartStep& step) const {
    constexpr uint64_t kCopyBlock = 8 << 20;
    for (uint64_t at = 0; at < bytes_;) {
        if (Status s = PartDone(step, at, bytes_); !s.ok())
            return s;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, bytes_ - at));
        // Passing the source offset leaves the shared descriptor's position alone. The target's
        // own position advances, so blocks follow each other even when one goes through memory.
        auto in = static_cast<off_t>(at);
        // The kernel copies between the two files; where it cannot (two file systems of kinds it
        // does not pair), the block goes through memory.
        const ssize_t copied = ::copy_file_range(file_.fd(), &in, toFd, nullptr, n, 0);
        if (copied > 0) {
            at += static_cast<uint64_t>(copied);
            continue;
        }
        if (copied == 0)
            return Status::IOError(path_ + ": the report was cut short while it was shown");
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return platform::ErrnoStatus(errno, toPath, "cannot write the report");
        std::string block;
        if (Status s = ReadAt(file_.fd(), at, n, &block, path_); !s.ok())
            return s;
        for (size_t done = 0; done < n;) {
            const ssize_t w = ::write(toFd, block.data() + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return platform::ErrnoStatus(errno, toPath, "cannot write the report");
            done += static_cast<size_t>(w);
        }
        at += n;
    }
    return Status::OK();
}

Status ReplaceWithRtf(const TPagedReport& report, const std::string& path, const std::string& doing,
                      const TPagedReport::PartStep& step) {
    if (report.richTextFile()) {
        platform::DurableFileWriter writer;
        if (Status s = writer.Begin(path); !s.ok())
            return s.WithMessage(s.message() + " (" + doing + ")");
        if (Status s = report.CopyBytes(writer.fd(), path, step); !s.ok())
            return s;
        if (Status s = writer.Commit(); !s.ok())
            return s.WithMessage(s.message() + " (" + doing + ")");
        return Status::OK();
    }
    Status read;
    int failedWrite = 0;
    // failedWrite holds the writer's result number and read what WriteRtf returned. The IOError
    // serves only to stop the walk; a failed write is told from the replacement's result below.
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
    // When no write failed but read did, r is only the number that stopped the replacement, so
    // read's own status is given; a step's refusal comes back this way too.
    return failedWrite == 0 && !read.ok() ? read : platform::FileStatus(r, path, doing);
}

Status TPagedReport::ForEachLine(const std::function<Status(const QString& line, bool last)>& visit,
                                 const PartStep& step) const {
    // Each line is handed on once the next is known, so that the report's own last line is `last`
    // even where a part ends right after it.
    std::optional<QString> pending;
    const Status walked = ForEachPart([&](const TReportDocument& doc, const Part& part) {
        if (Status s = PartDone(step, part.begin, bytes_); !s.ok())
            return s;
        QStringList lines = ReportLines(doc);
        // A report ends with its last line's paragraph mark: the empty paragraph the reader opens
        // after it is no line of the report.
        const TReportParagraph& end = doc.paragraphs.back();
        // The empty paragraph is dropped only when something comes before it, here or in pending,
        // so an empty report still gives its one empty line. If the last part is just that
        // paragraph, the line held from the part before becomes the last.
        if (part.last && !end.closed && end.text.isEmpty() && doc.paragraphs.size() + (pending ? 1 : 0) > 1)
            lines.removeLast();
        for (QString& line : lines) {
            if (pending)
                if (Status s = visit(*pending, false); !s.ok())
                    return s;
            pending = std::move(line);
        }
        return Status::OK();
    });
    if (!walked.ok() || !pending)
        return walked;
    return visit(*pending, true);
}

} // namespace korv::reports
