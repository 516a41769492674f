#include "store/intake/EventIntake.h"

#include "store/base/EventLines.h"

#include "platform/FileError.h"
#include "platform/KillPoints.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/BlockChains.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NewClients.h"
#include "store/accounts/Schedules.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"
#include "store/events/ActivityMap.h"
#include "store/events/EventAppends.h"
#include "store/events/EventPrinter.h"
#include "store/intake/CodeInterpretation.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korv {

namespace {

constexpr int kLineFieldCut = 20;
constexpr char kMessageMark = '\xFD';
constexpr char kDeactivationMark = '\xFE';
constexpr std::string_view kTenBlanks = "          ";

void Append(ShortString<kEventTextCapacity>& text, std::string_view more) {
    std::string t = text.str();
    t += more;
    text = t;
}

// What a batch's lines change in the schedules and the armed states, kept to be written once the
// lines are done, before their events: each changed record once, with its last value. The batch
// holds the schedule file from its first read or change and key "11" from its first armed state to
// its end, so nobody else changes them meanwhile; its lines read them back from here. Until the
// write, other programs read them as they were before the batch.
struct BatchChanges {
    // The schedules judged, as judged, by number: a schedule whose stamps come out as they are is
    // not changed again.
    std::map<int32_t, std::array<uint8_t, kScheduleRecordSize>> schedules;
    bool scheduleFileHeld = false;
    TArmedStateChanges armed;
    // The test-signal records restamped, with their last stamp.
    std::map<int32_t, TPackedDateTime> restamps;

    // The batch's update open of the schedule file, taken with its first change at the latest.
    Status HoldScheduleFile() {
        if (scheduleFileHeld)
            return Status::OK();
        TRecordFile f;
        const int r = OpenOrCreateRecordFileWrite(f, kScheduleFile, kScheduleRecordSize);
        CloseRecordFile(f);
        if (r != 0)
            return platform::FileStatus(r, platform::DataPath(kScheduleFile), "open");
        scheduleFileHeld = true;
        return Status::OK();
    }
    // Taken already at the batch's first read of a schedule, when the file is there: a judgement
    // usually follows, and the one open then serves the reads and the write. When it cannot be
    // taken, the read goes through a read open as it would outside a batch.
    void HoldScheduleFileToRead() {
        if (scheduleFileHeld || !TFileBatch::Active())
            return;
        TRecordFile f;
        scheduleFileHeld = TryOpenRecordFileWrite(f, kScheduleFile, kScheduleRecordSize, true /*retry*/) == 0;
        CloseRecordFile(f);
    }

    // Writes what was kept; a record that cannot be written is told as the line's step would be.
    void Write(TIntakeHooks& hooks) {
        if (Status s = RestampAutoTests(restamps); !s.ok())
            hooks.StepFailed("the last test of the account", s);
        restamps.clear();
        for (const auto& [number, bytes] : schedules) {
            TScheduleRecord schedule;
            codec::DecodeScheduleRecord(bytes.data(), schedule);
            int32_t recno = number;
            if (Status s = WriteSchedule(recno, schedule); !s.ok())
                hooks.StepFailed("the schedule of the event's partition", s);
        }
        schedules.clear();
        armed.Store([&](std::string_view account, const Status& why) {
            hooks.StepFailed("the armed state of " + std::string(account), why);
        });
    }
};

// What the code interpretation asks of the schedule, test-signal, guard-tour and armed-state files,
// for the schedule of the client's current partition. The schedule is the one of the partition the
// line is interpreted in (or of the account a redirect moved the event to), read when first asked
// for: most codes are no openings or closings and never need it.
class IntakeCodeHooks : public TCodeInterpretHooks {
public:
    IntakeCodeHooks(const TIntakeContext& intake, TClientRecord& client, BatchChanges* batch)
        : intake_(intake), batch_(batch) {
        ReadFor(client);
    }

    void ReadFor(const TClientRecord& client) {
        const int p = client.CurrentPartition <= 10 ? client.CurrentPartition : 0;
        scheduleNumber_ = client.Partitions[p].ScheduleLink;
        read_ = false;
    }
    const TScheduleRecord& schedule() {
        if (!read_ && batch_) {
            if (const auto it = batch_->schedules.find(scheduleNumber_); it != batch_->schedules.end()) {
                ClearSchedule(schedule_, intake_.config);
                codec::DecodeScheduleRecord(it->second.data(), schedule_);
                read_ = true;
            }
        }
        if (!read_) {
            ClearSchedule(schedule_, intake_.config);
            if (batch_ && scheduleNumber_ >= 0)
                batch_->HoldScheduleFileToRead();
            if (scheduleNumber_ >= 0 && !ReadSchedule(scheduleNumber_, schedule_, intake_.config))
                ClearSchedule(schedule_, intake_.config);
            read_ = true;
        }
        return schedule_;
    }

    void ClientMoved(const TClientRecord& client, int32_t) override { ReadFor(client); }
    bool IsScheduleActive(const TClientRecord&) override { return korv::IsScheduleActive(schedule()); }
    void EvaluateScheduleEvent(const TClientRecord&, bool opening, uint8_t& eventType, int& weekday) override {
        schedule();
        const ScheduleVerdict verdict = Evaluate(opening);
        if (!verdict.written.ok())
            intake_.hooks.StepFailed("the schedule of the event's partition", verdict.written);
        eventType = static_cast<uint8_t>(verdict.result);
        weekday = verdict.weekday;
    }
    void RestampAutoTest(int32_t link) override {
        if (batch_ && TFileBatch::Active()) {
            if (link >= 0)
                batch_->restamps[link] = AutoTestStampNow();
            return;
        }
        if (Status s = korv::RestampAutoTest(link); !s.ok())
            intake_.hooks.StepFailed("the last test of the account", s);
    }
    void CheckGuardRoundEvent(int32_t link, uint8_t& eventType) override {
        korv::CheckGuardRoundEvent(link, eventType);
    }
    void SetAreaDisarmed(std::string_view account, int partition, const TDateRec& date, const TTimeRec& time) override {
        SetArmedState(account, partition, false, date, time);
    }
    void SetAreaArmed(std::string_view account, int partition, const TDateRec& date, const TTimeRec& time) override {
        SetArmedState(account, partition, true, date, time);
    }

private:
    void SetArmedState(std::string_view account, int partition, bool armed, const TDateRec& date,
                       const TTimeRec& time) {
        Status s = batch_  ? batch_->armed.Set(account, partition, ArmedStateValue(armed, date, time))
                   : armed ? korv::SetAreaArmed(account, partition, date, time)
                           : korv::SetAreaDisarmed(account, partition, date, time);
        if (!s.ok())
            intake_.hooks.StepFailed("the armed state of " + std::string(account), s);
    }

    // The event type and the deciding weekday EvaluateScheduleEvent gives, and whether the
    // schedule's stamps were written (in a batch: kept for its end).
    struct ScheduleVerdict {
        Status written;
        int result = 0;
        int weekday = 0;
    };

    ScheduleVerdict Evaluate(bool opening) {
        ScheduleVerdict v;
        if (!batch_ || scheduleNumber_ < 0 || !TFileBatch::Active()) {
            v.written = korv::EvaluateScheduleEvent(scheduleNumber_, schedule_, opening, v.result, v.weekday);
            return v;
        }
        JudgeScheduleEvent(schedule_, opening, v.result, v.weekday);
        std::array<uint8_t, kScheduleRecordSize> bytes{};
        codec::EncodeScheduleRecord(schedule_, bytes.data());
        const auto it = batch_->schedules.find(scheduleNumber_);
        if (it != batch_->schedules.end() && it->second == bytes)
            return v;
        if (Status s = batch_->HoldScheduleFile(); !s.ok()) {
            v.written = s;
            return v;
        }
        batch_->schedules[scheduleNumber_] = bytes;
        return v;
    }

    const TIntakeContext& intake_;
    BatchChanges* batch_;
    int32_t scheduleNumber_ = -1;
    bool read_ = false;
    TScheduleRecord schedule_;
};

bool NeverQueued(uint8_t type) {
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 17:
    case 18:
    case 19:
    case 20:
    case 24:
    case 26:
    case 27:
    case 29:
        return true;
    default:
        return false;
    }
}

} // namespace

void TIntakeHooks::LineFailed(std::string_view line, const Status& why) {
    std::string shown(line);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32)
            c = '*';
    std::fprintf(stderr, "event line not stored: [%s] %s\n", shown.c_str(), why.ToString().c_str());
}

void TIntakeHooks::StepFailed(std::string_view what, const Status& why) {
    platform::CurrentServices().notices->Notice("intake: " + std::string(what) + " not updated: " + why.ToString());
}

uint8_t ReadPartitionTag(std::string_view text) {
    const size_t at = text.find("[ri");
    if (at == std::string_view::npos)
        return 0;
    std::string_view digits = text.substr(at + 3, 5);
    if (size_t close = digits.find(']'); close != std::string_view::npos)
        digits = digits.substr(0, close);
    if (digits.empty())
        return 0;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value <= 10 ? static_cast<uint8_t>(value) : 0;
}

TEventLineParts SplitEventLine(std::string_view line) {
    TEventLineParts parts;
    const size_t blank = line.find(' ');
    parts.account = std::string(line.substr(0, std::min(blank, line.size())).substr(0, kLineFieldCut));
    StripLeadingZeros(parts.account);
    if (blank != std::string_view::npos) {
        std::string_view after = line.substr(blank + 1);
        const size_t end = after.find(' ');
        std::string code(after.substr(0, std::min(end, after.size())).substr(0, kLineFieldCut));
        std::erase(code, ' ');
        parts.code = code;
        if (end != std::string_view::npos)
            parts.rest = std::string(after.substr(end + 1));
    }
    parts.partition = ReadPartitionTag(parts.rest);
    return parts;
}

EventLineKind ClassifyEventCode(std::string_view code) {
    if (code.find(kMessageMark) != std::string_view::npos)
        return EventLineKind::Message;
    if (MatchFoldedText(code, "@re"))
        return EventLineKind::LateOpening;
    if (MatchFoldedText(code, "@rs"))
        return EventLineKind::LateClosing;
    if (MatchFoldedText(code, "@at"))
        return EventLineKind::TestSignalMissing;
    if (MatchFoldedText(code, "@rr"))
        return EventLineKind::GuardRoundMissing;
    if (code.find(kDeactivationMark) != std::string_view::npos)
        return EventLineKind::DeactivationEnd;
    if (code.find("@xx") != std::string_view::npos)
        return EventLineKind::CallerNumber;
    return EventLineKind::AlarmCode;
}

namespace {

void Tell(TIntakeHooks& hooks, IntakeStep step, std::string_view line = {},
          EventLineKind kind = EventLineKind::AlarmCode) {
    hooks.Progress(TIntakeProgress{step, line, kind});
}

// A hash of account texts that a std::string_view looks up without a copy.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// What the lines of one batch read once for all of them: each account's record (or that it has
// none), as read before the first line. The intake writes no client record, and a record another
// station saves meanwhile is as if saved a moment after the batch.
struct BatchReads {
    struct Client {
        int32_t recno = -1;
        std::unique_ptr<TClientRecord> record; // none once handed to the account's last line
        size_t linesLeft = 0;                  // the lines of the batch that are still to read it
    };
    // By account: a batch reads thousands of accounts, each looked up for every line of it.
    std::unordered_map<std::string, Client, TextHash, std::equal_to<>> clients;
    BatchChanges changes;
};

// The batch's LoadClient of an account (not one asking for a free number), made when first asked.
// Whoever is logged in on this workstation: a real alarm must never become "Invalid" because the
// operator's group filter or an installer login hides the account.
BatchReads::Client& LoadBatchClient(BatchReads& reads, std::string_view account) {
    auto it = reads.clients.find(account);
    if (it == reads.clients.end())
        it = reads.clients.emplace(std::string(account), BatchReads::Client{}).first;
    BatchReads::Client& loaded = it->second;
    if (!loaded.record) {
        loaded.record = std::make_unique<TClientRecord>();
        LoadClient(account, loaded.recno, *loaded.record, Session::Station());
    }
    return loaded;
}

// An account's record number (-1: none) and record, as LoadClient reads them. The record is held
// on the heap: a batch keeps it with the line's event to its end, moved there instead of copied.
struct ClientRead {
    int32_t recno = -1;
    std::unique_ptr<TClientRecord> client;
};

ClientRead ClearedClientRead() {
    return ClientRead{-1, std::make_unique<TClientRecord>()};
}

// LoadClient, once a batch for each account. The account's last line of the batch takes the
// batch's record itself: most accounts of a large station have one line in a batch.
ClientRead LoadClientOnce(BatchReads* reads, std::string_view account) {
    // An account that starts with '-' asks for a free number, which is not read but chosen.
    if (!reads || account.starts_with('-')) {
        ClientRead read = ClearedClientRead();
        LoadClient(account, read.recno, *read.client, Session::Station());
        return read;
    }
    BatchReads::Client& loaded = LoadBatchClient(*reads, account);
    ClientRead read{loaded.recno, nullptr};
    if (loaded.linesLeft == 1) {
        loaded.linesLeft = 0;
        read.client = std::move(loaded.record);
        return read;
    }
    if (loaded.linesLeft > 0)
        --loaded.linesLeft;
    read.client = std::make_unique<TClientRecord>(*loaded.record);
    return read;
}

// Whether a line's account is one LoadClientOnce reads: one longer than the account field is
// nobody's (cutting it could reach another subscriber).
bool ReadableAccount(std::string_view account) {
    return !account.empty() && account.size() <= kAccountNumberCapacity;
}

// The partition whose codes a line of a known account is judged by: the line's, or the first
// partition when the line's has no code table.
uint8_t CodePartition(const TClientRecord& client, uint8_t partition) {
    return client.Partitions[partition].FirstCodeBlock == -1 ? 0 : partition;
}

// Whether a line of this kind searches its account's code table.
bool SearchesCodes(EventLineKind kind) {
    switch (kind) {
    case EventLineKind::AlarmCode:
    case EventLineKind::LateOpening:
    case EventLineKind::LateClosing:
    case EventLineKind::TestSignalMissing:
    case EventLineKind::GuardRoundMissing:
        return true;
    default:
        return false;
    }
}

// Accounts read ahead together: a backlog of thousands of accounts in one batch is read a slice at a
// time, so that what is read of each slice is let go before the next one is read.
constexpr size_t kAheadSlice = 1024;

// The accounts of a batch's lines read together, a slice at a time, each slice just before the
// first line that needs it: round by round (their index entries, their records, their code tables:
// each round's reads made at once), loaded into the batch's reads as each one's first line would
// load it, so that the lines find them there. Each slice is read as every station's files stand
// then (an import's batch is never met half-stored: ReadClientsAhead).
class TBatchAhead {
public:
    TBatchAhead(std::span<const TIntakeLine> lines, const BatchReads& reads) {
        std::unordered_map<std::string_view, size_t> listed; // where in `accounts_`
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].stored)
                continue;
            const TEventLineParts parts = SplitEventLine(lines[i].text);
            if (!ReadableAccount(parts.account) || parts.account.starts_with('-') ||
                reads.clients.contains(parts.account))
                continue;
            const auto [at, added] = listed.try_emplace(parts.account, accounts_.size());
            if (added) {
                accounts_.emplace_back(parts.account);
                linesOf_.push_back(0);
                if (accounts_.size() % kAheadSlice == 1)
                    sliceLines_.push_back(i);
            }
            ++linesOf_[at->second];
            if (SearchesCodes(ClassifyEventCode(parts.code)))
                searched_.emplace_back(at->second, parts.partition);
        }
        std::stable_sort(searched_.begin(), searched_.end(),
                         [](const auto& a, const auto& b) { return a.first / kAheadSlice < b.first / kAheadSlice; });
        nextSearched_ = searched_.begin();
    }
    TBatchAhead(const TBatchAhead&) = delete;
    TBatchAhead& operator=(const TBatchAhead&) = delete;
    // The next slice's reads are over before the batch ends (it is declared after the batch).
    ~TBatchAhead() { JoinNext(); }

    // Reads the slices whose first line is `line` or before it.
    void Before(size_t line, BatchReads& reads) {
        for (; nextSlice_ < sliceLines_.size() && sliceLines_[nextSlice_] <= line; ++nextSlice_)
            ReadSlice(nextSlice_ * kAheadSlice, reads);
    }

private:
    // A slice's reads made on a thread of their own while the lines of the slice before run: its
    // records, then the code chains its lines search, read through the batch's opens.
    struct NextSlice {
        size_t from = 0;
        TClientRecordsRead records;
        TCodeChainsRead codes;
        bool codesOpen = false;
        std::vector<std::pair<size_t, uint8_t>> searched; // place in the slice, partition
        std::thread worker;
    };

    std::span<const std::string> Slice(size_t from) const {
        return std::span<const std::string>(accounts_).subspan(from, std::min(kAheadSlice, accounts_.size() - from));
    }

    void JoinNext() {
        if (next_ && next_->worker.joinable())
            next_->worker.join();
    }

    // On the batch's thread: the slice from `from` prepared, then read on a thread.
    void StartNext(size_t from) {
        next_.reset();
        if (from >= accounts_.size())
            return;
        auto next = std::make_unique<NextSlice>();
        next->from = from;
        const size_t end = from + Slice(from).size();
        for (auto it = nextSearched_; it != searched_.end() && it->first < end; ++it)
            next->searched.emplace_back(it->first - from, it->second);
        if (!next->records.Prepare(Slice(from)))
            return; // read on the batch's thread when its first line comes
        next->codesOpen = next->codes.Prepare();
        NextSlice& n = *next;
        try {
            n.worker = std::thread([&n] {
                n.records.Read();
                if (!n.codesOpen)
                    return;
                std::vector<int32_t> firstBlocks;
                for (const auto& [place, partition] : n.searched)
                    if (const TClientRecord* r = n.records.Record(place); r && r->LoadedFlag != 0)
                        firstBlocks.push_back(r->Partitions[CodePartition(*r, partition)].FirstCodeBlock);
                n.codes.Read(firstBlocks);
            });
        } catch (const std::system_error&) {
            return; // no thread to be had: read on the batch's thread when its first line comes
        }
        next_ = std::move(next);
    }

    void ReadSlice(size_t from, BatchReads& reads) {
        const std::span<const std::string> slice = Slice(from);
        JoinNext();
        // What was read ahead stands unless an import's batch began meanwhile: then it is read again.
        const bool ahead = next_ && next_->from == from && next_->records.Settled();
        std::vector<TLoadedClient> loaded =
            ahead ? next_->records.Load(Session::Station()) : LoadClients(slice, Session::Station());
        for (size_t k = from; k < from + slice.size(); ++k) {
            TLoadedClient& l = loaded[k - from];
            reads.clients.insert_or_assign(accounts_[k], BatchReads::Client{l.recno, std::move(l.record), linesOf_[k]});
        }
        ForgetDoneChains(reads);
        std::vector<int32_t> firstBlocks;
        for (; nextSearched_ != searched_.end() && nextSearched_->first < from + slice.size(); ++nextSearched_) {
            const BatchReads::Client& client = LoadBatchClient(reads, accounts_[nextSearched_->first]);
            if (client.recno >= 0 && client.record && client.record->LoadedFlag != 0) {
                const int32_t first =
                    client.record->Partitions[CodePartition(*client.record, nextSearched_->second)].FirstCodeBlock;
                firstBlocks.push_back(first);
                chainsHeld_.emplace_back(nextSearched_->first, first);
            }
        }
        if (ahead && next_->codesOpen)
            next_->codes.Keep();
        ReadCodeChainsAhead(firstBlocks); // what the thread did not read
        // What no read took is not kept for later ones.
        TFileBatch::ForgetReadAhead();
        StartNext(from + kAheadSlice);
    }

    // The code chains of accounts whose lines are all done go: a backlog of thousands of accounts
    // would hold each one's chain to its end.
    void ForgetDoneChains(const BatchReads& reads) {
        std::vector<int32_t> done;
        std::erase_if(chainsHeld_, [&](const std::pair<size_t, int32_t>& held) {
            const auto it = reads.clients.find(accounts_[held.first]);
            if (it == reads.clients.end() || it->second.linesLeft > 0)
                return false;
            done.push_back(held.second);
            return true;
        });
        ForgetCodeChains(done);
    }

    std::vector<std::string> accounts_; // in the order of their first lines
    std::vector<size_t> linesOf_;       // the lines of each of `accounts_`
    std::vector<size_t> sliceLines_;    // the first line of each slice
    // The place in `accounts_` and the partition of each line that searches codes.
    std::vector<std::pair<size_t, uint8_t>> searched_;
    std::vector<std::pair<size_t, uint8_t>>::const_iterator nextSearched_;
    size_t nextSlice_ = 0;
    std::vector<std::pair<size_t, int32_t>> chainsHeld_; // the place of an account, its chain's first block
    std::unique_ptr<NextSlice> next_;                    // the next slice, read on a thread
};

// NoAreaDisarmed, with what the batch's lines changed.
bool BatchNoAreaDisarmed(const BatchReads* reads, std::string_view account) {
    if (!reads)
        return NoAreaDisarmed(account);
    TArmedValues values;
    reads->changes.armed.Read(values, account);
    return std::none_of(values.begin(), values.end(), [](int32_t v) { return v < 0; });
}

// Where one line of a call goes: its place, and the events whose last-100 entry waits for the end
// of the call (none: the line is put there at once).
// A line of a batch whose event is numbered and kept (TEventAppends), or was stored by an earlier
// try: what is left to do once the batch's events are written, in the order of the lines.
struct KeptLine {
    size_t index = 0;
    std::string_view line;
    TEventRecord event;
    const TEventRecord* again = nullptr; // the line's event as an earlier try stored it
    std::unique_ptr<TClientRecord> client;
    int32_t recno = -1;
    bool queued = false;
    bool duplicateCheck = false;
    Status why;       // the event could not even be kept
    Status journaled; // its journal record, as far as known when it was kept
};

struct LineSlot {
    size_t index = 0;
    std::vector<TEventRecord>* lastEvents = nullptr;
    TLineResult* result = nullptr;
    std::vector<size_t>* lastLines = nullptr; // the line of each entry of lastEvents
    BatchReads* reads = nullptr;              // none: every line reads for itself
    std::vector<KeptLine>* kept = nullptr;    // none: the line's event is written at once
};

// How a line went, and whether its entry (filled) is to be pushed.
struct LinePrepared {
    PrepareOutcome outcome = PrepareOutcome::Skipped;
    bool push = false;
};

// What follows the write of a line's event (`why`: it failed): the line's failure told, or its spool
// line, lists, log and notice.
LinePrepared ConcludeLine(const TIntakeContext& intake, const LineSlot& slot, std::string_view line,
                          TEventRecord& event, const TClientRecord& client, int32_t recno, bool queued,
                          TEventStackEntry& entry, const Status& why, const Status& journaled) {
    TIntakeHooks& hooks = intake.hooks;
    if (!why.ok()) {
        if (slot.result)
            slot.result->why = why;
        hooks.LineFailed(line, why);
        AppendEventLog("Event not stored: " + std::string(line) + " " + why.ToString(), kEventLogName);
        entry.eventNumber = -1;
        return {PrepareOutcome::Failed, false};
    }
    const int32_t number = event.eventNumber;
    if (slot.result) {
        slot.result->period = MakePeriodName(event.date);
        slot.result->eventNumber = number;
    }
    entry.eventNumber = number;
    const std::string stored = "event " + std::to_string(number) + " of " + MakePeriodName(event.date);
    if (!journaled.ok())
        hooks.StepFailed("the journal entry of " + stored, journaled);
    if (Status s = SpoolEventLine(intake.printing, event); !s.ok())
        hooks.StepFailed("the spool line of " + stored, s);
    if (slot.lastEvents) {
        slot.lastEvents->push_back(event);
        if (slot.lastLines)
            slot.lastLines->push_back(slot.index);
    } else if (Status s = AddLastEvent(event); !s.ok()) {
        hooks.StepFailed("the last-100 list with " + stored, s);
    }
    if (Status s = SetAccountActivity(recno, MakePeriodName(event.date), 1); !s.ok()) {
        hooks.StepFailed("the activity map with " + stored, s);
        if (slot.result)
            slot.result->listsWhy = s;
    }
    AppendEventLog(event.text.view(), kEventLogName);

    entry = StackEntryOf(event);

    Tell(hooks, IntakeStep::Notice);
    hooks.EventStored(event, client, recno);
    return {PrepareOutcome::Stored, queued};
}

// A line to prepare: when it came, its text and the suffix added to its event's text, the journal
// of the entries to push (none: not journaled) and where its results go.
struct PrepareRequest {
    TDateRec date;
    TTimeRec time;
    std::string_view line;
    std::string_view suffix;
    TStackJournal* journal = nullptr;
    LineSlot slot;
};

// Where PrepareOne leaves a line's event, whether the stack looks for its duplicate and its stack
// entry (eventNumber -1: none to push).
struct PreparedLine {
    TEventRecord& event;
    bool& duplicateCheck;
    TEventStackEntry& entry;
};

// Defined after PrepareOne, whose last step it is. `client` is the line's own record: a batch keeps it.
LinePrepared StoreLine(const TIntakeContext& intake, const PrepareRequest& in, const PreparedLine& out,
                       std::unique_ptr<TClientRecord> client, int32_t recno, bool queued);

// The account of a line and the kind of line.
struct LineAccount {
    ClientRead account;
    EventLineKind kind = EventLineKind::UnknownAccount;
};

// The account of a line read, and the kind of line. An account that is not known leaves the
// unknown account's record ("0", partition 0) and the record number read, -1 when the line names
// none.
LineAccount ReadLineAccount(const LineSlot& slot, const TEventLineParts& parts, uint8_t partition) {
    const bool readable = ReadableAccount(parts.account);
    // Read in place: the record is large, and a batch reads one a line.
    LineAccount read{readable ? LoadClientOnce(slot.reads, parts.account) : ClearedClientRead()};
    TClientRecord& client = *read.account.client;
    int32_t& recno = read.account.recno;
    const bool known = readable && recno >= 0 && client.LoadedFlag != 0;
    if (known) {
        client.CurrentPartition = CodePartition(client, partition);
        read.kind = ClassifyEventCode(parts.code);
        return read;
    }
    const int32_t given = parts.account.empty() ? -1 : recno;
    ResetClientRecord(client);
    client.Account = "0";
    client.CurrentPartition = 0;
    recno = given;
    return read;
}

// Whether the event goes to the waiting stack: not a kind that never does, nor one the company or
// the account's schedule says to store only. The schedule is read only for an opening or closing.
bool Queued(const TCompanyConfig& config, const TEventRecord& event, IntakeCodeHooks& codeHooks) {
    return !(NeverQueued(event.type) || (event.type == kEventUnknownAccount && config.AutoSaveInvalidAccount != 0) ||
             (event.type == kEventOpening && codeHooks.schedule().DisplayNormalOpening == 0) ||
             ((event.type == kEventClosing || event.type == kEventClosingOutside) &&
              codeHooks.schedule().DisplayNormalClosing == 0) ||
             config.AutoSaveAllEvents != 0);
}

LinePrepared PrepareOne(const TIntakeContext& intake, const PrepareRequest& in, const PreparedLine& out) {
    TIntakeHooks& hooks = intake.hooks;
    const std::string_view line = in.line;
    const LineSlot& slot = in.slot;
    TEventRecord& event = out.event;
    bool& duplicateCheck = out.duplicateCheck;
    Tell(hooks, IntakeStep::LineStart, line);
    ClearEvent(event);
    event.date = in.date;
    event.time = in.time;
    event.priority = 0;
    duplicateCheck = false;
    out.entry.eventNumber = -1;
    bool queued = true;

    TEventLineParts parts = SplitEventLine(line);
    event.partition = parts.partition;

    Tell(hooks, IntakeStep::AccountRead);
    LineAccount read = ReadLineAccount(slot, parts, event.partition);
    TClientRecord& client = *read.account.client;
    int32_t& recno = read.account.recno;
    const EventLineKind kind = read.kind;
    IntakeCodeHooks codeHooks(intake, client, slot.reads ? &slot.reads->changes : nullptr);
    Tell(hooks, IntakeStep::Classified, {}, kind);

    const auto textsNow = CurrentLangue();
    const TLangueTable& texts = *textsNow;
    const int32_t firstBlock = client.Partitions[client.CurrentPartition].FirstCodeBlock;
    auto special = [&](uint8_t type, std::string_view caption, uint8_t codeType) {
        event.type = type;
        event.text = std::string(kTenBlanks) + std::string(caption);
        ApplySpecialCode(firstBlock, codeType, event);
    };
    switch (kind) {
    case EventLineKind::LateOpening:
        if (intake.config.ShowLateOpening != 0) {
            special(kEventLateOpening, texts.TxtLateOpening.view(), kCodeTypeOpening);
        } else {
            event.type = kEventClosedForDay;
            event.text = std::string(kTenBlanks) + texts.TxtClosedForTheDay.str();
        }
        break;
    case EventLineKind::LateClosing:
        special(kEventLateClosing, texts.TxtLateClosing.view(), kCodeTypeClosing);
        break;
    case EventLineKind::DeactivationEnd: {
        const std::string pattern = parts.code.substr(1);
        if (pattern.empty()) {
            event.type = kEventAccountActiveAgain;
            event.text = std::string(kTenBlanks) + texts.TxtActiveAccount.str();
        } else {
            event.type = kEventCodesActiveAgain;
            event.text = std::string(kTenBlanks) + texts.TxtActiveCodeS.str() + "(" + pattern + ")";
        }
        break;
    }
    case EventLineKind::TestSignalMissing:
        // A missing test of an account that is open with a damaged link is not reported. Nothing
        // is stored, and nothing is to be pushed.
        if (!BatchNoAreaDisarmed(slot.reads, client.Account.view()) && client.TestSignalLink < -1)
            return {};
        special(kEventTestSignalMissing, texts.TxtAutoTestNotReceived.view(), kCodeTypeTestSignal);
        break;
    case EventLineKind::GuardRoundMissing:
        special(kEventGuardRoundMissing, texts.TxtGuardRoundNotReceived.view(), kCodeTypeGuardRound);
        break;
    case EventLineKind::UnknownAccount:
        event.type = kEventUnknownAccount;
        event.text = "[" + std::string(line) + "] " + texts.TxtInvalid.str();
        break;
    case EventLineKind::Message:
        event.type = kEventMessageLine;
        event.text = kTenBlanks;
        event.procedure = kAllProcedureSteps;
        break;
    case EventLineKind::CallerNumber:
        event.type = kEventNoProcedure;
        event.text = texts.TxtPhoneNumber5.str() + ": " + parts.code.substr(std::min<size_t>(3, parts.code.size())) +
                     "  ( " + client.TransmitterPhone.str() + " )";
        event.procedure = kAllProcedureSteps;
        break;
    case EventLineKind::AlarmCode: {
        std::string code = parts.code;
        // The event carries what the code meant, an unknown code or a deactivation included: the
        // line is stored either way.
        (void)InterpretAlarmCode(client, recno, code, event, codeHooks, intake.config);
        duplicateCheck = true;
        break;
    }
    }

    const uint8_t wp = client.CurrentPartition <= 10 ? client.CurrentPartition : 0;
    const std::string partitionName = client.Partitions[wp].PartitionName.str();
    if (partitionName.empty())
        Append(event.text, parts.rest);
    else
        Append(event.text, " [ri" + std::to_string(wp) + ":" + partitionName + "]");

    if (!Queued(intake.config, event, codeHooks)) {
        queued = false;
        event.notQueued = 1;
    }

    event.clientRecord = recno;
    Append(event.text, in.suffix);
    // Bytes of a line the receiver got from outside: a control byte (noise, a broken frame) would
    // reach the screens, the printouts, the logs and the mails. It goes.
    std::string text = event.text.str();
    if (std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }) > 0)
        event.text = text;
    return StoreLine(intake, in, out, std::move(read.account.client), recno, queued);
}

// The event of a prepared line written, with its journal record, then concluded (ConcludeLine) or,
// in a batch, kept to be concluded once the batch's events are written. True when its entry is to
// be pushed.
LinePrepared StoreLine(const TIntakeContext& intake, const PrepareRequest& in, const PreparedLine& out,
                       std::unique_ptr<TClientRecord> client, int32_t recno, bool queued) {
    TIntakeHooks& hooks = intake.hooks;
    const LineSlot& slot = in.slot;
    TEventRecord& event = out.event;
    const bool duplicateCheck = out.duplicateCheck;
    Tell(hooks, IntakeStep::Storing);
    int32_t number = -1;
    Status journaled;
    const TBeforeEventWrite record = [&](const TEventRecord& e) {
        if (Status s = hooks.EventNumbered(slot.index, e); !s.ok())
            return s;
        if (queued && in.journal)
            journaled = in.journal->Record(StackEntryOf(e), DuplicateRule(duplicateCheck, intake.config), e);
        return Status::OK();
    };
    const Status why = AddEvent(event, number, client->Account.view(), record);
    if (slot.kept) {
        // Concluded once the batch's events are written.
        KeptLine& k = slot.kept->emplace_back();
        k.index = slot.index;
        k.line = in.line;
        k.event = event;
        k.client = std::move(client);
        k.recno = recno;
        k.queued = queued;
        k.duplicateCheck = duplicateCheck;
        k.why = why;
        k.journaled = journaled;
        return {};
    }
    return ConcludeLine(intake, slot, in.line, event, *client, recno, queued, out.entry, why, journaled);
}

} // namespace

bool PrepareEvent(const TIntakeContext& intake, const TDateRec& date, const TTimeRec& time, std::string_view line,
                  std::string_view suffix, TEventRecord& event, bool& duplicateCheck, TEventStackEntry& entry,
                  PrepareOutcome* outcome, TStackJournal* journal) {
    const LinePrepared prepared = PrepareOne(intake, PrepareRequest{date, time, line, suffix, journal, LineSlot{}},
                                             PreparedLine{event, duplicateCheck, entry});
    if (outcome)
        *outcome = prepared.outcome;
    return prepared.push;
}

Status PushStackEntries(const std::vector<TStackPush>& pushes, const TCompanyConfig& config, int* stacked) {
    // The journals of these entries go with this update: not read as another program's.
    std::vector<std::string> journals;
    for (const TStackPush& p : pushes)
        if (p.journal && !p.journal->path().empty() &&
            std::find(journals.begin(), journals.end(), p.journal->path()) == journals.end())
            journals.push_back(p.journal->path());
    TJournalsPushedHere pushedHere(std::move(journals));
    TRecordFile file;
    TEventStack stack;
    if (Status s = OpenEventStack(file, stack); !s.ok())
        return s;
    int n = 0;
    std::vector<TStackJournal*> settled;
    for (const TStackPush& p : pushes) {
        const StackAdd added = AddStackEntry(p.entry, stack, p.duplicateCheck, config);
        n += added == StackAdd::Stacked || added == StackAdd::Kept;
        if (p.journal && std::find(settled.begin(), settled.end(), p.journal.get()) == settled.end())
            settled.push_back(p.journal.get());
    }
    Status s = WriteEventStack(file, stack, settled);
    if (s.ok() && stacked)
        *stacked = n;
    return s;
}

namespace {

// What the two modes share: the lines stored as one batch, then the entries pushed.
void InjectBatch(const TIntakeContext& intake, IntakeMode mode, std::span<const TIntakeLine> lines,
                 const TEventStackEntry& given, TIntakeReport& r, std::span<const TStackPush> ahead = {}) {
    TIntakeHooks& hooks = intake.hooks;
    r = TIntakeReport{};
    // The lines' files and then the stack and its journals are opened beneath one open of the folder.
    platform::DataFolderHold folder;
    Tell(hooks, IntakeStep::Start);

    // Entries an earlier call could not push go first: the stack takes them in arrival order.
    std::vector<TStackPush> kept(ahead.begin(), ahead.end());
    if (mode == IntakeMode::GivenEntry) {
        kept.push_back({given, false, nullptr});
    } else {
        auto journal = std::make_shared<TStackJournal>();
        std::vector<TEventRecord> lastEvents;
        std::vector<size_t> lastLines;
        bool again = false; // an event stored by an earlier try: the list may hold it already
        r.results.resize(lines.size());
        {
            // A batch of new accounts an import left half-stored goes back before this batch holds
            // anything, in the order of holds every update keeps.
            if (Status left = FinishNewClients(); !left.ok())
                platform::CurrentServices().notices->FileProblem(left);
            // One batch: each file is opened once for all the lines, the logs written once, the
            // journal's records and then the events written together once every line is numbered;
            // what follows an event's write (its lists, log and notice) comes after, line by line.
            TFileBatch batch;
            BatchReads reads;
            TCodeChainReads codes;
            TChainReads chains;
            TEventAppends appends;
            journal->KeepRecords();
            TBatchAhead readAhead(lines, reads);
            std::vector<KeptLine> keptLines;
            keptLines.reserve(lines.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                ++r.lines;
                readAhead.Before(i, reads);
                if (const TEventRecord* e = lines[i].stored) {
                    KeptLine& k = keptLines.emplace_back();
                    k.index = i;
                    k.again = e;
                    continue;
                }
                TDateRec date = lines[i].date;
                TTimeRec time = lines[i].time;
                if (!IsValidTime(time) || !IsValidDate(date)) {
                    ReadLocalDate(date);
                    ReadLocalTime(time);
                }
                TEventRecord event;
                bool duplicateCheck = false;
                TEventStackEntry entry;
                const LineSlot slot{i, &lastEvents, &r.results[i], &lastLines, &reads, &keptLines};
                r.results[i].outcome =
                    PrepareOne(intake, PrepareRequest{date, time, lines[i].text, lines[i].suffix, journal.get(), slot},
                               PreparedLine{event, duplicateCheck, entry})
                        .outcome;
            }
            // What the lines changed goes before the events that record it.
            reads.changes.Write(hooks);
            const Status journalWritten = journal->WriteKept();
            appends.Write();
            TActivityMarks marks;
            std::vector<size_t> marked; // the lines whose activity mark is kept
            for (KeptLine& k : keptLines) {
                TLineResult& result = r.results[k.index];
                if (const TEventRecord* e = k.again) {
                    result.outcome = PrepareOutcome::Stored;
                    result.period = MakePeriodName(e->date);
                    result.eventNumber = e->eventNumber;
                    lastEvents.push_back(*e);
                    lastLines.push_back(k.index);
                    again = true;
                    if (Status s = SetAccountActivity(e->clientRecord, result.period, 1); !s.ok())
                        result.listsWhy = s;
                    else if (e->clientRecord >= 0 && e->clientRecord < kActivityMapSize)
                        marked.push_back(k.index);
                    continue;
                }
                const Status why =
                    k.why.ok() ? appends.Written(MakePeriodName(k.event.date), k.event.eventNumber) : k.why;
                const Status journaled = k.queued && k.journaled.ok() ? journalWritten : k.journaled;
                TEventStackEntry entry;
                const LineSlot slot{k.index, &lastEvents, &result, &lastLines, &reads};
                const LinePrepared concluded =
                    ConcludeLine(intake, slot, k.line, k.event, *k.client, k.recno, k.queued, entry, why, journaled);
                const PrepareOutcome outcome = concluded.outcome;
                const bool push = concluded.push;
                result.outcome = outcome;
                if (outcome == PrepareOutcome::Stored)
                    ++r.stored;
                if (outcome == PrepareOutcome::Failed)
                    ++r.failed;
                if (push && entry.eventNumber >= 0)
                    kept.push_back({entry, k.duplicateCheck, journal});
                if (outcome == PrepareOutcome::Stored && result.listsWhy.ok() && k.recno >= 0 &&
                    k.recno < kActivityMapSize)
                    marked.push_back(k.index);
            }
            if (Status s = marks.Write(); !s.ok()) {
                hooks.StepFailed("the activity map with " + std::to_string(marked.size()) + " event(s)", s);
                for (size_t line : marked)
                    r.results[line].listsWhy = s;
            }
            if (!lastEvents.empty())
                if (Status s = AddLastEvents(lastEvents, again); !s.ok()) {
                    hooks.StepFailed("the last-100 list with " + std::to_string(lastEvents.size()) + " event(s)", s);
                    for (size_t line : lastLines)
                        r.results[line].listsWhy = s;
                }
        }
        Tell(hooks, IntakeStep::Stacking);
    }
    platform::KillPoint("intake.before-push");

    if (!kept.empty()) {
        if (Status s = PushStackEntries(kept, intake.config, &r.stacked); !s.ok()) {
            r.stacked = 0;
            r.unpushed = kept;
            // Those handed in were told when their own call failed.
            if (const size_t fresh = kept.size() - ahead.size(); fresh > 0) {
                const std::string what = std::to_string(fresh) + " stored alarm(s) not queued, kept for a later push";
                TellStackNotUpdated(what, s);
                hooks.StepFailed(what, s);
            }
        }
    }
    Tell(hooks, IntakeStep::End);
    hooks.StackNotification();
}

} // namespace

void InjectEvents(const TIntakeContext& intake, IntakeMode mode, TDateRec date, TTimeRec time,
                  std::span<const std::string_view> lines, std::string_view suffix, const TEventStackEntry& given,
                  TIntakeReport* report) {
    TIntakeReport local;
    // An invalid date or time is replaced once for the call, as the lines share them.
    if (!IsValidTime(time) || !IsValidDate(date)) {
        ReadLocalDate(date);
        ReadLocalTime(time);
    }
    std::vector<TIntakeLine> batch;
    if (mode == IntakeMode::Lines) {
        batch.reserve(lines.size());
        for (std::string_view line : lines)
            batch.push_back({line, date, time, suffix});
    }
    InjectBatch(intake, mode, batch, given, report ? *report : local);
}

void InjectEvents(const TIntakeContext& intake, std::span<const TIntakeLine> lines, TIntakeReport* report,
                  std::span<const TStackPush> ahead) {
    TIntakeReport local;
    InjectBatch(intake, IntakeMode::Lines, lines, TEventStackEntry(), report ? *report : local, ahead);
}

void InjectEvents(const TIntakeContext& intake, const TDateRec& date, const TTimeRec& time,
                  std::span<const std::string_view> lines, std::string_view suffix, TIntakeReport* report) {
    InjectEvents(intake, IntakeMode::Lines, date, time, lines, suffix, TEventStackEntry(), report);
}

void InjectEvents(const TIntakeContext& intake, const TDateRec& date, const TTimeRec& time, std::string_view text,
                  std::string_view suffix, TIntakeReport* report) {
    const std::vector<std::string_view> lines = SplitEventLines(text);
    InjectEvents(intake, IntakeMode::Lines, date, time, lines, suffix, TEventStackEntry(), report);
}

void InjectStackEntry(const TIntakeContext& intake, const TEventStackEntry& entry, TIntakeReport* report) {
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);
    InjectEvents(intake, IntakeMode::GivenEntry, date, time, {}, {}, entry, report);
}

} // namespace korv
