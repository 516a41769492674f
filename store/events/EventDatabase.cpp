#include "store/events/EventDatabase.h"

#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/FileError.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventAppends.h"
#include "store/text/LangueTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace korv {

namespace fs = std::filesystem;
using platform::Access;
using platform::Share;

namespace {

// A period that keeps failing to open after being created is reported rather than tried forever.
constexpr int kPeriodCreateAttempts = 10;

void Notice(std::string_view text) {
    platform::CurrentServices().notices->Notice(text);
}

std::string LangueText(TLangueField field) {
    return std::string(GetLangueText(*CurrentLangue(), field));
}

// The four files of a new period; EVENT.MDC last, since its presence is what writers test.
constexpr std::string_view kPeriodFiles[] = {kEventIndexFile, kActionFile, kActionIndexFile, kEventFile};

// Copies a period folder whose EVENT.MDC is gone into a dated subfolder before it is made usable
// again; returns the message that tells where the copy went.
std::string SavePeriodAside(const std::string& period, const std::string& folderPath) {
    platform::LocalDateTime now = platform::Now();
    char stampText[16];
    std::snprintf(stampText, sizeof stampText, "%02d%02d%02d%02d", now.day, now.hour, now.minute, now.second);
    const std::string stamp = stampText;
    std::string sub = folderPath + "/" + stamp;
    std::error_code ec;
    (void)platform::MakeFolder(sub);
    for (const auto& entry : fs::directory_iterator(folderPath, ec)) {
        std::error_code fileEc;
        // Only the month's own files: a link is not followed out of the data folder.
        if (entry.symlink_status(fileEc).type() != fs::file_type::regular)
            continue;
        fs::copy_file(entry.path(), fs::path(sub) / entry.path().filename(), fs::copy_options::overwrite_existing,
                      fileEc);
        if (fileEc)
            Notice(LangueText(TLangueField::TxtCannotCopyFile) + entry.path().filename().string());
    }
    return "copy Event directory to:" + PeriodFolderName(period) + "\\" + stamp +
           ". Event folder will be recreated.  Please report to VELT.";
}

// Makes the period folder with its files appear whole: built under a temporary name, then renamed
// into place. OK also when another process made the folder first.
Status MakePeriodFolder(const std::string& period, const std::string& folderPath) {
    std::string tmp;
    std::error_code ec;
    for (int i = 0;; ++i) {
        tmp = platform::DataPath(PeriodFolderName(period) + "." + std::to_string(::getpid()) + "-" + std::to_string(i) +
                                 ".NEW");
        const int r = platform::MakeFolder(tmp);
        if (r == 0)
            break;
        if (r != platform::kResultFileExists || i > 100)
            return platform::FileStatus(r, tmp, "making the folder");
    }
    for (std::string_view file : kPeriodFiles) {
        int r = CreateEmptyEventFile(tmp + "/" + std::string(file));
        if (r != 0) {
            fs::remove_all(tmp, ec);
            return platform::FileStatus(r, tmp + "/" + std::string(file), "create");
        }
    }
    int err = 0;
    Status s = platform::PlaceFolder(tmp, folderPath, &err);
    if (!s.ok()) {
        std::error_code ignore;
        fs::remove_all(tmp, ignore);
        // Another process made the folder meanwhile: the caller opens again.
        if (err != 0 && fs::is_directory(folderPath, ignore))
            return Status::OK();
    }
    return s;
}

// Under the period key: opens again and creates only what is missing.
Status CreatePeriodUnderKey(const std::string& period) {
    TRecordFile f;
    int r = TryOpenRecordFileWrite(f, PeriodFileName(period, kEventFile), kEventRecordSize, true);
    CloseRecordFile(f);
    // "File missing" is told from "folder missing" after the open failed, so a folder that another
    // program of this computer renamed into place in between reads as damaged: look once more.
    if (r == platform::kResultFileNotFound) {
        r = TryOpenRecordFileWrite(f, PeriodFileName(period, kEventFile), kEventRecordSize, true);
        CloseRecordFile(f);
    }
    if (r == 0)
        return Status::OK(); // another station made it while we waited for the key
    if (r != platform::kResultFileNotFound && r != platform::kResultPathNotFound)
        return platform::FileStatus(r, platform::DataPath(PeriodFileName(period, kEventFile)), "update open");

    std::string folderPath = platform::DataPath(PeriodFolderName(period));
    Status s;
    // Decided by the open itself: a folder that a program of this computer (whose key does not
    // exclude us) makes meanwhile appears whole, so only a folder without EVENT.MDC is damaged.
    if (r == platform::kResultFileNotFound) {
        const std::string saved = SavePeriodAside(period, folderPath);
        // The month starts again empty: each file is emptied under its update open, so that no
        // action or index entry of the old month shows on the new events. EVENT.MDC comes last.
        for (std::string_view file : kPeriodFiles) {
            const std::string name = PeriodFileName(period, file);
            TRecordFile emptied;
            int c = OpenEventFileWrite(emptied, name, 1, true /*create*/, nullptr);
            if (c == 0 && !emptied.Truncate())
                c = emptied.ioResult();
            if (const int closed = CloseRecordFile(emptied); c == 0)
                c = closed;
            if (c != 0 && s.ok())
                s = platform::FileStatus(c, platform::DataPath(name), "emptying");
        }
        Notice(saved);
        AppendPeriodLog(period, saved, kEventLogName);
    } else {
        s = MakePeriodFolder(period, folderPath);
    }
    if (!s.ok())
        return s;
    Status li = SortedListInsert(kPeriodIndexFile, period);
    if (!li.ok())
        Notice(li.ToString());
    return Status::OK();
}

Status CreatePeriod(const std::string& period) {
    // Making a month folder is the station's own work, whoever is logged in.
    if (!AcquireLockWaiting(kGeneralLockFile, period, TLockOwner::Station()))
        return Status::Busy("the key of period " + period + " could not be taken");
    Status s = CreatePeriodUnderKey(period);
    ReleaseLock(kGeneralLockFile, period);
    return s;
}

Status EventFileError(const TRecordFile& f, std::string_view name, int result) {
    std::string path = f.path().empty() ? platform::DataPath(name) : f.path();
    return platform::FileStatus(result, path, "access");
}

} // namespace

// --- Periods ---

// --- Storing and reading events ---

Status AddEvent(TEventRecord& event, int32_t& eventNumber, std::string_view account, const TBeforeEventWrite& before) {
    event.account = account;
    eventNumber = -1;
    TCommentBlock empty;
    return WriteEvent(event, empty, account, eventNumber, before);
}

Status WriteEvent(TEventRecord& event, const TCommentBlock& comment, std::string_view /*account*/, int32_t& eventNumber,
                  const TBeforeEventWrite& before) {
    const std::string period = MakePeriodName(event.date);
    if (!IsPeriodName(period))
        return Status::InvalidArgument("the event's date names no period");
    const std::string mdcName = PeriodFileName(period, kEventFile);
    const std::string mdxName = PeriodFileName(period, kEventIndexFile);

    // Event writers wait while another station reindexes, as the account-index readers do.
    WaitForReindex();
    TRecordFile mdc;
    for (int attempt = 0;; ++attempt) {
        // The period key is waited for only while the month is being made (its event file is
        // missing): a month that exists is written at once, whoever holds its key.
        int r = TryOpenRecordFileWrite(mdc, mdcName, kEventRecordSize, true /*retry*/);
        if (r == 0)
            break;
        // Only a missing period is created; any other error is reported as it is.
        if (r != platform::kResultFileNotFound && r != platform::kResultPathNotFound)
            return EventFileError(mdc, mdcName, r);
        if (attempt >= kPeriodCreateAttempts)
            return EventFileError(mdc, mdcName, r);
        // Takes the key, waiting while another station creates the month.
        Status s = CreatePeriod(period);
        if (!s.ok())
            return s;
    }

    // Within a batch that gathers its appends, the month's kept events come after the file's.
    TEventAppends* const gathering = TEventAppends::Current();
    TEventAppends::Month* kept = nullptr;
    if (gathering && eventNumber < 0 && comment.IsEmpty() && TFileBatch::Active())
        kept = &gathering->MonthFor(period, mdc.RecordCount());
    const int64_t count = kept ? kept->first + kept->kept() : mdc.RecordCount();
    // A month folder put in place by a writer that stopped before listing it is listed by the
    // month's next writer: the first event of a month makes sure PERIOD.INX has it.
    if (count == 0 && eventNumber < 0) {
        if (Status li = SortedListInsert(kPeriodIndexFile, period); !li.ok())
            Notice(li.ToString());
    }
    TRecordFile mdx;
    const bool appending = eventNumber < 0;
    if (appending) {
        if (count >= std::numeric_limits<int32_t>::max()) {
            CloseRecordFile(mdc);
            return Status::Refused(mdc.path() + ": the period is full");
        }
        if (event.account.empty())
            event.account = "0";
        // A lost index is made again rather than refusing every later alarm of the month.
        int r = OpenEventFileWrite(mdx, mdxName, kEventIndexRecordSize, true /*create*/, nullptr);
        if (r != 0) {
            CloseRecordFile(mdc);
            return EventFileError(mdx, mdxName, r);
        }
        eventNumber = static_cast<int32_t>(count);
        event.eventNumber = eventNumber;
        uint8_t entry[kEventIndexRecordSize];
        event.account.Store(entry);
        if (kept) {
            kept->index.insert(kept->index.end(), entry, entry + kEventIndexRecordSize);
        } else if (!mdx.WriteAt(count, entry)) {
            Status s = EventFileError(mdx, mdxName, mdx.ioResult());
            CloseRecordFile(mdx);
            CloseRecordFile(mdc);
            return s;
        }
    } else if (eventNumber >= count) {
        CloseRecordFile(mdc);
        return Status::InvalidArgument(mdc.path() + ": event " + std::to_string(eventNumber) + " is not stored");
    }

    // The event is written even when its comment block cannot be: the alarm must not be lost.
    Status commentStatus = WriteComment(comment, period, event.commentRecord);
    if (before) {
        // What could not be recorded must not be stored: the event is not written.
        if (Status b = before(event); !b.ok()) {
            if (kept)
                kept->index.resize(kept->index.size() - kEventIndexRecordSize);
            if (mdx.IsOpen())
                CloseRecordFile(mdx);
            CloseRecordFile(mdc);
            return b;
        }
    }
    uint8_t buf[kEventRecordSize];
    codec::EncodeEvent(event, buf);
    if (kept) {
        kept->records.insert(kept->records.end(), buf, buf + kEventRecordSize);
        if (mdx.IsOpen())
            CloseRecordFile(mdx);
        CloseRecordFile(mdc);
        return commentStatus;
    }
    platform::KillPoint("event.before-write");
    Status s;
    if (!mdc.WriteAt(eventNumber, buf))
        s = EventFileError(mdc, mdcName, mdc.ioResult());
    if (mdx.IsOpen())
        CloseRecordFile(mdx);
    CloseRecordFile(mdc);
    return s.ok() ? commentStatus : s;
}

namespace {
thread_local TEventAppends* t_appends = nullptr;
} // namespace

TEventAppends::TEventAppends() : outer_(t_appends) {
    t_appends = this;
}

TEventAppends::~TEventAppends() {
    Write();
}

TEventAppends* TEventAppends::Current() {
    return t_appends;
}

TEventAppends::Month& TEventAppends::MonthFor(const std::string& period, int64_t count) {
    for (Month& m : months_)
        if (m.period == period && m.written < 0)
            return m;
    Month& m = months_.emplace_back();
    m.period = period;
    m.first = count;
    return m;
}

void TEventAppends::Write() {
    // What is appended from now on is written at once.
    if (t_appends == this)
        t_appends = outer_;
    for (Month& m : months_) {
        if (m.written >= 0)
            continue;
        m.written = 0;
        const int64_t n = m.kept();
        if (n == 0)
            continue;
        const std::string mdcName = PeriodFileName(m.period, kEventFile);
        const std::string mdxName = PeriodFileName(m.period, kEventIndexFile);
        // The batch holds both files: these opens are its own.
        TRecordFile mdc, mdx;
        int r = TryOpenRecordFileWrite(mdx, mdxName, kEventIndexRecordSize, true /*retry*/);
        if (r != 0) {
            m.why = EventFileError(mdx, mdxName, r);
        } else if ((r = TryOpenRecordFileWrite(mdc, mdcName, kEventRecordSize, true /*retry*/)) != 0) {
            m.why = EventFileError(mdc, mdcName, r);
        } else if (mdx.WriteAt(m.first, m.index.data(), static_cast<int>(n))) {
            platform::KillPoint("event.before-write");
            if (mdc.WriteAt(m.first, m.records.data(), static_cast<int>(n)))
                m.written = n;
            else
                m.why = EventFileError(mdc, mdcName, mdc.ioResult());
        } else {
            m.why = EventFileError(mdx, mdxName, mdx.ioResult());
        }
        // A refused write may have put a part: one event at a time up to the first that fails.
        if (r == 0 && m.written < n) {
            m.written = 0;
            while (m.written < n) {
                const size_t i = static_cast<size_t>(m.written);
                if (!mdx.WriteAt(m.first + m.written, m.index.data() + i * kEventIndexRecordSize))
                    break;
                if (!mdc.WriteAt(m.first + m.written, m.records.data() + i * kEventRecordSize))
                    break;
                ++m.written;
            }
        }
        if (mdx.IsOpen())
            CloseRecordFile(mdx);
        if (mdc.IsOpen())
            CloseRecordFile(mdc);
    }
}

Status TEventAppends::Written(std::string_view period, int32_t number) const {
    for (const Month& m : months_) {
        if (m.period != period || number < m.first || number >= m.first + m.kept())
            continue;
        if (m.written < 0)
            return Status::Busy("the event is not written yet");
        return number < m.first + m.written ? Status::OK() : m.why;
    }
    return Status::OK();
}

bool ReadEvent(std::string_view period, TEventRecord& event, int32_t eventNumber, Status* why) {
    ClearEvent(event);
    const std::string name = PeriodFileName(period, kEventFile);
    TRecordFile f;
    Status s;
    if (int r = OpenRecordFileRead(f, name, kEventRecordSize); r != 0) {
        s = platform::FileStatus(r, name, "open");
    } else if (eventNumber < 0 || eventNumber >= f.RecordCount()) {
        s = Status::NotFound(name + ": event " + std::to_string(eventNumber) + " is not stored");
    } else {
        uint8_t buf[kEventRecordSize];
        if (f.ReadAt(eventNumber, buf))
            event = codec::DecodeEvent(buf);
        else
            s = platform::FileStatus(f.ioResult(), name, "read");
    }
    CloseRecordFile(f);
    if (why)
        *why = s;
    return s.ok();
}

void ReadEventBlock(std::string_view period, std::array<TEventRecord, 10>& events, int16_t block, int& count) {
    count = 0;
    if (block < 0)
        return;
    TRecordFile f;
    if (OpenRecordFileRead(f, PeriodFileName(period, kEventFile), kEventRecordSize) == 0) {
        int64_t first = int64_t{block} * 10;
        int64_t n = std::min<int64_t>(10, f.RecordCount() - first);
        uint8_t buf[10 * kEventRecordSize];
        if (n > 0 && f.ReadAt(first, buf, static_cast<int>(n))) {
            for (int i = 0; i < n; ++i)
                events[i] = codec::DecodeEvent(buf + i * kEventRecordSize);
            count = static_cast<int>(n);
        }
    }
    CloseRecordFile(f);
}

void ReadComment(TCommentBlock& comment, std::string_view period, int32_t recordNumber) {
    ClearComment(comment);
    if (recordNumber < 0)
        return;
    TRecordFile f;
    if (OpenRecordFileRead(f, PeriodFileName(period, kCommentFile), kCommentBlockSize) == 0 &&
        recordNumber < f.RecordCount()) {
        uint8_t buf[kCommentBlockSize];
        if (f.ReadAt(recordNumber, buf))
            comment = codec::DecodeComment(buf);
    }
    CloseRecordFile(f);
}

Status WriteComment(const TCommentBlock& comment, std::string_view period, int32_t& recordNumber) {
    if (comment.IsEmpty())
        return Status::OK();
    const std::string name = PeriodFileName(period, kCommentFile);
    TRecordFile f;
    bool created = false;
    int r = OpenEventFileWrite(f, name, kCommentBlockSize, true /*create*/, &created);
    if (r != 0)
        return EventFileError(f, name, r);
    // A block of a file just made appends too: another station may have made it and written first.
    int64_t recno = (recordNumber < 0 || created) ? f.RecordCount() : recordNumber;
    if (recno > std::numeric_limits<int32_t>::max()) {
        CloseRecordFile(f);
        return Status::Refused(f.path() + ": the comment file is full");
    }
    uint8_t buf[kCommentBlockSize];
    codec::EncodeComment(comment, buf);
    Status s;
    if (f.WriteAt(recno, buf))
        recordNumber = static_cast<int32_t>(recno);
    else
        s = EventFileError(f, name, f.ioResult());
    CloseRecordFile(f);
    return s;
}

void GetPeriodDateRange(std::string_view period, TDateRec& first, TDateRec& last, int32_t& lastNumber) {
    ClearDate(first);
    ClearDate(last);
    lastNumber = -1;
    TRecordFile f;
    if (OpenRecordFileRead(f, PeriodFileName(period, kEventFile), kEventRecordSize) == 0) {
        int64_t count = f.RecordCount();
        uint8_t a[kEventRecordSize], b[kEventRecordSize];
        if (count > 0 && f.ReadAt(0, a) && f.ReadAt(count - 1, b)) {
            first = codec::GetDateRec(a + codec::kEvtDate);
            last = codec::GetDateRec(b + codec::kEvtDate);
            lastNumber = static_cast<int32_t>(std::min<int64_t>(count - 1, std::numeric_limits<int32_t>::max()));
        }
    }
    CloseRecordFile(f);
}

int32_t FindEventByDate(const TDateRec& date, std::string& period) {
    const std::string target = MakePeriodName(date);
    int32_t position = kListNoPosition;
    int32_t listCount = 0;
    // Not listed: position stays on the last period below, so reading on gives the first one above.
    SortedListFind(kPeriodIndexFile, target, &position, &listCount);
    period = target;
    for (;;) {
        TDateRec first, last;
        int32_t lastNumber;
        GetPeriodDateRange(period, first, last, lastNumber);
        // A period without events has an all-zero last date and counts as earlier.
        if (CompareDates(date, last) > 0) {
            SortedListReadNext(kPeriodIndexFile, &position, &period);
            if (period.empty())
                return -1;
            continue;
        }
        if (CompareDates(date, first) <= 0 || lastNumber == 0)
            return 0;
        int32_t low = 0, high = lastNumber;
        while (low + 1 < high) {
            int32_t probe = low + (high - low + 1) / 2;
            TEventRecord e;
            // An unreadable event ends the search at the best answer so far.
            if (!ReadEvent(period, e, probe))
                break;
            if (CompareDates(date, e.date) <= 0)
                high = probe;
            else
                low = probe;
        }
        return high;
    }
}

Status RebuildPeriodIndex(bool waitIfHeld) {
    TRecordFile held;
    if (const int r = TryOpenOrCreateRecordFileWrite(held, kPeriodIndexFile, kListRecordSize, waitIfHeld); r != 0)
        return platform::FileStatus(r, platform::DataPath(kPeriodIndexFile), "update open");
    std::vector<std::string> periods;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::DataFolder(), ec)) {
        std::error_code dirEc;
        if (!entry.is_directory(dirEc))
            continue;
        std::string name = entry.path().filename().string();
        if (name.size() < 5)
            continue;
        std::string ext = platform::UpperName(name.substr(name.size() - 4));
        std::string stem = name.substr(0, name.size() - 4);
        if (ext != ".EVT" || !IsPeriodName(stem))
            continue;
        periods.push_back(ListKey(stem));
    }
    std::sort(periods.begin(), periods.end(),
              [](const std::string& a, const std::string& b) { return CompareLengthFirst(a, b) == kSortsBefore; });
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
    std::vector<uint8_t> records(periods.size() * kListRecordSize);
    for (size_t i = 0; i < periods.size(); ++i)
        codec::PutListKey(records.data() + i * kListRecordSize, periods[i]);
    const auto count = static_cast<int>(periods.size());
    bool written = count == 0 || held.WriteAt(0, records.data(), count);
    if (written) {
        held.Seek(count);
        written = held.Truncate();
    }
    Status s = written ? Status::OK() : RecordFileStatus(held, "write");
    if (const int r = CloseRecordFile(held); r != 0 && s.ok())
        s = platform::FileStatus(r, platform::DataPath(kPeriodIndexFile), "close");
    return s;
}

bool NextPeriod(std::string& period, int32_t& position) {
    SortedListReadNext(kPeriodIndexFile, &position, &period);
    return !period.empty();
}

// --- Last 100 events ---

namespace {

// The list's places as `f` (opened an event at a time) holds them: each whole event of a file cut
// short kept, the places after it cleared. False when it cannot be read.
bool ReadLastEventImages(TRecordFile& f, uint8_t* places) {
    uint8_t cleared[kEventRecordSize];
    codec::EncodeEvent(TEventRecord(), cleared);
    for (int i = 0; i < kLastEventCount; ++i)
        std::memcpy(places + i * kEventRecordSize, cleared, kEventRecordSize);
    const int whole = static_cast<int>(std::min<int64_t>(f.RecordCount(), kLastEventCount));
    return whole == 0 || f.ReadAt(0, places, whole);
}

} // namespace

Status AddLastEvent(const TEventRecord& event) {
    return AddLastEvents(std::span<const TEventRecord>(&event, 1));
}

Status AddLastEvents(std::span<const TEventRecord> given, bool skipListed) {
    if (given.empty())
        return Status::OK();
    TRecordFile f;
    // Opened an event at a time: a file cut short keeps each whole event it holds.
    int r = OpenEventFileWrite(f, kLastEventsFile, kEventRecordSize, true /*create*/, nullptr);
    if (r != 0)
        return EventFileError(f, kLastEventsFile, r);
    std::vector<uint8_t> buf(kLastEventsSize);
    if (!ReadLastEventImages(f, buf.data())) {
        Status s = EventFileError(f, kLastEventsFile, f.ioResult());
        CloseRecordFile(f);
        return s;
    }
    std::vector<TEventRecord> unlisted;
    std::span<const TEventRecord> events = given;
    if (skipListed) {
        for (const TEventRecord& e : given) {
            uint8_t image[kEventRecordSize];
            codec::EncodeEvent(e, image);
            bool listed = false;
            for (int i = 0; i < kLastEventCount && !listed; ++i)
                listed = std::memcmp(buf.data() + i * kEventRecordSize, image, kEventRecordSize) == 0;
            if (!listed)
                unlisted.push_back(e);
        }
        events = unlisted;
        if (events.empty()) {
            CloseRecordFile(f);
            return Status::OK();
        }
    }
    // The newest first: the events put first one after the other, as many calls would.
    const size_t n = std::min<size_t>(events.size(), kLastEventCount);
    const size_t moved = kLastEventsSize - n * kEventRecordSize;
    std::memmove(buf.data() + n * kEventRecordSize, buf.data(), moved);
    for (size_t i = 0; i < n; ++i)
        codec::EncodeEvent(events[events.size() - 1 - i], buf.data() + i * kEventRecordSize);
    Status s;
    if (!f.WriteAt(0, buf.data(), kLastEventCount))
        s = EventFileError(f, kLastEventsFile, f.ioResult());
    CloseRecordFile(f);
    return s;
}

bool ReadLastEvents(TLastEvents& events) {
    TRecordFile f;
    bool ok = false;
    if (OpenRecordFileRead(f, kLastEventsFile, kEventRecordSize) == 0) {
        std::vector<uint8_t> buf(kLastEventsSize);
        if (ReadLastEventImages(f, buf.data())) {
            for (int i = 0; i < kLastEventCount; ++i)
                events[i] = codec::DecodeEvent(buf.data() + i * kEventRecordSize);
            ok = true;
        }
    }
    CloseRecordFile(f);
    return ok;
}

// --- Renumbering ---

Status RenumberAccountEvents(std::string_view oldAccount, std::string_view newAccount, int32_t oldClientRecord,
                             int32_t newClientRecord, const std::function<void(std::string_view)>& onPeriod) {
    const TAccountNumber oldNumber(oldAccount), newNumber(newAccount);
    Status result;
    std::string period;
    int32_t position = kListNoPosition;
    while (NextPeriod(period, position)) {
        TRecordFile probe;
        bool hasEvents = OpenRecordFileRead(probe, PeriodFileName(period, kEventFile), kEventRecordSize) == 0 &&
                         probe.RecordCount() > 0;
        CloseRecordFile(probe);
        if (!hasEvents)
            continue;
        if (onPeriod)
            onPeriod(period);
        for (Status a :
             {SetAccountActivity(oldClientRecord, period, 0), SetAccountActivity(newClientRecord, period, 1)})
            if (!a.ok() && result.ok())
                result = a;

        std::vector<int32_t> numbers;
        int found = 0;
        FindAccountEvents(period, oldNumber.view(), numbers, found);
        if (numbers.empty())
            continue;

        const std::string mdcName = PeriodFileName(period, kEventFile);
        const std::string mdxName = PeriodFileName(period, kEventIndexFile);
        TRecordFile mdc, mdx;
        int r = TryOpenRecordFileWrite(mdc, mdcName, kEventRecordSize, true);
        if (r != 0) {
            if (result.ok())
                result = EventFileError(mdc, mdcName, r);
            continue;
        }
        r = TryOpenRecordFileWrite(mdx, mdxName, kEventIndexRecordSize, true);
        if (r != 0) {
            if (result.ok())
                result = EventFileError(mdx, mdxName, r);
            CloseRecordFile(mdc);
            continue;
        }
        const int64_t count = mdc.RecordCount();
        for (int32_t n : numbers) {
            uint8_t ev[kEventRecordSize], entry[kEventIndexRecordSize];
            // An index entry past the last event belongs to no event.
            if (n >= count || !mdc.ReadAt(n, ev) || !mdx.ReadAt(n, entry))
                continue;
            TAccountNumber eventAccount = TAccountNumber::FromImage(ev + codec::kEvtAccount);
            TAccountNumber indexAccount = TAccountNumber::FromImage(entry);
            if (eventAccount.view() != indexAccount.view())
                continue; // left as it is
            newNumber.Store(ev + codec::kEvtAccount);
            newNumber.Store(entry);
            if ((!mdc.WriteAt(n, ev) || !mdx.WriteAt(n, entry)) && result.ok())
                result = platform::FileStatus(mdc.ioResult() != 0 ? mdc.ioResult() : mdx.ioResult(), mdc.path(),
                                              "renumbering event " + std::to_string(n));
        }
        CloseRecordFile(mdx);
        CloseRecordFile(mdc);
    }

    TEventRecord event;
    ReadLocalDate(event.date);
    ReadLocalTime(event.time);
    event.account = newNumber;
    event.type = kEventNone;
    event.text = std::string(10, ' ') + LangueText(TLangueField::TxtChangeAccountNumber2) + " " +
                 std::string(oldNumber.view()) + " " + LangueText(TLangueField::TxtToNumber) + " " +
                 std::string(newNumber.view());
    int32_t number = -1;
    TCommentBlock empty;
    Status s = WriteEvent(event, empty, newNumber.view(), number);
    return result.ok() ? s : result;
}

} // namespace korv
