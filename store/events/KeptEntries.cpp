#include "store/events/KeptEntries.h"

#include <algorithm>

namespace korv {

TKeptEntries::TKeptEntries(const std::vector<TEventStackEntry>& entries) {
    for (const TEventStackEntry& e : entries)
        push_back(e);
}

void TKeptEntries::push_back(const TEventStackEntry& e) {
    const size_t at = first_ + size_;
    const size_t slot = at % kBlockEntries;
    if (slot == 0) {
        auto fresh = std::make_shared<Block>();
        fresh->claimed = 1;
        blocks_.push_back(std::move(fresh));
    } else {
        Block& last = *blocks_.back();
        size_t expected = slot;
        if (!last.claimed.compare_exchange_strong(expected, slot + 1)) {
            // Another copy has added past this one's end: this one goes on in a copy of the block.
            auto own = std::make_shared<Block>();
            std::copy_n(last.entries, slot, own->entries);
            own->claimed = slot + 1;
            blocks_.back() = std::move(own);
        }
    }
    blocks_.back()->entries[slot] = e;
    ++size_;
}

void TKeptEntries::pop_front(size_t count) {
    count = std::min(count, size_);
    if (count == size_) {
        clear();
        return;
    }
    first_ += count;
    size_ -= count;
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(first_ / kBlockEntries));
    first_ %= kBlockEntries;
}

void TKeptEntries::clear() {
    blocks_.clear();
    first_ = 0;
    size_ = 0;
}

bool TKeptEntries::StartsWith(const TKeptEntries& prefix) const {
    if (prefix.size_ > size_)
        return false;
    size_t i = 0;
    if (first_ == prefix.first_) {
        // A block both share holds the same entries at the same places, up to either's end.
        for (size_t b = 0; b < prefix.blocks_.size() && blocks_[b] == prefix.blocks_[b]; ++b)
            i = std::min(prefix.size_, (b + 1) * kBlockEntries - first_);
    }
    for (; i < prefix.size_; ++i)
        if ((*this)[i] != prefix[i])
            return false;
    return true;
}

} // namespace korv
