// The alarm-codes tab of the dossier (TabCodeAlarmes), without its widgets: the codes of the current
// partition with their types, priorities, delays, work orders, notice flags, two procedures and the
// second one's time window, the code notes, the account's test-signal period and guard rounds, and
// the copies of actions and of another account's codes. Everything edits the dossier session's
// working copies; nothing is written before the dossier is saved.
//
// Row r of the code grid is code entry r (1..400) and note r: all 400 have a row, so that none is
// kept and saved out of the operator's sight.
//
// The flags of the account's one test-signal code and one guard-round code are the session's
// (autoTestPresent, guardTourPresent); the save keeps or deletes those records by them.
#pragma once

#include "accounts/DossierSession.h"
#include "accounts/ProcedureKeys.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

inline constexpr int kCodeRows = kCodeTableSize;
// Lines of a code note the tab edits (the other four stay as loaded).
inline constexpr int kCodeNoteEditedLines = 6;

class TCodesTab {
public:
    // REQUIRES: `session` outlives the tab.
    explicit TCodesTab(TDossierSession& session) : s_(session) {}

    // Follows the session's loads: codes loaded afresh (a new account or partition, a tab shown with
    // nothing unsaved, a save) start at row 1 with the grid's notice-flag rule applied. True then.
    bool Sync();

    int row() const { return row_; }
    const TCodeEntry& entry() const { return Entry(row_); }
    const TCodeEntry& Entry(int row) const;
    const TCodeNote& note() const;

    // Shows row `row` (1..400; InitCodeInfo): a row whose code and description are both empty takes
    // the priority, procedures and time window of the row above (a new row starts from the previous
    // one's procedure); a test-signal or guard-round code sets its flag; the offered keys follow the
    // partition's telephones, city, security word and responsibles.
    void SelectRow(int row);

    // --- The code grid ---

    enum class TCell { Code, Description };
    // A cell typed in row `row` (ReadCode): the code upper-cased and at most 20 bytes, the description
    // at most 40. False after a beep and " Invalid": the row keeps its text.
    bool SetCell(int row, TCell cell, std::string_view bytes);
    // Insert at the current row: rows r..399 move down with their notes, row r is cleared. Refused
    // (false, a beep) when row 400 holds a code, which would be lost.
    bool Insert();
    // Delete the current row: the rows below move up with their notes, row 400 is cleared. Deleting
    // the test-signal or guard-round code clears its flag.
    void Delete();
    // A row is offered to copy codes into only while rows 1 and 2 are empty (and the dossier editable).
    bool copyEnabled() const;
    // Copies the first code table among partitions 0..10 of the account typed (the typed account-
    // number rule): the entries replace the table, without note links; the table keeps its own block
    // list, so the other account's blocks are never written and this partition's are reused. False
    // after "Invalid number" for an account that does not exist or has no codes.
    bool CopyCodesFrom(std::string_view typed);

    // --- Type page ---

    // A type radio (255, 1..5): the flags follow the old and the new type.
    void SetType(uint8_t type);
    // "Auto test" (resp. "Guard round") can be chosen for the shown code when it is the account's
    // test-signal (guard-round) code or the account has none.
    bool autoTestChoosable() const;
    bool guardRoundChoosable() const;
    // The priority box (0..9) and the delay box (0..99): the text to show. Empty stores 0 and stays
    // empty; a number above the bound beeps and keeps the stored value; a text that is no number keeps
    // the stored value.
    std::string SetPriority(std::string_view text);
    std::string SetDelay(std::string_view text);
    // Work order 255, 1 service, 2 medical, 3 follow-up.
    void SetTicketKind(uint8_t kind);
    void SetNoticeFlag(bool on);

    // The test-signal box: whole hours between tests, grace minutes, "Permanent" (else synchronized).
    std::string autoTestHoursText() const;
    std::string autoTestGraceText() const;
    bool autoTestPermanent() const;
    // The text to show. Hours whose minutes do not fit the 16-bit period beep and keep the stored one.
    std::string SetAutoTestHours(std::string_view text);
    std::string SetAutoTestGrace(std::string_view text);
    void SetAutoTestPermanent(bool permanent);

    // The guard rounds: day 0 (Sunday)..6, round 1..100.
    std::string GuardTimeText(int day, int round) const;
    // The round was marked today (drawn red).
    bool GuardMarkedToday(int day, int round) const;
    // A cell's text: a time (hh:mm, hmm, ...) stores it; an empty cell removes the round. False after
    // a beep for anything else. `shown` receives what the cell shows.
    bool SetGuardTime(int day, int round, std::string_view text, std::string* shown);

    // --- Action page ---

    const std::vector<TProcedureKey>& offeredKeys() const { return offered_; }
    // The action list: "Action  1", procedure 1's calls, procedure 2's heading with its window and
    // its calls.
    std::vector<std::string> ActionList() const;
    // A procedure box (1 or 2) takes the focus: it is the one a double-clicked key goes to, and the
    // "*" escape ends.
    void ProcedureEntered(int which);
    int activeProcedure() const { return active_; }
    // A character typed in a procedure box: upper-cased; let through when it is an offered key, "*"
    // (which lets the account number and "," of a redirect follow) or after "*". False after a beep.
    bool AcceptProcedureChar(char& c);
    // The box's text (procedure 1: 40 bytes; procedure 2: 39, folded to upper case without accents).
    // Procedure 2 emptied sets its window to 0..0.
    void SetProcedure(int which, std::string_view bytes);
    // A double-clicked key: removed from the active procedure when there, else appended.
    void ToggleKey(char key);
    // The window boxes: empty while procedure 2 is (unless a key stepped them).
    std::string WindowText(bool begin) const;
    // A step of the window's begin or end (unit kStepHour or kStepMinute, by 15 minutes). The buttons
    // step only while procedure 2 is not empty; the keys of the boxes step always.
    void StepWindow(bool begin, int direction, int unit, bool byKey);
    // "Copy actions": after the question, every code in use (with the shown code's priority when
    // `samePriority`) gets the shown code's procedures and window. False when declined.
    bool CopyActions(bool samePriority);

    // --- Note page ---

    // Line 0..5 of the shown code's note (30 bytes).
    void SetNoteLine(int line, std::string_view bytes);
    std::string NoteDateText(bool begin) const;
    // One step of the validity begin (end) date; a date before today beeps and empties it.
    void StepNoteDate(bool begin, int direction, int unit);
    // "Delete": lines 1..6 and the validity dates emptied.
    void ClearNote();

private:
    TCodeEntry& Current();
    TCodeNote& CurrentNote();
    bool Editable() const { return s_.isOpen() && !s_.readOnly(); }
    // The grid's rule: without a notice contact, the notice flags from `row` on are cleared.
    void ClearNoticeFlagsWithoutContact(int row);
    void RefreshKeys();

    TDossierSession& s_;
    uint64_t loads_ = 0;
    int row_ = 1;
    int active_ = 1;
    bool escape_ = false;
    bool windowStepped_ = false;
    std::vector<TProcedureKey> offered_;
};

} // namespace korv
