/*
 * Makes control bytes visible, so that 0x1B comes out as the four characters \x1B.
 */
#include "platform/ControlBytes.h"

namespace korv::platform {

std::string EscapedByte(unsigned char byte) {
    static const char kHex[] = "0123456789ABCDEF";
    return {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

std::string EscapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += EscapedByte(u);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace korv::platform
