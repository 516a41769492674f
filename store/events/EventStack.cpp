#include "store/events/EventStack.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/StationLog.h"
#include "store/base/WholeFile.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventRecord.h"
#include "store/events/StackJournal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

namespace korv {

namespace {

constexpr size_t kKeptAsideNoticeStep = 1000;

void Notice(const std::string& text) {
    AppendEventLog(text, kEventLogName);
    platform::CurrentServices().notices->Notice(text);
}

std::string Describe(const TEventStackEntry& e) {
    return "event " + std::to_string(e.eventNumber) + " of " + StackEntryPeriod(e) + " (client record " +
           std::to_string(e.clientRecord) + ", priority " + ShownStackPriority(e.StackPriority) + ")";
}

void NowDateTime(TDateRec& date, TTimeRec& time) {
    // Read once, so that date and time belong to the same moment.
    const platform::LocalDateTime now = platform::Now();
    date = {static_cast<uint16_t>(now.year), static_cast<uint16_t>(now.month), static_cast<uint16_t>(now.day),
            static_cast<uint16_t>(now.dayOfWeek)};
    time = {static_cast<uint16_t>(now.hour), static_cast<uint16_t>(now.minute), static_cast<uint16_t>(now.second),
            static_cast<uint16_t>(now.millisecond)};
}

// More entries than a stack file holds, with every alarm kept aside while the stack is full: a
// damaged (runaway or sparse) file, refused before it is read.
constexpr int64_t kMaxStackFileEntries = int64_t{1} << 20;

int PackedMonth(TPackedDateTime v) {
    return static_cast<int>((v >> 21) & 0x0F);
}

constexpr int kEventStackPriorities = static_cast<int>(kStackPriorityOrder.size());

// The place of an entry's priority in the pick order, 0 the most urgent.
int PickRank(const TEventStackEntry& e) {
    return static_cast<int>(kStackPriorityOrder.find(StackPickPriority(e)));
}

// True when `a` is taken before `b` of the same priority: the lower event number within one
// month, else the lower packed date-time.
bool TakenBefore(const TEventStackEntry& a, const TEventStackEntry& b) {
    const bool sameMonthLower = a.eventNumber < b.eventNumber && PackedMonth(a.dateTime) == PackedMonth(b.dateTime);
    return sameMonthLower || static_cast<int32_t>(a.dateTime) < static_cast<int32_t>(b.dateTime);
}

} // namespace

// Named, not file-local: TKeptIndex, declared in the header, holds sets of them.
namespace stack_keys {
// An entry's 14 bytes as one key, to find entries whole among thousands kept aside.
struct EntryKey {
    uint64_t hi, lo;
    bool operator==(const EntryKey&) const = default;
};
struct EntryKeyHash {
    size_t operator()(const EntryKey& k) const { return std::hash<uint64_t>()(k.hi * 0x9E3779B97F4A7C15ull ^ k.lo); }
};
using EntrySet = std::unordered_set<EntryKey, EntryKeyHash>;
} // namespace stack_keys

namespace {

using stack_keys::EntryKey;
using stack_keys::EntrySet;

EntryKey KeyOf(const TEventStackEntry& e) {
    return {static_cast<uint64_t>(static_cast<uint32_t>(e.eventNumber)) << 32 | static_cast<uint32_t>(e.clientRecord),
            static_cast<uint64_t>(e.dateTime) << 16 | static_cast<uint64_t>(static_cast<uint8_t>(e.delay)) << 8 |
                static_cast<uint8_t>(e.StackPriority)};
}

std::vector<TEventStackEntry> Decode(const uint8_t* p, int64_t count) {
    std::vector<TEventStackEntry> v;
    v.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        v.push_back(codec::DecodeStackEntry(p + i * kStackEntrySize));
    return v;
}

// The key of SameStackEvent: the event's number, client record and date-time.
EntryKey EventKeyOf(const TEventStackEntry& e) {
    return {static_cast<uint64_t>(static_cast<uint32_t>(e.eventNumber)) << 32 | static_cast<uint32_t>(e.clientRecord),
            static_cast<uint64_t>(e.dateTime)};
}

// An order of entries by the key of SameStackEvent.
bool EventOrder(const TEventStackEntry& a, const TEventStackEntry& b) {
    return std::tuple(a.eventNumber, a.clientRecord, a.dateTime) <
           std::tuple(b.eventNumber, b.clientRecord, b.dateTime);
}

// The key of the repeat check: an account waiting with a priority.
uint64_t AccountPriorityOf(const TEventStackEntry& e) {
    return static_cast<uint64_t>(static_cast<uint32_t>(e.clientRecord)) << 8 | static_cast<uint8_t>(e.StackPriority);
}

} // namespace

struct TKeptIndex {
    size_t from = 0;  // the place of the first entry covered among the kept ones
    size_t count = 0; // entries covered: kept[from] .. kept[from + count - 1]
    TEventStackEntry first, last;
    EntrySet keys;                                     // KeyOf each entry
    EntrySet events;                                   // EventKeyOf each entry in use
    std::unordered_map<uint64_t, int> accountPriority; // AccountPriorityOf each entry of an event, with its count
    bool twice = false;                                // an entry found twice

    // Only what the checks of a push look at: an entry in use, an account waiting with an event.
    void Add(const TEventStackEntry& e) {
        if (count == 0)
            first = e;
        last = e;
        ++count;
        twice = !keys.insert(KeyOf(e)).second || twice;
        if (!e.IsFree())
            events.insert(EventKeyOf(e));
        if (e.eventNumber >= 0)
            ++accountPriority[AccountPriorityOf(e)];
    }
};

namespace {

// What this program last read or wrote of EVTOVER.STK: its identity, size and time of change, its
// first and last whole entries as bytes (so that a file replaced in between is not taken for it),
// its entries in use and their index. A file is only appended to (all writers hold EVT.STK; a
// rewrite is a new file), so one that grew since needs only its new entries read.
struct KeptFileCache {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t size = 0;
    struct timespec changed {};
    std::array<uint8_t, kStackEntrySize> head{}, tail{};
    TKeptEntries inUse;
    std::shared_ptr<TKeptIndex> index;
};

std::mutex g_keptCacheMutex;
KeptFileCache g_keptCache;

// The stack (its path) whose being busy was told; forgotten at the next update that goes through.
std::mutex g_busyToldMutex;
std::string g_busyTold;

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Notes `size` bytes of whole entries, found at file offset `from` (0, or the cache's size) of the
// file `st` describes. REQUIRES: the cache mutex held.
void CacheKeptBytes(const struct stat& st, int64_t from, const uint8_t* bytes, int64_t size) {
    KeptFileCache& c = g_keptCache;
    if (from == 0) {
        c = KeptFileCache();
        c.index = std::make_shared<TKeptIndex>();
        const auto entries = static_cast<size_t>(size / kStackEntrySize);
        c.index->keys.reserve(entries);
        c.index->events.reserve(entries);
    } else if (c.index.use_count() > 1) {
        // A stack still holds the index: it keeps answering for what it covered.
        c.index = std::make_shared<TKeptIndex>(*c.index);
    }
    const int64_t count = size / kStackEntrySize;
    for (int64_t i = 0; i < count; ++i) {
        const TEventStackEntry e = codec::DecodeStackEntry(bytes + i * kStackEntrySize);
        if (!e.IsFree()) {
            c.inUse.push_back(e);
            c.index->Add(e);
        }
    }
    if (from == 0 && count > 0)
        std::copy(bytes, bytes + kStackEntrySize, c.head.begin());
    if (count > 0)
        std::copy(bytes + (count - 1) * kStackEntrySize, bytes + count * kStackEntrySize, c.tail.begin());
    c.valid = true;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.size = from + size;
    c.changed = st.st_ctim;
}

void ForgetKeptFile() {
    std::lock_guard<std::mutex> lock(g_keptCacheMutex);
    g_keptCache = KeptFileCache();
}

// The index of the entries this program last read or wrote of EVTOVER.STK, if any.
std::shared_ptr<const TKeptIndex> KnownKeptIndex() {
    std::lock_guard<std::mutex> lock(g_keptCacheMutex);
    return g_keptCache.valid ? g_keptCache.index : nullptr;
}

// Reads EVTOVER.STK, open as `f` with status `st`, through the cache: nothing when it did not
// change, only its new entries when it grew. Result 0 or the number of a failed read. REQUIRES: the
// cache mutex held.
int ReadKeptThroughCache(TRecordFile& f, const struct stat& st) {
    KeptFileCache& c = g_keptCache;
    const int64_t size = static_cast<int64_t>(st.st_size);
    const bool sameFile = c.valid && c.dev == st.st_dev && c.ino == st.st_ino && size % kStackEntrySize == 0;
    if (sameFile && size == c.size && SameTime(c.changed, st.st_ctim))
        return 0;
    if (sameFile && size > c.size && c.size > 0) {
        // The ends of what was known must still be there: a file written over is read again whole.
        std::array<uint8_t, kStackEntrySize> head{}, tail{};
        if (platform::ReadAt(f.fd(), 0, head.data(), head.size()) == 0 &&
            platform::ReadAt(f.fd(), c.size - kStackEntrySize, tail.data(), tail.size()) == 0 && head == c.head &&
            tail == c.tail) {
            std::vector<uint8_t> grown(static_cast<size_t>(size - c.size));
            if (int r = platform::ReadAt(f.fd(), c.size, grown.data(), grown.size()); r != 0) {
                c = KeptFileCache();
                return r;
            }
            CacheKeptBytes(st, c.size, grown.data(), static_cast<int64_t>(grown.size()));
            return 0;
        }
    }
    const int64_t whole = size - size % kStackEntrySize;
    std::vector<uint8_t> buf(static_cast<size_t>(whole));
    if (whole > 0)
        if (int r = platform::ReadAt(f.fd(), 0, buf.data(), buf.size()); r != 0) {
            c = KeptFileCache();
            return r;
        }
    CacheKeptBytes(st, 0, buf.data(), whole);
    // A size that is no whole number of entries is read whole at every load, and never appended to.
    if (whole != size)
        c.valid = false;
    return 0;
}

// After this program wrote EVTOVER.STK: appended `bytes` at `from` (the size it read), or made it
// anew (`from` 0). The cache follows when it knew the file as it was.
void NoteKeptWritten(const std::string& path, int64_t from, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(g_keptCacheMutex);
    struct stat st {};
    const bool known = from == 0 || (g_keptCache.valid && g_keptCache.size == from);
    if (!known || ::stat(path.c_str(), &st) != 0 || static_cast<int64_t>(st.st_size) != from + int64_t(bytes.size()) ||
        (from > 0 && (st.st_ino != g_keptCache.ino || st.st_dev != g_keptCache.dev))) {
        g_keptCache = KeptFileCache();
        return;
    }
    CacheKeptBytes(st, from, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
}

// Reads every whole entry of an open EVT.STK into `files`. Result 0, or the number of a failed read.
int ReadStackEntries(TRecordFile& f, TStackFiles& files, int64_t* fileSize) {
    const int64_t size = platform::FileSize(f.fd());
    *fileSize = size;
    if (size < 0)
        return platform::ResultFromErrno(errno, f.path());
    const int64_t count = size / kStackEntrySize;
    if (count == 0)
        return 0;
    if (!WithinRecordLimit(f, kMaxStackFileEntries))
        return platform::kResultEndOfFile;
    std::vector<uint8_t> buf(static_cast<size_t>(count) * kStackEntrySize);
    if (int r = platform::ReadAt(f.fd(), 0, buf.data(), buf.size()); r != 0)
        return r;
    std::vector<TEventStackEntry> all = Decode(buf.data(), count);
    const auto inSlots = std::min<int64_t>(count, kEventStackSlots);
    files.onStack.assign(all.begin(), all.begin() + inSlots);
    for (auto it = all.begin() + inSlots; it != all.end(); ++it)
        if (!it->IsFree())
            files.past.push_back(*it);
    return 0;
}

// Reads the entries of EVTOVER.STK into `files` and their index into *index. True when it was read or
// does not exist.
bool ReadKeptEntries(TStackFiles& files, std::shared_ptr<const TKeptIndex>* index, std::string* error) {
    TRecordFile f;
    int r = OpenRecordFileRead(f, kEventStackKeptFile, kStackEntrySize);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound) {
        ForgetKeptFile();
        return true;
    }
    if (r == 0 && !WithinRecordLimit(f, kMaxStackFileEntries))
        r = platform::kResultEndOfFile;
    struct stat st {};
    if (r == 0 && fstat(f.fd(), &st) != 0)
        r = platform::ResultFromErrno(errno, f.path());
    if (r == 0) {
        files.keptFileExists = true;
        files.keptFileSize = static_cast<int64_t>(st.st_size);
        std::lock_guard<std::mutex> lock(g_keptCacheMutex);
        r = ReadKeptThroughCache(f, st);
        if (r == 0) {
            files.kept = g_keptCache.inUse;
            *index = g_keptCache.index;
        }
    }
    CloseRecordFile(f);
    if (r != 0) {
        *error = IOErrorMessage(platform::DataPath(kEventStackKeptFile), r);
        return false;
    }
    return true;
}

// Reads the open stack file and the kept entries into a cleared buffer. A kept entry that is in a
// slot, or kept twice, was left by an update that stopped between its writes: it is kept once.
// Reports a stack file of the wrong size and such entries when `report` is set (the next write
// makes the files right).
Status LoadEventStack(TRecordFile& f, TEventStack& stack, bool report) {
    ClearEventStack(stack);
    stack.files = TStackFiles();
    int64_t size = 0;
    if (int r = ReadStackEntries(f, stack.files, &size); r != 0) {
        ClearEventStack(stack);
        stack.files = TStackFiles();
        return IOErrorStatus(f.path(), r);
    }
    std::string error;
    std::shared_ptr<const TKeptIndex> index;
    if (!ReadKeptEntries(stack.files, &index, &error)) {
        ClearEventStack(stack);
        stack.files = TStackFiles();
        return Status::IOError(error);
    }
    std::copy(stack.files.onStack.begin(), stack.files.onStack.end(), stack.entries.begin());
    // As an update that went through leaves them: nothing kept twice or in a slot. The index then
    // answers for the kept entries, however many.
    if (index && !index->twice && stack.files.past.empty() && index->count == stack.files.kept.size() &&
        std::none_of(stack.entries.begin(), stack.entries.end(),
                     [&](const TEventStackEntry& e) { return !e.IsFree() && index->keys.count(KeyOf(e)) > 0; })) {
        stack.kept = stack.files.kept;
        stack.keptIndex = std::move(index);
    } else {
        EntrySet seen(stack.files.past.size() + stack.files.kept.size() + kEventStackSlots);
        for (const TEventStackEntry& e : stack.entries)
            if (!e.IsFree())
                seen.insert(KeyOf(e));
        int twice = 0;
        auto keepOnce = [&](const TEventStackEntry& e) {
            if (seen.insert(KeyOf(e)).second)
                stack.kept.push_back(e);
            else
                ++twice;
        };
        std::for_each(stack.files.past.begin(), stack.files.past.end(), keepOnce);
        std::for_each(stack.files.kept.begin(), stack.files.kept.end(), keepOnce);
        if (report && twice > 0)
            Notice(std::to_string(twice) +
                   " stack entries were found twice (an update of the stack stopped halfway); each is kept once");
    }
    if (report && size != kEventStackFileSize && size != 0) {
        int inUse = 0;
        for (const TEventStackEntry& e : stack.entries)
            inUse += e.IsFree() ? 0 : 1;
        Notice("EVT.STK held " + std::to_string(size) + " bytes instead of " + std::to_string(kEventStackFileSize) +
               "; its " + std::to_string(inUse) + " waiting entries on the stack and " +
               std::to_string(stack.kept.size()) + " kept aside are kept");
    }
    return Status::OK();
}

// The indexes answer for runs of kept entries in place: one taken from among them breaks them.
void ForgetKeptIndexes(TEventStack& stack) {
    stack.keptIndex.reset();
    stack.keptPushed.reset();
}

// The kept entries but those at `gone` (sorted): the rest in their order.
void DropKept(TEventStack& stack, const std::vector<size_t>& gone) {
    if (gone.empty())
        return;
    ForgetKeptIndexes(stack);
    size_t leading = 0;
    while (leading < gone.size() && gone[leading] == leading)
        ++leading;
    if (leading == gone.size()) {
        stack.kept.pop_front(leading);
        return;
    }
    TKeptEntries rest;
    for (size_t i = 0, g = 0; i < stack.kept.size(); ++i) {
        if (g < gone.size() && gone[g] == i)
            ++g;
        else
            rest.push_back(stack.kept[i]);
    }
    stack.kept = std::move(rest);
}

// Moves kept entries into free slots, the most urgent first: those takeable now before the others,
// each by priority, then the oldest. True when any moved.
bool StackKeptEntries(TEventStack& stack) {
    size_t free = 0;
    for (const TEventStackEntry& slot : stack.entries)
        free += slot.IsFree() ? 1 : 0;
    if (free == 0 || stack.kept.empty())
        return false;
    std::vector<size_t> gone;
    if (free >= stack.kept.size()) {
        for (size_t i = 0; i < stack.kept.size(); ++i)
            gone.push_back(i);
    } else {
        TDateRec nowDate;
        TTimeRec nowTime;
        NowDateTime(nowDate, nowTime);
        std::vector<int> rank(stack.kept.size());
        for (size_t i = 0; i < stack.kept.size(); ++i) {
            const TEventStackEntry& e = stack.kept[i];
            const bool now = IsStackEntryTakeable(e, nowDate, nowTime) && !AwaitsItsJournal(stack, e);
            rank[i] = PickRank(e) + (now ? 0 : kEventStackPriorities);
        }
        std::vector<bool> taken(stack.kept.size(), false);
        for (size_t n = 0; n < free; ++n) {
            size_t best = stack.kept.size();
            for (size_t i = 0; i < stack.kept.size(); ++i) {
                if (taken[i])
                    continue;
                if (best == stack.kept.size() || rank[i] < rank[best] ||
                    (rank[i] == rank[best] && TakenBefore(stack.kept[i], stack.kept[best])))
                    best = i;
            }
            taken[best] = true;
        }
        for (size_t i = 0; i < taken.size(); ++i)
            if (taken[i])
                gone.push_back(i);
    }
    size_t next = 0;
    for (TEventStackEntry& slot : stack.entries) {
        if (next == gone.size())
            break;
        if (slot.IsFree())
            slot = stack.kept[gone[next++]];
    }
    DropKept(stack, gone);
    return true;
}

// True when `now` is `before` with some entries left out, in order; their places in `before` in
// *removed.
bool KeptRemovedFrom(const TKeptEntries& before, const TKeptEntries& now, std::vector<size_t>* removed) {
    if (now.size() > before.size())
        return false;
    size_t j = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (j < now.size() && before[i] == now[j])
            ++j;
        else
            removed->push_back(i);
    }
    return j == now.size();
}

// Makes EVTOVER.STK hold exactly `entries` (removes it when there are none), replacing it whole.
Status WriteKeptFile(const TKeptEntries& entries) {
    const std::string path = platform::DataPath(kEventStackKeptFile);
    if (entries.empty()) {
        ForgetKeptFile();
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec)
            return platform::ErrnoStatus(ec.value(), path, "remove");
        return Status::OK();
    }
    std::string bytes(entries.size() * kStackEntrySize, '\0');
    for (size_t i = 0; i < entries.size(); ++i)
        codec::EncodeStackEntry(entries[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kStackEntrySize);
    // The bytes are synced before the new file takes the name, so that no power cut leaves the name
    // on an empty file. The name is not synced, as EVT.STK's slots and the entries appended here are
    // not: what these files must stand is a program killed at any moment, which the rename stands,
    // and the folder's sync cost a take at a full stack more than all the rest of it.
    platform::DurableFileWriter w;
    std::string staged;
    Status s = w.Begin(path);
    if (s.ok())
        s = w.Append(bytes);
    if (s.ok())
        s = w.Stage(&staged);
    if (s.ok() && ::rename(staged.c_str(), path.c_str()) != 0) {
        s = platform::ErrnoStatus(errno, path, "replace");
        ::unlink(staged.c_str());
    }
    if (!s.ok()) {
        ForgetKeptFile();
        return s;
    }
    NoteKeptWritten(path, 0, bytes);
    return Status::OK();
}

// Appends the entries from `from` on to EVTOVER.STK, which holds `size` bytes of whole entries
// (created when it does not exist), in one write: a program killed meanwhile leaves the file as it
// was or with all of them.
Status AppendKeptFile(const TKeptEntries& entries, size_t from, int64_t size) {
    const std::string path = platform::DataPath(kEventStackKeptFile);
    std::string bytes((entries.size() - from) * kStackEntrySize, '\0');
    for (size_t i = from; i < entries.size(); ++i)
        codec::EncodeStackEntry(entries[i], reinterpret_cast<uint8_t*>(bytes.data()) + (i - from) * kStackEntrySize);
    if (int r = platform::AppendShared(path, bytes); r != 0) {
        ForgetKeptFile();
        return IOErrorStatus(path, r);
    }
    NoteKeptWritten(path, size, bytes);
    return Status::OK();
}

// Writes the buffer to the open EVT.STK and to EVTOVER.STK without closing, so that a program that
// dies between any two steps leaves every entry on one file at least and a taken entry on none:
//   1. EVTOVER.STK := the kept entries of the file but those taken, then the new kept ones;
//   2. EVT.STK := the slots;
//   3. EVTOVER.STK := the kept entries.
// Steps 1 and 3 are left out when they change nothing. `stack.files` then says what the files hold.
Status WriteStackFiles(TRecordFile& f, TEventStack& stack) {
    TStackFiles& disk = stack.files;
    const bool keptOnlyAdded = disk.past.empty() && stack.kept.StartsWith(disk.kept);
    // Whether EVTOVER.STK holds the kept entries as they end once step 1 is done.
    bool keptWritten = false;
    TKeptEntries held;
    bool heldFileExists = false;
    int64_t heldSize = 0;
    if (keptOnlyAdded && !stack.kept.empty() && disk.keptFileSize % kStackEntrySize == 0) {
        // Entries kept aside behind those of the file (a push onto a full stack): nothing of the file
        // goes, so the new ones are appended, at a cost that does not grow with the file.
        if (stack.kept.size() > disk.kept.size()) {
            // The index of what this program knows of the file grows with it in place once no
            // stack holds it; the stack takes it again below.
            stack.keptIndex.reset();
            const size_t added = stack.kept.size() - disk.kept.size();
            if (Status s = AppendKeptFile(stack.kept, disk.kept.size(), disk.keptFileExists ? disk.keptFileSize : 0);
                !s.ok())
                return s;
            disk.kept = stack.kept;
            disk.keptFileSize =
                (disk.keptFileExists ? disk.keptFileSize : 0) + static_cast<int64_t>(added) * kStackEntrySize;
            disk.keptFileExists = true;
            stack.keptIndex = KnownKeptIndex();
            if (stack.keptIndex && stack.keptIndex->count == stack.kept.size())
                stack.keptPushed.reset();
        }
        keptWritten = true;
    } else {
        TKeptEntries grown;
        std::vector<size_t> removed;
        if (keptOnlyAdded) {
            grown = stack.kept;
        } else if (disk.past.empty() && KeptRemovedFrom(disk.kept, stack.kept, &removed)) {
            // Entries only left (a take, or kept ones moved into slots): those now in a slot stay
            // until the slots are written, the taken ones go.
            std::vector<size_t> taken;
            for (size_t i : removed)
                if (std::none_of(stack.entries.begin(), stack.entries.end(),
                                 [&](const TEventStackEntry& e) { return e == disk.kept[i]; }))
                    taken.push_back(i);
            if (taken.empty()) {
                grown = disk.kept;
            } else {
                for (size_t i = 0, t = 0; i < disk.kept.size(); ++i) {
                    if (t < taken.size() && taken[t] == i)
                        ++t;
                    else
                        grown.push_back(disk.kept[i]);
                }
            }
        } else {
            EntrySet now(kEventStackSlots + stack.kept.size()), inGrown(disk.kept.size() + stack.kept.size());
            for (const TEventStackEntry& e : stack.entries)
                if (!e.IsFree())
                    now.insert(KeyOf(e));
            for (const TEventStackEntry& e : stack.kept)
                now.insert(KeyOf(e));
            auto taken = [&](const TEventStackEntry& e) { return now.count(KeyOf(e)) == 0; };
            for (const TEventStackEntry& e : disk.kept)
                if (!taken(e) && inGrown.insert(KeyOf(e)).second)
                    grown.push_back(e);
            for (const TEventStackEntry& e : stack.kept)
                if (inGrown.insert(KeyOf(e)).second)
                    grown.push_back(e);
        }
        // What EVTOVER.STK holds from here on, and whether it exists.
        held = disk.kept;
        heldFileExists = disk.keptFileExists;
        heldSize = disk.keptFileSize;
        if (grown != disk.kept) {
            if (Status s = WriteKeptFile(grown); !s.ok())
                return s;
            held = std::move(grown);
            heldFileExists = !held.empty();
            heldSize = static_cast<int64_t>(held.size()) * kStackEntrySize;
        }
    }
    platform::KillPoint("stack.kept-grown");

    uint8_t buf[kEventStackFileSize];
    for (int i = 0; i < kEventStackSlots; ++i)
        codec::EncodeStackEntry(stack.entries[i], buf + i * kStackEntrySize);
    // One write: a program killed during it leaves the old slots or the new ones.
    if (!f.WriteAt(0, buf, kEventStackSlots))
        return IOErrorStatus(f.path(), f.ioResult());
    // A file that was longer keeps nothing past the slots: its extra entries are kept aside by now.
    if (platform::FileSize(f.fd()) != kEventStackFileSize && !f.Truncate())
        return IOErrorStatus(f.path(), f.ioResult());
    platform::KillPoint("stack.slots-written");

    disk.onStack.assign(stack.entries.begin(), stack.entries.end());
    disk.past.clear();
    if (keptWritten)
        return Status::OK();
    if (stack.kept != held || (stack.kept.empty() && heldFileExists)) {
        if (Status s = WriteKeptFile(stack.kept); !s.ok()) {
            // The slots are written and every entry is on a file: the update stands (a taken entry
            // has left the stack for good). What EVTOVER.STK still lists of the slots is kept once
            // by the next load, as after a program that stopped here.
            Notice(s.message() + "; " + std::string(kEventStackKeptFile) +
                   " still lists entries now in the stack's slots, kept once by the next update");
            disk.kept = std::move(held);
            disk.keptFileExists = heldFileExists;
            disk.keptFileSize = heldSize;
            return Status::OK();
        }
    }
    disk.kept = stack.kept;
    disk.keptFileExists = !stack.kept.empty();
    disk.keptFileSize = static_cast<int64_t>(stack.kept.size()) * kStackEntrySize;
    return Status::OK();
}

// Puts an entry into the first free slot; false when there is none.
bool PutInFreeSlot(TEventStack& stack, const TEventStackEntry& e) {
    for (TEventStackEntry& slot : stack.entries) {
        if (slot.IsFree()) {
            slot = e;
            return true;
        }
    }
    return false;
}

// True while `index` still answers for the kept entries it covers (they are there, first to last).
bool Answers(const TKeptIndex* index, const TKeptEntries& kept) {
    if (!index || index->from + index->count > kept.size())
        return false;
    return index->count == 0 ||
           (kept[index->from] == index->first && kept[index->from + index->count - 1] == index->last);
}

// True when a kept entry matches `test`; `indexed` answers for the entries an index covers, and
// those of no index are looked at one by one.
template <typename Indexed, typename Test>
bool AnyKept(const TEventStack& stack, const Indexed& indexed, const Test& test) {
    auto scan = [&](size_t from, size_t to) {
        return from < to && std::any_of(stack.kept.begin() + static_cast<std::ptrdiff_t>(from),
                                        stack.kept.begin() + static_cast<std::ptrdiff_t>(to), test);
    };
    size_t done = 0; // kept[0] .. kept[done - 1] answered for
    for (const TKeptIndex* index : {stack.keptIndex.get(), static_cast<const TKeptIndex*>(stack.keptPushed.get())}) {
        if (!Answers(index, stack.kept))
            continue;
        if (indexed(*index) || scan(done, index->from))
            return true;
        done = std::max(done, index->from + index->count);
    }
    return scan(done, stack.kept.size());
}

// Brings the index of the entries this buffer kept aside up to its last kept entry: from the end of
// the file's index (or the first kept entry), copied first when a copy of the buffer shares it.
void IndexPushedKept(TEventStack& stack) {
    if (!Answers(stack.keptPushed.get(), stack.kept)) {
        stack.keptPushed = std::make_shared<TKeptIndex>();
        stack.keptPushed->from = Answers(stack.keptIndex.get(), stack.kept) ? stack.keptIndex->count : 0;
    } else if (stack.keptPushed.use_count() > 1) {
        stack.keptPushed = std::make_shared<TKeptIndex>(*stack.keptPushed);
    }
    TKeptIndex& index = *stack.keptPushed;
    for (size_t i = index.from + index.count; i < stack.kept.size(); ++i)
        index.Add(stack.kept[i]);
}

bool OnStack(const TEventStack& stack, const TEventStackEntry& e) {
    auto same = [&](const TEventStackEntry& s) { return !s.IsFree() && SameStackEvent(s, e); };
    return std::any_of(stack.entries.begin(), stack.entries.end(), same) ||
           AnyKept(
               stack, [&](const TKeptIndex& index) { return index.events.count(EventKeyOf(e)) > 0; }, same);
}

// Takes over the journals no program holds (their entries not on the stack yet are pushed) and writes
// the stack at once, before the caller changes anything: an entry taken over must be on the files
// before the journal that names it goes, and before anybody may take it.
Status AdoptJournals(TRecordFile& f, TEventStack& stack) {
    TAdoptedJournals adopted = AdoptStackJournals();
    stack.unsettled = std::move(adopted.unsettled);
    // Sorted, to be looked up at each slot of each pick.
    std::sort(stack.unsettled.begin(), stack.unsettled.end(), EventOrder);
    if (adopted.empty())
        return Status::OK();
    int pushed = 0;
    for (const TJournalEntry& j : adopted.entries) {
        const StackAdd added = AddStackEntry(j.entry, stack, j.rule);
        pushed += added == StackAdd::Stacked || added == StackAdd::Kept;
    }
    // The journals stay (let go) when this fails: the next update takes them over again.
    if (Status s = WriteStackFiles(f, stack); !s.ok())
        return s;
    platform::KillPoint("stack.journals-pushed");
    const size_t files = adopted.paths.size();
    const int dropped = adopted.dropped;
    adopted.Settle();
    if (pushed > 0 || dropped > 0)
        Notice(std::to_string(pushed) +
               " alarm(s) stored by a program that stopped before queuing them pushed onto "
               "the stack (" +
               std::to_string(files) + " journal(s); " + std::to_string(dropped) +
               " entries whose event was never stored dropped)");
    return Status::OK();
}

// An entry whose priority byte is none of the pick's would wait for good: it takes the lowest
// priority, and that is told. True when it was mended.
bool MendPriority(TEventStackEntry& e) {
    if (e.IsFree() || StackPickPriority(e) == e.StackPriority)
        return false;
    Notice("Stack entry with the unreadable priority " + ShownStackPriority(e.StackPriority) + " taken as priority " +
           std::string(1, kStackPriorityOrder.back()) + ": " + Describe(e));
    e.StackPriority = kStackPriorityOrder.back();
    return true;
}

// Mends the entries of the buffer whose priority is unreadable (MendPriority).
void MendPriorities(TEventStack& stack) {
    for (TEventStackEntry& e : stack.entries)
        MendPriority(e);
    std::vector<size_t> bad;
    for (size_t i = 0; i < stack.kept.size(); ++i)
        if (!stack.kept[i].IsFree() && StackPickPriority(stack.kept[i]) != stack.kept[i].StackPriority)
            bad.push_back(i);
    if (bad.empty())
        return;
    // Rare: the kept entries are copied with theirs mended.
    TKeptEntries mended;
    for (size_t i = 0, b = 0; i < stack.kept.size(); ++i) {
        TEventStackEntry e = stack.kept[i];
        if (b < bad.size() && bad[b] == i) {
            MendPriority(e);
            ++b;
        }
        mended.push_back(e);
    }
    stack.kept = std::move(mended);
    ForgetKeptIndexes(stack);
}

// The update open of EVT.STK done, reads it for an update: the stack, its kept entries moved into
// free slots, the journals let go of pushed. On failure nothing may be written back.
Status LoadForUpdate(TRecordFile& f, TEventStack& stack) {
    Status s = LoadEventStack(f, stack, true /*report*/);
    if (s.ok()) {
        MendPriorities(stack);
        StackKeptEntries(stack);
        s = AdoptJournals(f, stack);
    }
    return s;
}

} // namespace

void ClearEventStack(TEventStack& stack) {
    for (TEventStackEntry& e : stack.entries)
        ClearStackEntry(e);
    stack.kept.clear();
    ForgetKeptIndexes(stack);
    stack.unsettled.clear();
}

char StackPickPriority(const TEventStackEntry& entry) {
    const char p = entry.StackPriority;
    return kStackPriorityOrder.find(p) != std::string_view::npos ? p : kStackPriorityOrder.back();
}

bool AwaitsItsJournal(const TEventStack& stack, const TEventStackEntry& entry) {
    return std::binary_search(stack.unsettled.begin(), stack.unsettled.end(), entry, EventOrder);
}

StackDuplicates DuplicateRule(bool duplicateCheck, const TCompanyConfig& config) {
    if (!duplicateCheck)
        return StackDuplicates::Push;
    return config.AutoSaveSamePriority ? StackDuplicates::DropRepeat : StackDuplicates::LowerRepeat;
}

std::string EventStackKey(int32_t clientRecord) {
    return std::to_string(clientRecord);
}

bool IsStackEntryTakeable(const TEventStackEntry& entry, const TDateRec& nowDate, const TTimeRec& nowTime) {
    if (entry.eventNumber < 0)
        return false;
    if (entry.delay <= 0)
        return true;
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, entry.dateTime);
    // -1 for an entry dated later than now: never takeable with a delay running.
    return MinutesBetween(date, nowDate, time, nowTime) >= entry.delay;
}

bool ReadEventStack(TEventStack& stack) {
    ClearEventStack(stack);
    TRecordFile f;
    if (OpenRecordFileRead(f, kEventStackFile, kStackEntrySize) != 0) {
        CloseRecordFile(f);
        return false;
    }
    Status s = LoadEventStack(f, stack, false /*report*/);
    CloseRecordFile(f);
    return s.ok();
}

Status OpenEventStack(TRecordFile& file, TEventStack& stack) {
    ClearEventStack(stack);
    stack.files = TStackFiles();
    int r = OpenOrCreateRecordFileWrite(file, kEventStackFile, kStackEntrySize);
    if (r != 0) {
        CloseRecordFile(file);
        return IOErrorStatus(platform::DataPath(kEventStackFile), r);
    }
    Status s = LoadForUpdate(file, stack);
    if (!s.ok()) {
        // Writing back a buffer that was not read would wipe the waiting alarms.
        Notice(s.message());
        CloseRecordFile(file);
        return s;
    }
    return Status::OK();
}

Status PushJournalEntries() {
    std::error_code ec;
    bool any = false;
    for (const auto& e : std::filesystem::directory_iterator(platform::DataPath(kStackJournalFolder), ec)) {
        const std::string name = e.path().filename().string();
        any = any || (name.size() > 4 && platform::UpperName(name.substr(name.size() - 4)) == ".JNL");
    }
    if (!any)
        return Status::OK();
    TRecordFile file;
    TEventStack stack;
    // The open takes the journals over and writes what they hold.
    if (Status s = OpenEventStack(file, stack); !s.ok())
        return s;
    CloseRecordFile(file);
    return Status::OK();
}

Status WriteEventStack(TRecordFile& file, TEventStack& stack, const std::vector<TStackJournal*>& settled) {
    if (!file.IsOpen())
        return Status::IOError(std::string(kEventStackFile) + " is not open for update");
    // The kept entries are rewritten while EVT.STK is still held: every writer of them holds it.
    Status s = WriteStackFiles(file, stack);
    if (s.ok()) {
        platform::KillPoint("stack.written");
        // Still under EVT.STK: nobody may take an entry over from a journal once it is on the stack.
        for (TStackJournal* j : settled)
            if (j)
                j->Settle();
    }
    int c = CloseRecordFile(file);
    if (s.ok() && c != 0)
        s = IOErrorStatus(platform::DataPath(kEventStackFile), c);
    if (!s.ok())
        Notice(s.message());
    else {
        std::lock_guard<std::mutex> lock(g_busyToldMutex);
        g_busyTold.clear();
    }
    return s;
}

void TellStackNotUpdated(const std::string& what, const Status& why) {
    if (why.IsBusy()) {
        const std::string stack = platform::DataPath(kEventStackFile);
        std::lock_guard<std::mutex> lock(g_busyToldMutex);
        if (g_busyTold == stack)
            return;
        g_busyTold = stack;
    }
    AppendEventLog(what + ": " + why.ToString(), kEventLogName);
}

StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, bool duplicateCheck,
                       const TCompanyConfig& config) {
    return AddStackEntry(entry, stack, DuplicateRule(duplicateCheck, config));
}

StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, StackDuplicates rule) {
    if (OnStack(stack, entry))
        return StackAdd::AlreadyWaiting;
    TEventStackEntry e = entry;
    MendPriority(e);
    if (rule != StackDuplicates::Push) {
        auto same = [&](const TEventStackEntry& s) {
            return s.eventNumber >= 0 && s.clientRecord == e.clientRecord && s.StackPriority == e.StackPriority;
        };
        const bool found = std::any_of(stack.entries.begin(), stack.entries.end(), same) ||
                           AnyKept(
                               stack,
                               [&](const TKeptIndex& index) {
                                   const auto it = index.accountPriority.find(AccountPriorityOf(e));
                                   return it != index.accountPriority.end() && it->second > 0;
                               },
                               same);
        if (found) {
            if (rule == StackDuplicates::DropRepeat)
                return StackAdd::Dropped;
            e.StackPriority = '0';
        }
    }
    if (PutInFreeSlot(stack, e))
        return StackAdd::Stacked;
    stack.kept.push_back(e);
    IndexPushedKept(stack);
    // Told when the stack fills, then once a thousand entries aside: a flood of alarms onto a full
    // stack does not write a log line each.
    if (stack.kept.size() == 1)
        Notice("The event stack is full: " + Describe(e) + " waits aside until a slot frees");
    else if (stack.kept.size() % kKeptAsideNoticeStep == 0)
        Notice("The event stack is full: " + std::to_string(stack.kept.size()) +
               " events wait aside until slots free, the newest " + Describe(e));
    return StackAdd::Kept;
}

bool PickNextStackEntry(TEventStack& stack, TEventStackEntry& chosen, const TLockOwner& owner) {
    TDateRec nowDate;
    TTimeRec nowTime;
    NowDateTime(nowDate, nowTime);
    // One look at EVT.LCK per account and pick: an account appears in many entries. Only the
    // entry about to be chosen is looked at; one held by another computer puts its account aside.
    std::map<int32_t, bool> held;
    auto heldByOther = [&](int32_t clientRecord) {
        auto it = held.find(clientRecord);
        if (it == held.end())
            it = held.emplace(clientRecord, IsLockHeld(kEventLockFile, EventStackKey(clientRecord))).first;
        return it->second;
    };
    // The slots, then the entries kept aside: one pool in the pick order, whatever file holds them.
    const size_t slots = stack.entries.size(), all = slots + stack.kept.size();
    auto at = [&](size_t i) -> const TEventStackEntry& { return i < slots ? stack.entries[i] : stack.kept[i - slots]; };
    std::vector<size_t> candidates;
    for (size_t i = 0; i < all; ++i) {
        const TEventStackEntry& e = at(i);
        if (IsStackEntryTakeable(e, nowDate, nowTime) && !AwaitsItsJournal(stack, e))
            candidates.push_back(i);
    }
    for (;;) {
        size_t best = all;
        for (size_t i : candidates) {
            const TEventStackEntry& e = at(i);
            if (held.count(e.clientRecord) > 0 && held[e.clientRecord])
                continue;
            if (best == all || PickRank(e) < PickRank(at(best)) ||
                (PickRank(e) == PickRank(at(best)) && TakenBefore(e, at(best))))
                best = i;
        }
        if (best == all)
            return false;
        if (heldByOther(at(best).clientRecord))
            continue;
        chosen = at(best);
        // Without the key another workstation could take an event of the account meanwhile.
        if (!AcquireLock(kEventLockFile, EventStackKey(chosen.clientRecord), owner))
            return false;
        if (best < slots)
            ClearStackEntry(stack.entries[best]);
        else
            DropKept(stack, {best - slots});
        return true;
    }
}

std::vector<TEventStackEntry> WaitingStackEntries(const TEventStack& stack) {
    std::vector<TEventStackEntry> waiting;
    waiting.reserve(stack.entries.size() + stack.kept.size());
    auto inUse = [](const TEventStackEntry& e) { return e.eventNumber >= 0; };
    std::copy_if(stack.entries.begin(), stack.entries.end(), std::back_inserter(waiting), inUse);
    std::copy_if(stack.kept.begin(), stack.kept.end(), std::back_inserter(waiting), inUse);
    return waiting;
}

bool RemoveStackEntry(TEventStack& stack, const TEventStackEntry& entry) {
    auto& slots = stack.entries;
    if (const auto found = std::find(slots.begin(), slots.end(), entry); found != slots.end()) {
        std::move(found + 1, slots.end(), found);
        ClearStackEntry(slots.back());
        slots.back().delay = -1;
        return true;
    }
    const auto kept = std::find(stack.kept.begin(), stack.kept.end(), entry);
    if (kept == stack.kept.end())
        return false;
    DropKept(stack, {static_cast<size_t>(kept - stack.kept.begin())});
    return true;
}

int CountDueStackEntries(const TEventStack& stack, std::string_view priority, uint8_t& waiting) {
    if (priority.empty())
        return 0;
    TDateRec nowDate;
    TTimeRec nowTime;
    NowDateTime(nowDate, nowTime);
    int count = 0;
    auto due = [&](const TEventStackEntry& e) {
        return StackPickPriority(e) == priority[0] && IsStackEntryTakeable(e, nowDate, nowTime);
    };
    count += static_cast<int>(std::count_if(stack.entries.begin(), stack.entries.end(), due));
    count += static_cast<int>(std::count_if(stack.kept.begin(), stack.kept.end(), due));
    if (count != 0)
        waiting = 1;
    return count;
}

bool TakeNextEvent(TEventRecord& event, TClientRecord& client, int32_t& eventNumber, int32_t& clientRecordNumber,
                   const Session& session, TStackJournal* journal) {
    TRecordFile f;
    if (TryOpenRecordFileWrite(f, kEventStackFile, kStackEntrySize, false /*retry*/) != 0) {
        CloseRecordFile(f);
        return false;
    }
    TEventStack stack;
    if (Status s = LoadForUpdate(f, stack); !s.ok()) {
        // Nothing is written back after a failed read.
        Notice(s.message());
        CloseRecordFile(f);
        return false;
    }
    // Tidied on the way (kept entries moved into free slots, entries found twice, past the slots):
    // worth writing even when nothing is taken.
    bool changed = stack.kept != stack.files.kept || !stack.files.past.empty();
    for (size_t i = 0; i < stack.entries.size() && !changed; ++i)
        changed = stack.entries[i] != (i < stack.files.onStack.size() ? stack.files.onStack[i] : TEventStackEntry());

    TEventStackEntry chosen;
    std::vector<TEventStackEntry> unreadable;
    bool taken = false;
    while (PickNextStackEntry(stack, chosen, session.LockOwner())) {
        if (ReadEvent(StackEntryPeriod(chosen), event, chosen.eventNumber)) {
            taken = true;
            break;
        }
        // The entry stays for a later try; the other waiting events must not wait behind it.
        ReleaseLock(kEventLockFile, EventStackKey(chosen.clientRecord));
        unreadable.push_back(chosen);
    }
    // Back where the pick finds them again: a slot it freed, or among those kept aside it took from.
    for (const TEventStackEntry& e : unreadable)
        if (!PutInFreeSlot(stack, e))
            stack.kept.push_back(e);

    if (!taken) {
        // Nothing was taken: a tidied stack that cannot be written loses no entry, it is tidied again.
        if (changed)
            (void)WriteEventStack(f, stack);
        else
            CloseRecordFile(f);
        return false;
    }
    StackKeptEntries(stack);
    // Recorded before it leaves the file: a program killed while it holds the event loses nothing.
    // Without the record the event is taken all the same (the operator is there to work it).
    if (journal) {
        if (Status j = journal->Record(chosen, StackDuplicates::Push, event); !j.ok())
            Notice(j.message());
    }
    if (!WriteEventStack(f, stack).ok()) {
        // The entry may still be in the file: another workstation must be free to take it, and
        // a held record of it would keep it from being picked.
        if (journal)
            journal->Settle();
        ReleaseLock(kEventLockFile, EventStackKey(chosen.clientRecord));
        ClearEvent(event);
        return false;
    }
    ResetClientRecord(client);
    // A client the session may not see, or cannot read, stays cleared: the event is the operator's all the same.
    (void)ReadClientRecord(chosen.clientRecord, client, session);
    client.Account = event.account;
    eventNumber = chosen.eventNumber;
    clientRecordNumber = chosen.clientRecord;
    return true;
}

} // namespace korv
