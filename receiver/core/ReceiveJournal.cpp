#include "receiver/core/ReceiveJournal.h"

#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/FileResults.h"
#include "receiver/ReceiverPort.h"
#include "store/base/Codec.h"
#include "store/base/Fnv.h"
#include "store/base/WholeFile.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventRecord.h"
#include "store/events/StackJournal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace korv {

namespace {

constexpr int kRecKind = 0, kRecPort = 1, kRecSeq = 4, kRecDate = 12, kRecTime = 20, kRecLine = 28, kRecSuffix = 284,
              kRecPeriod = 540, kRecEvent = 548, kRecFingerprint = 552, kRecChecksum = 560;
constexpr int kTextCapacity = 255;
constexpr int kPeriodSize = 6;
static_assert(kRecSuffix == kRecLine + kTextCapacity + 1);
static_assert(kRecPeriod == kRecSuffix + kTextCapacity + 1);
static_assert(kRecChecksum + 4 == kReceiveJournalRecordSize);

bool KnownKind(uint8_t k) {
    return k == 'L' || k == 'N' || k == 'D';
}

} // namespace

namespace codec {

void EncodeJournalRecord(char kind, const TJournalLine& line, uint8_t* p) {
    std::fill(p, p + kReceiveJournalRecordSize, 0);
    PutU8(p + kRecKind, static_cast<uint8_t>(kind));
    PutU8(p + kRecPort, static_cast<uint8_t>(line.port));
    PutU64(p + kRecSeq, line.seq);
    if (kind == 'L') {
        PutDateRec(p + kRecDate, line.date);
        PutTimeRec(p + kRecTime, line.time);
        PutShortString(p + kRecLine, kTextCapacity, line.line);
        PutShortString(p + kRecSuffix, kTextCapacity, line.suffix);
    } else if (kind == 'N') {
        std::copy_n(line.period.begin(), std::min<size_t>(line.period.size(), kPeriodSize), p + kRecPeriod);
        PutI32(p + kRecEvent, line.eventNumber);
        PutU64(p + kRecFingerprint, line.fingerprint);
    }
    PutU32(p + kRecChecksum, Fnv1a32(p, kRecChecksum));
}

bool DecodeJournalRecord(const uint8_t* p, char* kind, TJournalLine* line) {
    if (GetU32(p + kRecChecksum) != Fnv1a32(p, kRecChecksum) || !KnownKind(p[kRecKind]))
        return false;
    *kind = static_cast<char>(p[kRecKind]);
    *line = TJournalLine();
    line->port = GetU8(p + kRecPort);
    line->seq = GetU64(p + kRecSeq);
    if (*kind == 'L') {
        line->date = GetDateRec(p + kRecDate);
        line->time = GetTimeRec(p + kRecTime);
        line->line = GetShortString(p + kRecLine, kTextCapacity);
        line->suffix = GetShortString(p + kRecSuffix, kTextCapacity);
    } else if (*kind == 'N') {
        line->period.assign(reinterpret_cast<const char*>(p + kRecPeriod), kPeriodSize);
        line->eventNumber = GetI32(p + kRecEvent);
        line->fingerprint = GetU64(p + kRecFingerprint);
    }
    return true;
}

} // namespace codec

ReceiveJournal::~ReceiveJournal() {
    Close();
}

void ReceiveJournal::Close() {
    file_.Close();
    pending_.clear();
    added_.clear();
    size_ = 0;
}

std::deque<TJournalLine>::iterator ReceiveJournal::Find(uint64_t seq) {
    // Lines wait in sequence order: a binary search finds one among thousands.
    auto it = std::lower_bound(pending_.begin(), pending_.end(), seq,
                               [](const TJournalLine& l, uint64_t s) { return l.seq < s; });
    return it != pending_.end() && it->seq == seq ? it : pending_.end();
}

namespace {

// The journal read in blocks: the record at any byte offset, for a scan that steps one byte at a
// time through damage.
class JournalReader {
public:
    JournalReader(int fd, int64_t size) : fd_(fd), size_(size) {}
    // The record at `at`, nullptr past the end or when the read failed (`result()`).
    const uint8_t* At(int64_t at) {
        if (at + kReceiveJournalRecordSize > size_)
            return nullptr;
        if (at < from_ || at + kReceiveJournalRecordSize > from_ + static_cast<int64_t>(buf_.size())) {
            const int64_t n = std::min<int64_t>(kBlock, size_ - at);
            buf_.resize(static_cast<size_t>(n));
            if (int r = platform::ReadAt(fd_, at, buf_.data(), buf_.size()); r != 0) {
                result_ = r;
                buf_.clear();
                return nullptr;
            }
            from_ = at;
        }
        return buf_.data() + (at - from_);
    }
    int result() const { return result_; }

private:
    static constexpr int64_t kBlock = int64_t{kReceiveJournalRecordSize} * 256;
    int fd_;
    int64_t size_;
    int64_t from_ = 0;
    std::vector<uint8_t> buf_;
    int result_ = 0;
};

// A record that passes its check and could have been written by this program.
bool DecodePlausible(const uint8_t* p, char* kind, TJournalLine* line) {
    // The cheap tests first: a scan through damage tries every byte.
    return KnownKind(p[kRecKind]) && p[kRecPort] <= kReceiverPortCount && p[2] == 0 && p[3] == 0 &&
           codec::DecodeJournalRecord(p, kind, line) && line->seq > 0;
}

std::string KindOfNonFile(mode_t mode) {
    if (S_ISLNK(mode))
        return "a link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    return "something other than a file";
}

} // namespace

std::string ReceiveJournal::KeepAside(bool move) {
    for (int n = 0; n < 100; ++n) {
        const std::string aside = path_ + ".BAD" + (n == 0 ? std::string() : std::to_string(n));
        // Never over an earlier damaged file; the journal's own name stays held while a copy is made.
        const int r = move ? ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE)
                           : ::link(path_.c_str(), aside.c_str());
        if (r == 0)
            return aside;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

Status ReceiveJournal::Open(const std::string& path, TJournalDamage* damage) {
    Close();
    path_ = path;
    TJournalDamage found;
    if (damage)
        *damage = TJournalDamage();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (int r = platform::MakeFolders(folder); r != 0)
        return platform::FileStatus(r, folder, "making the folder");
    if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Not followed nor read: moved away, and a new journal starts.
        const std::string kind = KindOfNonFile(st.st_mode);
        found.keptAs = KeepAside(true);
        if (found.keptAs.empty())
            return Status::IOError(path + ": " + kind + " where the receive journal belongs, and it cannot be moved");
        found.summary = kind + " where the journal belongs";
        found.text = path + ": damaged journal: " + found.summary + ", not followed nor read; kept as " + found.keptAs;
    }
    platform::FileHandle h;
    int r = platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true, &h);
    if (platform::IsBusyResult(r))
        return Status::Busy(path + ": another receiver program of this computer holds the journal");
    if (r != 0)
        return platform::FileStatus(r, path, "open");
    // Held: no other program is writing the journal anew, so a new file beside it is what a program
    // killed while writing one left.
    (void)platform::RemoveLeftoverTemps(path, platform::TempWriters::None);
    const int64_t fileSize = platform::FileSize(h.fd());
    if (fileSize < 0)
        return platform::ErrnoStatus(errno, path, "size");
    const int64_t size = std::min(fileSize, kReceiveJournalMaxBytes);

    // Every record that passes its check is read, wherever it lies; the bytes between are damage.
    std::vector<std::string> what;
    auto damaged = [&](int64_t from, int64_t to, std::string_view why) {
        found.records += (to - from + kReceiveJournalRecordSize - 1) / kReceiveJournalRecordSize;
        if (what.size() < 3)
            what.push_back(std::to_string(to - from) + " bytes at byte " + std::to_string(from) + " " +
                           std::string(why));
        else if (what.size() == 3)
            what.push_back("...");
    };
    JournalReader reader(h.fd(), size);
    bool finished = false; // a 'D' record read: the file is worth writing anew
    int64_t at = 0, badFrom = -1;
    while (const uint8_t* p = reader.At(at)) {
        char kind = 0;
        TJournalLine rec;
        if (!DecodePlausible(p, &kind, &rec)) {
            if (badFrom < 0)
                badFrom = at;
            ++at;
            continue;
        }
        if (badFrom >= 0)
            damaged(badFrom, at, "fail their check");
        badFrom = -1;
        at += kReceiveJournalRecordSize;
        nextSeq_ = std::max(nextSeq_, rec.seq + 1);
        if (kind == 'L') {
            if (pending_.empty() || pending_.back().seq < rec.seq)
                pending_.push_back(std::move(rec));
            continue;
        }
        const auto line = Find(rec.seq);
        if (line == pending_.end())
            continue;
        if (kind == 'N') {
            line->period = rec.period;
            line->eventNumber = rec.eventNumber;
            line->fingerprint = rec.fingerprint;
        } else {
            pending_.erase(line);
            finished = true;
        }
    }
    if (reader.result() != 0)
        return platform::FileStatus(reader.result(), path, "read");
    if (badFrom >= 0)
        damaged(badFrom, size, "fail their check");
    else if (at < size)
        damaged(at, size, "are a record cut short at the end (a program stopped while writing it)");
    if (fileSize > size)
        what.push_back(std::to_string(fileSize) + " bytes, more than a journal holds: only the first " +
                       std::to_string(size) + " are read");
    file_ = std::move(h);
    size_ = fileSize;
    if (!what.empty()) {
        std::string list;
        for (const std::string& w : what)
            list += (list.empty() ? "" : "; ") + w;
        found.keptAs = KeepAside(false);
        found.summary = std::to_string(found.records) + " line(s) could not be read";
        found.text = path + ": damaged journal: " + found.summary + " (" + list + "); " +
                     (found.keptAs.empty() ? "the damaged file could not be kept aside"
                                           : "the damaged file is kept as " + found.keptAs);
    }
    if (!found.text.empty())
        found.text += "; " + std::to_string(pending_.size()) + " alarm(s) read";
    if (damage)
        *damage = found;
    // What could not be read goes, once kept aside; finished lines go too.
    if (!what.empty() && found.keptAs.empty())
        return Status::OK(); // the damage stays in place, read around again at the next open
    if (finished || !what.empty())
        return Rewrite();
    return Status::OK();
}

uint64_t ReceiveJournal::Add(int port, const TDateRec& date, const TTimeRec& time, std::string_view line,
                             std::string_view suffix) {
    TJournalLine l;
    l.seq = nextSeq_++;
    l.port = port;
    l.date = date;
    l.time = time;
    l.line = std::string(line.substr(0, kTextCapacity));
    l.suffix = std::string(suffix.substr(0, kTextCapacity));
    added_.push_back(std::move(l));
    return added_.back().seq;
}

Status ReceiveJournal::AppendRecords(const std::string& bytes, bool sync) {
    if (!file_.valid())
        return Status::IOError(path_ + ": the journal is not open");
    if (int r = platform::WriteAt(file_.fd(), size_, bytes.data(), bytes.size()); r != 0) {
        // A write cut short leaves a record that fails its checksum: cut it off again.
        (void)platform::Truncate(file_.fd(), size_);
        return platform::FileStatus(r, path_, "write");
    }
    if (sync && ::fdatasync(file_.fd()) != 0) {
        const int e = errno;
        (void)platform::Truncate(file_.fd(), size_);
        return platform::ErrnoStatus(e, path_, "sync");
    }
    size_ += static_cast<int64_t>(bytes.size());
    return Status::OK();
}

Status ReceiveJournal::Commit() {
    if (added_.empty())
        return Status::OK();
    std::string bytes(added_.size() * kReceiveJournalRecordSize, '\0');
    for (size_t i = 0; i < added_.size(); ++i)
        codec::EncodeJournalRecord('L', added_[i],
                                   reinterpret_cast<uint8_t*>(bytes.data()) + i * kReceiveJournalRecordSize);
    Status s = AppendRecords(bytes, true /*sync*/);
    if (s.ok()) {
        ++syncs_;
        for (TJournalLine& l : added_)
            pending_.push_back(std::move(l));
    }
    added_.clear();
    return s;
}

Status ReceiveJournal::Numbered(uint64_t seq, const TEventRecord& event) {
    const auto line = Find(seq);
    if (line == pending_.end())
        return Status::OK();
    TJournalLine numbered = *line;
    numbered.period = MakePeriodName(event.date);
    numbered.eventNumber = event.eventNumber;
    numbered.fingerprint = EventFingerprint(event);
    std::string bytes(kReceiveJournalRecordSize, '\0');
    codec::EncodeJournalRecord('N', numbered, reinterpret_cast<uint8_t*>(bytes.data()));
    // In the page cache before the event is: what a killed program leaves behind. Not synced: a
    // power cut may store a line twice, never lose it. Kept only once written: an event never
    // written must not pass for this line's.
    Status s = AppendRecords(bytes, false);
    if (s.ok())
        *line = std::move(numbered);
    return s;
}

Status ReceiveJournal::Done(std::span<const uint64_t> seqs) {
    std::string bytes;
    for (uint64_t seq : seqs) {
        // By iterator: a deque's elements are not one array, and a line done may lie behind one
        // that still waits.
        const auto line =
            std::find_if(pending_.begin(), pending_.end(), [seq](const TJournalLine& l) { return l.seq == seq; });
        if (line == pending_.end())
            continue;
        const size_t at = bytes.size();
        bytes.resize(at + kReceiveJournalRecordSize);
        codec::EncodeJournalRecord('D', *line, reinterpret_cast<uint8_t*>(bytes.data()) + at);
        pending_.erase(line);
    }
    if (bytes.empty())
        return Status::OK();
    if (pending_.empty() && added_.empty()) {
        // Nothing waits: the journal starts again empty.
        if (int r = platform::Truncate(file_.fd(), 0); r != 0)
            return platform::FileStatus(r, path_, "empty");
        size_ = 0;
        return Status::OK();
    }
    Status s = AppendRecords(bytes, false);
    if (s.ok() && size_ > kReceiveJournalCompactBytes &&
        static_cast<int64_t>(pending_.size()) * 2 * kReceiveJournalRecordSize < size_)
        s = Rewrite();
    return s;
}

Status ReceiveJournal::Rewrite() {
    // The waiting lines (with their last 'N') into a new file, synced, renamed over the old one; the
    // new file is held before it takes the journal's name.
    std::string bytes;
    for (const TJournalLine& l : pending_) {
        for (char kind : {'L', 'N'}) {
            if (kind == 'N' && l.eventNumber < 0)
                continue;
            const size_t at = bytes.size();
            bytes.resize(at + kReceiveJournalRecordSize);
            codec::EncodeJournalRecord(kind, l, reinterpret_cast<uint8_t*>(bytes.data()) + at);
        }
    }
    platform::DurableFileWriter w;
    if (Status s = w.Begin(path_); !s.ok())
        return s;
    // Held through its own open, which stays with the journal once the writer has committed.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(w.fd(), F_OFD_SETLK, &fl) != 0)
        return platform::ErrnoStatus(errno, path_, "rewrite");
    platform::FileHandle h(::fcntl(w.fd(), F_DUPFD_CLOEXEC, 0));
    if (!h.valid())
        return platform::ErrnoStatus(errno, path_, "rewrite");
    if (Status s = w.Append(bytes); !s.ok())
        return s;
    if (Status s = w.Commit(); !s.ok())
        return s;
    file_ = std::move(h);
    size_ = static_cast<int64_t>(bytes.size());
    return Status::OK();
}

bool ReceiveJournal::WasStored(const TJournalLine& line) {
    if (line.eventNumber < 0 || line.period.empty())
        return false;
    TEventRecord event;
    return ReadEvent(line.period, event, line.eventNumber) && EventFingerprint(event) == line.fingerprint;
}

} // namespace korv
