/*
 * Reads the events, actions and comments of monthly files for reports, by record number or through
 * the index files. A query finds its Month with Get, gets the file from Open and decodes the
 * records it reads. Open limits how many months have files open and closes the one used longest
 * ago; what was loaded from the indexes stays in the Month after that. Indexes are loaded once, on
 * first need, while the event count is looked at again as the month grows. A file pointer from
 * Open must not be kept across the opening of another month.
 */
#include "reports/MonthReader.h"

#include "store/base/FileAccess.h"
#include "store/events/Periods.h"

#include <algorithm>
#include <array>

namespace korv {

namespace {

// These values index kFiles, Month::files and Month::missing, so the lines of kFiles must keep
// this order, and a new file goes before kFileCount.
enum FileIndex { kEvents, kAccounts, kComments, kActions, kActionEvents, kFileCount };

struct FileInfo {
    std::string_view name;
    int recordSize;
};
constexpr std::array<FileInfo, kFileCount> kFiles = {{
    {kEventFile, kEventRecordSize},
    {kEventIndexFile, kEventIndexRecordSize},
    {kCommentFile, kCommentBlockSize},
    {kActionFile, kActionRecordSize},
    {kActionIndexFile, kActionIndexRecordSize},
}};

// Records per read while an index is read whole.
constexpr int kIndexBlock = 8192;
// More entries than any month holds: an index beyond it is damaged (a runaway or sparse file) and
// read as none, so that a report's maps stay bounded.
constexpr int64_t kMaxIndexEntries = int64_t{1} << 24;

} // namespace

// Held by pointer in months_, so its address stays the same while the map grows; openOrder_
// depends on that.
struct TMonthReader::Month {
    std::string period;
    std::array<std::unique_ptr<TRecordFile>, kFileCount> files;
    // Set when an open fails; the reader does not try that file again.
    std::array<bool, kFileCount> missing{};
    int64_t events = -1; // EVENT.MDC's record count when last looked at
    bool open = false;   // listed in openOrder_
    bool singleLoaded = false;
    std::string singleAccount;
    std::vector<int32_t> single; // the first account's events, until the whole index is mapped
    bool accountsLoaded = false;
    bool actionsLoaded = false;
    std::unordered_map<std::string, std::vector<int32_t>> accounts;
    std::unordered_map<int32_t, std::vector<int32_t>> actions; // event number -> action records
};

TMonthReader::TMonthReader() = default;

TMonthReader::~TMonthReader() {
    for (auto& [name, m] : months_)
        for (auto& f : m->files)
            if (f)
                CloseRecordFile(*f);
}

TMonthReader::Month& TMonthReader::Get(std::string_view period) {
    auto it = months_.find(period);
    if (it == months_.end()) {
        auto m = std::make_unique<Month>();
        m->period = std::string(period);
        it = months_.emplace(m->period, std::move(m)).first;
    }
    return *it->second;
}

TRecordFile* TMonthReader::Open(Month& m, int which) {
    auto& slot = m.files[static_cast<size_t>(which)];
    if (!slot) {
        if (m.missing[static_cast<size_t>(which)] || !IsPeriodName(m.period))
            return nullptr;
        // Past the limit the month used longest ago gives its descriptors back.
        if (!m.open && openOrder_.size() >= kOpenMonths) {
            // This cannot be m, which is not in the list here. Only the files are closed: the old
            // month keeps its account lists, action map and event count, and its files are opened
            // again when next needed.
            Month* old = openOrder_.back();
            openOrder_.pop_back();
            old->open = false;
            for (auto& f : old->files) {
                if (f)
                    CloseRecordFile(*f);
                f.reset();
            }
        }
        auto f = std::make_unique<TRecordFile>();
        const FileInfo& info = kFiles[static_cast<size_t>(which)];
        if (OpenRecordFileRead(*f, PeriodFileName(m.period, info.name), info.recordSize) != 0) {
            CloseRecordFile(*f);
            m.missing[static_cast<size_t>(which)] = true;
            return nullptr;
        }
        slot = std::move(f);
    }
    if (!m.open) {
        openOrder_.push_front(&m);
        m.open = true;
    } else if (openOrder_.front() != &m) {
        openOrder_.remove(&m);
        openOrder_.push_front(&m);
    }
    return slot.get();
}

// Reads EVENT.MDX whole: with `only` given, the entries of that account alone go into m.single;
// otherwise every account's go into m.accounts.
void TMonthReader::ScanAccountIndex(Month& m, const std::string* only) {
    TRecordFile* f = Open(m, kAccounts);
    // A missing or oversized index leaves the lists empty, as if no account had events.
    if (!f || !WithinRecordLimit(*f, kMaxIndexEntries))
        return;
    const int64_t entries = f->RecordCount();
    std::vector<uint8_t> block(static_cast<size_t>(kIndexBlock) * kEventIndexRecordSize);
    for (int64_t start = 0; start < entries; start += kIndexBlock) {
        // The last block may be short: 20000 entries are read as 8192, 8192 and 3616.
        const int n = static_cast<int>(std::min<int64_t>(kIndexBlock, entries - start));
        // A failed read ends the scan, and the entries gathered so far are kept.
        if (!f->ReadAt(start, block.data(), n))
            break;
        bytesRead_ += int64_t{n} * kEventIndexRecordSize;
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = block.data() + static_cast<size_t>(i) * kEventIndexRecordSize;
            // The first byte of an entry is the length of the account, whose characters follow.
            // The length is cut to the record, so a damaged byte cannot lead past the entry.
            const std::string_view key(reinterpret_cast<const char*>(e + 1),
                                       std::min<size_t>(e[0], kEventIndexRecordSize - 1));
            // An entry's position is its event's number: entry 5 of the block starting at 8192 is
            // event 8197. The entry limit keeps this well within int32_t.
            const auto number = static_cast<int32_t>(start + i);
            if (key.empty())
                continue; // a free entry (or a zeroed index) lists no account
            if (!only)
                m.accounts[std::string(key)].push_back(number);
            else if (key == *only)
                m.single.push_back(number);
        }
    }
}

void TMonthReader::LoadActionIndex(Month& m) {
    // Set before reading, so a missing or damaged index is not tried again on every call.
    m.actionsLoaded = true;
    TRecordFile* mdc = Open(m, kActions);
    // The month is already open at this point, so this second Open closes nothing and mdc stays
    // valid.
    TRecordFile* mdx = mdc ? Open(m, kActionEvents) : nullptr;
    if (!mdx || !WithinRecordLimit(*mdx, kMaxIndexEntries))
        return;
    // An index entry past the last action belongs to no action.
    const int64_t entries = std::min(mdx->RecordCount(), mdc->RecordCount());
    std::vector<uint8_t> block(static_cast<size_t>(kIndexBlock) * kActionIndexRecordSize);
    for (int64_t start = 0; start < entries; start += kIndexBlock) {
        const int n = static_cast<int>(std::min<int64_t>(kIndexBlock, entries - start));
        if (!mdx->ReadAt(start, block.data(), n))
            break;
        bytesRead_ += int64_t{n} * kActionIndexRecordSize;
        // The index gives the event of each action by position: if entry 7 holds 42, action 7 is
        // added to the list of event 42. Lists come out in rising action order.
        for (int i = 0; i < n; ++i)
            m.actions[codec::GetI32(block.data() + static_cast<size_t>(i) * kActionIndexRecordSize)].push_back(
                static_cast<int32_t>(start + i));
    }
}

// Asked for A, A, B, A, it scans the index for A alone, returns that list again, scans once more
// to map all accounts for B, and takes the last A from the map. The returned reference stays good
// for the reader's life, because a loaded list is not changed again. An account without events
// gives the empty none_.
const std::vector<int32_t>& TMonthReader::AccountEvents(std::string_view period, std::string_view account) {
    Month& m = Get(period);
    const std::string key(TAccountNumber(account).view());
    // The first account asked for is looked up alone, as a one-account report needs; a second one
    // means a walk over accounts, and the whole month's index is kept in a map.
    if (!m.singleLoaded) {
        m.singleLoaded = true;
        m.singleAccount = key;
        ScanAccountIndex(m, &key);
    }
    if (!m.accountsLoaded && key == m.singleAccount)
        return m.single;
    if (!m.accountsLoaded) {
        m.accountsLoaded = true;
        ScanAccountIndex(m, nullptr);
    }
    auto it = m.accounts.find(key);
    return it == m.accounts.end() ? none_ : it->second;
}

// With 100 events known, asking for number 99 uses the kept count, while 100 has the file looked
// at again. A file over the limit counts as having no events.
int64_t TMonthReader::Count(Month& m, TRecordFile& f, int64_t needed) {
    // Looked at again only when a record past the known end is asked for (the month grows).
    if (m.events < 0 || needed >= m.events)
        m.events = WithinRecordLimit(f, kMaxIndexEntries) ? f.RecordCount() : 0;
    return m.events;
}

bool TMonthReader::ReadEvent(std::string_view period, int32_t number, TEventRecord& event) {
    ClearEvent(event);
    Month& m = Get(period);
    TRecordFile* f = Open(m, kEvents);
    // The event was cleared first, so every false return leaves a blank record, not the previous
    // one.
    if (!f || number < 0 || number >= Count(m, *f, number))
        return false;
    uint8_t buf[kEventRecordSize];
    if (!f->ReadAt(number, buf))
        return false;
    bytesRead_ += kEventRecordSize;
    event = codec::DecodeEvent(buf);
    return true;
}

void TMonthReader::ReadEvents(std::string_view period, int64_t first, int max, std::vector<TEventRecord>& events) {
    events.clear();
    Month& m = Get(period);
    TRecordFile* f = Open(m, kEvents);
    if (!f || first < 0 || max < 1)
        return;
    // The count is refreshed for the last record wanted. With 100 events, first 95 and max 20,
    // record 114 is asked for and n becomes 5; a first of 100 or more gives n of 0 or less and no
    // events.
    const int n = static_cast<int>(std::min<int64_t>(max, Count(m, *f, first + max - 1) - first));
    if (n <= 0)
        return;
    std::vector<uint8_t> buf(static_cast<size_t>(n) * kEventRecordSize);
    if (!f->ReadAt(first, buf.data(), n))
        return;
    bytesRead_ += int64_t{n} * kEventRecordSize;
    events.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        events.push_back(codec::DecodeEvent(buf.data() + static_cast<size_t>(i) * kEventRecordSize));
}

int64_t TMonthReader::EventCount(std::string_view period) {
    Month& m = Get(period);
    TRecordFile* f = Open(m, kEvents);
    // No count reaches INT64_MAX, so this always looks at the file anew.
    return f ? Count(m, *f, INT64_MAX) : 0;
}

bool TMonthReader::ReadActions(std::string_view period, int32_t eventNumber, std::vector<TActionRecord>& actions) {
    // Element 0 is a blank record and the actions found start at 1, which is why the result is
    // true only for a size above 1.
    actions.assign(1, TActionRecord());
    Month& m = Get(period);
    if (!m.actionsLoaded)
        LoadActionIndex(m);
    auto it = m.actions.find(eventNumber);
    if (it == m.actions.end())
        return false;
    // Opened again because the month's files may have been closed since its index was loaded.
    TRecordFile* mdc = Open(m, kActions);
    if (!mdc)
        return false;
    uint8_t rec[kActionRecordSize];
    for (int32_t n : it->second) {
        // One unreadable action is left out and the others are still given.
        if (!mdc->ReadAt(n, rec))
            continue;
        bytesRead_ += kActionRecordSize;
        TActionRecord a = codec::DecodeAction(rec);
        const std::string_view comment = a.comment.view();
        const size_t lead = comment.find_first_not_of(' ');
        a.comment = lead == std::string_view::npos ? std::string_view() : comment.substr(lead);
        actions.push_back(a);
    }
    return actions.size() > 1;
}

void TMonthReader::ReadComment(std::string_view period, int32_t recordNumber, TCommentBlock& comment) {
    // Cleared first, so a negative number, a missing file or a failed read gives a blank comment.
    ClearComment(comment);
    if (recordNumber < 0)
        return;
    TRecordFile* f = Open(Get(period), kComments);
    if (!f || recordNumber >= f->RecordCount())
        return;
    uint8_t buf[kCommentBlockSize];
    if (f->ReadAt(recordNumber, buf)) {
        bytesRead_ += kCommentBlockSize;
        comment = codec::DecodeComment(buf);
    }
}

} // namespace korv
