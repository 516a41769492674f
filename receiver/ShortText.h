// A byte text with a capacity, and the 1-based text operations the receiver decoders are written in.
//
// Positions are 1-based. Every operation stays inside the text: a position past the end reads as
// "no character" (Has() is false, CharIs() is false), Delete past the end removes nothing, Insert
// more than one past the end inserts nothing. Whatever would grow the text past its capacity is
// cut at the capacity, in one place (Cut), so no decoder can run past its buffer.
// Bytes stay bytes: frames come from the receivers as 8-bit characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

class ShortText {
public:
    static constexpr size_t kDefaultCapacity = 255;

    explicit ShortText(size_t capacity = kDefaultCapacity) : cap_(capacity) {}
    ShortText(std::string_view text, size_t capacity) : cap_(capacity) { Assign(text); }

    size_t Length() const { return s_.size(); }
    bool Empty() const { return s_.empty(); }
    size_t Capacity() const { return cap_; }
    const std::string& Str() const { return s_; }

    // True when position p holds a character.
    bool Has(size_t p) const { return p >= 1 && p <= s_.size(); }
    // The character at p. REQUIRES: Has(p).
    char At(size_t p) const { return s_[p - 1]; }
    // The character at p is c (false past the end).
    bool CharIs(size_t p, char c) const { return Has(p) && s_[p - 1] == c; }
    // Overwrites the character at p; nothing past the end.
    void SetAt(size_t p, char c) {
        if (Has(p))
            s_[p - 1] = c;
    }

    // Up to n characters from p (fewer at the end, none past it).
    std::string Copy(size_t p, size_t n) const;
    // 1-based position of the first occurrence, 0 when absent.
    size_t Pos(std::string_view sub) const;
    size_t Pos(char c) const;
    bool Contains(std::string_view sub) const { return Pos(sub) != 0; }
    bool Contains(char c) const { return Pos(c) != 0; }

    // Removes n characters from p (fewer at the end, nothing when p is past the end).
    void Delete(size_t p, size_t n);
    // Puts t before position p (at the end when p is one past the end; nothing further out).
    void Insert(std::string_view t, size_t p);
    void Append(std::string_view t) { Insert(t, s_.size() + 1); }
    void Append(char c) { Append(std::string_view(&c, 1)); }
    void Assign(std::string_view t);
    void Clear() { s_.clear(); }
    // Removes every occurrence of c.
    void RemoveAll(char c);
    // Deletes the character at p while there is one and it is one of `set` ("delete blanks at p
    // while there are any").
    void DeleteWhileAt(size_t p, std::string_view set);

private:
    void Cut();

    std::string s_;
    size_t cap_;
};

} // namespace korv
