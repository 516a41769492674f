#include "store/accounts/NewClients.h"

#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/FileStamp.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ClientInternals.h"
#include "store/accounts/SearchCopies.h"
#include "store/accounts/Users.h"
#include "store/base/Codec.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/Fnv.h"
#include "store/base/FreeLists.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedListMerge.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <thread>
#include <unordered_set>
#include <utility>

namespace korv {

namespace {

std::string AccountKey(std::string_view account) {
    return ShortString<kAccountNumberCapacity>(account).str();
}

// The key an entry holds; empty for a free or damaged entry.
std::string_view EntryKey(const uint8_t* e) {
    if (e[0] == 0 || e[0] > kAccountNumberCapacity)
        return {};
    return {reinterpret_cast<const char*>(e + 1), e[0]};
}

size_t KeyHash(std::string_view key) {
    size_t h = 2166136261u;
    for (char c : key)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

} // namespace

int32_t TClientIndexCache::count() const {
    return static_cast<int32_t>(image_.size() / kAccountEntrySize);
}

size_t TClientIndexCache::Home(size_t entry) const {
    return KeyHash(EntryKey(image_.data() + entry * kAccountEntrySize)) & (slots_.size() - 1);
}

bool TClientIndexCache::Holds(std::string_view key) const {
    if (slots_.empty())
        return false;
    const size_t mask = slots_.size() - 1;
    for (size_t i = KeyHash(key) & mask; slots_[i] >= 0; i = (i + 1) & mask)
        if (EntryKey(image_.data() + static_cast<size_t>(slots_[i]) * kAccountEntrySize) == key)
            return true;
    return false;
}

// Made anew for the entries of image_, a quarter full at most.
void TClientIndexCache::Grow() {
    const size_t entries = image_.size() / kAccountEntrySize;
    size_t used = 0;
    for (size_t e = 0; e < entries; ++e)
        used += EntryKey(image_.data() + e * kAccountEntrySize).empty() ? 0 : 1;
    size_t size = 1024;
    while (size < used * 4)
        size *= 2;
    slots_.assign(size, -1);
    held_ = 0;
    for (size_t e = 0; e < entries; ++e)
        if (!EntryKey(image_.data() + e * kAccountEntrySize).empty())
            Place(e);
}

// An entry that holds an account into the first empty slot from its home; the table has room.
void TClientIndexCache::Place(size_t entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = Home(entry);
    while (slots_[i] >= 0)
        i = (i + 1) & mask;
    slots_[i] = static_cast<int32_t>(entry);
    ++held_;
}

// Taken with the bytes image_ holds for it; the table stays at most half full.
void TClientIndexCache::Insert(size_t entry) {
    if (EntryKey(image_.data() + entry * kAccountEntrySize).empty())
        return;
    if ((held_ + 1) * 2 > slots_.size())
        Grow(); // takes `entry` too
    else
        Place(entry);
}

// Removed while its bytes are still those it was taken with; the run after it closes up (linear
// probing without tombstones).
void TClientIndexCache::Erase(size_t entry) {
    if (slots_.empty() || EntryKey(image_.data() + entry * kAccountEntrySize).empty())
        return;
    const size_t mask = slots_.size() - 1;
    size_t i = Home(entry);
    while (slots_[i] != static_cast<int32_t>(entry))
        i = (i + 1) & mask;
    --held_;
    for (size_t j = i;;) {
        slots_[i] = -1;
        for (;;) {
            j = (j + 1) & mask;
            if (slots_[j] < 0)
                return;
            const size_t home = Home(static_cast<size_t>(slots_[j]));
            // The slot at j stays when its home lies cyclically in (i, j].
            if (i <= j ? (i < home && home <= j) : (i < home || home <= j))
                continue;
            slots_[i] = slots_[j];
            i = j;
            break;
        }
    }
}

void TClientIndexCache::Change(size_t entry, const uint8_t* bytes) {
    uint8_t* at = image_.data() + entry * kAccountEntrySize;
    Erase(entry);
    std::memcpy(at, bytes, kAccountEntrySize);
    Insert(entry);
    if (at[0] == 0 && static_cast<int32_t>(entry) < firstFree_)
        firstFree_ = static_cast<int32_t>(entry);
}

bool TClientIndexCache::Read(TRecordFile& f) {
    if (!WithinRecordLimit(f, kMaxClientRecords))
        return false;
    constexpr size_t kEntry = kAccountEntrySize;
    const size_t has = static_cast<size_t>(f.RecordCount());
    const size_t had = image_.size() / kEntry;
    // Entries past the end are gone; new ones are compared with free ones.
    for (size_t e = has; e < had; ++e)
        Erase(e);
    image_.resize(has * kEntry, 0);
    firstFree_ = std::min(firstFree_, static_cast<int32_t>(has));
    // Read a block at a time; a block that differs is looked at entry by entry.
    constexpr size_t kBlock = 4096;
    std::vector<uint8_t> block(std::min(has, kBlock) * kEntry);
    bool ok = true;
    for (size_t from = 0; from < has; from += kBlock) {
        const size_t n = std::min(kBlock, has - from);
        if (!f.ReadAt(static_cast<int64_t>(from), block.data(), static_cast<int>(n))) {
            ok = false;
            break;
        }
        const uint8_t* was = image_.data() + from * kEntry;
        if (std::memcmp(was, block.data(), n * kEntry) == 0)
            continue;
        for (size_t i = 0; i < n; ++i)
            if (std::memcmp(was + i * kEntry, block.data() + i * kEntry, kEntry) != 0)
                Change(from + i, block.data() + i * kEntry);
    }
    while (static_cast<size_t>(firstFree_) < has && image_[static_cast<size_t>(firstFree_) * kEntry] != 0)
        ++firstFree_;
    return ok;
}

std::vector<bool> ClientsInIndex(const std::vector<std::string>& accounts, TClientIndexCache& cache) {
    std::vector<bool> found(accounts.size(), false);
    WaitForIndexReaders();
    TRecordFile f;
    const bool read = OpenRecordFileRead(f, kClientIndexFile, kAccountEntrySize) == 0 && cache.Read(f);
    CloseRecordFile(f);
    if (!read)
        return found;
    for (size_t i = 0; i < accounts.size(); ++i)
        found[i] = cache.Holds(AccountKey(accounts[i]));
    return found;
}

namespace {

// An account's entry chosen by SaveNewClients, and the record it replaces when it lies in the file.
struct TClaim {
    TNewClient* client;
    int32_t slot;
    std::string key;
    std::vector<uint8_t> oldRecord;
};

// The files of one record a number that a batch writes besides CLIENT.MDX, in the journal's order.
struct TBatchFile {
    const char* name;
    int size;
};
constexpr TBatchFile kBatchFiles[] = {{kClientDataFile, kClientRecordSize},
                                      {kClientInactiveFile, 1},
                                      {kNameIndexFile, kNameIndexEntrySize},
                                      {kPhoneIndexFile, kPhoneIndexEntrySize},
                                      {kAddressIndexFile, kAddressIndexEntrySize}};
constexpr size_t kBatchFileCount = std::size(kBatchFiles);

// What puts the database back as it was before a batch: the records each file held, the numbers
// the batch took, what each file held at those of them that lay inside it, and the keys it listed.
// Stored in the mark (kNewClientsMark) as:
//   "KVNC", int64 entries of CLIENT.MDX, int64 records of each batch file, int32 numbers, the
//   numbers (int32 each), for each batch file the old bytes at the numbers below its records,
//   int32 keys, the keys (a list record each), then for the code blocks and the user blocks saved
//   for the batch's accounts int32 blocks and the numbers (int32 each; both left out when none is
//   to be freed), uint64 FNV-1a of all the bytes before.
struct TBatchJournal {
    int64_t entries = 0;
    std::array<int64_t, kBatchFileCount> records{};
    std::vector<int32_t> slots;
    std::array<std::vector<uint8_t>, kBatchFileCount> old;
    std::vector<std::string> keys;
    std::array<std::vector<int32_t>, 2> blocks; // code, user
};

// The free lists of the journal's blocks, in the order of `blocks`.
constexpr const char* kBlockFreeLists[] = {kCodeFreeListFile, kUserFreeListFile};

constexpr char kJournalMagic[] = "KVNC";

std::vector<uint8_t> EncodeJournal(const TBatchJournal& j) {
    std::vector<uint8_t> out(4 + 8 * (1 + kBatchFileCount) + 4 + 4 * j.slots.size());
    std::memcpy(out.data(), kJournalMagic, 4);
    size_t at = 4;
    codec::PutI64(out.data() + at, j.entries);
    at += 8;
    for (int64_t r : j.records) {
        codec::PutI64(out.data() + at, r);
        at += 8;
    }
    codec::PutI32(out.data() + at, static_cast<int32_t>(j.slots.size()));
    at += 4;
    for (int32_t slot : j.slots) {
        codec::PutI32(out.data() + at, slot);
        at += 4;
    }
    for (const std::vector<uint8_t>& old : j.old)
        out.insert(out.end(), old.begin(), old.end());
    uint8_t word[4];
    codec::PutI32(word, static_cast<int32_t>(j.keys.size()));
    out.insert(out.end(), word, word + 4);
    uint8_t key[kListRecordSize];
    for (const std::string& k : j.keys) {
        codec::PutListKey(key, k);
        out.insert(out.end(), key, key + kListRecordSize);
    }
    if (!j.blocks[0].empty() || !j.blocks[1].empty())
        for (const std::vector<int32_t>& blocks : j.blocks) {
            codec::PutI32(word, static_cast<int32_t>(blocks.size()));
            out.insert(out.end(), word, word + 4);
            for (int32_t b : blocks) {
                codec::PutI32(word, b);
                out.insert(out.end(), word, word + 4);
            }
        }
    uint8_t hash[8];
    codec::PutU64(hash, Fnv1a64(out.data(), out.size()));
    out.insert(out.end(), hash, hash + 8);
    return out;
}

// False when the bytes are no whole journal: a mark whose writing was cut short (its batch had
// written nothing yet) or damaged.
bool DecodeJournal(const std::vector<uint8_t>& in, TBatchJournal* j) {
    const size_t head = 4 + 8 * (1 + kBatchFileCount) + 4;
    if (in.size() < head + 4 + 8 || std::memcmp(in.data(), kJournalMagic, 4) != 0 ||
        codec::GetU64(in.data() + in.size() - 8) != Fnv1a64(in.data(), in.size() - 8))
        return false;
    const uint8_t* p = in.data() + 4;
    const uint8_t* end = in.data() + in.size() - 8;
    j->entries = codec::GetI64(p);
    p += 8;
    for (int64_t& r : j->records) {
        r = codec::GetI64(p);
        p += 8;
    }
    const int32_t slots = codec::GetI32(p);
    p += 4;
    if (slots < 0 || static_cast<size_t>(end - p) < static_cast<size_t>(slots) * 4)
        return false;
    j->slots.resize(static_cast<size_t>(slots));
    for (int32_t& slot : j->slots) {
        slot = codec::GetI32(p);
        p += 4;
        if (slot < 0)
            return false;
    }
    for (size_t f = 0; f < kBatchFileCount; ++f) {
        size_t inside = 0;
        for (int32_t slot : j->slots)
            inside += slot < j->records[f] ? 1 : 0;
        const size_t bytes = inside * static_cast<size_t>(kBatchFiles[f].size);
        if (static_cast<size_t>(end - p) < bytes)
            return false;
        j->old[f].assign(p, p + bytes);
        p += bytes;
    }
    if (end - p < 4)
        return false;
    const int32_t keys = codec::GetI32(p);
    p += 4;
    if (keys < 0 || static_cast<size_t>(end - p) < static_cast<size_t>(keys) * kListRecordSize)
        return false;
    for (int32_t k = 0; k < keys; ++k, p += kListRecordSize)
        j->keys.push_back(codec::GetListKey(p));
    if (p == end)
        return true; // no blocks to free
    for (std::vector<int32_t>& blocks : j->blocks) {
        if (end - p < 4)
            return false;
        const int32_t count = codec::GetI32(p);
        p += 4;
        if (count < 0 || static_cast<size_t>(end - p) < static_cast<size_t>(count) * 4)
            return false;
        for (int32_t b = 0; b < count; ++b, p += 4)
            blocks.push_back(codec::GetI32(p));
    }
    return p == end;
}

// Opens one of the batch files, for update when `write`. False when it is missing (nothing of it to
// read or put back) or cannot be opened (then *problem says why).
bool OpenBatchFile(TRecordFile& g, const TBatchFile& file, bool write, Status* problem) {
    const int r = write ? OpenRecordFileWrite(g, file.name, file.size) : OpenRecordFileRead(g, file.name, file.size);
    if (r == 0)
        return true;
    CloseRecordFile(g);
    if (r != platform::kResultFileNotFound && r != platform::kResultPathNotFound)
        *problem = platform::FileStatus(r, platform::DataPath(file.name), write ? "update open" : "open");
    return false;
}

// Cuts `f` to `records` when it is longer (a last record written in part included).
bool CutTo(TRecordFile& f, int64_t records) {
    if (platform::FileSize(f.fd()) <= records * f.recordSize())
        return true;
    f.Seek(records);
    return f.Truncate();
}

// Puts the database back as it was before the journal's batch, under the hold of CLIENT.MDX
// (`index`): the batch's entries freed and CLIENT.MDX cut to its old end; in each batch file the old
// bytes at the numbers that lay inside it, zeros at the others, and the file cut back to its old end
// or CLIENT.MDX's (a record another station writes for an entry it took before the batch stays);
// the batch's keys out of CLIENT.MDP. Done again from the start, it ends the same.
Status UndoBatch(const TBatchJournal& j, TRecordFile& index) {
    Status s;
    const auto note = [&s](Status w) {
        if (!w.ok() && s.ok())
            s = w;
    };
    const uint8_t blank[kAccountEntrySize] = {};
    const int64_t entries = index.RecordCount();
    for (int32_t slot : j.slots)
        if (slot < entries && !index.WriteAt(slot, blank))
            note(RecordFileStatus(index, "write"));
    if (!CutTo(index, j.entries) || !index.Flush())
        note(RecordFileStatus(index, "write"));
    platform::KillPoint("newclients.undo");
    std::vector<uint8_t> zeros;
    for (size_t f = 0; f < kBatchFileCount; ++f) {
        const TBatchFile& file = kBatchFiles[f];
        TRecordFile g;
        Status opened;
        if (!OpenBatchFile(g, file, true, &opened)) {
            note(opened);
            continue;
        }
        const int64_t keep = std::max(j.records[f], j.entries);
        const int64_t has = std::min(g.RecordCount(), keep);
        zeros.assign(static_cast<size_t>(file.size), 0);
        const uint8_t* old = j.old[f].data();
        bool ok = true;
        for (int32_t slot : j.slots) {
            if (slot < j.records[f]) {
                ok = g.WriteAt(slot, old) && ok;
                old += file.size;
            } else if (slot < has) {
                ok = g.WriteAt(slot, zeros.data()) && ok;
            }
        }
        if (!ok || !CutTo(g, keep) || !g.Flush())
            note(RecordFileStatus(g, "write"));
        if (const int c = CloseRecordFile(g); c != 0)
            note(platform::FileStatus(c, g.path(), "close"));
        platform::KillPoint("newclients.undo");
    }
    note(SortedListDeleteMany(kClientListFile, j.keys));
    platform::KillPoint("newclients.undo");
    return s;
}

// Frees the blocks saved for a batch put back (`j`, what `mark` holds). The mark loses them first,
// on the disk before the free lists take them: a free done again could hand a block out twice,
// one not done leaves it unused.
Status FreeBatchBlocks(TRecordFile& mark, TBatchJournal j) {
    const std::array<std::vector<int32_t>, 2> blocks = std::move(j.blocks);
    j.blocks = {};
    const std::vector<uint8_t> bytes = EncodeJournal(j);
    if (!mark.WriteAt(0, bytes.data(), static_cast<int>(bytes.size())) ||
        !CutTo(mark, static_cast<int64_t>(bytes.size())) || !mark.Flush())
        return RecordFileStatus(mark, "write");
    Status s;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (Status r = FreeListReleaseMany(kBlockFreeLists[i], blocks[i]); !r.ok() && s.ok())
            s = r;
    platform::KillPoint("newclients.blocks");
    return s;
}

// Empties the mark and forces that to the disk: the batch it held is no longer to be put back.
bool ClearMark(TRecordFile& mark) {
    mark.Seek(0);
    return mark.Truncate() && mark.Flush();
}

// The batch a stopped program left in the mark put back, under the hold of CLIENT.MDX (`index`).
// A mark cut short while it was written is emptied: its batch had written nothing. `left` tells
// whether there was one.
Status UndoLeftBatch(TRecordFile& index, bool* left = nullptr) {
    if (left)
        *left = false;
    TRecordFile mark;
    const int r = OpenRecordFileWrite(mark, kNewClientsMark, 1);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound) {
        CloseRecordFile(mark);
        return Status::OK();
    }
    if (r != 0) {
        CloseRecordFile(mark);
        return platform::FileStatus(r, platform::DataPath(kNewClientsMark), "update open");
    }
    Status s;
    const int64_t size = mark.RecordCount();
    if (size > 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        TBatchJournal journal;
        if (!mark.ReadAt(0, bytes.data(), static_cast<int>(size)))
            s = RecordFileStatus(mark, "read");
        else if (DecodeJournal(bytes, &journal))
            s = UndoBatch(journal, index);
        if (s.ok() && (!journal.blocks[0].empty() || !journal.blocks[1].empty()))
            s = FreeBatchBlocks(mark, journal);
        if (s.ok() && !ClearMark(mark))
            s = RecordFileStatus(mark, "write");
        if (left)
            *left = true;
    }
    if (const int c = CloseRecordFile(mark); c != 0 && s.ok())
        s = platform::FileStatus(c, mark.path(), "close");
    return s;
}

// The journal of a batch about to be written: CLIENT.MDX had `entries` entries, CLIENT.MDC
// `records` records (the claims keep the ones they replace); the other files are read for theirs.
Status MakeJournal(const std::vector<TClaim>& claims, int64_t entries, int64_t records, TBatchJournal* j) {
    j->entries = entries;
    for (const TClaim& c : claims) {
        j->slots.push_back(c.slot);
        j->keys.push_back(c.key);
        j->blocks[0].insert(j->blocks[0].end(), c.client->codeBlocks.begin(), c.client->codeBlocks.end());
        j->blocks[1].insert(j->blocks[1].end(), c.client->userBlocks.begin(), c.client->userBlocks.end());
    }
    j->records[0] = records;
    for (const TClaim& c : claims)
        if (c.slot < records)
            j->old[0].insert(j->old[0].end(), c.oldRecord.begin(), c.oldRecord.end());
    for (size_t f = 1; f < kBatchFileCount; ++f) {
        const TBatchFile& file = kBatchFiles[f];
        TRecordFile g;
        Status opened;
        if (!OpenBatchFile(g, file, false, &opened)) {
            if (!opened.ok())
                return opened;
            continue;
        }
        j->records[f] = g.RecordCount();
        std::vector<uint8_t> bytes(static_cast<size_t>(file.size));
        Status s;
        for (const TClaim& c : claims) {
            if (c.slot >= j->records[f])
                continue;
            if (!g.ReadAt(c.slot, bytes.data())) {
                s = RecordFileStatus(g, "read");
                break;
            }
            j->old[f].insert(j->old[f].end(), bytes.begin(), bytes.end());
        }
        CloseRecordFile(g);
        if (!s.ok())
            return s;
    }
    return Status::OK();
}

// Writes the journal into the mark (made when missing, its name then made durable too) and forces
// it to the disk before the batch writes anything.
Status WriteMark(TRecordFile& mark, const TBatchJournal& j) {
    int64_t size = 0;
    const bool made = platform::StatFile(platform::DataPath(kNewClientsMark), &size) != 0;
    if (const int o = OpenOrCreateRecordFileWrite(mark, kNewClientsMark, 1); o != 0)
        return platform::FileStatus(o, platform::DataPath(kNewClientsMark), "update open");
    const std::vector<uint8_t> bytes = EncodeJournal(j);
    if (!mark.WriteAt(0, bytes.data(), static_cast<int>(bytes.size())) ||
        !CutTo(mark, static_cast<int64_t>(bytes.size())) || !mark.Flush())
        return RecordFileStatus(mark, "write");
    if (made)
        return platform::SyncFolder(platform::DataFolder());
    return Status::OK();
}

// The code and user blocks saved for a batch's accounts, which their records link.
constexpr std::pair<const char*, int> kBlockFiles[] = {{kCodeBlockFile, kCodeBlockSize},
                                                       {kCodeFreeListFile, kFreeListRecordSize},
                                                       {kUserBlockFile, kUserBlockSize},
                                                       {kUserFreeListFile, kFreeListRecordSize}};

} // namespace

void HoldNewClientBlocks() {
    for (const auto& [name, size] : kBlockFiles) {
        TRecordFile f;
        (void)OpenRecordFileWrite(f, name, size);
        CloseRecordFile(f);
    }
}

namespace {

// Starts writing `files` to the disk, so that the batch's sync has less left to wait for.
void StartWritingBack(std::span<const std::pair<const char*, int>> files) {
    for (const auto& [name, size] : files) {
        TRecordFile f;
        if (OpenRecordFileRead(f, name, size) == 0)
            platform::StartWriteBack(f.fd());
        CloseRecordFile(f);
    }
}

// Forces the files a batch wrote to the disk, all at once, and the blocks its records link.
Status SyncBatchFiles() {
    std::vector<std::string> paths{platform::DataPath(kClientIndexFile), platform::DataPath(kClientListFile)};
    for (const TBatchFile& f : kBatchFiles)
        paths.push_back(platform::DataPath(f.name));
    for (const auto& f : kBlockFiles)
        paths.push_back(platform::DataPath(f.first));
    std::vector<Status> results(paths.size());
    {
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < paths.size(); ++i)
            threads.emplace_back([&paths, &results, i] {
                if (::access(paths[i].c_str(), F_OK) == 0) // a file the batch did not need
                    results[i] = platform::SyncFile(paths[i]);
            });
    }
    for (const Status& r : results)
        if (!r.ok())
            return r;
    return Status::OK();
}

// Writes the claims' entries, then their records, a run of consecutive numbers in one write.
Status WriteClaims(TRecordFile& index, TRecordFile& data, const std::vector<TClaim>& claims,
                   std::vector<TNewClient*>* taken) {
    std::vector<uint8_t> run;
    for (TRecordFile* f : {&index, &data}) {
        const bool entries = f == &index;
        const size_t size = entries ? kAccountEntrySize : kClientRecordSize;
        for (size_t i = 0; i < claims.size();) {
            size_t end = i + 1;
            while (end < claims.size() && claims[end].slot == claims[end - 1].slot + 1)
                ++end;
            run.assign((end - i) * size, 0);
            for (size_t k = i; k < end; ++k) {
                uint8_t* at = run.data() + (k - i) * size;
                if (entries)
                    codec::PutShortString(at, kAccountNumberCapacity, claims[k].key);
                else
                    codec::EncodeClientRecord(claims[k].client->record, at);
            }
            if (!f->WriteAt(claims[i].slot, run.data(), static_cast<int>(end - i)))
                return RecordFileStatus(*f, "write");
            i = end;
        }
        platform::KillPoint("newclients.file");
    }
    for (const TClaim& c : claims) {
        c.client->recno = c.slot;
        taken->push_back(c.client);
    }
    return Status::OK();
}

} // namespace

namespace {

// Under the hold of CLIENT.MDX: a batch left half-stored put back, then the mark removed when
// `remove` (no batch of another import is at work in it meanwhile). A hold kept by another program
// past the wait the caller allows is a batch at work, which ends its own mark.
Status UnderIndexHold(bool remove) {
    // The holds last to the end; the free lists of the blocks a batch put back frees come first.
    TFileBatch holds;
    for (const char* list : kBlockFreeLists) {
        TRecordFile f;
        if (const int o = OpenRecordFileWrite(f, list, kFreeListRecordSize); o != 0 && !platform::IsBusyResult(o) &&
                                                                             o != platform::kResultFileNotFound &&
                                                                             o != platform::kResultPathNotFound)
            return platform::FileStatus(o, platform::DataPath(list), "update open");
        CloseRecordFile(f);
    }
    TRecordFile index;
    const int o = OpenRecordFileWrite(index, kClientIndexFile, kAccountEntrySize);
    if (o != 0) {
        CloseRecordFile(index);
        return platform::IsBusyResult(o) ? Status::OK()
                                         : platform::FileStatus(o, platform::DataPath(kClientIndexFile), "update open");
    }
    Status s = UndoLeftBatch(index);
    const std::string path = platform::DataPath(kNewClientsMark);
    if (s.ok() && remove) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            s = platform::ErrnoStatus(errno, path, "erase");
        NoteBatchFileErased(path);
    }
    CloseRecordFile(index);
    return s;
}

} // namespace

Status FinishNewClients() {
    int64_t size = 0;
    if (platform::StatFile(platform::DataPath(kNewClientsMark), &size) != 0 || size == 0)
        return Status::OK();
    if (!TFileBatch::Active())
        return UnderIndexHold(false);
    // Within a file batch the index's hold would last to the batch's end, ahead of the files an
    // import takes before it: the batch is set aside, so that the hold is taken and given up in the
    // usual order. A batch at work is waited for (its hold); a stopped program's is put back.
    TFileBatch::Aside aside;
    return UnderIndexHold(false);
}

platform::FileStamp NewClientsMarkStamp() {
    platform::FileStamp stamp;
    platform::FileHandle h;
    if (platform::TryOpenShared(platform::DataPath(kNewClientsMark), platform::Access::Read, platform::Share::DenyNone,
                                false /*create*/, &h) != 0 ||
        !platform::ReadFileStamp(h.fd(), &stamp))
        return platform::FileStamp{};
    return stamp;
}

Status EndNewClients() {
    int64_t size = 0;
    if (platform::StatFile(platform::DataPath(kNewClientsMark), &size) != 0)
        return Status::OK();
    return UnderIndexHold(true);
}

namespace {

// Each new account without its leading zeros, stamped as saved now by the session's operator.
Status StampNewClients(const std::vector<TNewClient*>& clients, const Session& session) {
    for (TNewClient* client : clients) {
        TNewClient& c = *client;
        c.recno = -1;
        c.exists = false;
        std::string acc = c.record.Account.str();
        StripLeadingZeros(acc);
        if (acc.empty())
            return Status::InvalidArgument("the account has no number");
        c.record.Account = acc;
        c.record.LastSavedBy = static_cast<uint8_t>(session.op.Number & 0xFF);
        TDateRec date;
        TTimeRec time;
        ReadLocalDate(date);
        ReadLocalTime(time);
        c.record.LastSaved = PackDateTime(date, time);
    }
    return Status::OK();
}

// The entries the batch takes, chosen first, each checked against its record (CLIENT.MDC holds
// `records`); an account the index holds, or one the batch has taken already, is marked existing.
Status ClaimEntries(const std::vector<TNewClient*>& clients, const TClientIndexCache& cache, const TRecordFile& index,
                    TRecordFile& data, int64_t records, std::vector<TClaim>* claims) {
    std::unordered_set<std::string> held; // the batch's accounts in the index, or taken just now
    for (const TNewClient* c : clients)
        if (std::string key = AccountKey(c->record.Account.view()); cache.Holds(key))
            held.insert(std::move(key));
    const std::vector<uint8_t>& image = cache.image();
    const int32_t count = cache.count();
    int32_t next = cache.firstFree(); // the entries before it are in use
    std::array<uint8_t, kClientRecordSize> old{};
    for (TNewClient* client : clients) {
        TNewClient& c = *client;
        std::string acc = AccountKey(c.record.Account.view());
        if (!held.insert(acc).second) {
            c.exists = true;
            continue;
        }
        while (next < count && image[static_cast<size_t>(next) * kAccountEntrySize] != 0)
            ++next;
        const int32_t slot = next++;
        TClaim claim{&c, slot, std::move(acc), {}};
        // A free entry over another customer's record is a damaged index: refused, as an add is.
        if (slot < records) {
            if (!data.ReadAt(slot, old.data()))
                return RecordFileStatus(data, "read");
            if (const TAccountNumber other = TAccountNumber::FromImage(old.data() + 1); !other.empty())
                return Status::Refused(index.path() + ": entry " + std::to_string(slot) + " is free but record " +
                                       std::to_string(slot) + " of " + data.path() + " holds account " + other.str() +
                                       ": the account indexes are damaged and need a reindex");
            claim.oldRecord.assign(old.begin(), old.end());
        }
        claims->push_back(std::move(claim));
    }
    return Status::OK();
}

// What the batch's accounts add to the lists beside the index: the active map, CLIENT.MDP and the
// search copies.
struct TBatchLists {
    std::vector<int32_t> active, recnos;
    std::vector<std::string> listed, names, phones, addresses;
};

// The accounts a dossier is adding meanwhile given back (their entries and records blanked, each
// then an existing account); the others listed in `lists`.
Status SetAsideAdded(TRecordFile& index, TRecordFile& data, const std::vector<TNewClient*>& taken, TBatchLists* lists) {
    Status s;
    // Read after the entries are written, as a dossier takes its key before it looks the account
    // up: of the two, at least one sees the other.
    std::vector<TLockEntry> lockKeys;
    (void)ReadLockTable(kClientLockFile, &lockKeys, -1);
    std::set<std::string> adding;
    for (const TLockEntry& k : lockKeys)
        if (!k.IsFree())
            adding.insert(SameAccountKey(k.key));
    for (TNewClient* c : taken) {
        if (adding.contains(SameAccountKey(c->record.Account.view()))) {
            uint8_t blank[kAccountEntrySize] = {};
            auto given = std::make_unique<TClientRecord>(c->record);
            given->Account = "";
            std::array<uint8_t, kClientRecordSize> img;
            codec::EncodeClientRecord(*given, img.data());
            if ((!data.WriteAt(c->recno, img.data()) || !index.WriteAt(c->recno, blank)) && s.ok())
                s = RecordFileStatus(index, "write");
            c->recno = -1;
            c->exists = true;
            continue;
        }
        lists->active.push_back(c->recno);
        lists->listed.push_back(c->record.Account.str());
        lists->recnos.push_back(c->recno);
        lists->names.emplace_back(c->record.ClientName.view());
        lists->phones.push_back(FirstPartitionPhone(c->record));
        lists->addresses.emplace_back(c->record.ClientAddress1.view());
    }
    return s;
}

// The lists written, then every file of the batch forced to the disk.
Status WriteBatchLists(const TBatchLists& lists) {
    Status s = SetClientsActive(lists.active);
    platform::KillPoint("newclients.file");
    if (s.ok()) {
        s = SortedListInsertMany(kClientListFile, lists.listed);
        platform::KillPoint("newclients.file");
    }
    // The search copies, each file written once for the batch.
    const std::pair<const char*, const std::vector<std::string>*> copies[] = {
        {kNameIndexFile, &lists.names}, {kPhoneIndexFile, &lists.phones}, {kAddressIndexFile, &lists.addresses}};
    const int sizes[] = {kNameIndexEntrySize, kPhoneIndexEntrySize, kAddressIndexEntrySize};
    for (size_t i = 0; i < std::size(copies) && s.ok(); ++i) {
        s = WriteIndexEntries(copies[i].first, lists.recnos, *copies[i].second, sizes[i]);
        platform::KillPoint("newclients.file");
    }
    if (s.ok())
        s = SyncBatchFiles();
    return s;
}

// A batch whose journal is in the mark written: its claims, the lists, the files synced and the
// mark emptied; on a failure, what it wrote is put back and `taken` left empty.
Status WriteBatch(TRecordFile& index, TRecordFile& data, TRecordFile& mark, const std::vector<TClaim>& claims,
                  const TBatchJournal& journal, std::vector<TNewClient*>* taken) {
    StartWritingBack(kBlockFiles);
    Status s = WriteClaims(index, data, claims, taken);
    platform::StartWriteBack(data.fd());
    TBatchLists lists;
    if (s.ok())
        s = SetAsideAdded(index, data, *taken, &lists);
    if (s.ok())
        s = WriteBatchLists(lists);
    platform::KillPoint("newclients.synced");
    // The batch is in from here. Emptying the mark need not reach the disk at once: the next
    // batch's mark, or the import's end, makes it durable; a power cut before then puts a whole
    // batch back, never part of one.
    mark.Seek(0);
    if (s.ok() && !mark.Truncate())
        s = RecordFileStatus(mark, "write");
    if (!s.ok()) {
        // Its hold would keep the put-back out of CLIENT.MDC: the hold of the index is enough.
        (void)CloseRecordFile(data);
        if (UndoBatch(journal, index).ok())
            (void)ClearMark(mark);
        for (TNewClient* c : *taken)
            c->recno = -1;
        taken->clear();
    }
    return s;
}

// The billing export line of each account stored that asks for one; the first failure comes back.
Status ExportBillingLines(const std::vector<TNewClient*>& clients) {
    Status s;
    for (const TNewClient* client : clients) {
        const TNewClient& c = *client;
        if (c.recno >= 0 && c.record.BillingExport) {
            if (Status e = WriteCustomerExportLine(c.record, {}); s.ok())
                s = e;
        }
    }
    return s;
}

} // namespace

Status SaveNewClients(const std::vector<TNewClient*>& clients, const Session& session, TClientIndexCache& cache) {
    if (Status stamped = StampNewClients(clients, session); !stamped.ok())
        return stamped;
    WaitForIndexReaders();
    Status s;
    std::vector<TNewClient*> taken;
    {
        TRecordFile index, data, mark;
        if (int o = OpenOrCreateRecordFileWrite(index, kClientIndexFile, kAccountEntrySize); o != 0) {
            CloseRecordFile(index);
            return platform::FileStatus(o, index.path(), "update open");
        }
        // A batch a stopped program left half-stored goes back first.
        if (Status u = UndoLeftBatch(index); !u.ok()) {
            CloseRecordFile(index);
            return u;
        }
        if (!cache.Read(index))
            s = RecordFileStatus(index, "read");
        int o = s.ok() ? OpenOrCreateRecordFileWrite(data, kClientDataFile, kClientRecordSize) : 0;
        if (o != 0)
            s = platform::FileStatus(o, data.path(), "update open");
        const int64_t records = s.ok() ? data.RecordCount() : 0;
        std::vector<TClaim> claims;
        if (s.ok())
            s = ClaimEntries(clients, cache, index, data, records, &claims);
        // The batch goes in whole or not at all: what it writes over is kept in the mark first, and
        // the mark is emptied once every file it wrote is on the disk. A failure puts the old bytes
        // back here; a program stopped meanwhile leaves the mark to whoever holds the index next.
        TBatchJournal journal;
        bool begun = false;
        if (s.ok() && !claims.empty()) {
            s = MakeJournal(claims, cache.count(), records, &journal);
            if (s.ok())
                s = WriteMark(mark, journal);
            begun = s.ok();
            // A journal written in part (a full drive) is no batch's: nothing was written yet.
            if (!begun && mark.IsOpen())
                (void)ClearMark(mark);
            platform::KillPoint("newclients.mark");
        }
        if (begun)
            s = WriteBatch(index, data, mark, claims, journal, &taken);
        if (int c = CloseRecordFile(mark); c != 0 && s.ok())
            s = platform::FileStatus(c, mark.path(), "close");
        if (int c = CloseRecordFile(data); c != 0 && s.ok())
            s = platform::FileStatus(c, data.path(), "close");
        if (int c = CloseRecordFile(index); c != 0 && s.ok())
            s = platform::FileStatus(c, index.path(), "close");
    }
    if (Status exported = ExportBillingLines(clients); s.ok())
        s = exported;
    return s;
}

} // namespace korv
