#include "store/events/StackJournal.h"

#include "platform/FileError.h"
#include "platform/FolderNames.h"
#include "platform/Paths.h"
#include "store/base/Codec.h"
#include "store/base/Fnv.h"
#include "store/base/StationLog.h"
#include "store/base/WholeFile.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventRecord.h"
#include "store/events/EventSideFiles.h"
#include "store/events/Periods.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace korv {

namespace {

constexpr int kRecEntry = 0, kRecRule = 14, kRecDelayMark = 15, kRecFingerprint = 16;
static_assert(kRecFingerprint + 8 == kJournalRecordSize);

// The part of the image a journal vouches for: all but the account, which a renumbering rewrites.
constexpr int kFingerprintFrom = 11;

void EncodeRecord(const TEventStackEntry& entry, StackDuplicates rule, uint8_t delayMark, uint64_t fingerprint,
                  uint8_t* p) {
    codec::EncodeStackEntry(entry, p + kRecEntry);
    p[kRecRule] = static_cast<uint8_t>(rule);
    p[kRecDelayMark] = delayMark;
    codec::PutU64(p + kRecFingerprint, fingerprint);
}

// A name for a new journal: the computer (when it can name a file), the process and a count, the
// count of fixed width so that a program's journals sort in the order it made them (a held stack
// leaves several of them behind a program killed meanwhile).
std::string NewJournalPath() {
    static std::atomic<unsigned> counter{0};
    std::string computer = platform::ComputerName();
    if (!platform::IsSafeFileComponent(computer))
        computer = "STATION";
    char count[16];
    std::snprintf(count, sizeof count, "%010u", counter++);
    return platform::DataPath(std::string(kStackJournalFolder) + "\\" + computer + "." + std::to_string(::getpid()) +
                              "." + count + ".JNL");
}

} // namespace

uint64_t EventFingerprint(const TEventRecord& event) {
    uint8_t image[kEventRecordSize];
    codec::EncodeEvent(event, image);
    return Fnv1a64(image + kFingerprintFrom, kEventRecordSize - kFingerprintFrom);
}

TStackJournal::~TStackJournal() {
    // Unsettled: the file stays, for the next stack update to push what it records.
    handle_.Close();
}

Status TStackJournal::Record(const TEventStackEntry& entry, StackDuplicates rule, const TEventRecord& event,
                             int closingDelayOf) {
    if (closingDelayOf < -1 || closingDelayOf >= kSideFilePartitions)
        return Status::InvalidArgument("partition out of range");
    if (!handle_.valid()) {
        bool folderMade = false;
        for (int attempt = 0;; ++attempt) {
            std::string path = NewJournalPath();
            int fd = -1;
            const int r = CreateHeldFile(path, &fd);
            if (r == 0) {
                handle_ = platform::FileHandle(fd);
                path_ = std::move(path);
                break;
            }
            // The folder is made when a journal first finds it missing.
            if ((r == platform::kResultFileNotFound || r == platform::kResultPathNotFound) && !folderMade) {
                const std::string folder = platform::DataPath(kStackJournalFolder);
                if (::mkdir(folder.c_str(), 0770) != 0 && errno != EEXIST)
                    return platform::ErrnoStatus(errno, folder, "making the journal folder");
                folderMade = true;
                continue;
            }
            if (r != kResultFileExists || attempt >= 100)
                return platform::FileStatus(r, path, "journal create");
        }
    }
    uint8_t rec[kJournalRecordSize];
    EncodeRecord(entry, rule, static_cast<uint8_t>(closingDelayOf + 1), EventFingerprint(event), rec);
    if (keeping_) {
        kept_.insert(kept_.end(), rec, rec + sizeof rec);
        return Status::OK();
    }
    if (int r = platform::WriteAt(handle_.fd(), records_ * kJournalRecordSize, rec, sizeof rec); r != 0)
        return platform::FileStatus(r, path_, "journal write");
    ++records_;
    return Status::OK();
}

Status TStackJournal::WriteKept() {
    if (kept_.empty())
        return Status::OK();
    const int64_t n = static_cast<int64_t>(kept_.size()) / kJournalRecordSize;
    const int r = platform::WriteAt(handle_.fd(), records_ * kJournalRecordSize, kept_.data(), kept_.size());
    kept_.clear();
    if (r != 0)
        return platform::FileStatus(r, path_, "journal write");
    records_ += n;
    return Status::OK();
}

void TStackJournal::Settle() {
    if (!handle_.valid())
        return;
    // Removed while still held, so that nobody takes over a journal whose entries are pushed.
    ::unlink(path_.c_str());
    handle_.Close();
    records_ = 0;
    kept_.clear();
}

void TAdoptedJournals::Settle() {
    for (const std::string& p : paths)
        ::unlink(p.c_str());
    for (platform::FileHandle& h : files)
        h.Close();
    files.clear();
    paths.clear();
    entries.clear();
}

namespace {
thread_local const std::vector<std::string>* t_pushedHere = nullptr;
} // namespace

TJournalsPushedHere::TJournalsPushedHere(std::vector<std::string> paths)
    : paths_(std::move(paths)), outer_(t_pushedHere) {
    t_pushedHere = &paths_;
}

TJournalsPushedHere::~TJournalsPushedHere() {
    t_pushedHere = outer_;
}

namespace {

// Where an alarm screen puts an event instead of the stack: its account's follow-up file, or a box.
// A screen that dies after it wrote either and before it removed its journal leaves the event there,
// and the journal must not queue it a second time.
class ParkedElsewhere {
public:
    bool Holds(const TEventStackEntry& entry, const TEventRecord& event) {
        const std::string period = StackEntryPeriod(entry);
        TTimeRec time;
        TDateRec date;
        TEventStackEntry marker;
        if (ReadFollowUpFile(event.account.view(), time, date, kFollowUpExtension, marker) &&
            marker.eventNumber == entry.eventNumber && StackEntryPeriod(marker) == period)
            return true;
        for (int kind : {kPendingBoxKind, kWorkOrderBoxKind}) {
            const TPendingBox& box = Box(kind);
            for (int i = 0; i < box.Count(); ++i) {
                const TPendingItem& item = box.items[static_cast<size_t>(i)];
                if (item.eventNumber == entry.eventNumber && MakePeriodName(item.event.date) == period)
                    return true;
            }
        }
        return false;
    }

private:
    const TPendingBox& Box(int kind) {
        auto& box = boxes_[static_cast<size_t>(kind - kPendingBoxKind)];
        if (!box) {
            box.emplace();
            // One that cannot be read holds nothing here: the entry is queued, twice rather than lost.
            (void)ReadPendingBox(*box, kind);
        }
        return *box;
    }
    std::array<std::optional<TPendingBox>, 2> boxes_;
};

// A screen killed after it wrote the closing delay of its event and before the close: the event is
// queued again, so the delay goes (only the one that names the event, not one written since).
void UndoClosingDelay(const TEventRecord& event, const TEventStackEntry& entry, int partition) {
    const std::string extension = ClosingDelayExtension(partition);
    TTimeRec time;
    TDateRec date;
    TEventStackEntry marker;
    if (extension.empty() || !ReadFollowUpFile(event.account.view(), time, date, extension, marker) ||
        marker.clientRecord != entry.clientRecord || marker.dateTime != entry.dateTime)
        return;
    if (Status s = EraseAccountFile(event.account.view(), extension); !s.ok())
        AppendStationLog("the closing delay of an event queued again stays: " + s.message());
}

} // namespace

TAdoptedJournals AdoptStackJournals() {
    TAdoptedJournals out;
    const std::string folder = platform::DataPath(kStackJournalFolder);
    std::vector<std::string> listed;
    // Only the data folder's own journal folder: a link is not followed out of it. One that is there
    // and cannot be read is told, since the alarms of programs that stopped wait in it.
    if (const int err = platform::ListFolderNames(folder, &listed); err == ENOENT) {
        return out;
    } else if (err == ENOTDIR) {
        AppendStationLog(folder + ": the journal of alarms to queue is not a folder");
        return out;
    } else if (err != 0) {
        AppendStationLog(folder + ": the journal of alarms to queue cannot be read: " + std::strerror(err));
        return out;
    }
    std::vector<std::string> names;
    for (const std::string& name : listed)
        if (name.size() > 4 && platform::UpperName(name.substr(name.size() - 4)) == ".JNL")
            names.push_back(folder + "/" + name);
    // Oldest program first, as far as names tell: the order only matters for entries kept aside.
    std::sort(names.begin(), names.end());
    ParkedElsewhere parked;
    for (const std::string& path : names) {
        if (t_pushedHere && std::find(t_pushedHere->begin(), t_pushedHere->end(), path) != t_pushedHere->end())
            continue;
        platform::FileHandle h;
        // Held: its program keeps its entries and pushes them itself. What it records is read all
        // the same (a read takes no lock), so that none of it is taken meanwhile.
        const int r = platform::TryOpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, false, &h);
        const bool held = platform::IsBusyResult(r);
        if (r != 0 &&
            (!held || platform::TryOpenShared(path, platform::Access::Read, platform::Share::DenyNone, false, &h) != 0))
            continue;
        struct stat st {};
        if (fstat(h.fd(), &st) != 0 || st.st_nlink == 0 || !S_ISREG(st.st_mode))
            continue;
        const int64_t count =
            std::min<int64_t>(static_cast<int64_t>(st.st_size) / kJournalRecordSize, kJournalMaxRecords);
        std::vector<uint8_t> buf(static_cast<size_t>(count) * kJournalRecordSize);
        if (count > 0 && platform::ReadAt(h.fd(), 0, buf.data(), buf.size()) != 0)
            continue;
        if (held) {
            for (int64_t i = 0; i < count; ++i)
                out.unsettled.push_back(codec::DecodeStackEntry(buf.data() + i * kJournalRecordSize + kRecEntry));
            continue;
        }
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* p = buf.data() + i * kJournalRecordSize;
            TJournalEntry j;
            j.entry = codec::DecodeStackEntry(p + kRecEntry);
            j.rule = p[kRecRule] <= 2 ? static_cast<StackDuplicates>(p[kRecRule]) : StackDuplicates::Push;
            const uint64_t fingerprint = codec::GetU64(p + kRecFingerprint);
            TEventRecord event;
            // The program may have died after the record and before the event: then the number is
            // unused, or another event's, and the entry points at nothing of its own.
            if (j.entry.eventNumber >= 0 && ReadEvent(StackEntryPeriod(j.entry), event, j.entry.eventNumber) &&
                EventFingerprint(event) == fingerprint && !parked.Holds(j.entry, event)) {
                if (p[kRecDelayMark] > 0)
                    UndoClosingDelay(event, j.entry, p[kRecDelayMark] - 1);
                out.entries.push_back(j);
            } else
                ++out.dropped;
        }
        out.files.push_back(std::move(h));
        out.paths.push_back(path);
    }
    return out;
}

} // namespace korv
