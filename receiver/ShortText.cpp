/*
 * Maps the 1-based positions of the interface onto the string's 0-based offsets, with 0 as the
 * result of a search that finds nothing; Insert and Assign, which can lengthen the text, both
 * finish in Cut.
 */
#include "receiver/ShortText.h"

#include <algorithm>

namespace korv {

void ShortText::Cut() {
    if (s_.size() > cap_)
        s_.resize(cap_);
}

std::string ShortText::Copy(size_t p, size_t n) const {
    if (!Has(p))
        return std::string();
    return s_.substr(p - 1, n);
}

size_t ShortText::Pos(std::string_view sub) const {
    if (sub.empty())
        return 0;
    size_t i = s_.find(sub);
    return i == std::string::npos ? 0 : i + 1;
}

size_t ShortText::Pos(char c) const {
    size_t i = s_.find(c);
    return i == std::string::npos ? 0 : i + 1;
}

void ShortText::Delete(size_t p, size_t n) {
    if (!Has(p))
        return;
    s_.erase(p - 1, n);
}

void ShortText::Insert(std::string_view t, size_t p) {
    if (p < 1 || p > s_.size() + 1)
        return;
    s_.insert(p - 1, t.data(), t.size());
    // An overflow costs the tail, not the inserted part: "XY" put at 2 into "ABCD" with capacity 5
    // leaves "AXYBC".
    Cut();
}

void ShortText::Assign(std::string_view t) {
    s_.assign(t.data(), t.size());
    Cut();
}

void ShortText::RemoveAll(char c) {
    s_.erase(std::remove(s_.begin(), s_.end(), c), s_.end());
}

void ShortText::DeleteWhileAt(size_t p, std::string_view set) {
    while (Has(p) && set.find(s_[p - 1]) != std::string_view::npos)
        s_.erase(p - 1, 1);
}

} // namespace korv
