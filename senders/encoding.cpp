/*
 * Writes SMS data as hexadecimal text, two characters an octet, so lengths in octets are half the
 * string lengths. BuildSubmitPdus combines the other functions into complete PDUs for PDU mode;
 * the text-mode planner calls SplitUcs2, ConcatHeaderHex and WideToHex itself and leaves the other
 * fields to the modem.
 */
#include "senders/encoding.h"

#include <algorithm>

namespace korv::senders {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

} // namespace

// "12345" is filled to "12345F" and becomes "2143F5".
std::string SwapSemiOctets(std::string_view number) {
    std::string filled(number);
    if (filled.size() % 2 != 0)
        filled.push_back('F');
    std::string out;
    out.reserve(filled.size());
    for (size_t i = 0; i + 1 < filled.size(); i += 2) {
        out.push_back(filled[i + 1]);
        out.push_back(filled[i]);
    }
    return out;
}

std::string WideToHex(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 4);
    for (char16_t u : text) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHexDigits[(u >> shift) & 0xF]);
    }
    return out;
}

// The loop runs at least once, so 0 gives "00". A value above 255 gives more than two digits (256
// gives "100") and would shift the fields after it, so an octet field needs a value up to 255.
std::string HexByte(unsigned value) {
    std::string out;
    do {
        out.insert(out.begin(), kHexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (out.size() < 2)
        out.insert(out.begin(), '0');
    return out;
}

// perPart must be at least 2: with 1, a pair would shrink the part to nothing and the loop would
// not advance. By default 71 units become 67 and 4, or 66 and 5 when the 67th is the first half of
// a pair.
std::vector<std::u16string> SplitUcs2(std::u16string_view text, int perSms, int perPart) {
    if (static_cast<int>(text.size()) <= perSms)
        return {std::u16string(text)};
    std::vector<std::u16string> parts;
    size_t at = 0;
    while (at < text.size()) {
        size_t n = std::min(static_cast<size_t>(perPart), text.size() - at);
        // A pair cut in two would show as two broken characters.
        if (at + n < text.size() && IsHighSurrogate(text[at + n - 1]))
            --n;
        parts.emplace_back(text.substr(at, n));
        at += n;
    }
    return parts;
}

// Reference 0x2A, part 1 of 3, gives "0500032A0301".
std::string ConcatHeaderHex(uint8_t reference, int total, int seq) {
    return "050003" + HexByte(reference) + HexByte(static_cast<unsigned>(total)) + HexByte(static_cast<unsigned>(seq));
}

std::vector<SubmitPdu> BuildSubmitPdus(std::string_view number, std::u16string_view text, uint8_t reference) {
    const bool international = !number.empty() && number.front() == '+';
    const std::string_view digits = international ? number.substr(1) : number;
    // The length counts the digits before filling: "+12345" gives "05", "91", "2143F5".
    const std::string address =
        HexByte(static_cast<unsigned>(digits.size())) + (international ? "91" : "81") + SwapSemiOctets(digits);

    const std::vector<std::u16string> parts = SplitUcs2(text);
    const bool concatenated = parts.size() > 1;
    std::vector<SubmitPdu> pdus;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string userData = WideToHex(parts[i]);
        if (concatenated)
            userData = ConcatHeaderHex(reference, static_cast<int>(parts.size()), static_cast<int>(i + 1)) + userData;
        SubmitPdu pdu;
        // A full single message (70 units) and a full part (6 header octets and 67 units) both
        // have 140 octets of user data, length "8C".
        pdu.hex = std::string("00") + (concatenated ? "51" : "11") + "00" + address + "0008AA" +
                  HexByte(static_cast<unsigned>(userData.size() / 2)) + userData;
        // Less one for the leading "00": "Hi" to +12345 is 16 octets in all, so the command
        // announces 15.
        pdu.octets = static_cast<int>(pdu.hex.size() / 2) - 1;
        pdus.push_back(std::move(pdu));
    }
    return pdus;
}

uint8_t MessageReference(std::string_view number, std::u16string_view text) {
    // FNV-1a: a repeat of one message keeps its number, two messages rarely share one.
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t v) {
        h ^= v;
        h *= 16777619u;
    };
    for (char c : number)
        mix(static_cast<uint8_t>(c));
    for (char16_t u : text)
        mix(u);
    // Folds the four bytes of the hash into one, so each of them affects the result.
    return static_cast<uint8_t>(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
}

} // namespace korv::senders
