#include "console/PeriodicTasks.h"

#include "platform/Paths.h"
#include "platform/Services.h"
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
#include "store/text/LangueTable.h"

#include <algorithm>
#include <array>

namespace korv {

namespace codec {

void EncodeSupervisionSlot(const TSupervisionSlot& slot, uint8_t* out) {
    slot.OperatorName.Store(out + kSlotOperator);
    PutI16(out + kSlotMark, slot.SlotMark);
}

TSupervisionSlot DecodeSupervisionSlot(const uint8_t* in) {
    TSupervisionSlot slot;
    slot.OperatorName.Load(in + kSlotOperator);
    slot.SlotMark = GetI16(in + kSlotMark);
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

int16_t SupervisionSlotMark(int hhmm, int slotLength, bool* begins) {
    const int t = HHMMToHundredths(hhmm);
    const int length = HHMMToHundredths(slotLength);
    *begins = length > 0 && (t - 2) % length == 0;
    return static_cast<int16_t>(length > 0 ? (t / length) * length + 2 : 2);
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
    const TCompanyConfig& config = intake.config;
    TPeriodicReport report;
    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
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
        report.slotRan = RunSlotSupervision(intake, now, operatorName, &report.pass);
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
    if (config.AutoBackup == 1)
        report.backup = StartBackup(config, true /*automatic*/);
    return report;
}

namespace {

constexpr int kHundredthsPerDay = 2400;

// The mark of the slot `hhmm` lies in once that slot has begun; in the minute before a slot's first
// the previous slot is still the current one.
int16_t ReachedSlotMark(int hhmm, int slotLength, bool* begins) {
    const int16_t mark = SupervisionSlotMark(hhmm, slotLength, begins);
    if (HHMMToHundredths(hhmm) >= mark)
        return mark;
    bool ignored = false;
    const int previousMinute = hhmm % 100 > 0 ? hhmm - 1 : (hhmm >= 100 ? hhmm - 41 : 2359);
    return SupervisionSlotMark(previousMinute, slotLength, &ignored);
}

// The late checks of a pass run at `hhmm` in the slot `mark` when the last slot run is `stored`: they
// look back from the slot's first minute (*until, hhmm, negative when that was yesterday) over one
// slot normally, or back to where the slot `stored` began when slots were missed (within a day: the
// mark holds no date). Each deadline is thus examined by one pass only.
int LateWindow(int16_t stored, int16_t mark, int hhmm, int slotLength, int* until) {
    const int begin = HundredthsToHHMM(mark);
    *until = begin <= hhmm ? begin : SubtractHHMM(begin, 2400, 0);
    const int length = HHMMToHundredths(slotLength);
    const int since = ((mark - stored) % kHundredthsPerDay + kHundredthsPerDay) % kHundredthsPerDay;
    if (stored <= 0 || since <= length)
        return slotLength;
    return std::min(HundredthsToHHMM(since), 2359);
}

} // namespace

bool PeriodicTasks::RunSlotSupervision(const TIntakeContext& intake, const TTimeRec& now, std::string_view operatorName,
                                       TSupervisionReport* pass) {
    bool begins = false;
    const int hhmm = TimeToHHMM(now);
    const int slotLength = SupervisionSlotLength(intake.config.SupervisionInterval);
    const int16_t mark = ReachedSlotMark(hhmm, slotLength, &begins);
    if (mark == lastSlotMark_)
        return false;
    if (!AccountDatabaseExists())
        return false;

    // Created here when missing (never emptied), read and written under one hold: of two stations in
    // the same minute, the second finds the mark the first wrote. A slot whose first minute went by
    // without a pass (the program stopped, the machine asleep) is run at the next pass, looking back
    // over what was missed; a new file waits for a slot's first minute.
    TRecordFile f;
    if (const int r = OpenOrCreateRecordFileWrite(f, kSupervisionSlotFile, kSupervisionSlotSize); r != 0) {
        CloseRecordFile(f);
        Notice(platform::DataPath(kSupervisionSlotFile) + ": cannot be opened (" + std::to_string(r) +
               "); the supervision slot did not run");
        return false;
    }
    std::array<uint8_t, kSupervisionSlotSize> image{};
    const bool held = f.RecordCount() >= 1 && f.ReadAt(0, image.data());
    const TSupervisionSlot stored = held ? codec::DecodeSupervisionSlot(image.data()) : TSupervisionSlot{};
    if (stored.SlotMark == mark || (!held && !begins)) {
        CloseRecordFile(f);
        if (held)
            lastSlotMark_ = mark;
        return false;
    }
    lastSlotMark_ = mark;
    TSupervisionSlot slot;
    slot.OperatorName = operatorName;
    slot.SlotMark = mark;
    codec::EncodeSupervisionSlot(slot, image.data());
    const bool written = f.WriteAt(0, image.data());
    const int closed = CloseRecordFile(f);
    // The pass still runs: a slot skipped everywhere would lose more than one run twice.
    if (!written || closed != 0)
        Notice(platform::DataPath(kSupervisionSlotFile) + ": the slot mark could not be written (" +
               std::to_string(written ? closed : f.ioResult()) + ")");
    int until = 0;
    const int window = LateWindow(held ? stored.SlotMark : 0, mark, hhmm, slotLength, &until);
    *pass = RunSupervisionPass(intake, window, until);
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
