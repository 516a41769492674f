// The account note page of the alarm screen's manual page: a memo of at most ten lines of 70
// characters with an ending date, after which the note disappears by itself (SideFiles.h holds the
// file and its reading rules). This class holds what the panel shows and edits; the form draws it
// and passes the memo's text back. Main thread; time from the process clock.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/EventSideFiles.h"

#include <atomic>
#include <string>
#include <string_view>

namespace korv {

struct TClientRecord;

inline constexpr int kNoteMemoMostChars = 720;

// The default ending date of a new note: the same day one month later (December goes into January
// of the next year; a day the month lacks becomes its last day).
TDateRec DefaultNoteEndDate(const TDateRec& today);

// The memo's key rule for a typed character or a line break (`newLine`): the memo holds
// `lineCount` lines, the caret's line `caretLineLength` characters and the caret stands at
// `caretColumn` (1-based). A character typed at column 71, or on a line that already holds 70,
// starts a new line first (the text wraps at 70), unless that would make an eleventh line; a
// character inside a full line is refused. Enter on the tenth line starts an eleventh (never saved),
// after which every key is refused.
enum class TNoteKey { Accept, NewLineFirst, Refuse };
TNoteKey NoteKeyAction(int lineCount, int caretLineLength, int caretColumn, bool newLine);

// The memo's first ten lines into the note's lines (each cut to 70 bytes, whole characters), the
// rest emptied.
void NoteLinesFromText(std::string_view text, TClientNote& note);
// The note's non-empty lines, one a line (empty lines are closed up).
std::string NoteText(const TClientNote& note);

class NotePage {
public:
    // Loads `account`'s note (an expired one is deleted there). With `open` the panel's values are
    // prepared: the memo, the author line and Delete for an existing note; an empty memo and the
    // default ending date for a new one.
    void Load(std::string_view account, bool open);
    // Saves the memo's text under the ending date, signed `operatorName`, then loads again (a note
    // whose ending date is not after today is then gone).
    [[nodiscard]] Status Save(std::string_view account, std::string_view memoText, std::string_view operatorName);
    // Save in its parts: what it writes, taken here (refused as Save refuses); its write, which may
    // wait for the note file another station holds (any thread); then Load again here.
    struct Written {
        std::string account;
        TClientNote note{};
        TDateRec endDate;
        std::string operatorName;
    };
    [[nodiscard]] Status TakeSave(std::string_view account, std::string_view memoText, std::string_view operatorName,
                                  Written& out) const;
    [[nodiscard]] static Status Write(Written& w);
    // Deletes the note, then loads again (a new note starts).
    [[nodiscard]] Status Delete(std::string_view account);
    // unit kStepYear / kStepMonth / kStepDay; never before today (StepDueDate).
    void StepDate(int direction, int unit);
    // Writes the note as last loaded or saved as a report (PrintClientNote) and gives its path.
    // Returns 0 or the report file's result number.
    int Print(const Session& session, const TCompanyConfig& config, const std::atomic<bool>& cancelled,
              const TClientRecord& client, std::string& reportPath) const;

    bool exists() const { return exists_; }
    const TClientNote& note() const { return note_; }
    const TDateRec& endDate() const { return endDate_; }
    const std::string& endDateText() const { return endDateText_; }
    const std::string& memoText() const { return memoText_; }
    // "Ending date<date> By <author>" for an existing note; empty for a new one.
    const std::string& info() const { return info_; }
    bool deleteEnabled() const { return deleteEnabled_; }

private:
    TClientNote note_{};
    TDateRec endDate_;
    bool exists_ = false;
    std::string endDateText_;
    std::string memoText_;
    std::string info_;
    bool deleteEnabled_ = false;
};

} // namespace korv
