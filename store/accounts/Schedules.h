// Opening and closing schedules: for each partition that has one, five periods per weekday, each
// with an opening time (the premises are disarmed) and a closing time (armed), with tolerances.
// Openings and closings are judged against them, and the supervision asks whether one is overdue.
//
// Period roles: 1 and 2 the normal schedule, 3 a temporary change with an expiry date, 4 and 5
// the schedule of a group period (ScheduleChanges.h switches them). A period takes part in every
// operation only when both its enabled and its in-force byte are set.
//
// Times are hhmm values (-1 none); tolerances and delays are hhmm durations. Every sum and
// difference goes through the hhmm arithmetic of DateTime.h (hundredths of hours), so a bound may
// be negative or pass 2359.
//
// TScheduleRecord (469 bytes, little-endian), one per partition, in \KORV\CEDULE.CTN, linked from
// the partition block's ScheduleLink; free numbers in \KORV\CEDCTR.FL (FreeLists.h):
//   off  size  type     field
//   0    11    str[10]  Account              empty: a free record
//   11   1     u8       Partition            0..10
//   12   5     u8 x 5   Enabled              periods 1..5: enabled by the operator
//   17   5     u8 x 5   InForce              periods 1..5: currently in force
//   22   1     u8       DisplayNormalOpening
//   23   1     u8       DisplayNormalClosing
//   24   1     u8       WholePeriod          an opening or closing anywhere between a period's earliest
//                                            opening and latest closing is normal
//   25   2     i16      EntryTolerance       how early an opening may come
//   27   2     i16      LateOpeningDelay     how late an opening may come
//   29   2     i16      ExitTolerance        how late a closing may come
//   31   9     bytes    Reserved31           first byte cleared by ClearSchedule
//   40   9     bytes    Reserved40           first byte cleared by ClearSchedule
//   49   420   7 x day  Days                 Sunday first
//
// Day block (60 bytes): the closing half (bytes 0..29), then the opening half (30..59). A half is
// 15 i16 values:
//   0..4    time of periods 1..5 (closing or opening)              cleared -1
//   5..9    stamp of periods 1..5                                   cleared -1
//   10..14  own tolerance of periods 1..5: above 0 it replaces the  cleared 0
//           entry (opening half) or exit (closing half) tolerance
// A stamp is the day key (month x 100 + day) of the day of the period the opening or closing was
// registered for (yesterday's for a closing after midnight that ends yesterday's period);
// 0 cleared; negative: not registered (-1 never; an opening stamp may hold a negated key).
#pragma once

#include "platform/Status.h"
#include "store/base/DateTime.h"
#include "store/base/ShortString.h"
#include "store/config/Config.h"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

namespace korv {

struct TClientRecord;

inline constexpr int kSchedulePeriodCount = 5;
inline constexpr int kScheduleDayCount = 7;
inline constexpr int kScheduleHalfValues = 15;
inline constexpr int kScheduleHalfSize = kScheduleHalfValues * 2;
inline constexpr int kScheduleDaySize = 2 * kScheduleHalfSize;
inline constexpr int kScheduleDaysOffset = 49;
inline constexpr int kScheduleRecordSize = kScheduleDaysOffset + kScheduleDayCount * kScheduleDaySize;
static_assert(kScheduleDaySize == 60, "a day block is two halves of 15 int16");
static_assert(kScheduleRecordSize == 469, "TScheduleRecord is 469 bytes on disk");

inline constexpr std::string_view kScheduleFile = "\\KORV\\CEDULE.CTN";
inline constexpr std::string_view kScheduleFreeList = "\\KORV\\CEDCTR.FL";

// Result codes of an evaluation; they become the event's type.
inline constexpr int kOpeningInSchedule = 4;
inline constexpr int kOpeningOutsideSchedule = 12;
inline constexpr int kClosingInSchedule = 5;
inline constexpr int kClosingOutsideSchedule = 13;

// Periods are numbered 1..5; the arrays below hold period p at index p - 1.
struct TScheduleHalf {
    std::array<int16_t, kSchedulePeriodCount> Time{-1, -1, -1, -1, -1};
    std::array<int16_t, kSchedulePeriodCount> Stamp{-1, -1, -1, -1, -1};
    std::array<int16_t, kSchedulePeriodCount> Tolerance{};
    bool operator==(const TScheduleHalf&) const = default;
};

struct TScheduleDay {
    TScheduleHalf Closing;
    TScheduleHalf Opening;
    bool operator==(const TScheduleDay&) const = default;
};

// A default-constructed record has cleared day blocks and zero tolerances; ClearSchedule gives
// the tolerances of the configuration.
struct TScheduleRecord {
    ShortString<10> Account;
    uint8_t Partition = 0;
    std::array<uint8_t, kSchedulePeriodCount> Enabled{};
    std::array<uint8_t, kSchedulePeriodCount> InForce{};
    uint8_t DisplayNormalOpening = 0;
    uint8_t DisplayNormalClosing = 0;
    uint8_t WholePeriod = 0;
    int16_t EntryTolerance = 0;
    int16_t LateOpeningDelay = 0;
    int16_t ExitTolerance = 0;
    std::array<uint8_t, 9> Reserved31{};
    std::array<uint8_t, 9> Reserved40{};
    std::array<TScheduleDay, kScheduleDayCount> Days{};

    bool operator==(const TScheduleRecord&) const = default;
};

namespace codec {

void EncodeScheduleRecord(const TScheduleRecord& s, uint8_t* out);
void DecodeScheduleRecord(const uint8_t* in, TScheduleRecord& s);

} // namespace codec

// Day key of a date: month x 100 + day (14 March: 314).
int ScheduleDayKey(const TDateRec& date);

// True when period p (1..5) is enabled and in force.
bool IsPeriodActive(const TScheduleRecord& s, int period);

// The cleared state: empty account, partition 0, every flag 0, entry and exit tolerances from the
// configuration (DefaultOpenCloseDelay), late-opening delay 0, the first byte of each reserved field
// 0, every day block cleared.
void ClearSchedule(TScheduleRecord& s, const TCompanyConfig& config);

// Clears the schedule, then reads record `recno` when CEDULE.CTN opens and 0 <= recno < count.
// True when the record was read.
bool ReadSchedule(int32_t recno, TScheduleRecord& s, const TCompanyConfig& config);

// Writes the schedule at *recno, which the caller stores as the partition's link:
//   - a negative *recno is first replaced by a number from CEDCTR.FL (-1 when none is listed);
//   - a missing CEDULE.CTN is created and *recno becomes 0;
//   - a schedule with an empty account is written only at 0 <= *recno <= count (else Refused and
//     nothing is written);
//   - a schedule with an account is appended when *recno is negative or beyond the count (*recno
//     becomes the count).
[[nodiscard]] Status WriteSchedule(int32_t& recno, const TScheduleRecord& s);

// Writes each schedule at its record number, all in one update open of CEDULE.CTN; a number not
// below the record count is left out (the record is no longer there to write over).
[[nodiscard]] Status WriteSchedules(const std::map<int32_t, TScheduleRecord>& schedules);

// For each partition with a schedule: its number is released into CEDCTR.FL, a cleared schedule is
// written there, its link becomes -1 and \KORV\<account>.CTM is erased. The client is not saved.
[[nodiscard]] Status DeleteAccountSchedules(TClientRecord& client, const TCompanyConfig& config);

// Puts the client's account into the schedule of each partition that has one (one update open of
// CEDULE.CTN; nothing when it cannot be opened).
[[nodiscard]] Status RenameSchedulesAccount(const TClientRecord& client);

// True when the account is not empty and at least one period is enabled and in force.
bool IsScheduleActive(const TScheduleRecord& s);

// Opening and closing stamps of period p (1..5) := -1 on all seven days.
void ResetPeriodStamps(TScheduleRecord& s, int period);

// Judges an opening (`opening`) or a closing happening now (platform clock): *result is one of the
// four codes, *weekday (0 = Sunday) the day block that decided. The stamps change as the rules
// say and the schedule is written back at `recno` (WriteSchedule); the write's status is returned.
[[nodiscard]] Status EvaluateScheduleEvent(int32_t recno, TScheduleRecord& s, bool opening, int& result, int& weekday);
// EvaluateScheduleEvent without the write: the caller writes the stamps once what they record is done.
void JudgeScheduleEvent(TScheduleRecord& s, bool opening, int& result, int& weekday);
// The same judgement for an event at `now` (hhmm) on `date` (its day of week set). A period matched
// on yesterday's or tomorrow's block is stamped with that day's key, the day the period belongs to.
void JudgeScheduleEventAt(TScheduleRecord& s, bool opening, const TDateRec& date, int now, int& result, int& weekday);

// True when an opening (`opening`) or closing of `date` (its day of week must be set) or of the day
// before passed its deadline within the last `window` (an hhmm duration) before `now` (hhmm) and was
// not registered. `value` receives the late period's own tolerance in the asked half (0 when none).
bool IsScheduleLate(const TScheduleRecord& s, bool opening, const TDateRec& date, int now, int window, int& value);
// The same for deadlines in [from, until), minutes from the midnight that begins `date` (`from` may be
// negative: a time of the day before). A period counts as registered when its stamp holds its own
// day's key, a later day's of the same month, or the next day's.
bool IsScheduleLateBetween(const TScheduleRecord& s, bool opening, const TDateRec& date, int from, int until,
                           int& value);

} // namespace korv
