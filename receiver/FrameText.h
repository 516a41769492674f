// Text steps that the line-oriented decoders (Osborne-Hoffman, Silent Knight, the small line
// decoders, the universal modem receiver) share on top of ShortText's 1-based operations.
#pragma once

#include "receiver/ShortText.h"

#include <string>
#include <string_view>

namespace korv {

// The characters before the first `c`; none when `c` is absent.
std::string TextBefore(const ShortText& t, char c);

// Deletes from position 1 through the last character of the first `sub`; nothing when absent.
void DeleteThrough(ShortText& t, std::string_view sub);

// `s` with every blank removed.
std::string WithoutBlanks(std::string_view s);

// The character at `p` as a text of one character, empty past the end.
inline std::string CharText(const ShortText& t, size_t p) {
    return t.Copy(p, 1);
}

// The last character of `t` is `c` (false for an empty text).
inline bool EndsWith(const ShortText& t, char c) {
    return t.CharIs(t.Length(), c);
}

} // namespace korv
