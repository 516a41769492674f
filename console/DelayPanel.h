// The delay panel of the alarm screen's event page (F6): a due date and time for the event on
// screen. For an event about the partition's schedule it grants a closing delay (<account>.R<p>),
// for any other event a follow-up (<account>.FUP) after which the event comes back (store/events/EventSideFiles.h).
// The session closes the event with it (AlarmDelays::SaveWithDelay); this class only holds and
// steps the values the operator edits. Main thread; time from the process clock.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"

#include <string>
#include <string_view>

namespace korv {

// The minute stepper's step.
inline constexpr int kDelayMinuteStep = 15;

// One step of a date box that may not go before today; a month step from December goes into
// January of the next year (and back), and a day the new month lacks becomes its last day.
// Stepping before today beeps, empties the text and clears the date (as StepDateField).
void StepDueDate(int direction, TDateRec& date, int unit, std::string& text);

class DelayPanel {
public:
    // Opens the panel for `account`'s partition: while a date is being edited it stays; otherwise
    // the partition's closing delay when one exists (Delete enabled), else today and now.
    void Open(std::string_view account, int partition);
    // A new event: the next opening reads the marker again.
    void Reset();
    // unit kStepYear / kStepMonth / kStepDay.
    void StepDate(int direction, int unit);
    // unit kStepHour / kStepMinute (15 minutes; a minute off that grid is first rounded up to it).
    void StepTime(int direction, int unit);
    // Erases the partition's closing delay and opens the panel again on today and now.
    [[nodiscard]] Status Delete(std::string_view account, int partition);
    // The erase of Delete alone (it may wait for a file another station holds: any thread), and the
    // panel's part after it (its thread).
    [[nodiscard]] static Status EraseDelay(std::string_view account, int partition);
    void Deleted(std::string_view account, int partition);

    const TDateRec& date() const { return date_; }
    int expiryTime() const { return expiryTime_; } // hhmm
    const std::string& dateText() const { return dateText_; }
    const std::string& timeText() const { return timeText_; }
    bool deleteEnabled() const { return deleteEnabled_; }
    // A date and a time to write (a date stepped before today is empty).
    bool Complete() const;

private:
    TDateRec date_;
    int expiryTime_ = 0;
    std::string dateText_;
    std::string timeText_;
    bool deleteEnabled_ = false;
};

} // namespace korv
