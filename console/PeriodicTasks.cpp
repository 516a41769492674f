#include "console/PeriodicTasks.h"

#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/Clients.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/base/Codec.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/BackupStamp.h"
#include "store/config/Config.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/intake/GuardTours.h"
#include "store/intake/SupervisionChecks.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <array>
#include <optional>

namespace korv {

namespace codec {

void EncodeSupervisionSlot(const TSupervisionSlot& slot, uint8_t* out) {
    slot.OperatorName.Store(out + kSlotOperator);
    PutI16(out + kSlotMark, slot.SlotMark);
    PutPackedDateTime(out + kSlotBegin, slot.SlotBegin);
}

TSupervisionSlot DecodeSupervisionSlot(const uint8_t* in, int size) {
    TSupervisionSlot slot;
    slot.OperatorName.Load(in + kSlotOperator);
    slot.SlotMark = GetI16(in + kSlotMark);
    slot.SlotBegin = size >= kSupervisionSlotSize ? GetPackedDateTime(in + kSlotBegin) : 0;
    return slot;
}

} // namespace codec

namespace {

// Without an account database nothing supervisory runs.
bool AccountDatabaseExists() {
    TRecordFile f;
    const bool open = OpenRecordFileRead(f, kClientDataFile, kClientRecordSize) == 0;
    CloseRecordFile(f);
    return open;
}

} // namespace

namespace {

constexpr int kMinutesPerDay = 1440;

int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Slot length in minutes: a slot begins at 00:01 of each day and then every that many minutes, so
// every minute lies in exactly one slot (the minute 00:00 in the day before's last).
int SlotMinutes(int slotLength) {
    const int m = slotLength / 100 * 60 + slotLength % 100;
    return m > 0 ? m : 15;
}

// The first minute of the slot that minute `m` (from today's midnight; negative: a day before) lies in.
int SlotBeginAtOrBefore(int m, int length) {
    int day = FloorDiv(m, kMinutesPerDay);
    int r = m - day * kMinutesPerDay;
    if (r < 1) {
        --day;
        r = kMinutesPerDay - 1;
    }
    return day * kMinutesPerDay + 1 + (r - 1) / length * length;
}

// The first minute of the next slot after minute `m`.
int NextSlotBegin(int m, int length) {
    const int day = FloorDiv(m, kMinutesPerDay);
    const int r = m - day * kMinutesPerDay;
    const int next = r < 1 ? 1 : 1 + ((r - 1) / length + 1) * length;
    return next < kMinutesPerDay ? day * kMinutesPerDay + next : (day + 1) * kMinutesPerDay + 1;
}

int MinuteOfDay(int m) {
    return m - FloorDiv(m, kMinutesPerDay) * kMinutesPerDay;
}

// The mark of a slot: its first minute in hundredths of hours (08:16 is 827).
int16_t SlotMarkOf(int begin) {
    const int minute = MinuteOfDay(begin);
    return static_cast<int16_t>(HHMMToHundredths(minute / 60 * 100 + minute % 60));
}

int SlotMinuteOfMark(int16_t mark) {
    const int hhmm = HundredthsToHHMM(mark);
    return MinuteOfDay(hhmm / 100 * 60 + hhmm % 100);
}

// How many minutes the local clock was put back within the last hours (the night a summer time
// ends): the slots of the hour it repeats were run already.
int ClockPutBackMinutes(int64_t now) {
    constexpr int kSpan = 180;
    const platform::LocalDateTime a = platform::ToLocal(now - int64_t{kSpan} * 60000);
    const platform::LocalDateTime b = platform::ToLocal(now);
    const bool sameDay = a.year == b.year && a.month == b.month && a.day == b.day;
    const int run = b.hour * 60 + b.minute - (a.hour * 60 + a.minute) + (sameDay ? 0 : kMinutesPerDay);
    return std::max(0, kSpan - run);
}

// The longest catch-up: deadlines further back than this are not judged (the time is told).
constexpr int kMaxCatchUpMinutes = 31 * kMinutesPerDay;

TDateRec DateOf(const platform::LocalDateTime& t) {
    return TDateRec{static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month), static_cast<uint16_t>(t.day),
                    static_cast<uint16_t>(t.dayOfWeek)};
}

// The date of the day `day` days from `today` (0 today, -1 yesterday).
TDateRec DayFrom(const TDateRec& today, int day) {
    TDateRec date = today;
    if (day < 0)
        StepDateBack(date, -day);
    else
        StepDateForward(date, day);
    return date;
}

// The slot that begins at minute `begin` from today's midnight, as the mark's file dates it.
TPackedDateTime PackSlotBegin(const TDateRec& today, int begin) {
    const int day = FloorDiv(begin, kMinutesPerDay);
    const int minute = begin - day * kMinutesPerDay;
    return PackDateTime(DayFrom(today, day),
                        TTimeRec{static_cast<uint16_t>(minute / 60), static_cast<uint16_t>(minute % 60), 0, 0});
}

// The first minute of the slot the mark's file dates, from today's midnight; nullopt for a mark
// without a date, or whose date is not its mark's (a station that writes the mark alone leaves the
// date of an earlier slot behind it).
std::optional<int> DatedSlotBegin(const TSupervisionSlot& stored, const TDateRec& today) {
    if (stored.SlotBegin == 0)
        return std::nullopt;
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, stored.SlotBegin);
    const int minute = time.hour * 60 + time.minute;
    if (!IsValidDate(date) || time.hour > 23 || time.minute > 59 || SlotMarkOf(minute) != stored.SlotMark)
        return std::nullopt;
    const TTimeRec midnight{};
    if (CompareDates(date, today) <= 0) {
        const int minutes = MinutesBetween(date, today, midnight, midnight);
        return minutes > kMaxCatchUpMinutes * 2 ? -kMaxCatchUpMinutes * 2 : minute - minutes;
    }
    const int minutes = MinutesBetween(today, date, midnight, midnight);
    return minutes > kMaxCatchUpMinutes ? kMaxCatchUpMinutes : minute + minutes;
}

std::string FormatSlotTime(const TDateRec& today, int minute) {
    const int day = FloorDiv(minute, kMinutesPerDay);
    const int m = minute - day * kMinutesPerDay;
    return FormatDateYMD(DayFrom(today, day)) + " " + FormatHHMM(m / 60 * 100 + m % 60);
}

} // namespace

int16_t SupervisionSlotMark(int hhmm, int slotLength, bool* begins) {
    const int minute = hhmm / 100 * 60 + hhmm % 100;
    const int begin = SlotBeginAtOrBefore(minute, SlotMinutes(slotLength));
    *begins = begin == minute;
    return SlotMarkOf(begin);
}

PeriodicTasks::PeriodicTasks(NoticeSink notices) : notices_(std::move(notices)) {}

void PeriodicTasks::Notice(const std::string& text) const {
    if (notices_)
        notices_(text);
    else
        platform::CurrentServices().notices->Notice(text);
}

int PeriodicTasks::PushAgain(const TCompanyConfig& config) {
    // An entry the stack drops now is judged as on its first push: nothing to keep.
    if (!PushStackEntries(unpushed_, config).ok())
        return 0;
    const int pushed = static_cast<int>(unpushed_.size());
    unpushed_.clear();
    return pushed;
}

TPeriodicReport PeriodicTasks::RunPeriodicTasks(const TIntakeContext& intake, std::string_view operatorName) {
    TPeriodicReport report = RunStationTasks(intake, operatorName);
    report.backup = RunBackupCheck(intake.config);
    return report;
}

TBackupCheck PeriodicTasks::RunBackupCheck(const TCompanyConfig& config) {
    return config.AutoBackup == 1 ? StartBackup(config, true /*automatic*/) : TBackupCheck::Off;
}

TPeriodicReport PeriodicTasks::RunStationTasks(const TIntakeContext& intake, std::string_view operatorName) {
    const TCompanyConfig& config = intake.config;
    TPeriodicReport report;
    // The clock is read once: the slot, its date and the day all come from this reading.
    const int64_t millis = platform::CurrentServices().clock->NowMillis();
    const platform::LocalDateTime local = platform::ToLocal(millis);
    const TDateRec today = DateOf(local);
    const TTimeRec now{static_cast<uint16_t>(local.hour), static_cast<uint16_t>(local.minute),
                       static_cast<uint16_t>(local.second), static_cast<uint16_t>(local.millisecond)};
    if ((!unpushed_.empty() || !lateRetries_.empty()) && now.minute != lastPushMinute_) {
        lastPushMinute_ = now.minute;
        report.pushedAgain = PushAgain(config);
        if (!lateRetries_.empty()) {
            TSupervisionReport retried;
            report.lateStoredAgain = RetryLateEvents(intake, lateRetries_, retried);
            unpushed_.insert(unpushed_.end(), retried.unpushed.begin(), retried.unpushed.end());
            for (const Status& s : retried.problems)
                Notice("supervision: " + s.message());
        }
    }
    if (config.AutoLateCheck != 0) {
        report.slotRan = RunSlotSupervision(intake, millis, operatorName, &report.pass);
        if (!report.pass.unpushed.empty() || !report.pass.lateNotStored.empty()) {
            unpushed_.insert(unpushed_.end(), report.pass.unpushed.begin(), report.pass.unpushed.end());
            lateRetries_.insert(lateRetries_.end(), report.pass.lateNotStored.begin(), report.pass.lateNotStored.end());
            lastPushMinute_ = now.minute;
        }
        report.expiryRan = RunDailyExpiry(config, today, &report);
        report.guardCheckRan = RunGuardTourCheck(intake, now, &report.lateRounds);
        for (const Status& s : report.pass.problems)
            Notice("supervision: " + s.message());
    }
    return report;
}

bool PeriodicTasks::RunSlotSupervision(const TIntakeContext& intake, int64_t nowMillis, std::string_view operatorName,
                                       TSupervisionReport* pass) {
    const platform::LocalDateTime local = platform::ToLocal(nowMillis);
    const TDateRec today = DateOf(local);
    const TTimeRec nowTime{static_cast<uint16_t>(local.hour), static_cast<uint16_t>(local.minute),
                           static_cast<uint16_t>(local.second), static_cast<uint16_t>(local.millisecond)};
    const int length = SlotMinutes(SupervisionSlotLength(intake.config.SupervisionInterval));
    const int minute = local.hour * 60 + local.minute;
    const int begin = SlotBeginAtOrBefore(minute, length); // negative: 00:00 lies in yesterday's last slot
    const bool begins = begin == minute;
    const int16_t mark = SlotMarkOf(begin);
    if (mark == lastSlotMark_ && lastSlotDate_ == PackSlotBegin(today, begin))
        return false;
    if (!AccountDatabaseExists())
        return false;

    // Created here when missing (never emptied), read and written under one hold: of two stations in
    // the same minute, the second finds the mark the first wrote. The mark carries its slot's date,
    // so a pass after any gap (the program stopped, the machine asleep) runs every slot missed since,
    // each slot's late checks as that slot would have made them; a new file waits for a slot's first
    // minute. The file is opened with the mark's first 13 bytes as its record, as a station that
    // writes the mark alone reads it.
    TRecordFile f;
    if (const int r = OpenOrCreateRecordFileWrite(f, kSupervisionSlotFile, kSupervisionSlotMarkSize); r != 0) {
        CloseRecordFile(f);
        Notice(platform::DataPath(kSupervisionSlotFile) + ": cannot be opened (" + std::to_string(r) +
               "); the supervision slot did not run");
        return false;
    }
    std::array<uint8_t, kSupervisionSlotSize> image{};
    const int64_t size = std::min<int64_t>(platform::FileSize(f.fd()), kSupervisionSlotSize);
    const bool held =
        size >= kSupervisionSlotMarkSize && platform::ReadAt(f.fd(), 0, image.data(), static_cast<size_t>(size)) == 0;
    const TSupervisionSlot stored =
        held ? codec::DecodeSupervisionSlot(image.data(), static_cast<int>(size)) : TSupervisionSlot{};
    const std::optional<int> dated = held ? DatedSlotBegin(stored, today) : std::nullopt;
    const bool done = dated ? *dated == begin : stored.SlotMark == mark;
    if (done || (!held && !begins)) {
        CloseRecordFile(f);
        if (held) {
            lastSlotMark_ = mark;
            lastSlotDate_ = PackSlotBegin(today, begin);
        }
        return false;
    }
    // The last slot run, in minutes from today's midnight: by its date; a mark without one lies on
    // the current slot's day or the one before.
    int last = SlotBeginAtOrBefore(begin - 1, length);
    std::optional<int> lastRun = dated;
    if (!dated && held && stored.SlotMark > 0) {
        const int day = FloorDiv(begin, kMinutesPerDay) * kMinutesPerDay;
        const int sameDay = day + SlotMinuteOfMark(stored.SlotMark);
        lastRun = sameDay < begin || sameDay - begin < ClockPutBackMinutes(nowMillis) + length
                      ? sameDay
                      : sameDay - kMinutesPerDay;
    }
    if (lastRun && *lastRun > begin) {
        // The clock was put back over slots already run: nothing is due until it passes the last one
        // run again, so each of their deadlines is judged once.
        if (*lastRun - begin < ClockPutBackMinutes(nowMillis) + length) {
            // Test signals count real time, so a test due in the repeated hour is due now: their
            // check still runs, its restamps made under the slot file's hold so that of two stations
            // in this slot the second finds the test reported.
            std::string lines;
            TDateRec testDay;
            TTimeRec at;
            const int tests = MarkOverdueAutoTests(lines, testDay, at);
            CloseRecordFile(f);
            lastSlotMark_ = mark;
            lastSlotDate_ = PackSlotBegin(today, begin);
            if (tests > 0) {
                TIntakeReport intakeReport;
                InjectEvents(intake, testDay, at, lines, {}, &intakeReport);
                pass->testSignals = tests;
                pass->unpushed = std::move(intakeReport.unpushed);
            }
            return false;
        }
        // A mark ahead of this clock by more than a change of the clock explains (a station whose
        // clock runs ahead): this slot alone is run, and the mark is this clock's again.
    } else if (lastRun) {
        last = *lastRun;
    }
    if (begin - last > kMaxCatchUpMinutes) {
        Notice("no supervision pass from " + FormatSlotTime(today, last) + " to " + FormatSlotTime(today, begin) +
               ": the deadlines before " + FormatSlotTime(today, begin - kMaxCatchUpMinutes) + " were not judged");
        last = begin - kMaxCatchUpMinutes;
    }
    lastSlotMark_ = mark;
    lastSlotDate_ = PackSlotBegin(today, begin);
    TSupervisionSlot slot;
    slot.OperatorName = operatorName;
    slot.SlotMark = mark;
    slot.SlotBegin = lastSlotDate_;
    codec::EncodeSupervisionSlot(slot, image.data());
    const int written = platform::WriteAt(f.fd(), 0, image.data(), image.size());
    const int closed = CloseRecordFile(f);
    // The pass still runs: a slot skipped everywhere would lose more than one run twice.
    if (written != 0 || closed != 0)
        Notice(platform::DataPath(kSupervisionSlotFile) + ": the slot mark could not be written (" +
               std::to_string(written != 0 ? written : closed) + ")");

    // Each slot from the one after the last run to this one looks back to the slot before it, on
    // its own day.
    std::vector<TLateSlot> slots;
    for (int from = last, k = NextSlotBegin(last, length); k <= begin; from = k, k = NextSlotBegin(k, length)) {
        const int day = FloorDiv(k, kMinutesPerDay);
        slots.push_back(TLateSlot{DayFrom(today, day), from - day * kMinutesPerDay, k - day * kMinutesPerDay});
    }
    *pass = RunSupervisionPass(intake, slots, TPassTime{today, nowTime});
    ReleaseLock(kGeneralLockFile, kLockKeySupervision);
    return true;
}

bool PeriodicTasks::RunDailyExpiry(const TCompanyConfig& config, const TDateRec& today, TPeriodicReport* report) {
    if (today.day == lastDay_)
        return false;
    lastDay_ = today.day;
    if (!AccountDatabaseExists())
        return false;

    TRecordFile f;
    if (const int r = OpenOrCreateRecordFileWrite(f, kDailyExpiryFile, 1); r != 0) {
        CloseRecordFile(f);
        Notice(platform::DataPath(kDailyExpiryFile) + ": cannot be opened (" + std::to_string(r) +
               "); the daily expiry did not run");
        return false;
    }
    // A new file only records the day: no expiry runs that day on this station.
    const bool isNew = f.RecordCount() == 0;
    uint8_t day = 0;
    const bool due = !isNew && f.ReadAt(0, &day) && day != today.day;
    if (isNew || due) {
        day = static_cast<uint8_t>(today.day);
        if (!f.WriteAt(0, &day))
            Notice(platform::DataPath(kDailyExpiryFile) + ": the day could not be written (" +
                   std::to_string(f.ioResult()) + ")");
    }
    CloseRecordFile(f);
    if (!due)
        return false;

    report->expiredChanges = ApplyExpiredSchedules(today, config);
    report->groupSchedules = ApplyGroupSchedulePeriods(today, "", config);
    ReleaseLock(kGeneralLockFile, kLockKeySupervision);
    return true;
}

bool PeriodicTasks::RunGuardTourCheck(const TIntakeContext& intake, const TTimeRec& now, int* lateRounds) {
    if (now.minute == lastGuardMinute_ || now.minute % 5 != 0)
        return false;
    lastGuardMinute_ = now.minute;
    TIntakeReport r;
    *lateRounds = CheckGuardTours(intake, &r);
    if (!r.unpushed.empty()) {
        unpushed_.insert(unpushed_.end(), r.unpushed.begin(), r.unpushed.end());
        lastPushMinute_ = now.minute;
    }
    return true;
}

TBackupCheck PeriodicTasks::StartBackup(const TCompanyConfig& config, bool automatic) {
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    if (automatic && (CompareDates(today, UnpackDate(lastBackup_.When)) <= 0 || now.hour != config.AutoBackupHour))
        return TBackupCheck::NotDue;

    const std::string path = platform::DataPath(kBackupStampFile);
    TRecordFile f;
    int r = TryOpenRecordFileWrite(f, kBackupStampFile, kBackupStampSize, true /*retry*/);
    // A missing stamp is created and held before it is judged: of two stations that find it missing
    // at once, the second then reads the stamp the first wrote, and only one backup starts.
    if (r == platform::kResultFileNotFound && starter_)
        r = OpenOrCreateRecordFileWrite(f, kBackupStampFile, kBackupStampSize);
    if (r == 0) {
        std::array<uint8_t, kBackupStampSize> image;
        const bool stamped = f.RecordCount() >= 1 && f.ReadAt(0, image.data());
        if (stamped)
            DecodeBackupStamp(image.data(), &lastBackup_);
        const std::string_view by = lastBackup_.Computer.view();
        if (automatic && CompareDates(today, UnpackDate(lastBackup_.When)) <= 0) {
            CloseRecordFile(f);
            return TBackupCheck::NotDue;
        }
        // A stamp without a computer name is a run that never finished: no station backs up on its
        // own until a run started by hand completes.
        if (automatic && stamped && by.empty()) {
            CloseRecordFile(f);
            if (CompareDates(backupNoticeDate_, today) != 0) {
                backupNoticeDate_ = today;
                Notice("the last backup did not finish; automatic backups wait for a backup started by hand");
            }
            return TBackupCheck::Unfinished;
        }
        if (automatic && !by.empty() && by != platform::ComputerName()) {
            CloseRecordFile(f);
            return TBackupCheck::OtherComputer;
        }
    } else if (r != platform::kResultFileNotFound) {
        // It exists but cannot be opened: whose turn it is cannot be known, so no backup starts.
        CloseRecordFile(f);
        Notice(path + ": cannot be opened (" + std::to_string(r) + "); no backup was started");
        return TBackupCheck::Failed;
    }

    if (!starter_) {
        CloseRecordFile(f);
        if (!automatic || CompareDates(backupNoticeDate_, today) != 0) {
            backupNoticeDate_ = today;
            Notice(std::string(automatic ? "an automatic backup is due" : "a backup was asked for") +
                   ", but this program has no backup run; nothing was started or recorded");
        }
        return TBackupCheck::NoStarter;
    }

    TEventRecord event;
    ClearEvent(event);
    event.date = today;
    event.time = now;
    event.text = "          " + CurrentLangue()->TxtBackupInProgress + "[" + config.BackupFolder.str() + "]";
    int32_t eventNumber = -1;
    if (Status s = AddEvent(event, eventNumber, "0"); !s.ok())
        Notice("backup event: " + s.message());
    if (Status s = AddLastEvent(event); !s.ok())
        Notice("backup event: " + s.message());

    const TPackedDateTime previous = lastBackup_.When;
    lastBackup_.When = PackDateTime(today, now);
    lastBackup_.Computer.Clear();
    std::array<uint8_t, kBackupStampSize> image;
    EncodeBackupStamp(lastBackup_, image.data());
    const bool written = f.WriteAt(0, image.data());
    const int closed = CloseRecordFile(f);
    if (!written || closed != 0) {
        Notice(path + ": the backup stamp could not be written; no backup was started");
        return TBackupCheck::Failed;
    }
    starter_->StartBackupRun(previous);
    return TBackupCheck::Started;
}

} // namespace korv
