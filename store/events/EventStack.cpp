#include "store/events/EventStack.h"

#include "platform/Clock.h"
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
#include <map>
#include <unordered_set>

namespace korv {

namespace {

void Notice(const std::string& text) {
    AppendEventLog(text, kEventLogName);
    platform::CurrentServices().notices->Notice(text);
}

std::string Describe(const TEventStackEntry& e) {
    return "event " + std::to_string(e.eventNumber) + " of " + StackEntryPeriod(e) + " (client record " +
           std::to_string(e.clientRecord) + ", priority " + std::string(1, e.StackPriority) + ")";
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

// An entry's 14 bytes as one key, to find entries whole among thousands kept aside.
struct EntryKey {
    uint64_t hi, lo;
    bool operator==(const EntryKey&) const = default;
};
struct EntryKeyHash {
    size_t operator()(const EntryKey& k) const { return std::hash<uint64_t>()(k.hi * 0x9E3779B97F4A7C15ull ^ k.lo); }
};
using EntrySet = std::unordered_set<EntryKey, EntryKeyHash>;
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

// Reads the entries of EVTOVER.STK into `files`. True when it was read or does not exist.
bool ReadKeptEntries(TStackFiles& files, std::string* error) {
    TRecordFile f;
    int r = OpenRecordFileRead(f, kEventStackKeptFile, kStackEntrySize);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return true;
    if (r == 0 && !WithinRecordLimit(f, kMaxStackFileEntries))
        r = platform::kResultEndOfFile;
    bool ok = r == 0;
    if (ok) {
        files.keptFileExists = true;
        const int64_t count = f.RecordCount();
        std::vector<uint8_t> buf(static_cast<size_t>(count) * kStackEntrySize);
        ok = count == 0 || f.ReadAt(0, buf.data(), static_cast<int>(count));
        if (!ok)
            r = f.ioResult();
        for (const TEventStackEntry& e : ok ? Decode(buf.data(), count) : std::vector<TEventStackEntry>())
            if (!e.IsFree())
                files.kept.push_back(e);
    }
    CloseRecordFile(f);
    if (!ok)
        *error = IOErrorMessage(platform::DataPath(kEventStackKeptFile), r);
    return ok;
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
    if (!ReadKeptEntries(stack.files, &error)) {
        ClearEventStack(stack);
        stack.files = TStackFiles();
        return Status::IOError(error);
    }
    std::copy(stack.files.onStack.begin(), stack.files.onStack.end(), stack.entries.begin());
    EntrySet seen(stack.files.past.size() + stack.files.kept.size() + kEventStackSlots);
    for (const TEventStackEntry& e : stack.entries)
        if (!e.IsFree())
            seen.insert(KeyOf(e));
    int twice = 0;
    for (const auto* list : {&stack.files.past, &stack.files.kept}) {
        for (const TEventStackEntry& e : *list) {
            if (seen.insert(KeyOf(e)).second)
                stack.kept.push_back(e);
            else
                ++twice;
        }
    }
    if (report && twice > 0)
        Notice(std::to_string(twice) + " stack entries were found twice (an update of the stack stopped halfway); "
                                       "each is kept once");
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

// Moves kept entries, oldest first, into free slots. True when any moved.
bool StackKeptEntries(TEventStack& stack) {
    size_t moved = 0;
    for (TEventStackEntry& slot : stack.entries) {
        if (moved == stack.kept.size())
            break;
        if (slot.IsFree())
            slot = stack.kept[moved++];
    }
    stack.kept.erase(stack.kept.begin(), stack.kept.begin() + static_cast<std::ptrdiff_t>(moved));
    return moved != 0;
}

// Makes EVTOVER.STK hold exactly `entries` (removes it when there are none), replacing it whole.
Status WriteKeptFile(const std::vector<TEventStackEntry>& entries) {
    const std::string path = platform::DataPath(kEventStackKeptFile);
    if (entries.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec)
            return platform::ErrnoStatus(ec.value(), path, "remove");
        return Status::OK();
    }
    std::string bytes(entries.size() * kStackEntrySize, '\0');
    for (size_t i = 0; i < entries.size(); ++i)
        codec::EncodeStackEntry(entries[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kStackEntrySize);
    if (int r = ReplaceWholeFile(path, bytes); r != 0)
        return IOErrorStatus(path, r);
    return Status::OK();
}

// Writes the buffer to the open EVT.STK and to EVTOVER.STK without closing, so that a program that
// dies between any two steps leaves every entry on one file at least and a taken entry on none:
//   1. EVTOVER.STK := the kept entries of the file but those taken, then the new kept ones;
//   2. EVT.STK := the slots;
//   3. EVTOVER.STK := the kept entries.
// Steps 1 and 3 are left out when they change nothing. `stack.files` then says what the files hold.
Status WriteStackFiles(TRecordFile& f, TEventStack& stack) {
    const TStackFiles& disk = stack.files;
    std::vector<TEventStackEntry> grown;
    const bool keptOnlyAdded = disk.past.empty() && stack.kept.size() >= disk.kept.size() &&
                               std::equal(disk.kept.begin(), disk.kept.end(), stack.kept.begin());
    if (keptOnlyAdded) {
        // Entries kept aside behind those of the file (a push onto a full stack): nothing of the
        // file goes, so it grows to what it ends as.
        grown = stack.kept;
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
    std::vector<TEventStackEntry> held = disk.kept;
    bool heldFileExists = disk.keptFileExists;
    if (grown != disk.kept) {
        if (Status s = WriteKeptFile(grown); !s.ok())
            return s;
        held = grown;
        heldFileExists = !grown.empty();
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

    if (stack.kept != held || (stack.kept.empty() && heldFileExists)) {
        if (Status s = WriteKeptFile(stack.kept); !s.ok())
            return s;
    }
    stack.files.onStack.assign(stack.entries.begin(), stack.entries.end());
    stack.files.past.clear();
    stack.files.kept = stack.kept;
    stack.files.keptFileExists = !stack.kept.empty();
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

bool OnStack(const TEventStack& stack, const TEventStackEntry& e) {
    auto same = [&](const TEventStackEntry& s) { return !s.IsFree() && SameStackEvent(s, e); };
    return std::any_of(stack.entries.begin(), stack.entries.end(), same) ||
           std::any_of(stack.kept.begin(), stack.kept.end(), same);
}

// Takes over the journals no program holds (their entries not on the stack yet are pushed) and writes
// the stack at once, before the caller changes anything: an entry taken over must be on the files
// before the journal that names it goes, and before anybody may take it.
Status AdoptJournals(TRecordFile& f, TEventStack& stack) {
    TAdoptedJournals adopted = AdoptStackJournals();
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

// The update open of EVT.STK done, reads it for an update: the stack, its kept entries moved into
// free slots, the journals let go of pushed. On failure nothing may be written back.
Status LoadForUpdate(TRecordFile& f, TEventStack& stack) {
    Status s = LoadEventStack(f, stack, true /*report*/);
    if (s.ok()) {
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
    return s;
}

StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, bool duplicateCheck,
                       const TCompanyConfig& config) {
    return AddStackEntry(entry, stack, DuplicateRule(duplicateCheck, config));
}

StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, StackDuplicates rule) {
    if (OnStack(stack, entry))
        return StackAdd::AlreadyWaiting;
    TEventStackEntry e = entry;
    if (rule != StackDuplicates::Push) {
        auto same = [&](const TEventStackEntry& s) {
            return s.eventNumber >= 0 && s.clientRecord == e.clientRecord && s.StackPriority == e.StackPriority;
        };
        const bool found = std::any_of(stack.entries.begin(), stack.entries.end(), same) ||
                           std::any_of(stack.kept.begin(), stack.kept.end(), same);
        if (found) {
            if (rule == StackDuplicates::DropRepeat)
                return StackAdd::Dropped;
            e.StackPriority = '0';
        }
    }
    if (PutInFreeSlot(stack, e))
        return StackAdd::Stacked;
    stack.kept.push_back(e);
    Notice("The event stack is full: " + Describe(e) + " waits aside until a slot frees");
    return StackAdd::Kept;
}

bool PickNextStackEntry(TEventStack& stack, TEventStackEntry& chosen, const TLockOwner& owner) {
    TDateRec nowDate;
    TTimeRec nowTime;
    NowDateTime(nowDate, nowTime);
    // One look at EVT.LCK per account and pick: an account appears in many slots.
    std::map<int32_t, bool> held;
    auto heldByOther = [&](int32_t clientRecord) {
        auto it = held.find(clientRecord);
        if (it == held.end())
            it = held.emplace(clientRecord, IsLockHeld(kEventLockFile, EventStackKey(clientRecord))).first;
        return it->second;
    };

    for (char priority : kStackPriorityOrder) {
        int freedSlot = -1;
        for (int i = 0; i < kEventStackSlots; ++i) {
            TEventStackEntry& slot = stack.entries[i];
            if (slot.eventNumber < 0 || slot.StackPriority != priority)
                continue;
            if (!IsStackEntryTakeable(slot, nowDate, nowTime) || heldByOther(slot.clientRecord))
                continue;
            if (freedSlot < 0) {
                chosen = slot;
                ClearStackEntry(slot);
                freedSlot = i;
                continue;
            }
            const bool sameMonthLower =
                slot.eventNumber < chosen.eventNumber && PackedMonth(slot.dateTime) == PackedMonth(chosen.dateTime);
            const bool older = static_cast<int32_t>(slot.dateTime) < static_cast<int32_t>(chosen.dateTime);
            if (sameMonthLower || older)
                std::swap(slot, chosen);
        }
        if (freedSlot < 0)
            continue;
        if (AcquireLock(kEventLockFile, EventStackKey(chosen.clientRecord), owner))
            return true;
        // Without the key another workstation could take an event of the account meanwhile.
        stack.entries[freedSlot] = chosen;
        return false;
    }
    return false;
}

int CountDueStackEntries(const TEventStack& stack, std::string_view priority, uint8_t& waiting) {
    if (priority.empty())
        return 0;
    TDateRec nowDate;
    TTimeRec nowTime;
    NowDateTime(nowDate, nowTime);
    int count = 0;
    for (const TEventStackEntry& e : stack.entries)
        if (e.StackPriority == priority[0] && IsStackEntryTakeable(e, nowDate, nowTime))
            ++count;
    if (count != 0)
        waiting = 1;
    return count;
}

bool TakeNextEvent(TEventRecord& event, TClientRecord& client, int32_t& eventNumber, int32_t& clientRecordNumber,
                   const Session& session) {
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
    // Each pick freed a slot, so every unreadable entry finds one again.
    for (const TEventStackEntry& e : unreadable)
        PutInFreeSlot(stack, e);

    if (!taken) {
        // Nothing was taken: a tidied stack that cannot be written loses no entry, it is tidied again.
        if (changed)
            (void)WriteEventStack(f, stack);
        else
            CloseRecordFile(f);
        return false;
    }
    StackKeptEntries(stack);
    if (!WriteEventStack(f, stack).ok()) {
        // The entry may still be in the file: another workstation must be free to take it.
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
