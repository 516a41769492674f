#include "store/base/Codec.h"
#include "store/base/ShortString.h"

#include <gtest/gtest.h>

namespace korv::codec {
namespace {

TEST(Codec, LittleEndianBytes) {
    uint8_t b[8] = {};
    PutI32(b, -2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(GetI32(b), -2);
    PutU16(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    PutF64(b, 1.5);
    EXPECT_EQ(GetF64(b), 1.5);
}

TEST(Codec, ShortStringClampsAndZeroesTail) {
    uint8_t b[6];
    std::memset(b, 0xAA, sizeof b);
    PutShortString(b, 5, "ABCDEFG");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), "\x05"
                                                          "ABCDE");
    PutShortString(b, 5, "XY");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), std::string("\x02XY\0\0\0", 6));
    b[0] = 200; // a corrupt length byte reads as the whole capacity
    EXPECT_EQ(GetShortString(b, 5), std::string("XY\0\0\0", 5));
}

// A text cut from a field and written back to it overlaps the field's own bytes; an empty text may
// have no pointer. Both must leave the exact image (the sanitizer build catches a plain copy).
TEST(Codec, ShortStringFromItsOwnBytesAndFromNothing) {
    struct Case {
        const char* start;
        size_t from; // the text written back is the field's text from this byte on
        const char* image;
    };
    const Case cases[] = {
        {"   lead", 3, "\x04lead\0\0\0\0"},
        {"abcdefgh", 0,
         "\x08"
         "abcdefgh"},
        {"abc", 1,
         "\x02"
         "bc\0\0\0\0\0\0"},
        {"abc", 3, "\0\0\0\0\0\0\0\0\0"},
    };
    for (const Case& c : cases) {
        ShortString<8> s(c.start);
        s = s.view().substr(c.from);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.image()), 9), std::string(c.image, 9)) << c.start;
    }
    uint8_t b[4];
    std::memset(b, 0xAA, sizeof b);
    PutShortString(b, 3, std::string_view());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), std::string(4, '\0'));
}

} // namespace
} // namespace korv::codec
