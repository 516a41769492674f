#include "store/accounts/ClientIndexMap.h"

#include "platform/FileStamp.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace korv {

namespace {

// A CLIENT.MDX entry: the account as a short string of the account field's capacity.
constexpr int kEntrySize = kAccountNumberCapacity + 1;

// The file as last read whole, and an open-addressing table over its entries.
struct IndexMap {
    bool valid = false;
    std::string path;
    platform::FileStamp stamp;
    bool settled = false; // a miss may be answered from the map while the stamp stays the same
    int32_t count = 0;
    int32_t firstFree = -1;
    std::vector<uint8_t> image;
    std::vector<int32_t> slots; // entry numbers, -1 empty
    uint32_t mask = 0;
};

std::mutex g_mutex;
IndexMap g_map;
std::atomic<uint64_t> g_wholeReads{0}, g_confirmedHits{0}, g_trustedMisses{0};

uint32_t HashKey(const uint8_t* bytes, size_t len) {
    uint32_t h = 2166136261u;
    h = (h ^ static_cast<uint32_t>(len)) * 16777619u;
    for (size_t i = 0; i < len; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// The lookups' match: same length, same bytes; an empty account matches nothing.
bool EntryHolds(const uint8_t* e, std::string_view account) {
    return !account.empty() && e[0] == account.size() && std::memcmp(e + 1, account.data(), account.size()) == 0;
}

int32_t Find(const IndexMap& m, std::string_view account) {
    if (account.empty() || m.slots.empty())
        return -1;
    const auto* key = reinterpret_cast<const uint8_t*>(account.data());
    for (uint32_t i = HashKey(key, account.size()) & m.mask;; i = (i + 1) & m.mask) {
        const int32_t n = m.slots[i];
        if (n < 0)
            return -1;
        if (EntryHolds(m.image.data() + static_cast<size_t>(n) * kEntrySize, account))
            return n;
    }
}

// Fills the table from the image. The first entry that holds an account is the one a scan finds.
void Build(IndexMap& m) {
    size_t size = 16;
    while (size < static_cast<size_t>(m.count) * 2)
        size *= 2;
    m.slots.assign(size, -1);
    m.mask = static_cast<uint32_t>(size - 1);
    m.firstFree = -1;
    for (int32_t n = 0; n < m.count; ++n) {
        const uint8_t* e = m.image.data() + static_cast<size_t>(n) * kEntrySize;
        if (e[0] == 0) {
            if (m.firstFree < 0)
                m.firstFree = n;
            continue;
        }
        // A length past the field never matches an account cut to it.
        if (e[0] > kAccountNumberCapacity)
            continue;
        uint32_t i = HashKey(e + 1, e[0]) & m.mask;
        for (;; i = (i + 1) & m.mask) {
            const int32_t other = m.slots[i];
            if (other < 0) {
                m.slots[i] = n;
                break;
            }
            const uint8_t* o = m.image.data() + static_cast<size_t>(other) * kEntrySize;
            if (o[0] == e[0] && std::memcmp(o + 1, e + 1, e[0]) == 0)
                break; // an earlier entry holds it already
        }
    }
}

void Answer(const IndexMap& m, int32_t recno, TClientIndexAnswer* out) {
    out->recno = recno;
    const bool freeBefore = m.firstFree >= 0 && (recno < 0 || m.firstFree < recno);
    out->freeSlot = freeBefore ? m.firstFree : m.count;
}

// Reads the file whole into the map and answers from what was read, as a scan would.
bool Rebuild(TRecordFile& f, std::string_view account, int64_t maxEntries, TClientIndexAnswer* out) {
    IndexMap& m = g_map;
    m.valid = false;
    // An index larger than any station's is damaged (told), as a scan finds it.
    if (!WithinRecordLimit(f, maxEntries))
        return false;
    // The clock before the stamp: see platform/FileStamp.h.
    const int64_t start = platform::FileClockNowNs();
    platform::FileStamp before, after;
    if (!platform::ReadFileStamp(f.fd(), &before))
        return false;
    const bool provable = platform::ChangesAlterStamp(f.fd(), before, start);
    const int64_t count = before.size / kEntrySize;
    if (count > std::numeric_limits<int32_t>::max())
        return false;
    m.count = static_cast<int32_t>(count);
    m.image.resize(static_cast<size_t>(count) * kEntrySize);
    if (count > 0 && !f.ReadAt(0, m.image.data(), static_cast<int>(count)))
        return false;
    g_wholeReads.fetch_add(1, std::memory_order_relaxed);
    Build(m);
    Answer(m, Find(m, account), out);
    // A file that changed during the read answers this once, as a scan would, and is not kept.
    if (platform::ReadFileStamp(f.fd(), &after) && after == before) {
        m.valid = true;
        m.path = f.path();
        m.stamp = before;
        m.settled = provable;
    }
    return true;
}

// Whether the map may answer for the file open in `f`: the file it was read from, and, when `look`,
// with the stamp it had then.
bool MapServes(const IndexMap& m, const TRecordFile& f, bool look) {
    platform::FileStamp now;
    return m.valid && f.path() == m.path && (!look || (platform::ReadFileStamp(f.fd(), &now) && now == m.stamp));
}

} // namespace

bool LookUpClientIndex(TRecordFile& f, std::string_view account, bool wantFreeSlot, int64_t maxEntries,
                       TClientIndexAnswer* out) {
    *out = TClientIndexAnswer{};
    std::lock_guard<std::mutex> lock(g_mutex);
    IndexMap& m = g_map;
    // Within a batch the stamp is looked at once, as for a reindex: an account another station adds
    // meanwhile is found by the next batch (a hit is confirmed by its entry in any case).
    const bool look = wantFreeSlot || TFileBatch::FirstLook("client index stamp");
    if (MapServes(m, f, look)) {
        const int32_t n = Find(m, account);
        if (n >= 0 && (m.settled || !wantFreeSlot)) {
            uint8_t entry[kEntrySize];
            if (!f.ReadAt(n, entry))
                return false;
            if (EntryHolds(entry, account)) {
                g_confirmedHits.fetch_add(1, std::memory_order_relaxed);
                Answer(m, n, out);
                return true;
            }
            // The entry changed and the stamp did not: never answered from the map again.
        } else if (n < 0 && m.settled) {
            g_trustedMisses.fetch_add(1, std::memory_order_relaxed);
            Answer(m, -1, out);
            return true;
        }
    }
    return Rebuild(f, account, maxEntries, out);
}

bool ClientIndexEntries(TRecordFile& f, std::span<const std::string> accounts, int64_t maxEntries,
                        std::vector<int32_t>* entries) {
    entries->assign(accounts.size(), -1);
    std::lock_guard<std::mutex> lock(g_mutex);
    IndexMap& m = g_map;
    if (!MapServes(m, f, TFileBatch::FirstLook("client index stamp"))) {
        TClientIndexAnswer unused;
        if (!Rebuild(f, {}, maxEntries, &unused))
            return false;
    }
    for (size_t i = 0; i < accounts.size(); ++i)
        (*entries)[i] = Find(m, accounts[i]);
    return true;
}

bool ClientIndexEntryHolds(const uint8_t* entry, std::string_view account) {
    return EntryHolds(entry, account);
}

TClientIndexCounters ReadClientIndexCounters() {
    return {g_wholeReads.load(std::memory_order_relaxed), g_confirmedHits.load(std::memory_order_relaxed),
            g_trustedMisses.load(std::memory_order_relaxed)};
}

} // namespace korv
