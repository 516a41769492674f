/*
 * Turns untrusted bytes into one printable line. UTF-8 text is walked character by character, with
 * a strict length check deciding what passes through whole; raw frames are judged byte by byte;
 * station text is decoded first, with the same escapers applied on the way.
 */
#include "store/base/ShownText.h"

#include "platform/ControlBytes.h"
#include "store/base/CodePage.h"

namespace korv {

namespace {

// The length of the whole UTF-8 character at the start of `s`, 0 when there is none: no overlong
// form, no surrogate, nothing past U+10FFFF.
size_t Utf8CharLength(std::string_view s) {
    const auto b = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t n = 0;
    // Allowed range of the second byte, narrowed below for four lead bytes: E0 80 80 fails because
    // 0x80 is under 0xA0, and ED A0 80 (U+D800) because 0xA0 is over 0x9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // The size test must come first: it keeps the reads of the later bytes inside the view.
    if (s.size() < n || b(1) < lo || b(1) > hi)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 4);
    for (char c : bytes)
        out += platform::EscapedByte(static_cast<unsigned char>(c));
    return out;
}

std::string EscapeShown(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto u = static_cast<unsigned char>(utf8[i]);
        const size_t whole = Utf8CharLength(utf8.substr(i));
        // Doubled so that a backslash in the text cannot be mistaken for the start of an escape.
        if (u == '\\') {
            out += "\\\\";
        } else if (u == '\t') {
            out += "\\t";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F || whole == 0) {
            // Only one byte is consumed, so reading resumes at the next: E2 82 41 gives \xE2\x82A
            // and the letter survives.
            out += platform::EscapedByte(u);
        } else if (whole == 2 && u == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // A control character of the second range (U+0080..U+009F): a terminal may act on it.
            for (size_t k = 0; k < 2; ++k)
                out += platform::EscapedByte(static_cast<unsigned char>(utf8[i + k]));
            i += 2;
            continue;
        } else {
            out.append(utf8, i, whole);
            i += whole;
            continue;
        }
        ++i;
    }
    return out;
}

std::string EscapeRawBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\\')
            out += "\\\\";
        else if (u < 0x20 || u > 0x7E)
            out += platform::EscapedByte(u);
        else
            out += c;
    }
    return out;
}

std::string ShownStationText(std::string_view stationBytes) {
    // Escaping happens during decoding; EscapeShown over the finished text would double the
    // backslashes that EscapeBytes wrote.
    return DecodeToUtf8Marked(stationBytes, StationCodePage(), EscapeShown, EscapeBytes);
}

} // namespace korv
