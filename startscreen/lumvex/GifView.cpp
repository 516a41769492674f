#include "startscreen/lumvex/GifView.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>

namespace korv::lumvex {

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr size_t kSignature = 6;        // "GIF87a" or "GIF89a"
constexpr size_t kScreenDescriptor = 7; // width, height, flags, background, aspect
constexpr size_t kImageDescriptor = 9;  // left, top, width, height, flags

// Bytes of the colour table that `flags` announces (its top bit set), else 0.
size_t ColourTableSize(uint8_t flags) {
    return (flags & 0x80) ? 3u * (2u << (flags & 0x07)) : 0u;
}

} // namespace

bool IsWholeGif(const uint8_t* bytes, size_t size) {
    if (size < kSignature + kScreenDescriptor ||
        (std::memcmp(bytes, "GIF87a", kSignature) != 0 && std::memcmp(bytes, "GIF89a", kSignature) != 0))
        return false;
    size_t at = kSignature + kScreenDescriptor;
    at += ColourTableSize(bytes[kSignature + 4]);
    // Sub-blocks: a length byte and that many bytes, up to a length of 0.
    auto skipSubBlocks = [&]() {
        while (at < size) {
            const uint8_t length = bytes[at++];
            if (length == 0)
                return true;
            at += length;
        }
        return false;
    };
    int images = 0;
    while (at < size) {
        switch (bytes[at++]) {
        case kExtension:
            if (at >= size)
                return false;
            ++at; // the label
            if (!skipSubBlocks())
                return false;
            break;
        case kImage:
            if (size - at < kImageDescriptor)
                return false;
            at += kImageDescriptor;
            at += ColourTableSize(bytes[at - 1]);
            if (at >= size)
                return false;
            ++at; // the LZW code size
            if (!skipSubBlocks())
                return false;
            ++images;
            break;
        case kTrailer:
            return images > 0;
        default:
            return false;
        }
    }
    return false;
}

QImage GetGIFBuffer(const void* data, int32_t length) {
    if (!IsWholeGif(static_cast<const uint8_t*>(data), static_cast<size_t>(length)))
        return QImage();
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), length);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    return reader.read();
}

QImage GetGIFFile(const QByteArray& fileName) {
    const QString name = QFile::decodeName(fileName);
    // Not a pipe or a device: reading one could wait for ever, or never end.
    const QFileInfo info(name);
    if (!info.isFile() || info.size() > kMaxGifFileBytes)
        return QImage();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() > kMaxGifFileBytes)
        return QImage();
    // The signature first: a large file of another kind is never read whole.
    QByteArray bytes = file.read(kSignature);
    if (bytes.size() != static_cast<qsizetype>(kSignature) || (bytes != "GIF87a" && bytes != "GIF89a"))
        return QImage();
    bytes += file.read(kMaxGifFileBytes - static_cast<int64_t>(kSignature));
    return GetGIFBuffer(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

} // namespace korv::lumvex
