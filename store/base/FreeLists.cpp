/*
 * Keeps lists of reusable record numbers in files of 4-byte slots. Each operation reads the whole
 * list into memory through ReadSlots, where a vector index equals the slot's record number in the
 * file. Releasing changes the vector and writes back one block; taking overwrites a single slot
 * with the empty mark. Both update paths count the close as part of the operation, so a failed
 * close is a failed release or no number taken.
 */
#include "store/base/FreeLists.h"

#include "platform/FileError.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"

#include <algorithm>
#include <unordered_set>

namespace korv {

namespace {

// More numbers than any list holds (it is read whole): a damaged list, refused before it is read.
constexpr int64_t kMaxFreeListSlots = int64_t{1} << 24;

bool ReadSlots(TRecordFile& f, std::vector<int32_t>* numbers) {
    numbers->clear();
    // Comes before the buffer is sized, so a damaged file cannot ask for a huge allocation.
    if (!WithinRecordLimit(f, kMaxFreeListSlots))
        return false;
    int64_t n = f.RecordCount();
    std::vector<uint8_t> buf(static_cast<size_t>(n) * kFreeListRecordSize);
    if (n > 0 && !f.ReadAt(0, buf.data(), static_cast<int>(n)))
        return false;
    for (int64_t i = 0; i < n; ++i)
        numbers->push_back(codec::GetI32(buf.data() + i * kFreeListRecordSize));
    return true;
}

bool WriteSlot(TRecordFile& f, int64_t recno, int32_t value) {
    uint8_t rec[kFreeListRecordSize];
    codec::PutI32(rec, value);
    return f.WriteAt(recno, rec);
}

Status FreeListError(const TRecordFile& f, std::string_view listFile, const char* what, int r) {
    std::string name = f.path().empty() ? std::string(listFile) : f.path();
    return platform::FileStatus(r, name, what);
}

} // namespace

Status FreeListRelease(std::string_view listFile, int32_t recordNumber) {
    return FreeListReleaseMany(listFile, {recordNumber});
}

Status FreeListReleaseMany(std::string_view listFile, const std::vector<int32_t>& recordNumbers) {
    // Returns before the open, so an empty release does not create a missing list.
    if (recordNumbers.empty())
        return Status::OK();
    TRecordFile f;
    int r = OpenOrCreateRecordFileWrite(f, listFile, kFreeListRecordSize);
    if (r != 0)
        return FreeListError(f, listFile, "update open", r);
    std::vector<int32_t> numbers;
    Status s;
    if (!ReadSlots(f, &numbers))
        s = FreeListError(f, listFile, "read", f.ioResult());
    size_t first = numbers.size(); // the first slot changed
    if (s.ok()) {
        // Holds the numbers in the file and those added below, so a number repeated within
        // recordNumbers is also listed just once.
        std::unordered_set<int32_t> listed(numbers.begin(), numbers.end());
        auto empty = numbers.begin();
        for (int32_t n : recordNumbers) {
            // A negative number must not get in: -1 would read back as an empty slot.
            if (n < 0 || !listed.insert(n).second)
                continue;
            empty = std::find(empty, numbers.end(), kFreeListEmptySlot);
            // The position is kept as an index because push_back may move the vector and
            // invalidate the iterator. Example: with slots 5, -1, 9 and releases 7, 9, 8, the 7
            // fills slot 1, the 9 is skipped and the 8 is appended; first is 1, so slots 1 to 3
            // are written as 7, 9, 8.
            const size_t at = static_cast<size_t>(empty - numbers.begin());
            if (empty == numbers.end())
                numbers.push_back(n);
            else
                *empty = n;
            empty = numbers.begin() + static_cast<std::ptrdiff_t>(at);
            first = std::min(first, at);
        }
    }
    // When nothing was added, first still equals the size and the file is not written.
    if (s.ok() && first < numbers.size()) {
        std::vector<uint8_t> bytes((numbers.size() - first) * kFreeListRecordSize);
        for (size_t i = first; i < numbers.size(); ++i)
            codec::PutI32(bytes.data() + (i - first) * kFreeListRecordSize, numbers[i]);
        if (!f.WriteAt(static_cast<int64_t>(first), bytes.data(), static_cast<int>(numbers.size() - first)))
            s = FreeListError(f, listFile, "write", f.ioResult());
    }
    // The file is closed after a failure too, but the earlier error is the one reported.
    int c = CloseRecordFile(f);
    if (s.ok() && c != 0)
        s = FreeListError(f, listFile, "close", c);
    return s;
}

int32_t FreeListTake(std::string_view listFile) {
    TRecordFile f;
    // Within a batch a list found missing is not looked for again at every take: a block freed
    // meanwhile by another station is only taken by a later batch.
    if (TFileBatch::Active()) {
        const int probe = OpenOptionalRecordFileRead(f, listFile, kFreeListRecordSize);
        CloseRecordFile(f);
        if (probe == platform::kResultFileNotFound)
            return kFreeListEmptySlot;
    }
    if (TryOpenRecordFileWrite(f, listFile, kFreeListRecordSize, true /*retry*/) != 0)
        return kFreeListEmptySlot;
    std::vector<int32_t> numbers;
    int32_t result = kFreeListEmptySlot;
    if (ReadSlots(f, &numbers)) {
        auto it = std::find_if(numbers.begin(), numbers.end(), [](int32_t v) { return v >= 0; });
        // A number whose slot could not be emptied stays listed: handing it out would let it be used twice.
        if (it != numbers.end() && WriteSlot(f, it - numbers.begin(), kFreeListEmptySlot))
            result = *it;
    }
    // After a failed close the emptied slot may not have been stored, so the number is withheld.
    if (CloseRecordFile(f) != 0)
        result = kFreeListEmptySlot;
    return result;
}

bool ReadFreeList(std::string_view listFile, std::vector<int32_t>* numbers) {
    numbers->clear();
    TRecordFile f;
    if (OpenRecordFileRead(f, listFile, kFreeListRecordSize) != 0)
        return false;
    // A list that is over the slot limit or cannot be read also gives false, with no numbers.
    bool ok = ReadSlots(f, numbers);
    CloseRecordFile(f);
    return ok;
}

} // namespace korv
