// The animations' AVI files: what the writer makes reads back frame for frame, and the reader
// refuses cut, compressed and foreign files with the reason instead of showing rubbish.
#include "ui/AviFile.h"
#include "store/base/Codec.h"

#include <gtest/gtest.h>

namespace korv::ui {
namespace {

using codec::GetU32;
using codec::PutU16;
using codec::PutU32;

// Three frames of an odd width (rows padded to 4 bytes), each of a different pattern.
TAviAnimation Sample() {
    // Pixel (x, y) of frame n takes colour (x + 2y + n) % 4, so row 0 of frame 0 is 0 1 2 3 0 and
    // that of frame 1 is 1 2 3 0 1. Swapped or repeated neighbours therefore show up.
    const QList<QRgb> colours{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(0x1F, 0x3A, 0x7A), qRgb(0xE0, 0x8A, 0x1C)};
    TAviAnimation a;
    a.frameMs = 80;
    for (int n = 0; n < 3; ++n) {
        QImage frame(5, 3, QImage::Format_Indexed8);
        frame.setColorTable(colours);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixel(x, y, static_cast<uint>((x + 2 * y + n) % colours.size()));
        a.frames.push_back(frame);
    }
    return a;
}

// The size assertions come first because the loops index both sides by the sizes of want. Pixels
// are compared as resolved colours, not palette indices. A failed assertion leaves only this
// helper, not the test that called it.
void ExpectSameFrames(const TAviAnimation& got, const TAviAnimation& want) {
    ASSERT_EQ(got.frames.size(), want.frames.size());
    EXPECT_EQ(got.frameMs, want.frameMs);
    for (size_t n = 0; n < want.frames.size(); ++n) {
        ASSERT_EQ(got.frames[n].size(), want.frames[n].size()) << n;
        for (int y = 0; y < want.frames[n].height(); ++y)
            for (int x = 0; x < want.frames[n].width(); ++x)
                EXPECT_EQ(got.frames[n].pixel(x, y), want.frames[n].pixel(x, y)) << n << " at " << x << "," << y;
    }
}

TEST(AviFile, WrittenFramesReadBackPixelForPixel) {
    const TAviAnimation sample = Sample();
    const std::string bytes = WriteAvi(sample);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // A RIFF size counts what follows the size field, so the 4-byte tag and the 4-byte size are
    // left out.
    EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(bytes.data() + 4)), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 4), "AVI ");
    TAviAnimation read;
    ASSERT_TRUE(ReadAvi(bytes, "A.AVI", &read).ok());
    ExpectSameFrames(read, sample);
}

TEST(AviFile, DamagedOrForeignFilesAreRefusedWithTheReason) {
    const std::string good = WriteAvi(Sample());
    // Skips the tag and the chunk size, 4 bytes each, to reach the bitmap header. Without the tag,
    // npos + 8 would wrap round to 7; the next line ends the test before that offset is used.
    const size_t strf = good.find("strf") + 8;
    ASSERT_NE(good.find("strf"), std::string::npos);
    // Changes a single field in a copy of the good file, so a refusal can only come from that
    // field.
    auto patched = [&](size_t at, uint32_t value, int size) {
        std::string b = good;
        auto* p = reinterpret_cast<uint8_t*>(b.data() + at);
        size == 4 ? PutU32(p, value) : PutU16(p, static_cast<uint16_t>(value));
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // The wave header needs its explicit length of 12, as it holds zero bytes that would end a
    // plain C string. The cut before "idx1" leaves the headers whole and takes the index and the 6
    // bytes ahead of it. Offsets from strf are those of the bitmap header: 4 width, 8 height, 14
    // bits per pixel, 16 compression.
    const Case cases[] = {
        {"four bytes", "RIFF", "not an AVI file"},
        {"a wave file", std::string("RIFF\x04\0\0\0WAVE", 12), "not an AVI file"},
        {"cut in the headers", good.substr(0, 100), "cut short"},
        {"cut in the last frame", good.substr(0, good.find("idx1") - 6), "cut short"},
        {"compressed frames", patched(strf + 16, 0x47504A4D, 4), "compressed frames"},
        {"16-bit frames", patched(strf + 14, 16, 2), "16-bit frames"},
        {"no width", patched(strf + 4, 0, 4), "frame size"},
        {"a height of a billion", patched(strf + 8, 1000000000, 4), "frame size"},
    };
    for (const Case& c : cases) {
        TAviAnimation read;
        // A marker value: a refused file must leave the caller's animation as it was, so the 7 has
        // to survive the call.
        read.frameMs = 7;
        const Status s = ReadAvi(c.bytes, "EMAIL.AVI", &read);
        EXPECT_FALSE(s.ok()) << c.what;
        EXPECT_NE(s.ToString().find("EMAIL.AVI: "), std::string::npos) << c.what << ": " << s.ToString();
        EXPECT_NE(s.ToString().find(c.reason), std::string::npos) << c.what << ": " << s.ToString();
        EXPECT_TRUE(read.frames.empty() && read.frameMs == 7) << c.what << ": nothing taken";
    }
}

} // namespace
} // namespace korv::ui
