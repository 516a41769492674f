/*
 * Turns dates and times of day between records, packed integers, hhmm numbers and text, and steps
 * them by days or by box units. Calendar arithmetic goes through a day number, so weekdays and
 * minute counts need no month-by-month loop. Formatting checks its input first and then takes one
 * snapshot of the installed names, the only state shared here. The box steppers tie the rest
 * together: they fall back on the clock for a bad value, step it, and write value and text back
 * together.
 */
#include "store/base/DateTime.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "store/base/Snapshot.h"

#include <cmath>
#include <cstdio>

namespace korv {

namespace {
TSnapshot<TDateNames> g_dateNames;
} // namespace

std::shared_ptr<const TDateNames> CurrentDateNames() {
    return g_dateNames.Get();
}
void InstallDateNames(std::shared_ptr<const TDateNames> names) {
    g_dateNames.Replace(std::move(names));
}

namespace {

constexpr int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Days since 1970-01-01 of a proleptic Gregorian date (also for days past the month's end).
int64_t DayNumber(int y, int m, int d) {
    // January and February count as the end of the previous year, so a leap day falls last and
    // needs no special case.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round the era down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March. March gives month index 0 and so 0 days before it; January gives index
    // 10 and (1530 + 2) / 5 = 306 days.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days, and 719468 is the distance from 1 March of year 0 to
    // 1970-01-01.
    return era * 146097 + doe - 719468;
}

// Two digits is a minimum width, not a cut: 7 gives "07" but 123 gives "123".
std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The first three bytes of a name.
std::string Abbrev(const std::string& name) {
    return name.substr(0, 3);
}

std::string CutTo(std::string s, int capacity) {
    // Must come before the cast to size_t, which would turn -1 into a huge capacity and cut
    // nothing.
    if (capacity < 0)
        capacity = 0;
    s.resize(codec::ShortStringFit(s, static_cast<size_t>(capacity)));
    return s;
}

} // namespace

void ClearDate(TDateRec& date) {
    date = TDateRec{};
}
void ClearTime(TTimeRec& time) {
    time = TTimeRec{};
}

// The day of week counts too: a record with only that field set is not empty.
bool IsDateEmpty(const TDateRec& date) {
    return date.year == 0 && date.month == 0 && date.day == 0 && date.dayOfWeek == 0;
}

void ReadLocalDate(TDateRec& date) {
    platform::LocalDateTime now = platform::Now();
    date.year = static_cast<uint16_t>(now.year);
    date.month = static_cast<uint16_t>(now.month);
    date.day = static_cast<uint16_t>(now.day);
    date.dayOfWeek = static_cast<uint16_t>(now.dayOfWeek);
}

void ReadLocalTime(TTimeRec& time) {
    platform::LocalDateTime now = platform::Now();
    time.hour = static_cast<uint16_t>(now.hour);
    time.minute = static_cast<uint16_t>(now.minute);
    time.second = static_cast<uint16_t>(now.second);
    time.fraction = static_cast<uint16_t>(now.millisecond);
}

TPackedDateTime PackDateTime(const TDateRec& date, const TTimeRec& time) {
    // Each field is masked to its width so that a stray value cannot spill into its neighbour.
    uint32_t v = (static_cast<uint32_t>(date.year - 1980) & 0x7F) << 25;
    v |= (static_cast<uint32_t>(date.month) & 0x0F) << 21;
    v |= (static_cast<uint32_t>(date.day) & 0x1F) << 16;
    v |= (static_cast<uint32_t>(time.hour) & 0x1F) << 11;
    v |= (static_cast<uint32_t>(time.minute) & 0x3F) << 5;
    // Four bits hold the seconds at a step of 4: 59 is stored as 14 and unpacks as 56.
    v |= (static_cast<uint32_t>(time.second) / 4) & 0x0F;
    return v;
}

void UnpackDateTime(TDateRec& date, TTimeRec& time, TPackedDateTime packed) {
    // Seven bits span 1980..2107, more than IsValidDate accepts, and the month can come out as 0
    // or 15. Nothing is checked here.
    date.year = static_cast<uint16_t>(1980 + (packed >> 25));
    date.month = static_cast<uint16_t>((packed >> 21) & 0x0F);
    date.day = static_cast<uint16_t>((packed >> 16) & 0x1F);
    time.hour = static_cast<uint16_t>((packed >> 11) & 0x1F);
    time.minute = static_cast<uint16_t>((packed >> 5) & 0x3F);
    time.second = static_cast<uint16_t>(4 * (packed & 0x0F));
}

TDateRec UnpackDate(TPackedDateTime packed) {
    TDateRec date;
    TTimeRec time;
    UnpackDateTime(date, time, packed);
    return date;
}

// The remainder of a day before 1970 is negative, so 7 is added before the final modulo.
// 1969-12-31 is day -1: (-1 + 7 + 4) % 7 = 3, a Wednesday.
int DayOfWeek(int year, int month, int day) {
    const int64_t n = DayNumber(year, month, day);
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>(((n % 7) + 7 + 4) % 7);
}

bool IsLeapYear(int year) {
    if (year >= 0 && year < 100)
        year += year >= 85 ? 1900 : 2000;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    // Keeps the table index in range; the 0 also makes every day of such a month count as past its
    // end.
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDaysPerMonth[month - 1];
}

bool IsValidDate(const TDateRec& date) {
    if (date.year < 1980 || date.year > 2098)
        return false;
    if (date.month < 1 || date.month > 12)
        return false;
    return date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

// The fraction never decides the result, but it may be rewritten, which is why the parameter is
// not const and FormatTime passes a copy.
bool IsValidTime(TTimeRec& time) {
    if (time.fraction > 99)
        time.fraction = 50;
    return time.hour <= 23 && time.minute <= 59 && time.second <= 59;
}

int CompareDates(const TDateRec& a, const TDateRec& b) {
    if (a.year != b.year)
        return a.year < b.year ? -1 : 1;
    if (a.month != b.month)
        return a.month < b.month ? -1 : 1;
    if (a.day != b.day)
        return a.day < b.day ? -1 : 1;
    return 0;
}

// 10:15:59 and 10:15:00 compare equal, in line with MinutesBetween, which counts whole hhmm
// minutes.
int CompareTimes(const TTimeRec& a, const TTimeRec& b) {
    if (a.hour != b.hour)
        return a.hour < b.hour ? -1 : 1;
    if (a.minute != b.minute)
        return a.minute < b.minute ? -1 : 1;
    return 0;
}

// Works from the fields as given, without validating them; a count of 0 or less changes nothing.
void StepDateBack(TDateRec& date, int count) {
    for (int i = 0; i < count; ++i) {
        date.dayOfWeek = date.dayOfWeek == 0 ? 6 : static_cast<uint16_t>(date.dayOfWeek - 1);
        if (date.day >= 2) {
            --date.day;
        } else if (date.month <= 1) {
            --date.year;
            date.month = 12;
            date.day = 31;
        } else {
            // The month must move first, since the new day is the last one of the new month: 1
            // March 2004 becomes 29 February.
            --date.month;
            date.day = static_cast<uint16_t>(DaysInMonth(date.year, date.month));
        }
    }
}

void StepDateForward(TDateRec& date, int count) {
    for (int i = 0; i < count; ++i) {
        date.dayOfWeek = date.dayOfWeek >= 6 ? 0 : static_cast<uint16_t>(date.dayOfWeek + 1);
        // Tested against the current month and year before either changes: 28 February 2003 rolls
        // over to 1 March, while in 2004 it goes to the 29th.
        if (date.day < DaysInMonth(date.year, date.month)) {
            ++date.day;
        } else {
            date.day = 1;
            if (date.month >= 12) {
                date.month = 1;
                ++date.year;
            } else {
                ++date.month;
            }
        }
    }
}

int TimeToHHMM(const TTimeRec& time) {
    return time.hour * 100 + time.minute;
}

void HHMMToTime(int hhmm, TTimeRec& time) {
    // A negative hhmm wraps to a large field, which IsValidTime refuses.
    time.hour = static_cast<uint16_t>(hhmm / 100);
    time.minute = static_cast<uint16_t>(hhmm % 100);
    time.second = 0;
    time.fraction = 0;
}

// std::nearbyint rounds halves to even in the default rounding mode, as the stored schedule times
// were rounded.
int HHMMToHundredths(int hhmm) {
    // Division and remainder both take the sign of hhmm, so a negative duration converts
    // symmetrically: -130 gives -1 and -30, hence -150.
    const int hours = hhmm / 100;
    const int minutes = hhmm % 100;
    return static_cast<int>(std::nearbyint(hours * 100.0 + minutes * 100.0 / 60.0));
}

// The largest remainder, 99, gives 59.4 and rounds to 59, so the minutes never reach 60. 150 gives
// 100 + 30 = 130.
int HundredthsToHHMM(int hundredths) {
    const int hours = hundredths / 100;
    const int rest = hundredths % 100;
    return static_cast<int>(std::nearbyint(hours * 100.0 + rest * 60.0 / 100.0));
}

// No wrap at midnight: 2330 + 45 becomes 2350 + 75 = 2425 hundredths, which is 2415.
int AddHHMM(int a, int b, int c) {
    return HundredthsToHHMM(HHMMToHundredths(a) + HHMMToHundredths(b) + HHMMToHundredths(c));
}

// 100 - 130 becomes 100 - 150 = -50 hundredths, which is -30.
int SubtractHHMM(int a, int b, int c) {
    return HundredthsToHHMM(HHMMToHundredths(a) - HHMMToHundredths(b) - HHMMToHundredths(c));
}

int MinutesBetween(const TDateRec& date1, const TDateRec& date2, const TTimeRec& time1, const TTimeRec& time2) {
    const int order = CompareDates(date1, date2);
    if (order > 0)
        return -1;
    if (order == 0 && CompareTimes(time1, time2) > 0)
        return -1;
    // Counted from day numbers: a month-by-month count would miss leap days and whole months between.
    const int64_t days = DayNumber(date2.year, date2.month, date2.day) - DayNumber(date1.year, date1.month, date1.day);
    // From 2004-02-28 23:50 to 2004-03-01 00:10 is 2 days: 2880 + 10 - 1430 = 1460 minutes. The
    // sum is 64-bit because 16-bit years can lie far enough apart to overflow an int.
    const int64_t minutes =
        days * 1440 + (time2.hour * 60 + time2.minute) - (static_cast<int64_t>(time1.hour) * 60 + time1.minute);
    if (minutes > INT32_MAX)
        return INT32_MAX;
    return static_cast<int>(minutes);
}

std::string FormatDate(const TDateRec& date, int style) {
    // This check also keeps the month index below within the names array.
    if (!IsValidDate(date))
        return {};
    const std::string dd = TwoDigits(date.day);
    const std::string mm = TwoDigits(date.month);
    const std::string yyyy = std::to_string(date.year);
    const std::string day = std::to_string(date.day);
    const auto names = CurrentDateNames();
    // IsValidDate does not look at the day of week, so it is bounded here before it is used as an
    // index.
    const std::string dayName = date.dayOfWeek <= 6 ? names->days[date.dayOfWeek] : std::string();
    // A reference into the snapshot; `names` must stay in scope while it is used, even if other
    // names are installed meanwhile.
    const std::string& monthName = names->months[date.month - 1];
    std::string out;
    switch (style) {
    case 'I':
        out = yyyy + "/" + mm + "/" + dd;
        break;
    case 'i':
        out = TwoDigits(date.year % 100) + "/" + mm + "/" + dd;
        break;
    case 'c':
        out = yyyy + mm + dd;
        break;
    case 'a':
        out = mm + "/" + dd + "/" + (date.year < 100 ? "19" : "") + yyyy;
        break;
    case 'l':
        out = day + " " + monthName + " " + yyyy;
        break;
    case 'm':
        out = dayName + ",   " + day + " " + monthName + " " + yyyy;
        break;
    case 'n':
        out = Abbrev(dayName) + " " + dd + " " + Abbrev(monthName) + ", " + yyyy;
        break;
    case 'o':
        out = dd + " " + Abbrev(monthName) + " " + yyyy;
        break;
    default:
        return {};
    }
    return CutTo(std::move(out), kFormatDateCapacity);
}

std::string FormatDateYMD(const TDateRec& date) {
    return FormatDate(date, 'I');
}

std::string FormatTime(const TTimeRec& time, int style, int maxLength) {
    // IsValidTime may change the fraction, and the caller's time must stay as it is.
    TTimeRec t = time;
    if (!IsValidTime(t))
        return {};
    std::string out = TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
    if (style == 's')
        out += ":" + TwoDigits(t.second);
    if (style == 'c')
        out += ":" + TwoDigits(t.second) + "." + TwoDigits(t.fraction);
    return CutTo(std::move(out), maxLength);
}

// Unlike FormatTime this does not validate: hour 24 prints as "24:00:00".
std::string FormatTimeHMS(const TTimeRec& time) {
    return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

std::string FormatHHMM(int hhmm) {
    if (hhmm < 0 || hhmm >= 2400)
        return {};
    return TwoDigits(hhmm / 100) + ":" + TwoDigits(hhmm % 100);
}

bool ParseHHMMText(std::string_view text, int& hour, int& minute) {
    std::string s;
    // The 8 bytes are counted before separators are dropped, so blanks use up part of them.
    for (char c : text.substr(0, 8))
        if (c != ':' && c != ' ')
            s.push_back(c);
    std::string_view h, m;
    // The digit count alone decides the split, as the colon is already gone: "930" is 9 and 30,
    // "45" is hour 0 and minute 45. The views point into s, which must not change from here on.
    switch (s.size()) {
    case 2:
        m = s;
        break;
    case 3:
        h = std::string_view(s).substr(0, 1), m = std::string_view(s).substr(1);
        break;
    case 4:
        h = std::string_view(s).substr(0, 2), m = std::string_view(s).substr(2);
        break;
    default:
        return false;
    }
    auto digits = [](std::string_view v, int* out) {
        int n = 0;
        for (char c : v) {
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + (c - '0');
        }
        *out = n;
        return true;
    };
    int hv = 0, mv = 0;
    // An empty hour part passes as 0. A non-digit returns before the outputs are touched.
    if (!digits(h, &hv) || !digits(m, &mv))
        return false;
    // Stored before the range test, so "2575" leaves 25 and 75 in the outputs although the result
    // is false.
    hour = hv;
    minute = mv;
    return hv <= 23 && mv < 60;
}

bool StepDateField(int direction, TDateRec& date, int unit, std::string& text, bool notInPast) {
    TDateRec today;
    ReadLocalDate(today);
    bool step = true;
    // Without notInPast the step is still applied to today, so a day step up from an empty date
    // gives tomorrow.
    if (IsDateEmpty(date) || !IsValidDate(date)) {
        date = today;
        if (notInPast)
            step = false;
    }
    if (step) {
        int y = date.year, m = date.month, d = date.day;
        const bool up = direction == kStepUp;
        if (unit == kStepYear) {
            y += up ? 1 : -1;
        } else if (unit == kStepMonth) {
            // Month steps stop at December and January and never carry into the year.
            if (up && m < 12)
                ++m;
            if (!up && m > 1)
                --m;
        } else if (unit == kStepDay) {
            // Stepping down stops at the 1st, while stepping up carries on: 31 December goes to 1
            // January of the next year.
            if (!up) {
                if (d > 1)
                    --d;
            } else if (d < DaysInMonth(y, m)) {
                ++d;
            } else {
                d = 1;
                if (++m > 12) {
                    m = 1;
                    ++y;
                }
            }
        }
        // A year or month step from the 29th to the 31st would land on a day the month lacks.
        if (d > DaysInMonth(y, m))
            d = DaysInMonth(y, m);
        date.year = static_cast<uint16_t>(y);
        date.month = static_cast<uint16_t>(m);
        date.day = static_cast<uint16_t>(d);
        // The day of week follows the date, so day names stay right.
        date.dayOfWeek = static_cast<uint16_t>(DayOfWeek(y, m, d));
    }
    // Compared with the day read at the start, so a midnight passing during the call cannot alter
    // the outcome. After a refusal the cleared date makes the next call start from today.
    if (notInPast && CompareDates(date, today) < 0) {
        text.clear();
        ClearDate(date);
        return false;
    }
    text = FormatDate(date, 'I');
    return true;
}

bool StepTimeField(int direction, int& hhmm, int unit, std::string& text, int minuteStep) {
    TTimeRec t;
    HHMMToTime(hhmm, t);
    // An hhmm of -1 gives minute 65535, fails here and is replaced by the clock's time.
    if (!IsValidTime(t))
        ReadLocalTime(t);
    int hour = t.hour, minute = t.minute;
    bool stepped = true;
    const bool up = direction == kStepUp;
    // Alignment takes the place of the step, whatever the direction or unit: with a step of 15,
    // 10:07 becomes 10:15 even when stepping down.
    if (minuteStep > 0 && minute % minuteStep != 0) {
        minute = (minute / minuteStep + 1) * minuteStep;
        if (minute >= 60)
            minute = 0;
    } else if (unit == kStepHour) {
        if (up && hour < 23)
            ++hour;
        if (!up && hour > 0)
            --hour;
    } else if (unit == kStepMinute) {
        // A step of 0 (or one of an hour or more) moves by one minute rather than onto minute 60.
        const int step = minuteStep > 0 && minuteStep < 60 ? minuteStep : 1;
        if (!up) {
            if (minute > 0) {
                minute = minute > step ? minute - step : 0;
            } else if (hour > 0) {
                --hour;
                // Stepping down from 10:00 by 15 gives 9:45.
                minute = 60 - step;
            } else {
                stepped = false;
            }
        } else if (minute + step < 60) {
            // With a step of 15, 10:45 fails this test and becomes 11:00, while 23:45 is refused
            // because no hour is left.
            minute += step;
        } else if (hour > 22) {
            stepped = false;
        } else {
            minute = 0;
            ++hour;
        }
    }
    // Written back even when the step is refused, so a value taken from the clock still reaches
    // the caller.
    hhmm = hour * 100 + minute;
    text = FormatHHMM(hhmm);
    return stepped;
}

} // namespace korv
