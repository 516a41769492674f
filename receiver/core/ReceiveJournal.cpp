#include "receiver/core/ReceiveJournal.h"

#include "platform/FileError.h"
#include "platform/FileResults.h"
#include "store/base/Codec.h"
#include "store/base/WholeFile.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventRecord.h"
#include "store/events/StackJournal.h"

#include <fcntl.h>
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

uint32_t Checksum(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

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
    PutU32(p + kRecChecksum, Checksum(p, kRecChecksum));
}

bool DecodeJournalRecord(const uint8_t* p, char* kind, TJournalLine* line) {
    if (GetU32(p + kRecChecksum) != Checksum(p, kRecChecksum) || !KnownKind(p[kRecKind]))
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

TJournalLine* ReceiveJournal::Find(uint64_t seq) {
    // Lines wait in sequence order: a binary search finds one among thousands.
    auto it = std::lower_bound(pending_.begin(), pending_.end(), seq,
                               [](const TJournalLine& l, uint64_t s) { return l.seq < s; });
    return it != pending_.end() && it->seq == seq ? &*it : nullptr;
}

Status ReceiveJournal::Open(const std::string& path, std::string* note) {
    Close();
    path_ = path;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (int r = platform::MakeFolders(folder); r != 0)
        return platform::FileStatus(r, folder, "making the folder");
    platform::FileHandle h;
    int r = platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true, &h);
    if (platform::IsBusyResult(r))
        return Status::Busy(path + ": another receiver program of this computer holds the journal");
    if (r != 0)
        return platform::FileStatus(r, path, "open");
    int64_t size = platform::FileSize(h.fd());
    if (size < 0)
        return platform::ErrnoStatus(errno, path, "size");
    std::string told;
    if (size > kReceiveJournalMaxBytes) {
        told = path + ": damaged: " + std::to_string(size) + " bytes, more than a journal holds; the first " +
               std::to_string(kReceiveJournalMaxBytes) + " are read";
        size = kReceiveJournalMaxBytes;
    }
    const int64_t records = size / kReceiveJournalRecordSize;
    std::vector<uint8_t> buf(static_cast<size_t>(records) * kReceiveJournalRecordSize);
    if (!buf.empty())
        if (int rr = platform::ReadAt(h.fd(), 0, buf.data(), buf.size()); rr != 0)
            return platform::FileStatus(rr, path, "read");

    int64_t good = 0;
    bool finished = false; // a 'D' record read: the file is worth writing anew
    for (; good < records; ++good) {
        char kind = 0;
        TJournalLine rec;
        if (!codec::DecodeJournalRecord(buf.data() + good * kReceiveJournalRecordSize, &kind, &rec))
            break;
        nextSeq_ = std::max(nextSeq_, rec.seq + 1);
        if (kind == 'L') {
            if (pending_.empty() || pending_.back().seq < rec.seq)
                pending_.push_back(std::move(rec));
            continue;
        }
        TJournalLine* line = Find(rec.seq);
        if (!line)
            continue;
        if (kind == 'N') {
            line->period = rec.period;
            line->eventNumber = rec.eventNumber;
            line->fingerprint = rec.fingerprint;
        } else {
            pending_.erase(pending_.begin() + (line - &pending_.front()));
            finished = true;
        }
    }
    if (good < records || records * kReceiveJournalRecordSize != size) {
        if (told.empty())
            told = path + ": the journal ended in a record cut short (a program stopped while writing it); " +
                   std::to_string(good) + " whole records kept";
    }
    file_ = std::move(h);
    size_ = good * kReceiveJournalRecordSize;
    if (note)
        *note = told;
    // What a crash cut short goes; finished lines go too.
    if (finished || size_ != platform::FileSize(file_.fd()))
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
    if (s.ok())
        for (TJournalLine& l : added_)
            pending_.push_back(std::move(l));
    added_.clear();
    return s;
}

Status ReceiveJournal::Numbered(uint64_t seq, const TEventRecord& event) {
    TJournalLine* line = Find(seq);
    if (!line)
        return Status::OK();
    line->period = MakePeriodName(event.date);
    line->eventNumber = event.eventNumber;
    line->fingerprint = EventFingerprint(event);
    std::string bytes(kReceiveJournalRecordSize, '\0');
    codec::EncodeJournalRecord('N', *line, reinterpret_cast<uint8_t*>(bytes.data()));
    // In the page cache before the event is: what a killed program leaves behind. Not synced: a
    // power cut may store a line twice, never lose it.
    return AppendRecords(bytes, false);
}

Status ReceiveJournal::Done(std::span<const uint64_t> seqs) {
    std::string bytes;
    for (uint64_t seq : seqs) {
        TJournalLine* line = Find(seq);
        if (!line)
            continue;
        const size_t at = bytes.size();
        bytes.resize(at + kReceiveJournalRecordSize);
        codec::EncodeJournalRecord('D', *line, reinterpret_cast<uint8_t*>(bytes.data()) + at);
        pending_.erase(pending_.begin() + (line - &pending_.front()));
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
    const std::string temp = path_ + ".new";
    ::unlink(temp.c_str());
    int fd = -1;
    if (int r = CreateHeldFile(temp, &fd); r != 0)
        return platform::FileStatus(r, temp, "create");
    platform::FileHandle h(fd);
    int r = bytes.empty() ? 0 : platform::WriteAt(fd, 0, bytes.data(), bytes.size());
    if (r == 0 && ::fdatasync(fd) != 0)
        r = platform::ResultFromErrno(errno, temp);
    if (r == 0 && ::rename(temp.c_str(), path_.c_str()) != 0)
        r = platform::ResultFromErrno(errno, path_);
    if (r != 0) {
        ::unlink(temp.c_str());
        return platform::FileStatus(r, path_, "rewrite");
    }
    // The rename itself made durable: a power cut must not bring the old journal back without the new.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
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
