// The periodic work of every workstation of the main program, run from the main window's
// 15-second timer whether an operator is logged in or not.
//
// Some of it runs once per installation, not once per workstation: the supervision pass once per
// time slot and the daily expiry of temporary schedules once per day. Two marker files record the
// last slot and the last day done; each is read and written under one update open (other writers
// wait), so the first workstation to reach a slot or a day does the work, after releasing the
// marker, and the others skip it. The guard-tour check runs on every workstation in every fifth
// minute (the tours' own marks keep a late round from being reported twice). The automatic backup
// starts on the workstation that made the previous backup, through a BackupStarter.
//
// TSupervisionSlot (\KORV\LSORT.DAT, one 17-byte record, little-endian):
//   off  size  type     field
//   0    11    str[10]  OperatorName  operator logged in on the workstation that ran the slot ("" none)
//   11   2     i16      SlotMark      mark of the last slot run
//   13   4     packed   SlotBegin     local date and time of that slot's first minute (0: none)
// A file of the first 13 bytes alone, or whose SlotBegin is not its SlotMark's slot (a station that
// wrote the mark alone), holds a mark without a date: it is read as the current slot's day or the
// one before.
// \KORV\LTMPCED.DAT: one byte, the day of the month on which the daily expiry last ran.
//
// Slots: the first of a day begins at 00:01, the next ones every slot length (in minutes) after it;
// every minute lies in one slot (00:00 in the day before's last). With 00:15 slots begin at hh:01,
// hh:16, hh:31 and hh:46. Slot mark: the slot's first minute in hundredths of hours
// (HHMMToHundredths: 08:16 is 827). A slot's late checks cover the minutes from the slot before's
// first minute to its own.
//
// Use (main program): one PeriodicTasks for the program's life; every 15 s the main window's timer has
// RunStationTasks run on a worker thread with the program's intake context (its configuration
// snapshot of the moment, its printing and intake hooks, all usable off the window's thread) and the
// name of the operator logged in on this workstation (empty when none), then RunBackupCheck on the
// window's thread once it has ended; the main window's backup item calls StartBackup(config, false).
// One RunStationTasks at a time; StartBackup and RunBackupCheck share nothing with it, so they may run
// meanwhile. Time is the program's clock (platform/Services.h), the computer this computer's name
// (platform::ComputerName).
#pragma once

#include "console/SupervisionPass.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"
#include "store/config/BackupStamp.h"
#include "store/config/Config.h"
#include "store/intake/EventIntake.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr std::string_view kSupervisionSlotFile = "\\KORV\\LSORT.DAT";
inline constexpr std::string_view kDailyExpiryFile = "\\KORV\\LTMPCED.DAT";
inline constexpr int kSupervisionSlotSize = 17;
// The operator's name and the mark: the record as a station that writes no date reads it.
inline constexpr int kSupervisionSlotMarkSize = 13;

struct TSupervisionSlot {
    ShortString<10> OperatorName;
    int16_t SlotMark = 0;
    TPackedDateTime SlotBegin = 0;
    bool operator==(const TSupervisionSlot&) const = default;
};

namespace codec {
inline constexpr int kSlotOperator = 0, kSlotMark = 11, kSlotBegin = 13;
static_assert(kSlotMark + 2 == kSupervisionSlotMarkSize && kSlotBegin + 4 == kSupervisionSlotSize);
void EncodeSupervisionSlot(const TSupervisionSlot& slot, uint8_t* out);
// `size` bytes at `in`: with fewer than 17, SlotBegin is 0.
TSupervisionSlot DecodeSupervisionSlot(const uint8_t* in, int size = kSupervisionSlotSize);
} // namespace codec

// The mark of the slot that time `hhmm` lies in, for a slot length `slotLength` (hhmm, above 0);
// *begins is set when a slot begins in that minute.
int16_t SupervisionSlotMark(int hhmm, int slotLength, bool* begins);

// What the main program plugs in to run a backup (the administration's backup run). Called on the
// main thread by StartBackup.
class BackupStarter {
public:
    virtual ~BackupStarter() = default;
    // Clears the backup run's disk-error flag, starts the run (on its own thread) and returns at once;
    // the main window shows its backup item as "Backup in Progress", disabled. `previousBackup` is the
    // stamp's date-time before this start. The run rewrites LastBkup.dat with its date-time and this
    // computer's name. Called only for a run that starts, never by a check that finds none due, so a
    // running backup's disk error is not cleared under it.
    virtual void StartBackupRun(TPackedDateTime previousBackup) = 0;
};

// What StartBackup did.
enum class TBackupCheck {
    Off,           // automatic backups are not set (RunPeriodicTasks only)
    NotDue,        // not in the configured hour, or the last backup is of today
    OtherComputer, // the last backup was made by another computer: it makes the next one
    Unfinished,    // the last run never finished (the stamp names no computer): only a run by hand starts
    NoStarter,     // due, but no backup run is installed: reported, and nothing is marked as done
    Started,       // event stored, stamp written, backup run started
    Failed,        // LastBkup.dat could not be opened or written (reported)
};

// What one RunPeriodicTasks call did.
struct TPeriodicReport {
    bool slotRan = false; // this workstation ran the supervision pass
    TSupervisionReport pass;
    bool expiryRan = false; // this workstation ran the daily expiry
    int expiredChanges = 0; // temporary-change markers applied
    int groupSchedules = 0; // schedules switched by group periods
    bool guardCheckRan = false;
    int lateRounds = 0;
    int pushedAgain = 0;     // alarms of earlier passes that reached the stack only now
    int lateStoredAgain = 0; // late openings and closings of earlier passes stored only now
    TBackupCheck backup = TBackupCheck::Off;
};

class PeriodicTasks {
public:
    // Where the tasks report what went wrong (files that cannot be opened, side files left for a
    // later pass, a backup that is due with no backup run installed): never a modal box, since they
    // run on a timer. The program's notice sink (platform/Services.h) when none is given.
    using NoticeSink = std::function<void(std::string_view text)>;
    explicit PeriodicTasks(NoticeSink notices = {});

    // REQUIRES: `starter` outlives its use; nullptr removes it.
    void SetBackupStarter(BackupStarter* starter) { starter_ = starter; }

    // The 15-second entry point: with the automatic late check set (ConfigCentralAutoSort), the slot,
    // the daily expiry and the guard-tour check at the current time; with automatic backups set, the
    // backup check. Alarms of a pass that were stored but not stacked are pushed again once a minute,
    // late openings and closings that could not be stored are stored again once a minute.
    TPeriodicReport RunPeriodicTasks(const TIntakeContext& intake, std::string_view operatorName);
    // The same in two parts: the store's work (the retries, the slot, the daily expiry and the
    // guard-tour check), which waits for files and keys as long as they are held and touches nothing of
    // the windows, and then the backup check, which starts the backup run.
    TPeriodicReport RunStationTasks(const TIntakeContext& intake, std::string_view operatorName);
    TBackupCheck RunBackupCheck(const TCompanyConfig& config);

    // Runs the supervision pass when the slot of `nowMillis` (the program's clock, read once by the
    // caller) has begun, this workstation has not seen it run, there is an account database and
    // LSORT.DAT does not already hold the slot (a new LSORT.DAT waits for a slot's first minute).
    // Slots missed since the last slot run, on any day (up to 31 days back; further back is told),
    // are caught up, each slot's late checks as that slot would have made them; after the clock was
    // put back, only the test-signal check runs until it passes the last slot run again (its tests
    // count real time). True when the pass ran here.
    bool RunSlotSupervision(const TIntakeContext& intake, int64_t nowMillis, std::string_view operatorName,
                            TSupervisionReport* pass);

    // Once a day per installation: applies the expired temporary schedule changes and the group
    // periods of all groups. A new LTMPCED.DAT only records the day. True when the expiry ran here.
    bool RunDailyExpiry(const TCompanyConfig& config, const TDateRec& today, TPeriodicReport* report);

    // In every fifth minute (once per minute value): the guard-tour check. True when it ran.
    bool RunGuardTourCheck(const TIntakeContext& intake, const TTimeRec& now, int* lateRounds);

    // Starts a backup run. The automatic form first checks that one is due: the configured hour, a
    // day after the last backup, and the last backup made by this computer (or by no named one). The
    // stamp read or written is kept (lastBackupStamp).
    TBackupCheck StartBackup(const TCompanyConfig& config, bool automatic);

    // The backup stamp as the last StartBackup read or wrote it (cleared before the first).
    const TBackupStamp& lastBackupStamp() const { return lastBackup_; }

private:
    void Notice(const std::string& text) const;
    // Pushes the alarms kept in unpushed_; the number that reached the stack.
    int PushAgain(const TCompanyConfig& config);

    NoticeSink notices_;
    BackupStarter* starter_ = nullptr;
    // Workstation memories, as at program start.
    int16_t lastSlotMark_ = 0;
    TPackedDateTime lastSlotDate_ = 0;
    int lastDay_ = 0;
    int lastGuardMinute_ = 99;
    TDateRec backupNoticeDate_; // the day a backup that could not start was last reported
    TBackupStamp lastBackup_;
    std::vector<TStackPush> unpushed_;
    std::vector<TLateRetry> lateRetries_; // late events not stored yet, tried again once a minute
    int lastPushMinute_ = -1;
};

} // namespace korv
