#include "store/intake/GuardTours.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/base/Codec.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace korv {

namespace codec {

void EncodeGuardCheck(int64_t lastCheck, uint8_t* out) {
    PutI64(out, lastCheck);
}

int64_t DecodeGuardCheck(const uint8_t* in) {
    return GetI64(in);
}

void EncodeGuardTour(const TGuardTourRecord& r, uint8_t* out) {
    r.Account.Store(out + kGuardAccount);
    PutU8(out + kGuardDelay, r.Delay);
    for (int i = 0; i < kGuardTourRounds; ++i)
        PutI16(out + kGuardTimes + 2 * i, r.Times[i]);
    for (int i = 0; i < kGuardTourRounds; ++i)
        PutU8(out + kGuardMarks + i, r.Marks[i]);
}

TGuardTourRecord DecodeGuardTour(const uint8_t* in) {
    TGuardTourRecord r;
    r.Account.Load(in + kGuardAccount);
    r.Delay = GetU8(in + kGuardDelay);
    for (int i = 0; i < kGuardTourRounds; ++i)
        r.Times[i] = GetI16(in + kGuardTimes + 2 * i);
    for (int i = 0; i < kGuardTourRounds; ++i)
        r.Marks[i] = GetU8(in + kGuardMarks + i);
    return r;
}

} // namespace codec

namespace {

using Image = std::array<uint8_t, kGuardTourRecordSize>;

bool ReadAt(TRecordFile& f, int64_t number, TGuardTourRecord& r) {
    Image img;
    if (!f.ReadAt(number, img.data()))
        return false;
    r = codec::DecodeGuardTour(img.data());
    return true;
}

bool WriteAt(TRecordFile& f, int64_t number, const TGuardTourRecord& r) {
    Image img;
    codec::EncodeGuardTour(r, img.data());
    return f.WriteAt(number, img.data());
}

// With no check before (or one that cannot be read), the check looks back this many minutes.
constexpr int kGuardCheckSpan = 5;
// The longest look-back: under four weeks, so that a round's mark (a day of the month) names one of
// the days looked at.
constexpr int64_t kGuardLookBackMillis = int64_t{27} * 24 * 3600000;

int64_t MinuteOf(int64_t millis) {
    return millis >= 0 ? millis / 60000 : -((-millis + 59999) / 60000);
}

TDateRec DateOf(const platform::LocalDateTime& t) {
    return TDateRec{static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month), static_cast<uint16_t>(t.day),
                    static_cast<uint16_t>(t.dayOfWeek)};
}

// Rounds are due at real instants: the wall-clock time as the zone reads it on the round's day
// (FirstInstantOfLocal), so windows measured from them hold across the clock's changes. A day's noon is read once; a
// round's instant is read exactly only when it lies near what is looked for.
class RoundDay {
public:
    explicit RoundDay(const TDateRec& date)
        : date_(date), noonMinute_(MinuteOf(platform::FromLocal({date.year, date.month, date.day, 12, 0, 0, 0, 0}))) {}
    const TDateRec& date() const { return date_; }
    int weekday() const { return date_.dayOfWeek % 7; }
    uint8_t day() const { return static_cast<uint8_t>(date_.day); }
    // The minute (since the epoch) of the round at `hhmm`; nullopt when it lies surely outside
    // [from, until] (a zone's offset moves a day's times by at most two hours).
    std::optional<int64_t> RoundMinute(int hhmm, int64_t from, int64_t until) const {
        const int64_t guess = noonMinute_ + hhmm / 100 * 60 + hhmm % 100 - 720;
        if (guess + 120 < from || guess - 120 > until)
            return std::nullopt;
        return MinuteOf(
            platform::FirstInstantOfLocal({date_.year, date_.month, date_.day, hhmm / 100, hhmm % 100, 0, 0, 0}));
    }

private:
    TDateRec date_;
    int64_t noonMinute_;
};

// The last check's instant, in \KORV\GUARDCHK.DAT, replaced by `millis`; the look-back's start.
int64_t TakeCheckSpan(int64_t millis) {
    const int64_t fallback = millis - int64_t{kGuardCheckSpan} * 60000;
    TRecordFile f;
    if (OpenOrCreateRecordFileWrite(f, kGuardCheckFile, kGuardCheckSize) != 0) {
        CloseRecordFile(f);
        return fallback;
    }
    std::array<uint8_t, kGuardCheckSize> image{};
    int64_t since = fallback;
    if (f.RecordCount() >= 1 && f.ReadAt(0, image.data())) {
        const int64_t last = codec::DecodeGuardCheck(image.data());
        // A last check after now (the clock set back): the marks keep a round from being told twice.
        if (last <= millis)
            since = std::max(last, millis - kGuardLookBackMillis);
    }
    codec::EncodeGuardCheck(millis, image.data());
    // A mark that cannot be written only makes the next check look back further.
    (void)f.WriteAt(0, image.data());
    CloseRecordFile(f);
    return since;
}

} // namespace

void ClearGuardTour(TGuardTourRecord& record) {
    record = TGuardTourRecord{};
}

void ReadGuardTour(TGuardTourRecord& record, int32_t& number) {
    ClearGuardTour(record);
    if (number < 0)
        return;
    TRecordFile f;
    if (OpenRecordFileRead(f, kGuardTourFile, kGuardTourRecordSize) != 0 || number >= f.RecordCount() ||
        !ReadAt(f, number, record)) {
        ClearGuardTour(record);
        number = -1;
    }
    CloseRecordFile(f);
}

Status WriteGuardTour(const TGuardTourRecord& record, int32_t& number) {
    if (number < 0)
        number = FreeListTake(kGuardTourFreeList);
    TRecordFile f;
    int rc = OpenRecordFileWrite(f, kGuardTourFile, kGuardTourRecordSize);
    if (rc == 2 || rc == 3) {
        CloseRecordFile(f);
        rc = OpenOrCreateRecordFileWrite(f, kGuardTourFile, kGuardTourRecordSize);
        if (rc == 0 && f.RecordCount() == 0)
            number = 0;
    }
    if (rc != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(rc, platform::DataPath(kGuardTourFile), "update open");
    }
    if (number < 0)
        number = static_cast<int32_t>(f.RecordCount());
    Status s = WriteAt(f, number, record) ? Status::OK() : RecordFileStatus(f, "write");
    const std::string path = f.path();
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, path, "close");
    return s;
}

Status UpdateGuardTour(int32_t number, const std::function<void(TGuardTourRecord&)>& change,
                       TGuardTourRecord* written) {
    if (number < 0)
        return Status::OK();
    TRecordFile f;
    if (int rc = OpenOrCreateRecordFileWrite(f, kGuardTourFile, kGuardTourRecordSize); rc != 0) {
        CloseRecordFile(f);
        return platform::FileStatus(rc, platform::DataPath(kGuardTourFile), "update open");
    }
    TGuardTourRecord r;
    if (number >= f.RecordCount() || !ReadAt(f, number, r))
        ClearGuardTour(r);
    change(r);
    Status s = WriteAt(f, number, r) ? Status::OK() : RecordFileStatus(f, "write");
    const std::string path = f.path();
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, path, "close");
    if (s.ok() && written)
        *written = r;
    return s;
}

Status DeleteGuardTour(int32_t& number) {
    if (number < 0)
        return Status::OK();
    TGuardTourRecord cleared;
    if (Status s = WriteGuardTour(cleared, number); !s.ok())
        return s;
    Status s = FreeListRelease(kGuardTourFreeList, number);
    number = -1;
    return s;
}

Status RenameGuardTourAccount(std::string_view oldAccount, std::string_view newAccount) {
    TRecordFile f;
    if (OpenRecordFileWrite(f, kGuardTourFile, kGuardTourRecordSize) != 0) {
        CloseRecordFile(f);
        return Status::OK();
    }
    Status s;
    const int64_t count = f.RecordCount();
    for (int64_t n = 0; n < count; ++n) {
        TGuardTourRecord r;
        if (!ReadAt(f, n, r)) {
            s = RecordFileStatus(f, "read");
            break;
        }
        if (r.Account.view() != oldAccount)
            continue;
        r.Account = newAccount;
        if (!WriteAt(f, n, r) && s.ok())
            s = RecordFileStatus(f, "write");
    }
    const std::string path = f.path();
    if (int c = CloseRecordFile(f); c != 0 && s.ok())
        s = platform::FileStatus(c, path, "close");
    return s;
}

bool CheckGuardRoundEvent(int32_t number, uint8_t& eventType) {
    eventType = kGuardRoundUnmatched;
    if (number < 0)
        return false;
    // Read and marked under one update open: a tour another station changes meanwhile is not
    // written back as it was read (and a batch's one open of the file serves both). A file that
    // cannot be opened so is read as it is, and its mark written as it can be.
    TRecordFile f;
    TGuardTourRecord tour;
    const int open = OpenRecordFileWrite(f, kGuardTourFile, kGuardTourRecordSize);
    if (open == 0) {
        if (number >= f.RecordCount() || !ReadAt(f, number, tour))
            number = -1;
    } else {
        CloseRecordFile(f);
        if (open != platform::kResultFileNotFound && open != platform::kResultPathNotFound)
            ReadGuardTour(tour, number);
        else
            number = -1;
    }
    // No tour (or none readable): nothing to mark, and no blank record is made for the account.
    if (number < 0) {
        CloseRecordFile(f);
        return false;
    }

    // The clock is read once; a round matches a check-in from 5 minutes before it to 4 after, in
    // real minutes, whatever the clock did between.
    const int64_t millis = platform::CurrentServices().clock->NowMillis();
    const int64_t now = MinuteOf(millis);
    const TDateRec today = DateOf(platform::ToLocal(millis));
    TDateRec yesterday = today, tomorrow = today;
    StepDateBack(yesterday, 1);
    StepDateForward(tomorrow, 1);
    // A round is marked with the day of the month it is due on, whichever day the check-in came:
    // the five-minute check looks for that day's mark.
    bool matched = false;
    for (const TDateRec& date : {yesterday, today, tomorrow}) {
        const RoundDay day(date);
        for (int round = 1; round <= kGuardRoundsPerDay && !matched; ++round) {
            const int t = tour.Time(day.weekday(), round);
            if (t < 0 || tour.Mark(day.weekday(), round) == day.day())
                continue;
            const std::optional<int64_t> at = day.RoundMinute(t, now - 4, now + 5);
            if (at && *at - 5 <= now && now <= *at + 4) {
                tour.Mark(day.weekday(), round) = day.day();
                matched = true;
            }
        }
        if (matched)
            break;
    }
    if (matched)
        eventType = kGuardRoundOnTime;
    // The check-in is stored as an event either way; a mark that cannot be written only lets the
    // five-minute check report the round as missing as well.
    if (f.IsOpen()) {
        (void)WriteAt(f, number, tour);
        CloseRecordFile(f);
    } else {
        (void)WriteGuardTour(tour, number);
    }
    return matched;
}

int MarkDueGuardRounds(std::string& lines, TDateRec& today, TTimeRec& nowTime) {
    TRecordFile f;
    if (OpenRecordFileWrite(f, kGuardTourFile, kGuardTourRecordSize) != 0) {
        CloseRecordFile(f);
        return 0;
    }
    // The clock is read once. The check looks back to the last check, on this station or another
    // (GUARDCHK.DAT, read and written while GUARDIAN.DAT is held), in real time: a round due while no
    // check ran is told once, and the clock's changes move no window.
    const int64_t millis = platform::CurrentServices().clock->NowMillis();
    const platform::LocalDateTime local = platform::ToLocal(millis);
    today = DateOf(local);
    nowTime = TTimeRec{static_cast<uint16_t>(local.hour), static_cast<uint16_t>(local.minute),
                       static_cast<uint16_t>(local.second), static_cast<uint16_t>(local.millisecond)};
    const int64_t since = TakeCheckSpan(millis);
    const int64_t from = MinuteOf(since), until = MinuteOf(millis);
    // A round is due when its deadline (its time + 4 minutes) lies in [from, until): its day is at
    // most a day before the look-back's.
    std::vector<RoundDay> days;
    TDateRec date = DateOf(platform::ToLocal(since));
    StepDateBack(date, 1);
    for (; CompareDates(date, today) <= 0; StepDateForward(date, 1))
        days.emplace_back(date);

    // The lines wait until the file is closed: the intake may itself update GUARDIAN.DAT.
    lines.clear();
    int count = 0;
    const int64_t records = f.RecordCount();
    for (int64_t n = 0; n < records; ++n) {
        TGuardTourRecord tour;
        if (!ReadAt(f, n, tour))
            break;
        // Latest day first: a round of a weekday met twice keeps the mark of its latest day (a
        // check-in of this week is not undone by last week's round told now).
        const std::array<uint8_t, kGuardTourRounds> marks = tour.Marks;
        std::array<bool, kGuardTourRounds> latestMet{};
        int due = 0;
        for (auto day = days.rbegin(); day != days.rend(); ++day) {
            for (int round = 1; round <= kGuardRoundsPerDay; ++round) {
                const int t = tour.Time(day->weekday(), round);
                const size_t i = static_cast<size_t>(day->weekday() * kGuardRoundsPerDay + round - 1);
                if (t < 0)
                    continue;
                const std::optional<int64_t> at = day->RoundMinute(t, from - 4, until - 4);
                if (!at || *at + 4 < from || *at + 4 >= until)
                    continue;
                const bool latest = !latestMet[i];
                latestMet[i] = true;
                if (marks[i] == day->day())
                    continue;
                if (latest)
                    tour.Marks[i] = day->day();
                ++due;
            }
        }
        if (due == 0)
            continue;
        // The rounds are reported now either way; a mark that cannot be written only reports them
        // again at the next check.
        (void)WriteAt(f, n, tour);
        for (int i = 0; i < due; ++i)
            lines += tour.Account.str() + " @rr\r";
        count += due;
    }
    CloseRecordFile(f);
    return count;
}

} // namespace korv
