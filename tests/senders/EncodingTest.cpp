// The SMS-SUBMIT PDU of the PDU-mode sender and the texts both SMS senders accept.
#include "senders/encoding.h"
#include "senders/SmsText.h"

#include <gtest/gtest.h>

namespace korv::senders {
namespace {

TEST(Encoding, SwapSemiOctetsAndWideToHex) {
    const struct {
        std::string number, swapped;
    } swaps[] = {
        {"12345", "2143F5"}, {"4670", "6407"}, {"1", "F1"}, {"", ""}, {"1234567890123456", "2143658709214365"}};
    for (const auto& c : swaps)
        EXPECT_EQ(SwapSemiOctets(c.number), c.swapped) << c.number;

    EXPECT_EQ(WideToHex(u""), "");
    EXPECT_EQ(WideToHex(u"abc"), "006100620063");
    EXPECT_EQ(WideToHex(u"\u00E9"), "00E9");
    EXPECT_EQ(WideToHex(u"\u20AC\U0001F600"), "20ACD83DDE00");

    EXPECT_EQ(HexByte(0), "00");
    EXPECT_EQ(HexByte(15), "0F");
    EXPECT_EQ(HexByte(16), "10");
    EXPECT_EQ(HexByte(140), "8C");
    EXPECT_EQ(HexByte(256), "100");
}

// One SMS: the number and text give the exact PDU and its AT+CMGS length.
TEST(Encoding, SinglePdus) {
    const std::u16string seventy(70, u'a');
    const struct {
        std::string number;
        std::u16string text;
        std::string pdu;
        int octets;
    } cases[] = {
        {"12345", u"abc", "00110005812143F50008AA06006100620063", 17},
        // An even count of digits gets no filler; an empty text has no user data.
        {"4670", u"",
         "00110004816407"
         "0008AA00",
         10},
        // 16 digits: the length field is never one digit.
        {"1234567890123456", u"a",
         "00110010812143658709214365"
         "0008AA020061",
         18},
        {"5550100", u"\u00E9",
         "0011000781550501F0"
         "0008AA0200E9",
         14},
        // A number given with "+" is international; the "+" is no semi-octet.
        {"+4915551234", u"A",
         "001100"
         "0A91"
         "9451552143"
         "0008AA020041",
         15},
    };
    for (const auto& c : cases) {
        const auto pdus = BuildSubmitPdus(c.number, c.text, 0);
        ASSERT_EQ(pdus.size(), 1u) << c.number;
        EXPECT_EQ(pdus[0].hex, c.pdu) << c.number;
        EXPECT_EQ(pdus[0].octets, c.octets) << c.number;
        EXPECT_EQ(pdus[0].octets, static_cast<int>(pdus[0].hex.size() / 2) - 1);
    }
    // Seventy units still fit one SMS: 140 octets of user data.
    const auto full = BuildSubmitPdus("1", seventy, 0);
    ASSERT_EQ(full.size(), 1u);
    std::string data;
    for (int i = 0; i < 70; ++i)
        data += "0061";
    EXPECT_EQ(full[0].hex, "0011000181F10008AA8C" + data);
    EXPECT_EQ(full[0].octets, 149);
}

// A longer text goes in parts of 67 units, each with the concatenation header, never cut.
TEST(Encoding, ConcatenatedPdus) {
    std::u16string text(67, u'a');
    text += u"bcde";
    const auto pdus = BuildSubmitPdus("12345", text, 0x2A);
    ASSERT_EQ(pdus.size(), 2u);
    std::string part1;
    for (int i = 0; i < 67; ++i)
        part1 += "0061";
    EXPECT_EQ(pdus[0].hex, "00510005812143F50008AA8C"
                           "0500032A0201" +
                               part1);
    EXPECT_EQ(pdus[0].octets, 151);
    EXPECT_EQ(pdus[1].hex, "00510005812143F50008AA0E"
                           "0500032A0202"
                           "0062006300640065");
    EXPECT_EQ(pdus[1].octets, 25);

    // A surrogate pair that would straddle two parts goes whole into the second.
    std::u16string pair(66, u'x');
    pair += u"\U0001F600";
    pair += std::u16string(10, u'y');
    const auto parts = SplitUcs2(pair);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], std::u16string(66, u'x'));
    EXPECT_EQ(parts[1].substr(0, 2), u"\U0001F600");
    EXPECT_EQ(parts[0].size() + parts[1].size(), pair.size());

    // An alarm notice of the longest text the main program passes arrives whole.
    const std::u16string notice = u"123456 " + std::u16string(111, u'z');
    std::u16string joined;
    for (const auto& p : SplitUcs2(notice))
        joined += p;
    EXPECT_EQ(joined, notice);
    EXPECT_EQ(SplitUcs2(notice).size(), 2u);

    EXPECT_EQ(MessageReference("123", u"abc"), MessageReference("123", u"abc"));
}

TEST(SmsText, NumbersAreCheckedBeforeTheModemSeesThem) {
    const struct {
        std::string number;
        bool ok;
    } cases[] = {
        {"12345", true},
        {"+4915551234", true},
        {std::string(20, '9'), true},
        {"+" + std::string(20, '1'), true},
        {"", false},
        {"+", false},
        {std::string(21, '9'), false},
        {"555 1234", false},
        {"555-1234", false},
        {"9,5551234", false},
        {"*123#", false},
        {"12+34", false},
        {"123\r\nATH", false},
        {"\"123", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(CheckSmsNumber(c.number, &why), c.ok) << c.number;
        if (!c.ok) {
            EXPECT_NE(why.find("is not valid"), std::string::npos) << why;
        }
    }
}

TEST(SmsText, MessageForms) {
    EXPECT_EQ(RemoveControlBytes("a\x1a"
                                 "b\r\nc\x7f\td"),
              "abcd");
    EXPECT_EQ(RemoveControlBytes("Entr\xC3\xA9"
                                 "e"),
              "Entr\xC3\xA9"
              "e");

    EXPECT_EQ(Utf8ToUtf16("Entr\xC3\xA9"
                          "e \xE2\x82\xAC"),
              u"Entr\u00E9e \u20AC");
    EXPECT_EQ(Utf8ToWindows1252("Entr\xC3\xA9"
                                "e \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xF0\x9F\x98\x80"),
              "Entr\xE9"
              "e \x80 \x93q\x94 ?");

    EXPECT_EQ(GsmSeptetCount(u"abc"), 3);
    EXPECT_EQ(GsmSeptetCount(u"{x}"), 5);
    EXPECT_EQ(GsmSeptetCount(u"\u20AC\u00E9"), 3);
    EXPECT_EQ(GsmSeptetCount(u"\U0001F600"), 1);

    EXPECT_EQ(TextModeBody("Alarm_at", "_door_3"), "\"Alarm at door 3\"");
    EXPECT_EQ(TextModeBody("", ""), "\"\"");
}

} // namespace
} // namespace korv::senders
