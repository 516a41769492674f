#include "store/base/TextHelpers.h"

#include "store/base/CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace korv {
namespace {

TEST(ShortString, ImageCutsZeroesAndClamps) {
    static_assert(TAccountNumber::kImageSize == 11 && TSortTextRow::kImageSize == 13);
    ShortString<5> s = "ABCDEFG";
    EXPECT_EQ(s.str(), "ABCDE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.image()), 6), "\x05"
                                                                        "ABCDE");
    s = "XY";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.image()), 6), std::string("\x02XY\0\0\0", 6));
    EXPECT_TRUE(s == "XY");

    // A loaded image keeps its bytes past the length; a corrupt length reads as the capacity.
    const uint8_t raw[6] = {200, 'a', 'b', 'c', 'd', 'e'};
    auto loaded = ShortString<5>::FromImage(raw);
    EXPECT_EQ(loaded.length(), 5);
    EXPECT_EQ(loaded.view(), "abcde");
    uint8_t back[6];
    loaded.Store(back);
    EXPECT_EQ(std::memcmp(back, raw, 6), 0);

    const uint8_t tail[6] = {2, 'X', 'Y', 'Z', 0, 0};
    auto withTail = ShortString<5>::FromImage(tail);
    EXPECT_TRUE(withTail == "XY"); // same text
    EXPECT_FALSE(withTail == s);   // different image
}

TEST(AccountNumbers, LengthFirstOrderIsNumericOrder) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"FF", "100", kSortsBefore},  {"10", "0F", kSortsAfter},  {"A", "A", kSortsEqual},
        {"9", "A", kSortsBefore},     {"", "0", kSortsBefore},    {"FFFFFFFFF", "1000000000", kSortsBefore},
        {"1234", "12A", kSortsAfter}, {"\xE9", "Z", kSortsAfter}, // bytes compare unsigned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareLengthFirst(c.a, c.b), c.want) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareLengthFirst(c.b, c.a), 4 - c.want) << c.b << " vs " << c.a;
    }

    // Sorting a mixed list puts it in numeric order of the hexadecimal values.
    std::vector<std::string> want = {"0",  "9",   "A",   "F",    "10",    "1F",        "99",         "9A",
                                     "FF", "100", "ABC", "FFFF", "10000", "FFFFFFFFF", "1000000000", "FFFFFFFFFF"};
    std::vector<TAccountNumber> rows(want.begin(), want.end());
    std::mt19937 rng(7);
    std::shuffle(rows.begin(), rows.end(), rng);
    SortAccountRows(rows, 1, static_cast<int>(rows.size()));
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(rows[i].str(), want[i]) << i;
    for (size_t i = 1; i < want.size(); ++i)
        EXPECT_LT(ParseHexNumber(want[i - 1]), ParseHexNumber(want[i]));
}

TEST(AccountNumbers, NextAndPreviousNumber) {
    struct Case {
        const char* from;
        const char* next;
    } up[] = {
        {"9", "A"},    {"FF", "100"}, {"FFFFFFFFF", "1000000000"}, {"12G", "0"}, {"", "1"}, {"ab", "AC"},
        {"0009", "A"}, {"1 A", "1B"},
    };
    for (const auto& c : up) {
        std::string s = c.from;
        EXPECT_TRUE(IncrementHexNumber(s)) << c.from;
        EXPECT_EQ(s, c.next) << c.from;
    }
    // Ten digits: the next number does not fit and must not wrap or be cut onto an existing one.
    TAccountNumber top = "FFFFFFFFFF";
    EXPECT_FALSE(IncrementHexNumber(top));
    EXPECT_TRUE(top.empty());
    // Past 32 bits the count goes on.
    TAccountNumber big = "FFFFFFFF";
    EXPECT_TRUE(IncrementHexNumber(big));
    EXPECT_EQ(big.str(), "100000000");

    struct Down {
        const char* from;
        const char* to;
    } down[] = {
        {"1", "0"},    {"0", ""},  {"000", ""}, {"A0", "9F"},
        {"100", "FF"}, {"a", "9"}, {"0B", "A"}, {"1000000000", "FFFFFFFFF"},
    };
    for (const auto& c : down) {
        TAccountNumber n = c.from;
        DecrementHexNumber(n);
        EXPECT_EQ(n.str(), c.to) << c.from;
    }
}

TEST(AccountNumbers, HexTexts) {
    struct Parse {
        const char* text;
        int64_t value;
    } parses[] = {
        {"1 A", 26},
        {"", 0},
        {"Z", -1},
        {"ff", 255},
        {"FFFFFFFFFF", 0xFFFFFFFFFFLL},
        {"-1", -1},
        {"$1A", -1},
        {"12345678901", 0x1234567890LL}, // taken to its 10-byte capacity
    };
    for (const auto& c : parses)
        EXPECT_EQ(ParseHexNumber(c.text), c.value) << c.text;

    EXPECT_EQ(FormatHexNumber(0), "0");
    EXPECT_EQ(FormatHexNumber(0xABCDEF), "ABCDEF");
    EXPECT_EQ(FormatHexNumber(0xFFFFFFFFFFULL), "FFFFFFFFFF");
    EXPECT_TRUE(IsHexNumber(""));
    EXPECT_TRUE(IsHexNumber("09afAF"));
    EXPECT_FALSE(IsHexNumber("1 A"));
    EXPECT_FALSE(IsHexNumber("G"));
}

TEST(UserNumbers, PrefixThenHexValue) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"A12", "B5", kSortsAfter},   // prefixes differ: whole texts, longer last
        {"A12", "A0F", kSortsAfter},  // same prefix: 0x12 > 0x0F
        {"a 12", "A12", kSortsEqual}, // upper-cased, blanks removed
        {"5", "12", kSortsBefore},
        {"12", "5", kSortsAfter},
        {"B1", "AB1", kSortsBefore},
        {"", "5", -1},
        {"5", "", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareUserNumbers(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(TextHelpers, TrimPadRepeatCenter) {
    struct Trim {
        const char* text;
        const char* mode;
        const char* want;
    } trims[] = {
        {"--a-b--", "end", "--a-b"}, {"--a-b--", "begin", "a-b--"}, {"--a-b--", "both", "a-b"},
        {"--a-b--", "all", "ab"},    {"----", "both", ""},          {"--a--", "middle", "--a--"},
    };
    for (const auto& c : trims) {
        std::string s = c.text;
        TrimChar(s, 20, '-', c.mode);
        EXPECT_EQ(s, c.want) << c.text << " " << c.mode;
    }

    EXPECT_EQ(RepeatChar('*', 0, 10), "*");
    EXPECT_EQ(RepeatChar('*', 1, 10), "*");
    EXPECT_EQ(RepeatChar('*', 4, 10), "****");
    EXPECT_EQ(RepeatChar('*', 40, 10), "**********");

    std::string s = "7";
    PadLeft('0', s, 10, 4);
    EXPECT_EQ(s, "0007");
    s = "7";
    PadLeft('0', s, 3, 8); // never past the capacity
    EXPECT_EQ(s, "007");
    s = "abc";
    CenterText(s, 20, 8);
    EXPECT_EQ(s, "  abc");
    s = "abcdefgh";
    CenterText(s, 20, 4);
    EXPECT_EQ(s, "abcdefgh");

    s = "007";
    StripLeadingZeros(s);
    EXPECT_EQ(s, "7");
    s = "000";
    StripLeadingZeros(s);
    EXPECT_EQ(s, "0");

    s = "+1 (514) 555-12,34";
    KeepDigits(s, false);
    EXPECT_EQ(s, "151455512,34");
    KeepDigits(s, true);
    EXPECT_EQ(s, "15145551234");
}

TEST(TextHelpers, NumbersAndBlocks) {
    EXPECT_EQ(IntPower(2, 10), 1024);
    EXPECT_EQ(IntPower(7, 0), 1);
    EXPECT_EQ(IntPower(7, -2), -1);
    EXPECT_EQ(IntPower(-3, 3), -27);
    EXPECT_EQ(IntPower(2, 32), 0); // wraps in 32 bits
    EXPECT_EQ(Minimum(3, -4), -4);
    EXPECT_EQ(FormatInteger(-42), "-42");
    EXPECT_EQ(FormatInteger(9999999999LL), "9999999999");
    EXPECT_TRUE(IsEmptyText(""));
    EXPECT_FALSE(IsEmptyText(" "));

    std::vector<uint8_t> p(600000, 1), q(600000, 1);
    EXPECT_TRUE(MatchBytes(p.data(), q.data(), p.size()));
    q.back() = 2;
    EXPECT_FALSE(MatchBytes(p.data(), q.data(), q.size()));
    EXPECT_TRUE(MatchBytes(p.data(), q.data(), q.size() - 1));
}

// Folding follows the station's code page, one byte for one byte; the DOS table of the older data
// stays that of the DOS code pages.
TEST(TextHelpers, AccentFolding) {
    struct Case {
        int codePage;
        std::string text;
        std::string want;
    } cases[] = {
        // The older data's DOS table (bytes 128..165).
        {437, "\x80\x87", "CC"},
        {437, "\x81\x96\x97\x9A\xA3", "UUUUU"},
        {437, "\x82\x88\x89\x8A\x90", "EEEEE"},
        {437, "\x83\x84\x85\x86\x8E\x8F\xA0", "AAAAAAA"},
        {437, "\x8B\x8C\x8D\xA1", "IIII"},
        {437, "\x93\x94\x95\x99\xA2", "OOOOO"},
        {437, "\x98\xA4\xA5", "YNN"},
        {437, "\x91\x92\x9B\xA6\xE9", "\x91\x92\x9B\xA6\xE9"}, // not folded
        {850, "mont-royal 12", "MONT-ROYAL 12"},
        // Windows-1252: Café, CAFÉ, Ærø, Šíp; £, ß, € and ‡ are no accented letters.
        {1252, "Caf\xE9", "CAFE"},
        {1252, "CAF\xC9", "CAFE"},
        {1252, "\xC6r\xF8", "\xC6RO"},
        {1252, "\x8A\xEDp", "SIP"},
        {1252, "\xA3\xDF\x80\x87", "\xA3\xDF\x80\x87"},
        // Windows-1250 Łódź, 1251 ёлка, 1253 άλφα, 1254 Şişli.
        {1250,
         "\xA3\xF3"
         "d\x9F",
         "LODZ"},
        {1251, "\xB8\xEB\xEA\xE0", "\xC5\xCB\xCA\xC0"},
        {1253, "\xDC\xEB\xF6\xE1", "\xC1\xCB\xD6\xC1"},
        {1254, "\xDE\xFD\xFEli", "SISLI"},
        // Shift JIS: the trail byte of "Ａ" (82 61) looks like "a" and stays; single bytes fold.
        {932,
         "\x82\x61"
         "ab",
         "\x82\x61"
         "AB"},
        {936, "\xC4\x61x", "\xC4\x61X"},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        FoldAccents(s, c.codePage);
        EXPECT_EQ(s, c.want) << c.codePage << " " << c.text;
        EXPECT_EQ(s.size(), c.text.size());
        std::string again = s;
        FoldAccents(again, c.codePage);
        EXPECT_EQ(again, s) << "folding a folded text changes nothing: " << c.codePage;
    }
    // The station's code page is the one FoldAccents and MatchFoldedText use.
    ASSERT_TRUE(InitCodePage(437));
    EXPECT_TRUE(MatchFoldedText("Fran\x87ois  B\x82land", "FRANCOIS BELAND"));
    ASSERT_TRUE(InitCodePage(1252));
    EXPECT_TRUE(MatchFoldedText("Fran\xE7ois  B\xE9land", "FRANCOIS BELAND"));
    EXPECT_FALSE(MatchFoldedText("Francois", "Francoise"));
    EXPECT_EQ(CompareUserNumbers("\xC9"
                                 "12",
                                 "E12"),
              kSortsEqual);
    ASSERT_TRUE(InitCodePage(kDefaultCodePage));
}

// Searches and removals walk the characters of a double-byte code page: a typed letter or a
// backslash is never found in, or taken from, the second byte of a character.
TEST(TextHelpers, DoubleByteTextsAreSearchedByCharacters) {
    // 932: "ア" 83 41, "ソ" 83 5C, "表" 95 5C, half-width "ｱ" B1 (one byte); 936: "丂" 81 41;
    // 950: "許" B3 5C, "功" A5 5C.
    struct Find {
        int codePage;
        std::string text, needle;
        size_t want;
    } finds[] = {
        {932, "\x83\x41", "A", std::string::npos},
        {932,
         "\x83\x41"
         "A",
         "A", 2},
        {932,
         "\xB1"
         "A",
         "A", 1}, // after a one-byte half-width katakana
        {932,
         "\x83\x5C"
         "x",
         "\\", std::string::npos},
        {932, "\x95\x5C\x83\x41", "\x5C\x83", std::string::npos}, // across two characters
        {932, "\x95\x5C\x83\x41", "\x83\x41", 2},
        {932, "x\x83\x41", "", 0},
        {936, "\x81\x41\x41", "A", 2},
        {936, "\xC4\xE3\xBA\xC3", "\xE3\xBA", std::string::npos},
        {950, "\xB3\x5C\xA5\x5C", "\\", std::string::npos},
        {950, "\xB3\x5C\xA5\x5C", "\xA5\x5C", 2},
        {1252, "\xB3\x5C", "\\", 1}, // one byte a character
    };
    for (const Find& f : finds)
        EXPECT_EQ(FindText(f.text, f.needle, f.codePage), f.want) << f.codePage << " " << f.needle;

    struct Remove {
        int codePage;
        std::string text, want;
    } removes[] = {
        {932, "\x95\x5C-\\x.",
         "\x95\x5C"
         "x"},
        {950, "\xB3\x5C/\xA5\x5C,", "\xB3\x5C\xA5\x5C"},
        {936, "a\\b", "ab"},
        {1252, "\xB3\x5C", "\xB3"},
        {932, "\\\x95", "\x95"}, // a lone lead byte at the end stays
    };
    for (const Remove& r : removes) {
        std::string s = r.text;
        RemoveCharacters(s, ".-/\\,", r.codePage);
        EXPECT_EQ(s, r.want) << r.codePage << " " << r.text;
    }
}

TEST(TextHelpers, SortTextRowsBothOrders) {
    const std::vector<std::string> input = {"pear", "B", "apple", "10", "9", "Apple", "fig", "100", "B"};
    std::vector<TSortTextRow> rows(input.begin(), input.end());
    SortTextRows(rows, 1, static_cast<int>(rows.size()), false);
    std::vector<std::string> got;
    for (auto& r : rows)
        got.push_back(r.str());
    std::vector<std::string> want = input;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    rows.assign(input.begin(), input.end());
    SortTextRows(rows, 1, static_cast<int>(rows.size()), true);
    got.clear();
    for (auto& r : rows)
        got.push_back(r.str());
    EXPECT_EQ(got, (std::vector<std::string>{"9", "B", "B", "10", "100", "fig", "pear", "Apple", "apple"}));

    // Rows held as texts sort the same way.
    std::vector<std::string> texts = input;
    SortTextRows(texts, 1, static_cast<int>(texts.size()), true);
    EXPECT_EQ(texts, got);

    // Only first..last move.
    rows.assign(input.begin(), input.end());
    SortTextRows(rows, 2, 4, false);
    EXPECT_EQ(rows[0].str(), "pear");
    EXPECT_EQ(rows[1].str(), "10");
    EXPECT_EQ(rows[2].str(), "B");
    EXPECT_EQ(rows[3].str(), "apple");
    EXPECT_EQ(rows[4].str(), "9");

    // Large shuffled input comes out ordered.
    std::vector<TAccountNumber> many;
    for (uint64_t v = 0; v < 3000; v += 7)
        many.emplace_back(FormatHexNumber(v * 977 % 5003));
    SortAccountRows(many, 1, static_cast<int>(many.size()));
    for (size_t i = 1; i < many.size(); ++i)
        EXPECT_NE(CompareLengthFirst(many[i - 1].view(), many[i].view()), kSortsAfter) << i;
}

} // namespace
} // namespace korv
