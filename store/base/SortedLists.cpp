#include "store/base/SortedLists.h"
#include "store/base/SortedListMerge.h"

#include "platform/FileError.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"

#include <algorithm>
#include <cstring>

namespace korv {

namespace {

// Length-first order: true when a sorts before b.
bool KeyBefore(std::string_view a, std::string_view b) {
    return CompareLengthFirst(a, b) == kSortsBefore;
}

Status ListError(const TRecordFile& f, std::string_view listFile, const char* what, int r) {
    std::string name = f.path().empty() ? std::string(listFile) : f.path();
    return platform::FileStatus(r, name, what);
}

// The whole list as record images, so that keys we do not touch are written back byte for byte.
bool ReadImages(TRecordFile& f, std::vector<uint8_t>* images, int32_t* count) {
    int64_t n = f.RecordCount();
    if (n > INT32_MAX)
        n = INT32_MAX;
    *count = static_cast<int32_t>(n);
    images->assign(static_cast<size_t>(n) * kListRecordSize, 0);
    return n == 0 || f.ReadAt(0, images->data(), static_cast<int>(n));
}

std::string KeyAt(const std::vector<uint8_t>& images, int32_t i) {
    return codec::GetListKey(images.data() + static_cast<size_t>(i) * kListRecordSize);
}

// First index whose key does not sort before `key` (lower bound over the images).
int32_t LowerBound(const std::vector<uint8_t>& images, int32_t count, std::string_view key) {
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (KeyBefore(KeyAt(images, mid), key))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool ReadKey(TRecordFile& f, int32_t recno, std::string* key) {
    uint8_t rec[kListRecordSize];
    if (!f.ReadAt(recno, rec))
        return false;
    *key = codec::GetListKey(rec);
    return true;
}

// Opens a list for reading; 0, the open's result, or kResultEndOfFile (a damaged size, told).
int32_t ListCount(int64_t n) {
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t ListCount(const TRecordFile& f) {
    return ListCount(f.RecordCount());
}

// `count` (when given) receives the keys the list holds as the open found it: a walk that reads one
// key an open looks at the file's size once.
int OpenListRead(TRecordFile& f, std::string_view listFile, int32_t* count = nullptr) {
    int r = OpenRecordFileRead(f, listFile, kListRecordSize);
    const int64_t n = r == 0 ? f.RecordCount() : 0;
    if (r == 0 && n > kMaxListKeys) {
        (void)WithinRecordLimit(f, kMaxListKeys); // tells the damage
        r = platform::kResultEndOfFile;
    }
    if (r != 0)
        CloseRecordFile(f);
    else if (count)
        *count = ListCount(n);
    return r;
}

// Opens a list for update (created when missing). A failed open is returned, the file closed.
Status OpenListForInsert(TRecordFile& f, std::string_view listFile) {
    int r = OpenOrCreateRecordFileWrite(f, listFile, kListRecordSize);
    if (r == 0 && !WithinRecordLimit(f, kMaxListKeys))
        r = platform::kResultEndOfFile;
    if (r != 0) {
        CloseRecordFile(f);
        return ListError(f, listFile, "update open", r);
    }
    return Status::OK();
}

// LowerBound over the list's file, one record read a step: a few reads, however long the list.
bool LowerBoundInFile(TRecordFile& f, int32_t count, std::string_view key, int32_t* at) {
    int32_t lo = 0, hi = count;
    std::string mid;
    while (lo < hi) {
        const int32_t m = lo + (hi - lo) / 2;
        if (!ReadKey(f, m, &mid))
            return false;
        if (KeyBefore(mid, key))
            lo = m + 1;
        else
            hi = m;
    }
    *at = lo;
    return true;
}

// Opens a list for an update that removes keys, and reads it whole. False when there is nothing to
// remove from (a missing list) or it failed (*s says why; the file is then closed).
bool OpenListForRemoval(TRecordFile& f, std::string_view listFile, std::vector<uint8_t>* images, int32_t* count,
                        Status* s) {
    int r = OpenRecordFileWrite(f, listFile, kListRecordSize);
    if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
        return false;
    if (r == 0 && !WithinRecordLimit(f, kMaxListKeys))
        r = platform::kResultEndOfFile;
    if (r != 0) {
        CloseRecordFile(f);
        *s = ListError(f, listFile, "update open", r);
        return false;
    }
    if (!ReadImages(f, images, count)) {
        *s = ListError(f, listFile, "read", f.ioResult());
        CloseRecordFile(f);
        return false;
    }
    return true;
}

} // namespace

std::string ListKey(std::string_view key) {
    return std::string(key.substr(0, codec::ShortStringFit(key, kListKeyCapacity)));
}

Status SortedListInsert(std::string_view listFile, std::string_view key) {
    // The list stays open for update until the key is written: other edits of it wait.
    return SortedListInsertMany(listFile, {std::string(key)});
}

Status SortedListInsertMany(std::string_view listFile, std::vector<std::string> keys) {
    for (std::string& k : keys)
        k = ListKey(k);
    std::sort(keys.begin(), keys.end(), KeyBefore);
    keys.erase(
        std::unique(keys.begin(), keys.end(),
                    [](const std::string& a, const std::string& b) { return CompareLengthFirst(a, b) == kSortsEqual; }),
        keys.end());
    if (keys.empty())
        return Status::OK();
    TRecordFile f;
    if (Status opened = OpenListForInsert(f, listFile); !opened.ok())
        return opened;
    // Only the keys from the place of the smallest new one on are read, merged and written back.
    const int32_t count = ListCount(f);
    int32_t from = 0;
    std::vector<uint8_t> tail;
    Status s;
    bool read = LowerBoundInFile(f, count, keys.front(), &from);
    const int32_t after = count - from;
    if (read && after > 0) {
        tail.assign(static_cast<size_t>(after) * kListRecordSize, 0);
        read = f.ReadAt(from, tail.data(), after);
    }
    if (!read)
        s = ListError(f, listFile, "read", f.ioResult());
    if (s.ok()) {
        std::vector<uint8_t> merged;
        merged.reserve(tail.size() + keys.size() * kListRecordSize);
        int32_t i = 0;
        uint8_t rec[kListRecordSize];
        for (const std::string& k : keys) {
            while (i < after && KeyBefore(KeyAt(tail, i), k)) {
                const auto* at = tail.data() + static_cast<size_t>(i++) * kListRecordSize;
                merged.insert(merged.end(), at, at + kListRecordSize);
            }
            if (i < after && CompareLengthFirst(KeyAt(tail, i), k) == kSortsEqual)
                continue;
            codec::PutListKey(rec, k);
            merged.insert(merged.end(), rec, rec + kListRecordSize);
        }
        merged.insert(merged.end(), tail.begin() + static_cast<ptrdiff_t>(i) * kListRecordSize, tail.end());
        const auto n = static_cast<int>(merged.size() / kListRecordSize);
        if (n > after && !f.WriteAt(from, merged.data(), n))
            s = ListError(f, listFile, "write", f.ioResult());
    }
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = ListError(f, listFile, "close", c);
    return s;
}

Status SortedListDeleteMany(std::string_view listFile, std::vector<std::string> keys) {
    for (std::string& k : keys)
        k = ListKey(k);
    std::sort(keys.begin(), keys.end(), KeyBefore);
    TRecordFile f;
    std::vector<uint8_t> images;
    int32_t count = 0;
    Status s;
    if (keys.empty() || !OpenListForRemoval(f, listFile, &images, &count, &s))
        return s;
    int32_t first = count, kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = KeyAt(images, i);
        const auto at = std::lower_bound(keys.begin(), keys.end(), key, KeyBefore);
        if (at != keys.end() && CompareLengthFirst(*at, key) == kSortsEqual) {
            first = std::min(first, i);
            continue;
        }
        if (kept != i)
            std::memmove(images.data() + static_cast<size_t>(kept) * kListRecordSize,
                         images.data() + static_cast<size_t>(i) * kListRecordSize, kListRecordSize);
        ++kept;
    }
    // A last key written in part goes too.
    if (kept < count || platform::FileSize(f.fd()) > static_cast<int64_t>(count) * kListRecordSize) {
        if (kept > first &&
            !f.WriteAt(first, images.data() + static_cast<size_t>(first) * kListRecordSize, kept - first))
            s = ListError(f, listFile, "write", f.ioResult());
        f.Seek(kept);
        if (s.ok() && !f.Truncate())
            s = ListError(f, listFile, "truncate", f.ioResult());
    }
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = ListError(f, listFile, "close", c);
    return s;
}

Status SortedListDelete(std::string_view listFile, std::string_view key, bool* removed) {
    if (removed)
        *removed = false;
    std::string k = ListKey(key);
    TRecordFile f;
    std::vector<uint8_t> images;
    int32_t count = 0;
    Status s;
    if (!OpenListForRemoval(f, listFile, &images, &count, &s))
        return s;
    // The position is found under this open, so an edit of another process in between cannot move it.
    int32_t pos = LowerBound(images, count, k);
    if (pos < count && CompareLengthFirst(KeyAt(images, pos), k) == kSortsEqual) {
        int32_t moved = count - pos - 1;
        if (moved > 0 && !f.WriteAt(pos, images.data() + static_cast<size_t>(pos + 1) * kListRecordSize, moved))
            s = ListError(f, listFile, "write", f.ioResult());
        f.Seek(count - 1);
        if (s.ok() && !f.Truncate())
            s = ListError(f, listFile, "truncate", f.ioResult());
        if (s.ok() && removed)
            *removed = true;
    }
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = ListError(f, listFile, "close", c);
    return s;
}

bool SortedListFind(std::string_view listFile, std::string_view key, int32_t* position, int32_t* count) {
    TRecordFile f;
    int32_t n = 0;
    if (OpenListRead(f, listFile, &n) != 0)
        return false;
    std::string k = ListKey(key);
    *count = n;
    *position = kListNoPosition;
    // Halving on the file itself: the list is never read whole for a search.
    int32_t lo = 0, hi = n - 1; // the answer lies in [lo - 1, hi]
    bool found = false;
    std::string probe;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (!ReadKey(f, mid, &probe))
            break;
        int c = CompareLengthFirst(probe, k);
        if (c == kSortsEqual) {
            *position = mid;
            found = true;
            break;
        }
        if (c == kSortsBefore) {
            *position = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    CloseRecordFile(f);
    return found;
}

void SortedListFindNext(std::string_view listFile, int32_t* position, std::string* key) {
    int32_t pos = kListNoPosition, count = 0;
    if (SortedListFind(listFile, *key, &pos, &count)) {
        *position = pos;
        return;
    }
    *position = pos + 1;
    if (*position >= count)
        key->clear();
}

void SortedListReadNext(std::string_view listFile, int32_t* position, std::string* key) {
    key->clear();
    TRecordFile f;
    int32_t count = 0;
    if (OpenListRead(f, listFile, &count) != 0)
        return;
    int64_t next = static_cast<int64_t>(*position) + 1;
    if (next >= 0 && next < count && ReadKey(f, static_cast<int32_t>(next), key))
        *position = static_cast<int32_t>(next);
    else
        key->clear();
    CloseRecordFile(f);
}

void SortedListReadPrevious(std::string_view listFile, int32_t* position, std::string* key) {
    key->clear();
    if (*position <= 0)
        return;
    TRecordFile f;
    int32_t count = 0;
    if (OpenListRead(f, listFile, &count) != 0)
        return;
    int32_t prev = *position - 1;
    if (prev < count && ReadKey(f, prev, key))
        *position = prev;
    else
        key->clear();
    CloseRecordFile(f);
}

bool SortedListReadLast(std::string_view listFile, std::string* key, int32_t* position) {
    key->clear();
    *position = kListNoPosition;
    TRecordFile f;
    int32_t n = 0;
    if (OpenListRead(f, listFile, &n) != 0)
        return false;
    bool ok = n > 0 && ReadKey(f, n - 1, key);
    if (ok)
        *position = n - 1;
    else
        key->clear();
    CloseRecordFile(f);
    return ok;
}

bool SortedListReadBlock(std::string_view listFile, std::vector<std::string>* keys, int32_t block) {
    keys->clear();
    if (block < 0)
        return false;
    TRecordFile f;
    if (OpenListRead(f, listFile) != 0)
        return false;
    int64_t first = static_cast<int64_t>(block) * kListBlockKeys;
    int64_t n = f.RecordCount();
    bool ok = first < n;
    if (ok) {
        int count = static_cast<int>(std::min<int64_t>(kListBlockKeys, n - first));
        uint8_t buf[kListBlockKeys * kListRecordSize];
        ok = f.ReadAt(first, buf, count);
        for (int i = 0; ok && i < count; ++i)
            keys->push_back(codec::GetListKey(buf + i * kListRecordSize));
    }
    CloseRecordFile(f);
    return ok;
}

bool ReadSortedList(std::string_view listFile, std::vector<std::string>* keys) {
    keys->clear();
    TRecordFile f;
    if (OpenListRead(f, listFile) != 0)
        return false;
    std::vector<uint8_t> images;
    int32_t count = 0;
    bool ok = ReadImages(f, &images, &count);
    for (int32_t i = 0; ok && i < count; ++i)
        keys->push_back(KeyAt(images, i));
    CloseRecordFile(f);
    return ok;
}

void SplitArmedAccount(std::string_view account, std::string* prefix, int* index) {
    std::string a(account);
    StripLeadingZeros(a);
    if (a.size() > 2) {
        *index = static_cast<int>(ParseHexNumber(a.substr(a.size() - 2)));
        *prefix = a.substr(0, a.size() - 2);
    } else {
        // assign(count, char): g++ 12 takes the assignment of a literal for an overlapping copy (-Wrestrict).
        prefix->assign(1, '0');
        *index = static_cast<int>(ParseHexNumber(a));
    }
}

} // namespace korv
