// Little-endian field codecs for the record files. Every record is encoded and decoded one
// field at a time at its offset; no C++ struct is ever written to disk.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korv::codec {

// All record files are little-endian.
inline constexpr bool kLittleEndian = true;

inline uint8_t GetU8(const uint8_t* p) {
    return p[0];
}
inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t GetI16(const uint8_t* p) {
    return static_cast<int16_t>(GetU16(p));
}
inline int32_t GetI32(const uint8_t* p) {
    return static_cast<int32_t>(GetU32(p));
}
inline uint64_t GetU64(const uint8_t* p) {
    return GetU32(p) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}
inline int64_t GetI64(const uint8_t* p) {
    return static_cast<int64_t>(GetU64(p));
}
inline double GetF64(const uint8_t* p) {
    uint64_t u = GetU64(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline bool GetBool(const uint8_t* p) {
    return p[0] != 0;
}

inline void PutU8(uint8_t* p, uint8_t v) {
    p[0] = v;
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI16(uint8_t* p, int16_t v) {
    PutU16(p, static_cast<uint16_t>(v));
}
inline void PutI32(uint8_t* p, int32_t v) {
    PutU32(p, static_cast<uint32_t>(v));
}
inline void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutI64(uint8_t* p, int64_t v) {
    PutU64(p, static_cast<uint64_t>(v));
}
inline void PutF64(uint8_t* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    PutU64(p, u);
}
inline void PutBool(uint8_t* p, bool v) {
    p[0] = v ? 1 : 0;
}

// How many bytes of `s` fit in `capacity` without splitting a double-byte character of the
// station's code page (StationFit of CodePage.h).
size_t ShortStringFit(std::string_view s, size_t capacity);

// A short string of capacity n takes n + 1 bytes: a length byte, then the bytes.
// Reading clamps the length byte to the capacity.
inline std::string GetShortString(const uint8_t* p, int capacity) {
    int len = p[0];
    if (len > capacity)
        len = capacity;
    return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(len));
}
// Writing cuts to the capacity (keeping whole characters) and zeroes the bytes past the length.
// `s` may view the destination itself (a text cut from the field it is written back to), so the
// bytes are moved, not copied; an empty view may carry no pointer at all.
inline void PutShortString(uint8_t* p, int capacity, std::string_view s) {
    size_t len = ShortStringFit(s, static_cast<size_t>(capacity));
    if (len > 0)
        std::memmove(p + 1, s.data(), len);
    p[0] = static_cast<uint8_t>(len);
    std::memset(p + 1 + len, 0, static_cast<size_t>(capacity) - len);
}

} // namespace korv::codec
