/*
 * Forwards to StationFit, so Codec.h itself need not include CodePage.h.
 */
#include "store/base/Codec.h"

#include "store/base/CodePage.h"

namespace korv::codec {

size_t ShortStringFit(std::string_view s, size_t capacity) {
    return StationFit(s, capacity);
}

} // namespace korv::codec
