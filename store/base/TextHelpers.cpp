/*
 * Cleans, compares, sorts and counts with short texts, above all account numbers written in
 * hexadecimal. The number functions go through ParseHexNumber and FormatHexNumber, except the
 * decrement, which borrows digit by digit in the text itself. Comparisons return the three kSorts
 * codes, which the one quicksort template takes as its order. Functions that change a text work in
 * place, and those given a capacity end with CutText. Overloads without a code page ask for the
 * station's.
 */
#include "store/base/TextHelpers.h"

#include "store/base/CodePage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace korv {

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Drops the space character alone; a tab stays and later fails as a hexadecimal digit.
std::string WithoutBlanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ')
            out.push_back(c);
    return out;
}

// Plain byte order, as the stored indexes are sorted: byte by byte, then the shorter first.
int CompareBytes(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    // An empty view may carry a null pointer, so memcmp is not called for zero bytes. It compares
    // bytes as unsigned, which puts accented letters after the ASCII ones.
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0)
        return c < 0 ? kSortsBefore : kSortsAfter;
    if (a.size() == b.size())
        return kSortsEqual;
    return a.size() < b.size() ? kSortsBefore : kSortsAfter;
}

template <int N> std::string_view RowText(const ShortString<N>& row) {
    return row.view();
}
std::string_view RowText(const std::string& row) {
    // The order looks at the first 12 bytes only, while a swap moves the whole row: two longer
    // rows that differ from byte 13 on count as equal.
    return std::string_view(row).substr(0, 12);
}

template <class Row, class Compare> void QuickSort(std::span<Row> rows, int first, int last, Compare cmp) {
    // 1-based positions; a range outside the rows is kept inside them.
    if (first < 1)
        first = 1;
    if (last > static_cast<int>(rows.size()))
        last = static_cast<int>(rows.size());
    // Ends the recursion for a single row, and covers an empty span too, where last has become 0.
    if (first >= last)
        return;
    int left = first, right = last;
    // The pivot is a copy because the swaps below may move the row it came from. With rows 1 to 5
    // it is position 3, index 2.
    const Row pivot = rows[(first + last) / 2 - 1];
    while (left <= right) {
        // Both scans stop at a row equal to the pivot, which keeps them inside the range. The
        // comparison must therefore never sort a row before itself.
        while (cmp(RowText(rows[left - 1]), RowText(pivot)) == kSortsBefore)
            ++left;
        while (cmp(RowText(pivot), RowText(rows[right - 1])) == kSortsBefore)
            --right;
        // Positions that have met are swapped with themselves and still step on; without those
        // steps the outer loop would not end.
        if (left <= right) {
            std::swap(rows[left - 1], rows[right - 1]);
            ++left;
            --right;
        }
    }
    if (first < right)
        QuickSort(rows, first, right, cmp);
    if (left < last)
        QuickSort(rows, left, last, cmp);
}

} // namespace

void CutText(std::string& text, int capacity) {
    if (capacity < 0)
        capacity = 0;
    text.resize(codec::ShortStringFit(text, static_cast<size_t>(capacity)));
}

int Minimum(int a, int b) {
    return a < b ? a : b;
}

int32_t IntPower(int32_t base, int32_t exponent) {
    if (exponent == 0)
        return 1;
    // The result -1 does not prove a negative exponent: base -1 with an odd exponent gives it as
    // well.
    if (exponent < 0)
        return -1;
    // Unsigned so that an overflow wraps to the 32-bit value callers store instead of being undefined.
    uint32_t r = 1;
    for (int32_t i = 0; i < exponent; ++i)
        r *= static_cast<uint32_t>(base);
    return static_cast<int32_t>(r);
}

bool IsEmptyText(std::string_view text) {
    return text.empty();
}

bool IsHexNumber(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

std::string FormatHexNumber(uint64_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The loop runs once before the test so that 0 gives "0" and not an empty text. Digits come
    // lowest first and go in front: 31 gives "F", then "1F".
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return out;
}

int64_t ParseHexNumber(std::string_view text) {
    int64_t v = 0;
    // The cut to 10 bytes comes before the blanks go, so blanks use up places. Ten digits are at
    // most 40 bits, so the value never overflows or turns negative, and -1 can only mean a bad
    // digit.
    for (char c : WithoutBlanks(text.substr(0, kAccountNumberCapacity))) {
        const int d = HexDigit(c);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

bool IncrementHexNumber(std::string& number) {
    const int64_t v = ParseHexNumber(number);
    if (v < 0) {
        number.assign(1, '0'); // assign(1, c) dodges a false -Wrestrict of g++ 12
        return true;
    }
    // "FF" is 255, and 256 is written "100"; an empty text reads as 0 and becomes "1". Ten times
    // "F" would need an eleventh digit, so the text is cleared.
    std::string next = FormatHexNumber(static_cast<uint64_t>(v) + 1);
    if (static_cast<int>(next.size()) > kAccountNumberCapacity) {
        number.clear();
        return false;
    }
    number = std::move(next);
    return true;
}

bool IncrementHexNumber(TAccountNumber& number) {
    std::string s = number.str();
    const bool ok = IncrementHexNumber(s);
    // Stored on failure too: the caller's number is then empty, as in the text form.
    number = s;
    return ok;
}

void DecrementHexNumber(std::string& number) {
    StripLeadingZeros(number);
    if (number == "0") {
        number.clear();
        return;
    }
    // Runs from the last digit to the left until one can give: "100" turns into "10F", "1FF" and
    // "0FF", and the strip below leaves "FF". Since "0" has returned above, a nonzero digit is
    // there to borrow from.
    for (size_t i = number.size(); i-- > 0;) {
        char c = UpperAscii(number[i]);
        if (c == '0') {
            number[i] = 'F'; // borrow from the byte on the left
            continue;
        }
        // The character codes have a gap between "9" and "A", so that step is a case of its own.
        number[i] = c == 'A' ? '9' : static_cast<char>(c - 1);
        break;
    }
    StripLeadingZeros(number);
}

void DecrementHexNumber(TAccountNumber& number) {
    std::string s = number.str();
    DecrementHexNumber(s);
    number = s;
}

std::string FormatInteger(int64_t value) {
    std::string s = std::to_string(value);
    CutText(s, 10);
    return s;
}

void StripLeadingZeros(std::string& text) {
    size_t n = 0;
    // Keeps the last byte: "007" becomes "7" and "000" becomes "0"; an empty text stays empty.
    while (n + 1 < text.size() && text[n] == '0')
        ++n;
    text.erase(0, n);
}

std::string RepeatChar(char c, int count, int capacity) {
    std::string s(static_cast<size_t>(std::max(count, 1)), c);
    CutText(s, capacity);
    return s;
}

void CenterText(std::string& text, int capacity, int width) {
    const int len = static_cast<int>(text.size());
    // Blanks go in front only, and an odd one is dropped: 5 bytes in a width of 10 get 2 blanks
    // and end 7 long.
    if (len < width)
        text.insert(0, static_cast<size_t>((width - len) / 2), ' ');
    CutText(text, capacity);
}

void PadLeft(char c, std::string& text, int capacity, int width) {
    // Limiting the target to the capacity keeps the cut from taking the text's own end: "42"
    // padded with "0" to width 5 in capacity 4 gives "0042".
    const int target = std::min(width, capacity);
    if (static_cast<int>(text.size()) < target)
        text.insert(0, static_cast<size_t>(target) - text.size(), c);
    CutText(text, capacity);
}

void FoldAccents(std::string& text) {
    FoldAccents(text, StationCodePage());
}

void FoldAccents(std::string& text, int codePage) {
    if (IsDoubleByteCodePage(codePage)) {
        // A trail byte may look like an ASCII letter: only single-byte characters are upper-cased.
        for (size_t i = 0; i < text.size(); ++i) {
            if (IsLeadByte(static_cast<uint8_t>(text[i]), codePage))
                ++i;
            else
                text[i] = UpperAscii(text[i]);
        }
        return;
    }
    const std::array<uint8_t, 256>& table = FoldTable(IsCodePageSupported(codePage) ? codePage : kDefaultCodePage);
    for (char& ch : text)
        ch = static_cast<char>(table[static_cast<uint8_t>(ch)]);
}

bool MatchFoldedText(std::string_view a, std::string_view b) {
    std::string fa = WithoutBlanks(a), fb = WithoutBlanks(b);
    FoldAccents(fa);
    FoldAccents(fb);
    return fa == fb;
}

size_t FindText(std::string_view text, std::string_view needle, int codePage) {
    if (!IsDoubleByteCodePage(codePage))
        return text.find(needle);
    // Steps by whole characters, so a match starting on a trail byte is not seen. A needle longer
    // than the text never enters the loop.
    for (size_t i = 0; i + needle.size() <= text.size();) {
        if (text.compare(i, needle.size(), needle) == 0)
            return i;
        i += IsLeadByte(static_cast<uint8_t>(text[i]), codePage) ? 2 : 1;
    }
    return std::string_view::npos;
}

size_t FindText(std::string_view text, std::string_view needle) {
    return FindText(text, needle, StationCodePage());
}

void RemoveCharacters(std::string& text, std::string_view chars, int codePage) {
    std::string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A lead byte that ends the text has no partner and is treated as a single character, so
        // it can be removed.
        if (IsLeadByte(static_cast<uint8_t>(text[i]), codePage) && i + 1 < text.size()) {
            kept.append(text, i, 2);
            ++i;
        } else if (chars.find(text[i]) == std::string_view::npos) {
            kept.push_back(text[i]);
        }
    }
    text = std::move(kept);
}

int CompareLengthFirst(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? kSortsBefore : kSortsAfter;
    return CompareBytes(a, b);
}

int CompareUserNumbers(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty())
        return -1;
    // Blanks and case must be gone before the letter prefix is measured, and the cut comes last so
    // that blanks take no room.
    auto clean = [](std::string_view s) {
        std::string c = WithoutBlanks(s);
        FoldAccents(c); // upper-cases as well
        CutText(c, kAccountNumberCapacity);
        return c;
    };
    const std::string ca = clean(a), cb = clean(b);
    auto prefixLength = [](const std::string& s) {
        size_t n = 0;
        while (n < s.size() && s[n] >= 'A' && s[n] <= 'Z')
            ++n;
        return n;
    };
    const size_t pa = prefixLength(ca), pb = prefixLength(cb);
    // "A12" and "B5" have different prefixes, so the whole texts are compared and the shorter "B5"
    // sorts first.
    if (CompareLengthFirst(std::string_view(ca).substr(0, pa), std::string_view(cb).substr(0, pb)) != kSortsEqual)
        return CompareLengthFirst(ca, cb);
    // "A12" against "A9" compares 18 with 9, so "A12" sorts after, and "A012" equals "A12". A rest
    // that is empty counts as 0; one that is not hexadecimal counts as -1 and sorts before valid
    // ones.
    const int64_t va = ParseHexNumber(std::string_view(ca).substr(pa));
    const int64_t vb = ParseHexNumber(std::string_view(cb).substr(pb));
    if (va < vb)
        return kSortsBefore;
    return va == vb ? kSortsEqual : kSortsAfter;
}

bool MatchBytes(const void* p, const void* q, size_t length) {
    return length == 0 || std::memcmp(p, q, length) == 0;
}

void KeepDigits(std::string& text, bool digitsOnly) {
    std::erase_if(text, [digitsOnly](char c) { return !(c >= '0' && c <= '9') && (digitsOnly || c != ','); });
}

void TrimChar(std::string& text, int capacity, char c, std::string_view mode) {
    const bool atEnd = mode == "end" || mode == "both";
    const bool atBegin = mode == "begin" || mode == "both";
    if (mode == "all") {
        std::erase(text, c);
    } else {
        if (atEnd) {
            while (!text.empty() && text.back() == c)
                text.pop_back();
        }
        if (atBegin) {
            size_t n = 0;
            while (n < text.size() && text[n] == c)
                ++n;
            text.erase(0, n);
        }
    }
    // The cut follows the trimming, so removed characters do not use up capacity; it applies to an
    // unknown mode as well.
    CutText(text, capacity);
}

void SortTextRows(std::span<TSortTextRow> rows, int first, int last, bool lengthFirst) {
    if (lengthFirst)
        QuickSort(rows, first, last, CompareLengthFirst);
    else
        QuickSort(rows, first, last, CompareBytes);
}

void SortTextRows(std::span<std::string> rows, int first, int last, bool lengthFirst) {
    if (lengthFirst)
        QuickSort(rows, first, last, CompareLengthFirst);
    else
        QuickSort(rows, first, last, CompareBytes);
}

void SortAccountRows(std::span<TAccountNumber> rows, int first, int last) {
    QuickSort(rows, first, last, CompareLengthFirst);
}

std::optional<std::string> TypedAccountNumber(std::string_view typed) {
    // The empty text needs its own test because IsHexNumber accepts it. Length is judged as typed,
    // before zeros are dropped: eleven digits are refused even with a zero in front.
    if (typed.empty() || typed.size() > static_cast<size_t>(kAccountNumberCapacity) || !IsHexNumber(typed))
        return std::nullopt;
    std::string a(typed);
    for (char& c : a)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    StripLeadingZeros(a);
    return a;
}

} // namespace korv
