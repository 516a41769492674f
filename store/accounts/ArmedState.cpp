/*
 * Stores whether an account's partitions are armed, and since when, as one signed 32-bit number
 * per partition: a packed date-time, positive when armed, negative when disarmed, 0 when never
 * set. Accounts share .OCC block files by prefix, and a sorted index lists the prefixes. A write
 * finds prefix and slot, takes key "11", and changes the block and, when the file appears or
 * empties, the index under that key; single reads take no key. TArmedStateChanges gathers the
 * changes of a file batch so that a block is opened once for several of them. The listing walks
 * the index, drops prefixes without a sound block and fills a grid and a text file.
 */
#include "store/accounts/ArmedState.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace korv {

namespace {

// Both widths only pad: a longer account or client name is not cut, it pushes the rest of the line
// to the right.
constexpr int kListAccountWidth = 14;
constexpr int kListPartitionColumn = 56;

Status FileError(std::string_view name, const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(name), what);
}

// False when the open file was erased after we opened it (another process of this computer,
// which key "11" does not hold back, emptied the block meanwhile): the caller opens it again.
bool StillLinked(int fd) {
    struct stat st {};
    // An erased file stays writable through its open descriptor, so a value written there would
    // vanish without an error. A failed fstat counts as erased too.
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// Missing and WrongSize let DropArmedPrefix unlist the prefix; Unreadable does not, because the
// block may still hold values.
enum class BlockRead { Read, Missing, WrongSize, Unreadable };

// The block of an existing .OCC file, when it is exactly 11264 bytes long.
BlockRead ReadBlockFile(const std::string& name, TArmedStateBlock* block) {
    TRecordFile f;
    const int r = OpenRecordFileRead(f, name, kArmedStateBlockSize);
    // Stays the answer for any other open error and for a failed read. `block` is assigned only
    // when the result is Read.
    BlockRead result = BlockRead::Unreadable;
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound) {
        result = BlockRead::Missing;
    } else if (r == 0 && platform::FileSize(f.fd()) != kArmedStateBlockSize) {
        result = BlockRead::WrongSize;
    } else if (r == 0) {
        std::vector<uint8_t> bytes(kArmedStateBlockSize);
        if (f.ReadAt(0, bytes.data())) {
            *block = codec::GetArmedStateBlock(bytes.data());
            result = BlockRead::Read;
        }
    }
    CloseRecordFile(f);
    return result;
}

constexpr std::string_view kArmedKeyTag = "armed-state key";

// Key "11". Within a file batch it is kept from its first take to the batch's end: the batch keeps
// the .OCC files it updated open, denying writes, and a station that took the key between two of
// its changes would wait for such a file while the batch waited for the key.
bool TakeArmedKey() {
    // A batch that already keeps the key must not ask for it again; the first take serves until
    // the batch ends.
    if (TFileBatch::Keeps(kArmedKeyTag))
        return true;
    if (!AcquireLockWaiting(kGeneralLockFile, kLockKeyArmedState, TLockOwner::Station()))
        return false;
    (void)TFileBatch::KeepUntilEnd(kArmedKeyTag, [] { ReleaseLock(kGeneralLockFile, kLockKeyArmedState); });
    return true;
}

// Pairs with TakeArmedKey on every path. Within a batch that keeps the key it does nothing, since
// the callback given to KeepUntilEnd releases it.
void ReleaseArmedKey() {
    if (!TFileBatch::Keeps(kArmedKeyTag))
        ReleaseLock(kGeneralLockFile, kLockKeyArmedState);
}

bool ReadWholeBlock(const std::string& name, TArmedStateBlock* block) {
    return ReadBlockFile(name, block) == BlockRead::Read;
}

// One value to store in a block.
struct BlockChange {
    int slot = 0;
    int partition = 0;
    // 0 clears the partition and may leave the block empty, which sends StoreBlockLocked down its
    // slower path.
    int32_t value = 0;
};

// The part of WriteArmedState and TArmedStateChanges::Store that runs under key "11": values of one
// block, stored in one update open. A missing file is made only when `create`.
Status StoreBlockLocked(const std::string& prefix, bool create, std::span<const BlockChange> changes) {
    const std::string name = ArmedStateFileName(prefix);
    TRecordFile f;
    // Repeats until the file opened is still the one under that name; otherwise the values would
    // go into a block already erased.
    for (;;) {
        int r = create ? OpenOrCreateRecordFileWrite(f, name, kArmedStateBlockSize)
                       : TryOpenRecordFileWrite(f, name, kArmedStateBlockSize, true /*retry*/);
        // Without `create` the changes are clearings or leave nothing to keep, and a missing file
        // already reads as zeros: that is success, not an error.
        if (r == platform::kResultFileNotFound && !create)
            return Status::OK();
        if (r != 0) {
            CloseRecordFile(f);
            return FileError(name, "open", r);
        }
        if (StillLinked(f.fd()))
            break;
        CloseRecordFile(f);
    }

    const int64_t size = platform::FileSize(f.fd());
    // A whole block given values cannot become empty, and its other values stay as they are: only
    // the values' four bytes are written.
    if (size == kArmedStateBlockSize &&
        std::none_of(changes.begin(), changes.end(), [](const BlockChange& c) { return c.value == 0; })) {
        int r = 0;
        // The first failure stops the loop; values written before it stay in the file. A single
        // change writes 4 bytes instead of the 11264 of the whole block.
        for (const BlockChange& change : changes) {
            uint8_t bytes[4];
            codec::PutI32(bytes, change.value);
            r = platform::WriteAt(f.fd(), codec::ArmedValueOffset(change.slot, change.partition), bytes, sizeof bytes);
            if (r != 0)
                break;
        }
        const int c = CloseRecordFile(f);
        // The file is closed by now in either case; a write error is reported ahead of a close
        // error, being the earlier cause.
        if (r != 0)
            return FileError(name, "write", r);
        return c != 0 ? FileError(name, "close", c) : Status::OK();
    }
    // A new file (created empty by the open) starts as zeros; so does the missing tail of a short one.
    std::vector<uint8_t> bytes(kArmedStateBlockSize, 0);
    // Remembers that the file was new or short, as its prefix may not be in the index yet. A file
    // longer than a block is not fresh: only its first 11264 bytes are read and rewritten.
    const bool fresh = size < kArmedStateBlockSize;
    int r = platform::ReadAt(f.fd(), 0, bytes.data(),
                             static_cast<size_t>(std::clamp<int64_t>(size, 0, kArmedStateBlockSize)));
    if (r != 0) {
        CloseRecordFile(f);
        return FileError(name, "read", r);
    }
    TArmedStateBlock block = codec::GetArmedStateBlock(bytes.data());
    // Applied to the whole block in memory, because only the complete set of values tells whether
    // anything is left to keep.
    for (const BlockChange& change : changes)
        block.SetValue(change.slot, change.partition, change.value);
    codec::PutArmedStateBlock(bytes.data(), block);
    if (!f.WriteAt(0, bytes.data())) {
        Status s = FileError(name, "write", f.ioResult());
        CloseRecordFile(f);
        return s;
    }
    // An empty block is not kept: when the last value other than 0 is cleared, the file and its
    // index entry both go.
    const bool erase = block.AllZero();
    // Erased while still open, so that no other process can slip a value into the block between
    // our write and the erase.
    if (erase && ::unlink(platform::DataPath(name).c_str()) != 0 && errno != ENOENT) {
        Status s = platform::ErrnoStatus(errno, platform::DataPath(name), "erase");
        CloseRecordFile(f);
        return s;
    }
    int c = CloseRecordFile(f);
    // With the file gone its close result no longer matters. The index is changed while the caller
    // still holds key "11", so that file and list change together for others who take the key.
    if (erase) {
        NoteBatchFileErased(platform::DataPath(name));
        return SortedListDelete(kArmedIndexFile, prefix);
    }
    if (c != 0)
        return FileError(name, "close", c);
    // Listed only after the block is written and closed. If the insertion fails, the error
    // returned is the list's, though the values are already stored.
    if (fresh)
        return SortedListInsert(kArmedIndexFile, prefix);
    return Status::OK();
}

Status ArmedKeyBusy() {
    return Status::Busy("key 11 of GENERAL.LCK could not be taken");
}

// The file prefix and slot of a value to store, with key "11" taken; or why it cannot be stored.
Status LocateAndTakeKey(std::string_view account, int partition, std::string* prefix, int* slot) {
    // Both checks come before the key is taken, so a refusal leaves nothing to release. After OK
    // the caller owes a ReleaseArmedKey, or leaves the key to the batch.
    if (partition < 0 || partition >= kArmedPartitionCount)
        return Status::InvalidArgument("partition " + std::to_string(partition) + " is not 0..10");
    if (!ArmedStateLocation(account, prefix, slot))
        return Status::InvalidArgument("account " + std::string(account) + " has no armed-state file");
    return TakeArmedKey() ? Status::OK() : ArmedKeyBusy();
}

Status StoreOne(std::string_view account, int partition, int32_t value) {
    if (partition < 0 || partition >= kArmedPartitionCount)
        return Status::InvalidArgument("partition " + std::to_string(partition) + " is not 0..10");
    // The account's other values matter only to a clearing (is nothing left to keep?).
    TArmedValues values{};
    // The other values only decide whether a missing file may be made. Clearing partition 3 when
    // it held the account's only value gives all zeros, so no file is created just to be erased
    // again; for a value other than 0 the answer is known without reading.
    if (value == 0)
        ReadArmedStates(values, account);
    values[static_cast<size_t>(partition)] = value;
    return WriteArmedState(values, account, partition);
}

// Removes a prefix whose file turned out missing or of the wrong size; false when it stays (the
// file became whole meanwhile, it is there but cannot be read, or the list did not lose the key).
bool DropArmedPrefix(const std::string& listed) {
    // The listing read the block without the key, so the file is examined again under it before
    // its prefix is given up.
    if (!AcquireLockWaiting(kGeneralLockFile, kLockKeyArmedState, TLockOwner::Station()))
        return false;
    // The folded copy names the file, while the deletion below uses the key exactly as the list
    // spells it.
    std::string prefix = listed;
    FoldAccents(prefix);
    TArmedStateBlock block;
    // A block that is there but cannot be read (told by the file layer) keeps its prefix listed.
    bool drop = !IsArmedPrefix(prefix);
    if (!drop) {
        const BlockRead b = ReadBlockFile(ArmedStateFileName(prefix), &block);
        drop = b == BlockRead::Missing || b == BlockRead::WrongSize;
    }
    bool removed = false;
    // Success also needs `removed`: the caller steps its position back on true, which is right
    // only when the following keys have really moved up.
    if (drop)
        drop = SortedListDelete(kArmedIndexFile, listed, &removed).ok() && removed;
    ReleaseLock(kGeneralLockFile, kLockKeyArmedState);
    return drop;
}

std::string PartitionLabel(const TClientRecord& client, int partition) {
    // `partition` must be a valid index, as it is not checked here. An unnamed partition 3 is
    // shown as "Partition 3".
    const auto& name = client.Partitions[static_cast<size_t>(partition)].PartitionName;
    return name.empty() ? "Partition " + std::to_string(partition) : name.str();
}

void AppendLine(std::string& text, std::string_view line) {
    text.append(line);
    text.append("\r\n");
}

} // namespace

// --- Block ---

TArmedValues TArmedStateBlock::Slot(int slot) const {
    TArmedValues v;
    for (int p = 0; p < kArmedPartitionCount; ++p)
        v[static_cast<size_t>(p)] = Value(slot, p);
    return v;
}

bool TArmedStateBlock::AllZero() const {
    return std::all_of(values_.begin(), values_.end(), [](int32_t v) { return v == 0; });
}

namespace codec {

TArmedStateBlock GetArmedStateBlock(const uint8_t* p) {
    TArmedStateBlock b;
    for (int s = 0; s < kArmedSlotCount; ++s)
        for (int q = 0; q < kArmedPartitionCount; ++q)
            b.SetValue(s, q, GetI32(p + ArmedValueOffset(s, q)));
    return b;
}

void PutArmedStateBlock(uint8_t* p, const TArmedStateBlock& block) {
    for (int s = 0; s < kArmedSlotCount; ++s)
        for (int q = 0; q < kArmedPartitionCount; ++q)
            PutI32(p + ArmedValueOffset(s, q), block.Value(s, q));
}

// `p` points at the bytes of one slot read by itself, so the offsets are those of slot 0 whichever
// slot it came from.
TArmedValues GetArmedSlot(const uint8_t* p) {
    TArmedValues v;
    for (int q = 0; q < kArmedPartitionCount; ++q)
        v[static_cast<size_t>(q)] = GetI32(p + ArmedValueOffset(0, q));
    return v;
}

} // namespace codec

// --- Names ---

bool IsArmedPrefix(std::string_view prefix) {
    return !prefix.empty() && prefix.size() <= static_cast<size_t>(kArmedPrefixCapacity) && IsHexNumber(prefix);
}

// Both outputs are filled even when the answer is false, so callers must test the result before
// using them.
bool ArmedStateLocation(std::string_view account, std::string* prefix, int* slot) {
    int index = 0;
    SplitArmedAccount(account, prefix, &index);
    // The slot byte of a text that is not hexadecimal.
    *slot = index < 0 ? 255 : index;
    // One spelling per prefix: the file name and the comparisons in TArmedStateChanges then do not
    // depend on the case of the account. The cast to unsigned char is needed because toupper is
    // undefined for other negative values.
    for (char& c : *prefix)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return IsArmedPrefix(*prefix);
}

std::string ArmedStateFileName(std::string_view prefix) {
    return "\\KORV\\" + std::string(prefix) + ".OCC";
}

// --- Values ---

void ClearArmedValues(TArmedValues& values) {
    values.fill(0);
}

void ReadArmedStates(TArmedValues& values, std::string_view account) {
    // Cleared first, so that an account without a location, a missing file or a failed read all
    // give zeros. The caller cannot tell these from partitions never set.
    ClearArmedValues(values);
    std::string prefix;
    int slot = 0;
    if (!ArmedStateLocation(account, &prefix, &slot))
        return;
    TRecordFile f;
    uint8_t bytes[kArmedSlotSize];
    // Opened with the slot as record size, which makes the slot number the record number: one
    // account's values are read, not the whole block.
    if (OpenRecordFileRead(f, ArmedStateFileName(prefix), kArmedSlotSize) == 0 && f.ReadAt(slot, bytes))
        values = codec::GetArmedSlot(bytes);
    CloseRecordFile(f);
}

Status WriteArmedState(const TArmedValues& values, std::string_view account, int partition) {
    std::string prefix;
    int slot = 0;
    if (Status s = LocateAndTakeKey(account, partition, &prefix, &slot); !s.ok())
        return s;
    // Only the value at `partition` is stored; the rest of `values` serves to decide whether a
    // missing file may be created.
    const bool allZero = std::all_of(values.begin(), values.end(), [](int32_t v) { return v == 0; });
    const BlockChange change{slot, partition, values[static_cast<size_t>(partition)]};
    Status s = StoreBlockLocked(prefix, !allZero, std::span(&change, 1));
    ReleaseArmedKey();
    return s;
}

int32_t ArmedStateValue(bool armed, const TDateRec& date, const TTimeRec& time) {
    // The sign carries the state and the magnitude the time: a packed value of 1000 is stored as
    // 1000 when armed and as -1000 when disarmed.
    const auto packed = static_cast<int32_t>(PackDateTime(date, time));
    return armed ? packed : -packed;
}

Status SetAreaArmed(std::string_view account, int partition, const TDateRec& date, const TTimeRec& time) {
    return StoreOne(account, partition, ArmedStateValue(true, date, time));
}

Status SetAreaDisarmed(std::string_view account, int partition, const TDateRec& date, const TTimeRec& time) {
    return StoreOne(account, partition, ArmedStateValue(false, date, time));
}

Status ClearAreaState(std::string_view account, int partition) {
    return StoreOne(account, partition, 0);
}

Status ClearArmedStates(std::string_view account) {
    // A failure does not stop the loop: the remaining partitions are still cleared, and the first
    // error is returned.
    Status first;
    for (int p = 0; p < kArmedPartitionCount; ++p) {
        Status s = ClearAreaState(account, p);
        if (first.ok() && !s.ok())
            first = s;
    }
    return first;
}

bool NoAreaDisarmed(std::string_view account) {
    TArmedValues values;
    ReadArmedStates(values, account);
    // Partitions never set do not count as disarmed, so the answer is also true for an account
    // without any stored state or whose file cannot be read.
    return std::none_of(values.begin(), values.end(), [](int32_t v) { return v < 0; });
}

uint8_t ReadAreaState(std::string_view account, int partition) {
    // A partition out of range gets the same answer as one without a value, which also keeps the
    // index below within the array.
    if (partition < 0 || partition >= kArmedPartitionCount)
        return kAreaNeverSet;
    TArmedValues values;
    ReadArmedStates(values, account);
    const int32_t v = values[static_cast<size_t>(partition)];
    return v < 0 ? kAreaDisarmed : v > 0 ? kAreaArmed : kAreaNeverSet;
}

// --- Changes of a batch ---

Status TArmedStateChanges::Set(std::string_view account, int partition, int32_t value) {
    // Outside a batch nothing is gathered: the value is written at once.
    if (!TFileBatch::Active())
        return StoreOne(account, partition, value);
    std::string prefix;
    int slot = 0;
    // The key is taken already here, not first in Store, and is not released in this method: the
    // batch keeps it, so other takers of the key wait until the batch ends.
    if (Status s = LocateAndTakeKey(account, partition, &prefix, &slot); !s.ok())
        return s;
    // One entry per prefix and slot, so a later value for the same partition replaces the earlier
    // one and only the last reaches the file.
    auto it =
        std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.prefix == prefix && s.slot == slot; });
    if (it == slots_.end()) {
        it = slots_.insert(slots_.end(), Slot{});
        it->prefix = prefix;
        it->slot = slot;
    }
    it->values[static_cast<size_t>(partition)] = value;
    it->set[static_cast<size_t>(partition)] = true;
    // Accounts spelled differently, in upper and lower case for instance, can share a slot; each
    // spelling is kept so that Store can report a failure under it.
    if (std::find(it->accounts.begin(), it->accounts.end(), account) == it->accounts.end())
        it->accounts.emplace_back(account);
    return Status::OK();
}

void TArmedStateChanges::Read(TArmedValues& values, std::string_view account) const {
    ReadArmedStates(values, account);
    std::string prefix;
    int slot = 0;
    if (slots_.empty() || !ArmedStateLocation(account, &prefix, &slot))
        return;
    // Lays the gathered values over those of the file. The `set` flag is needed because a gathered
    // 0 is a clearing and must hide the file's value, unlike a partition that was not changed.
    for (const Slot& s : slots_)
        if (s.prefix == prefix && s.slot == slot)
            for (size_t p = 0; p < values.size(); ++p)
                if (s.set[p])
                    values[p] = s.values[p];
}

void TArmedStateChanges::Store(const std::function<void(std::string_view, const Status&)>& failed) {
    // Taken out of the member first, so that `failed` may call Set without disturbing the loops
    // below; such a change waits for the next Store.
    const std::vector<Slot> slots = std::move(slots_);
    slots_.clear();
    std::vector<std::string> prefixes; // in the order of their first change
    for (const Slot& s : slots)
        if (std::find(prefixes.begin(), prefixes.end(), s.prefix) == prefixes.end())
            prefixes.push_back(s.prefix);
    for (const std::string& prefix : prefixes) {
        std::vector<BlockChange> changes;
        // Becomes true with the first value other than 0. Clearings alone must not make a missing
        // file.
        bool create = false;
        for (const Slot& s : slots)
            for (int p = 0; s.prefix == prefix && p < kArmedPartitionCount; ++p)
                if (s.set[static_cast<size_t>(p)]) {
                    changes.push_back({s.slot, p, s.values[static_cast<size_t>(p)]});
                    create = create || changes.back().value != 0;
                }
        // Ascending file offsets, so that the separate four-byte writes of StoreBlockLocked run
        // forward through the block.
        std::sort(changes.begin(), changes.end(), [](const BlockChange& a, const BlockChange& b) {
            return codec::ArmedValueOffset(a.slot, a.partition) < codec::ArmedValueOffset(b.slot, b.partition);
        });
        // Stands as the result when the key cannot be taken.
        Status s = ArmedKeyBusy();
        if (TakeArmedKey()) {
            s = StoreBlockLocked(prefix, create, changes);
            ReleaseArmedKey();
        }
        if (s.ok())
            continue;
        // The prefix is stored as one unit, so its failure is told for every account that had a
        // change in it, including those whose bytes may have been written before the error.
        for (const Slot& slot : slots)
            if (slot.prefix == prefix)
                for (const std::string& account : slot.accounts)
                    failed(account, s);
    }
}

// --- Index and listing ---

Status RebuildArmedIndex() {
    if (!AcquireLockWaiting(kGeneralLockFile, kLockKeyArmedState, TLockOwner::Station()))
        return Status::Busy("key 11 of GENERAL.LCK could not be taken");
    // The old index is erased before the scan, under the key; an index that cannot be erased ends
    // the rebuild, as the loop runs only while `s` is OK.
    Status s;
    const std::string indexPath = platform::DataPath(kArmedIndexFile);
    if (::unlink(indexPath.c_str()) != 0 && errno != ENOENT)
        s = platform::ErrnoStatus(errno, indexPath, "erase");
    std::error_code ec;
    for (std::filesystem::directory_iterator it(platform::DataFolder(), ec), end; s.ok() && !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The four characters of the extension and at least one of the prefix; this also keeps the
        // substr calls below in range.
        if (file.size() < 5)
            continue;
        std::string ext = platform::UpperName(file.substr(file.size() - 4));
        std::string stem = platform::UpperName(file.substr(0, file.size() - 4));
        if (ext != ".OCC" || !IsArmedPrefix(stem) || !it->is_regular_file(ec))
            continue;
        // The size of the file is not checked here; ListArmedStates drops a prefix whose block
        // turns out to have the wrong size.
        s = SortedListInsert(kArmedIndexFile, stem);
    }
    ReleaseLock(kGeneralLockFile, kLockKeyArmedState);
    return s;
}

void ListArmedStates(TArmedListGrid& grid, bool armed, const Session& session) {
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    std::string title =
        armed ? CurrentLangue()->TxtArmedSystemsList.str() : CurrentLangue()->TxtDisarmedSystemsList.str();
    const std::string dateLine = FormatDate(today, 'I') + "  " + FormatTime(now, 0, 5);

    if (grid.rows.empty())
        grid.rows.resize(1);
    // Row 0 is left as the caller had it. Entries start at row 1, and each one appends an empty
    // row for the next, so a filled grid ends with one blank row.
    grid.rows.resize(2);
    grid.rows[1] = {};
    size_t row = 1;
    std::string text;
    bool any = false;

    int32_t position = kListNoPosition;
    for (;;) {
        std::string listed;
        SortedListReadNext(kArmedIndexFile, &position, &listed);
        if (listed.empty())
            break;
        std::string prefix = listed;
        FoldAccents(prefix);
        TArmedStateBlock block;
        if (!IsArmedPrefix(prefix) || !ReadWholeBlock(ArmedStateFileName(prefix), &block)) {
            // The next key has moved into this position (only when the list really lost this one:
            // a list out of order must not make the walk read one place for ever).
            if (DropArmedPrefix(listed))
                --position;
            continue;
        }
        for (int s = 0; s < kArmedSlotCount; ++s) {
            // Adding 0x100 forces three hex digits, and dropping the first leaves two with their
            // leading zero: prefix "12" and slot 5 give 105, then "05", then account "1205".
            std::string account = prefix + FormatHexNumber(static_cast<uint64_t>(s + 0x100)).substr(1);
            StripLeadingZeros(account);
            bool accountShown = false;
            TClientRecord client;
            for (int p = 0; p < kArmedPartitionCount; ++p) {
                const int32_t v = block.Value(s, p);
                // Zero fails both tests, so a partition never set appears in neither listing.
                if (armed ? v <= 0 : v >= 0)
                    continue;
                if (!any) {
                    AppendLine(text, title);
                    AppendLine(text, dateLine);
                    any = true;
                }
                std::string line;
                // The client is read only at the account's first matching partition, which spares
                // a read for slots with nothing to show. Further partitions of the account get a
                // line that is blank up to the label.
                if (!accountShown) {
                    int32_t recno = -1;
                    LoadClient(account, recno, client, session);
                    line = "  " + account;
                    if (line.size() < static_cast<size_t>(kListAccountWidth))
                        line.resize(kListAccountWidth, ' ');
                    line += client.ClientName.str();
                    accountShown = true;
                }
                const std::string label = PartitionLabel(client, p);
                if (line.size() < static_cast<size_t>(kListPartitionColumn))
                    line.resize(kListPartitionColumn, ' ');
                line += label;

                TDateRec date;
                TTimeRec time;
                // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart
                // in 32 bits.
                UnpackDateTime(date, time, static_cast<TPackedDateTime>(v < 0 ? -static_cast<int64_t>(v) : v));
                grid.rows[row] = {client.Account.str(), client.ClientName.str(), label, FormatDateYMD(date),
                                  FormatTimeHMS(time)};
                AppendLine(text, line);
                ++row;
                grid.rows.emplace_back();
            }
        }
    }

    // An empty list is titled with the opposite state: when no partition is armed, the text says
    // that all systems are disarmed.
    if (!any) {
        title = armed ? CurrentLangue()->TxtAllSystemsDisarmed.str() : CurrentLangue()->TxtAllSystemsArmed.str();
        grid.rows[1] = {"", "(None)", "", "", ""};
        AppendLine(text, title);
        AppendLine(text, dateLine);
    }
    // The listing stands on the grid alone when the text file cannot be written.
    TRecordFile f;
    // With a record size of 1 the record count passed to Write is the text's length in bytes.
    if (RewriteRecordFile(f, kArmedListTextFile, 1) == 0 && !text.empty())
        (void)f.Write(text.data(), static_cast<int>(text.size()));
    CloseRecordFile(f);
}

} // namespace korv
