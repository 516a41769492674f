// The SMS-SUBMIT PDU that the PDU-mode sender hands the GSM modem after AT+CMGS (PDU mode of
// 3GPP TS 27.005; the TPDU of 3GPP TS 23.040 behind an empty service-centre field), with the text
// in UCS-2.
//
// One PDU, as upper-case hexadecimal text, two characters an octet:
//
//   field                      octets  value
//   service-centre length      1       00: the modem uses the centre it holds
//   first octet                1       11 (SMS-SUBMIT, relative validity period), 51 with a
//                                      user-data header (a part of a concatenated message)
//   TP-MR message reference    1       00: the modem fills in its own
//   TP-DA length               1       digits of the number (semi-octets, without the F filler)
//   TP-DA type of address      1       81 (unknown type, ISDN plan), 91 for a number given with "+"
//   TP-DA value                n       the digits as swapped semi-octets, F-filled to an even count
//   TP-PID                     1       00
//   TP-DCS                     1       08: UCS-2
//   TP-VP                      1       AA: four days
//   TP-UDL                     1       octets of user data (header included)
//   TP-UD                      ...     [05 00 03 ref total seq] then each UTF-16 unit, high octet first
//
// A text of up to 70 units is one PDU; a longer one is cut into parts of 67 units, each with the
// concatenation header, so the phone shows it whole. A surrogate pair is never split between parts.
// The AT+CMGS length of a PDU is its octets after the service-centre field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv::senders {

inline constexpr int kUcs2UnitsPerSms = 70;
inline constexpr int kUcs2UnitsPerPart = 67;
// The concatenation header counts the parts in one octet.
inline constexpr int kMaxSmsParts = 255;

// Appends "F" to an odd count of characters, then writes each pair second character first.
// Characters are copied as they are.
std::string SwapSemiOctets(std::string_view number);

// Each UTF-16 unit as four upper-case hexadecimal digits, high octet first.
std::string WideToHex(std::u16string_view text);

// Upper-case hexadecimal of `value` with at least two digits.
std::string HexByte(unsigned value);

struct SubmitPdu {
    std::string hex;
    int octets = 0; // the AT+CMGS length

    bool operator==(const SubmitPdu&) const = default;
};

// The text cut into parts for concatenation: one part when it fits one SMS, else parts of at most
// `perPart` units with no surrogate pair split.
std::vector<std::u16string> SplitUcs2(std::u16string_view text, int perSms = kUcs2UnitsPerSms,
                                      int perPart = kUcs2UnitsPerPart);

// The concatenation header of part `seq` (1-based) of `total`: "050003", reference, total, seq.
std::string ConcatHeaderHex(uint8_t reference, int total, int seq);

// The PDUs of a message. REQUIRES: `number` passed CheckSmsNumber (an optional "+" and digits).
// `reference` tells the parts of this message from those of another.
std::vector<SubmitPdu> BuildSubmitPdus(std::string_view number, std::u16string_view text, uint8_t reference);

// A reference number for a message, the same for the same number and text.
uint8_t MessageReference(std::string_view number, std::u16string_view text);

} // namespace korv::senders
