// Joining the installer's captions and messages from the text table's fields.
#pragma once

#include "store/base/ShortString.h"

#include <string>
#include <string_view>

namespace korv::setup {

// A line break of the installer's texts.
inline constexpr std::string_view kCrLf = "\r\n";

inline std::string_view Text(std::string_view s) {
    return s;
}
template <int N> std::string_view Text(const ShortString<N>& s) {
    return s.view();
}

// The texts joined in order.
template <typename... Parts> std::string Join(const Parts&... parts) {
    std::string out;
    (out.append(Text(parts)), ...);
    return out;
}

} // namespace korv::setup
