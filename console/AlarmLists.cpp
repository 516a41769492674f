/*
 * Fills the lists an operator picks events from, and takes a picked event from where it waits onto
 * the screen. A listed row is only a snapshot, so the two take functions look the event up again
 * before acting. Both keep one order: find the event, lock its account, read it, journal it, and
 * only then remove its stack entry or follow-up file. A refusal after the lock was won gives the
 * lock back; a success keeps it and hands the journal over inside the taken event.
 */
#include "console/AlarmLists.h"

#include "platform/Services.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/events/EventDatabase.h"
#include "store/events/Periods.h"
#include "store/events/StackJournal.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <cctype>

namespace korv {

// Builds the stack entry the event would need to wait again and journals it before the caller
// removes the original. A failed record is only reported as a notice: the journal object is
// returned all the same, so the take goes on and callers can use Settle without a null check.
std::shared_ptr<TStackJournal> RecordTakenEvent(const TEventRecord& stored, int32_t eventNumber, int32_t clientRecord) {
    auto journal = std::make_shared<TStackJournal>();
    TEventStackEntry entry;
    entry.eventNumber = eventNumber;
    entry.clientRecord = clientRecord;
    entry.dateTime = PackDateTime(stored.date, stored.time);
    entry.delay = 0;
    // The priority is kept as one digit character, so values above 9 are capped: 3 becomes '3', 12
    // becomes '9'.
    entry.StackPriority = static_cast<char>('0' + std::min<int>(stored.priority, 9));
    if (Status s = journal->Record(entry, StackDuplicates::Push, stored); !s.ok())
        platform::CurrentServices().notices->Notice("the event for the alarm screen is not recorded: " + s.message());
    return journal;
}

namespace {

platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

// An event number finds its record only together with a period, which comes from the entry's own
// date; the time half is unpacked and not used.
std::string PeriodOf(TPackedDateTime packed) {
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, packed);
    return MakePeriodName(date);
}

// The account's key in EVT.LCK for the session; false (and `message`) when it cannot be taken.
bool TakeAccountKey(int32_t clientRecord, std::string_view account, const Session& session, std::string& message,
                    TTakeOutcome& outcome) {
    TLockEntry holder;
    const std::string key = EventStackKey(clientRecord);
    const LockTake t = TakeLock(kEventLockFile, key, session.LockOwner(), &holder);
    if (t == LockTake::Taken)
        return true;
    Prompter().Beep();
    // Only a key held elsewhere is Busy, with the computer named from the entry passed to
    // TakeLock; the remaining results count as Failed with the lock table's message. On success
    // `message` and `outcome` keep what the caller had.
    message = t == LockTake::Held ? std::string(account) + ": busy on " + holder.computerName
                                  : LockTableFullMessage(kEventLockFile, key);
    outcome = t == LockTake::Held ? TTakeOutcome::Busy : TTakeOutcome::Failed;
    return false;
}

// Sizes are compared first, which also keeps std::equal from reading past the end of `b`: "ab12"
// matches "AB12", "ab1" does not. The casts are needed because toupper is undefined for negative
// char values.
bool SameAccount(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

// --- Selective list ---

std::vector<std::string> SelectiveHeadings() {
    const auto texts = CurrentLangue();
    return {"", texts->TxtTime2.str(), texts->TxtNumber3.str(), texts->TxtName7.str(), texts->TxtEvents.str()};
}

// An entry whose client or event cannot be read is skipped and the rest are still listed. One
// client buffer serves the whole loop, so its texts are copied into the row before the next read.
TSelectiveList ListSelective(const Session& session) {
    TSelectiveList list;
    TEventStack stack;
    ReadEventStack(stack);
    auto client = std::make_unique<TClientRecord>();
    // The kept-aside alarms wait as the slots' do: each is listed, and taken out of turn alike.
    for (const TEventStackEntry& entry : WaitingStackEntries(stack)) {
        // Cleared before the reads that can skip the entry: two waiting events that both fail to
        // read give no rows, yet `none` is false.
        list.none = false;
        if (!ReadClientRecord(entry.clientRecord, *client, session))
            continue;
        TEventRecord event;
        if (!ReadEvent(PeriodOf(entry.dateTime), event, entry.eventNumber))
            continue;
        TSelectiveRow row;
        // The whole entry travels with the row because TakeSelective later finds the event again
        // by its number, date and client record.
        row.entry = entry;
        if (entry.StackPriority != '0')
            row.priority = ShownStackPriority(entry.StackPriority);
        // Only '1' to '3' have a colour; '0' and '4' to '9' keep the white default.
        switch (entry.StackPriority) {
        case '1':
            row.colour = TPriorityCell::Red;
            break;
        case '2':
            row.colour = TPriorityCell::Yellow;
            break;
        case '3':
            row.colour = TPriorityCell::Green;
            break;
        default:
            break;
        }
        row.time = FormatTimeHMS(event.time);
        row.account = client->Account.str();
        row.name = client->ClientName.str();
        row.text = event.text.str();
        list.rows.push_back(std::move(row));
    }
    return list;
}

// Keeps the stack open for update from the lookup to the write, so the entry found is the one
// removed. `taken.client` may already be overwritten when the take is refused; the other fields of
// `taken` change only on success.
TTakeOutcome TakeSelective(const TEventStackEntry& listed, const Session& session, TTakenEvent& taken,
                           std::string& message) {
    message.clear();
    if (!taken.client)
        taken.client = std::make_unique<TClientRecord>();
    TRecordFile file;
    TEventStack stack;
    if (Status s = OpenEventStack(file, stack); !s.ok()) {
        message = s.message();
        return TTakeOutcome::Failed;
    }
    // Every way out without a write closes the stack unchanged.
    struct Closer {
        // Declared after `file`, so the closer runs before `file` is destroyed; the IsOpen test
        // makes it do nothing when the file is already closed.
        TRecordFile& f;
        ~Closer() {
            if (f.IsOpen())
                CloseRecordFile(f);
        }
    } closer{file};

    const std::vector<TEventStackEntry> waiting = WaitingStackEntries(stack);
    const auto found = std::find_if(waiting.begin(), waiting.end(), [&](const TEventStackEntry& e) {
        // All three fields must agree: event 12 of one period is not event 12 of another. Priority
        // and delay are not compared, so a change in those does not make the row count as gone.
        return e.eventNumber == listed.eventNumber && e.dateTime == listed.dateTime &&
               e.clientRecord == listed.clientRecord;
    });
    // Gone meanwhile: a beep, and the list is refreshed.
    if (found == waiting.end()) {
        Prompter().Beep();
        return TTakeOutcome::Gone;
    }
    // Checked before the account key is taken, so this way out has no lock to release.
    if (AwaitsItsJournal(stack, *found)) {
        message = CurrentLangue()->TxtPickUp.str() + ": still being queued, try again in a moment";
        return TTakeOutcome::Busy;
    }
    const TEventStackEntry entry = *found;
    ClearClient(*taken.client);
    if (!ReadClientRecord(entry.clientRecord, *taken.client, session)) {
        message = "client record " + std::to_string(entry.clientRecord) + " cannot be read";
        return TTakeOutcome::Failed;
    }
    // Once the key is taken, each failure below must release it; the successful end leaves it
    // held, which keeps other workstations off the account while its event is on the screen.
    TTakeOutcome refused = TTakeOutcome::Busy;
    if (!TakeAccountKey(entry.clientRecord, taken.client->Account.view(), session, message, refused))
        return refused;
    const std::string key = EventStackKey(entry.clientRecord);
    // Read before the entry leaves the stack: an event that cannot be read stays waiting.
    TEventRecord event;
    ClearEvent(event);
    Status why;
    if (!ReadEvent(PeriodOf(entry.dateTime), event, entry.eventNumber, &why)) {
        ReleaseLock(kEventLockFile, key);
        Prompter().Beep();
        // Covers a read that fails while `why` is still ok: the fixed text then takes the place of
        // the missing reason.
        message =
            taken.client->Account.str() + ": " + (why.ok() ? std::string("the event cannot be read") : why.message());
        return TTakeOutcome::Unreadable;
    }
    // Recorded before it leaves the stack (under EVT.STK): killed from then on, it is queued again.
    std::shared_ptr<TStackJournal> journal = RecordTakenEvent(event, entry.eventNumber, entry.clientRecord);
    // This changes only the copy in memory; the take counts once WriteEventStack succeeds. If the
    // write fails, the journal is settled, since the event still waits on the stack and must not
    // be queued a second time, and the key is released.
    RemoveStackEntry(stack, entry);
    if (Status s = WriteEventStack(file, stack); !s.ok()) {
        journal->Settle(); // still on the stack
        ReleaseLock(kEventLockFile, key);
        message = s.message();
        return TTakeOutcome::Failed;
    }
    // The account stored in the event wins over the one in the client record: the operator is told
    // of the mismatch and the take still succeeds.
    if (taken.client->Account.view() != event.account.view()) {
        taken.client->Account = event.account;
        Prompter().Show("client number doesn't match ");
    }
    taken.event = event;
    taken.eventNumber = entry.eventNumber;
    taken.clientRecordNumber = entry.clientRecord;
    taken.nextRow = 0;
    taken.journal = std::move(journal);
    return TTakeOutcome::Taken;
}

// --- Follow-up list ---

std::vector<std::string> FollowUpHeadings() {
    const auto texts = CurrentLangue();
    return {texts->TxtTime2.str(), texts->TxtNumber3.str(), texts->TxtName7.str(), texts->TxtEvents.str()};
}

// Follows TakeSelective, but the event waits in a side file instead of the stack: the file is read
// first, and erasing it is the last step that can fail. The event fields of `taken` are set only
// after that.
TTakeOutcome TakeFollowUp(std::string_view account, const Session& session, TTakenEvent& taken, std::string& message) {
    message.clear();
    if (!taken.client)
        taken.client = std::make_unique<TClientRecord>();
    // At most ten characters of the account count: a 12-character argument keeps its first 10, a
    // shorter one is used whole.
    const std::string shown(account.substr(0, 10));
    // Gone meanwhile: a beep, and the list is refreshed.
    const auto gone = [] {
        Prompter().Beep();
        return TTakeOutcome::Gone;
    };
    TTimeRec dueTime;
    TDateRec dueDate;
    TEventStackEntry entry;
    if (!ReadFollowUpFile(shown, dueTime, dueDate, kFollowUpExtension, entry))
        return gone();
    std::string fileName;
    // The claim needs the file's own name, so it is looked up in the listing by account, ignoring
    // case. No match is treated as a follow-up that has gone.
    for (const TSideFileName& name : ListSideFiles(TSideFileKind::FollowUp))
        if (SameAccount(name.account, shown))
            fileName = name.fileName;
    if (fileName.empty())
        return gone();
    ClearClient(*taken.client);
    // The number is tested first, so a negative one is refused without reading a client. No key is
    // held yet.
    if (entry.eventNumber < 0 || !ReadClientRecord(entry.clientRecord, *taken.client, session)) {
        message = shown + ": the follow-up holds no event of a known account";
        return TTakeOutcome::Failed;
    }
    TTakeOutcome refused = TTakeOutcome::Busy;
    if (!TakeAccountKey(entry.clientRecord, shown, session, message, refused))
        return refused;
    const std::string key = EventStackKey(entry.clientRecord);
    // Read before the claim: an event that cannot be read stays with its follow-up file, which the
    // supervision pass still brings back.
    TEventRecord event;
    Status why;
    if (!ReadEvent(PeriodOf(entry.dateTime), event, entry.eventNumber, &why)) {
        ReleaseLock(kEventLockFile, key);
        Prompter().Beep();
        message = shown + ": " + (why.ok() ? std::string("the event cannot be read") : why.message());
        return TTakeOutcome::Unreadable;
    }
    // Recorded before the claim: killed once the file is erased, the event is queued again.
    std::shared_ptr<TStackJournal> journal = RecordTakenEvent(event, entry.eventNumber, entry.clientRecord);
    // The erase is the claim: only the workstation whose erase succeeds goes on.
    TTakenSideFile file;
    Status problem;
    // The test passed in accepts any due date and time, because the operator takes the follow-up
    // back before it falls due.
    const TTakeResult claim = TakeDueSideFile(
        fileName, [](const TDateRec&, const TTimeRec&) { return true; }, &file, &problem);
    if (claim != TTakeResult::Taken) {
        journal->Settle(); // it stays with its follow-up file
        ReleaseLock(kEventLockFile, key);
        // Losing the file to another taker is no error: it gives the beep and an empty message,
        // while other results are Failed with their reason.
        if (claim == TTakeResult::Gone)
            return gone();
        message = problem.message();
        return TTakeOutcome::Failed;
    }
    taken.event = event;
    taken.eventNumber = event.eventNumber;
    taken.clientRecordNumber = entry.clientRecord;
    taken.nextRow = 0;
    taken.journal = std::move(journal);
    return TTakeOutcome::Taken;
}

// --- Armed lists ---

std::vector<std::string> ArmedHeadings() {
    const auto texts = CurrentLangue();
    return {texts->TxtNumber3.str(), texts->TxtName7.str(), texts->TxtPartition.str(), texts->TxtDate3.str(),
            texts->TxtTime2.str()};
}

TArmedLists ListArmedAndDisarmed(const Session& session) {
    TArmedLists lists;
    // A failed rebuild leaves the previous index: the lists show what it names.
    (void)RebuildArmedIndex();
    // Both grids come from the same index; the flag chooses the armed partitions (true) or the
    // disarmed ones (false).
    ListArmedStates(lists.armed, true, session);
    ListArmedStates(lists.disarmed, false, session);
    return lists;
}

} // namespace korv
