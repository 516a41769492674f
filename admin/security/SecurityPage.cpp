/*
 * Holds the contents of three tabs between the screen and the files. Operators and rights follow
 * one path: a fill reads the security file and keeps that copy as the reference, edits change
 * memory only, and a save applies the differences between page and reference to what the file
 * holds at that moment. Each of the two has its own reference, and its save is refused until its
 * fill has succeeded. Notes go by recipient: FillMessageList collects the operators' numbers,
 * ChooseRecipient loads a note, and a true answer from SaveNoteAsks leads to SaveNote.
 */
#include "admin/security/SecurityPage.h"

#include "store/base/DateTime.h"
#include "store/base/FieldMerge.h"
#include "store/text/LangueTable.h"

#include <cstring>

namespace korv::admin {

namespace {

constexpr int kRightSecurity = 11;
constexpr int kRightOperatorMessages = 12;

// The upper bound is exclusive: 'A' + 12 is 'M', so "L" is the last level accepted. Granted and
// ToggleRight rely on this check before they index rights_.
bool ShownCell(int right, char level) {
    return right >= 1 && right <= kRightCount && level >= 'A' && level < 'A' + kShownLevels;
}

// The operators tab as rows 1..99 of names and levels: as filled, as the operator left it, as the
// file holds it now, and merged.
struct TOperatorRows {
    std::array<std::string, kOperatorRows> names, levels;
};

// Turns slot order into row order: an entry numbered 7 lands in row 7 whatever its slot. Rows
// without an operator keep two empty strings, while a filled row has a level of exactly one
// character.
TOperatorRows OperatorRowsOf(const TSecurityRecord& r) {
    TOperatorRows rows;
    for (const TOperatorEntry& e : r.Operators) {
        if (e.Number < 1 || e.Number >= kOperatorRows)
            continue; // free, or a number no row shows
        rows.names[static_cast<size_t>(e.Number)] = e.Name.str();
        rows.levels[static_cast<size_t>(e.Number)] = std::string(1, e.Level);
    }
    return rows;
}

// Each row's name and level, merged on their own: a level changed here and a name changed
// elsewhere both stand.
std::vector<TMergeField<TOperatorRows, TOperatorRows>> OperatorRowFields() {
    const auto t = CurrentLangue();
    std::vector<TMergeField<TOperatorRows, TOperatorRows>> fields;
    for (size_t row = 1; row < static_cast<size_t>(kOperatorRows); ++row) {
        // Two fields a row, 198 in all. The lambdas capture the member pointer and the row by
        // value, so they stay usable after the loop has moved on.
        for (auto member : {&TOperatorRows::names, &TOperatorRows::levels}) {
            const std::string caption =
                (member == &TOperatorRows::names ? t->TxtOperatorSName.str() : t->TxtAccessLevel.str()) + " " +
                std::to_string(row);
            fields.push_back({caption,
                              [member, row](const TOperatorRows& a, const TOperatorRows& b) {
                                  return (a.*member)[row] == (b.*member)[row];
                              },
                              [member, row](const TOperatorRows& f, TOperatorRows* r) {
                                  (r->*member)[row] = (f.*member)[row];
                                  return Status::OK();
                              },
                              [member, row](const TOperatorRows& f) { return (f.*member)[row]; }});
        }
    }
    return fields;
}

} // namespace

// Returns a copy, so a caption fetched earlier does not follow a later change of the text table. A
// number outside 1..20 gives an empty string.
std::string RightCaption(int right) {
    const auto t = CurrentLangue();
    switch (right) {
    case 1:
        return t->TxtAlarmMonitoring.str();
    case 2:
        return t->TxtAlarmMonitoringAlarmCode.str();
    case 3:
        return t->TxtAlarmMonitoringDisableAccount.str();
    case 4:
        return t->TxtAlarmMonitoringDisableCode.str();
    case 5:
        return t->TxtAccountsManagementAdd.str();
    case 6:
        return t->TxtAccountsManagementModify.str();
    case 7:
        return t->TxtAccountsManagementDelete.str();
    case 8:
        return t->TxtAccountsManagementChangeNumber.str();
    case 9:
        return t->TxtAccountsManagementList.str();
    case 10:
        return t->TxtBilling3.str();
    case 11:
        return t->TxtSecurity5.str();
    case 12:
        return t->TxtSecurityOperatorSMessage.str();
    case 13:
        return t->TxtHistoricManagementDelete.str();
    case 14:
        return t->TxtHistoricManagementList.str();
    // The numbers of these two are fixed texts, the same in every language.
    case 15:
        return "15 - " + t->TxtNotInUse.str();
    case 16:
        return "16 - " + t->TxtGeneralInformation.str() + "(F8)";
    case 17:
        return t->TxtExit2.str();
    case 18:
        return t->TxtUtilitiesMemo.str();
    case 19:
        return t->TxtUtilitiesSetTime.str();
    case 20:
        return t->TxtUtilitiesIdleMode.str();
    default:
        return {};
    }
}

std::string InvalidLevelMessage() {
    const auto t = CurrentLangue();
    return t->TxtAccessLevel.str() + " " + t->TxtInvalid.str();
}

TSecurityPageModel::TSecurityPageModel(const Session& session) : session_(&session) {
    // The defaults only give both references a defined start; opsOk_ and rightsOk_ stay false, so
    // nothing can be saved from them.
    SetDefaultSecurityRecord(opsRead_);
    SetDefaultSecurityRecord(rightsRead_);
}

TSecurityTabs TSecurityPageModel::Tabs() const {
    TSecurityTabs tabs;
    tabs.operators = CheckOperatorRight(*session_, kRightSecurity);
    tabs.messages = CheckOperatorRight(*session_, kRightOperatorMessages);
    return tabs;
}

// --- operators ---

Status TSecurityPageModel::FillOperators() {
    Status why;
    opsOk_ = ReadSecurityFile(opsRead_, &why);
    // Done before the result is looked at, so that a failed read leaves no earlier rows or unsaved
    // edits on the page.
    ShowOperators(opsRead_);
    if (!opsOk_)
        return why;
    return Status::OK();
}

void TSecurityPageModel::ShowOperators(const TSecurityRecord& r) {
    // Cleared first because the loop below touches only rows that have an entry: an operator gone
    // from `r` would otherwise stay visible.
    for (int row = 0; row < kOperatorRows; ++row) {
        names_[static_cast<size_t>(row)].clear();
        levels_[static_cast<size_t>(row)].clear();
        passwords_[static_cast<size_t>(row)].Clear();
    }
    for (const TOperatorEntry& e : r.Operators) {
        if (e.Number < 1 || e.Number >= kOperatorRows)
            continue; // free, or a number no row shows
        const auto row = static_cast<size_t>(e.Number);
        names_[row] = e.Name.str();
        levels_[row] = std::string(1, e.Level);
        passwords_[row] = e.Password;
    }
}

// Takes the text as typed, without a length check, which is left to SaveOperators. Row 0 and rows
// outside the grid are ignored.
void TSecurityPageModel::SetName(int row, std::string_view name) {
    if (row >= 1 && row < kOperatorRows)
        names_[static_cast<size_t>(row)] = name;
}

void TSecurityPageModel::SetLevel(int row, std::string_view level) {
    if (row >= 1 && row < kOperatorRows)
        levels_[static_cast<size_t>(row)] = level;
}

TSecurityPageModel::SaveResult TSecurityPageModel::SaveOperators() {
    SaveResult result;
    // Without a successful fill there is no reference to tell the operator's changes from what was
    // there before.
    if (!opsOk_) {
        result.status = Status::Refused(kSecurityChangedMessage);
        return result;
    }
    const TOperatorRows filled = OperatorRowsOf(opsRead_);
    TOperatorRows edited;
    edited.names = names_;
    edited.levels = levels_;
    // The rows the operator changed are checked before the file is held.
    bool anyNamed = false;
    for (int row = 1; row < kOperatorRows; ++row) {
        // Counted before the skip below, so that unchanged rows also count as named.
        anyNamed = anyNamed || RowNamed(row);
        const auto k = static_cast<size_t>(row);
        // A row whose name was emptied passes here too: that is how an operator is removed.
        if (!RowNamed(row) || (edited.names[k] == filled.names[k] && edited.levels[k] == filled.levels[k]))
            continue;
        if (Level(row).size() != 1) {
            result.status = Status::InvalidArgument(InvalidLevelMessage());
            result.row = row;
            return result;
        }
        // Refused, never cut: the page would show what the file does not hold.
        if (Name(row).size() > static_cast<size_t>(decltype(TOperatorEntry::Name)::kCapacity)) {
            result.status =
                TextTooLong(CurrentLangue()->TxtOperatorSName.str() + " " + std::to_string(row),
                            decltype(TOperatorEntry::Name)::kCapacity, CurrentLangue()->TxtMoreThanFieldHolds);
            result.row = row;
            result.name = true;
            return result;
        }
    }
    const Status nobody = Status::InvalidArgument("At least one operator is needed: nobody could log in without one.");
    if (!anyNamed) {
        result.status = nobody;
        return result;
    }

    const auto fields = OperatorRowFields();
    std::vector<TFieldConflict> conflicts;
    TSecurityRecord written;
    const Status s = UpdateSecurityFile(
        [&](TSecurityRecord* r) {
            conflicts.clear();
            const TOperatorRows stored = OperatorRowsOf(*r);
            TOperatorRows merged = stored;
            // Three versions meet here. With "B" filled and "C" edited, a stored "B" becomes "C";
            // a stored "D" stays "D" and is added to `conflicts`.
            if (Status m = MergeChangedFields(fields, filled, edited, stored, &merged, &conflicts); !m.ok())
                return m;
            // A row keeps the password of the operator its number holds in the file now.
            std::array<ShortString<10>, kOperatorRows> passwords;
            // Collected before any slot is rewritten, because the rows are packed in place. If
            // slot 0 holds number 5 and slot 1 number 2, row 2 is written to slot 0 first and
            // would destroy the password of row 5.
            for (const TOperatorEntry& e : r->Operators)
                if (e.Number >= 1 && e.Number < kOperatorRows)
                    passwords[static_cast<size_t>(e.Number)] = e.Password;
            int next = 0;
            for (size_t row = 1; row < static_cast<size_t>(kOperatorRows); ++row) {
                if (merged.names[row].empty())
                    continue;
                // Checked again because the merge can pair values from two stations: a row emptied
                // here whose name was changed elsewhere keeps that new name but gets the empty
                // level.
                if (merged.levels[row].size() != 1)
                    return Status::InvalidArgument(InvalidLevelMessage());
                // The in-use flag is the slot's, not the operator's: it stays.
                TOperatorEntry& e = r->Operators[static_cast<size_t>(next++)];
                e.Number = static_cast<int16_t>(row);
                e.Name = merged.names[row];
                // Levels are stored in upper case, which is also how the rights are indexed: 'c'
                // becomes 'C'. Other characters are stored as typed.
                char c = merged.levels[row][0];
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
                e.Level = c;
                e.Password = passwords[row];
            }
            // The page's own check cannot see this case: with operators 1 and 2 filled, removing 1
            // here and 2 on another station leaves no named row after the merge.
            if (next == 0)
                return nobody;
            // Rows 1, 3 and 7 end up in slots 0, 1 and 2. Without clearing the rest, an operator
            // who moved to a lower slot would still have the old entry as well.
            for (int k = next; k < kOperatorSlots; ++k)
                ClearOperatorEntry(r->Operators[static_cast<size_t>(k)]);
            return Status::OK();
        },
        &written);
    // On failure the rows and the reference stay as they were, so the edits are still there for
    // another try.
    if (!s.ok()) {
        result.status = s;
        return result;
    }
    // The page shows what the file holds, the fields both changed with the other station's values.
    opsRead_ = written;
    ShowOperators(written);
    result.written = true;
    if (!conflicts.empty())
        result.status = ChangedMeanwhile(CurrentLangue()->TxtChangedMeanwhile, conflicts);
    return result;
}

// --- rights ---

Status TSecurityPageModel::FillRights() {
    Status why;
    // Read into a record of its own, so that filling or saving one tab does not move the other
    // tab's reference.
    rightsOk_ = ReadSecurityFile(rightsRead_, &why);
    rights_ = rightsRead_.Rights;
    if (!rightsOk_)
        return why;
    return Status::OK();
}

// Right 11 at level "C" is rights_[10][2]. A cell outside the grid counts as not granted.
bool TSecurityPageModel::Granted(int right, char level) const {
    return ShownCell(right, level) && rights_[static_cast<size_t>(right - 1)][static_cast<size_t>(level - 'A')] != 0;
}

bool TSecurityPageModel::ToggleRight(int right, char level) {
    if (!ShownCell(right, level) || level == 'A')
        return false;
    uint8_t& cell = rights_[static_cast<size_t>(right - 1)][static_cast<size_t>(level - 'A')];
    // Changes the page only; any nonzero value counts as granted and turns to 0.
    cell = cell != 0 ? 0 : 1;
    return true;
}

Status TSecurityPageModel::SaveRights() {
    if (!rightsOk_)
        return Status::Refused(kSecurityChangedMessage);
    // Only the cells the operator toggled: both stations toggling one cell agree on its value.
    const auto shown = rights_;
    const auto filled = rightsRead_.Rights;
    TSecurityRecord written;
    const Status s = UpdateSecurityFile(
        [&](TSecurityRecord* r) {
            // Cells are compared as granted or not, not by byte. A stored 2 toggled twice becomes
            // 0, then 1, which counts as unchanged, so the file keeps its 2. Starting at 1 leaves
            // out "A", and stopping before kShownLevels leaves out "M".
            for (size_t right = 0; right < static_cast<size_t>(kRightCount); ++right)
                for (size_t level = 1; level < static_cast<size_t>(kShownLevels); ++level)
                    if ((shown[right][level] != 0) != (filled[right][level] != 0))
                        r->Rights[right][level] = shown[right][level];
            return Status::OK();
        },
        &written);
    if (!s.ok())
        return s;
    rightsRead_ = written;
    rights_ = written.Rights;
    return Status::OK();
}

// --- messages ---

Status TSecurityPageModel::FillMessageList() {
    // Emptied before the read, so that after a failure each row gives -1 and a click chooses
    // nobody.
    listNames_.assign(kMessageRows, std::string());
    listNumbers_.assign(kMessageRows, -1);
    TSecurityRecord r;
    Status why;
    if (!ReadSecurityFile(r, &why))
        return why;
    // SaveOperators packs the named rows from slot 0 without gaps, so stopping at the first
    // negative number loses none of them.
    for (int k = 0; k < kMessageRows && r.Operators[static_cast<size_t>(k)].Number >= 0; ++k) {
        listNames_[static_cast<size_t>(k)] = r.Operators[static_cast<size_t>(k)].Name.str();
        listNumbers_[static_cast<size_t>(k)] = r.Operators[static_cast<size_t>(k)].Number;
    }
    return Status::OK();
}

bool TSecurityPageModel::ChooseRecipient(int row) {
    recipient_ = row >= 0 && row < static_cast<int>(listNumbers_.size()) ? listNumbers_[static_cast<size_t>(row)] : -1;
    ClearOperatorNotes(edited_);
    if (recipient_ >= 0 && OperatorNotesExist(*session_, recipient_))
        (void)ReadOperatorNotes(*session_, recipient_, edited_);
    // The note as loaded is the reference, so a SaveNoteAsks before any edit finds it unchanged.
    snapshot_ = edited_;
    return recipient_ >= 0;
}

void TSecurityPageModel::EditLine(int line, std::string_view text) {
    // Counts bytes: of 45 only the first 40 are kept. A line number outside the note is ignored.
    if (line >= 0 && line < kOperatorNotesLines)
        edited_.Lines[static_cast<size_t>(line)] = text.substr(0, kNoteLineCapacity);
}

// Leaves snapshot_ alone, so lines that held text now differ from it and the next SaveNoteAsks
// takes that as an edit.
void TSecurityPageModel::StartNewNote() {
    for (auto& line : edited_.Lines)
        line.Clear();
}

bool TSecurityPageModel::SaveNoteAsks() {
    uint8_t a[kOperatorNotesSize], b[kOperatorNotesSize];
    // Both notes are compared in their encoded form, so only differences that reach the encoding
    // count as an edit.
    EncodeOperatorNotes(edited_, a);
    EncodeOperatorNotes(snapshot_, b);
    const bool unchanged = std::memcmp(a, b, sizeof a) == 0;
    if (unchanged) {
        TDateRec today;
        ReadLocalDate(today);
        edited_.DateText = FormatDateYMD(today);
    }
    // Taken after the date is set, so that the new date does not itself pass for an edit at the
    // next call. After an edit, the first call returns false and a second one true.
    snapshot_ = edited_;
    return unchanged;
}

Status TSecurityPageModel::SaveNote(NoteSaveChoice choice) {
    // Happens whatever the answer and whether or not the write succeeds: the text on the page
    // counts as seen from here on.
    snapshot_ = edited_;
    switch (choice) {
    case NoteSaveChoice::No:
        return Status::OK();
    case NoteSaveChoice::Yes:
        if (recipient_ < 0)
            return Status::InvalidArgument("Choose the operator the note is for in the list.");
        return WriteOperatorNotes(*session_, recipient_, edited_);
    case NoteSaveChoice::All: {
        TSecurityRecord r;
        Status first;
        if (!ReadSecurityFile(r, &first))
            return first;
        for (const TOperatorEntry& e : r.Operators) {
            // A free slot is passed over and does not end the loop, unlike in FillMessageList.
            if (e.Number < 0)
                continue;
            if (Status s = WriteOperatorNotes(*session_, e.Number, edited_); !s.ok() && first.ok())
                first = s;
        }
        return first;
    }
    }
    return Status::OK();
}

Status TSecurityPageModel::DeleteNote() {
    // The lines are emptied even when there is no recipient or the erasing fails.
    StartNewNote();
    if (recipient_ < 0)
        return Status::OK();
    return DeleteOperatorNotes(*session_, recipient_);
}

} // namespace korv::admin
