// The one rule for text an operator types, wherever a station stores it (an edit, a grid cell, a
// driver verb): what the station's code page cannot hold is refused before anything is written,
// naming those characters, and a text longer than its field is refused, never cut unseen. The
// refusals are in the station's language (the texts of the current text table).
#pragma once

#include <string>
#include <string_view>

namespace korv {

// The refusal of `refusedUtf8` (characters as UnencodableInStation gives them), UTF-8.
std::string RefusedCharactersMessage(std::string_view refusedUtf8);

// The refusal of a text longer than the `capacity` bytes of the field named `caption` (UTF-8).
std::string MoreThanFieldMessage(std::string_view captionUtf8, int capacity);

// `typedUtf8` as the station stores it: true with the bytes in *bytes; false with the refusal
// (UTF-8) in *refusal when the code page cannot hold one of its characters, or when it takes more
// than `capacity` bytes (`capacity` < 0: no limit here).
bool TypedToStation(std::string_view typedUtf8, std::string_view captionUtf8, int capacity, std::string* bytes,
                    std::string* refusal);

} // namespace korv
