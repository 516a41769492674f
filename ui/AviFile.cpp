/*
 * Turns a list of images into the bytes of an AVI file and back. WriteAvi nests chunks through
 * Writer, whose Begin leaves a size open for End to fill in, so chunks are closed innermost first.
 * ReadAvi walks the same nesting with one Chunks cursor per list, takes the picture layout from
 * the header through ReadFormat, then passes the picture chunks to DecodeFrame. The format
 * therefore has to come before the frames. The result is handed out only when the whole walk
 * succeeded. The index is written but not read back.
 */
#include "ui/AviFile.h"

#include "store/base/Codec.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace korv::ui {

namespace {

using namespace codec;

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr uint32_t kBiRgb = 0;
constexpr size_t kMainHeaderSize = 56;
constexpr size_t kStreamHeaderSize = 56;
constexpr size_t kBitmapHeaderSize = 40;
// Larger frames are no animation of ours; the bound keeps a damaged header from asking for gigabytes.
constexpr int kMaxSide = 4096;

// Rows fill whole 32-bit units, so the bit count is rounded up: 5 pixels of 8 bits give (40 + 31)
// / 32 = 2 units, 8 bytes; 3 pixels of 24 bits give 103 / 32 = 3 units, 12 bytes.
int RowBytes(int width, int bits) {
    return ((width * bits + 31) / 32) * 4;
}

class Writer {
public:
    void Tag(std::string_view fourcc) { out_.append(fourcc.substr(0, 4)); }
    void U32(uint32_t v) {
        uint8_t b[4];
        PutU32(b, v);
        out_.append(reinterpret_cast<const char*>(b), 4);
    }
    void U16(uint16_t v) {
        uint8_t b[2];
        PutU16(b, v);
        out_.append(reinterpret_cast<const char*>(b), 2);
    }
    // Starts a chunk (or a LIST with its type); End fills in its size.
    size_t Begin(std::string_view fourcc, std::string_view listType = {}) {
        Tag(fourcc);
        const size_t sizeAt = out_.size();
        U32(0);
        if (!listType.empty())
            Tag(listType);
        return sizeAt;
    }
    // The size leaves out the id and the size field itself, hence the 4, but counts a list's type.
    // The pad byte is added after the size is taken, so it counts only in the enclosing lists.
    void End(size_t sizeAt) {
        const size_t size = out_.size() - sizeAt - 4;
        PutU32(reinterpret_cast<uint8_t*>(out_.data() + sizeAt), static_cast<uint32_t>(size));
        if (size % 2)
            out_.push_back('\0');
    }
    size_t size() const { return out_.size(); }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Walks the chunks of bytes[begin, end).
class Chunks {
public:
    Chunks(std::string_view bytes, size_t begin, size_t end) : bytes_(bytes), at_(begin), end_(end) {}
    struct Chunk {
        std::string_view id;
        std::string_view listType; // for a LIST or RIFF
        size_t data = 0;           // the start of the contents (after a list's type)
        size_t size = 0;           // the contents' size
    };
    // The next chunk, or nothing at the end; `damaged` is set when a chunk runs past the end.
    std::optional<Chunk> Next(bool* damaged) {
        if (at_ + 8 > end_)
            return std::nullopt;
        Chunk c;
        c.id = bytes_.substr(at_, 4);
        const uint32_t size = GetU32(reinterpret_cast<const uint8_t*>(bytes_.data() + at_ + 4));
        if (size > end_ - at_ - 8) {
            *damaged = true;
            return std::nullopt;
        }
        c.data = at_ + 8;
        c.size = size;
        // The type is part of a list's stored size: a LIST of size 100 gives 96 bytes of contents,
        // starting 12 bytes after the start of its id.
        if ((c.id == "LIST" || c.id == "RIFF") && size >= 4) {
            c.listType = bytes_.substr(c.data, 4);
            c.data += 4;
            c.size -= 4;
        }
        // Steps by the stored size, since c.size is shortened for a list; a size of 5 moves on 8 +
        // 5 + 1 = 14 bytes. Without a final pad byte at_ lands one past end_, which the test at
        // the top allows for.
        at_ += 8 + size + (size % 2);
        return c;
    }

private:
    std::string_view bytes_;
    size_t at_;
    size_t end_;
};

struct Format {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    QList<QRgb> colours;
};

const uint8_t* At(std::string_view bytes, size_t offset) {
    return reinterpret_cast<const uint8_t*>(bytes.data() + offset);
}

QImage DecodeFrame(std::string_view data, const Format& f) {
    const int row = RowBytes(f.width, f.bits);
    // The null image tells ReadAvi that the chunk is too short. Past this check the rows read
    // below lie inside `data`; a longer chunk is accepted and its tail ignored.
    if (data.size() < static_cast<size_t>(row) * static_cast<size_t>(f.height))
        return {};
    QImage image(f.width, f.height, f.bits == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (f.bits == 8)
        image.setColorTable(f.colours);
    for (int y = 0; y < f.height; ++y) {
        // Image rows run from the top, so a bottom-up file is read from its last row: with 32
        // rows, y = 0 takes stored row 31.
        const uint8_t* src = At(data, static_cast<size_t>(f.topDown ? y : f.height - 1 - y) * row);
        uchar* dst = image.scanLine(y);
        if (f.bits == 8) {
            // An index past the colour table becomes 0, which is a real entry because ReadFormat
            // refuses an empty table.
            for (int x = 0; x < f.width; ++x)
                dst[x] = src[x] < f.colours.size() ? src[x] : 0;
            continue;
        }
        const int step = f.bits / 8;
        auto* line = reinterpret_cast<QRgb*>(dst);
        for (int x = 0; x < f.width; ++x)
            line[x] = qRgb(src[x * step + 2], src[x * step + 1], src[x * step]);
    }
    return image;
}

Status ReadFormat(std::string_view bytes, const Chunks::Chunk& strf, std::string_view name, Format* f) {
    if (strf.size < kBitmapHeaderSize)
        return Status::Corruption(std::string(name) + ": frame format too short");
    const uint8_t* h = At(bytes, strf.data);
    const int32_t width = GetI32(h + 4);
    const int32_t height = GetI32(h + 8);
    f->bits = GetU16(h + 14);
    const uint32_t compression = GetU32(h + 16);
    if (compression != kBiRgb)
        return Status::InvalidArgument(std::string(name) + ": compressed frames");
    if (f->bits != 8 && f->bits != 24 && f->bits != 32)
        return Status::InvalidArgument(std::string(name) + ": " + std::to_string(f->bits) + "-bit frames");
    // Has to come before height is negated below, which would overflow for the smallest int32, and
    // before DecodeFrame multiplies the sizes: at most 4096 pixels of 32 bits, 16384 bytes a row
    // and 64 MiB a frame.
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return Status::Corruption(std::string(name) + ": frame size");
    f->width = width;
    f->topDown = height < 0;
    f->height = height < 0 ? -height : height;
    if (f->bits == 8) {
        const uint32_t headerSize = GetU32(h);
        uint32_t used = GetU32(h + 32);
        if (used == 0 || used > 256)
            used = 256;
        // Keeps the table inside the chunk: 100 bytes with a 40-byte header leave room for 60 / 4
        // = 15 colours, whatever the header claims. The inner min gives no colours, instead of a
        // wrapped subtraction, when headerSize exceeds the chunk.
        used = static_cast<uint32_t>(std::min<size_t>(used, (strf.size - std::min<size_t>(headerSize, strf.size)) / 4));
        for (uint32_t i = 0; i < used; ++i) {
            const uint8_t* c = h + headerSize + i * 4;
            f->colours.append(qRgb(c[2], c[1], c[0]));
        }
        if (f->colours.isEmpty())
            return Status::Corruption(std::string(name) + ": no colour table");
    }
    return Status::OK();
}

} // namespace

std::string WriteAvi(const TAviAnimation& animation) {
    const QImage& first = animation.frames.front();
    const int width = first.width();
    const int height = first.height();
    const QList<QRgb> colours = first.colorTable();
    const int row = RowBytes(width, 8);
    const uint32_t frameSize = static_cast<uint32_t>(row * height);
    const uint32_t frames = static_cast<uint32_t>(animation.frames.size());
    const uint32_t microseconds = static_cast<uint32_t>(animation.frameMs) * 1000;

    Writer w;
    const size_t riff = w.Begin("RIFF", "AVI ");
    const size_t hdrl = w.Begin("LIST", "hdrl");
    const size_t avih = w.Begin("avih");
    // The product needs 64 bits from 4295 bytes a frame on. With 1792 bytes and 60 ms it is
    // 1792000000 / 60000 = 29866. The max keeps a frameMs of 0 from dividing by zero.
    const auto bytesPerSecond =
        static_cast<uint32_t>(uint64_t{frameSize} * 1000000 / std::max<uint32_t>(microseconds, 1));
    // Position decides meaning here: fourteen numbers make the 56 bytes ReadAvi asks for, and it
    // takes the frame time from the first.
    for (uint32_t v : {microseconds, bytesPerSecond, 0u, kAvifHasIndex, frames, 0u, 1u, frameSize,
                       static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0u, 0u, 0u, 0u})
        w.U32(v);
    w.End(avih);
    const size_t strl = w.Begin("LIST", "strl");
    const size_t strh = w.Begin("strh");
    w.Tag("vids");
    w.Tag("DIB ");
    // Rate over scale: frames a second.
    for (uint32_t v : {0u, 0u, 0u, microseconds, 1000000u, 0u, frames, frameSize, 0xFFFFFFFFu, 0u})
        w.U32(v);
    for (uint16_t v : {uint16_t{0}, uint16_t{0}, static_cast<uint16_t>(width), static_cast<uint16_t>(height)})
        w.U16(v);
    w.End(strh);
    const size_t strf = w.Begin("strf");
    for (uint32_t v :
         {static_cast<uint32_t>(kBitmapHeaderSize), static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        w.U32(v);
    w.U16(1);
    w.U16(8);
    for (uint32_t v :
         {kBiRgb, frameSize, 0u, 0u, static_cast<uint32_t>(colours.size()), static_cast<uint32_t>(colours.size())})
        w.U32(v);
    for (QRgb c : colours) {
        w.bytes().push_back(static_cast<char>(qBlue(c)));
        w.bytes().push_back(static_cast<char>(qGreen(c)));
        w.bytes().push_back(static_cast<char>(qRed(c)));
        w.bytes().push_back('\0');
    }
    w.End(strf);
    w.End(strl);
    w.End(hdrl);

    const size_t movi = w.Begin("LIST", "movi");
    const size_t moviType = movi + 4; // offsets in the index count from the list's type
    std::vector<uint32_t> offsets;
    for (const QImage& frame : animation.frames) {
        // Taken before Begin, so it points at the chunk's id: the first is 4, just after the
        // list's type, and with 1792-byte frames the second is 4 + 8 + 1792 = 1804.
        offsets.push_back(static_cast<uint32_t>(w.size() - moviType));
        const size_t chunk = w.Begin("00db");
        for (int y = height - 1; y >= 0; --y) {
            // Only the pixels are copied from the image's row; the padding is written as zeros, so
            // the image's own padding bytes stay out of the file.
            w.bytes().append(reinterpret_cast<const char*>(frame.constScanLine(y)), static_cast<size_t>(width));
            w.bytes().append(static_cast<size_t>(row - width), '\0');
        }
        w.End(chunk);
    }
    w.End(movi);
    const size_t idx1 = w.Begin("idx1");
    for (uint32_t offset : offsets) {
        w.Tag("00db");
        w.U32(kAviifKeyFrame);
        w.U32(offset);
        w.U32(frameSize);
    }
    w.End(idx1);
    w.End(riff);
    return std::move(w.bytes());
}

Status ReadAvi(std::string_view bytes, std::string_view name, TAviAnimation* out) {
    const std::string file(name);
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "AVI ")
        return Status::Corruption(file + ": not an AVI file");
    bool damaged = false;
    Chunks top(bytes, 0, bytes.size());
    const auto riff = top.Next(&damaged);
    if (!riff)
        return Status::Corruption(file + ": cut short");

    TAviAnimation result;
    Format format;
    bool haveFormat = false;
    Chunks body(bytes, riff->data, riff->data + riff->size);
    while (const auto c = body.Next(&damaged)) {
        if (c->id == "LIST" && c->listType == "hdrl") {
            Chunks hdrl(bytes, c->data, c->data + c->size);
            while (const auto h = hdrl.Next(&damaged)) {
                if (h->id == "avih" && h->size >= kMainHeaderSize) {
                    const uint32_t microseconds = GetU32(At(bytes, h->data));
                    // A time under 1 ms leaves the default of 100 ms, and a long one is cut to 10
                    // seconds; 60000 gives 60 ms.
                    if (microseconds >= 1000)
                        result.frameMs = static_cast<int>(std::min<uint32_t>(microseconds / 1000, 10000));
                }
                if (haveFormat || h->id != "LIST" || h->listType != "strl")
                    continue;
                Chunks strl(bytes, h->data, h->data + h->size);
                // Set by the stream's strh, so that has to precede strf. A stream of another kind,
                // such as sound, leaves it false and its format unread.
                bool video = false;
                while (const auto s = strl.Next(&damaged)) {
                    if (s->id == "strh" && s->size >= kStreamHeaderSize)
                        video = bytes.substr(s->data, 4) == "vids";
                    if (s->id == "strf" && video) {
                        if (Status st = ReadFormat(bytes, *s, name, &format); !st.ok())
                            return st;
                        haveFormat = true;
                    }
                }
            }
        } else if (c->id == "LIST" && c->listType == "movi") {
            if (!haveFormat)
                return Status::Corruption(file + ": frames before their format");
            // Frames may sit in 'rec ' lists; only the first video stream's ('00') are taken.
            std::vector<Chunks> lists{Chunks(bytes, c->data, c->data + c->size)};
            while (!lists.empty()) {
                // `m` holds positions and views into `bytes`, not into `lists`, so it outlives the
                // emplace_back below. A nested list is smaller than the one holding it, so the
                // walk ends.
                const auto m = lists.back().Next(&damaged);
                if (!m) {
                    lists.pop_back();
                    continue;
                }
                if (m->id == "LIST") {
                    lists.emplace_back(bytes, m->data, m->data + m->size);
                    continue;
                }
                if (m->id != "00db" && m->id != "00dc")
                    continue;
                QImage frame = DecodeFrame(bytes.substr(m->data, m->size), format);
                if (frame.isNull())
                    return Status::Corruption(file + ": frame " + std::to_string(result.frames.size() + 1) +
                                              " too short");
                result.frames.push_back(std::move(frame));
            }
        }
    }
    // A chunk that runs past its list ends only that list's walk, so damage is judged here, and
    // the frames already read are dropped with `result`.
    if (damaged)
        return Status::Corruption(file + ": cut short");
    if (result.frames.empty())
        return Status::Corruption(file + ": no frames");
    *out = std::move(result);
    return Status::OK();
}

} // namespace korv::ui
