/*
 * Edits the code table and the notes of a dossier session through one selected row, on which the
 * type, action and note methods act. Sync must run after the session loads data, because it resets
 * the row and the box state that belong to the previous load. Changes that move or replace rows
 * end in SelectRow, which fills defaults into an unused row, raises the test-signal and
 * guard-round flags and rebuilds the offered keys. Codes and notes are paired by position, so
 * whatever shifts one table has to shift the other. Setters do nothing when the dossier is closed
 * or read-only, and several return the text the box should then show.
 */
#include "accounts/CodesTab.h"

#include "accounts/AccountNumbers.h"
#include "accounts/TabEdits.h"
#include "platform/Services.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <memory>

namespace korv {

namespace {

// ASCII letters upper-cased; the two bytes of a double-byte character are left alone.
std::string UpperCode(std::string_view bytes) {
    // The second byte of a double-byte character can have the value of an ASCII letter, as in code
    // page 932. Upper-casing it would turn the character into another one, so both bytes are
    // skipped.
    std::string out(bytes);
    const int cp = StationCodePage();
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (IsLeadByte(b, cp)) {
            ++i;
            continue;
        }
        if (b >= 'a' && b <= 'z')
            out[i] = static_cast<char>(b - 'a' + 'A');
    }
    return out;
}

// Either text is enough: a row with a description but no code still counts as used.
bool InUse(const TCodeEntry& e) {
    return !e.CodePattern.empty() || !e.CodeDescription.empty();
}

int16_t& Window(TCodeEntry& e, bool begin) {
    return begin ? e.WindowStart : e.WindowEnd;
}

TDateRec& NoteDate(TCodeNote& n, bool begin) {
    return begin ? n.NoteBegin : n.NoteEnd;
}

} // namespace

// Out-of-range rows are clamped rather than refused, so row 0 reads entry 1 and row 401 reads
// entry 400.
const TCodeEntry& TCodesTab::Entry(int row) const {
    return s_.codes()[static_cast<size_t>(std::clamp(row, 1, kCodeRows) - 1)];
}

// No clamp is needed here, since row_ starts at 1 and SelectRow keeps it within 1..kCodeRows.
const TCodeNote& TCodesTab::note() const {
    return s_.notes()[static_cast<size_t>(row_ - 1)];
}

TCodeEntry& TCodesTab::Current() {
    return s_.codes()[static_cast<size_t>(row_ - 1)];
}

TCodeNote& TCodesTab::CurrentNote() {
    return s_.notes()[static_cast<size_t>(row_ - 1)];
}

// The session's load counter is compared with the one last seen, so calling this again without a
// new load changes nothing and keeps the operator's row.
bool TCodesTab::Sync() {
    if (loads_ == s_.linkedLoads())
        return false;
    loads_ = s_.linkedLoads();
    row_ = 1;
    active_ = 1;
    escape_ = false;
    ClearNoticeFlagsWithoutContact(1);
    SelectRow(1);
    return true;
}

void TCodesTab::ClearNoticeFlagsWithoutContact(int row) {
    // The contact as the dossier holds it: one chosen on the notice page before the save counts, so
    // that flags set with it are not lost.
    if (!Editable() || s_.pager().Kind != kNoticeNone)
        return;
    // Rows count from 1 but the session call takes a zero-based index, hence r - 1. Rows whose
    // flag is already 0 are left alone.
    for (int r = std::max(row, 1); r <= kCodeRows; ++r)
        if (Entry(r).NoticeFlag != 0)
            s_.ShowCodeEntryDefault(r - 1, [](TCodeEntry& e) { e.NoticeFlag = 0; });
}

// The keys are a snapshot taken at each selection. AcceptProcedureChar checks against this
// snapshot, so a telephone or user changed meanwhile counts only after the next SelectRow.
void TCodesTab::RefreshKeys() {
    const auto texts = CurrentLangue();
    offered_ = OfferedProcedureKeys({s_.client(), s_.city(), s_.users(), *texts});
}

void TCodesTab::SelectRow(int row) {
    row_ = std::clamp(row, 1, kCodeRows);
    // The mark belongs to the row shown before; kept, it would make WindowText show the window of
    // a row whose procedure 2 is empty.
    windowStepped_ = false;
    const TCodeEntry& e = Entry(row_);
    // Row 1 has nothing above it to copy. With priority 3 on row 5, selecting an unused row 6
    // gives it priority 3 as well, while its type, delay and flags stay as they are.
    if (row_ > 1 && e.CodePattern.empty() && e.CodeDescription.empty()) {
        const TCodeEntry above = Entry(row_ - 1);
        s_.ShowCodeEntryDefault(row_ - 1, [&above](TCodeEntry& x) {
            x.Priority = above.Priority;
            x.Procedure1 = above.Procedure1;
            x.Procedure2 = above.Procedure2;
            x.WindowStart = above.WindowStart;
            x.WindowEnd = above.WindowEnd;
        });
    }
    // Selecting a row only raises these flags. Lowering them is left to SetType and Delete,
    // because another row may hold the code that raised them.
    if (Editable()) {
        if (e.CodeType == kCodeTypeTestSignal)
            s_.autoTestPresent() = true;
        if (e.CodeType == kCodeTypeGuardRound)
            s_.guardTourPresent() = true;
    }
    RefreshKeys();
}

// --- The code grid ---

bool TCodesTab::SetCell(int row, TCell cell, std::string_view bytes) {
    if (!Editable() || row < 1 || row > kCodeRows)
        return false;
    // The cell is stored by the row passed in, not by row_, so a cell can be stored without
    // selecting its row first.
    TCodeEntry& e = s_.codes()[static_cast<size_t>(row - 1)];
    const auto texts = CurrentLangue();
    if (cell == TCell::Code) {
        // Upper-casing keeps the byte count, so the capacity check sees the length as typed. A
        // code that is too long is refused whole, not cut.
        const std::string code = UpperCode(bytes);
        if (code.size() > static_cast<size_t>(decltype(e.CodePattern)::kCapacity)) {
            TabRefuse(texts->TxtInvalid.view());
            return false;
        }
        StoreTyped(e.CodePattern, code);
    } else {
        if (bytes.size() > static_cast<size_t>(decltype(e.CodeDescription)::kCapacity)) {
            TabRefuse(texts->TxtInvalid.view());
            return false;
        }
        StoreTyped(e.CodeDescription, bytes);
    }
    return true;
}

bool TCodesTab::Insert() {
    if (!Editable())
        return false;
    TCodeTable& codes = s_.codes();
    TCodeNotes& notes = s_.notes();
    // The shift overwrites the last entry, so it goes ahead only when that entry is empty.
    if (!IsCodeEntryEmpty(codes.back())) {
        TabBeep();
        return false;
    }
    const auto at = static_cast<size_t>(row_ - 1);
    // The ranges overlap towards the end, so the move has to run backwards. At row 398, entries
    // 398 and 399 become 399 and 400, then entry 398 is cleared; the notes make the same move to
    // stay with their codes.
    std::move_backward(codes.begin() + static_cast<ptrdiff_t>(at), codes.end() - 1, codes.end());
    std::move_backward(notes.begin() + static_cast<ptrdiff_t>(at), notes.end() - 1, notes.end());
    ClearCodeEntry(codes[at]);
    ClearCodeNote(notes[at]);
    ClearNoticeFlagsWithoutContact(row_);
    // The row number is unchanged but now names the cleared entry, so selecting it again gives it
    // the defaults of the row above.
    SelectRow(row_);
    return true;
}

void TCodesTab::Delete() {
    if (!Editable())
        return;
    TCodeTable& codes = s_.codes();
    TCodeNotes& notes = s_.notes();
    const auto at = static_cast<size_t>(row_ - 1);
    // The flags are read off the entry before the move, which overwrites its type.
    if (codes[at].CodeType == kCodeTypeTestSignal)
        s_.autoTestPresent() = false;
    if (codes[at].CodeType == kCodeTypeGuardRound)
        s_.guardTourPresent() = false;
    // On row 400 the source range is empty and nothing moves; clearing the last entry is then the
    // whole deletion.
    std::move(codes.begin() + static_cast<ptrdiff_t>(at) + 1, codes.end(), codes.begin() + static_cast<ptrdiff_t>(at));
    std::move(notes.begin() + static_cast<ptrdiff_t>(at) + 1, notes.end(), notes.begin() + static_cast<ptrdiff_t>(at));
    ClearCodeEntry(codes.back());
    ClearCodeNote(notes.back());
    ClearNoticeFlagsWithoutContact(row_);
    // The row that moved up is now the current one. Selecting it raises a flag again if that row
    // is itself a test-signal or guard-round code.
    SelectRow(row_);
}

bool TCodesTab::copyEnabled() const {
    return Editable() && !InUse(Entry(1)) && !InUse(Entry(2));
}

bool TCodesTab::CopyCodesFrom(std::string_view typed) {
    if (!copyEnabled())
        return false;
    const auto texts = CurrentLangue();
    // The other account is loaded into a table of its own, so an unknown number or an account
    // without codes leaves the session's table as it was. It lives on the heap because 400 entries
    // would take a lot of stack.
    auto table = std::make_unique<TCodeTable>();
    bool found = false;
    if (const std::optional<std::string> number = ApplyTypedAccountRule(typed)) {
        TClientRecord other;
        int32_t recno = -1;
        LoadClient(*number, recno, other, s_.session());
        if (recno >= 0 && other.LoadedFlag) {
            // A negative FirstCodeBlock marks a partition without codes. The first one that has a
            // table is taken and the later ones are not merged in.
            for (const TPartitionBlock& p : other.Partitions) {
                if (p.FirstCodeBlock < 0)
                    continue;
                // Into a list of its own: the other account's block numbers never reach this table's.
                TCodeBlockList theirs;
                LoadCodeTable(*table, theirs, p.FirstCodeBlock);
                found = true;
                break;
            }
        }
    }
    if (!found) {
        TabRefuse(texts->TxtInvalidNumber.view());
        return false;
    }
    TCodeTable& codes = s_.codes();
    codes = *table;
    for (TCodeEntry& e : codes) {
        // The other account's notes are never written or released by this account's save.
        e.NoteLink = -1;
        if (e.CodeType == kCodeTypeTestSignal)
            s_.autoTestPresent() = true;
        if (e.CodeType == kCodeTypeGuardRound)
            s_.guardTourPresent() = true;
    }
    ClearNoticeFlagsWithoutContact(1);
    SelectRow(1);
    return true;
}

// --- Type page ---

void TCodesTab::SetType(uint8_t type) {
    TCodeEntry& e = Current();
    // Choosing the same type again returns early. Otherwise the old type's flag is lowered before
    // the new one's is raised, so going from test signal to guard round leaves only the
    // guard-round flag set.
    if (!Editable() || e.CodeType == type)
        return;
    if (e.CodeType == kCodeTypeTestSignal)
        s_.autoTestPresent() = false;
    if (e.CodeType == kCodeTypeGuardRound)
        s_.guardTourPresent() = false;
    e.CodeType = type;
    if (type == kCodeTypeTestSignal)
        s_.autoTestPresent() = true;
    if (type == kCodeTypeGuardRound)
        s_.guardTourPresent() = true;
}

// The flag alone would also bar the code that owns the type, so the shown code's own type is
// tested first. SetType does not make this check itself.
bool TCodesTab::autoTestChoosable() const {
    return entry().CodeType == kCodeTypeTestSignal || !s_.autoTestPresent();
}

bool TCodesTab::guardRoundChoosable() const {
    return entry().CodeType == kCodeTypeGuardRound || !s_.guardTourPresent();
}

namespace {

// The priority and delay boxes: empty stores 0 and stays empty; a number up to `bound` is stored;
// above it a beep; no number keeps the stored value.
std::string SetSmallNumber(uint8_t& stored, std::string_view text, int bound, bool editable) {
    if (!editable)
        return std::to_string(stored);
    // An empty result keeps the box blank, although the stored value is now 0 and would otherwise
    // show as "0".
    if (text.empty()) {
        stored = 0;
        return {};
    }
    // With a bound of 9, "12" beeps and the stored number comes back as the text to show. Text
    // that is not a number is put back silently, unless it starts with a minus sign.
    if (const std::optional<int> v = BoxNumber(text)) {
        if (*v <= bound)
            stored = static_cast<uint8_t>(*v);
        else
            TabBeep();
    } else if (!text.empty() && text.front() == '-') {
        TabBeep();
    }
    return std::to_string(stored);
}

} // namespace

std::string TCodesTab::SetPriority(std::string_view text) {
    return SetSmallNumber(Current().Priority, text, 9, Editable());
}

std::string TCodesTab::SetDelay(std::string_view text) {
    return SetSmallNumber(Current().Delay, text, 99, Editable());
}

void TCodesTab::SetTicketKind(uint8_t kind) {
    if (Editable())
        Current().TicketKind = kind;
}

// The notice contact is not checked here. A flag set without one can be cleared by the next Sync,
// Insert, Delete or CopyCodesFrom.
void TCodesTab::SetNoticeFlag(bool on) {
    if (Editable())
        Current().NoticeFlag = on ? 1 : 0;
}

std::string TCodesTab::autoTestHoursText() const {
    // The period is kept in minutes and the division drops the remainder: a stored 90 shows as
    // "1", and entering 1 replaces it with 60.
    return std::to_string(s_.autoTest().Period / 60);
}

std::string TCodesTab::autoTestGraceText() const {
    return std::to_string(s_.autoTest().Grace);
}

bool TCodesTab::autoTestPermanent() const {
    return s_.autoTest().AlwaysExpected == 1;
}

std::string TCodesTab::SetAutoTestHours(std::string_view text) {
    TAutoTestRecord& t = s_.autoTest();
    if (Editable()) {
        // The largest value that fits is 1092 hours, or 65520 minutes; 1093 would need 65580.
        if (const std::optional<int> hours = BoxNumber(text)) {
            // The period is 16-bit minutes: a larger one would wrap into another period.
            if (*hours * 60 <= 0xFFFF)
                t.Period = static_cast<uint16_t>(*hours * 60);
            else
                TabBeep();
        }
    }
    return autoTestHoursText();
}

std::string TCodesTab::SetAutoTestGrace(std::string_view text) {
    // Above 999 the number is ignored without a beep, and the returned text puts the stored
    // minutes back in the box.
    if (Editable())
        if (const std::optional<int> minutes = BoxNumber(text); minutes && *minutes <= 999)
            s_.autoTest().Grace = static_cast<uint16_t>(*minutes);
    return autoTestGraceText();
}

void TCodesTab::SetAutoTestPermanent(bool permanent) {
    if (Editable())
        s_.autoTest().AlwaysExpected = permanent ? 1 : 0;
}

std::string TCodesTab::GuardTimeText(int day, int round) const {
    // A negative time means that no round is set. Other values are hours times 100 plus minutes.
    const int16_t t = s_.guardTour().Time(day, round);
    return t < 0 ? std::string() : FormatHHMM(t);
}

bool TCodesTab::GuardMarkedToday(int day, int round) const {
    TDateRec today;
    ReadLocalDate(today);
    return s_.guardTour().Mark(day, round) == today.day;
}

bool TCodesTab::SetGuardTime(int day, int round, std::string_view text, std::string* shown) {
    // This reference points into the session's guard tour, so assigning to it changes the working
    // copy directly.
    int16_t& t = s_.guardTour().Time(day, round);
    bool accepted = false;
    if (Editable()) {
        int hour = 0, minute = 0;
        if (text.empty()) {
            // An emptied cell removes the round: kept, it would come back after the save.
            t = -1;
            accepted = true;
        } else if (ParseHHMMText(text, hour, minute)) {
            // Half past eight is stored as 8 * 100 + 30 = 830, the form FormatHHMM takes.
            t = static_cast<int16_t>(hour * 100 + minute);
            accepted = true;
        } else {
            TabBeep();
        }
    }
    // When nothing was accepted the stored number is shown without time formatting, so 830 comes
    // back as "830".
    if (shown)
        *shown = accepted ? GuardTimeText(day, round) : (t < 0 ? std::string() : std::to_string(t));
    return accepted;
}

// --- Action page ---

std::vector<std::string> TCodesTab::ActionList() const {
    const auto texts = CurrentLangue();
    // The source is built from the live session on each call, so the expanded calls follow edits
    // made since the row was selected.
    const TProcedureKeySource source{s_.client(), s_.city(), s_.users(), *texts};
    const TCodeEntry& e = entry();
    std::vector<std::string> rows{texts->TxtAction.str() + " 1"};
    for (char k : e.Procedure1.view())
        rows.push_back(ExpandProcedureKey(k, source));
    // The second heading needs at least one time of 0 or more. When both are negative, procedure
    // 2's keys are listed straight after procedure 1's.
    if (!e.Procedure2.empty()) {
        if (e.WindowStart >= 0 || e.WindowEnd >= 0)
            rows.push_back(texts->TxtAction.str() + " 2 > " + texts->TxtFrom.str() + " " + FormatHHMM(e.WindowStart) +
                           " " + texts->TxtTo.str() + " " + FormatHHMM(e.WindowEnd));
        for (char k : e.Procedure2.view())
            rows.push_back(ExpandProcedureKey(k, source));
    }
    return rows;
}

void TCodesTab::ProcedureEntered(int which) {
    active_ = which == 2 ? 2 : 1;
    escape_ = false;
}

bool TCodesTab::AcceptProcedureChar(char& c) {
    if (c == '*') {
        // Once typed, the star lets through whatever follows until ProcedureEntered or Sync resets
        // the escape, since account digits are not procedure keys. Letters are still upper-cased.
        escape_ = true;
        return true;
    }
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (escape_ || AllowedProcedureKeys(offered_).find(c) != std::string::npos)
        return true;
    TabBeep();
    return false;
}

void TCodesTab::SetProcedure(int which, std::string_view bytes) {
    if (!Editable())
        return;
    TCodeEntry& e = Current();
    if (which == 1) {
        StoreTyped(e.Procedure1, bytes);
        return;
    }
    std::string text(bytes);
    CutText(text, decltype(e.Procedure2)::kCapacity);
    FoldAccents(text);
    StoreTyped(e.Procedure2, text);
    // The stored text is tested, not the typed one. Resetting windowStepped_ along with the times
    // makes WindowText return blanks again.
    if (e.Procedure2.empty()) {
        e.WindowStart = 0;
        e.WindowEnd = 0;
        windowStepped_ = false;
    }
}

void TCodesTab::ToggleKey(char key) {
    if (!Editable() || key == 0)
        return;
    const TCodeEntry& e = entry();
    // A key that is present loses its first occurrence; a missing one goes to the end. Toggling B
    // in "ABC" gives "AC", and toggling it again gives "ACB". Storing through SetProcedure also
    // resets the window when the last key of procedure 2 goes.
    std::string p = active_ == 2 ? e.Procedure2.str() : e.Procedure1.str();
    if (const size_t at = p.find(key); at != std::string::npos)
        p.erase(at, 1);
    else
        p += key;
    SetProcedure(active_, p);
}

std::string TCodesTab::WindowText(bool begin) const {
    const TCodeEntry& e = entry();
    // A window stepped by key before procedure 2 has text must still be visible, which is what
    // windowStepped_ records.
    if (e.Procedure2.empty() && !windowStepped_)
        return {};
    return FormatHHMM(begin ? e.WindowStart : e.WindowEnd);
}

void TCodesTab::StepWindow(bool begin, int direction, int unit, bool byKey) {
    TCodeEntry& e = Current();
    if (!Editable() || (!byKey && e.Procedure2.empty()))
        return;
    int hhmm = Window(e, begin);
    std::string text;
    // The step works on an int copy. After a refused step the beep sounds, and whatever value the
    // helper left there is still stored.
    if (!StepTimeField(direction, hhmm, unit, text, 15))
        platform::Beep();
    Window(e, begin) = static_cast<int16_t>(hhmm);
    windowStepped_ = true;
}

bool TCodesTab::CopyActions(bool samePriority) {
    if (!Editable())
        return false;
    const auto texts = CurrentLangue();
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    prompter.Beep();
    const std::string question = texts->TxtCopyActions.str() + " " +
                                 (samePriority ? texts->TxtCodesWithSamePriority.str() : texts->TxtAllCodes.str());
    // No is the default answer, since the copy overwrites the procedures of many rows at once.
    if (prompter.Ask(question, platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) !=
        platform::Prompter::Answer::Yes)
        return false;
    // Taken by value because the loop also rewrites the shown row, and the later rows must still
    // get the original window.
    const TCodeEntry shown = entry();
    // The window as its boxes show it: nothing shown (no procedure 2, or no time) reads as 0.
    auto boxTime = [&shown](int16_t t) -> int16_t {
        return shown.Procedure2.empty() || FormatHHMM(t).empty() ? int16_t{0} : t;
    };
    for (TCodeEntry& e : s_.codes()) {
        // Unused rows are skipped, so no procedures land on rows without a code. Type, priority,
        // delay and note of the changed rows stay their own.
        if (!InUse(e) || (samePriority && e.Priority != shown.Priority))
            continue;
        e.Procedure1 = shown.Procedure1;
        e.Procedure2 = shown.Procedure2;
        e.WindowStart = boxTime(shown.WindowStart);
        e.WindowEnd = boxTime(shown.WindowEnd);
    }
    return true;
}

// --- Note page ---

void TCodesTab::SetNoteLine(int line, std::string_view bytes) {
    // A line outside 0..5 is ignored silently, so the note lines that are not edited here cannot
    // be overwritten.
    if (Editable() && line >= 0 && line < kCodeNoteEditedLines)
        StoreTyped(CurrentNote().NoteLines[static_cast<size_t>(line)], bytes);
}

std::string TCodesTab::NoteDateText(bool begin) const {
    const TCodeNote& n = note();
    return FormatDate(begin ? n.NoteBegin : n.NoteEnd, 'I');
}

void TCodesTab::StepNoteDate(bool begin, int direction, int unit) {
    if (!Editable())
        return;
    std::string text;
    // The helper steps the date inside the note itself, so there is nothing to store back.
    if (!StepDateField(direction, NoteDate(CurrentNote(), begin), unit, text, true /*notInPast*/))
        platform::Beep();
}

void TCodesTab::ClearNote() {
    if (!Editable())
        return;
    TCodeNote& n = CurrentNote();
    for (int i = 0; i < kCodeNoteEditedLines; ++i)
        n.NoteLines[static_cast<size_t>(i)] = "";
    // The dates go with the lines: emptied boxes over dates still stored would not be what is saved.
    ClearDate(n.NoteBegin);
    ClearDate(n.NoteEnd);
}

} // namespace korv
