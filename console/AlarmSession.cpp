#include "console/AlarmSession.h"

#include "console/BoxPage.h"
#include "platform/KillPoints.h"
#include "platform/NestedLoop.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/accounts/Users.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/events/EventBoxes.h"
#include "store/events/EventDatabase.h"
#include "store/events/EventStack.h"
#include "store/events/Periods.h"
#include "store/events/StackJournal.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace korv {

namespace {

platform::Prompter& SessionPrompter() {
    return *platform::CurrentServices().prompter;
}

bool DataFileExists(std::string_view name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::DataPath(name), ec);
}

// The stack entry that queues the event of `w` again.
template <typename W> TEventStackEntry StackEntryOf(const W& w) {
    TEventStackEntry entry;
    entry.eventNumber = w.eventNumber;
    entry.clientRecord = w.clientRecord;
    entry.dateTime = PackDateTime(w.event.date, w.event.time);
    entry.delay = 0;
    entry.StackPriority = static_cast<char>('0' + std::min<int>(w.event.priority, 9));
    return entry;
}

void NoticeJournal(const Status& s) {
    if (!s.ok())
        platform::CurrentServices().notices->Notice("the alarm screen's event is not recorded: " + s.message());
}

bool IsInBox(int kind, int32_t eventNumber, std::string_view period) {
    TPendingBox box;
    if (!ReadPendingBox(box, kind).ok())
        return false;
    for (int i = 0; i < box.Count(); ++i) {
        const TPendingItem& item = box.items[static_cast<size_t>(i)];
        if (item.eventNumber == eventNumber && MakePeriodName(item.event.date) == period)
            return true;
    }
    return false;
}

} // namespace

std::string PrioritySoundName(int priority) {
    return "SOUNDS\\P" + std::to_string(std::clamp(priority, 0, 9)) + "SOUND.WAV";
}

TCommentKey CommentKeyAction(int lineCount, int caretLineLength, int caretColumn, bool newLine) {
    lineCount = std::max(lineCount, 1);
    if (newLine)
        return lineCount + 1 > kCommentLineCount ? TCommentKey::Refuse : TCommentKey::Accept;
    if (caretLineLength < kCommentLineCapacity && caretColumn <= kCommentLineCapacity)
        return TCommentKey::Accept;
    // A full line: a character at its end opens the next line, one inside it has no room.
    if (caretColumn <= caretLineLength)
        return TCommentKey::Refuse;
    return lineCount + 1 > kCommentLineCount ? TCommentKey::Refuse : TCommentKey::NewLineFirst;
}

TCommentBlock CommentBlockFromText(std::string_view text) {
    TCommentBlock block;
    ClearComment(block);
    size_t line = 0;
    while (line < block.lines.size()) {
        const size_t end = text.find('\n');
        std::string piece(text.substr(0, end));
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        CutText(piece, kCommentLineCapacity);
        block.lines[line++] = piece;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return block;
}

std::string CommentTextFromBlock(const TCommentBlock& block) {
    std::string text;
    for (const auto& line : block.lines) {
        if (line.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += line.view();
    }
    return text;
}

AlarmSession::AlarmSession(const Session& session, std::function<std::shared_ptr<const TCompanyConfig>()> config,
                           const TPrinting& printing, Hooks hooks)
    : session_(session), config_(std::move(config)), printing_(printing), hooks_(std::move(hooks)),
      client_(std::make_unique<TClientRecord>()) {
    ClearEvent(event_);
    ClearComment(comment_);
    ClearAction(action_);
    ClearClientNote(note_);
}

AlarmSession::~AlarmSession() = default;

// --- The screen ---

void AlarmSession::Create() {
    page_ = TAlarmPage::Manual;
    takeNextAfterSave_ = eventOnScreen_ = alarmScreenOpen_ = justTaken_ = false;
    soundsOpen_ = hooks_.soundEnabled && hooks_.soundEnabled() && DataFileExists(kOnScreenReminderSound);
    for (int p = 0; p <= 9 && soundsOpen_; ++p)
        soundsOpen_ = DataFileExists(PrioritySoundName(p));
    CleanEventPage();
}

void AlarmSession::PrepareScreen() {
    WorkGuard guard(*this);
    // An installer's login sees neither the event page nor the lists of waiting events.
    autoTabAllowed_ = session_.groupFilter.empty();
    if (!eventOnScreen_)
        ShowManualPage();
    PrepareManualPage();
}

void AlarmSession::ShowManualPage() {
    if (eventOnScreen_)
        return;
    if (page_ == TAlarmPage::Auto) {
        pollRunning_ = false;
        manualOption_ = -1;
    }
    page_ = TAlarmPage::Manual;
    takeNextAfterSave_ = true;
    Focus(TAlarmFocus::ManualPage);
}

void AlarmSession::ShowAutoPage() {
    if (!autoTabAllowed_)
        return;
    page_ = TAlarmPage::Auto;
    pollIntervalMs_ = kAlarmPollFirstMs;
    pollRunning_ = true;
}

void AlarmSession::PrepareManualPage() {
    OpenDialModem();
    soundRepeat_ = false;
    manualOption_ = -1;
    alarmScreenOpen_ = true;
    if (hooks_.manualPagePrepared)
        hooks_.manualPagePrepared();
}

void AlarmSession::OpenDialModem() {
    const std::string port = printing_.settings.DialModemPort.str();
    if (port.empty() || modem_.isOpen())
        return;
    if (!modem_.Open(port).ok())
        SessionPrompter().Show(CurrentLangue()->TxtAutomaticDialModemPort2);
}

void AlarmSession::PollTick() {
    // Never underneath another call, a message box or the acknowledgement: one take at a time.
    if (working_ > 0 || writing_ || ending_ || ackPending_ || boxWait_.waiting ||
        platform::InNestedLoopHolding(screen_) || !pollRunning_)
        return;
    WorkGuard guard(*this);
    if (eventOnScreen_) {
        DrawStrip();
        return;
    }
    TakeNext();
}

void AlarmSession::Acknowledged() {
    if (!ackPending_)
        return;
    WorkGuard guard(*this);
    ackPending_ = false;
    soundRepeat_ = false;
    Focus(TAlarmFocus::Grid);
    if (noteExists_ && eventOnScreen_) {
        commands_.memo = true;
        SessionPrompter().Beep();
        SessionPrompter().Show(MemoNoteMessage(note_, noteEndDate_, *CurrentLangue()));
    }
}

void AlarmSession::ExitAutoPage() {
    WorkGuard guard(*this);
    if (writing_)
        return;
    if (!eventOnScreen_) {
        ShowManualPage();
        return;
    }
    leaveAfterSave_ = true;
    Park(manualTab_ == kWorkOrderBoxKind ? kWorkOrderBoxKind : kPendingBoxKind);
}

void AlarmSession::LeaveScreen() {
    WorkGuard guard(*this);
    modem_.Close();
    alarmScreenOpen_ = false;
    pollRunning_ = false;
}

void AlarmSession::ReturnEventToStack() {
    WorkGuard guard(*this);
    ending_ = true;
    CancelBoxKeyWait();
    if (!eventOnScreen_ || eventNumber_ < 0)
        return;
    platform::NoticeSink& notices = *platform::CurrentServices().notices;
    if (writing_) {
        // The write's worker owns the event and its journal until it ends: the journal queues it.
        notices.Notice("the alarm screen ended while its write ran: account " + event_.account.str() +
                       " goes back to the stack at the next update");
        return;
    }
    CommitComment();
    // Written with its procedure, so that whoever takes it finds its rows again.
    event_.procedure = steps_;
    EventWrite w = EventCopy();
    CoverStored(w);
    if (Status s = WriteKept(w); !s.ok())
        notices.Notice("the event on the alarm screen could not be written back: " + s.message());
    const TEventStackEntry entry = StackEntryOf(w);
    TRecordFile file;
    TEventStack stack;
    Status s = OpenEventStack(file, stack);
    if (s.ok()) {
        AddStackEntry(entry, stack, false /*duplicateCheck*/, *config_());
        // Its record goes with the push, under EVT.STK; let go, for the next update, when that fails.
        s = WriteEventStack(file, stack, {w.journal.get()});
    }
    if (!s.ok())
        notices.Notice("the event on the alarm screen (account " + event_.account.str() + ", event " +
                       std::to_string(eventNumber_) + " of " + period_ +
                       ") could not go back on the stack: " + s.message());
    ReleaseLock(kEventLockFile, EventKey());
    CleanEventPage();
}

// --- Taking and showing ---

bool AlarmSession::TakeNext() {
    WorkGuard guard(*this);
    if (eventOnScreen_)
        return false;
    auto journal = std::make_shared<TStackJournal>();
    if (!TakeNextEvent(event_, *client_, eventNumber_, clientRecordNumber_, session_, journal.get())) {
        ClearEvent(event_);
        return false;
    }
    journal_ = std::move(journal);
    TakeEvent();
    return true;
}

void AlarmSession::TakeEvent() {
    WorkGuard guard(*this);
    if (event_.eventNumber == -1)
        return;
    justTaken_ = true;
    if (hooks_.priorityChart)
        hooks_.priorityChart();
    ShowEvent(true);
    if (!pollRunning_) {
        pollRunning_ = true;
        return;
    }
    soundRepeat_ = true;
    ackPending_ = true;
    if (hooks_.acknowledge)
        hooks_.acknowledge();
}

void AlarmSession::ShowEvent(bool fromTake) {
    WorkGuard guard(*this);
    const auto config = config_();
    const auto texts = CurrentLangue();
    pollIntervalMs_ = kAlarmPollMs;
    eventOnScreen_ = true;
    printing_.cancelled.store(false);
    period_ = MakePeriodName(event_.date);
    leaveAfterSave_ = false;
    if (justTaken_) {
        ReadComment(comment_, period_, event_.commentRecord);
        steps_ = event_.procedure.str();
        event_.procedure = "";
        manualOption_ = event_.followUpMark != 255 ? 6 : -1;
        // Each event's own: a flag left by a manual event would hide the comment of every later one.
        followUpWaiting_ = FollowUpWaiting();
        const int p = event_.partition;
        const bool coded = p < kPartitionCount && client_->Partitions[static_cast<size_t>(p)].FirstCodeBlock >= 0;
        client_->CurrentPartition = static_cast<uint8_t>(coded ? p : 0);
        ReadSchedule(client_->Partitions[client_->CurrentPartition].ScheduleLink, schedule_, *config);
        ReadCity(city_, client_->CityNumber);
        installer_.InstallerNumber = client_->ClientInstaller;
        ReadInstaller(installer_);
    }

    clientLines_ = ClientLines(*client_, city_, event_);
    notes_ = NoteLines(event_, *client_);
    eventLine_ = EventLine(event_, manualOption_ == 6, *texts);
    installerLines_ = InstallerLines(installer_, *client_);
    clientBoxShown_ = true;

    showPartitionStates_ = true;
    DrawStrip();

    procedure_ = ExpandProcedure(steps_, ProcedureSourcesFor(*client_, city_, session_), *texts);
    gridEnabled_ = true;
    currentRow_ = std::clamp(nextRow_, 0, procedure_.lastRow);
    rowPanel_ = TRowPanel();
    passWordPanel_ = false;

    commentText_ = CommentTextFromBlock(comment_);
    ++commentVersion_;

    scheduleShown_ = false;
    TDateRec today;
    ReadLocalDate(today);
    scheduleGrid_ =
        ScheduleGrid(schedule_, client_->Partitions[client_->CurrentPartition].ScheduleLink, today.dayOfWeek, *texts);
    if (ShowsSchedule(event_.type)) {
        scheduleShown_ = true;
        panel_ = TEventPanel::Schedule;
    } else {
        panel_ = followUpWaiting_ ? TEventPanel::None : TEventPanel::Comment;
    }

    commands_ = TAutoCommands();
    commands_.save = true;
    LoadViewer();
    commands_.accountDisplay = commands_.events = viewer_ != nullptr;
    commands_.comments = commands_.procedure = commands_.schedules = commands_.pending = true;
    commands_.workOrder = event_.ticketKind == -1 && printing_.settings.WorkOrderPrinter != 0;

    ClearClientNote(note_);
    noteExists_ = ReadClientNote(client_->Account.view(), note_, noteEndDate_);
    if (noteExists_ && !fromTake) {
        commands_.memo = true;
        SessionPrompter().Beep();
        SessionPrompter().Show(MemoNoteMessage(note_, noteEndDate_, *texts));
    }
    if (!justTaken_)
        Focus(TAlarmFocus::Grid);
    justTaken_ = false;
    ++generation_;
}

void AlarmSession::OpenCreatedEvent(const TCreatedEvent& created) {
    WorkGuard guard(*this);
    if (eventOnScreen_ || !created.client || created.eventNumber < 0)
        return;
    CleanEventPage();
    event_ = created.event;
    eventNumber_ = created.eventNumber;
    *client_ = *created.client;
    client_->CurrentPartition = std::min<uint8_t>(created.event.partition, kPartitionCount - 1);
    clientRecordNumber_ = created.clientRecordNumber;
    steps_ = created.steps;
    schedule_ = created.schedule;
    city_ = created.city;
    installer_ = created.installer;
    followUpWaiting_ = created.followUpWaiting;
    takeNextAfterSave_ = justTaken_ = false;
    ClearAction(action_);
    if (created.closeAtOnce) {
        eventOnScreen_ = true;
        SaveAlarme();
        return;
    }
    ShowEvent(false);
    ShowAutoPage();
}

void AlarmSession::LoadViewer() {
    commands_.pictures = false;
    if (!viewer_)
        return;
    commands_.pictures = viewer_->HasQuotePages(client_->Account.view());
}

void AlarmSession::CleanEventPage() {
    eventOnScreen_ = false;
    panel_ = TEventPanel::None;
    rowPanel_ = TRowPanel();
    passWordPanel_ = false;
    commentText_.clear();
    ++commentVersion_;
    clientLines_.clear();
    installerLines_.clear();
    notes_ = TNoteBox();
    eventLine_.clear();
    strip_ = TPartitionStrip();
    showPartitionStates_ = false;
    scheduleGrid_ = TScheduleGrid();
    commands_ = TAutoCommands();
    gridEnabled_ = false;
    ClearEvent(event_);
    ClearComment(comment_);
    // Settled by the write that took the event away; one that was not is let go, for the next stack
    // update to queue.
    journal_.reset();
    steps_.clear();
    nextRow_ = 0;
    currentRow_ = 0;
    procedure_ = TProcedure();
    ++generation_;
}

void AlarmSession::DrawStrip() {
    if (!showPartitionStates_)
        return;
    TArmedValues values;
    ReadArmedStates(values, client_->Account.view());
    if (!DrawPartitionStrip(values, strip_))
        showPartitionStates_ = false;
}

// --- Procedure rows ---

void AlarmSession::SelectRow(int row) {
    if (row >= 0 && row <= procedure_.lastRow)
        currentRow_ = row;
}

void AlarmSession::HandleRow() {
    WorkGuard guard(*this);
    const int r = currentRow_;
    if (writing_ || !eventOnScreen_ || !gridEnabled_ || r < 0 || r >= static_cast<int>(procedure_.rows.size()))
        return;
    ClearAction(action_);
    action_.operatorNumber = session_.op.Number;
    action_.account = event_.account;
    ReadLocalTime(action_.time);
    TDateRec today;
    ReadLocalDate(today);
    const std::string date = FormatDate(today, 'I');

    TProcedureRow& row = procedure_.rows[static_cast<size_t>(r)];
    if (IsPublicServiceRow(row))
        event_.dialled = 1;
    ShortenRowLabel(row);
    std::string text = action_.text.str();
    if (!row.label.empty())
        text = date + ":" + row.label;
    CutText(text, kActionTextCapacity);
    if (!row.number.empty()) {
        text += "/" + row.number;
        CutText(text, kActionTextCapacity);
        switch (RowTarget(row)) {
        case TRowTarget::Dial:
            if (modem_.isOpen()) {
                const std::string command = DialCommand(config_()->DialPrefix.view(), row.number);
                if (!modem_.Send(command).ok()) {
                    // Until the next preparation of the manual page nothing more is dialled.
                    modem_.Close();
                    SessionPrompter().Show(CurrentLangue()->TxtAutomaticDialModemPort2);
                }
            }
            break;
        case TRowTarget::OpenLink:
            if (links_)
                links_->Open(ClassifyLink(row.number));
            break;
        case TRowTarget::ShowOnly:
        case TRowTarget::None:
            break;
        }
    }
    action_.text = text;

    rowPanel_ = TRowPanel();
    rowPanel_.row = r;
    rowPanel_.saveRow = r == procedure_.lastRow;
    rowPanel_.askPassWord = !rowPanel_.saveRow && procedure_.IsPartitionPhoneRow(r);
    rowPanel_.okEnabled = rowPanel_.saveRow;
    gridEnabled_ = false;
    panel_ = TEventPanel::Row;
    passWordPanel_ = false;
    commands_.comments = commands_.schedules = false;
    Focus(rowPanel_.askPassWord ? TAlarmFocus::RowPassWord : TAlarmFocus::RowComment);
}

void AlarmSession::SetRowPassWord(std::string_view text) {
    if (panel_ != TEventPanel::Row)
        return;
    std::string s(text);
    CutText(s, kPassWordMostChars);
    rowPanel_.passWord = s;
}

int32_t AlarmSession::CurrentUserBlock() const {
    return client_->Partitions[std::min<size_t>(client_->CurrentPartition, kPartitionCount - 1)].FirstUserBlock;
}

void AlarmSession::CheckRowPassWord() {
    WorkGuard guard(*this);
    if (panel_ != TEventPanel::Row)
        return;
    std::string typed = rowPanel_.passWord;
    CutText(typed, kPassWordMostChars);
    if (typed.empty()) {
        Focus(TAlarmFocus::RowComment);
        return;
    }
    std::string name;
    if (!FindUserByPassword(CurrentUserBlock(), typed, name)) {
        SessionPrompter().Beep();
        return;
    }
    SetRowComment(name + " " + rowPanel_.comment);
    Focus(TAlarmFocus::RowComment);
}

void AlarmSession::SetRowComment(std::string_view text) {
    if (panel_ != TEventPanel::Row)
        return;
    std::string s(text);
    CutText(s, kRowCommentMostChars);
    rowPanel_.comment = s;
    action_.comment = s;
    rowPanel_.okEnabled = true;
}

void AlarmSession::LogRow() {
    WorkGuard guard(*this);
    if (writing_ || panel_ != TEventPanel::Row || !rowPanel_.okEnabled)
        return;
    const int r = rowPanel_.row;
    const bool closing = r == procedure_.lastRow;
    rowPanel_ = TRowPanel();
    panel_ = TEventPanel::Comment;
    gridEnabled_ = true;
    commands_.comments = commands_.schedules = true;
    action_.eventNumber = event_.eventNumber;
    if (closing && (eventNumber_ < 0 || event_.eventNumber < 0))
        return;
    const auto texts = CurrentLangue();
    // The closing row closes the event and logs its action in one write: the account's key is held
    // until both are stored.
    std::optional<EventWrite> close;
    if (closing) {
        CommitComment();
        close = EventCopy();
    }
    // The panel names the row's action: who is called (the Ok button's text only for a row without one).
    std::string what = texts->TxtSave.str();
    if (!closing)
        what = r < static_cast<int>(procedure_.rows.size()) && !procedure_.rows[static_cast<size_t>(r)].label.empty()
                   ? procedure_.rows[static_cast<size_t>(r)].label
                   : texts->TxtOk.str();
    RunWrite(what, [this, action = action_, period = period_, close, r]() mutable -> std::function<void()> {
        Status written;
        if (close)
            written = WriteClosed(*close);
        // The closing row's action only once its close is written: it tells what happened.
        Status logged;
        if (written.ok())
            logged = AddAction(action, period);
        return [this, logged, written, close, r] {
            if (!logged.ok())
                Tell(logged.message());
            if (close) {
                Closed(*close, written);
                return;
            }
            nextRow_ = r + 1;
            currentRow_ = std::min(r + 1, procedure_.lastRow);
            Focus(TAlarmFocus::Grid);
        };
    });
}

void AlarmSession::SaveCommand() {
    if (!eventOnScreen_ || !gridEnabled_)
        return;
    currentRow_ = procedure_.lastRow;
    Focus(TAlarmFocus::Grid);
}

// --- Comment and panels ---

void AlarmSession::SetCommentText(std::string_view text) {
    commentText_ = std::string(text);
}

bool AlarmSession::AppendUserName(std::string_view passWord) {
    WorkGuard guard(*this);
    std::string typed(passWord);
    CutText(typed, kPassWordMostChars);
    if (typed.empty()) {
        passWordPanel_ = false;
        return true;
    }
    std::string name;
    if (!FindUserByPassword(CurrentUserBlock(), typed, name)) {
        SessionPrompter().Beep();
        return false;
    }
    commentText_ += name;
    ++commentVersion_;
    passWordPanel_ = false;
    return true;
}

void AlarmSession::TogglePassWordPanel() {
    if (eventOnScreen_)
        passWordPanel_ = !passWordPanel_;
}

void AlarmSession::ShowCommentPanel() {
    if (!eventOnScreen_ || panel_ == TEventPanel::Row)
        return;
    panel_ = TEventPanel::Comment;
    passWordPanel_ = !passWordPanel_;
    Focus(TAlarmFocus::Comment);
}

void AlarmSession::ShowSchedulePanel() {
    if (!eventOnScreen_ || panel_ == TEventPanel::Row)
        return;
    panel_ = TEventPanel::Schedule;
}

// --- Closing, parking ---

void AlarmSession::CommitComment() {
    comment_ = CommentBlockFromText(commentText_);
}

std::string AlarmSession::EventKey() const {
    return EventStackKey(clientRecordNumber_);
}

AlarmSession::EventWrite AlarmSession::EventCopy() {
    EventWrite w;
    w.event = event_;
    w.comment = comment_;
    w.eventNumber = eventNumber_;
    w.clientRecord = clientRecordNumber_;
    if (!journal_)
        journal_ = std::make_shared<TStackJournal>();
    w.journal = journal_;
    return w;
}

void AlarmSession::CoverStored(EventWrite& w) {
    if (!w.journal || w.journal->HasRecords())
        return;
    TEventRecord stored;
    if (ReadEvent(MakePeriodName(w.event.date), stored, w.eventNumber))
        NoticeJournal(w.journal->Record(StackEntryOf(w), StackDuplicates::Push, stored));
}

Status AlarmSession::WriteKept(EventWrite& w) {
    const TEventStackEntry entry = StackEntryOf(w);
    std::shared_ptr<TStackJournal> journal = w.journal;
    // Recorded under the event file's hold: killed before the write, the older image is recorded too.
    return WriteEvent(w.event, w.comment, w.event.account.view(), w.eventNumber,
                      [journal, entry](const TEventRecord& e) {
                          if (journal)
                              NoticeJournal(journal->Record(entry, StackDuplicates::Push, e));
                          return Status::OK();
                      });
}

Status AlarmSession::RecordClosingDelay(EventWrite& w, int partition) {
    TEventRecord stored;
    if (!w.journal || !ReadEvent(MakePeriodName(w.event.date), stored, w.eventNumber))
        return Status::IOError("the event of account " + w.event.account.str() + " cannot be read");
    return w.journal->Record(StackEntryOf(w), StackDuplicates::Push, stored, partition);
}

bool AlarmSession::RunWrite(std::string what, std::function<std::function<void()>()> write) {
    writing_ = true;
    auto job = [this, write = std::move(write)]() -> std::function<void()> {
        std::function<void()> then = write();
        return [this, then = std::move(then)] {
            writing_ = false;
            WorkGuard guard(*this);
            if (then)
                then();
        };
    };
    if (hooks_.runWrite) {
        if (hooks_.runWrite(std::move(what), std::move(job)))
            return true;
        writing_ = false;
        return false;
    }
    if (std::function<void()> done = job())
        done();
    return true;
}

Status AlarmSession::WriteClosed(EventWrite& w) {
    CoverStored(w);
    // The key stays held until the event is written: no other station takes the account meanwhile.
    Status s = WriteEvent(w.event, w.comment, w.event.account.view(), w.eventNumber);
    if (s.ok()) {
        platform::KillPoint("alarm.closed-written");
        // Killed between the write and this, the event is queued again only when the close left its
        // record as one recorded before (a close that changed nothing): twice rather than lost.
        if (w.journal)
            w.journal->Settle();
        ReleaseLock(kEventLockFile, EventStackKey(w.clientRecord));
    }
    return s;
}

void AlarmSession::Closed(const EventWrite& w, const Status& s, const std::function<void()>& failed) {
    if (!s.ok()) {
        // Still on screen, its key held; the comment block written, if it was, is not written twice.
        if (w.eventNumber == eventNumber_)
            event_.commentRecord = w.event.commentRecord;
        if (failed)
            failed();
        Tell(s.message());
        return;
    }
    if (w.event.ticketKind >= 0) {
        const Status p = PrintAlarmSheet(printing_, session_, w.event.text.view(), w.comment, *client_, w.event.time,
                                         w.event.date, installer_.InstallerName.view());
        if (!p.ok())
            Tell(p.message());
    }
    CleanEventPage();
    AfterEventLeft();
}

bool AlarmSession::SaveAlarme() {
    WorkGuard guard(*this);
    // A cleared event would be appended as a new one.
    if (writing_ || eventNumber_ < 0 || event_.eventNumber < 0)
        return false;
    CommitComment();
    auto closed = std::make_shared<bool>(false);
    const bool started =
        RunWrite(CurrentLangue()->TxtSave.str(), [this, w = EventCopy(), closed]() mutable -> std::function<void()> {
            const Status s = WriteClosed(w);
            return [this, w, s, closed] {
                *closed = s.ok();
                Closed(w, s);
            };
        });
    // Written on the spot (no runner), the outcome is known already.
    return started && (writing_ || *closed);
}

void AlarmSession::AfterEventLeft() {
    if (ending_)
        return;
    if (leaveAfterSave_ || !takeNextAfterSave_) {
        page_ = TAlarmPage::Auto; // so that ShowManualPage stops the poll
        ShowManualPage();
        PrepareManualPage();
        return;
    }
    TakeNext();
}

bool AlarmSession::Park(int kind) {
    WorkGuard guard(*this);
    if (writing_ || !eventOnScreen_ || eventNumber_ < 0 || boxWait_.waiting)
        return false;
    platform::Prompter& prompter = SessionPrompter();
    if (IsPendingBoxFull(kind)) {
        prompter.Beep();
        prompter.Show(CurrentLangue()->TxtPendingBoxIsFull.view());
        return false;
    }
    CommitComment();
    struct Parked {
        EventWrite write;
        bool parked = false;
        bool refused = false;
        std::string message;
    };
    auto parked = std::make_shared<Parked>();
    parked->write = EventCopy();
    const bool started = RunWithBoxKey(
        kind,
        [kind, parked, nextRow = nextRow_, steps = steps_, &session = session_] {
            parked->parked =
                ParkHoldingKey(kind, parked->write, nextRow, steps, session, &parked->message, &parked->refused);
            // Parked, it is another station's to take from the box.
            if (parked->parked)
                ReleaseLock(kEventLockFile, EventStackKey(parked->write.clientRecord));
        },
        [this, parked] {
            if (parked->write.eventNumber == eventNumber_)
                event_.commentRecord = parked->write.event.commentRecord;
            if (parked->refused)
                SessionPrompter().Beep(); // the box is full
            if (!parked->message.empty())
                Tell(parked->message);
            if (!parked->parked)
                return; // the event stays on screen, its account's key held
            CleanEventPage();
            AfterEventLeft();
        });
    // Parked on the spot (no runner), the outcome is known already.
    return started && (writing_ || parked->parked);
}

bool AlarmSession::ParkHoldingKey(int kind, EventWrite& w, int nextRow, const std::string& steps,
                                  const Session& session, std::string* message, bool* refused) {
    // The row reached goes in front of the step codes, so that the procedure resumes there.
    std::string resume(1, static_cast<char>(nextRow + 1));
    resume += steps;
    w.event.procedure = resume;
    CoverStored(w);
    Status s = WriteKept(w);
    if (s.ok()) {
        s = AddToPendingBox(w.event, w.eventNumber, kind, session);
        platform::KillPoint("alarm.parked");
    }
    // The box may hold the event although its action could not be logged: then it is parked.
    const bool parked = s.ok() || IsInBox(kind, w.eventNumber, MakePeriodName(w.event.date));
    // In its box it needs no record (killed just before this, the next stack update finds it boxed).
    if (parked && w.journal)
        w.journal->Settle();
    w.event.procedure = "";
    *refused = s.IsRefused();
    if (!s.ok())
        *message = s.message();
    return parked;
}

// --- The boxes' key ---

bool AlarmSession::RunWithBoxKey(int kind, std::function<void()> work, std::function<void()> after) {
    WorkGuard guard(*this);
    if (boxWait_.waiting || writing_)
        return false;
    boxWaitKind_ = kind;
    boxWork_ = std::move(work);
    boxAfter_ = std::move(after);
    return TryBoxKey();
}

void AlarmSession::RetryBoxKey() {
    if (!boxWait_.waiting)
        return;
    WorkGuard guard(*this);
    TryBoxKey();
}

void AlarmSession::CancelBoxKeyWait() {
    if (!boxWait_.waiting)
        return;
    boxWait_ = TBoxKeyWait();
    boxWork_ = nullptr;
    boxAfter_ = nullptr;
    // Esc asked to leave after parking: the event stays, and so does the operator.
    leaveAfterSave_ = false;
}

bool AlarmSession::TryBoxKey() {
    TLockEntry holder;
    const LockTake t = TakeLock(kGeneralLockFile, kLockKeyBoxes, session_.LockOwner(), &holder);
    if (t == LockTake::Held) {
        boxWait_.waiting = true;
        boxWait_.text = BoxBusyText(boxWaitKind_, holder.computerName);
        return false;
    }
    boxWait_ = TBoxKeyWait();
    std::function<void()> work = std::move(boxWork_);
    std::function<void()> after = std::move(boxAfter_);
    boxWork_ = nullptr;
    boxAfter_ = nullptr;
    if (t != LockTake::Taken) {
        leaveAfterSave_ = false;
        SessionPrompter().Beep();
        SessionPrompter().Show(t == LockTake::TableFull ? LockTableFullMessage(kGeneralLockFile, kLockKeyBoxes)
                                                        : BoxCaption(boxWaitKind_) + ": the box cannot be opened");
        return false;
    }
    const bool started = RunWrite(BoxCaption(boxWaitKind_), [work = std::move(work), after = std::move(after), this]() {
        if (work)
            work();
        ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
        return std::function<void()>([this, after] {
            // The box may have changed: the main window's pending count reads it again now, not at
            // its next refresh (it showed the count from before the park or the take back until then).
            if (hooks_.priorityChart)
                hooks_.priorityChart();
            if (after)
                after();
        });
    });
    // Not started (another write of the screen runs): the key goes back at once.
    if (!started)
        ReleaseLock(kGeneralLockFile, kLockKeyBoxes);
    return started;
}

void AlarmSession::RequestServiceTicket() {
    if (!eventOnScreen_ || !commands_.workOrder)
        return;
    event_.ticketKind = 1;
    commands_.workOrder = false;
}

void AlarmSession::ShowMemoNote() {
    WorkGuard guard(*this);
    if (!eventOnScreen_ || !noteExists_)
        return;
    SessionPrompter().Show(MemoNoteMessage(note_, noteEndDate_, *CurrentLangue()));
}

void AlarmSession::ShowAccount(console::AccountViewer::Page page) {
    WorkGuard guard(*this);
    if (writing_ || !viewer_ || !eventOnScreen_)
        return;
    if (page == console::AccountViewer::Page::Quote && !commands_.pictures)
        return;
    CommitComment();
    RunWrite(CurrentLangue()->TxtAccountDisplay.str(),
             [this, w = EventCopy(), page]() mutable -> std::function<void()> {
                 CoverStored(w);
                 const Status s = WriteKept(w);
                 return [this, w, s, page] {
                     if (!eventOnScreen_ || w.eventNumber != eventNumber_ || ending_)
                         return;
                     // A comment appended now is rewritten in place by the next write, not appended again.
                     event_.commentRecord = w.event.commentRecord;
                     if (!s.ok())
                         SessionPrompter().Show(s.message());
                     viewer_->ShowAccount(*client_, page == console::AccountViewer::Page::Events ? eventNumber_ : -1);
                     if (page == console::AccountViewer::Page::Quote)
                         viewer_->ShowQuotePages();
                     if (hooks_.accountViewerShown)
                         hooks_.accountViewerShown();
                 };
             });
}

void AlarmSession::OpenNoteLine(int line) {
    if (line < 0 || line >= static_cast<int>(notes_.lines.size()) || !links_)
        return;
    const TLink link = ClassifyLink(notes_.lines[static_cast<size_t>(line)]);
    if (link.kind == TLinkKind::Url || link.kind == TLinkKind::Document)
        links_->Open(link);
}

// --- State ---

void AlarmSession::Tell(const std::string& message) {
    if (ending_)
        platform::CurrentServices().notices->Notice("the alarm screen: " + message);
    else
        SessionPrompter().Show(message);
}

void AlarmSession::Focus(TAlarmFocus f) {
    focus_ = f;
    ++focusSerial_;
}

std::string AlarmSession::PrioritySoundPath() const {
    return platform::DataPath(PrioritySoundName(event_.priority));
}

bool AlarmSession::ShouldPlaySound() const {
    return soundRepeat_ && soundsOpen_ && hooks_.soundEnabled && hooks_.soundEnabled() &&
           DataFileExists(PrioritySoundName(event_.priority));
}

} // namespace korv
