/*
 * Reads fixed-size records out of monthly files through a cache of open descriptors, one entry per
 * period with a slot for each kind of file. Count, Read and Sweep all get their file from Open,
 * which opens it when needed, hands back a remembered failure, and moves the month to the front of
 * the use order. Sweep turns a sorted list of record numbers into a few calls of Read. A pointer
 * from Open is used at once and not stored, because opening a file of another month may close it.
 */
#include "store/events/MonthFiles.h"

#include "platform/FileError.h"
#include "store/base/FileAccess.h"
#include "store/events/EventRecord.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"

#include <algorithm>

namespace korv {

namespace {

struct MonthFileInfo {
    std::string_view name;
    int recordSize;
    bool walkedWhole; // read from the first record to the last: bounded by kMaxRecords
};
// The rows stand in the order of the MonthFile enum, since InfoOf uses the enum value as the
// index. A new kind needs its row at the same place, or another file's name and record size would
// be used.
constexpr std::array<MonthFileInfo, TMonthFiles::kFileCount> kMonthFileInfo = {{
    {kEventFile, kEventRecordSize, true},
    {kEventIndexFile, kEventIndexRecordSize, true},
    {kCommentFile, kCommentBlockSize, false},
    {kActionFile, kActionRecordSize, false},
    {kActionIndexFile, kActionIndexRecordSize, true},
}};

const MonthFileInfo& InfoOf(TMonthFiles::MonthFile which) {
    return kMonthFileInfo[static_cast<size_t>(which)];
}

} // namespace

int TMonthFiles::RecordSize(MonthFile which) {
    return InfoOf(which).recordSize;
}

TMonthFiles::TMonthFiles() = default;

TMonthFiles::~TMonthFiles() {
    for (auto& [period, m] : months_)
        Close(m);
}

// Leaves `tried` and `failed` alone, so a file closed to make room is opened again on its next
// use, while one whose open failed is not.
void TMonthFiles::Close(Month& m) {
    for (auto& f : m.files) {
        if (f)
            CloseRecordFile(*f);
        f.reset();
    }
}

Status TMonthFiles::Open(std::string_view period, MonthFile which, TRecordFile** file) {
    *file = nullptr;
    auto it = months_.find(period);
    // Map nodes stay where they are when others are added, which keeps the Month pointers in
    // openOrder_ valid.
    if (it == months_.end())
        it = months_.emplace(std::string(period), Month()).first;
    Month& m = it->second;
    const auto w = static_cast<size_t>(which);
    auto& slot = m.files[w];
    if (!slot) {
        if (m.tried[w] && !m.failed[w].ok())
            return m.failed[w];
        m.tried[w] = true;
        const std::string name = PeriodFileName(period, InfoOf(which).name);
        if (name.empty()) {
            m.failed[w] = Status::InvalidArgument("not a period: " + std::string(period));
            return m.failed[w];
        }
        // Past the limit the month used longest ago gives its descriptors back.
        if (!m.open && openOrder_.size() >= kOpenMonths) {
            // Only a month not yet listed can push another out: with 32 listed, the 33rd closes
            // the one at the back, while a listed month opens its further files freely.
            Month* old = openOrder_.back();
            openOrder_.pop_back();
            old->open = false;
            Close(*old);
        }
        auto f = std::make_unique<TRecordFile>();
        const int r = OpenRecordFileRead(*f, name, InfoOf(which).recordSize);
        if (r != 0) {
            CloseRecordFile(*f);
            m.failed[w] = platform::FileStatus(r, name, "month file open");
            return m.failed[w];
        }
        slot = std::move(f);
    }
    // Reached only with an open file, so a month whose opens all failed takes no place among the
    // kOpenMonths.
    if (!m.open) {
        openOrder_.push_front(&m);
        m.open = true;
    } else if (openOrder_.front() != &m) {
        openOrder_.remove(&m);
        openOrder_.push_front(&m);
    }
    *file = slot.get();
    return Status::OK();
}

Status TMonthFiles::Count(std::string_view period, MonthFile which, int64_t* count) {
    *count = 0;
    TRecordFile* f = nullptr;
    Status s = Open(period, which, &f);
    if (!s.ok())
        return s;
    if (InfoOf(which).walkedWhole && !WithinRecordLimit(*f, kMaxRecords))
        return Status::Corruption(f->path() + ": more records than any month holds");
    *count = f->RecordCount();
    return Status::OK();
}

Status TMonthFiles::Read(std::string_view period, MonthFile which, int64_t first, int n, uint8_t* out) {
    TRecordFile* f = nullptr;
    Status s = Open(period, which, &f);
    if (!s.ok())
        return s;
    // A read can fail without a system error to translate; then ioResult() is 0 and a plain
    // IOError is returned.
    if (!f->ReadAt(first, out, n))
        return f->ioResult() != 0 ? platform::FileStatus(f->ioResult(), f->path(), "month file read")
                                  : Status::IOError(f->path() + ": month file read failed");
    bytesRead_ += int64_t{n} * InfoOf(which).recordSize;
    return Status::OK();
}

Status TMonthFiles::Sweep(std::string_view period, MonthFile which, const std::vector<int32_t>& wanted, int64_t count,
                          std::vector<int32_t>* numbers, std::vector<uint8_t>* bytes) {
    if (wanted.empty())
        return Status::OK();
    TRecordFile* f = nullptr;
    Status first = Open(period, which, &f);
    if (!first.ok())
        return first;
    const int size = InfoOf(which).recordSize;
    numbers->reserve(numbers->size() + wanted.size());
    bytes->reserve(bytes->size() + wanted.size() * static_cast<size_t>(size));
    std::vector<uint8_t> block;
    for (size_t i = 0; i < wanted.size();) {
        const int32_t from = wanted[i];
        // Numbers outside 0 .. count - 1 are passed over without an error, so `numbers` may gain
        // fewer entries than `wanted` has.
        if (from < 0 || from >= count) {
            ++i;
            continue;
        }
        // Extends the run while the gaps are small. With 10, 50 and 120 wanted, 50 joins 10 (gap
        // 40) but 120 does not (gap 70): records 10 to 50 are read as one block of 41, then 120
        // alone. The last test keeps a block within kSweepRecords.
        size_t j = i;
        while (j + 1 < wanted.size() && wanted[j + 1] < count && wanted[j + 1] - wanted[j] <= kSweepGap &&
               wanted[j + 1] - from < kSweepRecords)
            ++j;
        const int n = wanted[j] - from + 1;
        block.resize(static_cast<size_t>(n) * static_cast<size_t>(size));
        Status s = Read(period, which, from, n, block.data());
        if (s.ok()) {
            // The unwanted records read in the gaps are dropped here; each number is appended
            // together with its bytes, which keeps the two outputs in step.
            for (size_t k = i; k <= j; ++k) {
                const uint8_t* rec = block.data() + static_cast<size_t>(wanted[k] - from) * static_cast<size_t>(size);
                numbers->push_back(wanted[k]);
                bytes->insert(bytes->end(), rec, rec + size);
            }
        } else if (first.ok()) {
            first = s;
        }
        i = j + 1;
    }
    return first;
}

} // namespace korv
