// The image library the GIF control reads pictures through: Qt's GIF reader behind the two calls the
// control makes. A picture comes back only when the whole GIF is there and decodes; anything else
// gives a null image, and the control keeps what it shows. Of an animated GIF, the first frame.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace korv::lumvex {

// The largest GIF file read: a picture of the station's windows is far smaller.
inline constexpr int64_t kMaxGifFileBytes = 32 * 1024 * 1024;

// The picture of the GIF file `fileName` (the name's bytes as the file system has them). Null when
// it is not a regular file (a pipe or a device is never opened), is larger than kMaxGifFileBytes,
// does not begin with a GIF signature (looked at before the rest is read), or is not a whole GIF.
QImage GetGIFFile(const QByteArray& fileName);

// The picture of the GIF held in `data`, `length` bytes. Null when it is not a whole GIF.
// REQUIRES: `data` not null and `length` above 0.
QImage GetGIFBuffer(const void* data, int32_t length);

// True when `bytes` hold a whole GIF: the signature, the screen descriptor and the colour tables
// it announces, then blocks (extensions, images, each with its sub-blocks up to the empty one) up to
// the trailer, with at least one image. A GIF cut short anywhere is not whole: a reader would give
// back a half-drawn picture.
bool IsWholeGif(const uint8_t* bytes, size_t size);

} // namespace korv::lumvex
