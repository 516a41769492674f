// The entries kept aside while every slot of the stack is in use: oldest first, any number.
//
// A storm of alarms onto a full stack keeps tens of thousands aside, and every update of the stack
// reads them, adds to their end or takes from their front, and compares them with what the files
// hold. So copies share their entries, in blocks: a copy, an append, a removal from the front and
// the comparison of two copies cost the same however many wait aside. A slot of a block is written
// once, by the copy that claimed it, past the end of every other copy of the block: copies may be
// read and appended to in different threads.
#pragma once

#include "store/events/StackEntry.h"

#include <atomic>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace korv {

class TKeptEntries {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TEventStackEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const TEventStackEntry*;
        using reference = const TEventStackEntry&;

        const_iterator() = default;
        const_iterator(const TKeptEntries* list, size_t i) : list_(list), i_(i) {}
        reference operator*() const { return (*list_)[i_]; }
        pointer operator->() const { return &(*list_)[i_]; }
        reference operator[](difference_type n) const { return (*list_)[i_ + n]; }
        const_iterator& operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return {list_, i_++}; }
        const_iterator& operator--() { return --i_, *this; }
        const_iterator operator--(int) { return {list_, i_--}; }
        const_iterator& operator+=(difference_type n) { return i_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return i_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        auto operator<=>(const const_iterator& o) const { return i_ <=> o.i_; }

    private:
        const TKeptEntries* list_ = nullptr;
        size_t i_ = 0;
    };

    TKeptEntries() = default;
    explicit TKeptEntries(const std::vector<TEventStackEntry>& entries);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const TEventStackEntry& operator[](size_t i) const {
        const size_t at = first_ + i;
        return blocks_[at / kBlockEntries]->entries[at % kBlockEntries];
    }
    const TEventStackEntry& front() const { return (*this)[0]; }
    const TEventStackEntry& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void push_back(const TEventStackEntry& e);
    // Removes the first `count` entries (at most size()).
    void pop_front(size_t count);
    void clear();

    // True when the first prefix.size() entries are those of `prefix`.
    bool StartsWith(const TKeptEntries& prefix) const;
    bool operator==(const TKeptEntries& o) const { return size_ == o.size_ && StartsWith(o); }

private:
    static constexpr size_t kBlockEntries = 512;
    struct Block {
        TEventStackEntry entries[kBlockEntries];
        // Slots handed out, from the first: a copy appends in place only at the end of them.
        std::atomic<size_t> claimed{0};
    };
    std::vector<std::shared_ptr<Block>> blocks_;
    size_t first_ = 0; // of the first entry, in blocks_[0] (always < kBlockEntries)
    size_t size_ = 0;
};

} // namespace korv
