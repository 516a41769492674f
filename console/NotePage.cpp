/*
 * Moves an account's note between its stored form, ten fixed lines with an ending date, and the
 * single text the memo panel edits. Load fills the object from the store. Save runs TakeSave,
 * Write and Load in that order, and a caller may run the three itself, because TakeSave copies
 * what Write needs and Write touches no member.
 */
#include "console/NotePage.h"

#include "console/DelayPanel.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

#include <algorithm>

namespace korv {

TDateRec DefaultNoteEndDate(const TDateRec& today) {
    int y = today.year, m = today.month + 1;
    if (m > 12) {
        m = 1;
        ++y;
    }
    // From 31 January 2023, m becomes 2 and the day min(31, 28) = 28.
    const int d = std::min<int>(today.day, DaysInMonth(y, m));
    return TDateRec{static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                    static_cast<uint16_t>(DayOfWeek(y, m, d))};
}

TNoteKey NoteKeyAction(int lineCount, int caretLineLength, int caretColumn, bool newLine) {
    // A memo reported with no lines counts as one.
    lineCount = std::max(lineCount, 1);
    // Enter at the end of the tenth line started an eleventh: every key after it is refused.
    if (lineCount > kClientNoteLineCount)
        return TNoteKey::Refuse;
    if (newLine)
        return TNoteKey::Accept;
    if (caretLineLength < kClientNoteLineCapacity && caretColumn <= kClientNoteLineCapacity)
        return TNoteKey::Accept;
    // A full line: a character at its end wraps to the next line, one inside it has no room.
    if (caretColumn <= caretLineLength)
        return TNoteKey::Refuse;
    // The caret is now past the text: with nine lines a tenth is started, with ten the key is
    // refused.
    return lineCount + 1 > kClientNoteLineCount ? TNoteKey::Refuse : TNoteKey::NewLineFirst;
}

void NoteLinesFromText(std::string_view text, TClientNote& note) {
    for (auto& line : note.Lines)
        line = "";
    for (size_t i = 0; i < note.Lines.size(); ++i) {
        const size_t end = text.find('\n');
        std::string piece(text.substr(0, end));
        // Drops the carriage return of a CR LF break, which would otherwise be stored as part of a
        // short line.
        if (!piece.empty() && piece.back() == '\r')
            piece.pop_back();
        CutText(piece, kClientNoteLineCapacity);
        note.Lines[i] = piece;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

std::string NoteText(const TClientNote& note) {
    std::string text;
    for (const auto& line : note.Lines) {
        if (line.empty())
            continue;
        // The break goes in only between kept lines, so "a", "", "b" gives two lines and a blank
        // line the operator typed is gone after reloading.
        if (!text.empty())
            text += '\n';
        text += line.view();
    }
    return text;
}

void NotePage::Load(std::string_view account, bool open) {
    ClearClientNote(note_);
    exists_ = ReadClientNote(account, note_, endDate_);
    endDateText_ = FormatDate(endDate_, 'I');
    // Without `open` the note, its date and exists_ are fresh, but the memo, author line and
    // Delete flag keep their earlier values.
    if (!open)
        return;
    memoText_.clear();
    info_.clear();
    deleteEnabled_ = exists_;
    if (exists_) {
        memoText_ = NoteText(note_);
        const auto texts = CurrentLangue();
        info_ = texts->TxtEndingDate2.str() + " " + endDateText_ + " " + texts->TxtBy.str() + " " +
                note_.OperatorName.str();
        return;
    }
    TDateRec today;
    ReadLocalDate(today);
    endDate_ = DefaultNoteEndDate(today);
    // The text made above came from the date as read, so it is formatted again for the default
    // date.
    endDateText_ = FormatDate(endDate_, 'I');
}

Status NotePage::Save(std::string_view account, std::string_view memoText, std::string_view operatorName) {
    Written w;
    if (Status s = TakeSave(account, memoText, operatorName, w); !s.ok())
        return s;
    // A failed write keeps the memo as typed.
    if (Status s = Write(w); !s.ok())
        return s;
    Load(account, true);
    return Status::OK();
}

Status NotePage::TakeSave(std::string_view account, std::string_view memoText, std::string_view operatorName,
                          Written& out) const {
    if (!IsValidDate(endDate_)) // stepped before today: nothing would keep it
        return Status::InvalidArgument("the note's ending date is not set");
    out.account = std::string(account);
    // Starting from the loaded note carries over its other fields; only the lines are replaced
    // here.
    out.note = note_;
    NoteLinesFromText(memoText, out.note);
    out.endDate = endDate_;
    out.operatorName = std::string(operatorName);
    return Status::OK();
}

Status NotePage::Write(Written& w) {
    return WriteClientNote(w.account, w.note, w.endDate, w.operatorName);
}

Status NotePage::Delete(std::string_view account) {
    Status s = EraseAccountFile(account, kClientNoteExtension);
    // Reloads even when the erase failed, so the panel follows what is stored while the caller
    // still gets the erase's status.
    Load(account, true);
    return s;
}

void NotePage::StepDate(int direction, int unit) {
    // Changes the date and its text in memory only; the store gets them at the next save.
    StepDueDate(direction, endDate_, unit, endDateText_);
}

int NotePage::Print(const Session& session, const TCompanyConfig& config, const std::atomic<bool>& cancelled,
                    const TClientRecord& client, std::string& reportPath) const {
    return PrintClientNote(session, config, cancelled, client, note_, endDate_, reportPath);
}

} // namespace korv
