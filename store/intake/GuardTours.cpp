#include "store/intake/GuardTours.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/base/Codec.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"

#include <string>

namespace korv {

namespace codec {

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

constexpr int kMinutesPerDay = 1440;
// The five-minute check looks back over this many minutes.
constexpr int kGuardCheckSpan = 5;

int NowHHMM() {
    TTimeRec now;
    ReadLocalTime(now);
    return now.hour * 100 + now.minute;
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

    TDateRec today;
    ReadLocalDate(today);
    const int now = NowHHMM();
    TDateRec yesterday = today, tomorrow = today;
    StepDateBack(yesterday, 1);
    StepDateForward(tomorrow, 1);
    struct Pass {
        const TDateRec& date;
        int now;
    };
    // A round is marked with the day of the month it is due on, whichever day the check-in came:
    // the five-minute check looks for that day's mark.
    const Pass passes[3] = {{yesterday, now + 2400}, {today, now}, {tomorrow, SubtractHHMM(now, 2400, 0)}};
    bool matched = false;
    for (const Pass& p : passes) {
        const int weekday = p.date.dayOfWeek % 7;
        const auto day = static_cast<uint8_t>(p.date.day);
        for (int round = 1; round <= kGuardRoundsPerDay && !matched; ++round) {
            const int t = tour.Time(weekday, round);
            if (t < 0 || tour.Mark(weekday, round) == day)
                continue;
            if (SubtractHHMM(t, 5, 0) <= p.now && p.now <= AddHHMM(t, 4, 0)) {
                tour.Mark(weekday, round) = day;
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
    // The clock is read once. The check looks back five minutes of the clock's own running, so a
    // clock put forward an hour still sees the deadlines of the hour it skipped, and one put back sees
    // nothing twice (its marks keep a round from being reported again all the same).
    const int64_t millis = platform::CurrentServices().clock->NowMillis();
    const platform::LocalDateTime local = platform::ToLocal(millis);
    const platform::LocalDateTime before = platform::ToLocal(millis - kGuardCheckSpan * 60000);
    today = TDateRec{static_cast<uint16_t>(local.year), static_cast<uint16_t>(local.month),
                     static_cast<uint16_t>(local.day), static_cast<uint16_t>(local.dayOfWeek)};
    nowTime = TTimeRec{static_cast<uint16_t>(local.hour), static_cast<uint16_t>(local.minute),
                       static_cast<uint16_t>(local.second), static_cast<uint16_t>(local.millisecond)};
    // Minutes from today's midnight.
    const int until = local.hour * 60 + local.minute;
    const bool sameDay = before.year == local.year && before.month == local.month && before.day == local.day;
    const int from = before.hour * 60 + before.minute - (sameDay ? 0 : kMinutesPerDay);
    TDateRec yesterday = today;
    StepDateBack(yesterday, 1);
    struct Pass {
        int weekday;
        uint8_t day;
        int shift; // minutes from the pass's midnight to today's
    };
    const Pass passes[2] = {{today.dayOfWeek % 7, static_cast<uint8_t>(today.day), 0},
                            {yesterday.dayOfWeek % 7, static_cast<uint8_t>(yesterday.day), kMinutesPerDay}};

    // The lines wait until the file is closed: the intake may itself update GUARDIAN.DAT.
    lines.clear();
    int count = 0;
    const int64_t records = f.RecordCount();
    for (int64_t n = 0; n < records; ++n) {
        TGuardTourRecord tour;
        if (!ReadAt(f, n, tour))
            break;
        bool due = false;
        for (const Pass& p : passes) {
            for (int round = kGuardRoundsPerDay; round >= 1 && !due; --round) {
                const int t = tour.Time(p.weekday, round);
                if (t < 0 || tour.Mark(p.weekday, round) == p.day)
                    continue;
                const int deadline = AddHHMM(t, 4, 0);
                const int at = deadline / 100 * 60 + deadline % 100 - p.shift;
                if (from <= at && at < until) {
                    tour.Mark(p.weekday, round) = p.day;
                    due = true;
                }
            }
            if (due)
                break;
        }
        if (!due)
            continue;
        // The round is reported now either way; a mark that cannot be written only reports it
        // again at the next check.
        (void)WriteAt(f, n, tour);
        lines += tour.Account.str() + " @rr\r";
        ++count;
    }
    CloseRecordFile(f);
    return count;
}

} // namespace korv
