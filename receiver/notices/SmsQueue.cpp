/*
 * Lays a queue record out at its fixed offsets and appends it to the month's queue file. Both
 * public appends go through one helper, which opens the file, encodes the record, searches the
 * last records for a copy when asked to, then writes and closes. Each call opens and closes the
 * file itself, so nothing is kept between calls. Failures come back as a Status of a kind that
 * tells a bad period name or a missing folder from a failed open or write.
 */
#include "receiver/notices/SmsQueue.h"

#include "platform/Paths.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/events/EventDatabase.h"

#include <algorithm>
#include <vector>

namespace korv {

namespace codec {

void EncodeSmsQueueRecord(const TSmsQueueRecord& r, uint8_t* out) {
    PutI32(out + kSmsStatus, r.Status);
    PutI32(out + kSmsEventNumber, r.EventNumber);
    r.Telephone.Store(out + kSmsTelephone);
    r.Text.Store(out + kSmsText);
    r.Period.Store(out + kSmsPeriod);
}

TSmsQueueRecord DecodeSmsQueueRecord(const uint8_t* in) {
    TSmsQueueRecord r;
    r.Status = GetI32(in + kSmsStatus);
    r.EventNumber = GetI32(in + kSmsEventNumber);
    r.Telephone.Load(in + kSmsTelephone);
    r.Text.Load(in + kSmsText);
    r.Period.Load(in + kSmsPeriod);
    return r;
}

} // namespace codec

namespace {

// How many records at the end are searched for a copy: at most 256 * 191 = 48,896 bytes. A copy
// further back is not found, and the record is then appended again.
constexpr int64_t kLastLooked = 256;

Status AppendRecord(const TSmsQueueRecord& r, std::string_view period, bool once) {
    const std::string name = PeriodFileName(period, kSmsQueueFile);
    if (name.empty())
        return Status::InvalidArgument("\"" + std::string(period) + "\" is no period name");
    TRecordFile f;
    int result = OpenEventFileWrite(f, name, kSmsQueueRecordSize, true /*create*/, nullptr);
    if (result == platform::kResultPathNotFound)
        return Status::NotFound(platform::DataPath(name) + ": the period folder is missing");
    if (result != 0)
        return Status::IOError(platform::DataPath(name) + ": open result " + std::to_string(result));
    uint8_t rec[kSmsQueueRecordSize];
    codec::EncodeSmsQueueRecord(r, rec);
    if (once) {
        // The last records, in one read: a record a killed program appended lies near the end.
        const int64_t count = f.RecordCount();
        // With 300 records the read starts at 44 and covers 44 to 299; with 10 it starts at 0. An
        // empty file leaves `tail` empty and nothing is read.
        const int64_t from = std::max<int64_t>(0, count - kLastLooked);
        std::vector<uint8_t> tail(static_cast<size_t>(count - from) * kSmsQueueRecordSize);
        if (!tail.empty() && f.ReadAt(from, tail.data(), static_cast<int>(count - from)))
            for (size_t at = 0; at < tail.size(); at += kSmsQueueRecordSize)
                if (std::equal(rec, rec + kSmsQueueRecordSize, tail.begin() + static_cast<std::ptrdiff_t>(at))) {
                    (void)CloseRecordFile(f);
                    // Finding the copy counts as success, so the caller can settle the notice just
                    // as after a write.
                    return Status::OK();
                }
    }
    // A torn record left at the end is written over, as a reader of whole records sees the file.
    if (!f.WriteAt(f.RecordCount(), rec))
        result = f.ioResult();
    // Closed after a failed write too. The close's result counts only when the write went, so the
    // first failure is the one reported.
    const int closed = CloseRecordFile(f);
    if (result == 0)
        result = closed;
    if (result != 0)
        return Status::IOError(platform::DataPath(name) + ": write result " + std::to_string(result));
    return Status::OK();
}

} // namespace

Status AppendSmsQueueRecord(const TSmsQueueRecord& r, std::string_view period) {
    return AppendRecord(r, period, false);
}

Status AppendSmsQueueRecordOnce(const TSmsQueueRecord& r, std::string_view period) {
    return AppendRecord(r, period, true);
}

} // namespace korv
