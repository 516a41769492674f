#include "store/events/EventStack.h"

#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

namespace korv {

namespace {

void Notice(const std::string& text) {
    AppendEventLog(text, kEventLogName);
    platform::CurrentServices().notices->Notice(text);
}

std::string EntryPeriod(const TEventStackEntry& e) {
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, e.dateTime);
    return MakePeriodName(date);
}

std::string Describe(const TEventStackEntry& e) {
    return "event " + std::to_string(e.eventNumber) + " of " + EntryPeriod(e) + " (client record " +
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

// Reads every whole entry of an open file: the first 175 into the slots, later ones in use into `kept`.
// Result 0, or the number of a failed read (the buffer is then left as it was).
int ReadStackEntries(TRecordFile& f, TEventStack& stack, int64_t* fileSize) {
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
    for (int64_t i = 0; i < count; ++i) {
        TEventStackEntry e = codec::DecodeStackEntry(buf.data() + i * kStackEntrySize);
        if (i < kEventStackSlots)
            stack.entries[static_cast<size_t>(i)] = e;
        else if (!e.IsFree())
            stack.kept.push_back(e);
    }
    return 0;
}

// Appends the entries of EVTOVER.STK to `kept`. True when it was read or does not exist.
bool ReadKeptEntries(TEventStack& stack, std::string* error) {
    TRecordFile f;
    int r = OpenRecordFileRead(f, kEventStackKeptFile, kStackEntrySize);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return true;
    if (r == 0 && !WithinRecordLimit(f, kMaxStackFileEntries))
        r = platform::kResultEndOfFile;
    bool ok = r == 0;
    if (ok) {
        const int64_t count = f.RecordCount();
        std::vector<uint8_t> buf(static_cast<size_t>(count) * kStackEntrySize);
        ok = count == 0 || f.ReadAt(0, buf.data(), static_cast<int>(count));
        if (!ok)
            r = f.ioResult();
        for (int64_t i = 0; ok && i < count; ++i) {
            TEventStackEntry e = codec::DecodeStackEntry(buf.data() + i * kStackEntrySize);
            if (!e.IsFree())
                stack.kept.push_back(e);
        }
    }
    CloseRecordFile(f);
    if (!ok)
        *error = IOErrorMessage(platform::DataPath(kEventStackKeptFile), r);
    return ok;
}

// Reads the open stack file and the kept entries into a cleared buffer. Reports a stack file of the
// wrong size when `report` is set (the next write makes it 2450 bytes again).
Status LoadEventStack(TRecordFile& f, TEventStack& stack, bool report) {
    ClearEventStack(stack);
    int64_t size = 0;
    if (int r = ReadStackEntries(f, stack, &size); r != 0) {
        ClearEventStack(stack);
        return IOErrorStatus(f.path(), r);
    }
    std::string error;
    if (!ReadKeptEntries(stack, &error)) {
        ClearEventStack(stack);
        return Status::IOError(error);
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

Status WriteKeptEntries(const TEventStack& stack) {
    if (stack.kept.empty()) {
        std::error_code ec;
        std::filesystem::remove(platform::DataPath(kEventStackKeptFile), ec);
        if (ec)
            return platform::ErrnoStatus(ec.value(), platform::DataPath(kEventStackKeptFile), "making the folder");
        return Status::OK();
    }
    TRecordFile f;
    // Written over and then cut after the last entry, as EVT.STK is: a file emptied first and
    // written again makes ext4 push its blocks to the disk when it is closed (its guard for files
    // replaced by truncation), and every push at a full stack would wait for that write.
    int r = OpenOrCreateRecordFileWrite(f, kEventStackKeptFile, kStackEntrySize);
    if (r == 0) {
        std::vector<uint8_t> buf(stack.kept.size() * kStackEntrySize);
        for (size_t i = 0; i < stack.kept.size(); ++i)
            codec::EncodeStackEntry(stack.kept[i], buf.data() + i * kStackEntrySize);
        if (!f.WriteAt(0, buf.data(), static_cast<int>(stack.kept.size())) || !f.Truncate())
            r = f.ioResult();
    }
    int c = CloseRecordFile(f);
    if (r == 0)
        r = c;
    if (r != 0)
        return IOErrorStatus(platform::DataPath(kEventStackKeptFile), r);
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

} // namespace

namespace codec {

void EncodeStackEntry(const TEventStackEntry& e, uint8_t* p) {
    PutI32(p + kStkEventNumber, e.eventNumber);
    PutI32(p + kStkClientRecord, e.clientRecord);
    PutPackedDateTime(p + kStkDateTime, e.dateTime);
    PutU8(p + kStkDelay, static_cast<uint8_t>(e.delay));
    PutU8(p + kStkPriority, static_cast<uint8_t>(e.StackPriority));
}

TEventStackEntry DecodeStackEntry(const uint8_t* p) {
    TEventStackEntry e;
    e.eventNumber = GetI32(p + kStkEventNumber);
    e.clientRecord = GetI32(p + kStkClientRecord);
    e.dateTime = GetPackedDateTime(p + kStkDateTime);
    e.delay = static_cast<int8_t>(GetU8(p + kStkDelay));
    e.StackPriority = static_cast<char>(GetU8(p + kStkPriority));
    return e;
}

} // namespace codec

void ClearStackEntry(TEventStackEntry& entry) {
    entry = TEventStackEntry();
}

void ClearEventStack(TEventStack& stack) {
    for (TEventStackEntry& e : stack.entries)
        ClearStackEntry(e);
    stack.kept.clear();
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
    int r = OpenOrCreateRecordFileWrite(file, kEventStackFile, kStackEntrySize);
    if (r != 0) {
        CloseRecordFile(file);
        return IOErrorStatus(platform::DataPath(kEventStackFile), r);
    }
    Status s = LoadEventStack(file, stack, true /*report*/);
    if (!s.ok()) {
        // Writing back a buffer that was not read would wipe the waiting alarms.
        platform::CurrentServices().prompter->Show(s.message());
        CloseRecordFile(file);
        return s;
    }
    StackKeptEntries(stack);
    return Status::OK();
}

Status WriteEventStack(TRecordFile& file, const TEventStack& stack) {
    if (!file.IsOpen())
        return Status::IOError(std::string(kEventStackFile) + " is not open for update");
    uint8_t buf[kEventStackFileSize];
    for (int i = 0; i < kEventStackSlots; ++i)
        codec::EncodeStackEntry(stack.entries[i], buf + i * kStackEntrySize);
    int r = 0;
    if (!file.WriteAt(0, buf, kEventStackSlots))
        r = file.ioResult();
    // A file that was longer keeps nothing past the slots: its extra entries are in `kept` now.
    if (r == 0 && !file.Truncate())
        r = file.ioResult();
    Status s = r == 0 ? Status::OK() : IOErrorStatus(file.path(), r);
    // The kept entries are rewritten while EVT.STK is still held: every writer of them holds it.
    if (s.ok())
        s = WriteKeptEntries(stack);
    int c = CloseRecordFile(file);
    if (s.ok() && c != 0)
        s = IOErrorStatus(platform::DataPath(kEventStackFile), c);
    if (!s.ok())
        platform::CurrentServices().prompter->Show(s.message());
    return s;
}

StackAdd AddStackEntry(const TEventStackEntry& entry, TEventStack& stack, bool duplicateCheck,
                       const TCompanyConfig& config) {
    TEventStackEntry e = entry;
    if (duplicateCheck) {
        auto same = [&](const TEventStackEntry& s) {
            return s.eventNumber >= 0 && s.clientRecord == e.clientRecord && s.StackPriority == e.StackPriority;
        };
        bool found = false;
        for (const TEventStackEntry& s : stack.entries)
            found = found || same(s);
        for (const TEventStackEntry& s : stack.kept)
            found = found || same(s);
        if (found) {
            if (config.AutoSaveSamePriority)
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
    if (Status s = LoadEventStack(f, stack, false /*report*/); !s.ok()) {
        // Nothing is written back after a failed read.
        platform::CurrentServices().prompter->Show(s.message());
        CloseRecordFile(f);
        return false;
    }
    bool changed = StackKeptEntries(stack);

    TEventStackEntry chosen;
    std::vector<TEventStackEntry> unreadable;
    bool taken = false;
    while (PickNextStackEntry(stack, chosen, session.LockOwner())) {
        if (ReadEvent(EntryPeriod(chosen), event, chosen.eventNumber)) {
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
