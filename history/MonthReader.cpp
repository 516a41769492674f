#include "history/MonthReader.h"

#include "store/base/TextHelpers.h"

#include <algorithm>
#include <optional>

namespace korv {

namespace {

using MonthFile = TMonthFiles::MonthFile;

// Index records per read.
constexpr int kIndexBlock = 8192;
constexpr int64_t kNumber = sizeof(int32_t);
// What an account of the account window takes beside its event numbers (its key and list).
constexpr int64_t kAccountCost = 96;
// What an event of the account window takes listed (twice), and held.
constexpr int64_t kListedCost = 2 * kNumber;
constexpr int64_t kHeldEventCost = kEventRecordSize + kNumber;
// What the action window takes for an event listed, and for an action listed and held.
constexpr int64_t kActionEventCost = 2 * kNumber;
constexpr int64_t kActionCost = 2 * kNumber + kActionRecordSize;

// Calls each(entry, number) for the first `entries` records of an index, read in blocks; stops at a
// block that cannot be read and returns why.
template <typename Each>
Status ForEachEntry(TMonthFiles& files, std::string_view period, MonthFile which, int64_t entries, Each&& each) {
    const int size = TMonthFiles::RecordSize(which);
    std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(kIndexBlock, entries)) *
                               static_cast<size_t>(size));
    for (int64_t first = 0; first < entries; first += kIndexBlock) {
        const int n = static_cast<int>(std::min<int64_t>(kIndexBlock, entries - first));
        Status s = files.Read(period, which, first, n, block.data());
        if (!s.ok())
            return s;
        for (int i = 0; i < n; ++i)
            each(block.data() + static_cast<size_t>(i) * static_cast<size_t>(size), first + i);
    }
    return Status::OK();
}

// Keeps the first error met.
void Keep(Status& first, Status s) {
    if (first.ok() && !s.ok())
        first = std::move(s);
}

// Where `e` is or would be in `sorted`, looked for from `hint` on first: an action index lists its
// events mostly in order.
size_t LowerBoundFrom(const std::vector<int32_t>& sorted, size_t hint, int32_t e) {
    hint = std::min(hint, sorted.size());
    if (hint > 0 && sorted[hint - 1] >= e)
        return static_cast<size_t>(
            std::lower_bound(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(hint), e) - sorted.begin());
    // Everything before `low` is below e; the steps double until one reaches it.
    size_t low = hint, step = 1;
    while (low + step <= sorted.size() && sorted[low + step - 1] < e) {
        low += step;
        step *= 2;
    }
    const size_t high = std::min(sorted.size(), low + step);
    return static_cast<size_t>(std::lower_bound(sorted.begin() + static_cast<std::ptrdiff_t>(low),
                                                sorted.begin() + static_cast<std::ptrdiff_t>(high), e) -
                               sorted.begin());
}

// An account of at most 10 bytes as two numbers that sort as CompareLengthFirst does (the length, then
// the bytes): an index scan compares each entry with the window's bounds without a call.
struct PackedAccount {
    uint64_t high = 0, low = 0;
    explicit PackedAccount(std::string_view account) {
        const size_t n = std::min<size_t>(account.size(), kEventIndexRecordSize - 1);
        high = uint64_t{n} << 56;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t byte = static_cast<uint8_t>(account[i]);
            if (i < 7)
                high |= byte << (48 - 8 * i);
            else
                low |= byte << (56 - 8 * (i - 7));
        }
    }
    bool operator<(const PackedAccount& o) const { return high != o.high ? high < o.high : low < o.low; }
};

} // namespace

// Records read ahead (sorted numbers, their bytes in order).
struct TMonthReader::Held {
    std::vector<int32_t> numbers;
    std::vector<uint8_t> bytes;
};

struct TMonthReader::Month {
    // Named in the class, not file-local: the month's account lists are ordered by it.
    struct AccountLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return CompareLengthFirst(a, b) == 1; }
    };
    std::string period;
    int64_t events = -1;      // EVENT.MDC's record count when last looked at
    bool windowed = false;    // counted in windowMonths_
    std::string firstAccount; // empty until an account is asked
    bool walk = false;        // a second account was asked
    // Every EVENT.MDX entry of the accounts listed: `from` alone, or in a walk the accounts from `from`
    // up to (without) `cutoff`, to the end when it is empty.
    struct Accounts {
        bool built = false;
        bool only = false;
        std::string from, cutoff;
        std::map<std::string, std::vector<int32_t>, AccountLess> lists;
        std::vector<int32_t> events; // every listed event, sorted
        int64_t bytes = 0;
        // Lists the accounts' events together and counts what the window takes.
        void Index() {
            size_t listed = 0;
            bytes = 0;
            for (auto& [account, list] : lists) {
                list.shrink_to_fit();
                listed += list.size();
                bytes += kAccountCost + static_cast<int64_t>(list.capacity()) * kNumber;
            }
            events.clear();
            events.reserve(listed);
            for (const auto& [account, list] : lists)
                events.insert(events.end(), list.begin(), list.end());
            std::sort(events.begin(), events.end());
            events.shrink_to_fit();
            bytes += static_cast<int64_t>(events.capacity()) * kNumber;
        }
        bool Covers(std::string_view key) const {
            if (!built)
                return false;
            if (only)
                return key == from;
            return CompareLengthFirst(key, from) != 1 && (cutoff.empty() || CompareLengthFirst(key, cutoff) == 1);
        }
    } accounts;
    // The actions of events[i] are records[start[i] .. start[i + 1]), in the order they were appended.
    struct Actions {
        std::vector<int32_t> events, start, records;
        int64_t Bytes() const {
            return static_cast<int64_t>(events.capacity() + start.capacity() + records.capacity()) * kNumber;
        }
    } actions;
    bool actionsAsked = false;
    bool commentsAsked = false;
    Held heldEvents, heldActions, heldComments;
    int64_t logBytesPerEvent = kEventRecordSize; // actions and comments held per event held

    static const uint8_t* Find(const Held& h, int64_t number, int size) {
        const auto it = std::lower_bound(h.numbers.begin(), h.numbers.end(), number);
        if (it == h.numbers.end() || *it != number)
            return nullptr;
        return h.bytes.data() + (it - h.numbers.begin()) * size;
    }
    int64_t HeldRecordBytes() const {
        size_t n = 0;
        for (const Held* h : {&heldEvents, &heldActions, &heldComments})
            n += h->bytes.capacity() + h->numbers.capacity() * sizeof(int32_t);
        return static_cast<int64_t>(n);
    }
    // What the month holds (its vectors are reserved to size).
    int64_t Bytes() const { return HeldRecordBytes() + accounts.bytes + actions.Bytes(); }
    void Release() {
        for (Held* h : {&heldEvents, &heldActions, &heldComments})
            *h = Held();
        accounts = Accounts();
        actions = Actions();
    }
};

TMonthReader::TMonthReader(int64_t heldBudget) : heldBudget_(heldBudget) {}

TMonthReader::~TMonthReader() = default;

TMonthReader::Month& TMonthReader::Get(std::string_view period) {
    auto it = months_.find(period);
    if (it == months_.end()) {
        auto m = std::make_unique<Month>();
        m->period = std::string(period);
        it = months_.emplace(m->period, std::move(m)).first;
    }
    return *it->second;
}

int64_t TMonthReader::Share() const {
    return heldBudget_ / std::max(1, windowMonths_);
}

// Well past their share the other months give back what they hold (and read it again when asked);
// the slack leaves a month the action room that HoldActions may add to its share.
void TMonthReader::MakeRoom(const Month& m) {
    const int64_t share = Share();
    for (auto& [name, other] : months_)
        if (other.get() != &m && other->Bytes() > share + share / 4)
            other->Release();
}

// Reads EVENT.MDX in blocks into the month's account window from `key`: that account alone, or each
// account from it on while the window's cost (`perEntry` an entry, kAccountCost an account) stays
// within `room`. The accounts cut off are the last ones, so that each account listed is listed whole.
// The window keeps what was read before an error.
Status TMonthReader::ScanAccountIndex(Month& m, const std::string& key, bool only, int64_t room, int64_t perEntry) {
    Month::Accounts w;
    w.built = true;
    w.only = only;
    w.from = key;
    int64_t entries = 0;
    Status s = files_.Count(m.period, TMonthFiles::kAccounts, &entries);
    std::vector<int32_t> own;
    int64_t cost = 0;
    const PackedAccount from(key);
    std::optional<PackedAccount> cutoff;
    if (entries > 0)
        s = ForEachEntry(files_, m.period, TMonthFiles::kAccounts, entries, [&](const uint8_t* e, int64_t at) {
            const std::string_view account(reinterpret_cast<const char*>(e + 1),
                                           std::min<size_t>(e[0], kEventIndexRecordSize - 1));
            const auto number = static_cast<int32_t>(at);
            if (account.empty())
                return; // a free entry (or a zeroed index) lists no account
            if (only) {
                if (account == key)
                    own.push_back(number);
                return;
            }
            const PackedAccount packed(account);
            if (packed < from || (cutoff && !(packed < *cutoff)))
                return;
            auto it = w.lists.find(account);
            if (it == w.lists.end()) {
                it = w.lists.emplace(std::string(account), std::vector<int32_t>()).first;
                cost += kAccountCost;
            }
            it->second.push_back(number);
            cost += perEntry;
            while (cost > room && w.lists.size() > 1) {
                const auto last = std::prev(w.lists.end());
                cost -= kAccountCost + perEntry * static_cast<int64_t>(last->second.size());
                w.cutoff = last->first;
                cutoff.emplace(w.cutoff);
                w.lists.erase(last);
            }
        });
    if (!own.empty())
        w.lists.emplace(key, std::move(own));
    w.Index();
    m.accounts = std::move(w);
    return s;
}

// Reads DEMA.MDX in blocks (twice: to count, then to list) into the month's action window: the actions
// of the wanted events (sorted, distinct, stored) that `choose` keeps, given their numbers of actions.
Status TMonthReader::ScanActionIndex(Month& m, std::vector<int32_t> wanted, const ChooseEvents& choose) {
    Month::Actions w;
    int64_t actionCount = 0, indexCount = 0;
    Status s = files_.Count(m.period, TMonthFiles::kActions, &actionCount);
    if (s.ok())
        s = files_.Count(m.period, TMonthFiles::kActionEvents, &indexCount);
    // An index entry past the last action belongs to no action.
    const int64_t entries = s.ok() ? std::min(indexCount, actionCount) : 0;
    // Calls take(wanted index, action record) for each entry naming a wanted event below `end`.
    auto scan = [&](int32_t end, auto&& take) {
        size_t hint = 0;
        return ForEachEntry(files_, m.period, TMonthFiles::kActionEvents, entries,
                            [&](const uint8_t* entry, int64_t record) {
                                const int32_t e = codec::GetI32(entry);
                                if (e < wanted.front() || e >= end)
                                    return;
                                hint = LowerBoundFrom(wanted, hint, e);
                                if (hint < wanted.size() && wanted[hint] == e)
                                    take(hint, static_cast<int32_t>(record));
                            });
    };
    std::vector<int32_t> counts(wanted.size(), 0);
    if (entries > 0 && !wanted.empty())
        Keep(s, scan(wanted.back() + 1, [&](size_t k, int32_t) { ++counts[k]; }));
    choose(wanted, counts);
    std::vector<int32_t> start(wanted.size() + 1, 0);
    if (entries > 0 && !wanted.empty()) {
        for (size_t k = 0; k < counts.size(); ++k)
            start[k + 1] = start[k] + counts[k];
        w.records.resize(static_cast<size_t>(start.back()));
        std::vector<int32_t> next(start.begin(), start.end() - 1);
        Keep(s, scan(wanted.back() + 1, [&](size_t k, int32_t record) {
                 if (next[k] < start[k + 1]) // the index rewritten meanwhile lists no more than counted
                     w.records[static_cast<size_t>(next[k]++)] = record;
             }));
        // Close the gaps of entries that were counted and then no longer found.
        int32_t out = 0;
        for (size_t k = 0; k + 1 < start.size(); ++k) {
            const int32_t from = start[k];
            start[k] = out;
            for (int32_t r = from; r < next[k]; ++r)
                w.records[static_cast<size_t>(out++)] = w.records[static_cast<size_t>(r)];
        }
        start.back() = out;
        w.records.resize(static_cast<size_t>(out));
    }
    w.events = std::move(wanted);
    w.start = std::move(start);
    m.actions = std::move(w);
    return s;
}

// Keeps the first wanted events whose actions `room` holds with their records, the first one always.
TMonthReader::ChooseEvents TMonthReader::FirstWithin(int64_t room) {
    return [room](std::vector<int32_t>& wanted, std::vector<int32_t>& counts) {
        size_t keep = 0;
        int64_t cost = 0;
        for (; keep < wanted.size(); ++keep) {
            const int64_t more = kActionEventCost + counts[keep] * kActionCost;
            if (keep > 0 && cost + more > room)
                break;
            cost += more;
        }
        wanted.resize(keep);
        counts.resize(keep);
    };
}

// Holds the records of the actions listed in the action window, as many as `room` holds.
Status TMonthReader::HoldActionRecords(Month& m, int64_t room) {
    std::vector<int32_t> wanted(m.actions.records);
    std::sort(wanted.begin(), wanted.end());
    wanted.resize(
        std::min(wanted.size(), static_cast<size_t>(std::max<int64_t>(room, 0) / (kActionRecordSize + kNumber))));
    return Sweep(m, TMonthFiles::kActions, wanted, m.heldActions);
}

Status TMonthReader::Record(Month& m, MonthFile which, int64_t number, uint8_t* buf, const uint8_t** record) {
    const int size = TMonthFiles::RecordSize(which);
    *record = Month::Find(which == TMonthFiles::kEvents ? m.heldEvents : m.heldActions, number, size);
    if (*record)
        return Status::OK();
    Status s = files_.Read(m.period, which, number, 1, buf);
    if (s.ok())
        *record = buf;
    return s;
}

Status TMonthReader::AccountEvents(std::string_view period, std::string_view account,
                                   const std::vector<int32_t>** events) {
    *events = &none_;
    Month& m = Get(period);
    const std::string key(TAccountNumber(account).view());
    // The first account asked for is looked up alone, as a one-account report needs; a second one
    // means a walk over accounts.
    if (m.firstAccount.empty())
        m.firstAccount = key;
    else if (key != m.firstAccount)
        m.walk = true;
    Status s;
    if (!m.accounts.Covers(key) || (m.walk && m.accounts.only))
        s = HoldFrom(m, key);
    const auto it = m.accounts.lists.find(key);
    if (it != m.accounts.lists.end())
        *events = &it->second;
    return s;
}

// Reads the wanted records of file `which` (sorted, distinct) in sweeps into `held`; a record that
// cannot be read is left out (and read again when asked).
Status TMonthReader::Sweep(Month& m, MonthFile which, const std::vector<int32_t>& wanted, Held& held) {
    if (wanted.empty())
        return Status::OK();
    int64_t count = 0;
    Status s = which == TMonthFiles::kEvents ? Count(m, wanted.back(), &count) : files_.Count(m.period, which, &count);
    if (s.ok())
        s = files_.Sweep(m.period, which, wanted, count, &held.numbers, &held.bytes);
    return s;
}

// Cuts the last accounts off the account window until its events, held with their actions, take
// no more than `room` (the first account always stays); `wanted` and `counts` keep those that stay.
void TMonthReader::TrimAccounts(Month& m, int64_t room, std::vector<int32_t>& wanted, std::vector<int32_t>& counts) {
    auto& lists = m.accounts.lists;
    int64_t cost = 0;
    auto it = lists.begin();
    for (; it != lists.end(); ++it) {
        int64_t more = kAccountCost;
        for (int32_t e : it->second) {
            more += kListedCost + kHeldEventCost + kActionEventCost;
            const auto at = std::lower_bound(wanted.begin(), wanted.end(), e);
            if (at != wanted.end() && *at == e)
                more += counts[static_cast<size_t>(at - wanted.begin())] * kActionCost;
        }
        if (it != lists.begin() && cost + more > room)
            break;
        cost += more;
    }
    if (it == lists.end())
        return;
    m.accounts.cutoff = it->first;
    lists.erase(it, lists.end());
    m.accounts.Index();
    const std::vector<int32_t>& listed = m.accounts.events;
    size_t out = 0;
    for (size_t k = 0; k < wanted.size(); ++k)
        if (std::binary_search(listed.begin(), listed.end(), wanted[k])) {
            wanted[out] = wanted[k];
            counts[out++] = counts[k];
        }
    wanted.resize(out);
    counts.resize(out);
}

// A walk over accounts asks them in account order, each month after month: the month's window is
// listed from this account on, with the actions of its events once they are asked for, and its
// records are read now, in sweeps, within the month's share.
Status TMonthReader::HoldFrom(Month& m, const std::string& key) {
    if (!m.windowed) {
        m.windowed = true;
        ++windowMonths_;
    }
    MakeRoom(m);
    m.Release();
    const int64_t share = Share();
    // Listed first as far as the last window's actions and comments per event tell (none while none
    // are asked); cut to what its actions take once they are counted.
    Status s = ScanAccountIndex(m, key, !m.walk, share, kListedCost + kHeldEventCost + m.logBytesPerEvent);
    const std::vector<int32_t>& listed = m.accounts.events;
    if (m.actionsAsked && !listed.empty()) {
        // An index entry beyond the last event names none.
        int64_t stored = 0;
        const Status counted = Count(m, listed.back(), &stored);
        Keep(s, counted);
        if (counted.ok())
            Keep(s, ScanActionIndex(
                        m, std::vector<int32_t>(listed.begin(), std::lower_bound(listed.begin(), listed.end(), stored)),
                        [this, &m, share](std::vector<int32_t>& wanted, std::vector<int32_t>& counts) {
                            if (m.walk)
                                TrimAccounts(m, share, wanted, counts);
                        }));
    }
    const auto maxEvents = static_cast<size_t>(std::max<int64_t>(share - m.Bytes(), 0) / kHeldEventCost);
    Keep(s, Sweep(m, TMonthFiles::kEvents,
                  std::vector<int32_t>(
                      listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(std::min(listed.size(), maxEvents))),
                  m.heldEvents));
    const auto held = static_cast<int64_t>(m.heldEvents.numbers.size());
    int64_t need = m.actions.Bytes() + static_cast<int64_t>(m.actions.records.size()) * (kActionCost - kNumber);
    Keep(s, HoldActionRecords(m, share - m.Bytes()));
    if (m.commentsAsked) {
        std::vector<int32_t> wanted;
        for (int64_t k = 0; k < held; ++k) {
            const int32_t c =
                codec::GetI32(m.heldEvents.bytes.data() + k * kEventRecordSize + codec::kEvtCommentRecord);
            if (c >= 0)
                wanted.push_back(c);
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        need += static_cast<int64_t>(wanted.size()) * (kCommentBlockSize + kNumber);
        wanted.resize(std::min(wanted.size(), static_cast<size_t>(std::max<int64_t>(share - m.Bytes(), 0) /
                                                                  (kCommentBlockSize + kNumber))));
        Keep(s, Sweep(m, TMonthFiles::kComments, wanted, m.heldComments));
    }
    if (held > 0)
        m.logBytesPerEvent = std::max<int64_t>(1, need / held);
    return s;
}

// The action window from `eventNumber` on: the events of the account window from it when it is one of
// them, else the events that follow it in record order. None when the event is not stored.
Status TMonthReader::HoldActions(Month& m, int32_t eventNumber) {
    int64_t stored = 0;
    Status s = Count(m, eventNumber, &stored);
    if (!s.ok() || eventNumber >= stored)
        return s;
    if (!m.windowed) {
        m.windowed = true;
        ++windowMonths_;
    }
    MakeRoom(m);
    m.actions = Month::Actions();
    m.heldActions = Held();
    // Some room beyond the share (MakeRoom's slack), so that a month whose share its events take does
    // not scan its action index again for each event.
    const int64_t room = std::max<int64_t>(Share() - m.Bytes(), 0) + Share() / 8;
    const auto most = static_cast<size_t>(std::max<int64_t>(room / kActionEventCost, 1));
    std::vector<int32_t> wanted;
    const std::vector<int32_t>& listed = m.accounts.events;
    const auto at = std::lower_bound(listed.begin(), listed.end(), eventNumber);
    if (at != listed.end() && *at == eventNumber) {
        // An index entry beyond the last event names none.
        const auto end = std::lower_bound(at, listed.end(), stored);
        wanted.assign(at, at + static_cast<std::ptrdiff_t>(std::min(most, static_cast<size_t>(end - at))));
    } else {
        const int64_t end = std::min<int64_t>(stored, eventNumber + static_cast<int64_t>(most));
        for (int64_t e = eventNumber; e < end; ++e)
            wanted.push_back(static_cast<int32_t>(e));
    }
    s = ScanActionIndex(m, std::move(wanted), FirstWithin(room));
    Keep(s, HoldActionRecords(m, room - m.actions.Bytes()));
    return s;
}

Status TMonthReader::Count(Month& m, int64_t needed, int64_t* count) {
    Status s;
    // Looked at again only when a record past the known end is asked for (the month grows).
    if (m.events < 0 || needed >= m.events)
        s = files_.Count(m.period, TMonthFiles::kEvents, &m.events);
    *count = m.events;
    return s;
}

Status TMonthReader::ReadEvent(std::string_view period, int32_t number, TEventRecord* event) {
    ClearEvent(*event);
    Month& m = Get(period);
    int64_t count = 0;
    Status s = Count(m, number, &count);
    if (!s.ok())
        return s;
    if (number < 0 || number >= count)
        return Status::NotFound(std::string(period) + ": no event " + std::to_string(number));
    uint8_t buf[kEventRecordSize];
    const uint8_t* rec = nullptr;
    s = Record(m, TMonthFiles::kEvents, number, buf, &rec);
    if (s.ok())
        *event = codec::DecodeEvent(rec);
    return s;
}

Status TMonthReader::ReadEvents(std::string_view period, int64_t first, int max, std::vector<TEventRecord>* events) {
    events->clear();
    if (first < 0 || max < 1)
        return Status::InvalidArgument("no event block from " + std::to_string(first));
    Month& m = Get(period);
    int64_t count = 0;
    Status s = Count(m, first + max - 1, &count);
    const int n = static_cast<int>(std::min<int64_t>(max, count - first));
    if (!s.ok() || n <= 0)
        return s;
    std::vector<uint8_t> buf(static_cast<size_t>(n) * kEventRecordSize);
    s = files_.Read(period, TMonthFiles::kEvents, first, n, buf.data());
    if (!s.ok())
        return s;
    events->reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        events->push_back(codec::DecodeEvent(buf.data() + static_cast<size_t>(i) * kEventRecordSize));
    return s;
}

Status TMonthReader::EventCount(std::string_view period, int64_t* count) {
    return Count(Get(period), INT64_MAX, count);
}

Status TMonthReader::ReadActions(std::string_view period, int32_t eventNumber, std::vector<TActionRecord>* actions) {
    actions->clear();
    actions->emplace_back();
    if (eventNumber < 0)
        return Status::InvalidArgument(std::string(period) + ": no event " + std::to_string(eventNumber));
    Month& m = Get(period);
    m.actionsAsked = true;
    auto covered = [&m, eventNumber] {
        const std::vector<int32_t>& events = m.actions.events;
        const auto at = std::lower_bound(events.begin(), events.end(), eventNumber);
        return at != events.end() && *at == eventNumber ? at - events.begin() : std::ptrdiff_t{-1};
    };
    Status s;
    std::ptrdiff_t k = covered();
    if (k < 0) {
        s = HoldActions(m, eventNumber);
        k = covered();
        if (k < 0)
            return s;
    }
    uint8_t buf[kActionRecordSize];
    const auto i = static_cast<size_t>(k);
    for (int32_t r = m.actions.start[i]; r < m.actions.start[i + 1]; ++r) {
        const uint8_t* rec = nullptr;
        const Status read = Record(m, TMonthFiles::kActions, m.actions.records[static_cast<size_t>(r)], buf, &rec);
        Keep(s, read);
        if (!read.ok())
            continue; // the others are still told
        TActionRecord a = codec::DecodeAction(rec);
        const std::string_view comment = a.comment.view();
        const size_t lead = comment.find_first_not_of(' ');
        a.comment = lead == std::string_view::npos ? std::string_view() : comment.substr(lead);
        actions->push_back(a);
    }
    return s;
}

Status TMonthReader::ReadComment(std::string_view period, int32_t recordNumber, TCommentBlock* comment) {
    ClearComment(*comment);
    if (recordNumber < 0)
        return Status::InvalidArgument(std::string(period) + ": no comment " + std::to_string(recordNumber));
    Month& m = Get(period);
    m.commentsAsked = true;
    if (const uint8_t* held = Month::Find(m.heldComments, recordNumber, kCommentBlockSize)) {
        *comment = codec::DecodeComment(held);
        return Status::OK();
    }
    int64_t count = 0;
    Status s = files_.Count(period, TMonthFiles::kComments, &count);
    if (!s.ok())
        return s;
    if (recordNumber >= count)
        return Status::NotFound(std::string(period) + ": no comment " + std::to_string(recordNumber));
    uint8_t buf[kCommentBlockSize];
    s = files_.Read(period, TMonthFiles::kComments, recordNumber, 1, buf);
    if (s.ok())
        *comment = codec::DecodeComment(buf);
    return s;
}

} // namespace korv
