// TGif: a GIF read from memory or from a file becomes the picture; anything that is not a whole GIF
// (cut short, empty, null, another format, no file) leaves the picture as it was, and the file name
// is kept as it was given.
#include "startscreen/lumvex/Gif.h"
#include "startscreen/lumvex/GifView.h"
#include "tests/util/GuiApplication.h"
#include "tests/util/TempDataRoot.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace korv::lumvex {
namespace {

using Bytes = std::vector<unsigned char>;

// 1 x 1, a global colour table of two colours, the pixel of colour 0 (0x123456).
const Bytes kGlobalTableGif = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00,
                               0x80, 0x00, 0x00,                                           // screen, table of 2
                               0x12, 0x34, 0x56, 0x00, 0x00, 0x00,                         // the colours
                               0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, // image 1 x 1 at 0, 0
                               0x02, 0x02, 0x44, 0x01, 0x00,                               // LZW: clear, 0, end
                               0x3B};

// 1 x 1 with a comment and a graphic control extension before the image, and the colours in a
// table of the image's own (0xAABBCC).
const Bytes kLocalTableGif = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00,
                              0x00, 0x00, 0x00,                                           // screen, no table
                              0x21, 0xFE, 0x03, 'k',  'v',  '!',  0x00,                   // comment
                              0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,             // graphic control
                              0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80, // image with a table of 2
                              0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x00,                         // its colours
                              0x02, 0x02, 0x44, 0x01, 0x00,                               // LZW: clear, 0, end
                              0x3B};

// The first bytes of a PNG file.
const Bytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'};

constexpr QRgb kBefore = 0xFF00FF00; // the picture shown before each case: 3 x 2 green

Bytes Cut(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The global-table GIF without its trailer, and a second frame with colours of its own (0xAABBCC).
const Bytes kGlobalTableBody = Cut(kGlobalTableGif, kGlobalTableGif.size() - 1);
const Bytes kSecondFrame = {0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80, 0xAA,
                            0xBB, 0xCC, 0x00, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00};
const Bytes kTrailer = {0x3B};

class GifTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication("lumvex_tests"); }
    void SetUp() override { dir_ = test::MakeTempDir("lumvex"); }
    void TearDown() override { test::RemoveTree(dir_); }

    // A control with the name `name` kept and the green picture shown.
    void Reset(TGif& gif, const QString& name) {
        gif.SetFileName(name);
        QImage before(3, 2, QImage::Format_RGB32);
        before.fill(kBefore);
        gif.setPixmap(QPixmap::fromImage(before));
    }
    // The picture's size and its top left pixel.
    static std::pair<QSize, QRgb> Picture(const TGif& gif) {
        const QImage shown = gif.pixmap().toImage();
        return {shown.size(), shown.isNull() ? 0u : shown.pixel(0, 0)};
    }
    QString Write(const char* name, const Bytes& bytes) {
        const QString path = QString::fromStdString(dir_) + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    std::string dir_;
};

TEST_F(GifTest, GifFromMemory) {
    const std::pair<QSize, QRgb> unchanged{QSize(3, 2), kBefore};
    const struct {
        const char* what;
        const unsigned char* data;
        int length;
        std::pair<QSize, QRgb> shown;
    } cases[] = {
        {"1 x 1, global colours", kGlobalTableGif.data(), int(kGlobalTableGif.size()), {QSize(1, 1), 0xFF123456}},
        {"1 x 1, extensions, own colours",
         kLocalTableGif.data(),
         int(kLocalTableGif.size()),
         {QSize(1, 1), 0xFFAABBCC}},
        {"cut before the trailer", kGlobalTableGif.data(), int(kGlobalTableGif.size()) - 1, unchanged},
        {"cut in the image data", kGlobalTableGif.data(), 32, unchanged},
        {"cut in a colour table", kLocalTableGif.data(), 40, unchanged},
        {"length 0", kGlobalTableGif.data(), 0, unchanged},
        {"negative length", kGlobalTableGif.data(), -1, unchanged},
        {"null data", nullptr, 35, unchanged},
        {"a PNG", kPng.data(), int(kPng.size()), unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGif gif;
        Reset(gif, "kept.gif");
        gif.SetGifBuffer(c.data, c.length);
        EXPECT_EQ(Picture(gif), c.shown);
        EXPECT_EQ(gif.GIFFile(), "kept.gif");
    }
}

// The shape of a whole GIF, whatever its length: a reader shows nothing for some of these and a
// half-drawn picture for others.
TEST_F(GifTest, WhichBytesAreAWholeGif) {
    Bytes gif87 = kGlobalTableGif;
    gif87[4] = '7';
    Bytes otherVersion = kGlobalTableGif;
    otherVersion[5] = 'b';
    // The screen descriptor announces a table of 256 colours; the whole GIF is shorter.
    Bytes shortTable = kGlobalTableGif;
    shortTable[10] = 0x87;
    const struct {
        const char* what;
        Bytes bytes;
        bool whole;
    } cases[] = {
        {"global colours", kGlobalTableGif, true},
        {"extensions and own colours", kLocalTableGif, true},
        {"GIF87a", gif87, true},
        {"two frames", Join({kGlobalTableBody, kSecondFrame, kTrailer}), true},
        {"bytes after the trailer", Join({kGlobalTableGif, {0x00, 0xFF}}), true},
        {"another version", otherVersion, false},
        {"no image before the trailer", Join({Cut(kGlobalTableGif, 19), kTrailer}), false},
        {"an unknown block",
         Join({Cut(kGlobalTableGif, 19), {0x00}, Bytes(kGlobalTableGif.begin() + 19, kGlobalTableGif.end())}), false},
        {"a colour table longer than the bytes", shortTable, false},
        {"no trailer after two frames", Join({kGlobalTableBody, kSecondFrame}), false},
        {"a sub-block longer than the bytes", Join({kGlobalTableBody, {0x21, 0xFE, 0x40, 'k', 'v'}, kTrailer}), false},
        {"the signature alone", Cut(kGlobalTableGif, 6), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWholeGif(c.bytes.data(), c.bytes.size()), c.whole) << c.what;
}

// Of an animated GIF, the first frame.
TEST_F(GifTest, TheFirstFrameOfSeveral) {
    const Bytes twoFrames = Join({kGlobalTableBody, kSecondFrame, kTrailer});
    TGif gif;
    Reset(gif, "kept.gif");
    gif.SetGifBuffer(twoFrames.data(), int(twoFrames.size()));
    EXPECT_EQ(Picture(gif), std::make_pair(QSize(1, 1), QRgb(0xFF123456)));
}

// A reader decodes much of a GIF cut short, and would show a half-drawn picture.
TEST_F(GifTest, NoGifCutShortAnywhereIsShown) {
    for (const Bytes* whole : {&kGlobalTableGif, &kLocalTableGif}) {
        for (size_t n = 1; n < whole->size(); ++n) {
            TGif gif;
            Reset(gif, "kept.gif");
            const Bytes cut = Cut(*whole, n);
            gif.SetGifBuffer(cut.data(), int(cut.size()));
            EXPECT_EQ(Picture(gif), std::make_pair(QSize(3, 2), kBefore)) << n << " of " << whole->size() << " bytes";
        }
    }
}

TEST_F(GifTest, GifFromAFileKeepsTheNameAlways) {
    const QString whole = Write("WHOLE.GIF", kLocalTableGif);
    const QString cut = Write("cut.gif", Cut(kLocalTableGif, kLocalTableGif.size() - 1));
    const QString empty = Write("empty.gif", {});
    const QString png = Write("picture.gif", kPng);
    const QString fifo = QString::fromStdString(dir_) + "/pipe.gif";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = QString::fromStdString(dir_) + "/zero.gif";
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    // Sparse: larger than any picture without taking the disk.
    auto sparse = [&](const char* name, const Bytes& head, int64_t size) {
        const QString path = Write(name, head);
        EXPECT_TRUE(QFile::resize(path, size));
        return path;
    };
    const QString oversized = sparse("huge.gif", kLocalTableGif, kMaxGifFileBytes + 1);
    const QString largeOther = sparse("large.gif", kPng, kMaxGifFileBytes);
    const std::pair<QSize, QRgb> unchanged{QSize(3, 2), kBefore};
    const struct {
        const char* what;
        QString name;
        std::pair<QSize, QRgb> shown;
    } cases[] = {
        {"a whole GIF", whole, {QSize(1, 1), 0xFFAABBCC}},
        {"a GIF cut short", cut, unchanged},
        {"an empty file", empty, unchanged},
        {"a PNG named .gif", png, unchanged},
        {"no such file", QString::fromStdString(dir_) + "/missing.gif", unchanged},
        {"a folder", QString::fromStdString(dir_), unchanged},
        // Nobody writes into it: reading would wait for ever.
        {"a named pipe", fifo, unchanged},
        {"no name", QString(), unchanged},
        // Never read: a device goes on for ever.
        {"a link to a device", device, unchanged},
        {"a GIF past the size bound", oversized, unchanged},
        {"a large file that is no GIF", largeOther, unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGif gif;
        Reset(gif, "before.gif");
        gif.SetFileName(c.name);
        EXPECT_EQ(Picture(gif), c.shown);
        EXPECT_EQ(gif.GIFFile(), c.name);
        // The published property is the same name, and writing it is the same load.
        EXPECT_EQ(gif.property("GIFFile").toString(), c.name);
        TGif byProperty;
        Reset(byProperty, "before.gif");
        ASSERT_TRUE(byProperty.setProperty("GIFFile", c.name));
        EXPECT_EQ(Picture(byProperty), c.shown);
        EXPECT_EQ(byProperty.GIFFile(), c.name);
    }
}

} // namespace
} // namespace korv::lumvex
