/*
 * Converts typed UTF-8 to the station's bytes or words the refusal, checking the characters before
 * the length because the limit applies to the converted bytes.
 */
#include "store/text/TypedText.h"

#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"

namespace korv {

std::string RefusedCharactersMessage(std::string_view refusedUtf8) {
    // The language texts are in the station's code page, so they are converted before being joined
    // to UTF-8.
    return StationToUtf8(CurrentLangue()->TxtCharactersNotHeld) + std::string(refusedUtf8);
}

std::string MoreThanFieldMessage(std::string_view captionUtf8, int capacity) {
    return std::string(captionUtf8) + StationToUtf8(CurrentLangue()->TxtMoreThanFieldHolds) + std::to_string(capacity);
}

bool TypedToStation(std::string_view typedUtf8, std::string_view captionUtf8, int capacity, std::string* bytes,
                    std::string* refusal) {
    if (const std::string refused = UnencodableInStation(typedUtf8); !refused.empty()) {
        *refusal = RefusedCharactersMessage(refused);
        return false;
    }
    std::string stored = Utf8ToStation(typedUtf8);
    // A text of exactly `capacity` bytes passes. On either refusal *bytes keeps its former value.
    if (capacity >= 0 && stored.size() > static_cast<size_t>(capacity)) {
        *refusal = MoreThanFieldMessage(captionUtf8, capacity);
        return false;
    }
    *bytes = std::move(stored);
    return true;
}

} // namespace korv
