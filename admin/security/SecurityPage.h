// The operators-and-rights page without its widgets: the operator grid (rows 1..99, the row is the
// operator's number), the rights of the levels "A".."L" and the notes the logged-in operator leaves
// for others. The page's window (admin/forms/GesSecur.h) shows what this holds and hands every
// change to it.
//
// Texts are station bytes. Passwords are never shown or edited here: a row keeps the stored form
// (a hash) of the operator whose number equals the row in the file when it is saved, and a name typed
// into an empty row starts without a password (its operator chooses one at the next login).
//
// A save reads the security file again under its hold and writes only what the operator changed
// since the tab was filled (each row's name and level, each right's cell): another station's change
// of anything else stands. A name or level both changed keeps the other station's value and is
// named with it in the refusal, the operator's other changes saved; the tab then shows the file.
// Level "M" and the rights of level "A" are never changed here.
#pragma once

#include "platform/Status.h"
#include "store/config/OperatorNotes.h"
#include "store/config/Security.h"
#include "store/config/Session.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace korv::admin {

// Grid rows 1..99 are operator numbers; row 0 holds the headings.
inline constexpr int kOperatorRows = 100;
// The levels the rights grid shows: "A" (fixed) to "L".
inline constexpr int kShownLevels = 12;
// The rows of the message list.
inline constexpr int kMessageRows = 99;
// The note lines' capacity.
inline constexpr int kNoteLineCapacity = 40;

// Which tabs the logged-in operator sees.
struct TSecurityTabs {
    bool operators = false; // the operators and the rights tabs: right 11
    bool messages = false;  // right 12
    bool operator==(const TSecurityTabs&) const = default;
};

// The three answers of the note's save question.
enum class NoteSaveChoice { Yes, No, All };

// The caption of right `right` (1..20) on the rights tab, from the text table in force.
std::string RightCaption(int right);
// The message of a named row whose level is not one character: "Access level" + " " + TxtInvalid.
std::string InvalidLevelMessage();

class TSecurityPageModel {
public:
    // REQUIRES: `session` (the workstation's login) outlives the model.
    explicit TSecurityPageModel(const Session& session);

    TSecurityTabs Tabs() const;

    // --- operators tab ---
    // Reads the security file and fills the rows; unsaved edits are lost. The reason when it cannot
    // be read (the grid is then empty and saves are refused).
    Status FillOperators();
    // Row 1..99. REQUIRES: 1 <= row < kOperatorRows.
    const std::string& Name(int row) const { return names_[static_cast<size_t>(row)]; }
    const std::string& Level(int row) const { return levels_[static_cast<size_t>(row)]; }
    void SetName(int row, std::string_view name);
    void SetLevel(int row, std::string_view level);
    // Whether a row keeps a stored password (never the password itself).
    bool HasPassword(int row) const { return !passwords_[static_cast<size_t>(row)].empty(); }

    struct SaveResult {
        Status status;
        int row = -1;      // a row whose level is refused: the current cell goes to its level
        bool name = false; // the row's name is refused (longer than the 20 bytes stored), not its level
        // The file was written (also with a refusal of the fields both stations changed): the rows
        // hold what it holds now.
        bool written = false;
    };
    // The rows changed since the fill are merged into the file as it holds them now; its named rows
    // then fill the slots from 0 in row order and the other slots are cleared. Refused with a message,
    // nothing written: a changed named row (a name of blanks counts) without a one-character level,
    // or no named row at all (nobody could log in).
    SaveResult SaveOperators();

    // --- rights tab ---
    Status FillRights();
    // Right 1..20, level "A".."L" as shown.
    bool Granted(int right, char level) const;
    // Space or double click: false (nothing changed) for level "A", which is not editable, or a cell
    // outside the grid.
    bool ToggleRight(int right, char level);
    // Writes the cells of the shown levels the operator toggled; the grid then holds the file's rights.
    Status SaveRights();

    // --- messages tab ---
    // Reads the security file: list row k shows the name of slot k, up to the first free slot.
    Status FillMessageList();
    const std::vector<std::string>& ListNames() const { return listNames_; }
    // Click on list row `row`: the recipient is the number of that slot; a row below the last operator
    // has none (false, the note lines emptied). Loads the pending note to that recipient, if any.
    bool ChooseRecipient(int row);
    // The chosen recipient's number, -1 when none.
    int recipient() const { return recipient_; }
    const TOperatorNotes& edited() const { return edited_; }
    // A note line changed (0..4): kept cut to 40 characters.
    void EditLine(int line, std::string_view text);
    // A click into the first line: a new note for the recipient, the five lines emptied. The pending
    // note stays on disk until the new one is saved.
    void StartNewNote();
    // The first step of a save (the Save button, the focus leaving the note panel): true when nothing
    // was edited since the last step, and the question is to be asked (the note's date is then set to
    // today); false after an edit, which is only taken as the new reference.
    bool SaveNoteAsks();
    // The answer: Yes writes the note to the recipient, All to every operator of the security file (the
    // sender included), No nothing. The first failure, the others still tried.
    Status SaveNote(NoteSaveChoice choice);
    // The Delete button: the pending note to the recipient is erased and the lines emptied.
    Status DeleteNote();

private:
    bool RowNamed(int row) const { return !Name(row).empty(); }

    // The rows as `r` holds them.
    void ShowOperators(const TSecurityRecord& r);

    const Session* session_;
    // The file as each tab read it when it was filled; a tab whose file could not be read saves nothing.
    TSecurityRecord opsRead_{}, rightsRead_{};
    bool opsOk_ = false, rightsOk_ = false;
    std::array<std::string, kOperatorRows> names_, levels_;
    std::array<ShortString<10>, kOperatorRows> passwords_;
    // Rights[right - 1][level - 'A'], all 13 levels; "A" and "M" stay as read.
    std::array<std::array<uint8_t, kLevelCount>, kRightCount> rights_{};
    std::vector<std::string> listNames_;
    std::vector<int> listNumbers_;
    int recipient_ = -1;
    TOperatorNotes edited_{}, snapshot_{};
};

} // namespace korv::admin
