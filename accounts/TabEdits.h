// Small helpers shared by the dossier tabs' logic: storing typed text into a record's short string,
// reading the short numbers of the boxes, and the beep-and-message of a refused entry.
#pragma once

#include "platform/Services.h"
#include "store/base/ShortString.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace korv {

// Typed text (station bytes) into a field, cut to its capacity. The same text again leaves the
// field's bytes as they are, so that a no-op edit is no change of the record.
template <int N> void StoreTyped(ShortString<N>& field, std::string_view bytes) {
    const ShortString<N> typed(bytes);
    if (field.view() != typed.view())
        field = typed;
}

// A box's decimal number (no sign, no blank); nullopt for anything else, an empty text included.
inline std::optional<int> BoxNumber(std::string_view text) {
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

inline void TabBeep() {
    platform::CurrentServices().prompter->Beep();
}

// A beep and `text` in a message (a refused entry).
inline void TabRefuse(std::string_view text) {
    platform::Prompter& p = *platform::CurrentServices().prompter;
    p.Beep();
    p.Show(text);
}

} // namespace korv
