#include "receiver/notices/NoticeOutbox.h"

#include "platform/FileError.h"
#include "platform/FileResults.h"
#include "store/base/Codec.h"
#include "store/base/Fnv.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace korv {

namespace {

constexpr int kKind = 0, kWhat = 1, kMessage = 2, kId = 4, kPeriod = 12, kEvent = 20, kTime = 24, kLink = 32,
              kText = 36, kSms = 292, kChecksum = 508;
constexpr int kTextCapacity = 255;
constexpr size_t kPeriodSize = 6;
static_assert(kSms == kText + kTextCapacity + 1);
static_assert(kSms + kSmsQueueRecordSize <= kChecksum);
static_assert(kChecksum + 4 == kNoticeOutboxRecordSize);

// Written anew, without what is settled, past this size once nothing waits.
constexpr int64_t kCompactBytes = int64_t{1} << 20;
// Events whose notices are remembered through a rewrite.
constexpr size_t kRecentEvents = 1024;
// The byte the holding program locks, far past any record.
constexpr int64_t kHolderByte = int64_t{1} << 62;

bool KnownWhat(uint8_t w) {
    return w == 'P' || w == 'E' || w == 'S' || w == 'A';
}

} // namespace

namespace codec {

void EncodeOutboxRecord(char kind, const TOutboxNotice& n, uint8_t* p) {
    std::fill(p, p + kNoticeOutboxRecordSize, 0);
    PutU8(p + kKind, static_cast<uint8_t>(kind));
    PutU8(p + kWhat, static_cast<uint8_t>(n.what));
    PutU8(p + kMessage, n.withMessage ? 1 : 0);
    PutU64(p + kId, n.id);
    std::copy_n(n.period.begin(), std::min(n.period.size(), kPeriodSize), p + kPeriod);
    PutI32(p + kEvent, n.eventNumber);
    PutTimeRec(p + kTime, n.time);
    PutI32(p + kLink, n.link);
    PutShortString(p + kText, kTextCapacity, n.text);
    if (n.what == 'S')
        EncodeSmsQueueRecord(n.sms, p + kSms);
    PutU32(p + kChecksum, Fnv1a32(p, kChecksum));
}

bool DecodeOutboxRecord(const uint8_t* p, char* kind, TOutboxNotice* n) {
    const uint8_t k = GetU8(p + kKind);
    if (GetU32(p + kChecksum) != Fnv1a32(p, kChecksum)) {
        // A record settled where it stands keeps the checksum it had with 'Q'.
        uint8_t first[kChecksum];
        std::copy_n(p, kChecksum, first);
        first[kKind] = 'Q';
        if (k != 'X' || GetU32(p + kChecksum) != Fnv1a32(first, kChecksum))
            return false;
    }
    if ((k != 'Q' && k != 'X') || !KnownWhat(GetU8(p + kWhat)))
        return false;
    *kind = static_cast<char>(k);
    n->what = static_cast<char>(GetU8(p + kWhat));
    n->withMessage = GetU8(p + kMessage) != 0;
    n->id = GetU64(p + kId);
    n->period.assign(reinterpret_cast<const char*>(p + kPeriod), kPeriodSize);
    n->period.erase(std::find(n->period.begin(), n->period.end(), '\0'), n->period.end());
    n->eventNumber = GetI32(p + kEvent);
    n->time = GetTimeRec(p + kTime);
    n->link = GetI32(p + kLink);
    n->text = GetShortString(p + kText, kTextCapacity);
    if (n->what == 'S')
        n->sms = DecodeSmsQueueRecord(p + kSms);
    return true;
}

} // namespace codec

NoticeOutbox::~NoticeOutbox() {
    Close();
}

bool NoticeOutbox::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_.valid();
}

void NoticeOutbox::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_.valid() && dirty_)
        (void)::fdatasync(file_.fd());
    hold_.Unlock();
    file_ = platform::FileHandle();
    unsettled_.clear();
    recent_.clear();
    recorded_.clear();
    dirty_ = false;
}

Status NoticeOutbox::Open(const std::string& path) {
    Close();
    std::lock_guard<std::mutex> lock(mutex_);
    // The pager senders start in the data root: they are told the whole path.
    std::error_code ec;
    path_ = std::filesystem::absolute(path, ec).string();
    if (ec)
        path_ = path;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (int r = platform::MakeFolders(folder); r != 0)
        return platform::FileStatus(r, folder, "making the folder");
    platform::FileHandle h;
    // Opened to share: the pager senders lock and settle their pages' records.
    int r = platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyNone, true, &h);
    if (r != 0)
        return platform::FileStatus(r, path, "open");
    if (Status s = hold_.Lock(h.fd(), kHolderByte, 1, false); s.IsBusy())
        return Status::Busy(path + ": another receiver program of this computer holds the notices");
    else if (!s.ok())
        return Status::IOError(path + ": " + s.message());
    const int64_t size = platform::FileSize(h.fd());
    if (size < 0)
        return platform::ErrnoStatus(errno, path, "size");
    // Read in blocks; a record that fails its check is skipped.
    constexpr int64_t kBlock = int64_t{kNoticeOutboxRecordSize} * 128;
    std::vector<uint8_t> buf;
    for (int64_t at = 0; at + kNoticeOutboxRecordSize <= size; at += kBlock) {
        const int64_t n = std::min(kBlock, size - at) / kNoticeOutboxRecordSize * kNoticeOutboxRecordSize;
        buf.resize(static_cast<size_t>(n));
        if (int rr = platform::ReadAt(h.fd(), at, buf.data(), buf.size()); rr != 0)
            return platform::FileStatus(rr, path, "read");
        for (int64_t off = 0; off < n; off += kNoticeOutboxRecordSize) {
            char kind = 0;
            TOutboxNotice notice;
            if (!codec::DecodeOutboxRecord(buf.data() + off, &kind, &notice))
                continue;
            nextId_ = std::max(nextId_, notice.id + 1);
            const auto event = std::make_pair(notice.period, notice.eventNumber);
            if (recorded_.insert(event).second)
                recent_.push_back(event);
            if (kind == 'Q') {
                notice.at = at + off;
                unsettled_.push_back(std::move(notice));
            } else {
                std::erase_if(unsettled_, [&](const TOutboxNotice& u) { return u.id == notice.id; });
            }
        }
    }
    file_ = std::move(h);
    size_ = size / kNoticeOutboxRecordSize * kNoticeOutboxRecordSize;
    if (unsettled_.empty() && size_ > kCompactBytes)
        Compact();
    return Status::OK();
}

Status NoticeOutbox::Append(const std::string& bytes) {
    if (!file_.valid())
        return Status::IOError(path_ + ": the notices are not open");
    if (int r = platform::WriteAt(file_.fd(), size_, bytes.data(), bytes.size()); r != 0) {
        (void)platform::Truncate(file_.fd(), size_);
        return platform::FileStatus(r, path_, "write");
    }
    size_ += static_cast<int64_t>(bytes.size());
    dirty_ = true;
    return Status::OK();
}

uint64_t NoticeOutbox::Add(TOutboxNotice n) {
    std::lock_guard<std::mutex> lock(mutex_);
    n.id = nextId_;
    n.at = size_;
    std::string bytes(kNoticeOutboxRecordSize, '\0');
    codec::EncodeOutboxRecord('Q', n, reinterpret_cast<uint8_t*>(bytes.data()));
    if (!Append(bytes).ok())
        return 0;
    ++nextId_;
    const auto event = std::make_pair(n.period, n.eventNumber);
    if (recorded_.insert(event).second)
        recent_.push_back(event);
    unsettled_.push_back(std::move(n));
    return unsettled_.back().id;
}

uint64_t NoticeOutbox::Settle(uint64_t id, TOutboxNotice then, bool sync) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it =
        std::find_if(unsettled_.begin(), unsettled_.end(), [id](const TOutboxNotice& u) { return u.id == id; });
    if (it == unsettled_.end())
        return 0;
    std::string bytes(kNoticeOutboxRecordSize, '\0');
    codec::EncodeOutboxRecord('X', *it, reinterpret_cast<uint8_t*>(bytes.data()));
    const bool follows = then.what != 0;
    if (follows) {
        then.id = nextId_;
        then.at = size_ + kNoticeOutboxRecordSize;
        bytes.resize(2 * kNoticeOutboxRecordSize);
        codec::EncodeOutboxRecord('Q', then, reinterpret_cast<uint8_t*>(bytes.data()) + kNoticeOutboxRecordSize);
    }
    if (!Append(bytes).ok())
        return 0;
    unsettled_.erase(it);
    uint64_t added = 0;
    if (follows) {
        added = nextId_++;
        unsettled_.push_back(std::move(then));
    }
    // What is settled is kept on the disk at once: a notice that went is not sent again.
    if (sync && ::fdatasync(file_.fd()) == 0)
        dirty_ = false;
    if (size_ > kCompactBytes) {
        ForgetSettledPages();
        if (unsettled_.empty())
            Compact();
    }
    return follows ? added : id;
}

Status NoticeOutbox::Sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_.valid() || !dirty_)
        return Status::OK();
    if (::fdatasync(file_.fd()) != 0)
        return platform::ErrnoStatus(errno, path_, "sync");
    dirty_ = false;
    // Pages alone settle nothing here: their senders do, in the file.
    if (size_ > kCompactBytes) {
        ForgetSettledPages();
        if (unsettled_.empty())
            Compact();
    }
    return Status::OK();
}

bool NoticeOutbox::Recorded(const std::string& period, int32_t eventNumber) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_.count({period, eventNumber}) > 0;
}

std::string NoticeOutbox::EntryName(uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TOutboxNotice& u : unsettled_)
        if (u.id == id && u.what == 'P')
            return OutboxEntryName(path_, u);
    return std::string();
}

std::vector<TOutboxNotice> NoticeOutbox::Unsettled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unsettled_;
}

void NoticeOutbox::ForgetSettledPages() {
    // The pager senders settle pages in the file; only what it says counts. REQUIRES: mutex_.
    std::erase_if(unsettled_, [&](const TOutboxNotice& u) {
        uint8_t kind = 0;
        return u.what == 'P' && u.at >= 0 && platform::ReadAt(file_.fd(), u.at + kKind, &kind, 1) == 0 && kind == 'X';
    });
}

void NoticeOutbox::Compact() {
    // Nothing waits: the file starts again with the recent events' marks only. REQUIRES: mutex_.
    if (recent_.size() > kRecentEvents)
        recent_.erase(recent_.begin(), recent_.end() - static_cast<std::ptrdiff_t>(kRecentEvents));
    recorded_ = std::set<std::pair<std::string, int32_t>>(recent_.begin(), recent_.end());
    std::string bytes(recent_.size() * kNoticeOutboxRecordSize, '\0');
    for (size_t i = 0; i < recent_.size(); ++i) {
        TOutboxNotice mark;
        mark.what = 'A';
        mark.period = recent_[i].first;
        mark.eventNumber = recent_[i].second;
        mark.id = nextId_ - 1; // numbers are never given twice, through a rewrite too
        codec::EncodeOutboxRecord('X', mark, reinterpret_cast<uint8_t*>(bytes.data()) + i * kNoticeOutboxRecordSize);
    }
    if (platform::Truncate(file_.fd(), 0) != 0)
        return;
    size_ = 0;
    if (Append(bytes).ok() && ::fdatasync(file_.fd()) == 0)
        dirty_ = false;
}

std::string OutboxEntryName(const std::string& path, const TOutboxNotice& n) {
    return path + "#" + std::to_string(n.id) + "@" + std::to_string(n.at);
}

Status OutboxPageClaim::Take(const std::string& entry, bool* mine) {
    *mine = false;
    const size_t hash = entry.rfind('#');
    const size_t at = entry.rfind('@');
    uint64_t id = 0;
    int64_t offset = -1;
    try {
        if (hash != std::string::npos && at != std::string::npos && at > hash + 1) {
            size_t used = 0;
            id = std::stoull(entry.substr(hash + 1, at - hash - 1), &used);
            if (used == at - hash - 1) {
                offset = std::stoll(entry.substr(at + 1), &used);
                if (used != entry.size() - at - 1)
                    offset = -1;
            }
        }
    } catch (const std::exception&) {
        offset = -1;
    }
    if (id == 0 || offset < 0 || offset % kNoticeOutboxRecordSize != 0)
        return Status::InvalidArgument(std::string(kNoticeEntryVariable) + " '" + entry + "' names no notice");
    const std::string path = entry.substr(0, hash);
    int r = platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyNone, false, &file_);
    if (r != 0)
        return platform::FileStatus(r, path, "open");
    if (Status s = lock_.Lock(file_.fd(), offset, kNoticeOutboxRecordSize, true); !s.ok())
        return Status::IOError(path + ": " + s.message());
    uint8_t record[kNoticeOutboxRecordSize];
    char kind = 0;
    TOutboxNotice n;
    const int64_t size = platform::FileSize(file_.fd());
    if (size < offset + kNoticeOutboxRecordSize)
        return Status::OK(); // written anew since: settled
    if (int rr = platform::ReadAt(file_.fd(), offset, record, sizeof record); rr != 0)
        return platform::FileStatus(rr, path, "read");
    if (!codec::DecodeOutboxRecord(record, &kind, &n) || n.id != id || n.what != 'P' || kind != 'Q')
        return Status::OK();
    const uint8_t settled = 'X';
    if (int rw = platform::WriteAt(file_.fd(), offset + kKind, &settled, 1); rw != 0)
        return platform::FileStatus(rw, path, "write");
    if (::fdatasync(file_.fd()) != 0)
        return platform::ErrnoStatus(errno, path, "sync");
    *mine = true;
    return Status::OK();
}

} // namespace korv
