/*
 * Keeps one byte per account for a month, telling whether the account has events there, and
 * rebuilds a month's derived files from its event records. SetAccountActivity writes the byte at
 * once or, inside a file batch with a TActivityMarks on the thread, hands it over so that Write
 * can put many marks together. Index entries and event records share one numbering by position:
 * FindAccountEvents turns entry positions into event numbers, and ReindexPeriod writes entry n
 * from event n. The reindex takes the event file first, then the reindex key, and lets go of what
 * it holds on each way out.
 */
#include "store/events/ActivityMap.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/events/EventAppends.h"
#include "store/events/EventRecord.h"
#include "store/events/OperatorActions.h"
#include "store/events/Periods.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace korv {

namespace fs = std::filesystem;

namespace {

constexpr int kIndexScanBlock = 100000;
// Counted in events. A multiple of 10 keeps the progress steps even: ReindexPeriod steps where the
// position in the block divides by 10, so 125,000 events give 5,000 + 5,000 + 2,500 steps, the
// 12,500 the panel was told to expect.
constexpr int kReindexBlock = 50000;
// Actions followed per event in the older chained layout.
constexpr int kMaxChainedActions = 24;

Status FileError(const TRecordFile& f, std::string_view name, int result) {
    std::string path = f.path().empty() ? platform::DataPath(name) : f.path();
    return platform::FileStatus(result, path, "access");
}

// Opens the map for update, creating it when missing, and gives it its full size (sparse).
int OpenActivityMap(TRecordFile& f, std::string_view period) {
    int r = OpenEventFileWrite(f, PeriodFileName(period, kActivityMapFile), 1, true /*create*/, nullptr);
    // Grows a new or short map and leaves a full one alone; the added bytes read as zero, meaning
    // no events. Without the full size a read near the end would fail, and TActivityMarks::Write
    // reads back spans anywhere in the map.
    if (r == 0 && platform::FileSize(f.fd()) < kActivityMapSize)
        r = platform::Truncate(f.fd(), kActivityMapSize);
    return r;
}

// Account -> record number of CLIENT.MDX, the first entry that carries the account, as the
// account lookup finds it; read once for the whole reindex.
std::unordered_map<std::string, int32_t> ReadAccountTable() {
    std::unordered_map<std::string, int32_t> table;
    WaitWhileLockHeld(kGeneralLockFile, kLockKeyIndexReaders);
    TRecordFile f;
    // An index of more entries than any station has records is damaged: the table stays empty.
    if (OpenRecordFileRead(f, kClientIndexFile, kAccountEntrySize) == 0 && WithinRecordLimit(f, kMaxClientRecords)) {
        const int64_t count = f.RecordCount();
        std::vector<uint8_t> block(static_cast<size_t>(kIndexScanBlock) * kAccountEntrySize);
        for (int64_t start = 0; start < count; start += kIndexScanBlock) {
            int n = static_cast<int>(std::min<int64_t>(kIndexScanBlock, count - start));
            if (!f.ReadAt(start, block.data(), n))
                break;
            // emplace ignores a key that is already there, which is what keeps the first entry
            // when an account appears twice. The value is the entry's position in the whole file:
            // i = 5 in the block starting at 100,000 is record 100,005.
            for (int i = 0; i < n; ++i)
                table.emplace(TAccountNumber::FromImage(block.data() + i * kAccountEntrySize).str(),
                              static_cast<int32_t>(start + i));
        }
    }
    CloseRecordFile(f);
    return table;
}

// Erases the "*.EVT" files of the older layout; true when there was one.
bool EraseOlderLayoutFiles(std::string_view period) {
    bool found = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::DataPath(PeriodFolderName(period)), ec)) {
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc))
            continue;
        std::string name = entry.path().filename().string();
        if (name.size() < 4 || platform::UpperName(name.substr(name.size() - 4)) != ".EVT")
            continue;
        fs::remove(entry.path(), fileEc);
        found = true;
    }
    return found;
}

// Older layout: the event's actions were chained from its follow-up byte; each gets the event's number.
void ConvertActionChain(TRecordFile& actions, const uint8_t* event) {
    const int64_t count = actions.RecordCount();
    // The byte is read as signed, so 0xFF becomes -1 and means no action; a first action can only
    // lie at records 0 to 127.
    int32_t a = static_cast<int8_t>(event[codec::kEvtFollowUpMark]);
    const int32_t number = codec::GetI32(event + codec::kEvtEventNumber);
    // Follows the chain until a link is negative or past the end. With byte 5, action 5 chained to
    // 9 and action 9 to -1, actions 5 and 9 get the number. The cap on steps ends a chain that
    // loops back on itself.
    for (int handled = 0; a >= 0 && a < count && handled < kMaxChainedActions; ++handled) {
        uint8_t rec[kActionRecordSize];
        if (!actions.ReadAt(a, rec))
            break;
        codec::PutI32(rec + codec::kActEventNumber, number);
        if (!actions.WriteAt(a, rec))
            break;
        a = codec::GetI32(rec + codec::kActChained);
    }
}

} // namespace

Status CreateActivityMap(std::string_view period) {
    const std::string name = PeriodFileName(period, kActivityMapFile);
    if (name.empty())
        return Status::InvalidArgument("not a period name");
    TRecordFile f;
    int r = OpenEventFileWrite(f, name, 1, true /*create*/, nullptr);
    // Cutting to zero length first drops the old marks; the next call grows the file again with
    // zero bytes. Growing alone would leave the earlier marks in place.
    if (r == 0)
        r = platform::Truncate(f.fd(), 0);
    if (r == 0)
        r = platform::Truncate(f.fd(), kActivityMapSize);
    Status s = r == 0 ? Status::OK() : FileError(f, name, r);
    CloseRecordFile(f);
    return s;
}

namespace {
// The innermost keeper of this thread; outer_ leads to the one it replaced.
thread_local TActivityMarks* t_activityMarks = nullptr;
// Marks closer than this are written with the bytes between them, in one write.
constexpr int32_t kMarksJoinedWithin = 4096;
} // namespace

TActivityMarks::TActivityMarks() : outer_(t_activityMarks) {
    t_activityMarks = this;
}

TActivityMarks::~TActivityMarks() {
    (void)Write();
}

TActivityMarks* TActivityMarks::Current() {
    return t_activityMarks;
}

void TActivityMarks::Keep(std::string_view period, int32_t clientRecord) {
    auto it = std::find_if(months_.begin(), months_.end(), [&](const auto& m) { return m.first == period; });
    if (it == months_.end())
        it = months_.insert(months_.end(), {std::string(period), {}});
    it->second.push_back(clientRecord);
}

void TActivityMarks::Forget(std::string_view period, int32_t clientRecord) {
    for (auto& [month, records] : months_)
        if (month == period)
            std::erase(records, clientRecord);
}

Status TActivityMarks::Write() {
    // Steps aside before writing. The test lets Write run again from the destructor: by then the
    // outer keeper is current and must stay so, and months_ is empty, so nothing is written twice.
    if (t_activityMarks == this)
        t_activityMarks = outer_;
    // One month's failure does not stop the others; the first is what the caller gets. The lists
    // are cleared at the end either way, so a mark that failed is not tried again.
    Status first;
    for (auto& [period, records] : months_) {
        std::sort(records.begin(), records.end());
        records.erase(std::unique(records.begin(), records.end()), records.end());
        if (records.empty())
            continue;
        TRecordFile f;
        if (int r = OpenActivityMap(f, period); r != 0) {
            if (first.ok())
                first = FileError(f, PeriodFileName(period, kActivityMapFile), r);
            CloseRecordFile(f);
            continue;
        }
        std::vector<uint8_t> span;
        for (size_t i = 0; i < records.size();) {
            size_t j = i + 1;
            // The gap is measured to the previous mark, not the first, so a run can grow well past
            // 4,096 bytes. Marks 10, 500 and 9000 give two writes: 491 bytes from 10, since 500 -
            // 10 is within the limit, and one byte at 9000, since 8,500 is not.
            while (j < records.size() && records[j] - records[j - 1] <= kMarksJoinedWithin)
                ++j;
            const int32_t from = records[i];
            bool ok;
            if (j == i + 1) {
                const uint8_t one = 1;
                ok = f.WriteAt(from, &one);
            } else {
                span.resize(static_cast<size_t>(records[j - 1] - from + 1));
                // The bytes between the marks belong to other accounts, so they are read first and
                // written back unchanged. A failed read leaves ok false and skips the write, which
                // would otherwise spoil them.
                ok = f.ReadAt(from, span.data(), static_cast<int>(span.size()));
                for (size_t k = i; ok && k < j; ++k)
                    span[static_cast<size_t>(records[k] - from)] = 1;
                ok = ok && f.WriteAt(from, span.data(), static_cast<int>(span.size()));
            }
            if (!ok && first.ok())
                first = RecordFileStatus(f, "write");
            i = j;
        }
        CloseRecordFile(f);
    }
    months_.clear();
    return first;
}

Status SetAccountActivity(int32_t clientRecord, std::string_view period, uint8_t value) {
    if (clientRecord < 0 || clientRecord >= kActivityMapSize)
        return Status::OK();
    TActivityMarks* const marks = TFileBatch::Active() ? TActivityMarks::Current() : nullptr;
    TRecordFile f;
    // The map is opened even when the mark will only be kept, so a map that cannot be opened is
    // reported to this caller and not first at Write.
    if (int r = OpenActivityMap(f, period); r != 0) {
        CloseRecordFile(f);
        return FileError(f, PeriodFileName(period, kActivityMapFile), r);
    }
    if (marks && value == 1) {
        // Kept for the batch's write; the batch holds the map from here on.
        CloseRecordFile(f);
        marks->Keep(period, clientRecord);
        return Status::OK();
    }
    // Another value overrides a mark still waiting; left in the list, the mark would be written as
    // 1 later and undo this write.
    if (marks)
        marks->Forget(period, clientRecord);
    Status s = f.WriteAt(clientRecord, &value) ? Status::OK() : RecordFileStatus(f, "write");
    CloseRecordFile(f);
    return s;
}

uint8_t GetAccountActivity(int32_t clientRecord, std::string_view period) {
    if (clientRecord < 0)
        return 0;
    if (clientRecord >= kActivityMapSize)
        return 1;
    uint8_t value = 0;
    TRecordFile f;
    if (OpenRecordFileRead(f, PeriodFileName(period, kActivityMapFile), 1) == 0 && !f.ReadAt(clientRecord, &value))
        value = 0;
    CloseRecordFile(f);
    return value;
}

void FindAccountEvents(std::string_view period, std::string_view account, std::vector<int32_t>& list, int& count) {
    list.clear();
    if (!IsPeriodName(period))
        return;
    if (!PeriodEventFileExists(period))
        WaitWhileLockHeld(kGeneralLockFile, period);
    const TAccountNumber key(account);
    const std::string_view want = key.view();
    TRecordFile f;
    if (OpenRecordFileRead(f, PeriodFileName(period, kEventIndexFile), kEventIndexRecordSize) == 0) {
        const int64_t entries = f.RecordCount();
        std::vector<uint8_t> block(static_cast<size_t>(kIndexScanBlock) * kEventIndexRecordSize);
        for (int64_t start = 0; start < entries; start += kIndexScanBlock) {
            int n = static_cast<int>(std::min<int64_t>(kIndexScanBlock, entries - start));
            if (!f.ReadAt(start, block.data(), n))
                break;
            for (int i = 0; i < n; ++i) {
                const uint8_t* e = block.data() + i * kEventIndexRecordSize;
                // An entry is a length byte followed by the account's characters. Comparing the
                // length first keeps account 12 from matching 123, and bytes after the text are
                // not compared. A match at i = 2 in the second block is event 100,002.
                if (e[0] == want.size() && std::memcmp(e + 1, want.data(), want.size()) == 0)
                    list.push_back(static_cast<int32_t>(start + i));
            }
        }
    }
    CloseRecordFile(f);
    if (!list.empty())
        count = static_cast<int>(list.size());
}

Status ReindexPeriod(std::string_view period, const std::function<bool()>& begin) {
    if (!IsPeriodName(period))
        return Status::InvalidArgument("not a period name");
    const std::string mdcName = PeriodFileName(period, kEventFile);
    const std::string mdxName = PeriodFileName(period, kEventIndexFile);

    // Held for update for the whole run: event writers of every station wait for the end.
    TRecordFile mdc;
    int r = TryOpenRecordFileWrite(mdc, mdcName, kEventRecordSize, true /*retry*/);
    if (r != 0) {
        CloseRecordFile(mdc);
        if (r == platform::kResultFileNotFound || r == platform::kResultPathNotFound)
            return Status::NotFound("period " + std::string(period) + " has no events");
        return FileError(mdc, mdcName, r);
    }
    // Two reindexes never share the progress file: wait for another station's to end.
    if (!AcquireLockWaiting(kGeneralLockFile, kLockKeyReindex, TLockOwner::Station())) {
        CloseRecordFile(mdc);
        return Status::Busy("another computer is reindexing");
    }
    if (begin && !begin()) {
        ReleaseLock(kGeneralLockFile, kLockKeyReindex);
        CloseRecordFile(mdc);
        return Status::Busy("the reindex was cancelled before it began");
    }
    TOwnReindexScope ownReindex;
    bool convert = EraseOlderLayoutFiles(period);
    const int64_t total = mdc.RecordCount();
    platform::WaitReporter& panel = platform::Waits();
    panel.ShowReindexPanel(static_cast<int>(total > 10 ? total / 10 : total), 0);

    TRecordFile dema;
    const bool actionsOpen =
        TryOpenRecordFileWrite(dema, PeriodFileName(period, kActionFile), kActionRecordSize, true /*retry*/) == 0;
    if (!actionsOpen)
        convert = false;

    Status s;
    TRecordFile mdx, map;
    r = RewriteRecordFile(mdx, mdxName, kEventIndexRecordSize);
    if (r != 0)
        s = FileError(mdx, mdxName, r);
    if (s.ok())
        s = CreateActivityMap(period);
    if (s.ok() && (r = OpenActivityMap(map, period)) != 0)
        s = FileError(map, PeriodFileName(period, kActivityMapFile), r);
    platform::FileHandle progress = OpenDataHandleWrite(kProgressLockFile, true /*create*/);
    auto writeProgress = [&](uint8_t v) {
        // The progress byte only feeds the other stations' panels: a lost step is no harm.
        if (progress.valid())
            (void)platform::WriteAt(progress.fd(), 0, &v, 1);
    };
    writeProgress(0);

    if (s.ok()) {
        const auto accounts = ReadAccountTable();
        // Remembers which bytes were set, so an account with 40 events in the month costs one
        // write to the map, not 40.
        std::vector<bool> marked(kActivityMapSize, false);
        std::vector<uint8_t> block(static_cast<size_t>(kReindexBlock) * kEventRecordSize);
        std::vector<uint8_t> entries(static_cast<size_t>(kReindexBlock) * kEventIndexRecordSize);
        int64_t n = 0;
        for (int64_t start = 0; start < total && s.ok(); start += kReindexBlock) {
            const int k = static_cast<int>(std::min<int64_t>(kReindexBlock, total - start));
            if (!mdc.ReadAt(start, block.data(), k)) {
                s = FileError(mdc, mdcName, mdc.ioResult());
                break;
            }
            // i counts from 1 within the block, n from 0 over the whole month; n stays below
            // total, so the progress value stays below kReindexProgressMax.
            for (int i = 1; i <= k; ++i, ++n) {
                const uint8_t* event = block.data() + (i - 1) * kEventRecordSize;
                if (i % 10 == 0) {
                    panel.StepReindexPanel(1);
                    writeProgress(static_cast<uint8_t>(n * kReindexProgressMax / total));
                }
                // The entry is the event's account field as it is stored, so a rebuilt index equals the written one.
                std::memcpy(entries.data() + (i - 1) * kEventIndexRecordSize, event + codec::kEvtAccount,
                            kEventIndexRecordSize);
                if (convert)
                    ConvertActionChain(dema, event);
                auto it = accounts.find(TAccountNumber::FromImage(event + codec::kEvtAccount).str());
                // An account beyond the map needs no mark, since GetAccountActivity answers 1 for
                // it. An event whose account is not in the table sets none either.
                if (it != accounts.end() && it->second < kActivityMapSize && !marked[it->second]) {
                    marked[it->second] = true;
                    uint8_t one = 1;
                    if (!map.WriteAt(it->second, &one))
                        s = FileError(map, kActivityMapFile, map.ioResult());
                }
            }
            // Entries go to the same positions as their events, which FindAccountEvents depends
            // on. After a failed map write the block's entries are not written and the loop ends.
            if (s.ok() && !mdx.WriteAt(start, entries.data(), k))
                s = FileError(mdx, mdxName, mdx.ioResult());
        }
    }
    // Comes after the event loop because the conversion there changes the event numbers in the
    // action records the index is rebuilt from.
    if (s.ok() && actionsOpen)
        s = RebuildActionIndex(dema, period);

    ReleaseLock(kGeneralLockFile, kLockKeyReindex);
    if (map.IsOpen())
        CloseRecordFile(map);
    if (mdx.IsOpen())
        CloseRecordFile(mdx);
    if (dema.IsOpen())
        CloseRecordFile(dema);
    // The event file is closed after the index, the map and the action file, so a writer waiting
    // for it finds the rebuilt files already closed.
    CloseRecordFile(mdc);
    panel.CloseReindexPanel();
    progress.Close();
    std::error_code ec;
    fs::remove(platform::DataPath(kProgressLockFile), ec);
    return s;
}

} // namespace korv
