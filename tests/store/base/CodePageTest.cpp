#include "store/base/CodePage.h"

#include "store/base/Codec.h"
#include "store/base/ShortString.h"
#include "store/base/ShownText.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

std::string FromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Leaves the process on the default code page after each test.
class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(InitCodePage(kDefaultCodePage)); }
};

// Stored text shown: a byte the station's code page gives no character is written as it is stored
// (\xNN), never as U+FFFD, and the characters around it are shown and escaped as any text.
TEST_F(CodePageTest, BytesWithNoCharacterAreShownAsBytes) {
    struct Case {
        int codePage;
        std::string stored;
        const char* shown;
    } cases[] = {
        {1252, "Caf\xE9 \x81\x8D", "Caf\xC3\xA9 \\x81\\x8D"},
        {1252,
         "\x90"
         "a\tb\\c\x9D",
         "\\x90a\\tb\\\\c\\x9D"},
        {1252, std::string("x\0\x1B[2J", 6), "x\\x00\\x1B[2J"},
        {1251, "\xCC\x98\xE8", "\xD0\x9C\\x98\xD0\xB8"},
        // A lead byte whose pair has no character is shown as the pair; the text after it as itself.
        {932,
         "\x93\xFA\x85\x40"
         "A",
         "\xE6\x97\xA5\\x85\\x40A"},
        {1252, "plain", "plain"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(InitCodePage(c.codePage));
        EXPECT_EQ(ShownStationText(c.stored), c.shown) << c.codePage << " " << c.shown;
    }
    EXPECT_EQ(EscapeBytes(std::string("\x81\0\xFF", 3)), "\\x81\\x00\\xFF");
}

TEST_F(CodePageTest, RoundTripsThroughUnicode) {
    struct Case {
        int codePage;
        const char* utf8;
        const char* hex;
    } cases[] = {
        {1252, "Café € – Œuvre ÿ", "436166e920802096208c7576726520ff"},
        {1251, "Привет, мир ё №", "cff0e8e2e5f22c20ece8f020b820b9"},
        {1253, "Καλημέρα ώ", "cae1ebe7ecddf1e120fe"},
        {932, "日本語テスト ｱ", "93fa967b8cea83658358836720b1"}, // the half-width kana is one byte
        {936, "中文测试 €", "d6d0cec4b2e2cad42080"},
        {950, "中文測試", "a4a4a4e5b4fab8d5"},
    };
    for (const auto& c : cases) {
        std::string bytes, back;
        EXPECT_TRUE(EncodeUtf8(c.utf8, c.codePage, &bytes)) << c.codePage;
        EXPECT_EQ(bytes, FromHex(c.hex)) << c.codePage;
        EXPECT_TRUE(DecodeToUtf8(bytes, c.codePage, &back)) << c.codePage;
        EXPECT_EQ(back, c.utf8) << c.codePage;

        // Through the station's code page as well.
        ASSERT_TRUE(InitCodePage(c.codePage));
        EXPECT_EQ(Utf8ToStation(c.utf8), bytes) << c.codePage;
        EXPECT_EQ(StationToUtf8(bytes), c.utf8) << c.codePage;
    }

    // Every byte a single-byte page gives a character comes back as itself.
    for (int cp : {1252, 1251, 1253}) {
        int defined = 0;
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            std::string utf8, again;
            if (!DecodeToUtf8(one, cp, &utf8))
                continue;
            ++defined;
            EXPECT_TRUE(EncodeUtf8(utf8, cp, &again)) << cp << " byte " << b;
            EXPECT_EQ(again, one) << cp << " byte " << b;
        }
        EXPECT_GT(defined, 230) << cp;
    }
}

TEST_F(CodePageTest, WhatHasNoCounterpartIsMarked) {
    struct Case {
        int codePage;
        std::string utf8;
        std::string bytes;
    } encodes[] = {
        {1252, "a日b", "a?b"},                             // a character the page lacks
        {932, "€5", "?5"},                                 // no euro in 932
        {1251, "é", "?"},           {1252, "a\xC3", "a?"}, // malformed UTF-8 at the end
        {1252, "\xFF\xFEz", "??z"},                        // malformed bytes, each replaced
        {1253, "ab", "ab"},
    };
    for (const auto& c : encodes) {
        std::string bytes;
        EXPECT_EQ(EncodeUtf8(c.utf8, c.codePage, &bytes), c.bytes == "ab") << c.utf8;
        EXPECT_EQ(bytes, c.bytes) << c.utf8;
        EXPECT_EQ(EncodeUtf8Lossy(c.utf8, c.codePage), c.bytes) << c.utf8;
    }

    struct Decode {
        int codePage;
        std::string bytes;
        std::string utf8;
    } decodes[] = {
        {1252, "a\x81z", "a\xEF\xBF\xBDz"}, // undefined in 1252
        {932, "x\x93", "x\xEF\xBF\xBD"},    // a lead byte cut off at the end
        {932, "\x93 A", "\xEF\xBF\xBD A"},  // a lead byte before a non-trail byte keeps it
        {936, "\x81\x30z",
         "\xEF\xBF\xBD"
         "0z"},
    };
    for (const auto& c : decodes) {
        std::string utf8;
        EXPECT_FALSE(DecodeToUtf8(c.bytes, c.codePage, &utf8)) << c.codePage;
        EXPECT_EQ(utf8, c.utf8) << c.codePage;
    }

    EXPECT_FALSE(IsCodePageSupported(65001));
    EXPECT_FALSE(InitCodePage(65001));
    EXPECT_EQ(StationCodePage(), kDefaultCodePage);
    EXPECT_FALSE(InitCodePage(949));
}

// Text typed into a field is refused, naming the characters, when the station's code page cannot
// hold them: one family of code pages a row, each with characters of its own script that it holds.
TEST_F(CodePageTest, NamesTheCharactersACodePageCannotHold) {
    struct Case {
        int codePage;
        std::string utf8;
        std::string refused;
    } cases[] = {
        {1252, "Café 中央 中", "中央"}, // Western: accents stay, CJK refused, each once
        {1251, "Москва é", "é"},        // Cyrillic
        {1253, "Αθήνα Жук", "Жук"},     // Greek
        {1256, "مرحبا Ж", "Ж"},         // Arabic
        {936, "北京 ก", "ก"},           // simplified Chinese
        {932, "東京 ก€", "ก€"},         // Japanese: no euro either
        {950, "臺北 ก", "ก"},           // traditional Chinese
        {1252, "plain text", ""},
        {1252,
         "a\xFF"
         "b",
         "\xEF\xBF\xBD"}, // malformed UTF-8 shows as the replacement character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnencodableCharacters(c.utf8, c.codePage), c.refused) << c.codePage << " " << c.utf8;
        std::string bytes;
        EXPECT_EQ(EncodeUtf8(c.utf8, c.codePage, &bytes), c.refused.empty()) << c.codePage << " " << c.utf8;
    }
    ASSERT_TRUE(InitCodePage(1251));
    EXPECT_EQ(UnencodableInStation("Café"), "é");
}

TEST_F(CodePageTest, CutKeepsWholeCharacters) {
    // Trail bytes here take values that are also lead bytes (D6 D0, 93 FA, A4 A4).
    struct Case {
        int codePage;
        const char* utf8;
    } cases[] = {
        {932, "A日本語xテスト ｱｲｳ"},
        {936, "中文a测试bc€"},
        {950, "x中文測試"},
        {1252, "Café €"},
    };
    for (const auto& c : cases) {
        const std::string bytes = EncodeUtf8Lossy(c.utf8, c.codePage);
        for (size_t cap = 0; cap <= bytes.size() + 1; ++cap) {
            const size_t n = CodePageFit(bytes, cap, c.codePage);
            const size_t want = std::min(cap, bytes.size());
            EXPECT_TRUE(n == want || (IsDoubleByteCodePage(c.codePage) && n + 1 == want))
                << c.codePage << " cap " << cap << " n " << n;
            std::string prefixUtf8;
            EXPECT_TRUE(DecodeToUtf8(bytes.substr(0, n), c.codePage, &prefixUtf8))
                << c.codePage << " cap " << cap << " splits a character";
        }
    }
    EXPECT_TRUE(IsLeadByte(0x93, 932));
    EXPECT_FALSE(IsLeadByte(0xB1, 932)); // half-width kana
    EXPECT_TRUE(IsLeadByte(0xFE, 936));
    EXPECT_FALSE(IsLeadByte(0x80, 950));
    EXPECT_FALSE(IsLeadByte(0xE9, 1252));
}

TEST_F(CodePageTest, ShortStringsCutByTheStationCodePage) {
    ASSERT_TRUE(InitCodePage(932));
    EXPECT_EQ(StationCodePage(), 932);
    const std::string text = Utf8ToStation("AB日本"); // 41 42 93FA 967B
    ShortString<5> s = text;
    EXPECT_EQ(s.str(), Utf8ToStation("AB日")); // the last character would not fit whole
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.image()), 6), std::string("\x04"
                                                                                    "AB\x93\xFA\0",
                                                                                    6));
    s = Utf8ToStation("A日本");
    EXPECT_EQ(s.length(), 5);

    uint8_t rec[4];
    codec::PutShortString(rec, 3, Utf8ToStation("中文")); // 92 86 95 B6
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec), 4), std::string("\x02\x92\x86\0", 4));
    // Half-width kana are single bytes and cut anywhere.
    s = Utf8ToStation("ｱｲｳｴｵｶ");
    EXPECT_EQ(s.length(), 5);

    ASSERT_TRUE(InitCodePage(936));
    EXPECT_EQ(StationCodePage(), 936);
    s = Utf8ToStation("中文测"); // D6D0 CEC4 B2E2
    EXPECT_EQ(s.str(), Utf8ToStation("中文"));

    ASSERT_TRUE(InitCodePage(1252));
    s = std::string("ABCD\x93\xFA");
    EXPECT_EQ(s.length(), 5); // single-byte: every byte stands alone
}

class CodePageDriverTest : public test::TempDataRoot {};

TEST_F(CodePageDriverTest, KorvstoreShowsBytesCutAndText) {
    auto r = test::RunProgram(test::ToolPath("korvstore"), {"codepage", "932", "AB日本", "--cut", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"code_page\":932,\"exact\":true,\"bytes\":\"414293FA\",\"length\":4,\"text\":\"AB日\"}\n");

    r = test::RunProgram(test::ToolPath("korvstore"), {"codepage", "1251", "ё"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"code_page\":1251,\"exact\":true,\"bytes\":\"B8\",\"length\":1,\"text\":\"ё\"}\n");

    r = test::RunProgram(test::ToolPath("korvstore"), {"codepage", "1252", "日"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"exact\":false,\"bytes\":\"3F\""), std::string::npos) << r.out;

    EXPECT_EQ(test::RunProgram(test::ToolPath("korvstore"), {"codepage", "65001", "x"}).exitCode, 1);
    EXPECT_EQ(test::RunProgram(test::ToolPath("korvstore"), {"codepage", "932"}).exitCode, 2);
    EXPECT_EQ(test::RunProgram(test::ToolPath("korvstore"), {"codepage", "932", "x", "--cut", "300"}).exitCode, 2);
}

} // namespace
} // namespace korv
