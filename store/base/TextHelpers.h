// Small operations on the texts of records and on account numbers, shared by every store unit.
//
// Texts are bytes of the station's code page. Account numbers are texts of hexadecimal digits:
// a number typed in decimal digits is kept as typed, any other in upper-case hexadecimal without
// leading zeros, so that the length-first order below is numeric order.
#pragma once

#include "store/base/ShortString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korv {

// An account number: a short string of capacity 10 (11 bytes in records).
using TAccountNumber = ShortString<10>;
inline constexpr int kAccountNumberCapacity = 10;

// A row of the text sorts: a short string of capacity 12 (13 bytes).
using TSortTextRow = ShortString<12>;

// Results of CompareLengthFirst and CompareUserNumbers.
inline constexpr int kSortsBefore = 1;
inline constexpr int kSortsEqual = 2;
inline constexpr int kSortsAfter = 3;

// Cuts `text` to `capacity` bytes without splitting a double-byte character of the code page.
void CutText(std::string& text, int capacity);

int Minimum(int a, int b);
// Exponent 0 gives 1, a negative exponent -1, else base to the power exponent (32-bit, wrapping).
int32_t IntPower(int32_t base, int32_t exponent);

// True when the length is 0 (blanks are not empty).
bool IsEmptyText(std::string_view text);
// True when every byte is 0-9, A-F or a-f; an empty text is true.
bool IsHexNumber(std::string_view text);
// Upper-case hexadecimal without leading zeros; "0" for 0.
std::string FormatHexNumber(uint64_t value);
// The text taken to 10 bytes, every blank removed, read as hexadecimal digits of either case;
// -1 when a byte is not a hexadecimal digit; 0 for an empty text.
int64_t ParseHexNumber(std::string_view text);

// The stored form of an account number an operator typed: 1 to 10 hexadecimal digits, letters
// upper-cased, leading zeros dropped; nullopt for an empty text, a longer one or another character.
std::optional<std::string> TypedAccountNumber(std::string_view typed);

// The next account number: the value plus one in hexadecimal. A text that is not hexadecimal
// becomes "0". When the next number needs more than 10 digits the text becomes empty and the
// result is false: it must not be cut into a number that may already exist.
bool IncrementHexNumber(std::string& number);
bool IncrementHexNumber(TAccountNumber& number);
// The number one below, in hexadecimal ("100" gives "FF"); "0" becomes empty.
void DecrementHexNumber(std::string& number);
void DecrementHexNumber(TAccountNumber& number);

// Decimal text, cut to 10 bytes.
std::string FormatInteger(int64_t value);
// Deletes leading '0' bytes while more than one byte is left.
void StripLeadingZeros(std::string& text);
// `count` copies of `c` (a count below 2 gives one copy), cut to `capacity`.
std::string RepeatChar(char c, int count, int capacity);
// When shorter than `width`, (width - length) div 2 blanks are put in front; cut to `capacity`.
void CenterText(std::string& text, int capacity, int width);
// `c` put in front until the text is `width` bytes long (never past `capacity`).
void PadLeft(char c, std::string& text, int capacity, int width);

// Upper-cases in place and folds the accented letters of the station's code page to their base
// letters (FoldTable of CodePage.h; in a double-byte code page only single-byte characters are
// upper-cased, lead and trail bytes stay); one byte for one byte, so folded texts keep their length.
// Used by the account search copies, the password and user-number comparisons.
void FoldAccents(std::string& text);
// The same in `codePage`.
void FoldAccents(std::string& text, int codePage);
// Equal after FoldAccents and with every blank removed.
bool MatchFoldedText(std::string_view a, std::string_view b);

// Where `needle` first occurs in `text` at the start of a character of the code page: never inside a
// double-byte character, whose trail byte may be an ASCII letter or a backslash. npos when it does
// not occur; 0 for an empty needle.
size_t FindText(std::string_view text, std::string_view needle, int codePage);
// The same in the station's code page.
size_t FindText(std::string_view text, std::string_view needle);
// Removes the single-byte characters among `chars`; the bytes of a double-byte character stay.
void RemoveCharacters(std::string& text, std::string_view chars, int codePage);

// Length-first order: a shorter text sorts first, texts of one length by byte codes.
// 1 (a before b), 2 (equal), 3 (a after b).
int CompareLengthFirst(std::string_view a, std::string_view b);
// User numbers such as A12 or 5: -1 when either is empty; texts with different letter prefixes
// in length-first order of the cleaned texts; same prefix: by the hexadecimal value of the rests.
int CompareUserNumbers(std::string_view a, std::string_view b);

// True when the two blocks are equal over `length` bytes.
bool MatchBytes(const void* p, const void* q, size_t length);
// Deletes every byte that is not a digit; with digitsOnly false, commas are kept as well.
void KeepDigits(std::string& text, bool digitsOnly);
// Mode "end": removes `c` repeated at the end; "begin": at the start; "both": at both ends;
// "all": every occurrence; any other mode: nothing. The result is cut to `capacity`.
void TrimChar(std::string& text, int capacity, char c, std::string_view mode);

// In-place quicksort of rows first..last (1-based positions in `rows`); length-first order when
// `lengthFirst`, else plain byte order. Equal rows keep no particular order.
void SortTextRows(std::span<TSortTextRow> rows, int first, int last, bool lengthFirst);
// The same sort on rows held as texts (each read as cut to 12 bytes, as in the 13-byte rows).
void SortTextRows(std::span<std::string> rows, int first, int last, bool lengthFirst);
// The same sort on account numbers, always in length-first order.
void SortAccountRows(std::span<TAccountNumber> rows, int first, int last);

} // namespace korv
