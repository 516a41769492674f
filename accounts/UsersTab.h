// The users tab of the dossier (TabUsagers), without its widgets: the 290 users of the current
// partition, the first ten of whom are the responsibles that the procedure keys "6" to "Z" call.
// Every edit goes into the dossier session's working table; the save keeps users 1 to 10 in their
// places (an emptied responsible stays an empty row) so that no key ever names the wrong person.
//
// Row r of the grid is user r (1..290): all of them have a row.
#pragma once

#include "accounts/DossierSession.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kUserRows = kUserTableSize;
inline constexpr int kResponsibleCount = 10;

class TUsersTab {
public:
    // REQUIRES: `session` outlives the tab.
    explicit TUsersTab(TDossierSession& session) : s_(session) {}

    // Follows the session's loads: users loaded afresh start at row 1. True then.
    bool Sync();

    int row() const { return row_; }
    void SelectRow(int row);
    const TUserEntry& user() const { return User(row_); }
    const TUserEntry& User(int row) const;

    // A name typed in row `row`: at most 40 bytes; false after a beep and " Invalid".
    bool SetName(int row, std::string_view bytes);

    enum class TField { Code, Passcard, Phone1, Phone2, Phone3, Title1, Title2, Title3, Keypad };
    static int Capacity(TField field);
    std::string Text(TField field) const;
    // The shown user's field := the typed text cut to its capacity.
    void SetField(TField field, std::string_view bytes);
    void SetHot(bool on);
    // Day 0 (Sunday)..6.
    void SetDay(int day, bool on);

    std::string AbsenceText(bool begin) const;
    // One step of the absence begin (end) date: an empty date becomes today; one before today beeps
    // and is emptied.
    void StepAbsence(bool begin, int direction, int unit);

    // Rows 1..10 are the responsibles: no row is inserted among them.
    bool insertEnabled() const { return Editable() && row_ > kResponsibleCount; }
    // The keypad code is shown and edited by operators of levels A to C only.
    bool keypadEnabled() const;
    // Users are copied in only while users 1 and 2 have no name.
    bool copyEnabled() const;

    // Insert at the current row (11 or more): the users below move down, the row is a new user.
    // Refused (false, a beep) when user 290 is in use: it would be lost.
    bool Insert();
    // Delete the current row: a responsible is only emptied in place; from row 11 the users below
    // move up.
    void Delete();
    // Copies the users of the first partition 0..10 that has any, of the account typed (the typed
    // account-number rule); the table keeps its own block list, so the other account's blocks are
    // never written. False after "Invalid number" for an account that does not exist or has none.
    bool CopyUsersFrom(std::string_view typed);

private:
    TUserEntry& Current();
    bool Editable() const { return s_.isOpen() && !s_.readOnly(); }

    TDossierSession& s_;
    uint64_t loads_ = 0;
    int row_ = 1;
};

} // namespace korv
