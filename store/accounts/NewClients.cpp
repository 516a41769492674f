#include "store/accounts/NewClients.h"

#include "platform/FileError.h"
#include "store/accounts/ClientInternals.h"
#include "store/accounts/SearchCopies.h"
#include "store/base/Codec.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedListMerge.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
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

// Writes the claims' entries and records, a run of consecutive entries at a time (the run's entries,
// then its records). A run whose write fails is written again an account at a time, as far as it
// goes: the account that fails and those after it in the run are not stored, their entries and
// records put back as they were. The accounts stored go to *taken; the first failure is returned.
Status WriteClaims(TRecordFile& index, TRecordFile& data, const std::vector<TClaim>& claims,
                   const std::vector<uint8_t>& image, int64_t records, std::vector<TNewClient*>* taken) {
    const auto entries = static_cast<int64_t>(image.size() / kAccountEntrySize);
    std::vector<uint8_t> entryRun, recordRun;
    for (size_t i = 0; i < claims.size();) {
        size_t end = i + 1;
        while (end < claims.size() && claims[end].slot == claims[end - 1].slot + 1)
            ++end;
        const int n = static_cast<int>(end - i);
        entryRun.resize(static_cast<size_t>(n) * kAccountEntrySize);
        recordRun.resize(static_cast<size_t>(n) * kClientRecordSize);
        for (size_t k = i; k < end; ++k) {
            codec::PutShortString(entryRun.data() + (k - i) * kAccountEntrySize, kAccountNumberCapacity, claims[k].key);
            codec::EncodeClientRecord(claims[k].client->record, recordRun.data() + (k - i) * kClientRecordSize);
        }
        const int32_t first = claims[i].slot;
        if (index.WriteAt(first, entryRun.data(), n) && data.WriteAt(first, recordRun.data(), n)) {
            for (size_t k = i; k < end; ++k) {
                claims[k].client->recno = claims[k].slot;
                taken->push_back(claims[k].client);
            }
            i = end;
            continue;
        }
        Status s;
        size_t failed = end;
        for (size_t k = i; k < end; ++k) {
            const int32_t slot = claims[k].slot;
            if (!index.WriteAt(slot, entryRun.data() + (k - i) * kAccountEntrySize)) {
                s = RecordFileStatus(index, "write");
            } else if (!data.WriteAt(slot, recordRun.data() + (k - i) * kClientRecordSize)) {
                s = RecordFileStatus(data, "write");
            } else {
                claims[k].client->recno = slot;
                taken->push_back(claims[k].client);
                continue;
            }
            failed = k;
            break;
        }
        if (s.ok()) {
            i = end;
            continue;
        }
        // From the account that failed on, the entries and records get back what they held and the
        // files' ends are cut back: its free entry never lies over a record that holds it.
        for (size_t k = failed; k < end; ++k) {
            const int32_t slot = claims[k].slot;
            if (slot < entries)
                (void)index.WriteAt(slot, image.data() + static_cast<size_t>(slot) * kAccountEntrySize);
            if (slot < records)
                (void)data.WriteAt(slot, claims[k].oldRecord.data());
        }
        const int64_t reached = claims[failed].slot;
        for (auto [f, length] : {std::pair<TRecordFile*, int64_t>{&index, std::max(entries, reached)},
                                 std::pair<TRecordFile*, int64_t>{&data, std::max(records, reached)}}) {
            f->Seek(length);
            if (platform::FileSize(f->fd()) > length * f->recordSize())
                (void)f->Truncate();
        }
        return s;
    }
    return Status::OK();
}

} // namespace

Status SaveNewClients(const std::vector<TNewClient*>& clients, const Session& session, TClientIndexCache& cache) {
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
    WaitForIndexReaders();
    Status s;
    std::vector<std::string> listed;
    {
        TRecordFile index, data;
        if (int o = OpenOrCreateRecordFileWrite(index, kClientIndexFile, kAccountEntrySize); o != 0) {
            CloseRecordFile(index);
            return platform::FileStatus(o, index.path(), "update open");
        }
        if (!cache.Read(index))
            s = RecordFileStatus(index, "read");
        int o = s.ok() ? OpenOrCreateRecordFileWrite(data, kClientDataFile, kClientRecordSize) : 0;
        if (o != 0)
            s = platform::FileStatus(o, data.path(), "update open");
        std::unordered_set<std::string> held; // the batch's accounts in the index, or taken just now
        for (const TNewClient* c : clients)
            if (std::string key = AccountKey(c->record.Account.view()); cache.Holds(key))
                held.insert(std::move(key));
        const std::vector<uint8_t>& image = cache.image();
        const int32_t count = cache.count();
        const int64_t records = s.ok() ? data.RecordCount() : 0;
        // The entries are chosen first, each checked against its record; then written a run of
        // consecutive entries at a time, the run's index entries before its records.
        std::vector<TClaim> claims;
        int32_t next = cache.firstFree(); // the entries before it are in use
        std::array<uint8_t, kClientRecordSize> old{};
        for (TNewClient* client : clients) {
            TNewClient& c = *client;
            if (!s.ok())
                break;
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
                if (!data.ReadAt(slot, old.data())) {
                    s = RecordFileStatus(data, "read");
                    break;
                }
                if (const TAccountNumber other = TAccountNumber::FromImage(old.data() + 1); !other.empty()) {
                    s = Status::Refused(index.path() + ": entry " + std::to_string(slot) + " is free but record " +
                                        std::to_string(slot) + " of " + data.path() + " holds account " + other.str() +
                                        ": the account indexes are damaged and need a reindex");
                    break;
                }
                claim.oldRecord.assign(old.begin(), old.end());
            }
            claims.push_back(std::move(claim));
        }
        std::vector<TNewClient*> taken;
        if (Status w = WriteClaims(index, data, claims, image, records, &taken); !w.ok() && s.ok())
            s = w;
        // Written before the key table is read, as a dossier takes its key before it looks the account
        // up: of the two, at least one sees the other.
        std::vector<TLockEntry> lockKeys;
        (void)ReadLockTable(kClientLockFile, &lockKeys, -1);
        std::set<std::string> adding;
        for (const TLockEntry& k : lockKeys)
            if (!k.IsFree())
                adding.insert(SameAccountKey(k.key));
        std::vector<int32_t> active;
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
            active.push_back(c->recno);
            listed.push_back(c->record.Account.str());
        }
        if (Status a = SetClientsActive(active); !a.ok() && s.ok())
            s = a;
        if (Status l = SortedListInsertMany(kClientListFile, listed); !l.ok() && s.ok())
            s = l;
        if (int c = CloseRecordFile(data); c != 0 && s.ok())
            s = platform::FileStatus(c, data.path(), "close");
        if (int c = CloseRecordFile(index); c != 0 && s.ok())
            s = platform::FileStatus(c, index.path(), "close");
    }
    // The search copies, each file written once for the batch.
    std::vector<int32_t> recnos;
    std::vector<std::string> names, phones, addresses;
    for (const TNewClient* client : clients) {
        const TNewClient& c = *client;
        if (c.recno < 0)
            continue;
        recnos.push_back(c.recno);
        names.emplace_back(c.record.ClientName.view());
        phones.push_back(FirstPartitionPhone(c.record));
        addresses.emplace_back(c.record.ClientAddress1.view());
    }
    // Each copy is written whatever became of the others.
    for (Status w : {WriteIndexEntries(kNameIndexFile, recnos, names, kNameIndexEntrySize),
                     WriteIndexEntries(kPhoneIndexFile, recnos, phones, kPhoneIndexEntrySize),
                     WriteIndexEntries(kAddressIndexFile, recnos, addresses, kAddressIndexEntrySize)})
        if (!w.ok() && s.ok())
            s = w;
    for (const TNewClient* client : clients) {
        const TNewClient& c = *client;
        if (c.recno >= 0 && c.record.BillingExport) {
            if (Status e = WriteCustomerExportLine(c.record, {}); s.ok())
                s = e;
        }
    }
    return s;
}

} // namespace korv
