#include "store/base/Codec.h"

#include <atomic>

namespace korv::codec {

namespace {
std::atomic<CutFn> g_cut{nullptr};
} // namespace

void SetShortStringCut(CutFn fn) { g_cut = fn; }

size_t ShortStringFit(std::string_view s, size_t capacity) {
    if (s.size() <= capacity) return s.size();
    if (CutFn fn = g_cut.load()) return fn(s, capacity);
    return capacity;
}

} // namespace korv::codec
