#include "history/MonthReader.h"

#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"
#include "store/events/Periods.h"

#include <algorithm>
#include <array>

namespace korv {

namespace {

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
// A month asked for more single records than this is read whole into memory (one read instead of
// one per record), when its file is no larger than kMaxImage and the report's images stay within
// kImageBudget; a report of a few accounts reads only the records it needs.
constexpr int kImageAfter = 64;
constexpr int64_t kMaxImage = int64_t{64} << 20;
constexpr int64_t kImageBudget = int64_t{512} << 20;
// A walk over accounts reads each month's records of the accounts ahead of it in sweeps (one read
// per record costs more than reading the gaps between them). Records between two wanted ones that a sweep reads through
// rather than seeking past, and the records of one read.
constexpr int32_t kSweepGap = 48;
constexpr int32_t kSweepRecords = 4096;

} // namespace

struct TMonthReader::Month {
    std::string period;
    std::array<std::unique_ptr<TRecordFile>, kFileCount> files;
    std::array<bool, kFileCount> missing{};
    int64_t events = -1; // EVENT.MDC's record count when last looked at
    bool open = false;   // listed in openOrder_
    bool singleLoaded = false;
    std::string singleAccount;
    std::vector<int32_t> single; // the first account's events, until the whole index is mapped
    bool accountsLoaded = false;
    bool actionsLoaded = false;
    std::unordered_map<std::string, std::vector<int32_t>> accounts;
    // The action records of event e are actionRecords[actionStart[e] .. actionStart[e + 1]), in the
    // order they were appended.
    std::vector<int32_t> actionStart;
    std::vector<int32_t> actionRecords;
    // Whole files in memory, once a month is read record by record often enough (kImageAfter).
    struct Image {
        int reads = 0;
        bool tried = false;
        int64_t count = 0; // records in `bytes`
        std::unique_ptr<uint8_t[]> bytes;
    };
    Image eventImage, actionImage;
    // Records read ahead for the accounts after the one asked (sorted numbers, their bytes in order).
    struct Held {
        std::vector<int32_t> numbers;
        std::vector<uint8_t> bytes;
    };
    Held heldEvents, heldActions, heldComments;
    std::vector<const std::string*> order; // the keys of `accounts` in account order
    bool commentsAsked = false;
    int64_t logBytesPerEvent = kEventRecordSize; // actions and comments read per event held

    static const uint8_t* Find(const Held& h, int64_t number, int size) {
        const auto it = std::lower_bound(h.numbers.begin(), h.numbers.end(), number);
        if (it == h.numbers.end() || *it != number)
            return nullptr;
        return h.bytes.data() + (it - h.numbers.begin()) * size;
    }
    // What the held records take (their vectors are reserved to size).
    int64_t HeldBytes() const {
        size_t n = 0;
        for (const Held* h : {&heldEvents, &heldActions, &heldComments})
            n += h->bytes.capacity() + h->numbers.capacity() * sizeof(int32_t);
        return static_cast<int64_t>(n);
    }
    void Release() {
        for (Held* h : {&heldEvents, &heldActions, &heldComments})
            *h = Held();
    }
};

TMonthReader::TMonthReader(int64_t heldBudget) : heldBudget_(heldBudget) {}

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
    if (!f || !WithinRecordLimit(*f, kMaxIndexEntries))
        return;
    const int64_t entries = f->RecordCount();
    std::vector<uint8_t> block(static_cast<size_t>(kIndexBlock) * kEventIndexRecordSize);
    for (int64_t start = 0; start < entries; start += kIndexBlock) {
        const int n = static_cast<int>(std::min<int64_t>(kIndexBlock, entries - start));
        if (!f->ReadAt(start, block.data(), n))
            break;
        bytesRead_ += int64_t{n} * kEventIndexRecordSize;
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = block.data() + static_cast<size_t>(i) * kEventIndexRecordSize;
            const std::string_view key(reinterpret_cast<const char*>(e + 1),
                                       std::min<size_t>(e[0], kEventIndexRecordSize - 1));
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
    m.actionsLoaded = true;
    TRecordFile* mdc = Open(m, kActions);
    TRecordFile* mdx = mdc ? Open(m, kActionEvents) : nullptr;
    TRecordFile* events = mdx ? Open(m, kEvents) : nullptr;
    if (!events || !WithinRecordLimit(*mdx, kMaxIndexEntries))
        return;
    // An index entry past the last action belongs to no action, one naming no stored event to none.
    const int64_t entries = std::min(mdx->RecordCount(), mdc->RecordCount());
    const int64_t eventCount = Count(m, *events, 0);
    std::vector<int32_t> eventOf(static_cast<size_t>(entries), -1);
    std::vector<int32_t> start(static_cast<size_t>(eventCount) + 1, 0);
    std::vector<uint8_t> block(static_cast<size_t>(kIndexBlock) * kActionIndexRecordSize);
    for (int64_t first = 0; first < entries; first += kIndexBlock) {
        const int n = static_cast<int>(std::min<int64_t>(kIndexBlock, entries - first));
        if (!mdx->ReadAt(first, block.data(), n))
            break;
        bytesRead_ += int64_t{n} * kActionIndexRecordSize;
        for (int i = 0; i < n; ++i) {
            const int32_t e = codec::GetI32(block.data() + static_cast<size_t>(i) * kActionIndexRecordSize);
            if (e >= 0 && e < eventCount) {
                eventOf[static_cast<size_t>(first + i)] = e;
                ++start[static_cast<size_t>(e) + 1];
            }
        }
    }
    for (size_t e = 1; e < start.size(); ++e)
        start[e] += start[e - 1];
    std::vector<int32_t> records(static_cast<size_t>(start.back()));
    std::vector<int32_t> next(start.begin(), start.end() - 1);
    for (size_t a = 0; a < eventOf.size(); ++a)
        if (eventOf[a] >= 0)
            records[static_cast<size_t>(next[static_cast<size_t>(eventOf[a])]++)] = static_cast<int32_t>(a);
    m.actionStart = std::move(start);
    m.actionRecords = std::move(records);
}

const uint8_t* TMonthReader::Record(Month& m, int which, int64_t number, uint8_t* buf) {
    const int size = kFiles[static_cast<size_t>(which)].recordSize;
    if (const uint8_t* held = Month::Find(which == kEvents ? m.heldEvents : m.heldActions, number, size))
        return held;
    Month::Image& image = which == kEvents ? m.eventImage : m.actionImage;
    TRecordFile* f = Open(m, which);
    if (!f)
        return nullptr;
    if (!image.tried && ++image.reads > kImageAfter) {
        image.tried = true;
        const int64_t count = which == kEvents ? Count(m, *f, 0) : f->RecordCount();
        const int64_t bytes = count * size;
        if (count > 0 && bytes <= kMaxImage && imageBytes_ + bytes <= kImageBudget) {
            image.bytes.reset(new uint8_t[static_cast<size_t>(bytes)]);
            if (f->ReadAt(0, image.bytes.get(), static_cast<int>(count))) {
                image.count = count;
                imageBytes_ += bytes;
                bytesRead_ += bytes;
            } else {
                image.bytes.reset();
            }
        }
    }
    if (number >= 0 && number < image.count)
        return image.bytes.get() + number * size;
    // Not held (or appended since): from the file.
    if (!f->ReadAt(number, buf))
        return nullptr;
    bytesRead_ += size;
    return buf;
}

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
        ++walkMonths_;
        ScanAccountIndex(m, nullptr);
    }
    auto it = m.accounts.find(key);
    if (it == m.accounts.end())
        return none_;
    if (!it->second.empty() && !Month::Find(m.heldEvents, it->second.front(), kEventRecordSize))
        HoldFrom(m, it->first);
    return it->second;
}

// Reads the wanted records of file `which` (sorted, distinct) in sweeps into `numbers` and `bytes`; a record that
// cannot be read is left out (and read again when asked).
void TMonthReader::Sweep(Month& m, int which, const std::vector<int32_t>& wanted, std::vector<int32_t>& numbers,
                         std::vector<uint8_t>& bytes) {
    TRecordFile* f = Open(m, which);
    if (!f || wanted.empty())
        return;
    const int size = kFiles[static_cast<size_t>(which)].recordSize;
    const int64_t count = which == kEvents ? Count(m, *f, wanted.back()) : f->RecordCount();
    numbers.reserve(wanted.size());
    bytes.reserve(wanted.size() * static_cast<size_t>(size));
    std::vector<uint8_t> block;
    for (size_t i = 0; i < wanted.size();) {
        const int32_t first = wanted[i];
        if (first < 0 || first >= count) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < wanted.size() && wanted[j + 1] < count && wanted[j + 1] - wanted[j] <= kSweepGap &&
               wanted[j + 1] - first < kSweepRecords)
            ++j;
        const int n = wanted[j] - first + 1;
        block.resize(static_cast<size_t>(n) * static_cast<size_t>(size));
        if (f->ReadAt(first, block.data(), n)) {
            bytesRead_ += int64_t{n} * size;
            for (size_t k = i; k <= j; ++k) {
                const uint8_t* rec = block.data() + static_cast<size_t>(wanted[k] - first) * static_cast<size_t>(size);
                numbers.push_back(wanted[k]);
                bytes.insert(bytes.end(), rec, rec + size);
            }
        }
        i = j + 1;
    }
}

// A walk over accounts asks them in account order, each month after month: the month's records of
// this account and of those after it are read now, in sweeps, within the month's share of the budget.
void TMonthReader::HoldFrom(Month& m, const std::string& key) {
    const int64_t share = heldBudget_ / std::max(1, walkMonths_);
    m.Release();
    // Past their share the other months give their records back (and read them again in smaller sweeps).
    for (auto& [name, other] : months_)
        if (other->HeldBytes() > share)
            other->Release();
    if (m.order.empty()) {
        m.order.reserve(m.accounts.size());
        for (const auto& [account, list] : m.accounts)
            m.order.push_back(&account);
        std::sort(m.order.begin(), m.order.end(),
                  [](const std::string* a, const std::string* b) { return CompareLengthFirst(*a, *b) == 1; });
    }
    auto at = std::lower_bound(m.order.begin(), m.order.end(), &key, [](const std::string* a, const std::string* b) {
        return CompareLengthFirst(*a, *b) == 1;
    });
    // The events leave room for their actions and comments, as many as the last sweep found per event.
    constexpr int64_t kNumber = sizeof(int32_t);
    const auto maxEvents = static_cast<size_t>(share / (kEventRecordSize + kNumber + m.logBytesPerEvent));
    std::vector<int32_t> wanted;
    for (; at != m.order.end() && wanted.size() < maxEvents; ++at) {
        const std::vector<int32_t>& list = m.accounts.find(**at)->second;
        if (!wanted.empty() && wanted.size() + list.size() > maxEvents)
            break;
        wanted.insert(wanted.end(), list.begin(),
                      list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), maxEvents)));
    }
    std::sort(wanted.begin(), wanted.end());
    Sweep(m, kEvents, wanted, m.heldEvents.numbers, m.heldEvents.bytes);
    int64_t left = share - m.HeldBytes();
    if (m.actionsLoaded) {
        wanted.clear();
        const auto maxActions = static_cast<size_t>(std::max<int64_t>(left, 0) / (kActionRecordSize + kNumber));
        for (int32_t e : m.heldEvents.numbers) {
            if (static_cast<size_t>(e) + 1 >= m.actionStart.size())
                continue;
            for (int32_t i = m.actionStart[static_cast<size_t>(e)];
                 i < m.actionStart[static_cast<size_t>(e) + 1] && wanted.size() < maxActions; ++i)
                wanted.push_back(m.actionRecords[static_cast<size_t>(i)]);
        }
        std::sort(wanted.begin(), wanted.end());
        Sweep(m, kActions, wanted, m.heldActions.numbers, m.heldActions.bytes);
        left = share - m.HeldBytes();
    }
    if (m.commentsAsked) {
        wanted.clear();
        const auto maxComments = static_cast<size_t>(std::max<int64_t>(left, 0) / (kCommentBlockSize + kNumber));
        for (size_t k = 0; k < m.heldEvents.numbers.size() && wanted.size() < maxComments; ++k) {
            const int32_t c =
                codec::GetI32(m.heldEvents.bytes.data() + k * kEventRecordSize + codec::kEvtCommentRecord);
            if (c >= 0)
                wanted.push_back(c);
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        Sweep(m, kComments, wanted, m.heldComments.numbers, m.heldComments.bytes);
    }
    if (!m.heldEvents.numbers.empty())
        m.logBytesPerEvent = std::max<int64_t>(
            1, (m.HeldBytes() - static_cast<int64_t>(m.heldEvents.numbers.size()) * (kEventRecordSize + kNumber)) /
                   static_cast<int64_t>(m.heldEvents.numbers.size()));
}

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
    if (!f || number < 0 || number >= Count(m, *f, number))
        return false;
    uint8_t buf[kEventRecordSize];
    const uint8_t* rec = Record(m, kEvents, number, buf);
    if (!rec)
        return false;
    event = codec::DecodeEvent(rec);
    return true;
}

void TMonthReader::ReadEvents(std::string_view period, int64_t first, int max, std::vector<TEventRecord>& events) {
    events.clear();
    Month& m = Get(period);
    TRecordFile* f = Open(m, kEvents);
    if (!f || first < 0 || max < 1)
        return;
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
    return f ? Count(m, *f, INT64_MAX) : 0;
}

bool TMonthReader::ReadActions(std::string_view period, int32_t eventNumber, std::vector<TActionRecord>& actions) {
    actions.clear();
    actions.emplace_back();
    Month& m = Get(period);
    if (!m.actionsLoaded)
        LoadActionIndex(m);
    if (eventNumber < 0 || static_cast<size_t>(eventNumber) + 1 >= m.actionStart.size())
        return false;
    uint8_t buf[kActionRecordSize];
    for (int32_t i = m.actionStart[static_cast<size_t>(eventNumber)];
         i < m.actionStart[static_cast<size_t>(eventNumber) + 1]; ++i) {
        const uint8_t* rec = Record(m, kActions, m.actionRecords[static_cast<size_t>(i)], buf);
        if (!rec)
            continue;
        TActionRecord a = codec::DecodeAction(rec);
        const std::string_view comment = a.comment.view();
        const size_t lead = comment.find_first_not_of(' ');
        a.comment = lead == std::string_view::npos ? std::string_view() : comment.substr(lead);
        actions.push_back(a);
    }
    return actions.size() > 1;
}

void TMonthReader::ReadComment(std::string_view period, int32_t recordNumber, TCommentBlock& comment) {
    ClearComment(comment);
    if (recordNumber < 0)
        return;
    Month& m = Get(period);
    m.commentsAsked = true;
    if (const uint8_t* held = Month::Find(m.heldComments, recordNumber, kCommentBlockSize)) {
        comment = codec::DecodeComment(held);
        return;
    }
    TRecordFile* f = Open(m, kComments);
    if (!f || recordNumber >= f->RecordCount())
        return;
    uint8_t buf[kCommentBlockSize];
    if (f->ReadAt(recordNumber, buf)) {
        bytesRead_ += kCommentBlockSize;
        comment = codec::DecodeComment(buf);
    }
}

} // namespace korv
