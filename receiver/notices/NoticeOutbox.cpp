/*
 * Keeps the notices of events in an append-only file of 512-byte records, where 'Q' puts a notice
 * in the queue and 'X' settles it. Open replays the file into the lists in memory; Add, AddGroup
 * and Settle write through Append first and change those lists only when the write succeeded.
 * Settle and Sync bring the file to the disk and, once it has outgrown its limit and nothing
 * waits, have Compact replace it. OutboxPageClaim works on the same file through a handle of its
 * own and settles a page by changing one byte in place, which the outbox learns only by reading
 * that byte. The outbox's state is guarded by mutex_.
 */
#include "receiver/notices/NoticeOutbox.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/FileResults.h"
#include "platform/KillPoints.h"
#include "platform/Services.h"
#include "store/base/Codec.h"
#include "store/base/Fnv.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

namespace korv {

namespace {

// Byte offsets inside a record. The text takes one byte more than its 255 characters, so it fills
// 36 to 291 and the SMS part starts at 292; bytes 491 to 507 stay zero. Existing files hold this
// layout, so a moved offset would make their records unreadable.
constexpr int kKind = 0, kWhat = 1, kMessage = 2, kPlace = 3, kId = 4, kPeriod = 12, kGroupSize = 18, kEvent = 20,
              kTime = 24, kLink = 32, kText = 36, kSms = 292, kWritten = 483, kChecksum = 508;
constexpr int kTextCapacity = 255;
constexpr size_t kPeriodSize = 6;
static_assert(kSms == kText + kTextCapacity + 1);
static_assert(kSms + kSmsQueueRecordSize <= kWritten);
static_assert(kWritten + 8 <= kChecksum);
static_assert(kChecksum + 4 == kNoticeOutboxRecordSize);

// Events whose notices are remembered through a rewrite.
constexpr size_t kRecentEvents = 1024;
// The byte the holding program locks, far past any record.
constexpr int64_t kHolderByte = int64_t{1} << 62;

bool KnownWhat(uint8_t w) {
    return w == 'P' || w == 'E' || w == 'S' || w == 'A';
}

std::mutex g_syncHookMutex;
NoticeOutbox::SyncHook g_syncHook;

// Gives 0 or an errno value. A test hook runs with its mutex held, so it must not call
// SetSyncHookForTests itself.
int SyncOutbox(int fd) {
    {
        std::lock_guard<std::mutex> lock(g_syncHookMutex);
        if (g_syncHook)
            return g_syncHook(fd);
    }
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

// A copy of `n` that stands alone: a record settling it, or one written after it.
TOutboxNotice Alone(TOutboxNotice n) {
    n.place = 0;
    n.groupSize = 0;
    return n;
}

} // namespace

namespace codec {

void EncodeOutboxRecord(char kind, const TOutboxNotice& n, uint8_t* p) {
    // Zeroed first because the checksum, put in last, covers unused bytes too: the padding of a
    // short period, and the SMS part of a notice that is no 'S'.
    std::fill(p, p + kNoticeOutboxRecordSize, 0);
    PutU8(p + kKind, static_cast<uint8_t>(kind));
    PutU8(p + kWhat, static_cast<uint8_t>(n.what));
    PutU8(p + kMessage, n.withMessage ? 1 : 0);
    PutU8(p + kPlace, n.place);
    PutU64(p + kId, n.id);
    std::copy_n(n.period.begin(), std::min(n.period.size(), kPeriodSize), p + kPeriod);
    PutU16(p + kGroupSize, n.groupSize);
    PutI32(p + kEvent, n.eventNumber);
    PutTimeRec(p + kTime, n.time);
    PutI32(p + kLink, n.link);
    PutShortString(p + kText, kTextCapacity, n.text);
    if (n.what == 'S')
        EncodeSmsQueueRecord(n.sms, p + kSms);
    PutU64(p + kWritten, static_cast<uint64_t>(n.writtenMillis));
    PutU32(p + kChecksum, Fnv1a32(p, kChecksum));
}

bool DecodeOutboxRecord(const uint8_t* p, char* kind, TOutboxNotice* n) {
    const uint8_t k = GetU8(p + kKind);
    // The checksum covers bytes 0 to 507, the kind included, so changing only the kind breaks it.
    // Trying again with 'Q' in that place lets a page sender settle a record with a one-byte
    // write, while a record damaged elsewhere still fails both comparisons.
    if (GetU32(p + kChecksum) != Fnv1a32(p, kChecksum)) {
        // A record settled where it stands keeps the checksum it had with 'Q'.
        uint8_t first[kChecksum];
        std::copy_n(p, kChecksum, first);
        first[kKind] = 'Q';
        if (k != 'X' || GetU32(p + kChecksum) != Fnv1a32(first, kChecksum))
            return false;
    }
    // The outputs are written only after this test, so a refused record leaves them untouched.
    if ((k != 'Q' && k != 'X') || !KnownWhat(GetU8(p + kWhat)))
        return false;
    *kind = static_cast<char>(k);
    n->what = static_cast<char>(GetU8(p + kWhat));
    n->withMessage = GetU8(p + kMessage) != 0;
    n->place = GetU8(p + kPlace);
    n->groupSize = GetU16(p + kGroupSize);
    n->id = GetU64(p + kId);
    n->period.assign(reinterpret_cast<const char*>(p + kPeriod), kPeriodSize);
    // A period shorter than 6 bytes was padded with zeros: four characters come back as four, not
    // six.
    n->period.erase(std::find(n->period.begin(), n->period.end(), '\0'), n->period.end());
    n->eventNumber = GetI32(p + kEvent);
    n->time = GetTimeRec(p + kTime);
    n->link = GetI32(p + kLink);
    n->text = GetShortString(p + kText, kTextCapacity);
    if (n->what == 'S')
        n->sms = DecodeSmsQueueRecord(p + kSms);
    n->writtenMillis = static_cast<int64_t>(GetU64(p + kWritten));
    return true;
}

} // namespace codec

void NoticeOutbox::SetSyncHookForTests(SyncHook hook) {
    std::lock_guard<std::mutex> lock(g_syncHookMutex);
    g_syncHook = std::move(hook);
}

NoticeOutbox::~NoticeOutbox() {
    Close();
}

bool NoticeOutbox::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_.valid();
}

void NoticeOutbox::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The last writes are synced while the file is still held; a failure is dropped, as there is
    // nobody to tell. The hold was taken on this file's descriptor, so it is let go before the
    // file is closed. nextId_ is left alone, so numbers go on rising if the outbox is opened
    // again.
    if (file_.valid() && dirty_)
        (void)SyncOutbox(file_.fd());
    if (hold_)
        hold_->Unlock();
    hold_.reset();
    file_ = platform::FileHandle();
    unsettled_.clear();
    recent_.clear();
    recorded_.clear();
    settledActions_.clear();
    dirty_ = false;
}

// The set answers whether an event is known, and recent_ keeps the order of first mention, from
// which Compact picks the newest. An event noted again does not move up. REQUIRES: mutex_.
void NoticeOutbox::NoteEvent(const std::string& period, int32_t eventNumber) {
    const auto event = std::make_pair(period, eventNumber);
    if (recorded_.insert(event).second)
        recent_.push_back(event);
}

Status NoticeOutbox::Open(const std::string& path, int64_t compactBytes) {
    // Close takes mutex_ itself, so it must run before the lock below.
    Close();
    std::lock_guard<std::mutex> lock(mutex_);
    compactBytes_ = compactBytes;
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
    // Tried without waiting, so a second receiver is told at once. The byte lies beyond every
    // record, so this lock never collides with the record locks the pager senders take.
    auto hold = std::make_unique<platform::RangeLock>();
    if (Status s = hold->Lock(h.fd(), kHolderByte, 1, false); s.IsBusy())
        return Status::Busy(path + ": another receiver program of this computer holds the notices");
    else if (!s.ok())
        return Status::IOError(path + ": " + s.message());
    // Held: a new file left beside it was left by a compaction that did not finish.
    (void)platform::RemoveLeftoverTemps(path_, platform::TempWriters::None);
    const int64_t size = platform::FileSize(h.fd());
    if (size < 0)
        return platform::ErrnoStatus(errno, path, "size");
    struct Read {
        bool valid = false;
        char kind = 0;
        TOutboxNotice notice;
    };
    // The division leaves out a last piece shorter than a record, which is cut off further down: a
    // file of 1300 bytes gives 2 records, and its end becomes 1024.
    std::vector<Read> records(static_cast<size_t>(size / kNoticeOutboxRecordSize));
    // Read in blocks.
    constexpr size_t kBlockRecords = 128;
    std::vector<uint8_t> buf;
    for (size_t first = 0; first < records.size(); first += kBlockRecords) {
        const size_t count = std::min(kBlockRecords, records.size() - first);
        buf.resize(count * kNoticeOutboxRecordSize);
        const int64_t at = static_cast<int64_t>(first) * kNoticeOutboxRecordSize;
        if (int rr = platform::ReadAt(h.fd(), at, buf.data(), buf.size()); rr != 0)
            return platform::FileStatus(rr, path, "read");
        for (size_t i = 0; i < count; ++i) {
            Read& rec = records[first + i];
            rec.valid = codec::DecodeOutboxRecord(buf.data() + i * kNoticeOutboxRecordSize, &rec.kind, &rec.notice);
            rec.notice.at = at + static_cast<int64_t>(i) * kNoticeOutboxRecordSize;
        }
    }
    // Replays one record. An 'X' removes the waiting notice with its number, so records must be
    // applied in file order. A page settled in place reads as 'X' and thus never enters the list.
    // Numbers seen here push nextId_ past them, so none is given again.
    auto apply = [&](Read& rec) {
        TOutboxNotice& notice = rec.notice;
        nextId_ = std::max(nextId_, notice.id + 1);
        NoteEvent(notice.period, notice.eventNumber);
        if (rec.kind == 'Q') {
            unsettled_.push_back(std::move(notice));
            return;
        }
        std::erase_if(unsettled_, [&](const TOutboxNotice& u) { return u.id == notice.id; });
        if (notice.what == 'A' && notice.place == 0)
            ++settledActions_[{notice.period, notice.eventNumber, notice.text}];
    };
    // The group of the event whose record stands at `i`: how many records it holds when whole, 0 when
    // it is short.
    auto wholeGroup = [&](size_t i) -> size_t {
        const TOutboxNotice& head = records[i].notice;
        if (head.place != 1 || head.groupSize == 0 || i + head.groupSize > records.size())
            return 0;
        // The kind is not compared: a page settled in place since the group was written is still a
        // member of it.
        for (size_t k = 1; k < head.groupSize; ++k) {
            const Read& m = records[i + k];
            if (!m.valid || m.notice.place != k + 1 || m.notice.groupSize != head.groupSize ||
                m.notice.period != head.period || m.notice.eventNumber != head.eventNumber)
                return 0;
        }
        return head.groupSize;
    };
    int64_t end = static_cast<int64_t>(records.size()) * kNoticeOutboxRecordSize;
    for (size_t i = 0; i < records.size();) {
        if (!records[i].valid) {
            ++i;
            continue;
        }
        if (records[i].notice.place == 0) {
            apply(records[i++]);
            continue;
        }
        if (const size_t n = wholeGroup(i); n > 0) {
            for (size_t k = 0; k < n; ++k)
                apply(records[i + k]);
            i += n;
            continue;
        }
        // A short group: none of it counts. At the end of the file (a write cut off) it is cut away,
        // so that the next notices follow what is whole.
        const bool tail = std::all_of(records.begin() + static_cast<std::ptrdiff_t>(i) + 1, records.end(),
                                      [](const Read& m) { return !m.valid || m.notice.place > 1; });
        // If records 4 and 5, counted from 0, hold places 1 and 2 of a group of 3 and the file
        // ends there, end becomes 4 * 512 = 2048. If an intact record with place 0 or 1 comes
        // later, nothing is cut; the loop steps on and passes over the short group's members one
        // by one.
        if (tail && records[i].notice.place == 1) {
            end = records[i].notice.at;
            break;
        }
        ++i;
    }
    if (end < size) {
        if (int rt = platform::Truncate(h.fd(), end); rt != 0)
            return platform::FileStatus(rt, path, "cutting off a short record");
        if (int rs = SyncOutbox(h.fd()); rs != 0)
            return platform::ErrnoStatus(rs, path, "sync");
    }
    // The members take over the file and the hold only now, so a failure above leaves the outbox
    // closed.
    file_ = std::move(h);
    hold_ = std::move(hold);
    size_ = end;
    // The result may be ignored: a rewrite that fails before its commit leaves the old file and
    // its hold in use.
    if (unsettled_.empty() && size_ > compactBytes_)
        (void)Compact();
    return Status::OK();
}

// Writes at size_, and size_ grows only after the whole write succeeded. A partial write is cut
// off again, and the next one starts at the same offset even if that cut failed. The bytes count
// as unsynced until dirty_ is cleared. REQUIRES: mutex_.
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

// Returns the notice's number, or 0 when it could not be written. The record is not yet synced:
// the caller needs Sync, or a later Settle, before it can count on it after a power loss. A number
// whose write failed is used for the next notice.
uint64_t NoticeOutbox::Add(TOutboxNotice n) {
    std::lock_guard<std::mutex> lock(mutex_);
    n = Alone(std::move(n));
    n.id = nextId_;
    n.at = size_;
    if (n.writtenMillis == 0)
        n.writtenMillis = platform::CurrentServices().clock->NowMillis();
    std::string bytes(kNoticeOutboxRecordSize, '\0');
    codec::EncodeOutboxRecord('Q', n, reinterpret_cast<uint8_t*>(bytes.data()));
    if (!Append(bytes).ok())
        return 0;
    ++nextId_;
    NoteEvent(n.period, n.eventNumber);
    unsettled_.push_back(std::move(n));
    return unsettled_.back().id;
}

std::vector<uint64_t> NoticeOutbox::AddGroup(std::vector<TOutboxNotice> notices) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A place is stored in one byte, so a group holds at most 255 notices. The empty result stands
    // for an empty group, one too large and a failed write alike.
    if (notices.empty() || notices.size() > UINT8_MAX)
        return {};
    const int64_t now = platform::CurrentServices().clock->NowMillis();
    std::string bytes(notices.size() * kNoticeOutboxRecordSize, '\0');
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < notices.size(); ++i) {
        // With nextId_ 10 and size_ 1024, three notices get numbers 10, 11 and 12, offsets 1024,
        // 1536 and 2048, and places 1, 2 and 3. They go out in one write, and the places and group
        // size let Open take all of them or none.
        TOutboxNotice& n = notices[i];
        n.id = nextId_ + i;
        n.at = size_ + static_cast<int64_t>(i) * kNoticeOutboxRecordSize;
        n.place = static_cast<uint8_t>(i + 1);
        n.groupSize = static_cast<uint16_t>(notices.size());
        if (n.writtenMillis == 0)
            n.writtenMillis = now;
        codec::EncodeOutboxRecord('Q', n, reinterpret_cast<uint8_t*>(bytes.data()) + i * kNoticeOutboxRecordSize);
        ids.push_back(n.id);
    }
    if (!Append(bytes).ok())
        return {};
    nextId_ += notices.size();
    for (TOutboxNotice& n : notices) {
        NoteEvent(n.period, n.eventNumber);
        unsettled_.push_back(std::move(n));
    }
    return ids;
}

Status NoticeOutbox::Settle(uint64_t id, TOutboxNotice then, uint64_t* added) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (added)
        *added = 0;
    const auto it =
        std::find_if(unsettled_.begin(), unsettled_.end(), [id](const TOutboxNotice& u) { return u.id == id; });
    // A number that no longer waits is no error, so settling twice is harmless; `then` is not
    // added in that case, and *added stays 0.
    if (it == unsettled_.end())
        return Status::OK();
    std::string bytes(kNoticeOutboxRecordSize, '\0');
    codec::EncodeOutboxRecord('X', Alone(*it), reinterpret_cast<uint8_t*>(bytes.data()));
    // A `then` without a kind of notice means that nothing follows. Otherwise the settling record
    // and the new notice go out in one write.
    const bool follows = then.what != 0;
    if (follows) {
        then = Alone(std::move(then));
        then.id = nextId_;
        // The settling record takes the offset size_, so the notice that follows stands one record
        // further on.
        then.at = size_ + kNoticeOutboxRecordSize;
        if (then.writtenMillis == 0)
            then.writtenMillis = platform::CurrentServices().clock->NowMillis();
        bytes.resize(2 * kNoticeOutboxRecordSize);
        codec::EncodeOutboxRecord('Q', then, reinterpret_cast<uint8_t*>(bytes.data()) + kNoticeOutboxRecordSize);
    }
    if (Status s = Append(bytes); !s.ok())
        return s;
    // Memory changes only after the write. If the sync below fails, the notice stays settled here
    // and *added stays valid although an error is returned; dirty_ stays set, so a later Sync
    // tries again.
    unsettled_.erase(it);
    if (follows) {
        if (added)
            *added = nextId_;
        ++nextId_;
        unsettled_.push_back(std::move(then));
    }
    // What is settled is kept on the disk at once: a notice that went is not sent again.
    if (Status s = SyncLocked(); !s.ok())
        return s;
    CompactWhenDue();
    return Status::OK();
}

// Does nothing when the outbox is closed or has no new writes. dirty_ is cleared only after a
// successful sync. REQUIRES: mutex_.
Status NoticeOutbox::SyncLocked() {
    if (!file_.valid() || !dirty_)
        return Status::OK();
    if (int err = SyncOutbox(file_.fd()); err != 0)
        return platform::ErrnoStatus(err, path_, "sync");
    dirty_ = false;
    return Status::OK();
}

Status NoticeOutbox::Sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Status s = SyncLocked(); !s.ok())
        return s;
    CompactWhenDue();
    return Status::OK();
}

// Knows events whose notices are settled as well as those still waiting, but after a rewrite only
// the newest 1024.
bool NoticeOutbox::Recorded(const std::string& period, int32_t eventNumber) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_.count({period, eventNumber}) > 0;
}

// Counts only what Open replayed: Settle does not add to these counts while the program runs, and
// a rewrite clears them.
int NoticeOutbox::SettledActions(const std::string& period, int32_t eventNumber, const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = settledActions_.find({period, eventNumber, text});
    return it == settledActions_.end() ? 0 : it->second;
}

// Empty when the number no longer waits or belongs to a notice that is not a page.
std::string NoticeOutbox::EntryName(uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TOutboxNotice& u : unsettled_)
        if (u.id == id && u.what == 'P')
            return OutboxEntryName(path_, u);
    return std::string();
}

bool NoticeOutbox::PageSettled(uint64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it =
        std::find_if(unsettled_.begin(), unsettled_.end(), [id](const TOutboxNotice& u) { return u.id == id; });
    // Settled notices leave the list, so a number not found there counts as settled, even one that
    // was never given.
    if (it == unsettled_.end())
        return true;
    return IsSettledInFile(*it);
}

bool NoticeOutbox::IsSettledInFile(const TOutboxNotice& u) const {
    // REQUIRES: mutex_.
    uint8_t kind = 0;
    // Reads just the kind byte at the notice's offset. A failed read counts as not settled, so the
    // page goes on waiting.
    return u.what == 'P' && u.at >= 0 && file_.valid() && platform::ReadAt(file_.fd(), u.at + kKind, &kind, 1) == 0 &&
           kind == 'X';
}

std::vector<TOutboxNotice> NoticeOutbox::Unsettled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unsettled_;
}

void NoticeOutbox::ForgetSettledPages() {
    // The pager senders settle pages in the file; only what it says counts. REQUIRES: mutex_.
    std::erase_if(unsettled_, [&](const TOutboxNotice& u) { return IsSettledInFile(u); });
}

void NoticeOutbox::CompactWhenDue() {
    // Pages alone settle nothing here: their senders do, in the file. REQUIRES: mutex_.
    if (size_ <= compactBytes_ || dirty_)
        return;
    // Pages settled by their senders still stand in the list; without dropping them first, it
    // might never become empty and the file would go on growing.
    ForgetSettledPages();
    if (unsettled_.empty())
        (void)Compact();
}

Status NoticeOutbox::Compact() {
    // Nothing waits: a new file with the recent events' marks only, synced, takes the old one's
    // name; a program killed meanwhile finds the old file or the new one whole. REQUIRES: mutex_.
    const size_t keep = std::min(recent_.size(), kRecentEvents);
    // With 1500 events remembered, `first` points at index 476, and the 1024 events from there on
    // are kept. A rewritten file is thus at most 1024 * 512 = 524288 bytes long.
    const auto first = recent_.end() - static_cast<std::ptrdiff_t>(keep);
    std::string bytes(keep * kNoticeOutboxRecordSize, '\0');
    for (size_t i = 0; i < keep; ++i) {
        TOutboxNotice mark;
        mark.what = 'A';
        mark.period = first[static_cast<std::ptrdiff_t>(i)].first;
        mark.eventNumber = first[static_cast<std::ptrdiff_t>(i)].second;
        // Open sets nextId_ to at least a record's number plus one, so with nextId_ 41 the marks
        // carry 40 and the next start goes on at 41.
        mark.id = nextId_ - 1; // numbers are never given twice, through a rewrite too
        codec::EncodeOutboxRecord('X', mark, reinterpret_cast<uint8_t*>(bytes.data()) + i * kNoticeOutboxRecordSize);
    }
    platform::DurableFileWriter writer;
    if (Status s = writer.Begin(path_); !s.ok())
        return s;
    if (Status s = writer.Append(bytes); !s.ok())
        return s;
    platform::KillPoint("outbox.compact-written");
    // The new file is held before it takes the name: no other program can take it meanwhile.
    platform::FileHandle h;
    if (int r =
            platform::TryOpenShared(writer.temp(), platform::Access::ReadWrite, platform::Share::DenyNone, false, &h);
        r != 0)
        return platform::FileStatus(r, writer.temp(), "open");
    auto hold = std::make_unique<platform::RangeLock>();
    if (Status s = hold->Lock(h.fd(), kHolderByte, 1, false); !s.ok())
        return Status::IOError(writer.temp() + ": " + s.message());
    if (Status s = writer.Commit(); !s.ok()) {
        hold->Unlock();
        return s;
    }
    platform::KillPoint("outbox.compact-renamed");
    // Until the commit above, the old file stayed in use with its hold. Its lock is let go before
    // file_ is replaced, since that closes the descriptor the lock was taken on.
    hold_->Unlock();
    hold_ = std::move(hold);
    file_ = std::move(h);
    size_ = static_cast<int64_t>(bytes.size());
    dirty_ = false;
    // The memory is trimmed to what the new file says, so Recorded answers the same now as after a
    // restart.
    recent_.erase(recent_.begin(), first);
    recorded_ = std::set<std::pair<std::string, int32_t>>(recent_.begin(), recent_.end());
    settledActions_.clear();
    return Status::OK();
}

// The name carries all a pager sender needs: path "out", number 7 and offset 1024 give
// "out#7@1024", which OutboxPageClaim::Take splits again. It searches from the end, so the path
// itself may hold either sign.
std::string OutboxEntryName(const std::string& path, const TOutboxNotice& n) {
    return path + "#" + std::to_string(n.id) + "@" + std::to_string(n.at);
}

Status OutboxPageClaim::Take(const std::string& entry, bool* mine) {
    *mine = false;
    const size_t hash = entry.rfind('#');
    const size_t at = entry.rfind('@');
    uint64_t id = 0;
    int64_t offset = -1;
    // Both numbers must be used up to their last character: "#7x@1024" is refused because only one
    // of two characters was read. Text that is no number, or one too large, throws and is refused
    // the same way.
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
    // Waits for the record. Of two senders given the same page, the second gets here once the
    // first lets go, and then finds the page settled if the first settled it. The lock is a
    // member, so it outlasts this call.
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
    // After a rewrite another record may stand at this offset, so the number must match too. OK
    // with *mine false tells the sender that there is no page here for it to send.
    if (!codec::DecodeOutboxRecord(record, &kind, &n) || n.id != id || n.what != 'P' || kind != 'Q')
        return Status::OK();
    path_ = path;
    offset_ = offset;
    *mine = true;
    return Status::OK();
}

Status OutboxPageClaim::Settle() {
    // Without a claimed page, or after it was settled, there is nothing to do.
    if (offset_ < 0)
        return Status::OK();
    const uint8_t settled = 'X';
    // Only the kind byte changes and the checksum stays as it was, which DecodeOutboxRecord allows
    // for. offset_ is cleared only after the sync, so a failed call can be repeated.
    if (int rw = platform::WriteAt(file_.fd(), offset_ + kKind, &settled, 1); rw != 0)
        return platform::FileStatus(rw, path_, "write");
    if (::fdatasync(file_.fd()) != 0)
        return platform::ErrnoStatus(errno, path_, "sync");
    offset_ = -1;
    return Status::OK();
}

} // namespace korv
