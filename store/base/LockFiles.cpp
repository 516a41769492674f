#include "store/base/LockFiles.h"

#include "platform/DurableFile.h"
#include "platform/Paths.h"
#include "platform/Presence.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/StationLog.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <unistd.h>

namespace korv {

namespace {

// Longest pause between two tries of a held key or two looks at the progress file.
constexpr int kWaitPauseMaxMs = 200;

bool SameDataFile(std::string_view a, std::string_view b) {
    return platform::DataPath(a) == platform::DataPath(b);
}

// This computer's name, or empty when it cannot be used (then no entry is ours).
std::string OwnNameOrEmpty() {
    std::string name;
    if (!ReadComputerName(&name).ok())
        name.clear();
    return name;
}

bool IsOwnEntry(const TLockEntry& e, const std::string& ownName) {
    return !ownName.empty() && e.computerName == ownName;
}

// Reads up to `max` whole entries (all when max < 0) from the start of an open table.
bool ReadEntries(TRecordFile& f, std::vector<TLockEntry>* entries, int max) {
    entries->clear();
    int64_t count = f.RecordCount();
    if (max >= 0)
        count = std::min<int64_t>(count, max);
    if (count == 0)
        return true;
    std::vector<uint8_t> buf(static_cast<size_t>(count) * kLockEntrySize);
    if (!f.ReadAt(0, buf.data(), static_cast<int>(count)))
        return false;
    entries->reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        entries->push_back(DecodeLockEntry(buf.data() + i * kLockEntrySize));
    return true;
}

bool WriteEntry(TRecordFile& f, int64_t slot, const TLockEntry& e) {
    uint8_t buf[kLockEntrySize];
    EncodeLockEntry(e, buf);
    return f.WriteAt(slot, buf);
}

// A freed slot: empty name and key, operator 0, or -1 in USER.LCK (no operator logged in there).
TLockEntry FreedEntry(std::string_view lockFile) {
    TLockEntry freed;
    freed.operatorNumber = SameDataFile(lockFile, kUserLockFile) ? -1 : 0;
    return freed;
}

// Releases that could not open their table (busy past the caller's bound): another computer would
// wait for such a key as long as this program runs, so each is made the next time this program
// opens that table for update.
struct OwedRelease {
    std::string table; // as the caller named it
    std::string path;  // where that is, to compare
    std::string key;
};
std::mutex g_owedMutex;
std::vector<OwedRelease> g_owed;

void OweRelease(std::string_view lockFile, const std::string& key) {
    std::lock_guard lock(g_owedMutex);
    g_owed.push_back({std::string(lockFile), platform::DataPath(lockFile), key});
}

// In a table held for update: frees one entry of ours for each release owed there. A release whose
// entry cannot be written stays owed.
void SettleOwedReleases(TRecordFile& f, std::string_view lockFile, std::vector<TLockEntry>& entries,
                        const std::string& ownName) {
    std::lock_guard lock(g_owedMutex);
    if (g_owed.empty())
        return;
    const std::string path = platform::DataPath(lockFile);
    std::erase_if(g_owed, [&](const OwedRelease& o) {
        if (o.path != path)
            return false;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].key == o.key && IsOwnEntry(entries[i], ownName)) {
                const TLockEntry freed = FreedEntry(lockFile);
                if (!WriteEntry(f, static_cast<int64_t>(i), freed))
                    return false;
                entries[i] = freed;
                break;
            }
        }
        // Not there any more (freed as a stale entry meanwhile): nothing is owed.
        return true;
    });
}

// In a table held for update: when `computer` no longer runs (it has shown a presence and holds it
// no more), frees every entry it carries there and says so in the station's log. True when its
// entries are gone; false when it runs, may run, or an entry could not be written. A computer that
// starts again meanwhile cannot add an entry: this table is held.
bool FreeEntriesOfStoppedComputer(TRecordFile& f, std::string_view lockFile, std::vector<TLockEntry>& entries,
                                  const std::string& computer, std::string_view wantedKey) {
    if (computer.empty() || platform::ComputerPresence(computer) != platform::PresenceState::Absent)
        return false;
    std::string keys;
    for (const TLockEntry& e : entries)
        if (!e.IsFree() && e.computerName == computer)
            keys += (keys.empty() ? "" : ", ") + e.key;
    if (keys.empty())
        return true;
    // Told before the entries go: a program killed in between leaves the keys named in the log, and
    // the next station frees them again, rather than keys gone without a trace.
    AppendStationLog("Key \"" + std::string(wantedKey) + "\" of " + std::string(lockFile) + " was held by computer " +
                     computer + ", which no longer runs: its entries there freed (keys " + keys + ")");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].IsFree() || entries[i].computerName != computer)
            continue;
        const TLockEntry freed = FreedEntry(lockFile);
        if (!WriteEntry(f, static_cast<int64_t>(i), freed)) {
            AppendStationLog("The entries of computer " + computer + " in " + std::string(lockFile) +
                             " could not all be written free; they are freed again at the next look");
            return false;
        }
        entries[i] = freed;
    }
    return true;
}

// Frees the entries of `computer` when it no longer runs, under an update open of the table taken
// only once its presence is seen gone: a test of a running computer's key waits for nobody's hold of
// the table and holds it from nobody. True when it carries no entry there any more.
bool FreeEntriesOfStoppedComputer(std::string_view lockFile, const std::string& computer, std::string_view key) {
    if (computer.empty() || platform::ComputerPresence(computer) != platform::PresenceState::Absent)
        return false;
    TRecordFile f;
    if (OpenLockTable(f, lockFile, kLockEntrySize, LockTableUse::Update) != 0) {
        CloseRecordFile(f);
        return false;
    }
    std::vector<TLockEntry> entries;
    bool freed = false;
    if (ReadEntries(f, &entries, kLockTableEntries)) {
        const bool carried = std::any_of(entries.begin(), entries.end(), [&](const TLockEntry& e) {
            return !e.IsFree() && e.computerName == computer;
        });
        // Gone already (another station freed them meanwhile): the table is to be read again all the same.
        freed = !carried || FreeEntriesOfStoppedComputer(f, lockFile, entries, computer, key);
    }
    CloseRecordFile(f);
    return freed;
}

} // namespace

std::string LockTableFullMessage(std::string_view lockFile, std::string_view key) {
    return "The lock table " + std::string(lockFile) + " is full (" + std::to_string(kLockTableEntries) +
           " entries in use); key \"" + std::string(key) + "\" cannot be taken.";
}

namespace {

// Times the reports of one wait: first after the reporter's delay for the reason, then at doubling
// intervals.
class WaitTimer {
public:
    explicit WaitTimer(platform::WaitInfo::Reason reason)
        : reporter_(platform::Waits()), next_(reporter_.FirstReportMillis(reason)),
          since_(platform::CurrentServices().clock->NowMillis()) {
        info_.reason = reason;
        info_.sinceMillis = since_;
    }
    // Reports when it is time; false when the reporter gave up.
    bool Report(platform::WaitInfo::Reason reason, std::string_view resource, std::string_view key,
                const TLockEntry* holder) {
        if (pause_.waitedMillis() < next_)
            return true;
        info_.reason = reason;
        info_.resource = std::string(resource);
        info_.key = std::string(key);
        info_.holder = holder ? platform::WaitInfo::Holder{holder->computerName, holder->operatorNumber}
                              : platform::WaitInfo::Holder{};
        info_.waitedMillis = pause_.waitedMillis();
        if (!reporter_.KeepWaiting(info_))
            return false;
        next_ = reporter_.NextReportMillis(next_);
        return true;
    }
    void Pause() { pause_.Wait(); }

private:
    platform::WaitReporter& reporter_;
    platform::RetryPause pause_{kWaitPauseMaxMs};
    int64_t next_;
    int64_t since_;
    platform::WaitInfo info_;
};

} // namespace

namespace {
// Reindex runs of this process (TOwnReindexScope).
std::atomic<int> g_ownReindexRuns{0};
} // namespace

TOwnReindexScope::TOwnReindexScope() {
    ++g_ownReindexRuns;
}
TOwnReindexScope::~TOwnReindexScope() {
    --g_ownReindexRuns;
}
bool OwnReindexRunning() {
    return g_ownReindexRuns.load() > 0;
}

TLockEntry DecodeLockEntry(const uint8_t* p) {
    TLockEntry e;
    std::copy(p + kLockEntryReservedOffset, p + kLockEntryReservedOffset + 8, e.reserved.begin());
    e.computerName = codec::GetShortString(p + kLockEntryComputerOffset, kLockComputerCapacity);
    e.key = codec::GetShortString(p + kLockEntryKeyOffset, kLockKeyCapacity);
    e.operatorNumber = codec::GetI16(p + kLockEntryOperatorOffset);
    return e;
}

void EncodeLockEntry(const TLockEntry& e, uint8_t* p) {
    std::copy(e.reserved.begin(), e.reserved.end(), p + kLockEntryReservedOffset);
    codec::PutShortString(p + kLockEntryComputerOffset, kLockComputerCapacity, e.computerName);
    codec::PutShortString(p + kLockEntryKeyOffset, kLockKeyCapacity, e.key);
    codec::PutI16(p + kLockEntryOperatorOffset, e.operatorNumber);
}

Status ReadComputerName(std::string* name) {
    *name = platform::ComputerName();
    if (name->empty())
        return Status::NotFound("the computer name cannot be read; set KORV_COMPUTER_NAME to this station's name");
    if (codec::ShortStringFit(*name, kLockComputerCapacity) < name->size())
        return Status::InvalidArgument("the computer name \"" + *name + "\" is longer than " +
                                       std::to_string(kLockComputerCapacity) +
                                       " characters; set KORV_COMPUTER_NAME to a shorter name");
    return Status::OK();
}

Status HoldStationPresence(platform::PresenceHold* out, const std::function<void()>& whileFirst) {
    std::string name;
    if (Status s = ReadComputerName(&name); !s.ok())
        return s;
    return platform::HoldPresence(name, out, whileFirst);
}

std::string LockKey(std::string_view key) {
    return std::string(key.substr(0, codec::ShortStringFit(key, kLockKeyCapacity)));
}

bool FindLockHolder(std::span<const TLockEntry> entries, std::string_view ownComputer, std::string_view key,
                    TLockEntry* holder) {
    if (key.empty())
        return false;
    for (const TLockEntry& e : entries) {
        if (e.key == key && e.computerName != ownComputer) {
            if (holder)
                *holder = e;
            return true;
        }
    }
    return false;
}

namespace {

// The operator number of a USER.LCK key ("7" is operator 7's login); 0 for a key that is no number.
int16_t UserKeyOperator(std::string_view key) {
    int value = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (ec != std::errc() || end != key.data() + key.size() || value < INT16_MIN || value > INT16_MAX)
        value = 0;
    return static_cast<int16_t>(value);
}

} // namespace

LockTake TakeLock(std::string_view lockFile, std::string_view key, const TLockOwner& owner, TLockEntry* holder,
                  Status* failure) {
    // A failure is the caller's to tell its operator; the log has it too (an open's from the file
    // layer itself), for the callers that only learn that the key was not taken.
    auto failed = [failure](Status s, bool told = false) {
        if (!told)
            platform::CurrentServices().notices->FileProblem(s);
        if (failure)
            *failure = std::move(s);
        return LockTake::Failed;
    };
    std::string ownName;
    if (Status s = ReadComputerName(&ownName); !s.ok())
        return failed(std::move(s));
    const std::string k = LockKey(key);

    TRecordFile f;
    int r = OpenLockTable(f, lockFile, kLockEntrySize, LockTableUse::Update);
    if (r == platform::kResultFileNotFound) {
        // Never truncates a table another station has just created.
        r = OpenLockTable(f, lockFile, kLockEntrySize, LockTableUse::UpdateOrCreate);
    }
    if (r != 0) {
        CloseRecordFile(f);
        // The file layer has told a file that is there but cannot be used; a missing one it has not.
        const bool told =
            r != platform::kResultFileNotFound && r != platform::kResultPathNotFound && !platform::IsBusyResult(r);
        return failed(IOErrorStatus(platform::DataPath(lockFile), r), told);
    }

    std::vector<TLockEntry> entries;
    if (!ReadEntries(f, &entries, kLockTableEntries)) {
        Status s = IOErrorStatus(f.path(), f.ioResult());
        CloseRecordFile(f);
        return failed(std::move(s));
    }
    SettleOwedReleases(f, lockFile, entries, ownName);
    // The holder of a key may have stopped without releasing it: then its entries go, and the
    // search goes on (never more often than there are entries).
    for (size_t tries = 0;; ++tries) {
        TLockEntry found;
        if (!FindLockHolder(entries, ownName, k, &found))
            break;
        if (tries >= entries.size() || !FreeEntriesOfStoppedComputer(f, lockFile, entries, found.computerName, k)) {
            if (holder)
                *holder = found;
            CloseRecordFile(f);
            return LockTake::Held;
        }
    }

    auto freeSlot = std::find_if(entries.begin(), entries.end(), [](const TLockEntry& e) { return e.IsFree(); });
    int64_t slot = freeSlot - entries.begin();
    // An entry past the first 100 would be read by nobody, so it would exclude nobody.
    if (freeSlot == entries.end() && entries.size() >= static_cast<size_t>(kLockTableEntries)) {
        CloseRecordFile(f);
        return LockTake::TableFull;
    }

    TLockEntry own;
    own.computerName = ownName;
    own.key = k;
    own.operatorNumber = SameDataFile(lockFile, kUserLockFile) ? UserKeyOperator(k) : owner.operatorNumber;
    if (!WriteEntry(f, slot, own)) {
        Status s = IOErrorStatus(f.path(), f.ioResult());
        CloseRecordFile(f);
        return failed(std::move(s));
    }
    if (int c = CloseRecordFile(f); c != 0)
        return failed(IOErrorStatus(platform::DataPath(lockFile), c));
    return LockTake::Taken;
}

bool AcquireLock(std::string_view lockFile, std::string_view key, const TLockOwner& owner) {
    return TakeLock(lockFile, key, owner) == LockTake::Taken;
}

void ReleaseLock(std::string_view lockFile, std::string_view key) {
    const std::string ownName = OwnNameOrEmpty();
    if (ownName.empty())
        return;
    const std::string k = LockKey(key);
    TRecordFile f;
    if (const int r = OpenLockTable(f, lockFile, kLockEntrySize, LockTableUse::Update); r != 0) {
        CloseRecordFile(f);
        // A missing table carries no entry of ours.
        if (r != platform::kResultFileNotFound && r != platform::kResultPathNotFound)
            OweRelease(lockFile, k);
        return;
    }
    std::vector<TLockEntry> entries;
    if (ReadEntries(f, &entries, kLockTableEntries)) {
        // Only our own claim: freeing another station's would let two operators handle one account.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].key == k && IsOwnEntry(entries[i], ownName)) {
                const TLockEntry freed = FreedEntry(lockFile);
                if (WriteEntry(f, static_cast<int64_t>(i), freed))
                    entries[i] = freed;
                else
                    OweRelease(lockFile, k);
                break;
            }
        }
        SettleOwedReleases(f, lockFile, entries, ownName);
    } else {
        OweRelease(lockFile, k);
    }
    CloseRecordFile(f);
}

void SettleOwedLockReleases() {
    std::vector<OwedRelease> tables; // one release of each table named
    {
        std::lock_guard lock(g_owedMutex);
        for (const OwedRelease& o : g_owed)
            if (std::none_of(tables.begin(), tables.end(), [&](const OwedRelease& t) { return t.path == o.path; }))
                tables.push_back(o);
    }
    if (tables.empty())
        return;
    const std::string ownName = OwnNameOrEmpty();
    if (ownName.empty())
        return;
    for (const OwedRelease& t : tables) {
        TRecordFile f;
        if (OpenLockTable(f, t.table, kLockEntrySize, LockTableUse::Update) == 0) {
            std::vector<TLockEntry> entries;
            if (ReadEntries(f, &entries, kLockTableEntries))
                SettleOwedReleases(f, t.table, entries, ownName);
        }
        CloseRecordFile(f);
    }
}

bool IsLockHeld(std::string_view lockFile, std::string_view key, TLockEntry* holder) {
    const std::string ownName = OwnNameOrEmpty();
    const std::string k = LockKey(key);
    if (k.empty())
        return false;
    // Key "17" of GENERAL.LCK is held by our own entry too; in any other table an entry of ours
    // that carries the key is stale.
    const bool ownHolds = k == kLockKeyOwnHeld && SameDataFile(lockFile, kGeneralLockFile);
    for (int round = 0; round <= kLockTableEntries; ++round) {
        TRecordFile f;
        if (OpenLockTable(f, lockFile, kLockEntrySize, LockTableUse::Read) != 0) {
            CloseRecordFile(f);
            return false;
        }
        std::vector<TLockEntry> entries;
        bool readOk = ReadEntries(f, &entries, kLockTableEntries);
        CloseRecordFile(f);
        if (!readOk)
            return false;

        bool held = false;
        auto own = std::find_if(entries.begin(), entries.end(),
                                [&](const TLockEntry& e) { return e.key == k && IsOwnEntry(e, ownName); });
        if (own != entries.end()) {
            if (ownHolds) {
                held = true;
                if (holder)
                    *holder = *own;
            } else if (round == 0) {
                // A stale entry of ours, left by a stop without release.
                ReleaseLock(lockFile, k);
            }
        }
        auto other = std::find_if(entries.begin(), entries.end(),
                                  [&](const TLockEntry& e) { return e.key == k && !IsOwnEntry(e, ownName); });
        if (other == entries.end())
            return held;
        // Another computer's key: held, unless that computer no longer runs; then its entries go
        // and the table is read again.
        if (!FreeEntriesOfStoppedComputer(lockFile, other->computerName, k)) {
            if (holder)
                *holder = *other;
            return true;
        }
    }
    return true;
}

void ReleaseStationLocks(std::string_view lockFile) {
    const std::string ownName = OwnNameOrEmpty();
    if (ownName.empty())
        return;
    TRecordFile f;
    if (OpenLockTable(f, lockFile, kLockEntrySize, LockTableUse::Update) != 0) {
        CloseRecordFile(f);
        return;
    }
    std::vector<TLockEntry> entries;
    bool readOk = ReadEntries(f, &entries, kLockTableEntries);
    CloseRecordFile(f);
    if (!readOk)
        return;
    for (const TLockEntry& e : entries)
        if (!e.IsFree() && IsOwnEntry(e, ownName))
            ReleaseLock(lockFile, e.key);
}

int ReadLockTable(std::string_view lockFile, std::vector<TLockEntry>* entries, int max) {
    entries->clear();
    TRecordFile f;
    int r = OpenLockTable(f, lockFile, kLockEntrySize, LockTableUse::Read);
    if (r == 0 && !ReadEntries(f, entries, max))
        r = f.ioResult();
    CloseRecordFile(f);
    return r;
}

bool AcquireLockWaiting(std::string_view lockFile, std::string_view key, const TLockOwner& owner) {
    using Reason = platform::WaitInfo::Reason;
    WaitTimer timer(Reason::KeyHeld);
    for (;;) {
        TLockEntry holder;
        LockTake t = TakeLock(lockFile, key, owner, &holder);
        if (t == LockTake::Taken)
            return true;
        if (t == LockTake::Failed)
            return false;
        const bool held = t == LockTake::Held;
        if (!timer.Report(held ? Reason::KeyHeld : Reason::TableFull, lockFile, LockKey(key), held ? &holder : nullptr))
            return false;
        timer.Pause();
    }
}

bool WaitWhileLockHeld(std::string_view lockFile, std::string_view key) {
    WaitTimer timer(platform::WaitInfo::Reason::KeyHeld);
    TLockEntry holder;
    while (IsLockHeld(lockFile, key, &holder)) {
        if (!timer.Report(platform::WaitInfo::Reason::KeyHeld, lockFile, LockKey(key), &holder))
            return false;
        timer.Pause();
    }
    return true;
}

namespace {

// True while a program holds the progress file open for update: a reindex runs or has just ended
// and is about to erase it. A file that nobody holds was left by a reindex whose station stopped.
bool ProgressFileHeld() {
    platform::FileHandle h;
    if (platform::TryOpenShared(platform::DataPath(kProgressLockFile), platform::Access::Read,
                                platform::Share::DenyNone, false /*create*/, &h) != 0)
        return false;
    return platform::IsLockedElsewhere(h.fd());
}

// A reindex stopped while it put its index files in place left its mark: the commit is finished
// here, so that readers do not go on with some indexes new and some old until the next reindex.
// Only with key "15" taken and the progress file held, as a reindex holds both: whoever holds
// either is a reindex, which finishes the commit itself, or another reader finishing it.
void FinishStoppedReindexCommit() {
    const std::string mark = platform::DataPath(kReindexCommitMark);
    if (::access(mark.c_str(), F_OK) != 0)
        return;
    if (TakeLock(kGeneralLockFile, kLockKeyReindex, TLockOwner::Station()) != LockTake::Taken)
        return;
    platform::FileHandle progress;
    if (platform::TryOpenShared(platform::DataPath(kProgressLockFile), platform::Access::ReadWrite,
                                platform::Share::DenyWrite, false /*create*/, &progress) == 0) {
        if (Status s = platform::FinishStagedCommit(mark); !s.ok())
            platform::CurrentServices().notices->FileProblem(s);
    }
    progress.Close();
    ReleaseLock(kGeneralLockFile, kLockKeyReindex);
}

} // namespace

void WaitForReindex() {
    if (TFileBatch::FirstLook("reindex"))
        WaitForRunningReindex();
}

void WaitForRunningReindex() {
    if (OwnReindexRunning())
        return;
    TRecordFile progress;
    if (OpenRecordFileRead(progress, kProgressLockFile, 1) != 0) {
        CloseRecordFile(progress);
        return;
    }
    TLockEntry holder;
    // Left behind by a reindex whose station stopped (its key "15" freed as stale, its file held by
    // nobody): nothing runs, nothing to wait for, but a commit it left half-way is finished. The
    // next reindex makes the file again.
    if (!IsLockHeld(kGeneralLockFile, kLockKeyReindex, &holder) && !ProgressFileHeld()) {
        CloseRecordFile(progress);
        FinishStoppedReindexCommit();
        return;
    }
    platform::WaitReporter& reporter = platform::Waits();
    reporter.ShowReindexPanel(kReindexProgressMax, 1);

    bool gaveUp = false;
    int previous = 0;
    WaitTimer timer(platform::WaitInfo::Reason::KeyHeld);
    for (;;) {
        uint8_t value = static_cast<uint8_t>(previous);
        // An empty file (the reindex has just created it) keeps the last value.
        if (!progress.ReadAt(0, &value))
            value = static_cast<uint8_t>(previous);
        if (!IsLockHeld(kGeneralLockFile, kLockKeyReindex, &holder))
            break;
        reporter.StepReindexPanel(value - previous);
        previous = value;
        if (!timer.Report(platform::WaitInfo::Reason::KeyHeld, kGeneralLockFile, kLockKeyReindex, &holder)) {
            gaveUp = true;
            break;
        }
        timer.Pause();
    }
    CloseRecordFile(progress);

    // The reindexing station erases the file at its very end, after releasing key "15"; while it
    // lives it holds the file open for update. A file nobody holds is not waited for.
    WaitTimer fileTimer(platform::WaitInfo::Reason::ProgressFileLeft);
    while (!gaveUp && ProgressFileHeld()) {
        if (!fileTimer.Report(platform::WaitInfo::Reason::ProgressFileLeft, kProgressLockFile, {}, nullptr))
            break;
        fileTimer.Pause();
    }
    reporter.CloseReindexPanel();
}

} // namespace korv
