/*
 * Reads and edits the session's working schedule through a grid of weekdays and rows. The
 * templates turn a day and row, or the name of a tolerance or flag, into a reference to the
 * record's field, so that readers and setters share one mapping. Times are kept as hhmm numbers,
 * with -1 for a removed time. SetPeriod and StepExpiry both write the Enabled and InForce arrays,
 * so the later call decides what is in force.
 */
#include "accounts/ScheduleTab.h"

#include "accounts/TabEdits.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"

#include <algorithm>

namespace korv {

namespace {

constexpr int kPeriodP1 = 1, kPeriodP2 = 2, kPeriodM1 = 3, kPeriodA1 = 4, kPeriodA2 = 5;

bool IsOpeningRow(int row) {
    return row % 2 == 1;
}

int PeriodOfRow(int row) {
    // Rows go in pairs: 1 and 2 both give period 1, since (1 + 1) / 2 and (2 + 1) / 2 are 1 in
    // whole numbers, and 9 and 10 give period 5. The clamp keeps the array index valid for a row
    // outside the grid.
    return (std::clamp(row, 1, kScheduleGridRows) + 1) / 2;
}

template <class Record> auto& Half(Record& s, int day, int row) {
    // A day outside the week is moved to the nearest column, so the access stays inside the array.
    auto& d = s.Days[static_cast<size_t>(std::clamp(day, 0, kScheduleDayCount - 1))];
    return IsOpeningRow(row) ? d.Opening : d.Closing;
}

template <class Record> auto& TimeOf(Record& s, int day, int row) {
    return Half(s, day, row).Time[static_cast<size_t>(PeriodOfRow(row) - 1)];
}

template <class Record> auto& OwnToleranceOf(Record& s, int day, int row) {
    return Half(s, day, row).Tolerance[static_cast<size_t>(PeriodOfRow(row) - 1)];
}

template <class Record> auto& ToleranceOf(Record& s, TScheduleTab::TTolerance which) {
    switch (which) {
    case TScheduleTab::TTolerance::Entry:
        return s.EntryTolerance;
    case TScheduleTab::TTolerance::LateOpening:
        return s.LateOpeningDelay;
    case TScheduleTab::TTolerance::Exit:
        break;
    }
    return s.ExitTolerance;
}

template <class Record> auto& FlagOf(Record& s, TScheduleTab::TDisplayFlag which) {
    switch (which) {
    case TScheduleTab::TDisplayFlag::NormalOpening:
        return s.DisplayNormalOpening;
    case TScheduleTab::TDisplayFlag::NormalClosing:
        return s.DisplayNormalClosing;
    case TScheduleTab::TDisplayFlag::WholePeriod:
        break;
    }
    return s.WholePeriod;
}

std::string PlainNumber(int16_t value) {
    // A stored 830 gives "830" without a colon, and a removed time gives an empty text.
    return value < 0 ? std::string() : std::to_string(value);
}

} // namespace

bool TScheduleTab::Sync() {
    // The session's load counter is compared with the one remembered here; once it is stored,
    // further calls return false until the counter changes again.
    if (loads_ == s_.scheduleLoads())
        return false;
    loads_ = s_.scheduleLoads();
    return true;
}

bool TScheduleTab::SetControl(bool on) {
    if (!Editable())
        return control();
    if (on) {
        s_.scheduleControl() = true;
        s_.schedule().Account = s_.client().Account;
        return true;
    }
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    // No is the default, and any answer but Yes leaves the schedule alone and returns true, so
    // that the box goes back to checked.
    if (prompter.Ask(CurrentLangue()->TxtDeleteTheWorkSchedule.view(), platform::Prompter::Buttons::YesNo,
                     platform::Prompter::Answer::No) != platform::Prompter::Answer::Yes)
        return true;
    s_.scheduleControl() = false;
    ClearSchedule(s_.schedule(), *s_.config());
    return false;
}

std::string TScheduleTab::TimeText(int day, int row) const {
    return FormatHHMM(TimeOf(s_.schedule(), day, row));
}

std::string TScheduleTab::DelayText(int day, int row) const {
    const TScheduleRecord& s = s_.schedule();
    const int16_t own = OwnToleranceOf(s, day, row);
    // Zero or less means the period has no tolerance of its own. An own value of 10 is shown even
    // when the general one is 30; with 0 the general 30 appears.
    if (own > 0)
        return FormatHHMM(own);
    return FormatHHMM(ToleranceOf(s, IsOpeningRow(row) ? TTolerance::Entry : TTolerance::Exit));
}

bool TScheduleTab::SetTime(int day, int row, std::string_view text, std::string* shown) {
    int16_t& t = TimeOf(s_.schedule(), day, row);
    bool accepted = false;
    int hour = 0, minute = 0;
    // A dossier that cannot be edited refuses without a beep; only text that does not parse beeps.
    if (!Editable()) {
    } else if (text.empty()) {
        t = -1;
        accepted = true;
    } else if (ParseHHMMText(text, hour, minute)) {
        // 8:30 is stored as 8 * 100 + 30 = 830, not as a count of minutes.
        t = static_cast<int16_t>(hour * 100 + minute);
        accepted = true;
    } else {
        TabBeep();
    }
    // An accepted entry is formatted again from the record, so the cell shows what was stored and
    // not what was typed.
    if (shown)
        *shown = accepted ? TimeText(day, row) : PlainNumber(t);
    return accepted;
}

bool TScheduleTab::SetDelay(int day, int row, std::string_view text, std::string* shown) {
    int16_t& own = OwnToleranceOf(s_.schedule(), day, row);
    bool accepted = false;
    int hour = 0, minute = 0;
    if (!Editable()) {
    } else if (text.empty()) {
        accepted = true;
    } else if (ParseHHMMText(text, hour, minute)) {
        own = static_cast<int16_t>(hour * 100 + minute);
        accepted = true;
    } else {
        TabBeep();
    }
    if (shown)
        *shown = accepted ? DelayText(day, row) : PlainNumber(own);
    return accepted;
}

bool TScheduleTab::PeriodEnabled(int period) const {
    return s_.schedule().Enabled[static_cast<size_t>(std::clamp(period, 1, kSchedulePeriodCount) - 1)] != 0;
}

std::string TScheduleTab::PeriodCaption(int period) const {
    const bool inForce = s_.schedule().InForce[static_cast<size_t>(std::clamp(period, 1, kSchedulePeriodCount) - 1)];
    return inForce ? "     *" : "      ";
}

void TScheduleTab::SetPeriod(int period, bool on) {
    // A period out of range is turned away here, not clamped as in the two readers above, since
    // clamping would change a different period.
    if (!Editable() || period < 1 || period > kSchedulePeriodCount)
        return;
    TScheduleRecord& s = s_.schedule();
    const auto i = static_cast<size_t>(period - 1);
    s.Enabled[i] = on ? 1 : 0;
    if (period <= kPeriodM1)
        s.InForce[i] = on ? 1 : 0;
}

std::string TScheduleTab::expiryText() const {
    return FormatDate(s_.scheduleExpiry(), 'I');
}

void TScheduleTab::StepExpiry(int direction, int unit) {
    if (!Editable())
        return;
    // The text is needed only for the call; expiryText formats the date when it is to be shown.
    std::string text;
    if (!StepDateField(direction, s_.scheduleExpiry(), unit, text, true /*notInPast*/))
        platform::Beep();
    TScheduleRecord& s = s_.schedule();
    auto at = [](int period) { return static_cast<size_t>(period - 1); };
    // The flags are set even after a beep, because a refused step can leave the date empty. P1 and
    // P2 take their enabled flags: with P1 ticked and P2 not, P1 is in force and P2 is not. A1 and
    // A2 are left as they are.
    if (IsDateEmpty(s_.scheduleExpiry())) {
        s.Enabled[at(kPeriodM1)] = 0;
        s.InForce[at(kPeriodM1)] = 0;
        s.InForce[at(kPeriodP1)] = s.Enabled[at(kPeriodP1)];
        s.InForce[at(kPeriodP2)] = s.Enabled[at(kPeriodP2)];
    } else {
        s.Enabled[at(kPeriodM1)] = 1;
        s.InForce[at(kPeriodM1)] = 1;
        // Only InForce is cleared. The Enabled flags stay, and the branch above needs them to
        // bring P1 and P2 back once the date is emptied.
        for (int p : {kPeriodP1, kPeriodP2, kPeriodA1, kPeriodA2})
            s.InForce[at(p)] = 0;
    }
}

std::string TScheduleTab::ToleranceText(TTolerance which) const {
    return FormatHHMM(ToleranceOf(s_.schedule(), which));
}

void TScheduleTab::StepTolerance(TTolerance which, bool up) {
    if (!Editable())
        return;
    int16_t& t = ToleranceOf(s_.schedule(), which);
    // The value is in hhmm form, where a quarter of an hour after 45 is 100; a plain addition
    // would give 60. The limits are tested before the step, on the old value.
    if (up && t < 2400)
        t = static_cast<int16_t>(AddHHMM(t, 15, 0));
    else if (!up && t > 0)
        t = static_cast<int16_t>(SubtractHHMM(t, 15, 0));
}

bool TScheduleTab::DisplayFlag(TDisplayFlag which) const {
    return FlagOf(s_.schedule(), which) != 0;
}

void TScheduleTab::SetDisplayFlag(TDisplayFlag which, bool on) {
    if (Editable())
        FlagOf(s_.schedule(), which) = on ? 1 : 0;
}

} // namespace korv
