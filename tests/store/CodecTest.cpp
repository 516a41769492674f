/*
 * Checks the byte layout of the codec's integers and short strings against fixed bytes, and reads
 * stored values back.
 */
#include "store/Codec.h"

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
    // Non-zero filler, so that bytes the writer leaves alone would show in place of the zero tail.
    std::memset(b, 0xAA, sizeof b);
    PutShortString(b, 5, "ABCDEFG");
    // The literal is split because A to E are hex digits and would be taken into the \x05 escape.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), "\x05" "ABCDE");
    PutShortString(b, 5, "XY");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), std::string("\x02XY\0\0\0", 6));
    b[0] = 200; // a corrupt length byte reads as the whole capacity
    EXPECT_EQ(GetShortString(b, 5), std::string("XY\0\0\0", 5));
}

} // namespace
} // namespace korv::codec
