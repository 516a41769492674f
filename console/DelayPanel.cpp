/*
 * Holds the due date and time being edited for a delay, filled from a stored closing delay or from
 * the clock. The date text doubles as the sign that the panel is open: Open leaves the values
 * alone while it is not empty, so Reset and Deleted must empty it before the panel can be filled
 * again.
 */
#include "console/DelayPanel.h"

#include "platform/Services.h"
#include "store/events/EventSideFiles.h"
#include "store/events/EventStack.h"

#include <algorithm>

namespace korv {

void StepDueDate(int direction, TDateRec& date, int unit, std::string& text) {
    // Day and year steps, and dates that are empty or invalid, go straight to the general stepper.
    if (unit != kStepMonth || IsDateEmpty(date) || !IsValidDate(date)) {
        if (!StepDateField(direction, date, unit, text, true /*notInPast*/))
            platform::Beep();
        return;
    }
    // The month stepper goes round the year instead of stopping at December and January.
    int y = date.year, m = date.month;
    // Up from December 2024 gives January 2025. The day is then cut to the new month: 31 January
    // becomes 28 or 29 February.
    if (direction == kStepUp && ++m > 12) {
        m = 1;
        ++y;
    } else if (direction != kStepUp && --m < 1) {
        m = 12;
        --y;
    }
    TDateRec stepped = date;
    stepped.year = static_cast<uint16_t>(y);
    stepped.month = static_cast<uint16_t>(m);
    stepped.day = static_cast<uint16_t>(std::min<int>(date.day, DaysInMonth(y, m)));
    // A day step of nothing settles the day of week and the not-in-the-past rule as every step does.
    if (!StepDateField(kStepUp, stepped, 0, text, true /*notInPast*/))
        platform::Beep();
    date = stepped;
}

void DelayPanel::Open(std::string_view account, int partition) {
    if (!dateText_.empty())
        return;
    TTimeRec time;
    TEventStackEntry entry;
    deleteEnabled_ = ReadFollowUpFile(account, time, date_, ClosingDelayExtension(partition), entry);
    if (!deleteEnabled_) {
        ReadLocalDate(date_);
        ReadLocalTime(time);
    }
    // A stored time out of range is replaced by the current one; the stored date is kept.
    if (time.hour > 23 || time.minute > 59)
        ReadLocalTime(time);
    dateText_ = FormatDate(date_, 'I');
    expiryTime_ = TimeToHHMM(time);
    timeText_ = FormatHHMM(expiryTime_);
}

void DelayPanel::Reset() {
    *this = DelayPanel();
}

void DelayPanel::StepDate(int direction, int unit) {
    StepDueDate(direction, date_, unit, dateText_);
}

void DelayPanel::StepTime(int direction, int unit) {
    if (!StepTimeField(direction, expiryTime_, unit, timeText_, kDelayMinuteStep))
        platform::Beep();
}

Status DelayPanel::Delete(std::string_view account, int partition) {
    const Status s = EraseDelay(account, partition);
    Deleted(account, partition);
    return s;
}

Status DelayPanel::EraseDelay(std::string_view account, int partition) {
    return EraseAccountFile(account, ClosingDelayExtension(partition));
}

// The stored delay is looked up again, so Delete is enabled once more if the file can still be
// read.
void DelayPanel::Deleted(std::string_view account, int partition) {
    deleteEnabled_ = false;
    dateText_.clear();
    Open(account, partition);
}

bool DelayPanel::Complete() const {
    // The time is hhmm, so both parts are checked: 2359 passes, while 1275 fails on its minutes.
    return !dateText_.empty() && IsValidDate(date_) && expiryTime_ >= 0 && expiryTime_ < 2400 && expiryTime_ % 100 < 60;
}

} // namespace korv
