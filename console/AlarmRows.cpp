/*
 * Turns the operator's actions on the event page into changes of the shared AlarmEventState and
 * into writes. A procedure row follows a fixed course: SelectRow makes it current, HandleRow
 * prepares its action, reaches its number and opens the row panel, the setters fill that panel,
 * and LogRow stores the action. The grid is disabled from HandleRow to LogRow, so one row is in
 * work at a time. The last row is special: logging it also closes the event.
 */
#include "console/AlarmRows.h"

#include "console/AlarmDialSounds.h"
#include "console/AlarmEventState.h"
#include "platform/Services.h"
#include "store/accounts/Users.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <optional>

namespace korv {

namespace {

platform::Prompter& RowsPrompter() {
    return *platform::CurrentServices().prompter;
}

} // namespace

AlarmRows::AlarmRows(AlarmEventState& state, AlarmWrites& writes, AlarmCourse& course, AlarmDialSounds& dial,
                     const Session& session)
    : state_(state), writes_(writes), course_(course), dial_(dial), session_(session) {}

// `lastRow` is itself a valid choice, being the closing row; an index outside the range leaves the
// current row as it was.
void AlarmRows::SelectRow(int row) {
    if (row >= 0 && row <= state_.procedure.lastRow)
        state_.currentRow = row;
}

void AlarmRows::HandleRow() {
    AlarmWrites::Guard guard(writes_);
    AlarmEventState& st = state_;
    const int r = st.currentRow;
    // A disabled grid means a row panel is already open, so a second Enter on the row neither
    // dials again nor resets the action being filled in.
    if (writes_.writing() || !st.eventOnScreen || !st.gridEnabled || r < 0 ||
        r >= static_cast<int>(st.procedure.rows.size()))
        return;
    ClearAction(st.action);
    st.action.operatorNumber = session_.op.Number;
    st.action.account = st.event.account;
    ReadLocalTime(st.action.time);
    TDateRec today;
    ReadLocalDate(today);
    const std::string date = FormatDate(today, 'I');

    TProcedureRow& row = st.procedure.rows[static_cast<size_t>(r)];
    if (IsPublicServiceRow(row))
        st.event.dialled = 1;
    ShortenRowLabel(row);
    std::string text = st.action.text.str();
    if (!row.label.empty())
        text = date + ":" + row.label;
    // Cut once before the number is added and once after, so the date and label have first claim
    // on the space and a long number loses out. Only the logged text is shortened: Reach works
    // from the row's own number.
    CutText(text, kActionTextCapacity);
    if (!row.number.empty()) {
        text += "/" + row.number;
        CutText(text, kActionTextCapacity);
        Reach(row);
    }
    st.action.text = text;

    st.rowPanel = TRowPanel();
    st.rowPanel.row = r;
    // The closing row can be confirmed at once; another row waits until SetRowComment enables Ok.
    // The pass word is asked only on a partition phone row that is not the closing one.
    st.rowPanel.saveRow = r == st.procedure.lastRow;
    st.rowPanel.askPassWord = !st.rowPanel.saveRow && st.procedure.IsPartitionPhoneRow(r);
    st.rowPanel.okEnabled = st.rowPanel.saveRow;
    st.gridEnabled = false;
    st.panel = TEventPanel::Row;
    st.passWordPanelShown = false;
    st.commands.comments = st.commands.schedules = false;
    st.Focus(st.rowPanel.askPassWord ? TAlarmFocus::RowPassWord : TAlarmFocus::RowComment);
}

// A link is opened only if an opener was installed; numbers that are only for show are left alone,
// though HandleRow has already put them in the action's text.
void AlarmRows::Reach(const TProcedureRow& row) {
    switch (RowTarget(row)) {
    case TRowTarget::Dial:
        dial_.Dial(row.number);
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

void AlarmRows::SetRowPassWord(std::string_view text) {
    if (state_.panel != TEventPanel::Row)
        return;
    std::string s(text);
    CutText(s, kPassWordMostChars);
    state_.rowPanel.passWord = s;
}

// An empty pass word just moves on to the comment, and an unknown one beeps and leaves the panel
// as it is. A match goes through SetRowComment, which limits the joined text and enables Ok: user
// "Guard" and comment "false alarm" give "Guard false alarm".
void AlarmRows::CheckRowPassWord() {
    AlarmWrites::Guard guard(writes_);
    if (state_.panel != TEventPanel::Row)
        return;
    std::string typed = state_.rowPanel.passWord;
    CutText(typed, kPassWordMostChars);
    if (typed.empty()) {
        state_.Focus(TAlarmFocus::RowComment);
        return;
    }
    std::string name;
    if (!FindUserByPassword(state_.CurrentUserBlock(), typed, name)) {
        RowsPrompter().Beep();
        return;
    }
    SetRowComment(name + " " + state_.rowPanel.comment);
    state_.Focus(TAlarmFocus::RowComment);
}

// Keeps the panel and the pending action in step, since LogRow stores the action and throws the
// panel away. Even an empty text enables Ok.
void AlarmRows::SetRowComment(std::string_view text) {
    if (state_.panel != TEventPanel::Row)
        return;
    std::string s(text);
    CutText(s, kRowCommentMostChars);
    state_.rowPanel.comment = s;
    state_.action.comment = s;
    state_.rowPanel.okEnabled = true;
}

void AlarmRows::LogRow() {
    AlarmWrites::Guard guard(writes_);
    AlarmEventState& st = state_;
    if (writes_.writing() || st.panel != TEventPanel::Row || !st.rowPanel.okEnabled)
        return;
    // Read before the panel is reset below, which would lose the row number.
    const int r = st.rowPanel.row;
    const bool closing = r == st.procedure.lastRow;
    st.rowPanel = TRowPanel();
    st.panel = TEventPanel::Comment;
    st.gridEnabled = true;
    st.commands.comments = st.commands.schedules = true;
    st.action.eventNumber = st.event.eventNumber;
    // An event without a stored number cannot be closed: the panel is already shut by now, and
    // nothing is written.
    if (closing && (st.eventNumber < 0 || st.event.eventNumber < 0))
        return;
    const auto texts = CurrentLangue();
    // The closing row closes the event and logs its action in one write: the account's key is held
    // until both are stored.
    std::optional<TEventWrite> close;
    if (closing) {
        // The memo must be committed before the copy is made, or the close would be written
        // without the latest comment.
        st.CommitComment();
        close = writes_.Copy(st);
    }
    // The panel names the row's action: who is called (the Ok button's text only for a row without one).
    std::string what = texts->TxtSave.str();
    if (!closing)
        what =
            r < static_cast<int>(st.procedure.rows.size()) && !st.procedure.rows[static_cast<size_t>(r)].label.empty()
                ? st.procedure.rows[static_cast<size_t>(r)].label
                : texts->TxtOk.str();
    // The write works on its own copies of the action, period and event, so later changes to the
    // screen state cannot reach it. The function it returns is the part that touches the screen.
    // `mutable` lets the write change its copies, and the closing copy is passed on to `course_`
    // afterwards.
    writes_.Run(what, [this, action = st.action, period = st.period, close, r]() mutable -> std::function<void()> {
        Status written;
        if (close)
            written = AlarmWrites::WriteClosed(*close);
        // The closing row's action only once its close is written: it tells what happened.
        Status logged;
        // For a row other than the closing one `written` is still the default Status, which counts
        // as ok, so its action is logged directly.
        if (written.ok())
            logged = AddAction(action, period);
        return [this, logged, written, close, r] {
            if (!logged.ok())
                writes_.Tell(logged.message());
            if (close) {
                course_.Closed(*close, written);
                return;
            }
            // Working row 2 of a procedure whose last row is 5 makes row 3 both next and current;
            // the cap keeps the current row from passing the closing row.
            state_.nextRow = r + 1;
            state_.currentRow = std::min(r + 1, state_.procedure.lastRow);
            state_.Focus(TAlarmFocus::Grid);
        };
    });
}

// Only moves the selection: nothing is saved until the operator works and logs the closing row.
void AlarmRows::SaveCommand() {
    if (!state_.eventOnScreen || !state_.gridEnabled)
        return;
    state_.currentRow = state_.procedure.lastRow;
    state_.Focus(TAlarmFocus::Grid);
}

void AlarmRows::SetCommentText(std::string_view text) {
    state_.commentText = std::string(text);
}

// True means the panel is done with, which includes an empty pass word that adds nothing; an
// unknown one keeps the panel open for another try.
bool AlarmRows::AppendUserName(std::string_view passWord) {
    AlarmWrites::Guard guard(writes_);
    std::string typed(passWord);
    CutText(typed, kPassWordMostChars);
    if (typed.empty()) {
        state_.passWordPanelShown = false;
        return true;
    }
    std::string name;
    if (!FindUserByPassword(state_.CurrentUserBlock(), typed, name)) {
        RowsPrompter().Beep();
        return false;
    }
    state_.commentText += name;
    // Raised because the text was changed here and not typed in the memo; SetCommentText leaves
    // the version alone.
    ++state_.commentVersion;
    state_.passWordPanelShown = false;
    return true;
}

void AlarmRows::TogglePassWordPanel() {
    if (state_.eventOnScreen)
        state_.passWordPanelShown = !state_.passWordPanelShown;
}

// Each call also flips the pass-word panel, so a second one hides it again. Refused while a row
// panel is open, because LogRow needs that panel to finish the row.
void AlarmRows::ShowCommentPanel() {
    if (!state_.eventOnScreen || state_.panel == TEventPanel::Row)
        return;
    state_.panel = TEventPanel::Comment;
    state_.passWordPanelShown = !state_.passWordPanelShown;
    state_.Focus(TAlarmFocus::Comment);
}

void AlarmRows::ShowSchedulePanel() {
    if (!state_.eventOnScreen || state_.panel == TEventPanel::Row)
        return;
    state_.panel = TEventPanel::Schedule;
}

void AlarmRows::ShowClientBox(bool client) {
    state_.clientBoxShown = client;
}

void AlarmRows::RequestServiceTicket() {
    if (!state_.eventOnScreen || !state_.commands.workOrder)
        return;
    // Marks only the event in memory; switching the command off makes a repeated request do
    // nothing.
    state_.event.ticketKind = 1;
    state_.commands.workOrder = false;
}

void AlarmRows::ShowMemoNote() {
    AlarmWrites::Guard guard(writes_);
    if (!state_.eventOnScreen || !state_.noteExists)
        return;
    RowsPrompter().Show(MemoNoteMessage(state_.note, state_.noteEndDate, *CurrentLangue()));
}

// Lines that are neither a web link nor a document are ignored, so clicking plain text has no
// effect.
void AlarmRows::OpenNoteLine(int line) {
    if (line < 0 || line >= static_cast<int>(state_.notes.lines.size()) || !links_)
        return;
    const TLink link = ClassifyLink(state_.notes.lines[static_cast<size_t>(line)]);
    if (link.kind == TLinkKind::Url || link.kind == TLinkKind::Document)
        links_->Open(link);
}

} // namespace korv
