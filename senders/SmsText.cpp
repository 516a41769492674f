/*
 * Checks the telephone number and converts the message for the two SMS planners, by functions that
 * keep no state. Control bytes are removed while the text is still UTF-8; after that the text is
 * turned into UTF-16 for counting, splitting and hexadecimal output, or into Windows-1252 for a
 * single text-mode message.
 */
#include "senders/SmsText.h"

#include <QString>

namespace korv::senders {

// Just one leading "+" is dropped, so "+" alone and "++1" both fail. `error` may be null.
bool CheckSmsNumber(std::string_view number, std::string* error) {
    std::string_view digits = number;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    bool ok = !digits.empty() && digits.size() <= static_cast<size_t>(kMaxNumberDigits);
    for (char c : digits)
        ok = ok && c >= '0' && c <= '9';
    if (!ok && error)
        *error = "the telephone number '" + std::string(number) + "' is not valid: an optional + and 1 to " +
                 std::to_string(kMaxNumberDigits) + " digits";
    return ok;
}

std::string RemoveControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of a multi-byte character would be negative and fall
        // below 32; unsigned, both bytes of "é" (C3 A9) are kept.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b != 127)
            out.push_back(c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

std::string Utf8ToWindows1252(std::string_view utf8) {
    // Windows-1252 between 0x80 and 0x9F; 0 marks the five bytes that carry no character.
    static constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (char16_t u : Utf8ToUtf16(utf8)) {
        if (u >= 0xDC00 && u <= 0xDFFF)
            continue; // second half of a pair, already written as "?"
        // In these ranges the Windows-1252 byte equals the Unicode value.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        char b = '?';
        // The index gives the byte: U+2122 stands at 25 and becomes 0x99. U+0081 is not in the
        // table and stays "?".
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u && u != 0)
                b = static_cast<char>(0x80 + i);
        out.push_back(b);
    }
    return out;
}

// The text "[ok]" with its brackets takes 2 + 1 + 1 + 2 = 6 septets.
int GsmSeptetCount(std::u16string_view text) {
    static constexpr std::u16string_view kExtension = u"^{}\\[~]|\u20AC";
    int septets = 0;
    for (char16_t u : text) {
        if (u >= 0xDC00 && u <= 0xDFFF)
            continue; // the second half of a pair: one character, counted at its first half
        septets += kExtension.find(u) != std::u16string_view::npos ? 2 : 1;
    }
    return septets;
}

// The parts are joined without a separator, so a blank between them must come as "_": "Alarm_" and
// "zone_4" give "Alarm zone 4" within the quotes.
std::string TextModeBody(std::string_view part1, std::string_view part2) {
    std::string body = "\"" + std::string(part1) + std::string(part2) + "\"";
    for (char& c : body)
        if (c == '_')
            c = ' ';
    return body;
}

} // namespace korv::senders
