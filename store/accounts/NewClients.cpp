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

namespace korv {

namespace {

std::string AccountKey(std::string_view account) {
    return ShortString<kAccountNumberCapacity>(account).str();
}

// CLIENT.MDX whole, as entry images.
bool ReadIndexImage(TRecordFile& f, std::vector<uint8_t>* image, int32_t* count) {
    *count = 0;
    if (!WithinRecordLimit(f, kMaxClientRecords))
        return false;
    *count = static_cast<int32_t>(f.RecordCount());
    image->assign(static_cast<size_t>(*count) * kAccountEntrySize, 0);
    return *count == 0 || f.ReadAt(0, image->data(), *count);
}

// A few accounts (those of one batch), looked for in a whole index image: one pass over the entries
// with a probe of a small table, nothing copied, so that a batch costs little in a large index.
class AccountProbe {
public:
    explicit AccountProbe(const std::vector<std::string>& accounts) : keys_(accounts) {
        size_t size = 16;
        while (size < keys_.size() * 2)
            size *= 2;
        slots_.assign(size, -1);
        for (size_t i = 0; i < keys_.size(); ++i)
            Insert(static_cast<int>(i));
    }
    // The batch's accounts that an entry of `image` holds.
    std::vector<bool> HeldIn(const std::vector<uint8_t>& image, int32_t count) const {
        std::vector<bool> held(keys_.size(), false);
        for (int32_t n = 0; n < count; ++n) {
            const uint8_t* e = image.data() + static_cast<size_t>(n) * kAccountEntrySize;
            if (e[0] == 0 || e[0] > kAccountNumberCapacity)
                continue;
            const std::string_view key(reinterpret_cast<const char*>(e + 1), e[0]);
            for (size_t i = Hash(key) & (slots_.size() - 1); slots_[i] >= 0; i = (i + 1) & (slots_.size() - 1))
                if (keys_[static_cast<size_t>(slots_[i])] == key)
                    held[static_cast<size_t>(slots_[i])] = true;
        }
        return held;
    }

private:
    static size_t Hash(std::string_view key) {
        size_t h = 2166136261u;
        for (char c : key)
            h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        return h;
    }
    void Insert(int i) {
        size_t at = Hash(keys_[static_cast<size_t>(i)]) & (slots_.size() - 1);
        while (slots_[at] >= 0)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = i;
    }
    std::vector<std::string> keys_;
    std::vector<int> slots_;
};

// The batch's accounts that the index holds: through the cache when there is one.
std::vector<bool> HeldInIndex(const std::vector<std::string>& keys, const std::vector<uint8_t>& image, int32_t count,
                              TClientIndexCache* cache) {
    if (!cache)
        return AccountProbe(keys).HeldIn(image, count);
    cache->Update(image, count);
    std::vector<bool> held(keys.size(), false);
    for (size_t i = 0; i < keys.size(); ++i)
        held[i] = cache->Holds(keys[i]);
    return held;
}

} // namespace

void TClientIndexCache::Count(const uint8_t* e, int delta) {
    if (e[0] == 0 || e[0] > kAccountNumberCapacity)
        return;
    std::string key(reinterpret_cast<const char*>(e + 1), e[0]);
    auto it = accounts_.find(key);
    if (delta > 0) {
        if (it == accounts_.end())
            accounts_.emplace(std::move(key), delta);
        else
            it->second += delta;
    } else if (it != accounts_.end() && (it->second += delta) <= 0) {
        accounts_.erase(it);
    }
}

void TClientIndexCache::Update(const std::vector<uint8_t>& image, int32_t count) {
    constexpr size_t kEntry = kAccountEntrySize;
    const size_t had = image_.size() / kEntry;
    const size_t has = static_cast<size_t>(count);
    // Compared a run of entries at a time; an entry of a run that differs is counted out and in again.
    constexpr size_t kRun = 64;
    const size_t common = std::min(had, has);
    for (size_t from = 0; from < common; from += kRun) {
        const size_t n = std::min(kRun, common - from);
        const uint8_t* was = image_.data() + from * kEntry;
        const uint8_t* is = image.data() + from * kEntry;
        if (std::memcmp(was, is, n * kEntry) == 0)
            continue;
        for (size_t i = 0; i < n; ++i) {
            if (std::memcmp(was + i * kEntry, is + i * kEntry, kEntry) == 0)
                continue;
            Count(was + i * kEntry, -1);
            Count(is + i * kEntry, +1);
        }
        std::memcpy(image_.data() + from * kEntry, is, n * kEntry);
    }
    for (size_t i = has; i < had; ++i)
        Count(image_.data() + i * kEntry, -1);
    for (size_t i = had; i < has; ++i)
        Count(image.data() + i * kEntry, +1);
    image_.resize(has * kEntry);
    if (has > had)
        std::memcpy(image_.data() + had * kEntry, image.data() + had * kEntry, (has - had) * kEntry);
}

std::vector<bool> ClientsInIndex(const std::vector<std::string>& accounts, TClientIndexCache* cache) {
    std::vector<bool> found(accounts.size(), false);
    WaitForIndexReaders();
    TRecordFile f;
    std::vector<uint8_t> image;
    int32_t count = 0;
    const bool read =
        OpenRecordFileRead(f, kClientIndexFile, kAccountEntrySize) == 0 && ReadIndexImage(f, &image, &count);
    CloseRecordFile(f);
    if (!read)
        return found;
    std::vector<std::string> keys;
    for (const std::string& a : accounts)
        keys.push_back(AccountKey(a));
    const std::vector<bool> held = HeldInIndex(keys, image, count, cache);
    for (size_t i = 0; i < accounts.size(); ++i)
        found[i] = held[i];
    return found;
}

Status SaveNewClients(std::vector<TNewClient>& clients, const Session& session, TClientIndexCache* cache) {
    for (TNewClient& c : clients) {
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
        std::vector<uint8_t> image;
        int32_t count = 0;
        if (!ReadIndexImage(index, &image, &count))
            s = RecordFileStatus(index, "read");
        int o = s.ok() ? OpenOrCreateRecordFileWrite(data, kClientDataFile, kClientRecordSize) : 0;
        if (o != 0)
            s = platform::FileStatus(o, data.path(), "update open");
        std::vector<std::string> keys;
        for (const TNewClient& c : clients)
            keys.push_back(AccountKey(c.record.Account.view()));
        const std::vector<bool> indexed = HeldInIndex(keys, image, count, cache);
        std::unordered_set<std::string> held; // the batch's accounts in the index, or taken just now
        for (size_t i = 0; i < keys.size(); ++i)
            if (indexed[i])
                held.insert(keys[i]);
        int32_t next = 0; // the entries before it are in use
        std::vector<TNewClient*> taken;
        for (TNewClient& c : clients) {
            if (!s.ok())
                break;
            const std::string acc = AccountKey(c.record.Account.view());
            if (held.contains(acc)) {
                c.exists = true;
                continue;
            }
            while (next < count && image[static_cast<size_t>(next) * kAccountEntrySize] != 0)
                ++next;
            const int32_t slot = next++;
            // A free entry over another customer's record is a damaged index: refused, as an add is.
            std::array<uint8_t, kClientRecordSize> old{};
            if (slot < data.RecordCount()) {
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
            }
            uint8_t entry[kAccountEntrySize];
            codec::PutShortString(entry, kAccountNumberCapacity, acc);
            std::array<uint8_t, kClientRecordSize> img;
            codec::EncodeClientRecord(c.record, img.data());
            if (!index.WriteAt(slot, entry)) {
                s = RecordFileStatus(index, "write");
                break;
            }
            if (!data.WriteAt(slot, img.data())) {
                s = RecordFileStatus(data, "write");
                uint8_t blank[kAccountEntrySize] = {};
                (void)index.WriteAt(slot, blank);
                break;
            }
            if (slot < count)
                image[static_cast<size_t>(slot) * kAccountEntrySize] = entry[0];
            held.insert(acc);
            c.recno = slot;
            taken.push_back(&c);
        }
        // Written before the key table is read, as a dossier takes its key before it looks the account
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
            if (Status a = SetClientActive(c->recno); !a.ok() && s.ok())
                s = a;
            listed.push_back(c->record.Account.str());
        }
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
    for (const TNewClient& c : clients) {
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
    for (const TNewClient& c : clients) {
        if (c.recno >= 0 && c.record.BillingExport) {
            if (Status e = WriteCustomerExportLine(c.record, {}); s.ok())
                s = e;
        }
    }
    return s;
}

} // namespace korv
