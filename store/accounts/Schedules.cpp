/*
 * Stores partition schedules as fixed-size records of one file and judges openings and closings
 * against them. A record is reached by its number, which the account keeps as ScheduleLink; the
 * codec turns it into bytes and back, and a free list hands out numbers again. Judging an event
 * compares it with the time bounds of the active periods and leaves day stamps in the record. The
 * caller must write that record back, as EvaluateScheduleEvent does, because the lateness check
 * reads those stamps to tell which deadlines were met.
 */
#include "store/accounts/Schedules.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/base/FileAccess.h"
#include "store/base/FreeLists.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace korv {

namespace {

// Positions inside a half, counted in 16-bit values: five times, then five stamps, then five
// tolerances. The stamp of period 1 therefore starts at byte 10.
constexpr int kTimeIndex = 0;
constexpr int kStampIndex = 5;
constexpr int kToleranceIndex = 10;

// The earliest opening comes this much (hhmm) before the opening tolerance.
constexpr int kOpeningMargin = 3;

constexpr int kMinutesPerDay = 1440;

// Minutes of an hhmm value (a bound may pass 2359 or be negative).
int HHMMToMinutes(int hhmm) {
    // 2515 gives 1515 minutes and -15 gives -15. Taking the sign off first lets times before
    // midnight use the same split into hours and minutes.
    return hhmm < 0 ? -HHMMToMinutes(-hhmm) : hhmm / 100 * 60 + hhmm % 100;
}

Status ScheduleFileError(std::string_view name, const char* what, int r) {
    return platform::FileStatus(r, platform::DataPath(name), what);
}

void EncodeHalf(const TScheduleHalf& h, uint8_t* p) {
    for (int i = 0; i < kSchedulePeriodCount; ++i) {
        // Values are stored signed, so the -1 of an unset time or a reset stamp survives the round
        // trip.
        codec::PutI16(p + 2 * (kTimeIndex + i), h.Time[static_cast<size_t>(i)]);
        codec::PutI16(p + 2 * (kStampIndex + i), h.Stamp[static_cast<size_t>(i)]);
        codec::PutI16(p + 2 * (kToleranceIndex + i), h.Tolerance[static_cast<size_t>(i)]);
    }
}

TScheduleHalf DecodeHalf(const uint8_t* p) {
    TScheduleHalf h;
    for (int i = 0; i < kSchedulePeriodCount; ++i) {
        h.Time[static_cast<size_t>(i)] = codec::GetI16(p + 2 * (kTimeIndex + i));
        h.Stamp[static_cast<size_t>(i)] = codec::GetI16(p + 2 * (kStampIndex + i));
        h.Tolerance[static_cast<size_t>(i)] = codec::GetI16(p + 2 * (kToleranceIndex + i));
    }
    return h;
}

// Turns a period number from 1 up into an array index without checking it, so callers must have
// the range right already.
size_t Ix(int period) {
    return static_cast<size_t>(period - 1);
}

// The bounds of period p on weekday d.
struct PeriodBounds {
    // A bound stays -1 when the weekday has no such time in this period.
    int ct = -1; // closing time
    int oe = -1; // earliest opening
    int ol = -1; // latest opening
    int cl = -1; // latest closing
};

PeriodBounds Bounds(const TScheduleRecord& s, int d, int p) {
    const TScheduleDay& day = s.Days[static_cast<size_t>(d)];
    PeriodBounds b;
    const int ot = day.Opening.Time[Ix(p)];
    if (ot >= 0) {
        const int own = day.Opening.Tolerance[Ix(p)];
        // The period's own tolerance wins when it is above 0, otherwise the schedule's applies. An
        // opening at 800 with tolerance 15 and the margin of 3 may come from 742.
        b.oe = SubtractHHMM(ot, own > 0 ? own : s.EntryTolerance, kOpeningMargin);
        // The latest opening depends on the delay of the schedule alone: 800 with a delay of 10
        // gives 810, whatever the period's own tolerance is.
        b.ol = AddHHMM(ot, s.LateOpeningDelay, 0);
    }
    const int ct = day.Closing.Time[Ix(p)];
    if (ct >= 0) {
        const int own = day.Closing.Tolerance[Ix(p)];
        b.ct = ct;
        // A closing has no early margin. With time 1800 and tolerance 30 it is on time from 1800
        // to 1830.
        b.cl = AddHHMM(ct, own > 0 ? own : s.ExitTolerance, 0);
    }
    return b;
}

// Pass 3 (tomorrow) only takes a match inside the period; the earlier passes also settle the stamps
// of an event that falls before or around it.
bool OpeningRule(TScheduleRecord& s, int d, int p, bool lastPass, int n, int dk, int& result) {
    TScheduleDay& day = s.Days[static_cast<size_t>(d)];
    int16_t& openStamp = day.Opening.Stamp[Ix(p)];
    int16_t& closeStamp = day.Closing.Stamp[Ix(p)];
    const PeriodBounds b = Bounds(s, d, p);
    result = kOpeningOutsideSchedule;
    bool found = false;
    // An opening fits once per day inside its window, or at any time up to the latest closing when
    // WholePeriod is set. The absolute value is needed because ClosingRule may have negated the
    // stamp of an opening made the same day.
    if ((b.oe <= n && n <= b.ol && std::abs(openStamp) != dk) || (b.oe <= n && n <= b.cl && s.WholePeriod != 0)) {
        result = kOpeningInSchedule;
        openStamp = static_cast<int16_t>(dk);
        found = true;
    }
    if (lastPass)
        return found;
    // On this weekday the closing comes first, so an event before its latest time belongs to the
    // stretch that is still open. Clearing the stamp makes the closing due again.
    if (b.ct <= b.ol && n <= b.cl) {
        closeStamp = 0;
        found = true;
    } else if (n <= b.ol) {
        // An opening before the window still uses up the day's opening. With a window of 742 to
        // 810, an event at 730 is judged outside but stamped, so it will not be reported late.
        closeStamp = 0;
        openStamp = static_cast<int16_t>(dk);
        found = true;
    } else if (n <= b.cl) {
        // The opening came after its latest time. Its stamp is left alone, and the closing becomes
        // due again.
        closeStamp = 0;
        found = true;
    }
    return found;
}

bool ClosingRule(TScheduleRecord& s, int d, int p, bool lastPass, int n, int dk, int& result) {
    TScheduleDay& day = s.Days[static_cast<size_t>(d)];
    int16_t& openStamp = day.Opening.Stamp[Ix(p)];
    int16_t& closeStamp = day.Closing.Stamp[Ix(p)];
    const PeriodBounds b = Bounds(s, d, p);
    result = kClosingOutsideSchedule;
    // The mirror of the opening test: once per day between closing time and latest closing, or
    // anywhere from the earliest opening on when WholePeriod is set.
    if ((b.ct <= n && n <= b.cl && std::abs(closeStamp) != dk) || (b.oe <= n && n <= b.cl && s.WholePeriod != 0)) {
        result = kClosingInSchedule;
        closeStamp = static_cast<int16_t>(dk);
        return true;
    }
    if (lastPass)
        return false;
    if (b.ct <= b.ol && n <= b.cl) {
        closeStamp = static_cast<int16_t>(dk);
    } else if (n <= b.ol) {
        // This closing came before the latest opening, so the opening is due again. Stamp 514
        // becomes -514: IsScheduleLateBetween no longer sees it as registered, while the absolute
        // value in OpeningRule still shows that the opening of 14 May was used. With WholePeriod
        // the stamp is cleared, and a new opening counts.
        openStamp = s.WholePeriod != 0 ? int16_t{0} : static_cast<int16_t>(-openStamp);
    } else if (n <= b.cl) {
        // A closing ahead of its time is judged outside the schedule, yet it is stamped so that no
        // late closing is reported afterwards.
        closeStamp = static_cast<int16_t>(dk);
    } else {
        // The event lies after everything this period has on the day, so the caller goes on to the
        // next period or pass.
        return false;
    }
    return true;
}

// No pass found a period: the first active period of the following days settles the stamps.
void FollowingDaysRule(TScheduleRecord& s, TDateRec date, bool opening, int& result, int& weekday) {
    for (int i = 0; i < 7; ++i) {
        // The search starts with tomorrow and covers seven days, so it ends on today's weekday one
        // week later.
        StepDateForward(date, 1);
        const int d = date.dayOfWeek;
        const int dk = ScheduleDayKey(date);
        for (int p = 1; p <= kSchedulePeriodCount; ++p) {
            if (!IsPeriodActive(s, p))
                continue;
            weekday = d;
            TScheduleDay& day = s.Days[static_cast<size_t>(d)];
            const PeriodBounds b = Bounds(s, d, p);
            // True when the next thing this period expects is a closing, either because it
            // precedes the opening or because the day has no opening. An active period without
            // times on the day falls through to the next one.
            const bool closingFirst = (b.cl < b.ol && b.ct >= 0) || (b.ol == -1 && b.ct >= 0);
            if (opening) {
                result = kOpeningOutsideSchedule;
                if (closingFirst) {
                    // The event falls in a stretch that ends with this closing, so the closing is
                    // made due again.
                    day.Closing.Stamp[Ix(p)] = 0;
                    if (s.WholePeriod != 0)
                        result = kOpeningInSchedule;
                    return;
                }
                if (b.ol >= 0) {
                    // The opening is credited to the coming day: made on a Sunday evening with
                    // Monday as the next active day, it carries Monday's key.
                    day.Opening.Stamp[Ix(p)] = static_cast<int16_t>(dk);
                    return;
                }
            } else {
                result = kClosingOutsideSchedule;
                if (closingFirst) {
                    day.Closing.Stamp[Ix(p)] = static_cast<int16_t>(dk);
                    if (s.WholePeriod != 0)
                        result = kClosingInSchedule;
                    return;
                }
                if (b.ol >= 0) {
                    // A closing ahead of the next opening leaves that opening still to come, so
                    // any stamp on it is removed.
                    day.Opening.Stamp[Ix(p)] = 0;
                    return;
                }
            }
        }
    }
}

Status EraseCompanionFile(std::string_view account) {
    // An account that is empty or not hexadecimal counts as having no such file, and no path is
    // built from it.
    if (account.empty() || !IsHexNumber(account))
        return Status::OK();
    const std::string path = platform::DataPath("\\KORV\\" + std::string(account) + ".CTM");
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return Status::OK();
    return platform::ErrnoStatus(errno, path, "erase");
}

} // namespace

namespace codec {

// Offsets are fixed by the file format, so a change here needs the same change in
// DecodeScheduleRecord, or existing records are misread.
void EncodeScheduleRecord(const TScheduleRecord& s, uint8_t* out) {
    s.Account.Store(out + 0);
    PutU8(out + 11, s.Partition);
    for (int i = 0; i < kSchedulePeriodCount; ++i) {
        PutU8(out + 12 + i, s.Enabled[static_cast<size_t>(i)]);
        PutU8(out + 17 + i, s.InForce[static_cast<size_t>(i)]);
    }
    PutU8(out + 22, s.DisplayNormalOpening);
    PutU8(out + 23, s.DisplayNormalClosing);
    PutU8(out + 24, s.WholePeriod);
    PutI16(out + 25, s.EntryTolerance);
    PutI16(out + 27, s.LateOpeningDelay);
    PutI16(out + 29, s.ExitTolerance);
    // Reserved bytes go back as they were read, so rewriting a record does not alter them.
    std::memcpy(out + 31, s.Reserved31.data(), s.Reserved31.size());
    std::memcpy(out + 40, s.Reserved40.data(), s.Reserved40.size());
    for (int d = 0; d < kScheduleDayCount; ++d) {
        uint8_t* p = out + kScheduleDaysOffset + d * kScheduleDaySize;
        // Within a day the closing half is stored first and the opening half after it.
        EncodeHalf(s.Days[static_cast<size_t>(d)].Closing, p);
        EncodeHalf(s.Days[static_cast<size_t>(d)].Opening, p + kScheduleHalfSize);
    }
}

void DecodeScheduleRecord(const uint8_t* in, TScheduleRecord& s) {
    s.Account.Load(in + 0);
    s.Partition = GetU8(in + 11);
    for (int i = 0; i < kSchedulePeriodCount; ++i) {
        s.Enabled[static_cast<size_t>(i)] = GetU8(in + 12 + i);
        s.InForce[static_cast<size_t>(i)] = GetU8(in + 17 + i);
    }
    s.DisplayNormalOpening = GetU8(in + 22);
    s.DisplayNormalClosing = GetU8(in + 23);
    s.WholePeriod = GetU8(in + 24);
    s.EntryTolerance = GetI16(in + 25);
    s.LateOpeningDelay = GetI16(in + 27);
    s.ExitTolerance = GetI16(in + 29);
    std::memcpy(s.Reserved31.data(), in + 31, s.Reserved31.size());
    std::memcpy(s.Reserved40.data(), in + 40, s.Reserved40.size());
    for (int d = 0; d < kScheduleDayCount; ++d) {
        const uint8_t* p = in + kScheduleDaysOffset + d * kScheduleDaySize;
        s.Days[static_cast<size_t>(d)].Closing = DecodeHalf(p);
        s.Days[static_cast<size_t>(d)].Opening = DecodeHalf(p + kScheduleHalfSize);
    }
}

} // namespace codec

int ScheduleDayKey(const TDateRec& date) {
    // 14 May gives 514. Real dates give 101 to 1231, which fits a 16-bit stamp and never equals
    // the 0 or -1 of an empty stamp. The year is not part of it, so the same key returns every
    // year.
    return date.month * 100 + date.day;
}

bool IsPeriodActive(const TScheduleRecord& s, int period) {
    // Both flags are needed: Enabled says the period may be used, InForce whether it applies at
    // present. The range test comes first because Ix does not check.
    return period >= 1 && period <= kSchedulePeriodCount && s.Enabled[Ix(period)] != 0 && s.InForce[Ix(period)] != 0;
}

void ClearSchedule(TScheduleRecord& s, const TCompanyConfig& config) {
    s.Account.Clear();
    s.Partition = 0;
    s.Enabled.fill(0);
    s.InForce.fill(0);
    s.DisplayNormalOpening = 0;
    s.DisplayNormalClosing = 0;
    s.WholePeriod = 0;
    // The company default serves as tolerance for both openings and closings until the schedule
    // gets its own.
    s.EntryTolerance = config.DefaultOpenCloseDelay;
    s.LateOpeningDelay = 0;
    s.ExitTolerance = config.DefaultOpenCloseDelay;
    s.Reserved31[0] = 0;
    s.Reserved40[0] = 0;
    s.Days.fill(TScheduleDay{});
}

bool ReadSchedule(int32_t recno, TScheduleRecord& s, const TCompanyConfig& config) {
    // Clearing first means that a failed read leaves defaults in `s`, not the contents of an
    // earlier schedule.
    ClearSchedule(s, config);
    TRecordFile f;
    bool ok = false;
    if (OpenRecordFileRead(f, kScheduleFile, kScheduleRecordSize) == 0 && recno >= 0 && recno < f.RecordCount()) {
        uint8_t bytes[kScheduleRecordSize];
        ok = f.ReadAt(recno, bytes);
        if (ok)
            codec::DecodeScheduleRecord(bytes, s);
    }
    CloseRecordFile(f);
    return ok;
}

Status WriteSchedule(int32_t& recno, const TScheduleRecord& s) {
    // A negative number asks for a new record. If the free list has none to give, the number stays
    // negative and the record is appended below. The caller must keep the changed `recno` as its
    // link.
    if (recno < 0)
        recno = FreeListTake(kScheduleFreeList);
    TRecordFile f;
    int r = OpenOrCreateRecordFileWrite(f, kScheduleFile, kScheduleRecordSize);
    if (r != 0) {
        CloseRecordFile(f);
        return ScheduleFileError(kScheduleFile, "open", r);
    }
    // In an empty file the first record must be number 0, whatever number came from the caller or
    // the free list.
    if (platform::FileSize(f.fd()) == 0)
        recno = 0;
    const int64_t count = f.RecordCount();
    if (s.Account.empty()) {
        if (recno < 0 || recno > count) {
            CloseRecordFile(f);
            return Status::Refused("a schedule without an account is written only over an existing record");
        }
    } else if (recno < 0 || recno > count) {
        // Numbers that would leave a gap are moved to the end. With 12 records (0 to 11), 15
        // becomes 12, while 11 overwrites the last one.
        recno = static_cast<int32_t>(count);
    }
    uint8_t bytes[kScheduleRecordSize];
    codec::EncodeScheduleRecord(s, bytes);
    Status st;
    if (!f.WriteAt(recno, bytes))
        st = ScheduleFileError(kScheduleFile, "write", f.ioResult());
    int c = CloseRecordFile(f);
    // An error of the close is reported when the write succeeded; otherwise the earlier error
    // stands.
    if (st.ok() && c != 0)
        st = ScheduleFileError(kScheduleFile, "close", c);
    return st;
}

Status WriteSchedules(const std::map<int32_t, TScheduleRecord>& schedules) {
    if (schedules.empty())
        return Status::OK();
    TRecordFile f;
    if (int r = OpenRecordFileWrite(f, kScheduleFile, kScheduleRecordSize); r != 0) {
        CloseRecordFile(f);
        return ScheduleFileError(kScheduleFile, "open", r);
    }
    const int64_t count = f.RecordCount();
    Status st;
    for (const auto& [recno, schedule] : schedules) {
        // Unlike WriteSchedule, this neither creates the file nor appends to it: numbers outside
        // the existing records are skipped.
        if (recno < 0 || recno >= count)
            continue;
        uint8_t bytes[kScheduleRecordSize];
        codec::EncodeScheduleRecord(schedule, bytes);
        if (!f.WriteAt(recno, bytes)) {
            st = ScheduleFileError(kScheduleFile, "write", f.ioResult());
            // The first failed write ends the batch, and the records written before it stay
            // changed.
            break;
        }
    }
    const int c = CloseRecordFile(f);
    if (st.ok() && c != 0)
        st = ScheduleFileError(kScheduleFile, "close", c);
    return st;
}

Status DeleteAccountSchedules(TClientRecord& client, const TCompanyConfig& config) {
    // Work continues after a failure so that as many partitions as possible are released; the
    // caller gets the first error.
    Status first;
    auto keep = [&first](Status s) {
        if (first.ok() && !s.ok())
            first = std::move(s);
    };
    for (auto& partition : client.Partitions) {
        if (partition.ScheduleLink < 0)
            continue;
        // A copy is passed on because WriteSchedule may change its argument.
        int32_t recno = partition.ScheduleLink;
        keep(FreeListRelease(kScheduleFreeList, recno));
        TScheduleRecord cleared;
        ClearSchedule(cleared, config);
        keep(WriteSchedule(recno, cleared));
        // The link changes in memory only, so the caller must still save the account.
        partition.ScheduleLink = -1;
        // The file belongs to the account, not to the partition. Later rounds find it gone, which
        // counts as success.
        keep(EraseCompanionFile(client.Account.view()));
    }
    return first;
}

// `client` must already carry the new account number, since that is what goes into the records.
Status RenameSchedulesAccount(const TClientRecord& client) {
    TRecordFile f;
    int r = TryOpenRecordFileWrite(f, kScheduleFile, kScheduleRecordSize, true /*retry*/);
    if (r != 0) {
        CloseRecordFile(f);
        // Without a schedule file there is nothing to rename.
        return r == platform::kResultFileNotFound ? Status::OK() : ScheduleFileError(kScheduleFile, "open", r);
    }
    const int64_t count = f.RecordCount();
    Status st;
    for (const auto& partition : client.Partitions) {
        const int32_t recno = partition.ScheduleLink;
        if (recno < 0 || recno >= count)
            continue;
        uint8_t bytes[kScheduleRecordSize];
        if (!f.ReadAt(recno, bytes)) {
            st = ScheduleFileError(kScheduleFile, "read", f.ioResult());
            break;
        }
        // The account bytes at the start are replaced in place, so times and stamps pass through
        // without being decoded.
        client.Account.Store(bytes + 0);
        if (!f.WriteAt(recno, bytes)) {
            st = ScheduleFileError(kScheduleFile, "write", f.ioResult());
            break;
        }
    }
    int c = CloseRecordFile(f);
    if (st.ok() && c != 0)
        st = ScheduleFileError(kScheduleFile, "close", c);
    return st;
}

bool IsScheduleActive(const TScheduleRecord& s) {
    // An empty account marks a cleared record, such as DeleteAccountSchedules leaves behind.
    if (s.Account.empty())
        return false;
    for (int p = 1; p <= kSchedulePeriodCount; ++p)
        if (IsPeriodActive(s, p))
            return true;
    return false;
}

void ResetPeriodStamps(TScheduleRecord& s, int period) {
    if (period < 1 || period > kSchedulePeriodCount)
        return;
    for (auto& day : s.Days) {
        // -1 matches no day key, so neither an opening nor a closing counts as registered on any
        // weekday.
        day.Opening.Stamp[Ix(period)] = -1;
        day.Closing.Stamp[Ix(period)] = -1;
    }
}

void JudgeScheduleEvent(TScheduleRecord& s, bool opening, int& result, int& weekday) {
    TDateRec today;
    TTimeRec time;
    ReadLocalDate(today);
    ReadLocalTime(time);
    JudgeScheduleEventAt(s, opening, today, TimeToHHMM(time), result, weekday);
}

void JudgeScheduleEventAt(TScheduleRecord& s, bool opening, const TDateRec& today, int now, int& result, int& weekday) {
    // The remainder keeps the weekday inside the Days array.
    const int todayDay = today.dayOfWeek % kScheduleDayCount;

    // A schedule with nothing to examine still gives a definite answer.
    result = opening ? kOpeningOutsideSchedule : kClosingOutsideSchedule;
    weekday = todayDay;

    TDateRec yesterday = today, tomorrow = today;
    StepDateBack(yesterday, 1);
    StepDateForward(tomorrow, 1);
    struct Pass {
        int day;
        // The event's time on that day's own scale. With a closing at 2345 and tolerance 30 the
        // bounds are 2345 to 2415, so an event at 00:10 is 2410 seen from yesterday, fits, and
        // gets yesterday's key.
        int n;
        int dk; // the day key of the period's own date: a closing after midnight is yesterday's
    };
    // Shifted by a day in the hhmm arithmetic, as every bound is: 23:45 seen from tomorrow is -15.
    const Pass passes[3] = {
        {(todayDay + 6) % 7, AddHHMM(now, 2400, 0), ScheduleDayKey(yesterday)}, // late into its night
        {todayDay, now, ScheduleDayKey(today)},
        {(todayDay + 1) % 7, SubtractHHMM(now, 2400, 0), ScheduleDayKey(tomorrow)}, // early
    };
    bool found = false;
    // Yesterday comes first so that a late closing is credited to its own night before today's
    // periods can claim it. The first match ends both loops.
    for (int k = 0; k < 3 && !found; ++k) {
        // Tomorrow matters for openings just after midnight: one due at 5 (00:05) with tolerance
        // 15 may come from -13, so an event at 23:55, seen as -5, fits.
        const bool lastPass = k == 2;
        for (int p = 1; p <= kSchedulePeriodCount && !found; ++p) {
            if (!IsPeriodActive(s, p))
                continue;
            weekday = passes[k].day;
            found = opening ? OpeningRule(s, passes[k].day, p, lastPass, passes[k].n, passes[k].dk, result)
                            : ClosingRule(s, passes[k].day, p, lastPass, passes[k].n, passes[k].dk, result);
        }
    }
    if (!found)
        FollowingDaysRule(s, today, opening, result, weekday);
}

Status EvaluateScheduleEvent(int32_t recno, TScheduleRecord& s, bool opening, int& result, int& weekday) {
    // Judging changes the stamps even when the event is outside the schedule, so the record is
    // written in either case. `recno` is a copy here, so a number assigned by WriteSchedule does
    // not reach the caller.
    JudgeScheduleEvent(s, opening, result, weekday);
    return WriteSchedule(recno, s);
}

bool IsScheduleLate(const TScheduleRecord& s, bool opening, const TDateRec& date, int now, int window, int& value) {
    // Both values are hhmm and are turned into minutes: 830 with a window of 10 covers 500 up to
    // but not including 510, so a deadline of 825 (505) is reported.
    const int until = HHMMToMinutes(now);
    return IsScheduleLateBetween(s, opening, date, until - HHMMToMinutes(window), until, value);
}

bool IsScheduleLateBetween(const TScheduleRecord& s, bool opening, const TDateRec& date, int from, int until,
                           int& value) {
    value = 0;
    TDateRec day = date;
    for (int pass = 0; pass < 2; ++pass) {
        // Yesterday's deadlines, counted from its own midnight, lie a day earlier.
        const int shift = pass == 0 ? 0 : kMinutesPerDay;
        if (pass == 1)
            StepDateBack(day, 1);
        const int d = day.dayOfWeek % kScheduleDayCount;
        const int dk = ScheduleDayKey(day);
        TDateRec next = day;
        StepDateForward(next, 1);
        const int nextKey = ScheduleDayKey(next);
        const TScheduleDay& block = s.Days[static_cast<size_t>(d)];
        const TScheduleHalf& half = opening ? block.Opening : block.Closing;
        // Higher periods are examined first, so when several deadlines fall into the window, the
        // highest period number supplies `value`.
        for (int p = kSchedulePeriodCount; p >= 1; --p) {
            const int t = half.Time[Ix(p)];
            if (!IsPeriodActive(s, p) || t < 0)
                continue;
            const int own = half.Tolerance[Ix(p)];
            int deadline;
            if (opening)
                deadline = AddHHMM(t, s.LateOpeningDelay, 0);
            else
                deadline = AddHHMM(t, own > 0 ? own : s.ExitTolerance, 0);
            // Registered on the period's day or later in its month, or on the day after it across a
            // month's or a year's end (a stamp written after midnight for yesterday's period).
            const int stamp = half.Stamp[Ix(p)];
            // Comparing the month keeps a stamp left from December, such as 1231, from passing as
            // registered on 5 January (105). For a period of 31 May the next key, 601, still
            // counts.
            const bool registered = (stamp >= dk && stamp / 100 == dk / 100) || stamp == nextKey;
            // Yesterday's closing at 2345 with tolerance 30 has the deadline 2415, which is 1455
            // minutes; less 1440 it falls at minute 15 of today.
            const int at = HHMMToMinutes(deadline) - shift;
            // The window includes its start but not its end, so consecutive calls with adjoining
            // windows do not report the same deadline twice.
            if (deadline >= 0 && !registered && from <= at && at < until) {
                // Hands back the period's own tolerance, or 0 when it has none.
                value = own > 0 ? own : 0;
                return true;
            }
        }
    }
    return false;
}

} // namespace korv
