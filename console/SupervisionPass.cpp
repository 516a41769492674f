#include "console/SupervisionPass.h"

#include "platform/Paths.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Schedules.h"
#include "store/base/Codec.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/events/EventSideFiles.h"
#include "store/intake/EventIntake.h"
#include "store/intake/SupervisionChecks.h"
#include "store/intake/TestSignals.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace korv {

namespace {

constexpr int kDefaultSlotLength = 15;
constexpr int kScheduleBlock = 10;

using Now = TPassTime;

Now ReadNow() {
    Now n;
    ReadLocalDate(n.date);
    ReadLocalTime(n.time);
    return n;
}

// The intake calls of the pass, in one place.
// One event line; false when its event could not be stored.
bool InjectLine(const TIntakeContext& intake, const Now& now, const std::string& line, TSupervisionReport& report) {
    TIntakeReport r;
    InjectEvents(intake, now.date, now.time, line, {}, &r);
    if (!r.unpushed.empty()) {
        report.unpushed.insert(report.unpushed.end(), r.unpushed.begin(), r.unpushed.end());
        report.problems.push_back(Status::IOError("the alarm of \"" + line.substr(0, line.size() - 1) +
                                                  "\" is stored but not on the stack yet"));
    }
    if (r.failed == 0)
        return true;
    report.problems.push_back(
        Status::IOError("the event of \"" + line.substr(0, line.size() - 1) + "\" could not be stored"));
    return false;
}

// A parked entry pushed back as it is; false when it did not reach the stack.
bool PushEntry(const TIntakeContext& intake, const Now&, const TEventStackEntry& entry) {
    TIntakeReport r;
    InjectStackEntry(intake, entry, &r);
    return r.stacked > 0;
}

bool IsAccountInactive(std::string_view account) {
    const int32_t recno = FindClientRecord(account);
    return recno >= 0 && IsClientInactive(recno) != 0;
}

// The accounts that a dossier on another computer holds in CLIENT.LCK. Read without touching the
// table: our own entries there belong to a dossier open on this computer and must stay.
std::vector<std::string> AccountsHeldElsewhere() {
    std::vector<TLockEntry> entries;
    std::vector<std::string> held;
    if (ReadLockTable(kClientLockFile, &entries) != 0)
        return held;
    const std::string self = platform::ComputerName();
    for (const TLockEntry& e : entries)
        if (!e.IsFree() && e.computerName != self)
            held.push_back(e.key);
    return held;
}

// A partition's late closing from an expired closing delay; the file is put back when its line
// could not be stored, so the next pass tries again.
void RaiseClosingDelay(const TIntakeContext& intake, const TSideFileName& name, const TTakenSideFile& taken,
                       const Now& now, TSupervisionReport& report) {
    const std::string line = name.account + " @RS  [ri" + name.extension.substr(2) + "]\r";
    if (InjectLine(intake, now, line, report)) {
        ++report.closingDelays;
        return;
    }
    if (Status s = RestoreSideFile(name.fileName, taken); !s.ok())
        report.problems.push_back(s);
}

void RaiseFollowUp(const TIntakeContext& intake, const TSideFileName& name, const TTakenSideFile& taken, const Now& now,
                   TSupervisionReport& report) {
    if (taken.size != kFollowUpFileSize)
        return; // erased without an event
    TEventStackEntry entry = codec::DecodeStackEntry(reinterpret_cast<const uint8_t*>(taken.bytes.data()));
    if (entry.eventNumber < 0)
        return;
    entry.StackPriority = '0';
    if (PushEntry(intake, now, entry)) {
        ++report.followUps;
        return;
    }
    report.problems.push_back(Status::IOError("the follow-up of account " + name.account +
                                              " could not be put back on the stack; it waits for the next pass"));
    if (Status s = RestoreSideFile(name.fileName, taken); !s.ok())
        report.problems.push_back(s);
}

// The due side files of one kind (and one partition, when `partition` is 0 or more; else in
// partition order).
void HandleDueFiles(const TIntakeContext& intake, TSideFileKind kind, int partition, const Now& now,
                    TSupervisionReport& report) {
    auto due = [&now](const TDateRec& date, const TTimeRec& time) {
        return IsSideFileDue(date, time, now.date, now.time);
    };
    std::vector<TSideFileName> names = ListSideFiles(kind);
    std::stable_sort(names.begin(), names.end(),
                     [](const TSideFileName& a, const TSideFileName& b) { return a.partition < b.partition; });
    for (const TSideFileName& name : names) {
        if (partition >= 0 && name.partition != partition)
            continue;
        TTakenSideFile taken;
        Status problem;
        const TTakeResult r = TakeDueSideFile(name.fileName, due, &taken, &problem);
        if (r == TTakeResult::Failed)
            report.problems.push_back(problem);
        if (r != TTakeResult::Taken)
            continue;
        if (kind == TSideFileKind::FollowUp)
            RaiseFollowUp(intake, name, taken, now, report);
        else
            RaiseClosingDelay(intake, name, taken, now, report);
    }
}

// The codes as they go into an event line: up to the first control byte, which would end the line
// or forge another one.
std::string LineSafeCodes(std::string codes) {
    for (size_t i = 0; i < codes.size(); ++i) {
        if (static_cast<unsigned char>(codes[i]) < ' ') {
            codes.resize(i);
            break;
        }
    }
    return codes;
}

// The stamps a judgement changed, laid over the schedule as it stands now.
void ApplyStampChanges(const TScheduleRecord& before, const TScheduleRecord& judged, TScheduleRecord& current) {
    for (size_t d = 0; d < current.Days.size(); ++d)
        for (size_t p = 0; p < kSchedulePeriodCount; ++p) {
            auto apply = [p](const TScheduleHalf& b, const TScheduleHalf& j, TScheduleHalf& c) {
                if (j.Stamp[p] != b.Stamp[p])
                    c.Stamp[p] = j.Stamp[p];
            };
            apply(before.Days[d].Opening, judged.Days[d].Opening, current.Days[d].Opening);
            apply(before.Days[d].Closing, judged.Days[d].Closing, current.Days[d].Closing);
        }
}

// Minutes of an hhmm duration.
int HHMMToMinutes(int hhmm) {
    return hhmm / 100 * 60 + hhmm % 100;
}

// The late checks of one slot length back from now.
TLateSlot OneSlotBack(const Now& now, int slotLength) {
    TLateSlot slot;
    slot.date = now.date;
    slot.until = now.time.hour * 60 + now.time.minute;
    slot.from = slot.until - HHMMToMinutes(slotLength);
    return slot;
}

// The late lines of a pass, stored together once every schedule is judged, and the schedules their
// judgements changed, written together after them.
struct LateBatch {
    std::vector<TLateRetry> lines;
    std::map<int32_t, TScheduleRecord> changed;
};

// Lines handed to the intake in one call: each call opens the event files once, and a call's
// look-ahead over its lines stays short.
constexpr size_t kLateLinesPerCall = 256;

// The closing delays that run, from one look at the folder: account and partition.
using ClosingDelays = std::set<std::pair<std::string, int>>;

ClosingDelays RunningClosingDelays() {
    ClosingDelays delays;
    for (const TSideFileName& name : ListSideFiles(TSideFileKind::ClosingDelay))
        delays.emplace(name.account, name.partition);
    return delays;
}

// A late opening or closing is judged as at the slot's time; its line joins the batch, and its
// stamps are written once the lines are stored (or when no line is due). A line that could not be
// stored is kept, with its judgement, for a retry, and its stamps are not written.
void CheckSchedule(int32_t recno, TScheduleRecord& s, const TLateSlot& slot, const ClosingDelays& delays,
                   LateBatch& batch) {
    const std::string account = s.Account.str();
    if (account.empty())
        return;
    const int partition = s.Partition;
    const std::string tag = "  [ri" + std::to_string(partition) + "]\r";
    // Only an account that can stand in an event line is raised.
    const bool lineable = IsSideFileAccount(account);
    const int at = slot.until / 60 * 100 + slot.until % 60;
    int result = 0, weekday = 0, ownTolerance = 0;
    const bool delayed = delays.count({account, partition}) > 0;
    auto handle = [&](bool judgedAsOpening, bool raise, const std::string& line, bool lateOpening) {
        TScheduleRecord judged = s;
        JudgeScheduleEventAt(judged, judgedAsOpening, slot.date, at, result, weekday);
        if (raise)
            batch.lines.push_back(TLateRetry{line, recno, s, judged, lateOpening});
        s = judged;
        batch.changed[recno] = s;
    };

    if (IsScheduleLateBetween(s, true /*opening*/, slot.date, slot.from, slot.until, ownTolerance) && !delayed) {
        // A late opening is judged as a closing at the slot's time: that stamps the period's closing
        // as done, so premises reported as not opened are not reported as not closed as well.
        const bool tolerated = ownTolerance > 0 || s.EntryTolerance > 0 || s.LateOpeningDelay > 0;
        const bool raise =
            lineable && ReadAreaState(account, partition) != kAreaDisarmed && tolerated && !IsAccountInactive(account);
        handle(false /*closing*/, raise, account + " @RE" + tag, true);
    }
    if (IsScheduleLateBetween(s, false /*opening*/, slot.date, slot.from, slot.until, ownTolerance)) {
        const bool raise = lineable && !delayed && !IsAccountInactive(account);
        handle(true /*opening*/, raise, account + " @RS" + tag, false);
    }
}

// Stores the batch's lines, in order, and writes each schedule with the stamps of its lines stored
// once its last line is handled (a schedule judged without a line first), so that a pass cut short
// leaves the stamps of what it stored.
void StoreLateBatch(const TIntakeContext& intake, const Now& now, LateBatch& batch, TSupervisionReport& report) {
    std::map<int32_t, size_t> lastLine;
    for (size_t i = 0; i < batch.lines.size(); ++i)
        lastLine[batch.lines[i].recno] = i;
    std::map<int32_t, TScheduleRecord> ready;
    auto write = [&ready, &report] {
        if (Status st = WriteSchedules(ready); !st.ok())
            report.problems.push_back(st);
        ready.clear();
    };
    for (const auto& [recno, schedule] : batch.changed)
        if (lastLine.count(recno) == 0)
            ready.emplace(recno, schedule);
    write();
    for (size_t first = 0; first < batch.lines.size(); first += kLateLinesPerCall) {
        const size_t end = std::min(batch.lines.size(), first + kLateLinesPerCall);
        std::string text;
        for (size_t i = first; i < end; ++i)
            text += batch.lines[i].line;
        TIntakeReport r;
        InjectEvents(intake, now.date, now.time, text, {}, &r);
        if (!r.unpushed.empty()) {
            report.unpushed.insert(report.unpushed.end(), r.unpushed.begin(), r.unpushed.end());
            report.problems.push_back(
                Status::IOError(std::to_string(r.unpushed.size()) + " late alarm(s) stored but not on the stack yet"));
        }
        for (size_t i = first; i < end; ++i) {
            TLateRetry& late = batch.lines[i];
            const int32_t recno = late.recno;
            const size_t k = i - first;
            if (k < r.results.size() && r.results[k].outcome != PrepareOutcome::Failed) {
                ++(late.opening ? report.lateOpenings : report.lateClosings);
            } else {
                report.problems.push_back(Status::IOError(
                    "the event of \"" + late.line.substr(0, late.line.size() - 1) + "\" could not be stored"));
                // Its stamps wait for the retry.
                ApplyStampChanges(late.judged, late.before, batch.changed[recno]);
                report.lateNotStored.push_back(std::move(late));
            }
            if (lastLine[recno] == i)
                ready.emplace(recno, batch.changed[recno]);
        }
        write();
    }
}

void EndDueDeactivationsAt(const TIntakeContext& intake, const Now& now, TSupervisionReport& report);
void CheckLateSchedulesAt(const TIntakeContext& intake, const std::vector<TLateSlot>& slots, const Now& now,
                          TSupervisionReport& report);

// Everything of a pass but the late checks, in order: follow-ups, the closing delays of partitions
// 0 to 10 in turn (from one scan of the folder), deactivations, test signals.
void RunSideWork(const TIntakeContext& intake, const Now& now, TSupervisionReport& report) {
    HandleDueFiles(intake, TSideFileKind::FollowUp, -1, now, report);
    HandleDueFiles(intake, TSideFileKind::ClosingDelay, -1, now, report);
    EndDueDeactivationsAt(intake, now, report);
    TIntakeReport tests;
    report.testSignals = CheckAutoTests(intake, &tests);
    if (!tests.unpushed.empty()) {
        report.unpushed.insert(report.unpushed.end(), tests.unpushed.begin(), tests.unpushed.end());
        report.problems.push_back(Status::IOError(std::to_string(tests.unpushed.size()) +
                                                  " missing test signal alarm(s) stored but not on the stack yet"));
    }
}

} // namespace

int SupervisionSlotLength(int configured) {
    return configured > 0 ? configured : kDefaultSlotLength;
}

TSupervisionReport RunSupervisionPass(const TIntakeContext& intake) {
    TSupervisionReport report;
    const Now now = ReadNow();
    CheckLateSchedulesAt(intake, {OneSlotBack(now, SupervisionSlotLength(intake.config.SupervisionInterval))}, now,
                         report);
    RunSideWork(intake, now, report);
    return report;
}

TSupervisionReport RunSupervisionPass(const TIntakeContext& intake, const std::vector<TLateSlot>& lateSlots,
                                      const TPassTime& at) {
    TSupervisionReport report;
    CheckLateSchedulesAt(intake, lateSlots, at, report);
    RunSideWork(intake, at, report);
    return report;
}

void CheckLateSchedules(const TIntakeContext& intake, int slotLength, TSupervisionReport& report) {
    const Now now = ReadNow();
    CheckLateSchedulesAt(intake, {OneSlotBack(now, slotLength)}, now, report);
}

void CheckLateSchedules(const TIntakeContext& intake, const std::vector<TLateSlot>& slots, TSupervisionReport& report) {
    CheckLateSchedulesAt(intake, slots, ReadNow(), report);
}

namespace {

void CheckLateSchedulesAt(const TIntakeContext& intake, const std::vector<TLateSlot>& slots, const Now& now,
                          TSupervisionReport& report) {
    if (slots.empty())
        return;
    // The slots of one day, judged together first: a schedule with no deadline of that day (or the
    // day before) within them is not judged slot by slot.
    struct Day {
        size_t first, end;
    };
    std::vector<Day> days;
    LateBatch batch;
    const ClosingDelays delays = RunningClosingDelays();
    // The account files the judgements read stay open over a run of blocks (a look at other
    // stations' reindex once a run, not once an account); a run is short enough that the files it
    // holds stay few.
    constexpr int kBlocksPerFileBatch = 25;
    std::optional<TFileBatch> files;
    for (size_t i = 0; i < slots.size(); ++i)
        if (days.empty() || CompareDates(slots[days.back().first].date, slots[i].date) != 0)
            days.push_back(Day{i, i + 1});
        else
            days.back().end = i + 1;
    for (int32_t first = 0;; first += kScheduleBlock) {
        if (first % (kScheduleBlock * kBlocksPerFileBatch) == 0) {
            files.reset();
            files.emplace();
        }
        std::vector<std::pair<int32_t, TScheduleRecord>> block;
        bool end = false;
        TRecordFile f;
        if (OpenRecordFileRead(f, kScheduleFile, kScheduleRecordSize) != 0) {
            CloseRecordFile(f);
            break;
        }
        const int64_t count = f.RecordCount();
        for (int32_t n = first; n < first + kScheduleBlock; ++n) {
            std::array<uint8_t, kScheduleRecordSize> image;
            if (n >= count || !f.ReadAt(n, image.data())) {
                end = true;
                break;
            }
            block.emplace_back(n, TScheduleRecord{});
            codec::DecodeScheduleRecord(image.data(), block.back().second);
        }
        CloseRecordFile(f);
        for (auto& [recno, schedule] : block)
            for (const Day& day : days) {
                const TLateSlot& a = slots[day.first];
                const TLateSlot& z = slots[day.end - 1];
                int value = 0;
                if (day.end - day.first > 1 && !IsScheduleLateBetween(schedule, true, a.date, a.from, z.until, value) &&
                    !IsScheduleLateBetween(schedule, false, a.date, a.from, z.until, value))
                    continue;
                for (size_t i = day.first; i < day.end; ++i)
                    CheckSchedule(recno, schedule, slots[i], delays, batch);
            }
        if (end)
            break;
    }
    files.reset();
    StoreLateBatch(intake, now, batch, report);
}

} // namespace

int RetryLateEvents(const TIntakeContext& intake, std::vector<TLateRetry>& retries, TSupervisionReport& report) {
    const Now now = ReadNow();
    int stored = 0;
    std::erase_if(retries, [&](const TLateRetry& r) {
        TSupervisionReport ignored;
        if (!InjectLine(intake, now, r.line, ignored))
            return false;
        ++stored;
        ++(r.opening ? report.lateOpenings : report.lateClosings);
        report.unpushed.insert(report.unpushed.end(), ignored.unpushed.begin(), ignored.unpushed.end());
        TScheduleRecord current;
        if (ReadSchedule(r.recno, current, intake.config) && current.Account == r.before.Account) {
            ApplyStampChanges(r.before, r.judged, current);
            int32_t recno = r.recno;
            if (Status st = WriteSchedule(recno, current); !st.ok())
                report.problems.push_back(st);
        }
        return true;
    });
    return stored;
}

bool HasClosingDelay(const TScheduleRecord& schedule, int partition) {
    const std::string extension = ClosingDelayExtension(partition);
    TTimeRec time;
    TDateRec date;
    TEventStackEntry entry;
    return !extension.empty() && ReadFollowUpFile(schedule.Account.view(), time, date, extension, entry);
}

void InjectDueFollowUps(const TIntakeContext& intake, std::string_view extension, TSupervisionReport& report) {
    const std::string up = platform::UpperName(extension);
    const Now now = ReadNow();
    if (up == kFollowUpExtension) {
        HandleDueFiles(intake, TSideFileKind::FollowUp, -1, now, report);
        return;
    }
    for (int p = 0; p < kSideFilePartitions; ++p)
        if (up == ClosingDelayExtension(p))
            HandleDueFiles(intake, TSideFileKind::ClosingDelay, p, now, report);
}

void EndDueDeactivations(const TIntakeContext& intake, TSupervisionReport& report) {
    EndDueDeactivationsAt(intake, ReadNow(), report);
}

namespace {

void EndDueDeactivationsAt(const TIntakeContext& intake, const Now& now, TSupervisionReport& report) {
    const std::vector<std::string> held = AccountsHeldElsewhere();
    for (const TSideFileName& name : ListSideFiles(TSideFileKind::Deactivation)) {
        if (std::find(held.begin(), held.end(), LockKey(name.account)) != held.end())
            continue;
        const bool wholeDays = name.partition < 0;
        auto due = [&now, wholeDays](const TDateRec& date, const TTimeRec& time) {
            if (wholeDays)
                return date.year < kNoEndYear && CompareDates(date, now.date) < 0;
            return IsSideFileDue(date, time, now.date, now.time);
        };
        TTakenSideFile taken;
        Status problem;
        const TTakeResult r = TakeDueSideFile(name.fileName, due, &taken, &problem);
        if (r == TTakeResult::Failed)
            report.problems.push_back(problem);
        if (r != TTakeResult::Taken)
            continue;
        const std::string codes =
            taken.size == kDeactivationFileSize
                ? LineSafeCodes(codec::GetShortString(reinterpret_cast<const uint8_t*>(taken.bytes.data()),
                                                      kDeactivationCodesCapacity))
                : std::string();
        const std::string digits = name.extension.substr(2);
        // The file is put back when its end could not be stored, so the next pass tries again.
        if (!codes.empty() &&
            !InjectLine(intake, now, name.account + " \xFE" + codes + "  [ri" + digits + "]\r", report)) {
            if (Status s = RestoreSideFile(name.fileName, taken); !s.ok())
                report.problems.push_back(s);
            continue;
        }
        ++report.deactivationsEnded;
    }
}

} // namespace

} // namespace korv
