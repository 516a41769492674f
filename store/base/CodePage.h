// The one conversion between the station's code page and Unicode (UTF-8), over glibc iconv.
//
// Texts stay bytes of the station's code page through the logic; they are turned into UTF-8 only
// where they are shown, printed or mailed, and typed text is encoded back before it is stored.
// The station's code page is the configured language's (Windows-1252 until InitCodePage says
// otherwise). In the double-byte code pages 932, 936 and 950 a character may take two bytes, and a
// cut to a capacity never keeps half of one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kDefaultCodePage = 1252;
// The DOS code page of the older data, whose folding table the stored search copies and password
// hashes of earlier versions were made with.
inline constexpr int kOlderDataCodePage = 437;

// The Windows code pages handled here: 874, 1250..1258, the DOS 437 and 850, and the double-byte
// 932 (Shift JIS), 936 (GBK) and 950 (Big5).
bool IsCodePageSupported(int codePage);
bool IsDoubleByteCodePage(int codePage);
// True when `b` opens a two-byte character in `codePage` (never in a single-byte code page).
bool IsLeadByte(uint8_t b, int codePage);
// How many bytes of `bytes` fit in `capacity` without splitting a two-byte character.
size_t CodePageFit(std::string_view bytes, size_t capacity, int codePage);

// Code-page bytes to UTF-8. A byte (or pair) with no character becomes U+FFFD and the result is
// false; `utf8` always receives the whole text.
bool DecodeToUtf8(std::string_view bytes, int codePage, std::string* utf8);
std::string DecodeToUtf8Lossy(std::string_view bytes, int codePage);
// Code-page bytes to UTF-8 with what stands for the bytes that have no character chosen by the
// caller: each run of characters goes through `decoded` (as UTF-8), each byte (or pair) with no
// character through `refused` (as it was), and their results are joined in order.
std::string DecodeToUtf8Marked(std::string_view bytes, int codePage,
                               const std::function<std::string(std::string_view)>& decoded,
                               const std::function<std::string(std::string_view)>& refused);
// UTF-8 to code-page bytes. A character the code page lacks (or a malformed UTF-8 sequence)
// becomes "?" and the result is false; `bytes` always receives the whole text.
bool EncodeUtf8(std::string_view utf8, int codePage, std::string* bytes);
std::string EncodeUtf8Lossy(std::string_view utf8, int codePage);
// The characters of `utf8` that `codePage` cannot hold, each once, in the order they first come
// (UTF-8; a malformed sequence shows as U+FFFD); empty when the whole text can be stored.
std::string UnencodableCharacters(std::string_view utf8, int codePage);

// The search folding of each byte of a single-byte code page: ASCII letters upper-cased; in the
// Windows code pages (874, 1250..1258) every letter with accents (or a stroke) becomes its base letter
// in upper case (é and É give E, ł gives L, ά gives Α), other letters their upper case, and the rest
// stays; in the DOS code pages 437 and 850 the table of the older data (bytes 128..165). Double-byte
// code pages have no table (FoldAccents of TextHelpers.h walks their characters).
// REQUIRES: IsCodePageSupported(codePage) && !IsDoubleByteCodePage(codePage).
const std::array<uint8_t, 256>& FoldTable(int codePage);

// --- The station's code page ---

int StationCodePage();
std::string StationToUtf8(std::string_view bytes);
std::string Utf8ToStation(std::string_view utf8);
std::string UnencodableInStation(std::string_view utf8);
size_t StationFit(std::string_view bytes, size_t capacity);

// Makes `codePage` the station's: short strings are cut by its characters (the codec reads it) and
// every Station... conversion above uses it. It follows the configured language: the language switch
// sets it with the texts (SelectLangue). False, with nothing changed, for a code page not supported.
// Read from any thread; set before the threads that use texts start, or between their uses.
bool InitCodePage(int codePage);

} // namespace korv
