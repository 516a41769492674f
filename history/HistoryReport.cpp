#include "history/HistoryReport.h"

#include "history/MonthReader.h"
#include "history/PeriodLists.h"
#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/accounts/Installers.h"
#include "store/accounts/ListedClients.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/base/WalkBatches.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace korv {

namespace {

constexpr int kCentreWidth = 115;
constexpr int kLineCapacity = 255;
constexpr int kPageField = 105;
constexpr int kSeparatorWidth = 54;
constexpr int kDetailedPage = 40;
constexpr int kSummaryPage = 50;
// The line counter a scan starts with, so that the first event printed begins a page.
constexpr int kFullPage = 56;
constexpr int kCoverBlankLines = 20;
constexpr int kLastPartition = 10;
// Events of one account held in memory for its partition passes (about 10 MB).
constexpr size_t kKeptEvents = 50000;
// Accounts of the chronological walk known at once, at least (about 10 MB): as many as the station
// has, so that each is looked up once; past that the quarter least recently met is let go, to be
// looked up again when met again.
constexpr size_t kKnownAccounts = 65536;
// Events read at once by the chronological walk, the accounts they meet first read together.
constexpr int kEventBlock = 4096;
// Accounts of a walk (and blocks of the chronological walk) read through one file batch: their
// files opened once, not once an account.
constexpr int kAccountsABatch = 1000;
constexpr int kBlocksABatch = 1;

std::string Centred(std::string text) {
    CenterText(text, kLineCapacity, kCentreWidth);
    return text;
}

std::string PaddedTo(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    else
        text.push_back(' ');
    return text;
}

std::string UpToBrace(std::string_view text) {
    return std::string(text.substr(0, text.find('{')));
}

std::string ShortDate(const TDateRec& date) {
    return FormatDate(date, 'i');
}

std::string HourMinute(const TTimeRec& time) {
    return FormatTime(time, ' ', kLineCapacity);
}

// An account of the chronological walk, loaded once per report.
struct TAccountInfo {
    bool shown = false; // visible to the session and not in the exclusion group
    std::string name;
    uint64_t met = 0; // when last met, in the walk's count of meetings
};

// An account's text (up to 10 bytes) and its length packed in two words: the walk looks up every
// event's account, the most of them at a large station among 100,000 known ones.
struct TAccountKey {
    uint64_t low = 0, high = 0;
    explicit TAccountKey(std::string_view account) {
        const size_t size = std::min<size_t>(account.size(), kAccountNumberCapacity);
        std::memcpy(&low, account.data(), std::min<size_t>(size, 8));
        if (size > 8)
            std::memcpy(&high, account.data() + 8, size - 8);
        high |= uint64_t{size} << 56;
    }
    bool operator==(const TAccountKey&) const = default;
};

struct TAccountKeyHash {
    size_t operator()(const TAccountKey& k) const {
        uint64_t h = k.low * 0x9E3779B97F4A7C15ULL;
        h ^= (k.high + (h >> 29)) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// The known accounts by key, in one open-addressed table of small slots (a power of two, at most
// half full), each with a tag of its key's hash and where the account is: a lookup touches a slot
// and the account, not a chain of nodes scattered over the heap. Accounts stay where they are until
// forgotten.
class TKnownAccounts {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

    TAccountInfo* Find(const TAccountKey& key) {
        if (slots_.empty())
            return nullptr;
        const size_t hash = TAccountKeyHash()(key);
        for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[at];
            if (s.index == kNone)
                return nullptr;
            if (s.tag == Tag(hash) && known_[s.index].key == key)
                return &known_[s.index].info;
        }
    }

    // The account's info, put in or replaced.
    TAccountInfo* Put(const TAccountKey& key, TAccountInfo info) {
        if (TAccountInfo* held = Find(key)) {
            *held = std::move(info);
            return held;
        }
        if ((size_ + 1) * 2 > slots_.size())
            Rehash(std::max<size_t>(64, slots_.size() * 2));
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
            known_[index] = Known{key, std::move(info)};
        } else {
            index = static_cast<uint32_t>(known_.size());
            known_.push_back(Known{key, std::move(info)});
        }
        Place(index);
        ++size_;
        return &known_[index].info;
    }

    template <class F> void ForEach(F&& f) const {
        for (const Slot& s : slots_)
            if (s.index != kNone)
                f(known_[s.index].info);
    }

    // Forgets every account last met at `last` or before.
    void ForgetMetUpTo(uint64_t last) {
        std::vector<uint32_t> kept;
        for (const Slot& s : slots_) {
            if (s.index == kNone)
                continue;
            if (known_[s.index].info.met <= last) {
                known_[s.index] = Known{TAccountKey(std::string_view()), TAccountInfo()};
                free_.push_back(s.index);
            } else {
                kept.push_back(s.index);
            }
        }
        std::fill(slots_.begin(), slots_.end(), Slot());
        size_ = kept.size();
        for (uint32_t index : kept)
            Place(index);
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Slot {
        uint32_t tag = 0;
        uint32_t index = kNone;
    };
    struct Known {
        TAccountKey key;
        TAccountInfo info;
    };

    static uint32_t Tag(size_t hash) { return static_cast<uint32_t>(hash >> 32); }

    void Place(uint32_t index) {
        const size_t hash = TAccountKeyHash()(known_[index].key);
        size_t at = hash & (slots_.size() - 1);
        while (slots_[at].index != kNone)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = Slot{Tag(hash), index};
    }

    void Rehash(size_t count) {
        std::vector<Slot> old(count);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.index != kNone)
                Place(s.index);
    }

    std::vector<Slot> slots_;
    std::deque<Known> known_;    // where they are: the walk holds pointers to their infos
    std::vector<uint32_t> free_; // places in known_ of forgotten accounts, to reuse
    size_t size_ = 0;
};

// A thread beside the chronological walk that makes one job at a time: the reads of the next block's
// new accounts while the walk writes the block before. It is joined when it goes, after its job.
class TAheadThread {
public:
    TAheadThread() = default;
    TAheadThread(const TAheadThread&) = delete;
    TAheadThread& operator=(const TAheadThread&) = delete;
    ~TAheadThread() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Starts `job`, or makes it now when no thread can be had. REQUIRES: no job running.
    void Start(std::function<void()> job) {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Serve(); });
            } catch (const std::system_error&) {
                job();
                return;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
        }
        changed_.notify_all();
    }

    // Until the job started last is over.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || job_; });
            if (!job_)
                return;
            lock.unlock();
            job_();
            lock.lock();
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_; // the job running, until it is over
    bool stop_ = false;
    std::thread thread_;
};

// Where a block of the chronological walk begins: a month walked and an event of it.
struct TBlockAt {
    size_t month = 0;
    int64_t at = 0;
};

// A block of events of the chronological walk and the accounts its events meet.
struct TEventBlock {
    TBlockAt at;
    bool read = false; // read, and not empty
    std::vector<TEventRecord> events;
    bool met = false; // its events met (MeetAccounts)
    std::vector<const TAccountInfo*> accounts;
    // The accounts met first in the block, each once, and their infos, filled once loaded.
    std::vector<std::string> fresh;
    std::vector<TAccountInfo*> freshInfos;
    TClientHeadsRead heads;
    bool headsRead = false; // the heads of `fresh` read ahead, settled
};

class THistoryWriter {
public:
    THistoryWriter(const THistoryRequest& request, const THistoryEnvironment& env, ReportContext& context)
        : req_(request), session_(*env.session), config_(*env.config), t_(*env.texts), ctx_(context),
          dropCancelled_(env.dropCancelled) {}

    Status Run(const std::string& path, THistoryStats* stats);

private:
    // --- Walks ---
    void ReportByAccount();
    void ReportAccountEvents(const TClientRecord& client);
    bool CollectAccountEvents(const TClientRecord& client);
    bool ScanAccount(int partitionPass);
    void ReportChronological();
    // For each event of the block: none when its own fields leave it out of the report (the range
    // of accounts, the group, the filters), else its account, those not known yet put in unloaded
    // (the block's fresh ones). False, with nothing met, when `ahead` and the known accounts would
    // have to be let go first: those of the block written meanwhile must stay.
    bool MeetAccounts(TEventBlock& block, bool ahead);
    // The infos of the block's fresh accounts, from their heads read ahead or read now together
    // (LoadClientHeads, in the block's file batch).
    void LoadFreshAccounts(TEventBlock& block);
    // Lets the quarter of the known accounts least recently met go.
    void ForgetLeastMet();
    // The months from the first month on, in PERIOD.INX order (the first month first even when it
    // is not listed: it then holds nothing).
    std::vector<std::string> MonthsFromFirst() const;

    // --- Lines ---
    void Paragraph(const std::string& text) {
        WriteReportParagraph(*f_, text, linesLeft_);
        ++paragraphs_;
    }
    void PageMark() {
        if (!ctx_.Cancelled())
            WriteReportPageBreak(*f_);
    }
    void Separator() { Paragraph(std::string(kSeparatorWidth, '-')); }
    bool StartPageIfFull();
    void WriteCover(const std::vector<std::string>& block);
    void WriteAccountHeader();
    void WriteChronologicalHeader();
    void WriteAccountEventLine(const TEventRecord& e);
    void WriteEventLine(const TDateRec* date, std::string_view account, const TTimeRec& time, std::string_view text,
                        std::string_view suffix, std::string_view name);
    bool WriteActionLog(std::string_view period, int32_t eventNumber, const TEventRecord& e);
    void PrintAccountEvent(std::string_view period, int32_t eventNumber, const TEventRecord& e);
    std::string DayAndDate(const TDateRec& date) const;

    const THistoryRequest& req_;
    const Session& session_;
    const TCompanyConfig& config_;
    const TLangueTable& t_;
    ReportContext& ctx_;
    const bool dropCancelled_;

    THistoryFilters filters_;
    std::string title_;
    std::string firstMonth_;
    int64_t endMonth_ = 0;
    std::vector<std::string> periods_;
    TDateRec today_;
    bool detailed_ = false;
    int pageLength_ = kDetailedPage;

    // The report file while the report is written.
    TReportFile* f_ = nullptr;
    TMonthReader reader_;
    int linesLeft_ = 0; // the report file's counter; the pages count below
    int lines_ = kFullPage;
    int pages_ = 0;
    bool lastHadLog_ = false;
    TDateRec lastDate_;

    // The page header of the account being written.
    struct {
        std::string installer, title, name, accounting;
    } account_;
    // The chronological header's range lines.
    std::string rangeFrom_, rangeTill_;

    // The events of the account being written, read once for all its passes: the first kKeptEvents
    // are held in kept_, the others read again for each pass.
    struct TAccountEvent {
        const std::string* period;
        int32_t number;
    };
    std::vector<TAccountEvent> scan_;
    std::vector<TEventRecord> kept_;
    std::vector<std::string> months_; // MonthsFromFirst, once per report

    // The accounts known, and the count of meetings that stamps when each was last met.
    TKnownAccounts known_;
    uint64_t meetings_ = 0;
    size_t knownMost_ = kKnownAccounts;
    // The chronological walk's accounts of the group asked for (none: any), and whether it starts
    // from the first account.
    std::optional<std::set<std::string, std::less<>>> groupAccounts_;
    bool fromFirst_ = false;
    std::map<int16_t, std::string> installers_;
    int64_t eventsRead_ = 0, eventsPrinted_ = 0, accounts_ = 0, paragraphs_ = 0, pagesTotal_ = 0;
};

std::string THistoryWriter::DayAndDate(const TDateRec& date) const {
    const std::string day = date.dayOfWeek < 7 ? t_.dayAbbrev[date.dayOfWeek] : std::string();
    return day + " " + ShortDate(date);
}

std::vector<std::string> THistoryWriter::MonthsFromFirst() const {
    std::vector<std::string> months;
    bool listed = false;
    for (const std::string& p : periods_) {
        const int order = CompareLengthFirst(p, firstMonth_);
        if (order == 1)
            continue;
        listed = listed || order == 2;
        months.push_back(p);
    }
    if (!listed)
        months.insert(months.begin(), firstMonth_);
    return months;
}

bool THistoryWriter::StartPageIfFull() {
    if (lines_ <= pageLength_)
        return false;
    ClearDate(lastDate_);
    if (pages_ > 0)
        PageMark();
    ++pages_;
    ++pagesTotal_;
    lines_ = 0;
    return true;
}

void THistoryWriter::WriteCover(const std::vector<std::string>& block) {
    WriteReportBlankLines(*f_, linesLeft_, kCoverBlankLines);
    Paragraph(Centred(config_.InstallationName.str()));
    for (const std::string& line : block) {
        if (line.empty())
            break;
        Paragraph(Centred(line));
    }
    Paragraph("");
    Paragraph(Centred(ShortDate(today_)));
    PageMark();
}

void THistoryWriter::WriteAccountHeader() {
    Paragraph("");
    Paragraph(PaddedTo(account_.accounting, kPageField) + t_.TxtPage.str() + std::to_string(pages_));
    Paragraph(Centred(account_.installer));
    Paragraph(Centred(account_.title));
    Paragraph(Centred(account_.name));
    Paragraph(Centred(ShortDate(today_)));
    Paragraph("");
    Paragraph(PaddedTo(t_.TxtDate2.str(), 14) + PaddedTo(t_.TxtTime.str(), 10) + t_.TxtCodeDescription.str());
    Paragraph("------------  -----  " + std::string(97, '-'));
}

void THistoryWriter::WriteChronologicalHeader() {
    Paragraph("");
    Paragraph(std::string(kPageField, ' ') + t_.TxtPage.str() + std::to_string(pages_));
    Paragraph(Centred(config_.InstallationName.str()));
    Paragraph(Centred(
        title_.empty() ? (detailed_ ? t_.TxtChronologicalReportDetailed.str() : t_.TxtChronologicalReportSummary.str())
                       : title_));
    Paragraph(Centred(rangeFrom_));
    Paragraph(Centred(rangeTill_));
    Paragraph(Centred(ShortDate(today_)));
    Paragraph("");
    Paragraph("");
    Paragraph(PaddedTo(t_.TxtDate2.str(), 14) + PaddedTo(t_.TxtClient.str(), 10) + PaddedTo(t_.TxtTime.str(), 7) +
              t_.TxtCodeDescription.str());
    Paragraph("------------  --------  -----  " + std::string(87, '-'));
}

void THistoryWriter::WriteAccountEventLine(const TEventRecord& e) {
    std::string line = e.date == lastDate_ ? std::string(14, ' ') : DayAndDate(e.date) + "  ";
    line += HourMinute(e.time) + "  " + UpToBrace(e.text.view());
    Paragraph(line);
}

void THistoryWriter::WriteEventLine(const TDateRec* date, std::string_view account, const TTimeRec& time,
                                    std::string_view text, std::string_view suffix, std::string_view name) {
    const bool chronological = !IsByAccount(req_.kind);
    std::string line = date ? PaddedTo(DayAndDate(*date), 13) : std::string(13, ' ');
    if (!account.empty())
        line += " " + PaddedTo(std::string(account), 10);
    else
        line += std::string(chronological ? 11 : 1, ' ');
    line += HourMinute(time) + "  " + UpToBrace(text) + std::string(suffix);
    if (!name.empty())
        line += " (" + std::string(name) + ")";
    Paragraph(line);
}

bool THistoryWriter::WriteActionLog(std::string_view period, int32_t eventNumber, const TEventRecord& e) {
    const bool chronological = !IsByAccount(req_.kind);
    bool wrote = false;
    std::vector<TActionRecord> actions;
    // Every action, however many (the counters are wide); one that cannot be read is left out, as a
    // report prints what the months hold as far as they can be read.
    (void)reader_.ReadActions(period, eventNumber, &actions);
    for (size_t i = 1; i < actions.size(); ++i) {
        const TActionRecord& a = actions[i];
        WriteEventLine(nullptr, {}, a.time, a.text.view(),
                       " \\ " + a.comment.str() + " (" + std::to_string(a.operatorNumber) + ")", {});
        ++lines_;
        wrote = true;
    }
    if (e.commentRecord >= 0) {
        TCommentBlock comment;
        (void)reader_.ReadComment(period, e.commentRecord, &comment); // cleared when it cannot be read
        Paragraph("");
        ++lines_;
        Paragraph(std::string(chronological ? 40 : 30, ' ') + t_.TxtComment.str());
        for (const auto& line : comment.lines) {
            if (line.view().empty())
                continue;
            Paragraph(std::string(chronological ? 46 : 34, ' ') + line.str());
            ++lines_;
        }
        wrote = true;
    }
    if (wrote) {
        Separator();
        ++lines_;
    }
    return wrote;
}

void THistoryWriter::PrintAccountEvent(std::string_view period, int32_t eventNumber, const TEventRecord& e) {
    const bool hasMark = e.followUpMark != 255 || e.commentRecord >= 0;
    if (detailed_ && !lastHadLog_ && lines_ > 0 && hasMark) {
        Separator();
        ++lines_;
    }
    WriteAccountEventLine(e);
    if (detailed_)
        lastHadLog_ = WriteActionLog(period, eventNumber, e);
    ++lines_;
    lastDate_ = e.date;
    ++eventsPrinted_;
}

// The account's events of the range in walk order: the months from the first one, each month's
// events in record order, up to the month whose last event read is dated on or after the end date.
// False when the report was cancelled.
bool THistoryWriter::CollectAccountEvents(const TClientRecord& client) {
    scan_.clear();
    kept_.clear();
    const std::string account = client.Account.str();
    TDateRec lastRead;
    bool read = false;
    for (const std::string& period : months_) {
        if (PeriodNumber(period) > endMonth_)
            break; // a later month holds no event of the range
        // An index that cannot be read lists the events read before the fault.
        const std::vector<int32_t>* events = nullptr;
        (void)reader_.AccountEvents(period, account, &events);
        for (int32_t n : *events) {
            if (!ctx_.Yield())
                return false;
            TEventRecord event;
            if (!reader_.ReadEvent(period, n, &event).ok())
                continue; // skipped; the test never sees the event before it again
            ++eventsRead_;
            lastRead = event.date;
            read = true;
            // Past the bound the passes read the event again rather than hold them all.
            if (kept_.size() == scan_.size() && kept_.size() < kKeptEvents)
                kept_.push_back(event);
            scan_.push_back({&period, n});
        }
        if (read && CompareDates(lastRead, req_.endDate) >= 0)
            break;
    }
    return true;
}

// One pass over the account's events (one partition in kinds 3 and 4; pass -1 otherwise). False when
// the report was cancelled.
bool THistoryWriter::ScanAccount(int partitionPass) {
    lines_ = kFullPage;
    pages_ = 0;
    lastHadLog_ = false;
    ClearDate(lastDate_);
    TEventRecord again;
    for (size_t i = 0; i < scan_.size(); ++i) {
        const TAccountEvent& item = scan_[i];
        if (!ctx_.Yield())
            return false;
        const bool kept = i < kept_.size();
        if (!kept && !reader_.ReadEvent(*item.period, item.number, &again).ok())
            continue;
        const TEventRecord& e = kept ? kept_[i] : again;
        if (!PassesEventTest(filters_, e, partitionPass))
            continue;
        if (StartPageIfFull())
            WriteAccountHeader();
        PrintAccountEvent(*item.period, item.number, e);
    }
    return !ctx_.Cancelled();
}

void THistoryWriter::ReportAccountEvents(const TClientRecord& client) {
    TInstallerRecord installer;
    auto it = installers_.find(client.ClientInstaller);
    if (it == installers_.end()) {
        installer.InstallerNumber = client.ClientInstaller;
        ReadInstaller(installer);
        it = installers_.emplace(client.ClientInstaller, installer.InstallerName.str()).first;
    }
    account_.installer = it->second;
    account_.title = title_.empty() ? (detailed_ ? t_.TxtDetailedEvents.str() : t_.TxtSummaryEvents.str()) : title_;
    account_.name = client.ClientName.str();
    account_.accounting = client.AccountingNumber.str();
    ++accounts_;

    // Read once, the events serve every partition pass.
    if (!CollectAccountEvents(client))
        return;
    if (!IsByPartition(req_.kind)) {
        if (ScanAccount(-1) && pages_ > 0 && lines_ > 0)
            PageMark();
        return;
    }
    for (int p = 0; p <= kLastPartition; ++p) {
        if (!ScanAccount(p))
            return;
        if (p < kLastPartition && pages_ > 0)
            PageMark();
    }
    if (pages_ > 0 && lines_ > 0)
        PageMark();
}

void THistoryWriter::ReportByAccount() {
    const std::string& start = req_.startAccount;
    const std::string& end = req_.endAccount;
    std::vector<std::string> cover;
    if (start != end) {
        std::string first = title_;
        if (first.empty() && req_.kind == THistoryKind::DetailedByAccount)
            first = t_.TxtEventsOfAccountsDetailed.str();
        if (first.empty() && req_.kind == THistoryKind::SummaryByAccount)
            first = t_.TxtEventsOfAccountsSummary.str();
        cover = {first, "(" + t_.TxtFrom2.str() + " " + start + " " + t_.TxtTo.str() + " " + end + ")",
                 " (" + t_.TxtFrom.str() + " " + ShortDate(req_.beginDate) + " " + FormatHHMM(req_.beginTime) + ")",
                 "(" + t_.TxtTill.str() + " " + ShortDate(req_.endDate) + " " + FormatHHMM(req_.endTime) + ")"};
    }
    bool coverPending = !cover.empty() && !cover.front().empty();

    auto take = [&](const TClientRecord& client, int32_t recno) {
        if (coverPending && GetAccountActivity(recno, firstMonth_) != 0) {
            WriteCover(cover);
            coverPending = false;
        }
        ReportAccountEvents(client);
    };

    // Progress in places of the list walked: the walk may end anywhere in it.
    std::string lastKey;
    int32_t last = kListNoPosition;
    if (!SortedListReadLast(req_.groupFile.empty() ? kClientListFile : req_.groupFile, &lastKey, &last))
        last = kListNoPosition;
    const int64_t places = last + 1;
    auto progress = [&](int32_t position) { ctx_.Progress(std::min<int64_t>(position + 1, places), places); };

    if (req_.groupFile.empty()) {
        TClientRecord client;
        std::string from = start;
        DecrementHexNumber(from);
        client.Account = from;
        int32_t position = kListNoPosition;
        TWalkBatches batches(kAccountsABatch);
        bool aheadDue = true; // the batch's accounts are read ahead from where the walk stands
        for (;; aheadDue = batches.Step() || aheadDue) {
            progress(position);
            if (!ctx_.Yield())
                return;
            const int32_t before = position;
            int32_t recno = -1;
            // A reader: the list is not repaired on the way.
            const bool shown = ReadNextClient(client, position, recno, session_, false /*repair*/);
            if (!shown && position == before)
                break; // the end of the list
            if (std::exchange(aheadDue, false))
                ReadListedClientsAhead(kClientListFile, position, kAccountsABatch);
            if (CompareLengthFirst(client.Account.view(), end) == 3)
                break;
            // An account hidden from the operator is passed over; the walk goes on behind it.
            if (shown)
                take(client, recno);
        }
        return;
    }

    std::set<std::string> seen;
    int32_t position = kListNoPosition;
    TWalkBatches batches(kAccountsABatch);
    bool aheadDue = true;
    for (;; aheadDue = batches.Step() || aheadDue) {
        progress(position);
        if (!ctx_.Yield())
            return;
        if (std::exchange(aheadDue, false))
            ReadListedClientsAhead(req_.groupFile, position, kAccountsABatch);
        std::string account;
        SortedListReadNext(req_.groupFile, &position, &account);
        if (account.empty() || CompareLengthFirst(account, end) == 3)
            break;
        if (CompareLengthFirst(account, start) == 1)
            continue;
        TClientRecord client;
        int32_t recno = -1;
        LoadClient(account, recno, client, session_);
        if (recno < 0 || client.LoadedFlag == 0 || IsClientInactive(recno) != 0)
            continue;
        if (!req_.excludeGroup.empty() && IsClientInGroup(client.GroupSlots, req_.excludeGroup))
            continue;
        take(client, recno);
    }
}

bool THistoryWriter::MeetAccounts(TEventBlock& block, bool ahead) {
    if (known_.empty())
        knownMost_ = std::max(kKnownAccounts, static_cast<size_t>(std::max(0, CountClients())) + kKnownAccounts / 16);
    // Room for the whole block first: what it meets stays known while the block is written.
    if (known_.size() + block.events.size() > knownMost_) {
        if (ahead)
            return false;
        ForgetLeastMet();
    }
    block.accounts.assign(block.events.size(), nullptr);
    block.fresh.clear();
    block.freshInfos.clear();
    for (size_t i = 0; i < block.events.size(); ++i) {
        const TEventRecord& e = block.events[i];
        const std::string_view account = e.account.view();
        if ((!fromFirst_ && CompareLengthFirst(account, req_.startAccount) == 1) ||
            CompareLengthFirst(account, req_.endAccount) == 3)
            continue;
        if (groupAccounts_ && !groupAccounts_->contains(account))
            continue;
        if (!PassesEventTest(filters_, e, -1))
            continue;
        const TAccountKey key(account);
        ++meetings_;
        TAccountInfo* known = known_.Find(key);
        if (!known) {
            known = known_.Put(key, TAccountInfo());
            block.fresh.emplace_back(account);
            block.freshInfos.push_back(known);
        }
        known->met = meetings_;
        block.accounts[i] = known;
    }
    for (TAccountInfo* info : block.freshInfos)
        info->met = meetings_;
    block.met = true;
    return true;
}

void THistoryWriter::LoadFreshAccounts(TEventBlock& block) {
    if (block.fresh.empty())
        return;
    const std::vector<TLoadedClientHead> loaded =
        block.headsRead ? block.heads.Load(session_) : LoadClientHeads(block.fresh, session_);
    for (size_t k = 0; k < block.fresh.size(); ++k) {
        const TClientHead& client = loaded[k].head;
        TAccountInfo& info = *block.freshInfos[k];
        // An account hidden from the operator gives no event; one that does not exist (the station's
        // own events, unknown accounts) is shown to a session that sees every account.
        const bool visible =
            loaded[k].recno >= 0 ? client.LoadedFlag != 0 : ClientVisibleToOperator(session_, TGroupSlots());
        const bool excluded = !req_.excludeGroup.empty() && IsClientInGroup(client.GroupSlots, req_.excludeGroup);
        info.shown = visible && !excluded;
        info.name = client.ClientName.str();
    }
}

void THistoryWriter::ForgetLeastMet() {
    std::vector<uint64_t> met;
    met.reserve(known_.size());
    known_.ForEach([&](const TAccountInfo& info) { met.push_back(info.met); });
    const auto cut = met.begin() + static_cast<std::ptrdiff_t>(met.size() / 4);
    std::nth_element(met.begin(), cut, met.end());
    known_.ForgetMetUpTo(*cut);
}

void THistoryWriter::ReportChronological() {
    std::string period;
    const int32_t first = FindEventByDate(req_.beginDate, period);
    if (first < 0)
        return;
    TEventRecord firstEvent;
    TDateRec firstDate;
    if (reader_.ReadEvent(period, first, &firstEvent).ok())
        firstDate = firstEvent.date;
    rangeFrom_ = "(" + t_.TxtFrom.str() + " " + ShortDate(firstDate) + " " + FormatHHMM(req_.beginTime);
    rangeTill_ = t_.TxtTill.str() + " " + ShortDate(req_.endDate) + " " + FormatHHMM(req_.endTime) + ")";
    lines_ = kFullPage;
    pages_ = 0;

    if (!req_.groupFile.empty()) {
        std::vector<std::string> keys;
        // A list that cannot be read holds no account.
        (void)ReadSortedList(req_.groupFile, &keys);
        groupAccounts_.emplace(keys.begin(), keys.end());
    }
    fromFirst_ = req_.startAccount == "0";

    // Progress in events of the months in range read, from the first one on.
    int64_t total = 0, done = 0;
    bool counting = false;
    for (const std::string& month : periods_) {
        counting = counting || month == period;
        if (!counting)
            continue;
        if (PeriodNumber(month) > endMonth_)
            break;
        int64_t count = 0;
        (void)reader_.EventCount(month, &count);
        total += month == period ? std::max<int64_t>(0, count - first) : count;
    }
    ctx_.Progress(0, total);

    // The months walked: from the first one on, up to the last of the range (a later month holds
    // no event of it). A month's count is read when the walk comes near it; a month that cannot be
    // opened holds no event for the report.
    std::vector<const std::string*> walked;
    bool started = false;
    for (const std::string& month : periods_) {
        started = started || month == period;
        if (!started)
            continue;
        if (PeriodNumber(month) > endMonth_)
            break;
        walked.push_back(&month);
    }
    std::vector<int64_t> counts(walked.size(), -1);
    auto countOf = [&](size_t m) {
        if (counts[m] < 0) {
            counts[m] = 0;
            (void)reader_.EventCount(*walked[m], &counts[m]);
        }
        return counts[m];
    };
    // The block after the one at `from`: the next of its month unless `monthEnds`, else the first
    // of a later month that holds events.
    auto following = [&](TBlockAt from, bool monthEnds) -> std::optional<TBlockAt> {
        if (!monthEnds && from.at + kEventBlock < countOf(from.month))
            return TBlockAt{from.month, from.at + kEventBlock};
        for (size_t m = from.month + 1; m < walked.size(); ++m)
            if (countOf(m) > 0)
                return TBlockAt{m, 0};
        return std::nullopt;
    };
    auto readBlock = [&](TBlockAt at, TEventBlock& block) {
        block.at = at;
        block.read =
            reader_.ReadEvents(*walked[at.month], at.at, kEventBlock, &block.events).ok() && !block.events.empty();
        block.met = false;
        block.headsRead = false;
    };

    std::optional<TBlockAt> at;
    if (!walked.empty())
        at = first < countOf(0) ? std::optional<TBlockAt>(TBlockAt{0, first}) : following(TBlockAt{0, first}, true);
    TWalkBatches batches(kBlocksABatch);
    TEventBlock blocks[2];
    TEventBlock* block = &blocks[0];
    TEventBlock* next = &blocks[1];
    bool nextRead = false; // *next is the block at `at`, read while the one before was written
    // Declared last: joined, its reads over, before the blocks and the batch whose files it reads go.
    TAheadThread ahead;
    while (at) {
        if (!ctx_.Yield())
            return;
        if (nextRead)
            std::swap(block, next);
        else
            readBlock(*at, *block);
        nextRead = false;
        if (!block->read) { // the rest of its month is passed over
            at = following(*at, true);
            continue;
        }
        const std::string& month = *walked[at->month];
        done += static_cast<int64_t>(block->events.size());
        ctx_.Progress(std::min(done, total), total);
        if (!block->met)
            MeetAccounts(*block, false);
        // The next block read now, and the heads of its new accounts read beside this one's loading
        // and writing, through this block's file batch.
        const std::optional<TBlockAt> after = following(*at, false);
        bool reading = false;
        if (after) {
            readBlock(*after, *next);
            nextRead = true;
            if (next->read && MeetAccounts(*next, true) && next->heads.Prepare(next->fresh)) {
                ahead.Start([heads = &next->heads] { heads->Read(); });
                reading = true;
            }
        }
        LoadFreshAccounts(*block);
        for (size_t i = 0; i < block->events.size(); ++i) {
            const TEventRecord& e = block->events[i];
            ++eventsRead_;
            const TAccountInfo* met = block->accounts[i];
            if (!met || !met->shown)
                continue;
            const std::string account = e.account.str();
            if (!ctx_.Yield())
                return;
            if (StartPageIfFull())
                WriteChronologicalHeader();
            const auto number = static_cast<int32_t>(at->at + static_cast<int64_t>(i));
            if (detailed_) {
                const bool hasMark = e.followUpMark != 255 || e.commentRecord >= 0;
                if (!lastHadLog_ && lines_ > 0 && hasMark) {
                    Separator();
                    ++lines_;
                }
            }
            WriteEventLine(&e.date, account, e.time, e.text.view(), {}, met->name);
            if (detailed_)
                lastHadLog_ = WriteActionLog(month, number, e);
            ++lines_;
            ++eventsPrinted_;
        }
        if (reading) {
            ahead.Wait();
            next->headsRead = next->heads.Settled();
        }
        batches.Step();
        at = after;
    }
    if (pages_ > 0 && lines_ > 0)
        PageMark();
}

Status THistoryWriter::Run(const std::string& path, THistoryStats* stats) {
    firstMonth_ = MakePeriodName(req_.beginDate);
    endMonth_ = PeriodNumber(MakePeriodName(req_.endDate));
    title_ = DefaultReportTitle(req_.title, req_.codeText, req_.types, req_.kind, t_);
    filters_.kind = req_.kind;
    filters_.window = TTimeWindow{req_.beginDate, req_.endDate, req_.beginTime, req_.endTime, req_.daily};
    filters_.code = ParseCodeFilter(req_.codeText);
    filters_.types = ParseEventTypes(req_.types);
    filters_.partitions = ParsePartitions(req_.partitions, req_.kind);
    filters_.emergencyOnly = req_.emergencyOnly;
    detailed_ = IsDetailed(req_.kind);
    pageLength_ = detailed_ ? kDetailedPage : kSummaryPage;
    ReadLocalDate(today_);
    if (!ReadSortedList(kPeriodIndexFile, &periods_))
        periods_.clear();

    const int r = WriteReportFileAt(
        path, ctx_.cancelFlag(),
        [this](TReportFile& f) {
            f_ = &f;
            months_ = MonthsFromFirst();
            if (IsByAccount(req_.kind))
                ReportByAccount();
            else
                ReportChronological();
            f_ = nullptr;
        },
        dropCancelled_);
    if (stats) {
        stats->eventsRead = eventsRead_;
        stats->eventsPrinted = eventsPrinted_;
        stats->accounts = accounts_;
        stats->pages = pagesTotal_;
        stats->bytesRead = reader_.bytesRead();
        stats->cancelled = ctx_.Cancelled();
    }
    if (r == kReportDropped)
        return Status::OK();
    if (r != 0)
        return platform::FileStatus(r, path, "report write");
    return Status::OK();
}

} // namespace

Status PrintEventHistory(const THistoryRequest& request, const THistoryEnvironment& env, ReportContext& context,
                         std::string* path, THistoryStats* stats) {
    THistoryRequest req = request;
    req.startAccount = TAccountNumber(req.startAccount).str();
    req.endAccount = TAccountNumber(req.endAccount).str();
    *path = env.outputPath.empty() ? platform::DataPath(ReportFileName(*env.session)) : env.outputPath;
    THistoryWriter writer(req, env, context);
    return writer.Run(*path, stats);
}

} // namespace korv
