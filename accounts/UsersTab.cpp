/*
 * Edits the user table in the dossier's working copy around one selected row. WithField picks the
 * short string that belongs to a field name, and Capacity, Text and SetField each hand it a small
 * function, so the mapping is written once. The field, day and absence setters change the selected
 * row, while SetName is given its own. Insert and Delete shift whole entries within a table of
 * fixed size and leave the selected row number as it was; CopyUsersFrom replaces the table and
 * selects row 1.
 */
#include "accounts/UsersTab.h"

#include "accounts/AccountNumbers.h"
#include "accounts/TabEdits.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <memory>

namespace korv {

namespace {

// Calls fn with the short string of `field` in `u`.
template <class User, class Fn> void WithField(User& u, TUsersTab::TField field, Fn&& fn) {
    using F = TUsersTab::TField;
    switch (field) {
    case F::Code:
        return fn(u.UserCode);
    case F::Passcard:
        return fn(u.Passcard);
    case F::Phone1:
        return fn(u.UserPhone1);
    case F::Phone2:
        return fn(u.UserPhone2);
    case F::Phone3:
        return fn(u.UserPhone3);
    case F::Title1:
        return fn(u.PhoneTitle1);
    case F::Title2:
        return fn(u.PhoneTitle2);
    case F::Title3:
        return fn(u.PhoneTitle3);
    case F::Keypad:
        return fn(u.KeypadCode);
    }
}

} // namespace

const TUserEntry& TUsersTab::User(int row) const {
    return s_.users()[static_cast<size_t>(std::clamp(row, 1, kUserRows) - 1)];
}

TUserEntry& TUsersTab::Current() {
    // There is no range check here: row_ must lie in 1..kUserRows, which SelectRow ensures by
    // clamping and Sync and CopyUsersFrom by setting 1.
    return s_.users()[static_cast<size_t>(row_ - 1)];
}

bool TUsersTab::Sync() {
    if (loads_ == s_.usersLoads())
        return false;
    loads_ = s_.usersLoads();
    // After a fresh load the old row number could point at an unrelated user, so the selection
    // starts again at the top.
    row_ = 1;
    return true;
}

void TUsersTab::SelectRow(int row) {
    row_ = std::clamp(row, 1, kUserRows);
}

bool TUsersTab::SetName(int row, std::string_view bytes) {
    if (!Editable() || row < 1 || row > kUserRows)
        return false;
    TUserEntry& u = s_.users()[static_cast<size_t>(row - 1)];
    // A name that is too long is refused with a message and the old one kept, whereas SetField
    // cuts its text to the field's capacity.
    if (bytes.size() > static_cast<size_t>(decltype(u.UserName)::kCapacity)) {
        TabRefuse(CurrentLangue()->TxtInvalid.view());
        return false;
    }
    StoreTyped(u.UserName, bytes);
    return true;
}

int TUsersTab::Capacity(TField field) {
    // This entry only gives WithField something to choose from; the capacity is read from the
    // string's type, not from its contents.
    TUserEntry u;
    int capacity = 0;
    WithField(u, field, [&capacity](const auto& s) { capacity = std::decay_t<decltype(s)>::kCapacity; });
    return capacity;
}

std::string TUsersTab::Text(TField field) const {
    std::string text;
    WithField(user(), field, [&text](const auto& s) { text = s.str(); });
    return text;
}

void TUsersTab::SetField(TField field, std::string_view bytes) {
    if (!Editable() || (field == TField::Keypad && !keypadEnabled()))
        return;
    WithField(Current(), field, [bytes](auto& s) { StoreTyped(s, bytes); });
}

void TUsersTab::SetHot(bool on) {
    if (Editable())
        Current().HotUser = on ? 1 : 0;
}

void TUsersTab::SetDay(int day, bool on) {
    if (Editable() && day >= 0 && day < 7)
        Current().AuthorisedDays[static_cast<size_t>(day)] = on ? 1 : 0;
}

std::string TUsersTab::AbsenceText(bool begin) const {
    return FormatDate(begin ? user().AbsenceBegin : user().AbsenceEnd, 'I');
}

void TUsersTab::StepAbsence(bool begin, int direction, int unit) {
    if (!Editable())
        return;
    std::string text;
    TUserEntry& u = Current();
    // The chosen date is stepped in the entry itself, and the text from the call is not used.
    if (!StepDateField(direction, begin ? u.AbsenceBegin : u.AbsenceEnd, unit, text, true /*notInPast*/))
        platform::Beep();
}

bool TUsersTab::keypadEnabled() const {
    const Session& who = s_.session();
    // With nobody logged in the level is a zero character, which matches none of the three
    // letters, so the keypad code stays closed.
    const char level = who.IsLoggedIn() ? who.op.Level : '\0';
    return level == 'A' || level == 'B' || level == 'C';
}

bool TUsersTab::copyEnabled() const {
    // Only the names in rows 1 and 2 are looked at; entries further down do not prevent a copy,
    // which replaces them too.
    return Editable() && User(1).UserName.empty() && User(2).UserName.empty();
}

bool TUsersTab::Insert() {
    if (!insertEnabled())
        return false;
    TUserTable& users = s_.users();
    // The shift below drops the last entry, so the insert is refused unless that entry is empty.
    if (!IsUserEmpty(users.back())) {
        TabBeep();
        return false;
    }
    const auto at = static_cast<ptrdiff_t>(row_ - 1);
    // Moving from the end backwards keeps an entry from being overwritten before it has moved.
    // With row 3 selected, row 3 goes to row 4 and row 4 to row 5; row 3 is then cleared for the
    // new user.
    std::move_backward(users.begin() + at, users.end() - 1, users.end());
    ClearUserEntry(users[static_cast<size_t>(at)]);
    return true;
}

void TUsersTab::Delete() {
    if (!Editable())
        return;
    TUserTable& users = s_.users();
    const auto at = static_cast<ptrdiff_t>(row_ - 1);
    if (row_ <= kResponsibleCount) {
        // The responsibles keep their places, and with them their procedure keys.
        ClearUserEntry(users[static_cast<size_t>(at)]);
        return;
    }
    // The entries after the selected row each move up by one. The last place then still holds what
    // was moved out of it, so it has to be cleared; when the last row itself is selected, nothing
    // moves and only the clearing counts.
    std::move(users.begin() + at + 1, users.end(), users.begin() + at);
    ClearUserEntry(users.back());
}

bool TUsersTab::CopyUsersFrom(std::string_view typed) {
    if (!copyEnabled())
        return false;
    // The other account's users are read into a table of their own, so that a failed lookup leaves
    // the dossier's users unchanged.
    auto table = std::make_unique<TUserTable>();
    bool found = false;
    if (const std::optional<std::string> number = ApplyTypedAccountRule(typed)) {
        TClientRecord other;
        int32_t recno = -1;
        LoadClient(*number, recno, other, s_.session());
        // recno starts at -1, so a load that sets no record number ends in the refusal below.
        if (recno >= 0 && other.LoadedFlag) {
            // The first partition with a user list supplies the whole copy; a negative first block
            // means it has none, and later partitions are not read.
            for (const TPartitionBlock& p : other.Partitions) {
                if (p.FirstUserBlock < 0)
                    continue;
                TUserBlockList theirs;
                (void)LoadUserList(*table, theirs, p.FirstUserBlock); // a damaged chain copies as far as it goes
                found = true;
                break;
            }
        }
    }
    if (!found) {
        TabRefuse(CurrentLangue()->TxtInvalidNumber.view());
        return false;
    }
    s_.users() = *table;
    row_ = 1;
    return true;
}

} // namespace korv
