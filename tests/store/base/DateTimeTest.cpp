/*
 * Checks dates and times from their stored bytes up to the fields an operator steps through. D and
 * T build the inputs, and table-driven tests run them through packing, calendar steps, HHMM
 * arithmetic, formatting and parsing. Two fixtures control outside state: DateTimeFormats swaps
 * the shared table of day and month names and puts it back, and DateTimeSteppers fixes the clock
 * at 2004-03-07 14:22:33, on which its expected values depend. The calendar tests also walk the
 * whole valid date range against std::chrono, so the hand-written tables need to hold only the
 * edges.
 */
#include "store/base/DateTime.h"

#include "platform/Clock.h"
#include "platform/Prompter.h"

#include "tests/util/TestServices.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korv {
namespace {

// The casts let a table row use plain ints, which brace initialization of 16-bit fields would
// refuse as narrowing. A day of week left out is 0, which means Sunday here, not "unknown", so a
// row that compares the day of week must give it.
TDateRec D(int y, int m, int d, int dow = 0) {
    return TDateRec{static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                    static_cast<uint16_t>(dow)};
}
// The fourth value is the fraction of a second. Tests also pass values above 99 to see how each
// function treats them.
TTimeRec T(int h, int m, int s = 0, int f = 0) {
    return TTimeRec{static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(s),
                    static_cast<uint16_t>(f)};
}
// The length is passed because the records hold zero bytes; a string built from the pointer alone
// would end at the first one.
std::string Bytes(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

TEST(DateTimeCodec, GoldenBytes) {
    static_assert(kDateRecSize == 8 && kTimeRecSize == 8 && kPackedDateTimeSize == 4);
    uint8_t b[8];
    codec::PutDateRec(b, D(2004, 3, 7, 0));
    // Each field takes two bytes, low byte first: 2004 is 0x07D4, so the image begins D4 07. A
    // change in field order or width shows here even if Put and Get still agree with each other.
    EXPECT_EQ(Bytes(b, 8), std::string("\xD4\x07\x03\x00\x07\x00\x00\x00", 8));
    EXPECT_EQ(codec::GetDateRec(b), D(2004, 3, 7, 0));
    codec::PutTimeRec(b, T(13, 45, 59, 250));
    EXPECT_EQ(Bytes(b, 8), std::string("\x0D\x00\x2D\x00\x3B\x00\xFA\x00", 8));
    EXPECT_EQ(codec::GetTimeRec(b), T(13, 45, 59, 250));
    // 2004-03-07 13:45:56 packed: (24<<25)|(3<<21)|(7<<16)|(13<<11)|(45<<5)|14
    const TPackedDateTime p = PackDateTime(D(2004, 3, 7), T(13, 45, 59));
    // The year is stored as its distance from 1980, so 2004 gives 24. The seconds are stored
    // divided by 4: 59 / 4 = 14, which is why 59 cannot be read back.
    EXPECT_EQ(p, (24u << 25) | (3u << 21) | (7u << 16) | (13u << 11) | (45u << 5) | 14u);
    codec::PutPackedDateTime(b, p);
    EXPECT_EQ(codec::GetPackedDateTime(b), p);
    // The round trip above would pass in either byte order; this fixes the low byte as the first
    // one stored.
    EXPECT_EQ(b[0], p & 0xFF);
}

TEST(DateTimePack, RoundTripAtTheLimits) {
    struct Case {
        TDateRec date;
        TTimeRec time;
        // The seconds expected after unpacking, such as 59 / 4 * 4 = 56. The years 1980 and 2107
        // give offsets 0 and 127, the ends of the seven bits left above the month.
        int secondBack;
    } cases[] = {
        {D(1980, 1, 1), T(0, 0, 0), 0},   {D(2107, 12, 31), T(23, 59, 59), 56}, {D(2004, 3, 7), T(13, 45, 59), 56},
        {D(2004, 2, 29), T(12, 0, 3), 0}, {D(2000, 12, 31), T(23, 59, 4), 4},   {D(1999, 6, 15), T(7, 30, 58), 56},
    };
    for (const auto& c : cases) {
        // Day of week 5 and fraction 77 are marks: the packed form holds neither, so unpacking
        // must leave both as the caller had them while it overwrites the other fields.
        TDateRec d = D(1, 1, 1, 5);
        TTimeRec t = T(1, 1, 1, 77);
        UnpackDateTime(d, t, PackDateTime(c.date, c.time));
        EXPECT_EQ(d, D(c.date.year, c.date.month, c.date.day, 5)) << FormatDateYMD(c.date);
        EXPECT_EQ(t, T(c.time.hour, c.time.minute, c.secondBack, 77)) << FormatDateYMD(c.date);
    }
    // Every second lands on the multiple of 4 below it and bit 4 stays clear.
    for (int s = 0; s < 60; ++s) {
        const TPackedDateTime p = PackDateTime(D(2010, 5, 5), T(10, 10, s));
        // The largest stored value is 59 / 4 = 14, binary 01110, so the top bit of the five-bit
        // seconds field has no use.
        EXPECT_EQ(p & 0x10u, 0u) << s;
        TDateRec d;
        TTimeRec t;
        UnpackDateTime(d, t, p);
        EXPECT_EQ(t.second, s / 4 * 4) << s;
    }
}

TEST(DateTimeCalendar, LeapYearsAndValidDates) {
    // Small years are taken as the number given, by the Gregorian rule: 88 divides by 4, and 0
    // divides by 400. 1900 and 2100 divide by 100 but not by 400, so they are not leap years.
    struct Leap {
        int year;
        bool leap;
    } leaps[] = {{2004, true}, {2000, true}, {1900, false}, {2100, false}, {2003, false}, {2400, true},
                 {88, true},   {85, false},  {0, true},     {84, true},    {99, false},   {96, true}};
    for (const auto& c : leaps)
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;

    // Valid dates run from 1980-01-01 to 2098-12-31, a shorter range than the packed form can
    // hold, so a date that packs and unpacks correctly can still be invalid.
    struct Valid {
        TDateRec date;
        bool valid;
    } dates[] = {
        {D(1980, 1, 1), true},   {D(1979, 12, 31), false}, {D(2098, 12, 31), true}, {D(2099, 1, 1), false},
        {D(2004, 2, 29), true},  {D(2000, 2, 29), true},   {D(2003, 2, 29), false}, {D(2004, 2, 30), false},
        {D(2004, 4, 31), false}, {D(2004, 4, 30), true},   {D(2004, 13, 1), false}, {D(2004, 0, 1), false},
        {D(2004, 1, 0), false},  {D(0, 0, 0), false},
    };
    for (const auto& c : dates)
        EXPECT_EQ(IsValidDate(c.date), c.valid) << c.date.year << "-" << c.date.month << "-" << c.date.day;

    // IsValidTime may change its argument, hence the variable: in a valid time a fraction of 250
    // comes back as 50. Callers must not expect the time they pass in to stay as it was.
    TTimeRec t = T(23, 59, 59, 250);
    EXPECT_TRUE(IsValidTime(t));
    EXPECT_EQ(t.fraction, 50);
    t = T(24, 0, 0, 99);
    EXPECT_FALSE(IsValidTime(t));
    EXPECT_EQ(t.fraction, 99);
    t = T(10, 60, 0);
    EXPECT_FALSE(IsValidTime(t));
    t = T(10, 0, 60);
    EXPECT_FALSE(IsValidTime(t));

    TDateRec d = D(2004, 3, 7, 0);
    EXPECT_FALSE(IsDateEmpty(d));
    ClearDate(d);
    EXPECT_TRUE(IsDateEmpty(d));
    // The day of week counts too: with year, month and day all zero, a leftover day of week still
    // makes the date not empty.
    EXPECT_FALSE(IsDateEmpty(D(0, 0, 0, 1)));
    TTimeRec ct = T(1, 2, 3, 4);
    ClearTime(ct);
    EXPECT_EQ(ct, TTimeRec{});

    EXPECT_EQ(CompareDates(D(2004, 3, 7, 1), D(2004, 3, 7, 5)), 0); // day of week ignored
    EXPECT_EQ(CompareDates(D(2004, 3, 7), D(2004, 4, 1)), -1);
    // The year decides before month and day, which are both smaller here. The 9:59 and 10:00 case
    // below does the same for hours over minutes.
    EXPECT_EQ(CompareDates(D(2005, 1, 1), D(2004, 12, 31)), 1);
    EXPECT_EQ(CompareTimes(T(10, 5, 59), T(10, 5, 0)), 0); // seconds ignored
    EXPECT_EQ(CompareTimes(T(9, 59), T(10, 0)), -1);
    EXPECT_EQ(CompareTimes(T(10, 1), T(10, 0)), 1);
}

TEST(DateTimeCalendar, StepsFollowTheCalendarAndTheWeek) {
    struct Case {
        TDateRec from;
        int count;
        // The day of week moves with the date, modulo 7: five days on from Friday (5) is 10 % 7 =
        // 3, Wednesday. Stepping back by the same count must restore the start, day of week
        // included.
        TDateRec forward;
    } cases[] = {
        {D(2004, 2, 28, 6), 1, D(2004, 2, 29, 0)}, {D(2004, 2, 29, 0), 1, D(2004, 3, 1, 1)},
        {D(2003, 2, 28, 5), 1, D(2003, 3, 1, 6)},  {D(2004, 12, 31, 5), 1, D(2005, 1, 1, 6)},
        {D(2004, 4, 30, 5), 1, D(2004, 5, 1, 6)},  {D(2004, 1, 30, 5), 5, D(2004, 2, 4, 3)},
        {D(2000, 2, 28, 1), 2, D(2000, 3, 1, 3)},
    };
    for (const auto& c : cases) {
        TDateRec d = c.from;
        StepDateForward(d, c.count);
        EXPECT_EQ(d, c.forward) << FormatDateYMD(c.from);
        StepDateBack(d, c.count);
        EXPECT_EQ(d, c.from) << FormatDateYMD(c.forward);
    }

    // Day by day over the whole valid range the steps agree with the calendar, day of week included.
    using namespace std::chrono;
    TDateRec d = D(1980, 1, 1, 2); // a Tuesday
    for (sys_days day = sys_days{1980y / January / 1}; day <= sys_days{2098y / December / 31}; day += days{1}) {
        const year_month_day ymd{day};
        // c_encoding() counts from 0 for Sunday, the same numbering the records use, so it needs
        // no conversion.
        const TDateRec want = D(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), weekday{day}.c_encoding());
        // ASSERT, not EXPECT: d carries over from day to day, so one wrong step would make the
        // following days fail as well and bury the first fault under thousands of messages.
        ASSERT_EQ(d, want) << FormatDateYMD(want);
        // The last pass steps beyond the final valid day. The steppers must therefore work on a
        // date that IsValidDate refuses, at least this one.
        StepDateForward(d, 1);
    }
    // d now stands on 2099-01-01; walk back to the start.
    for (sys_days day = sys_days{2098y / December / 31}; day >= sys_days{1980y / January / 1}; day -= days{1}) {
        // The step comes before the comparison, the reverse of the loop above, because d starts
        // one day past the first day compared.
        StepDateBack(d, 1);
        const year_month_day ymd{day};
        ASSERT_EQ(d, D(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), weekday{day}.c_encoding()))
            << FormatDateYMD(d);
    }
}

TEST(DateTimeHHMM, DurationsThroughHundredths) {
    struct Conv {
        int hhmm;
        int hundredths;
    } convs[] = {{130, 150}, {0, 0}, {1, 2}, {15, 25}, {45, 75}, {2359, 2398}, {100, 100}, {20, 33}};
    for (const auto& c : convs)
        EXPECT_EQ(HHMMToHundredths(c.hhmm), c.hundredths) << c.hhmm;
    struct Back {
        int hundredths;
        int hhmm;
    } backs[] = {{150, 130}, {2, 1}, {33, 20}, {25, 15}, {99, 59}, {-150, -130}, {2398, 2359}};
    for (const auto& c : backs)
        EXPECT_EQ(HundredthsToHHMM(c.hundredths), c.hhmm) << c.hundredths;

    // The sum is made in minutes, not on the HHMM numbers: 1:30 plus 0:45 is 135 minutes, or 2:15,
    // where plain addition would give 175. The third argument is further minutes, added here and
    // taken away in SubtractHHMM: 10:00 - 1:30 - 0:15 = 8:15.
    EXPECT_EQ(AddHHMM(130, 45, 0), 215);
    EXPECT_EQ(AddHHMM(2330, 100, 15), 2445); // may pass 2400
    EXPECT_EQ(SubtractHHMM(1000, 130, 15), 815);
    // A result below zero is a negative duration and does not wrap to the previous day.
    EXPECT_EQ(SubtractHHMM(100, 130, 0), -30);
    EXPECT_EQ(TimeToHHMM(T(9, 5, 30)), 905);
    // The fields start at 1 to show that HHMMToTime also zeroes the seconds and the fraction.
    TTimeRec t = T(1, 1, 1, 1);
    HHMMToTime(1745, t);
    EXPECT_EQ(t, T(17, 45, 0, 0));
}

TEST(DateTimeMinutes, MinutesBetween) {
    struct Case {
        TDateRec d1;
        TTimeRec t1;
        TDateRec d2;
        TTimeRec t2;
        // An end before the start gives -1 as a mark, not a distance: from 03-08 00:00 back to
        // 03-07 23:00 is 60 minutes and still gives -1. Otherwise it is whole days less or plus
        // the clock difference, so four days less two hours is 5760 - 120 = 5640.
        int want;
    } cases[] = {
        {D(2004, 1, 30), T(10, 0), D(2004, 2, 3), T(8, 0), 5640},
        {D(2004, 2, 28), T(10, 0), D(2004, 3, 2), T(8, 0), 4200}, // leap day counted
        {D(2003, 2, 28), T(10, 0), D(2003, 3, 2), T(8, 0), 2760},
        {D(2004, 1, 15), T(0, 0), D(2004, 4, 15), T(0, 0), 91 * 1440}, // whole months between
        {D(2004, 12, 31), T(23, 59), D(2005, 1, 1), T(0, 1), 2},
        {D(2004, 3, 7), T(10, 0), D(2004, 3, 7), T(9, 59), -1},
        {D(2004, 3, 7), T(10, 0, 59), D(2004, 3, 7), T(10, 0, 0), 0}, // seconds ignored
        {D(2004, 3, 7), T(9, 0), D(2004, 3, 7), T(10, 30), 90},
        {D(2004, 3, 8), T(0, 0), D(2004, 3, 7), T(23, 0), -1},
        {D(2004, 3, 7), T(23, 0), D(2004, 3, 8), T(1, 0), 120},
        {D(2004, 3, 7), T(1, 0), D(2004, 3, 8), T(23, 0), 2760},
    };
    // The call takes both dates first and then both times, unlike the order of the fields in the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ(MinutesBetween(c.d1, c.d2, c.t1, c.t2), c.want)
            << FormatDateYMD(c.d1) << " " << FormatHHMM(TimeToHHMM(c.t1)) << " -> " << FormatDateYMD(c.d2) << " "
            << FormatHHMM(TimeToHHMM(c.t2));
}

// Installs English names so that the expected texts do not depend on the table in force. The names
// are shared state, so a test that formats names needs this fixture.
class DateTimeFormats : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentDateNames();
        auto names = std::make_shared<TDateNames>();
        // "Wednesda" is deliberate test data: the 'm' style below expects exactly these letters,
        // so completing the word would break that check.
        names->days = {"Sunday", "Monday", "Tuesday", "Wednesda", "Thursday", "Friday", "Saturday"};
        names->months = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
        InstallDateNames(names);
    }
    // Runs even when an assertion ended the test early, so later tests get back the table that
    // saved_ has kept alive.
    void TearDown() override { InstallDateNames(saved_); }
    std::shared_ptr<const TDateNames> saved_;
};

TEST_F(DateTimeFormats, DateStyles) {
    const TDateRec d = D(2004, 3, 7, 0);
    struct Case {
        // The style is a character code held in an int, so 'I' and 73 are the same style. Case
        // matters: 'I' writes a four-digit year and 'i' two digits. An unknown style gives an
        // empty text.
        int style;
        const char* want;
    } cases[] = {
        {'I', "2004/03/07"},
        {73, "2004/03/07"},
        {'i', "04/03/07"},
        {'c', "20040307"},
        {'a', "03/07/2004"},
        {'l', "7 March 2004"},
        {'m', "Sunday,   7 March 2004"},
        {'n', "Sun 07 Mar, 2004"},
        {'o', "07 Mar 2004"},
        {'x', ""},
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDate(d, c.style), c.want) << char(c.style);
    EXPECT_EQ(FormatDate(D(2000, 11, 25, 6), 'i'), "00/11/25");
    // The three spaces after the comma stay with a two-digit day, so they are fixed text and not
    // padding of the day to a width.
    EXPECT_EQ(FormatDate(D(2004, 9, 22, 3), 'm'), "Wednesda,   22 September 2004");
    // A date outside the valid range, or one the calendar lacks, gives an empty text in a known
    // style too.
    EXPECT_EQ(FormatDate(D(2099, 1, 1), 'I'), "");
    EXPECT_EQ(FormatDate(D(2003, 2, 29), 'c'), "");
    EXPECT_EQ(FormatDateYMD(D(1980, 1, 1, 2)), "1980/01/01");
    // A day of week out of range shows no name rather than reading past the table.
    EXPECT_EQ(FormatDate(D(2004, 3, 7, 9), 'n'), " 07 Mar, 2004");
}

TEST_F(DateTimeFormats, TimeStylesAndHHMM) {
    EXPECT_EQ(FormatTime(T(9, 5, 7, 3), 'h', 20), "09:05");
    EXPECT_EQ(FormatTime(T(9, 5, 7, 3), 's', 20), "09:05:07");
    EXPECT_EQ(FormatTime(T(9, 5, 7, 3), 'c', 20), "09:05:07.03");
    EXPECT_EQ(FormatTime(T(9, 5, 7, 250), 'c', 20), "09:05:07.50"); // fraction above 99 shows as 50
    // The last argument limits the length of the text: "09:05:07.03" cut to 5 characters is
    // "09:05".
    EXPECT_EQ(FormatTime(T(9, 5, 7, 3), 'c', 5), "09:05");
    EXPECT_EQ(FormatTime(T(24, 0, 0), 's', 20), "");
    EXPECT_EQ(FormatTimeHMS(T(23, 4, 5)), "23:04:05");

    struct H {
        int hhmm;
        // Only the number as a whole is checked, from 0 to 2399, and not its minutes, so 2399 is
        // written as "23:99".
        const char* want;
    } hs[] = {{905, "09:05"}, {0, "00:00"}, {2359, "23:59"}, {2399, "23:99"}, {2400, ""}, {-1, ""}, {30, "00:30"}};
    for (const auto& c : hs)
        EXPECT_EQ(FormatHHMM(c.hhmm), c.want) << c.hhmm;

    // Without a separator the last two digits are the minutes, so "45" is 0:45 and "0905" is 9:05.
    // A lone digit, a sign, a letter, a fifth digit or an hour of 24 is refused.
    struct P {
        const char* text;
        bool ok;
        int hour, minute;
    } ps[] = {
        {"9:05", true, 9, 5},    {"09:05", true, 9, 5},  {"0905", true, 9, 5},  {"45", true, 0, 45},
        {"23 59", true, 23, 59}, {"12345", false, 0, 0}, {"2460", false, 0, 0}, {"2400", false, 0, 0},
        {"5", false, 0, 0},      {"", false, 0, 0},      {"+905", false, 0, 0}, {"9:5a", false, 0, 0},
        {"0:00", true, 0, 0},
    };
    for (const auto& c : ps) {
        // -7 is no valid hour or minute, so a parse that reports success without setting both
        // values fails the checks below.
        int h = -7, m = -7;
        EXPECT_EQ(ParseHHMMText(c.text, h, m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(h, c.hour) << c.text;
            EXPECT_EQ(m, c.minute) << c.text;
        }
    }
}

// A fixed clock and a scripted prompter for the steppers.
class DateTimeSteppers : public ::testing::Test {
protected:
    void SetUp() override { services_.clock.Set(platform::LocalDateTime{2004, 3, 7, 14, 22, 33, 125, 0}); }
    test::TestServices services_;
    // Declared after services_ because it refers to a member of it.
    platform::ScriptedPrompter& prompter_ = services_.prompter;
};

TEST_F(DateTimeSteppers, ClockIsRead) {
    TDateRec d;
    TTimeRec t;
    ReadLocalDate(d);
    ReadLocalTime(t);
    EXPECT_EQ(d, D(2004, 3, 7, 0));
    // The clock's fraction arrives unchanged at 125, though IsValidTime would alter a value above
    // 99.
    EXPECT_EQ(t, T(14, 22, 33, 125));
}

// Stepping up from the last day of a month goes on into the next, but a day step down from the
// 1st, or a month step past December or January, leaves the date as it is. That still counts as
// stepped, not refused. The day of week is worked out anew for the new date.
TEST_F(DateTimeSteppers, DateField) {
    struct Case {
        TDateRec from;
        int direction, unit;
        // When set, a result before today is refused: 2004-04-03 less a month is 03-03, before
        // 03-07. A replaced empty or invalid date then stays at today, whichever the direction.
        bool notInPast;
        TDateRec want;
        const char* text;
        int refused; // 1: the step is refused, for the box to beep
    } cases[] = {
        {D(2004, 2, 28, 6), kStepUp, kStepDay, false, D(2004, 2, 29, 0), "2004/02/29", 0},
        {D(2004, 2, 29, 0), kStepUp, kStepDay, false, D(2004, 3, 1, 1), "2004/03/01", 0},
        {D(2003, 2, 28, 5), kStepUp, kStepDay, false, D(2003, 3, 1, 6), "2003/03/01", 0},
        {D(2004, 12, 31, 5), kStepUp, kStepDay, false, D(2005, 1, 1, 6), "2005/01/01", 0},
        {D(2004, 5, 1, 6), kStepDown, kStepDay, false, D(2004, 5, 1, 6), "2004/05/01", 0},
        {D(2004, 5, 2, 0), kStepDown, kStepDay, false, D(2004, 5, 1, 6), "2004/05/01", 0},
        {D(2004, 12, 15, 3), kStepUp, kStepMonth, false, D(2004, 12, 15, 3), "2004/12/15", 0},
        {D(2004, 1, 15, 4), kStepDown, kStepMonth, false, D(2004, 1, 15, 4), "2004/01/15", 0},
        {D(2004, 5, 15, 6), kStepDown, kStepMonth, false, D(2004, 4, 15, 4), "2004/04/15", 0},
        {D(2004, 5, 15, 6), kStepUp, kStepYear, false, D(2005, 5, 15, 0), "2005/05/15", 0},
        // The day is kept within the new month.
        {D(2004, 2, 29, 0), kStepUp, kStepYear, false, D(2005, 2, 28, 1), "2005/02/28", 0},
        {D(2004, 1, 31, 6), kStepUp, kStepMonth, false, D(2004, 2, 29, 0), "2004/02/29", 0},
        // An empty or invalid date becomes today, then steps (or not, when the past is refused).
        {D(0, 0, 0), kStepUp, kStepDay, false, D(2004, 3, 8, 1), "2004/03/08", 0},
        {D(2004, 2, 30), kStepUp, kStepDay, true, D(2004, 3, 7, 0), "2004/03/07", 0},
        {D(0, 0, 0), kStepDown, kStepDay, true, D(2004, 3, 7, 0), "2004/03/07", 0},
        // Before today with notInPast: refused, an empty text and a cleared date.
        {D(2004, 3, 7, 0), kStepDown, kStepDay, true, D(0, 0, 0), "", 1},
        {D(2004, 3, 7, 0), kStepUp, kStepDay, true, D(2004, 3, 8, 1), "2004/03/08", 0},
        {D(2004, 4, 3, 6), kStepDown, kStepMonth, true, D(0, 0, 0), "", 1},
    };
    for (const auto& c : cases) {
        prompter_.beeps = 0;
        TDateRec d = c.from;
        // Starts with old text to show that a refused step empties it instead of leaving the last
        // date on display.
        std::string text = "old";
        const bool stepped = StepDateField(c.direction, d, c.unit, text, c.notInPast);
        EXPECT_EQ(d, c.want) << FormatDateYMD(c.from) << " dir " << c.direction << " unit " << c.unit;
        EXPECT_EQ(text, c.text) << FormatDateYMD(c.from) << " dir " << c.direction << " unit " << c.unit;
        EXPECT_EQ(stepped, c.refused == 0) << FormatDateYMD(c.from);
        EXPECT_EQ(prompter_.beeps, 0) << "the store never beeps";
    }
}

// Minutes off the step's grid are first rounded up, and that is the whole move, whatever the
// direction or unit: 10:07 with step 15 becomes 10:15 even when stepping down. An hour step that
// would leave the day changes nothing and is not refused; a minute step that would leave it is
// refused.
TEST_F(DateTimeSteppers, TimeField) {
    struct Case {
        int from, direction, unit, step;
        // A refused time keeps its value, unlike a refused date, which is cleared.
        int want;
        int refused; // 1: the step is refused, for the box to beep
    } cases[] = {
        {1007, kStepUp, kStepMinute, 15, 1015, 0}, // rounded up, no other step
        {1007, kStepDown, kStepMinute, 15, 1015, 0},
        {1007, kStepUp, kStepHour, 15, 1015, 0},
        {1050, kStepUp, kStepMinute, 15, 1000, 0}, // 60 becomes 0, the hour unchanged
        {2345, kStepUp, kStepMinute, 15, 2345, 1},
        {1045, kStepUp, kStepMinute, 15, 1100, 0},
        {1030, kStepUp, kStepMinute, 15, 1045, 0},
        {1000, kStepDown, kStepMinute, 15, 945, 0},
        {0, kStepDown, kStepMinute, 15, 0, 1},
        {1015, kStepDown, kStepMinute, 15, 1000, 0},
        {2300, kStepUp, kStepHour, 5, 2300, 0},
        {1000, kStepUp, kStepHour, 5, 1100, 0},
        {15, kStepDown, kStepHour, 5, 15, 0},
        {1059, kStepUp, kStepMinute, 1, 1100, 0},
        {1000, kStepDown, kStepMinute, 1, 959, 0},
        {1000, kStepDown, kStepMinute, 0, 959, 0}, // a step of 0 moves by one minute
        {2360, kStepUp, kStepHour, 0, 1522, 0},    // invalid: the current time, then one hour up
        {-1, kStepDown, kStepMinute, 1, 1421, 0},
    };
    for (const auto& c : cases) {
        prompter_.beeps = 0;
        int hhmm = c.from;
        std::string text;
        const bool stepped = StepTimeField(c.direction, hhmm, c.unit, text, c.step);
        EXPECT_EQ(hhmm, c.want) << c.from << " dir " << c.direction << " unit " << c.unit << " step " << c.step;
        // The text must match the resulting time after a refusal as well, so the box can show it
        // without asking whether the step was made.
        EXPECT_EQ(text, FormatHHMM(c.want)) << c.from;
        EXPECT_EQ(stepped, c.refused == 0) << c.from;
        EXPECT_EQ(prompter_.beeps, 0) << "the store never beeps";
    }
}

} // namespace
} // namespace korv
