// A short string of capacity N as records keep it: an image of N + 1 bytes, a length byte and then
// the bytes (in the station's code page).
//
//   offset 0      u8       length (read clamped to N)
//   offset 1..N   N bytes  text; bytes past the length are zero when written through Set
//
// The whole image is kept, not just the text, because record comparisons see the bytes past the
// length: Load/Store copy the image unchanged, operator== compares images, str()/view() give the text.
#pragma once

#include "store/base/Codec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korv {

template <int N> class ShortString {
    static_assert(N >= 1 && N <= 255, "a short string holds 1..255 bytes");

public:
    static constexpr int kCapacity = N;
    static constexpr int kImageSize = N + 1;

    ShortString() { image_.fill(0); }
    // Cuts to the capacity (keeping whole characters of the code page) and zeroes the tail.
    ShortString(std::string_view text) { Set(text); }
    ShortString(const char* text) { Set(text); }
    ShortString(const std::string& text) { Set(text); }

    void Set(std::string_view text) { codec::PutShortString(image_.data(), N, text); }
    ShortString& operator=(std::string_view text) {
        Set(text);
        return *this;
    }
    ShortString& operator=(const char* text) {
        Set(text);
        return *this;
    }
    ShortString& operator=(const std::string& text) {
        Set(text);
        return *this;
    }
    void Clear() { image_.fill(0); }

    // The length byte clamped to the capacity.
    int length() const { return image_[0] > N ? N : image_[0]; }
    bool empty() const { return length() == 0; }
    std::string_view view() const { return {reinterpret_cast<const char*>(image_.data() + 1), size_t(length())}; }
    std::string str() const { return std::string(view()); }
    char operator[](int i) const { return static_cast<char>(image_[1 + i]); }

    // The N + 1 bytes as they are.
    const uint8_t* image() const { return image_.data(); }
    void Load(const uint8_t* p) { std::memcpy(image_.data(), p, kImageSize); }
    void Store(uint8_t* p) const { std::memcpy(p, image_.data(), kImageSize); }
    static ShortString FromImage(const uint8_t* p) {
        ShortString s;
        s.Load(p);
        return s;
    }

    // Whole images (bytes past the length count); compare texts with view() or against a text.
    bool operator==(const ShortString&) const = default;
    bool operator==(std::string_view text) const { return view() == text; }
    bool operator==(const char* text) const { return view() == std::string_view(text); }
    bool operator==(const std::string& text) const { return view() == text; }

private:
    std::array<uint8_t, kImageSize> image_;
};

} // namespace korv
