// The work-schedule tab of the dossier (TabCedule), without its widgets: whether opening and closing
// are controlled, the five periods P1, P2, M1, A1, A2 with their times per weekday and own
// tolerances, the entry tolerance, late-opening delay and exit tolerance, three display flags, and the
// expiry date of the temporary schedule M1. Edits change the session's working schedule; the save
// writes the record and the expiry marker together (an emptied expiry removes the marker then, not
// before, so that a declined edit leaves the stored schedule and its end as they were).
//
// The grids: column d = 0 (Sunday)..6; row 2p-1 the opening, row 2p the closing of period p = 1..5.
#pragma once

#include "accounts/DossierSession.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kScheduleGridRows = 2 * kSchedulePeriodCount;

class TScheduleTab {
public:
    enum class TTolerance { Entry, LateOpening, Exit };
    enum class TDisplayFlag { NormalOpening, NormalClosing, WholePeriod };

    // REQUIRES: `session` outlives the tab.
    explicit TScheduleTab(TDossierSession& session) : s_(session) {}

    // Follows the session's loads; true when the schedule was loaded afresh.
    bool Sync();

    bool control() const { return s_.scheduleControl(); }
    // "Opening/Closing control": on copies the account into the record; off asks "Delete the work
    // schedule" and on Yes clears the record (the save then frees it). Returns the box's state.
    bool SetControl(bool on);

    // The times grid: hh:mm or empty.
    std::string TimeText(int day, int row) const;
    // The delay grid: the period's own tolerance, or the entry (exit) tolerance when it has none.
    std::string DelayText(int day, int row) const;
    // A times-grid cell: empty removes the time; a time (hh:mm, hmm, ...) is stored. False after a
    // beep for anything else; `shown` receives the cell's text (the stored value as a plain number
    // after a refusal).
    bool SetTime(int day, int row, std::string_view text, std::string* shown);
    // A delay-grid cell: empty keeps the own tolerance (0 gives the period the general one again);
    // otherwise as SetTime.
    bool SetDelay(int day, int row, std::string_view text, std::string* shown);
    // The characters a grid cell takes (digits; the editing keys are the widget's).
    static bool IsTimeCharacter(char c) { return c >= '0' && c <= '9'; }

    // The period boxes (p = 1..5): checked by the enabled flag, captioned "     *" when in force.
    bool PeriodEnabled(int period) const;
    std::string PeriodCaption(int period) const;
    // P1, P2 and M1 set enabled and in force; A1 and A2 only enabled (the group periods switch them).
    void SetPeriod(int period, bool on);

    std::string expiryText() const;
    // One step of the expiry date (kStepYear, kStepMonth, kStepDay): an empty date becomes today, one
    // before today beeps and empties it. A date puts M1 alone in force; no date takes M1 out and
    // puts P1 and P2 back as enabled.
    void StepExpiry(int direction, int unit);

    std::string ToleranceText(TTolerance which) const;
    // Up adds 15 minutes below 24:00, down takes 15 away above 0.
    void StepTolerance(TTolerance which, bool up);

    bool DisplayFlag(TDisplayFlag which) const;
    void SetDisplayFlag(TDisplayFlag which, bool on);

private:
    bool Editable() const { return s_.isOpen() && !s_.readOnly(); }

    TDossierSession& s_;
    uint64_t loads_ = 0;
};

} // namespace korv
