// Dates, times of day and packed date-times: the three small forms in which records keep a moment,
// and the routines that compare, step, format and parse them. Local time only, read through
// platform::Now(); there is no time zone handling.
//
// TDateRec (8 bytes, little-endian):
//   offset 0  u16  year (four digits)
//   offset 2  u16  month 1..12
//   offset 4  u16  day 1..31
//   offset 6  u16  day of week 0..6, 0 = Sunday
//   All four fields 0: the empty date.
//
// TTimeRec (8 bytes, little-endian):
//   offset 0  u16  hour
//   offset 2  u16  minute
//   offset 4  u16  second
//   offset 6  u16  fraction: the milliseconds read from the clock; style 'c' prints it as hundredths
//
// TPackedDateTime (u32, little-endian on disk):
//   bits 25-31 year - 1980 | 21-24 month | 16-20 day | 11-15 hour | 5-10 minute | 4 always 0 |
//   0-3 seconds div 4 (0..14)
//   Apart from the seconds this is the layout of a file date, so a packed value can be stamped
//   on a file and a file date read back (only year to minute then count).
//
// Times of day in settings and schedules are hhmm integers (hour x 100 + minute, 0..2359; negative:
// none), stored as 16-bit signed values. Durations go through hundredths of hours (hhmm 130 = 150).
#pragma once

#include "store/base/Codec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korv {

struct TDateRec {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t dayOfWeek = 0; // 0 = Sunday

    bool operator==(const TDateRec&) const = default;
};
inline constexpr int kDateRecSize = 8;

struct TTimeRec {
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t fraction = 0; // milliseconds from the clock; shown as hundredths

    bool operator==(const TTimeRec&) const = default;
};
inline constexpr int kTimeRecSize = 8;

using TPackedDateTime = uint32_t;
inline constexpr int kPackedDateTimeSize = 4;

namespace codec {

inline TDateRec GetDateRec(const uint8_t* p) {
    TDateRec d;
    d.year = GetU16(p + 0);
    d.month = GetU16(p + 2);
    d.day = GetU16(p + 4);
    d.dayOfWeek = GetU16(p + 6);
    return d;
}
inline void PutDateRec(uint8_t* p, const TDateRec& d) {
    PutU16(p + 0, d.year);
    PutU16(p + 2, d.month);
    PutU16(p + 4, d.day);
    PutU16(p + 6, d.dayOfWeek);
}

inline TTimeRec GetTimeRec(const uint8_t* p) {
    TTimeRec t;
    t.hour = GetU16(p + 0);
    t.minute = GetU16(p + 2);
    t.second = GetU16(p + 4);
    t.fraction = GetU16(p + 6);
    return t;
}
inline void PutTimeRec(uint8_t* p, const TTimeRec& t) {
    PutU16(p + 0, t.hour);
    PutU16(p + 2, t.minute);
    PutU16(p + 4, t.second);
    PutU16(p + 6, t.fraction);
}

inline TPackedDateTime GetPackedDateTime(const uint8_t* p) {
    return GetU32(p);
}
inline void PutPackedDateTime(uint8_t* p, TPackedDateTime v) {
    PutU32(p, v);
}

} // namespace codec

// Day and month names the date formats use, in the station's code page: day names cut to 8 bytes,
// Sunday first; month names cut to 9, January first. The language switch (SelectLangue) makes them
// from the text table and installs them whole; until then they are empty. Readers keep the snapshot
// they took for the whole of a format.
struct TDateNames {
    std::array<std::string, 7> days;
    std::array<std::string, 12> months;
};
std::shared_ptr<const TDateNames> CurrentDateNames();
void InstallDateNames(std::shared_ptr<const TDateNames> names);

// --- Clearing, reading the clock, packing ---

void ClearDate(TDateRec& date);
void ClearTime(TTimeRec& time);
bool IsDateEmpty(const TDateRec& date);

// Year, month, day and day of week of the local clock.
void ReadLocalDate(TDateRec& date);
// Hour, minute, second and milliseconds of the local clock.
void ReadLocalTime(TTimeRec& time);

// Layout above; the seconds are stored divided by 4 (rounded down).
TPackedDateTime PackDateTime(const TDateRec& date, const TTimeRec& time);
// Sets year, month, day, hour, minute and second (4 x bits 0-3); the day of week and the fraction
// are left as they were.
void UnpackDateTime(TDateRec& date, TTimeRec& time, TPackedDateTime packed);
// The date part of a packed date-time (day of week 0).
TDateRec UnpackDate(TPackedDateTime packed);

// --- Validity and comparison ---

// Year 1980..2098, month 1..12, day within the month (29 for February of a leap year).
bool IsValidDate(const TDateRec& date);
// Hour <= 23, minute <= 59, second <= 59. As a side effect a fraction above 99 is set to 50.
bool IsValidTime(TTimeRec& time);
// Divisible by 4 and not by 100, or by 400; a two-digit year 85..99 is 1985..1999, 0..84 is 2000..2084.
bool IsLeapYear(int year);
// Days of `month` (1..12) in `year`, February 29 in a leap year; 0 for a month out of range.
int DaysInMonth(int year, int month);
// 0 (Sunday) .. 6 of a Gregorian date given with a four-digit year; a day past the month's end
// counts on into the next month.
int DayOfWeek(int year, int month, int day);

// -1, 0 or 1 on year, month, day (the day of week is ignored).
int CompareDates(const TDateRec& a, const TDateRec& b);
// -1, 0 or 1 on hour, minute (seconds ignored).
int CompareTimes(const TTimeRec& a, const TTimeRec& b);

// Step `count` times one day back or forward, keeping the day of week in step.
void StepDateBack(TDateRec& date, int count);
void StepDateForward(TDateRec& date, int count);

// --- hhmm arithmetic (rounding to nearest, halves to even) ---

int TimeToHHMM(const TTimeRec& time);
// Hour = hhmm div 100, minute = hhmm mod 100, second and fraction 0.
void HHMMToTime(int hhmm, TTimeRec& time);
int HHMMToHundredths(int hhmm);
int HundredthsToHHMM(int hundredths);
// a + b + c as durations; the result may pass 2400.
int AddHHMM(int a, int b, int c);
// a - b - c as durations; the result may be negative.
int SubtractHHMM(int a, int b, int c);

// Minutes from (date1, time1) to (date2, time2), hours and minutes only: -1 when date1 is after
// date2, or on the same date when time1 is later than time2; otherwise the exact count.
int MinutesBetween(const TDateRec& date1, const TDateRec& date2, const TTimeRec& time1, const TTimeRec& time2);

// --- Formats ---

inline constexpr int kFormatDateCapacity = 35;
// Styles: 'I' yyyy/mm/dd, 'i' yy/mm/dd, 'c' yyyymmdd, 'a' mm/dd/yyyy, 'l' "7 March 2004",
// 'm' "Sunday,   7 March 2004", 'n' "Sun 07 Mar, 2004", 'o' "07 Mar 2004". An invalid date or an
// unknown style gives an empty text. A style held as a number is its character code (73 = 'I').
std::string FormatDate(const TDateRec& date, int style);
// FormatDate with style 'I'.
std::string FormatDateYMD(const TDateRec& date);
// hh:mm; 's' adds ":ss"; 'c' adds ":ss.ff" (the fraction as it stands, two digits). An invalid
// time gives an empty text. Cut to `maxLength` bytes.
std::string FormatTime(const TTimeRec& time, int style, int maxLength);
// hh:mm:ss.
std::string FormatTimeHMS(const TTimeRec& time);
// hh:mm for 0..2399 (the minutes are not tested); empty for a negative value or 2400 and above.
std::string FormatHHMM(int hhmm);

// Reads "hh:mm", "hmm", "hhmm" or "mm" (every ':' and blank removed first; the text is taken to
// 8 bytes). True when both parts are digits, hour <= 23 and minute < 60.
bool ParseHHMMText(std::string_view text, int& hour, int& minute);

// --- Steppers beside date and time boxes ---

inline constexpr int kStepUp = 0;
inline constexpr int kStepDown = 1;
inline constexpr int kStepYear = 1, kStepMonth = 2, kStepDay = 3;
inline constexpr int kStepHour = 1, kStepMinute = 2;

// A refused step (false) is the box's to beep for; the store tells, it never beeps.

// One step of a date box (direction kStepUp/kStepDown; unit year, month or day). An empty or
// invalid date becomes today (and with notInPast no step is made). With notInPast a result
// before today is refused: the text emptied and the date cleared; else the text is style 'I'.
[[nodiscard]] bool StepDateField(int direction, TDateRec& date, int unit, std::string& text, bool notInPast);

// One step of a time box (unit hour or minutes). A minute not on the step is first rounded up to
// it, with no other step. The hhmm and its text (FormatHHMM) are updated; a step past 00:00 or
// 23:59 is refused (nothing moves).
[[nodiscard]] bool StepTimeField(int direction, int& hhmm, int unit, std::string& text, int minuteStep);

} // namespace korv
