// Temporary schedule changes and group periods: the two mechanisms that switch the periods of
// partition schedules (Schedules.h) by date, applied once a day by the daily job.
//
// Temporary change: period 3 of a partition's schedule, in force until an expiry date kept as the
// modification date of an empty marker file \KORV\<account>.J<partition> (partition in decimal,
// 0..10, no leading zero). The date is set with utimensat after the file's last write. Names are
// matched strictly: an account of 1 to 10 hexadecimal digits, ".J" (either case), 0..10; anything
// else in the folder (pictures such as 1234_1.JPG included) is no marker.
//
// Group period: \KORV\<group>.GRC (TGroupPeriod, Groups.h). On its first day periods 1 to 3 of every
// member's schedules go out of force and periods 4 and 5 come in; on its last day the reverse.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"

#include <string>
#include <string_view>

namespace korv {

// "\KORV\<ACCOUNT>.J<p>", or empty when the account is not 1 to 10 hexadecimal digits or the
// partition is not 0..10.
std::string ScheduleExpiryFileName(std::string_view account, int partition);
// True when a file name (without folder) is a marker; then *account and *partition are set.
bool ParseScheduleExpiryName(std::string_view fileName, std::string* account, int* partition);

// Creates the marker (or keeps the existing one) and sets its date to `expiry` with the current time
// of day. Refused for an invalid date or a name ScheduleExpiryFileName refuses.
[[nodiscard]] Status WriteScheduleExpiry(std::string_view account, const TDateRec& expiry, int partition);
// Erases the marker; a missing one is no error.
[[nodiscard]] Status DeleteScheduleExpiry(std::string_view account, int partition);
// The marker's date (with its day of week); the empty date when there is no marker.
void ReadScheduleExpiry(std::string_view account, TDateRec& date, int partition);
// True when the marker can be opened.
bool HasScheduleExpiry(std::string_view account, int partition);

// Applies every marker dated `today` or earlier: period 3 of the partition's schedule is disabled,
// put out of force and its stamps reset; unless period 4 or 5 is in force, periods 1 and 2 come back
// into force where enabled; the schedule is written back and the marker erased. A marker whose
// account does not exist, or whose partition has no schedule, is erased with no change. A marker
// is kept for a later run when its account cannot be read or its schedule cannot be written.
// Returns the number of markers erased. This is the station's work: accounts are read as
// Session::Station() reads them, whoever is logged in. `failed`, when given, receives the first
// schedule or marker that could not be written or erased (OK when none).
int ApplyExpiredSchedules(const TDateRec& today, const TCompanyConfig& config, Status* failed = nullptr);

// With an empty `group`: for every group period file, begins the period when `today` is its first
// day, else ends it when `today` is its last day. With a group name: ends that group's period when
// first day <= today < last day (the period is deleted while in force). Begin and end change the
// schedules of every partition of every member account (read as Session::Station() reads them).
// Returns the number of schedules written; `failed`, when given, the first that could not be (OK when
// none).
int ApplyGroupSchedulePeriods(const TDateRec& today, std::string_view group, const TCompanyConfig& config,
                              Status* failed = nullptr);

} // namespace korv
