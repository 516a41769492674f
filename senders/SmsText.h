// What the SMS senders accept as a telephone number and a message, and the forms a message takes
// on the way to the modem.
//
// Arguments arrive in UTF-8 (the text form of a command line here). The PDU-mode sender sends
// UTF-16; the text-mode sender writes the GSM modem 8-bit characters, those of Windows-1252 (the
// station's code page unless a language says otherwise), as its starter had them.
#pragma once

#include <string>
#include <string_view>

namespace korv::senders {

inline constexpr int kMaxNumberDigits = 20;

// True for an optional "+" followed by 1 to 20 digits. Otherwise false with the reason in *error.
bool CheckSmsNumber(std::string_view number, std::string* error);

// The text without control bytes (below 32, and 127): a Ctrl-Z would end the message early and a
// line end would be taken for the end of a command.
std::string RemoveControlBytes(std::string_view text);

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-8 to Windows-1252 bytes; a character that code page lacks becomes "?".
std::string Utf8ToWindows1252(std::string_view utf8);

// Septets the text takes in the GSM default alphabet: the characters of its extension table
// (^ { } \ [ ~ ] | and the euro sign) take two, every other character one.
int GsmSeptetCount(std::u16string_view text);

// One SMS holds this many septets.
inline constexpr int kSeptetsPerSms = 160;

// The text-mode body: a double quote, the two parts and a double quote, every "_" a blank.
std::string TextModeBody(std::string_view part1, std::string_view part2);

} // namespace korv::senders
