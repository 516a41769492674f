/*
 * Checks how dates and times are stored, both as 8-byte records and packed into 32 bits. D and T
 * build the records, which are compared with fixed bytes and then sent through packing and back.
 * Packing drops seconds to a multiple of 4 and leaves out the fourth field of each record, so a
 * round trip is compared with adjusted values rather than with the input.
 */
#include "store/DateTime.h"

#include "platform/Clock.h"
#include "platform/Prompter.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TDateRec D(int y, int m, int d, int dow = 0) {
    return TDateRec{static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                    static_cast<uint16_t>(dow)};
}
TTimeRec T(int h, int m, int s = 0, int f = 0) {
    return TTimeRec{static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(s),
                    static_cast<uint16_t>(f)};
}
std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(DateTimeCodec, GoldenBytes) {
    static_assert(kDateRecSize == 8 && kTimeRecSize == 8 && kPackedDateTimeSize == 4);
    uint8_t b[8];
    codec::PutDateRec(b, D(2004, 3, 7, 0));
    // Four 16-bit fields, low byte first: 2004 is 0x07D4, stored as D4 07.
    EXPECT_EQ(Bytes(b, 8), std::string("\xD4\x07\x03\x00\x07\x00\x00\x00", 8));
    EXPECT_EQ(codec::GetDateRec(b), D(2004, 3, 7, 0));
    codec::PutTimeRec(b, T(13, 45, 59, 250));
    EXPECT_EQ(Bytes(b, 8), std::string("\x0D\x00\x2D\x00\x3B\x00\xFA\x00", 8));
    EXPECT_EQ(codec::GetTimeRec(b), T(13, 45, 59, 250));
    // 2004-03-07 13:45:56 packed: (24<<25)|(3<<21)|(7<<16)|(13<<11)|(45<<5)|14
    const TPackedDateTime p = PackDateTime(D(2004, 3, 7), T(13, 45, 59));
    // Years count from 1980, so 2004 gives 24; second 59 is stored as 59 / 4 = 14.
    EXPECT_EQ(p, (24u << 25) | (3u << 21) | (7u << 16) | (13u << 11) | (45u << 5) | 14u);
    codec::PutPackedDateTime(b, p);
    EXPECT_EQ(codec::GetPackedDateTime(b), p);
    EXPECT_EQ(b[0], p & 0xFF);
}

TEST(DateTimePack, RoundTripAtTheLimits) {
    // 1980 and 2107 are the ends of a 7-bit year: 1980 + 127 = 2107.
    struct Case {
        TDateRec date;
        TTimeRec time;
        int secondBack;
    } cases[] = {
        {D(1980, 1, 1), T(0, 0, 0), 0},         {D(2107, 12, 31), T(23, 59, 59), 56},
        {D(2004, 3, 7), T(13, 45, 59), 56},     {D(2004, 2, 29), T(12, 0, 3), 0},
        {D(2000, 12, 31), T(23, 59, 4), 4},     {D(1999, 6, 15), T(7, 30, 58), 56},
    };
    for (const auto& c : cases) {
        // Filled with other values first: the 5 and the 77 must survive, since unpacking sets only
        // the fields that were packed.
        TDateRec d = D(1, 1, 1, 5);
        TTimeRec t = T(1, 1, 1, 77);
        UnpackDateTime(d, t, PackDateTime(c.date, c.time));
        EXPECT_EQ(d, D(c.date.year, c.date.month, c.date.day, 5)) << FormatDateYMD(c.date);
        EXPECT_EQ(t, T(c.time.hour, c.time.minute, c.secondBack, 77)) << FormatDateYMD(c.date);
    }
    // Every second lands on the multiple of 4 below it and bit 4 stays clear.
    for (int s = 0; s < 60; ++s) {
        const TPackedDateTime p = PackDateTime(D(2010, 5, 5), T(10, 10, s));
        // The largest quotient is 59 / 4 = 14, below 16, so bit 4 is never set.
        EXPECT_EQ(p & 0x10u, 0u) << s;
        TDateRec d;
        TTimeRec t;
        UnpackDateTime(d, t, p);
        EXPECT_EQ(t.second, s / 4 * 4) << s;
    }
}

} // namespace
} // namespace korv
