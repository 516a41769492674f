// Guard tours: per weekday, the times at which a guard must check in at an account's premises. A
// check-in arrives as an alarm code of the guard-round type and marks the round it answers; every
// five minutes CheckGuardTours reports each round whose check-in did not come, once.
//
// TGuardTourRecord (2112 bytes, little-endian), the records of \KORV\GUARDIAN.DAT, linked from the
// client record's GuardTourLink:
//   off   size  type            field      ClearGuardTour
//   0     11    str[10]         Account    ""
//   11    1     u8              Delay      5   minutes, edited in the dossier; the checks use fixed windows
//   12    1400  700 x i16       Times      -1  7 weekdays (Sunday first) x 100 rounds, hhmm; -1 = no round
//   1412  700   700 x u8        Marks      0   day of the month of the day the round was last marked for
//
// Released record numbers go to \KORV\GUARDIAN.FL. Records are rewritten without a lock.
//
// \KORV\GUARDCHK.DAT (8 bytes, little-endian): i64, the instant (milliseconds since the epoch, the
// program's clock) of the last five-minute check on any station; the next check looks back to it.
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

inline constexpr std::string_view kGuardTourFile = "\\KORV\\GUARDIAN.DAT";
inline constexpr std::string_view kGuardTourFreeList = "\\KORV\\GUARDIAN.FL";
inline constexpr std::string_view kGuardCheckFile = "\\KORV\\GUARDCHK.DAT";
inline constexpr int kGuardCheckSize = 8;
inline constexpr int kGuardRoundsPerDay = 100;
inline constexpr int kGuardTourDays = 7;
inline constexpr int kGuardTourRounds = kGuardTourDays * kGuardRoundsPerDay;
inline constexpr int kGuardTourRecordSize = 11 + 1 + kGuardTourRounds * 2 + kGuardTourRounds;
static_assert(kGuardTourRecordSize == 2112, "TGuardTourRecord is 2112 bytes");

struct TGuardTourRecord {
    ShortString<10> Account;
    uint8_t Delay = 5;
    std::array<int16_t, kGuardTourRounds> Times; // index weekday x 100 + round - 1
    std::array<uint8_t, kGuardTourRounds> Marks{};

    TGuardTourRecord() { Times.fill(-1); }
    int16_t& Time(int weekday, int round) { return Times[weekday * kGuardRoundsPerDay + round - 1]; }
    uint8_t& Mark(int weekday, int round) { return Marks[weekday * kGuardRoundsPerDay + round - 1]; }
    bool operator==(const TGuardTourRecord&) const = default;
};

namespace codec {
inline constexpr int kGuardAccount = 0, kGuardDelay = 11, kGuardTimes = 12, kGuardMarks = 1412;
static_assert(kGuardMarks + kGuardTourRounds == kGuardTourRecordSize);
void EncodeGuardTour(const TGuardTourRecord& r, uint8_t* out);
TGuardTourRecord DecodeGuardTour(const uint8_t* in);
void EncodeGuardCheck(int64_t lastCheck, uint8_t* out);
int64_t DecodeGuardCheck(const uint8_t* in);
} // namespace codec

// Event types of a check-in: a round on time, and a check-in that matches no round.
inline constexpr uint8_t kGuardRoundOnTime = 3;
inline constexpr uint8_t kGuardRoundUnmatched = 30;

void ClearGuardTour(TGuardTourRecord& record);
// Clears the record; for a number of 0 or more reads it, or sets the number to -1 when GUARDIAN.DAT
// cannot be opened or the number is not below its record count.
void ReadGuardTour(TGuardTourRecord& record, int32_t& number);
// A negative number is first replaced by one from GUARDIAN.FL; a missing file is created and the
// record goes to number 0; a number still negative appends. Writes the record there.
[[nodiscard]] Status WriteGuardTour(const TGuardTourRecord& record, int32_t& number);
// Reads the tour at the number and writes it back as `change` leaves it, under one update open, so
// that the marks the intake and the five-minute check wrote meanwhile are kept; a tour not in the file
// (or no file) starts cleared. `written` (when given) receives what was written. Nothing for a
// negative number.
[[nodiscard]] Status UpdateGuardTour(int32_t number, const std::function<void(TGuardTourRecord&)>& change,
                                     TGuardTourRecord* written = nullptr);
// Writes a cleared record at the number, releases the number into GUARDIAN.FL, number := -1.
[[nodiscard]] Status DeleteGuardTour(int32_t& number);
// Every record that carries the old account gets the new one, under one update open.
[[nodiscard]] Status RenameGuardTourAccount(std::string_view oldAccount, std::string_view newAccount);

// Judges a guard check-in arriving now for tour `number`: the first round (yesterday's, today's,
// tomorrow's) due within 5 minutes after to 4 minutes before now, in real minutes (a round's time is
// read on its own day as the zone reads it: a time the clock skips counts on from the hour before
// the jump, a repeated one is its first time) and not marked for its own day gets that day's mark
// (yesterday's day for a round of yesterday checked in after midnight: what the five-minute check
// looks for); `eventType` becomes 3, and the tour is written back. Without a match the type is 30.
// An account without a tour (a negative or unreadable number) gives 30 and writes nothing.
bool CheckGuardRoundEvent(int32_t number, uint8_t& eventType);

// The marking of the five-minute check (CheckGuardTours, SupervisionChecks.h): every round whose
// deadline (its time + 4 minutes, in real time as CheckGuardRoundEvent reads it) lies between the
// last check (GUARDCHK.DAT, replaced by now; without one, 5 minutes back; at most 27 days back) and
// now, and that is not marked for its day, is marked, and `lines` receives one line of the account
// and " @rr" per such round; `today` and `now` the moment the check ran. Returns the number of lines.
int MarkDueGuardRounds(std::string& lines, TDateRec& today, TTimeRec& now);

} // namespace korv
