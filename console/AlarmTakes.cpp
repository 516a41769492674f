/*
 * Brings an event into the shared AlarmEventState and works out what its page shows. FromStack,
 * ShowTakenEvent and AdoptCreated are the three ways in; each sets the event, its client and
 * record numbers and hands the journal to AlarmWrites. Show then builds the lines, procedure,
 * panel and commands from that state, so it must come after them. The justTaken flag tells it
 * whether ReadTaken has to load the rest from the files first.
 */
#include "console/AlarmTakes.h"

#include "console/AlarmDelays.h"
#include "console/AlarmEventState.h"
#include "platform/Services.h"
#include "store/base/LockFiles.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/Periods.h"
#include "store/events/StackJournal.h"
#include "store/text/LangueTable.h"

#include <algorithm>

namespace korv {

AlarmTakes::AlarmTakes(AlarmEventState& state, AlarmWrites& writes, const Session& session,
                       std::function<std::shared_ptr<const TCompanyConfig>()> config, const TPrinting& printing)
    : state_(state), writes_(writes), session_(session), config_(std::move(config)), printing_(printing) {}

bool AlarmTakes::FromStack() {
    AlarmEventState& st = state_;
    auto journal = std::make_shared<TStackJournal>();
    // Fills the state directly. The journal is adopted only on success; otherwise the event is
    // cleared, so that no partly filled one stays behind.
    if (!TakeNextEvent(st.event, *st.client, st.eventNumber, st.clientRecordNumber, session_, journal.get())) {
        ClearEvent(st.event);
        return false;
    }
    writes_.Adopt(std::move(journal));
    return true;
}

bool AlarmTakes::ShowTakenEvent(TTakenEvent taken) {
    AlarmWrites::Guard guard(writes_);
    AlarmEventState& st = state_;
    // An installer's login has no event page.
    // Refused, its journal is let go: the next stack update queues it again.
    if (st.eventOnScreen || !st.autoTabAllowed || taken.eventNumber < 0 || !taken.client) {
        ReleaseLock(kEventLockFile, EventStackKey(taken.clientRecordNumber));
        return false;
    }
    st.event = taken.event;
    st.eventNumber = taken.eventNumber;
    *st.client = *taken.client;
    st.clientRecordNumber = taken.clientRecordNumber;
    // Set before Show, which places the current row from it.
    st.nextRow = taken.nextRow;
    writes_.Adopt(std::move(taken.journal));
    // Closed or parked, it leads back to the manual page it came from.
    st.takeNextAfterSave = false;
    st.justTaken = true;
    st.page = TAlarmPage::Auto;
    st.pollRunning = true;
    Show(false);
    // A row past the procedure's end (its codes changed since it was parked): from the top.
    if (taken.nextRow > st.procedure.lastRow)
        st.currentRow = 0;
    // Needed here because Show leaves the focus alone for an event just taken.
    st.Focus(TAlarmFocus::Grid);
    return true;
}

void AlarmTakes::AdoptCreated(const TCreatedEvent& created) {
    AlarmEventState& st = state_;
    st.event = created.event;
    st.eventNumber = created.eventNumber;
    *st.client = *created.client;
    // A partition number past the end becomes the last one, kPartitionCount - 1, so that it can
    // index Partitions.
    st.client->CurrentPartition = std::min<uint8_t>(created.event.partition, kPartitionCount - 1);
    st.clientRecordNumber = created.clientRecordNumber;
    st.steps = created.steps;
    st.schedule = created.schedule;
    st.city = created.city;
    st.installer = created.installer;
    st.followUpWaiting = created.followUpWaiting;
    // With justTaken false, Show skips ReadTaken and keeps the steps, schedule, city and installer
    // copied above.
    st.takeNextAfterSave = st.justTaken = false;
    ClearAction(st.action);
    writes_.Adopt(created.journal);
}

void AlarmTakes::ReadTaken() {
    AlarmEventState& st = state_;
    ReadComment(st.comment, st.period, st.event.commentRecord);
    // The steps are worked on in state_.steps while the event's own field stays empty;
    // ReturnEventToStack copies them back before writing.
    st.steps = st.event.procedure.str();
    st.event.procedure = "";
    // 255 means no follow-up. Any other mark, such as the 0 SaveWithDelay sets, gives option 6,
    // which Show passes to EventLine as a follow-up.
    st.manualOption = st.event.followUpMark != 255 ? 6 : -1;
    // Each event's own: a flag left by a manual event would hide the comment of every later one.
    st.followUpWaiting = AccountFollowUpWaiting(st.client->Account.view());
    const int p = st.event.partition;
    // The range is tested before the index is used. A partition without a code block falls back to
    // 0: partition 3 with FirstCodeBlock -1 is shown as partition 0. The schedule below depends on
    // this choice.
    const bool coded = p < kPartitionCount && st.client->Partitions[static_cast<size_t>(p)].FirstCodeBlock >= 0;
    st.client->CurrentPartition = static_cast<uint8_t>(coded ? p : 0);
    ReadSchedule(st.client->Partitions[st.client->CurrentPartition].ScheduleLink, st.schedule, *config_());
    ReadCity(st.city, st.client->CityNumber);
    st.installer.InstallerNumber = st.client->ClientInstaller;
    ReadInstaller(st.installer);
}

void AlarmTakes::Show(bool fromTake) {
    AlarmWrites::Guard guard(writes_);
    AlarmEventState& st = state_;
    const auto texts = CurrentLangue();
    st.pollIntervalMs = kAlarmPollMs;
    st.eventOnScreen = true;
    printing_.cancelled.store(false);
    // Must precede ReadTaken, which looks up the comment by this period.
    st.period = MakePeriodName(st.event.date);
    st.leaveAfterSave = false;
    if (st.justTaken)
        ReadTaken();

    st.clientLines = ClientLines(*st.client, st.city, st.event);
    st.notes = NoteLines(st.event, *st.client);
    st.eventLine = EventLine(st.event, st.manualOption == 6, *texts);
    st.installerLines = InstallerLines(st.installer, *st.client);
    st.clientBoxShown = true;

    st.showPartitionStates = true;
    DrawStrip();

    st.procedure = ExpandProcedure(st.steps, ProcedureSourcesFor(*st.client, st.city, session_), *texts);
    st.gridEnabled = true;
    // Kept within the procedure: nextRow 7 with lastRow 4 gives row 4, which ShowTakenEvent then
    // changes to 0 because 7 is past the end.
    st.currentRow = std::clamp(st.nextRow, 0, st.procedure.lastRow);
    st.rowPanel = TRowPanel();
    st.passWordPanelShown = false;

    st.commentText = CommentTextFromBlock(st.comment);
    ++st.commentVersion;

    st.scheduleShown = false;
    TDateRec today;
    ReadLocalDate(today);
    st.scheduleGrid = ScheduleGrid(st.schedule, st.client->Partitions[st.client->CurrentPartition].ScheduleLink,
                                   today.dayOfWeek, *texts);
    // The event's type comes first: the schedule is shown even when a follow-up is waiting.
    // Otherwise a waiting follow-up leaves the panel empty, and the comment is shown without one.
    if (ShowsSchedule(st.event.type)) {
        st.scheduleShown = true;
        st.panel = TEventPanel::Schedule;
    } else {
        st.panel = st.followUpWaiting ? TEventPanel::None : TEventPanel::Comment;
    }

    // Has to run before the note is handled, since it resets all commands and would switch memo
    // off again.
    SetCommands();

    // Cleared first, so that the previous client's note cannot remain when this one has none.
    ClearClientNote(st.note);
    st.noteExists = ReadClientNote(st.client->Account.view(), st.note, st.noteEndDate);
    if (st.noteExists && !fromTake) {
        st.commands.memo = true;
        platform::CurrentServices().prompter->Beep();
        platform::CurrentServices().prompter->Show(MemoNoteMessage(st.note, st.noteEndDate, *texts));
    }
    // For an event just taken, the focus is left to Acknowledged or ShowTakenEvent.
    if (!st.justTaken)
        st.Focus(TAlarmFocus::Grid);
    st.justTaken = false;
    ++st.generation;
}

void AlarmTakes::SetCommands() {
    TAutoCommands& c = state_.commands;
    c = TAutoCommands();
    c.save = true;
    c.pictures = viewer_ && viewer_->HasQuotePages(state_.client->Account.view());
    c.accountDisplay = c.events = viewer_ != nullptr;
    c.comments = c.procedure = c.schedules = c.pending = true;
    // Offered when the event has no ticket kind yet (-1) and a work order printer is set.
    c.workOrder = state_.event.ticketKind == -1 && printing_.settings.WorkOrderPrinter != 0;
}

// Called by Show and again on poll ticks. Once there is nothing to draw, the flag goes off and
// later ticks skip the reading, until Show sets it for the next event.
void AlarmTakes::DrawStrip() {
    if (!state_.showPartitionStates)
        return;
    TArmedValues values;
    ReadArmedStates(values, state_.client->Account.view());
    if (!DrawPartitionStrip(values, state_.strip))
        state_.showPartitionStates = false;
}

} // namespace korv
