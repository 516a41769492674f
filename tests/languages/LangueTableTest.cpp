/*
 * Checks the table of program texts: finding a field by name, how many bytes it holds, which code
 * page goes with a language code, and what a change of language does to the installed table. The
 * table is process-wide, so the switch tests share a fixture that installs an empty one before and
 * after them. From there a test selects a code, a filler writes its texts over those already
 * installed, and the test reads back the fields and the day and month names. What a switch leaves
 * alone matters as much as what it writes.
 */
#include "store/text/LangueTable.h"
#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korv {
namespace {

using enum TLangueField;

// A set drops order and duplicates, so a comparison does not depend on how a pack lists its
// fields.
std::set<TLangueField> AsSet(const std::vector<TLangueField>& v) {
    return {v.begin(), v.end()};
}

TEST(LangueFields, KindsAndCapacitiesAsTheTableGives) {
    struct Case {
        const char* name;
        int capacity; // 0: long text
    } cases[] = {
        {"TxtAccountsManagement", 40},
        {"TxtCodeP", 20},
        {"TxtTestP", 20},
        {"TxtSave", 20},
        {"TxtSun", 5},
        {"TxtSunday", 15},
        {"TxtJanuary", 15},
        {"TxtJanuary2", 65},
        {"TxtBlank3", 65},
        {"TxtSet", 65},
        {"TxtCurrency", 9},
        {"TxtMenu", 67},
        {"TxtPleaseCheckTheFile", 132},
        {"TxtSelectAFolder", 0},
        {"TxtFACTURE", 30},
        // 263 cannot be held behind a length byte.
        {"TxtTheComputerNameIs", 0},
        // Fields the other programs read that the English lists leave out.
        {"TxtFinish", 65},
        {"TxtAbort", 65},
        {"TxtRunKorvaneKorvAfterReboot", 65},
        {"TxtMakerContactOrIdentity", 65},
        {"TxtMakerContactOrIdentity4", 0},
        {"TxtCompanyNameIsDisplayed", 0},
    };
    for (const Case& c : cases) {
        std::optional<TLangueField> f = FindLangueField(c.name);
        // ASSERT, not EXPECT: the next line dereferences the optional, which must not be empty
        // there.
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(LangueFieldInfo(*f).capacity, c.capacity) << c.name;
    }
    EXPECT_FALSE(FindLangueField("TxtNoSuchField"));
    EXPECT_FALSE(FindLangueField("txtexit")); // names are exact
    // Every field is found under its own name.
    for (size_t i = 0; i < kLangueFieldCount; ++i) {
        // The cast needs the enumerators to run from 0 to kLangueFieldCount - 1 without a gap; the
        // loops below that walk the whole table rest on the same rule.
        auto f = static_cast<TLangueField>(i);
        EXPECT_EQ(FindLangueField(LangueFieldInfo(f).name), f) << LangueFieldInfo(f).name;
    }
}

TEST(LangueCodes, SeventeenLanguagesAndTheirCodePages) {
    std::vector<int> known;
    // The counter is an int because a uint8_t would wrap from 255 back to 0 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c)
        if (IsKnownLangueCode(static_cast<uint8_t>(c)))
            known.push_back(c);
    EXPECT_EQ(known, (std::vector<int>{1, 2, 3, 4, 5, 6, 12, 13, 20, 21, 31, 32, 33, 34, 35, 36, 37}));
    // A sample of ten codes, not the full list. Several codes may share a page: 1 and 31 both give
    // 1252, 33 and 37 both give 1256.
    const std::pair<int, int> pages[] = {{1, 1252}, {5, 1254},  {6, 1253}, {12, 1251}, {20, 936},
                                         {21, 932}, {31, 1252}, {32, 950}, {33, 1256}, {37, 1256}};
    for (auto [code, page] : pages)
        EXPECT_EQ(LangueCodePage(static_cast<uint8_t>(code)), page) << code;
}

// Every test starts from the zero-filled table of a fresh process.
class LangueSwitch : public ::testing::Test {
protected:
    void SetUp() override { InstallLangue(std::make_shared<TLangueTable>()); }
    // The code page is process-wide like the table, so both are put back; otherwise a test that
    // switched to page 936 could change how a later one cuts its texts.
    void TearDown() override {
        InstallLangue(std::make_shared<TLangueTable>());
        InitCodePage(kDefaultCodePage);
    }
    // SelectLangue with the packs this program holds.
    void Select(uint8_t& code) { SelectLangue(code, packs_); }
    // A copy made afresh for each test, so a test can add a pack of its own without touching the
    // program's list.
    std::vector<TLangueFillerEntry> packs_{LangueFillers().begin(), LangueFillers().end()};
    // Returns a copy of the text, which stays valid after a later switch replaces the table.
    static std::string Text(TLangueField f) { return std::string(GetLangueText(*CurrentLangue(), f)); }
};

TEST_F(LangueSwitch, UnknownCodeShowsEnglishAndBecomesOne) {
    // 0 and 7 lie just outside the run 1 to 6, 38 just past the last known code 37, and 255 is the
    // largest byte.
    for (uint8_t code : {uint8_t{99}, uint8_t{0}, uint8_t{7}, uint8_t{38}, uint8_t{255}}) {
        // A fresh table for each code: the "Exit" left by the previous round would otherwise hide
        // a switch that fills nothing.
        InstallLangue(std::make_shared<TLangueTable>());
        // Select writes the code it settled on into its argument, so it gets a copy and the
        // failure message can still show the code asked for.
        uint8_t c = code;
        Select(c);
        EXPECT_EQ(c, 1) << int(code);
        EXPECT_EQ(CurrentLangue()->TxtExit, "Exit") << int(code);
    }
    EXPECT_EQ(CurrentLangue()->TxtBlank3, "Type 'Set'  to modify the password");
    EXPECT_EQ(CurrentLangue()->TxtAutomaticDialModemPort2,
              "Automatic dial modem port setting error, please check the setting from \"General Information\"");
    EXPECT_EQ(CurrentLangue()->TxtShouldYouDecideTo,
              "Should you decide to continue, the installer\r\nwill make a backup on the current selected drive.");
    EXPECT_EQ(CurrentLangue()->TxtTheComputerNameIs, "The computer name is: ");
    // Starting in English leaves the French invoice captions empty.
    for (TLangueField f : FrenchInvoiceCaptions())
        EXPECT_EQ(Text(f), "") << LangueFieldInfo(f).name;
}

TEST_F(LangueSwitch, PackChangesExactlyItsFieldsAndEnglishKeepsTheInvoiceCaptions) {
    const std::string marker = "#marker#";
    // Fills the table with a text that no pack holds. A field that still reads the marker after
    // the switch was left alone by the pack.
    auto marked = std::make_shared<TLangueTable>();
    for (size_t i = 0; i < kLangueFieldCount; ++i)
        PutLangueText(*marked, static_cast<TLangueField>(i), marker, 1252);
    InstallLangue(marked);

    uint8_t code = 31;
    Select(code);
    EXPECT_EQ(code, 31);
    std::set<TLangueField> changed;
    for (size_t i = 0; i < kLangueFieldCount; ++i)
        if (Text(static_cast<TLangueField>(i)) != marker)
            changed.insert(static_cast<TLangueField>(i));
    // Stops here if there is no such pack, since the next line dereferences the pointer.
    ASSERT_NE(FindLanguePack(31), nullptr);
    EXPECT_EQ(changed, AsSet(LanguePackFields(*FindLanguePack(31))));
    // The pack gives a text for each field except the French invoice captions, so a field added to
    // the table needs a text in pack 31 too, or this count fails.
    EXPECT_EQ(changed.size(), kLangueFieldCount - FrenchInvoiceCaptions().size());
    EXPECT_EQ(CurrentLangue()->TxtAtt, "Att :");
    EXPECT_EQ(CurrentLangue()->TxtHasExitFromKorvane, " has locked the station on another computer");
    EXPECT_EQ(CurrentLangue()->TxtBlank3, "Type 'Set'  to modify the password");

    // The second switch runs over the British table, not over a fresh one. The captions still read
    // the marker because neither language writes them, while texts that differ between the two go
    // back to English.
    code = 1;
    Select(code);
    for (TLangueField f : FrenchInvoiceCaptions())
        EXPECT_EQ(Text(f), marker) << LangueFieldInfo(f).name;
    EXPECT_EQ(CurrentLangue()->TxtAtt, "Att : ");
    EXPECT_EQ(CurrentLangue()->TxtHasExitFromKorvane, " has exit from Korvane abnormally on another computer.");
}

TEST_F(LangueSwitch, BritishTextsDifferFromTheEnglishInNineteenFields) {
    uint8_t code = 1;
    Select(code);
    // A copy, because the next switch changes what CurrentLangue gives and the English texts are
    // needed for the comparison.
    auto english = std::make_unique<TLangueTable>(*CurrentLangue());
    code = 31;
    Select(code);
    std::vector<std::string> differ;
    for (size_t i = 0; i < kLangueFieldCount; ++i) {
        auto f = static_cast<TLangueField>(i);
        if (GetLangueText(*english, f) != GetLangueText(*CurrentLangue(), f))
            differ.push_back(LangueFieldInfo(f).name);
    }
    // On failure the names of the differing fields are printed, as the number alone would not tell
    // which text changed.
    EXPECT_EQ(differ.size(), 19u) << ::testing::PrintToString(differ);
    EXPECT_EQ(CurrentLangue()->TxtInstallSMSAlarmReceiver, "Run Korvane after Reboot");
    EXPECT_EQ(CurrentLangue()->TxtWelcomeToKorvaneKorv, "Welcome to Korvane installation program.");
}

// Unlike an unknown code, which is rewritten to 1, a known code keeps its value even when English
// has to stand in for its texts.
TEST_F(LangueSwitch, KnownCodeWithoutItsPackFillsEnglish) {
    uint8_t code = 20;
    SelectLangue(code, {}); // a program that holds no pack of code 20
    EXPECT_EQ(code, 20);    // a known code is kept
    EXPECT_EQ(CurrentLangue()->TxtExit, "Exit");
}

TEST_F(LangueSwitch, DayAndMonthNamesAreCopiedOutCut) {
    uint8_t code = 1;
    Select(code);
    EXPECT_EQ(CurrentDateNames()->days[0], "Sunday");
    // Day names are cut to 8 bytes: "Wednesday" has 9 and loses its last letter, while "Saturday"
    // just fits. The array starts at Sunday, so index 3 is Wednesday.
    EXPECT_EQ(CurrentDateNames()->days[3], "Wednesda");
    EXPECT_EQ(CurrentDateNames()->days[6], "Saturday");
    EXPECT_EQ(CurrentLangue()->dayAbbrev[4], "Thu");
    EXPECT_EQ(CurrentDateNames()->months[0], "January");
    // Month names are cut to 9 bytes, which "September" fills exactly.
    EXPECT_EQ(CurrentDateNames()->months[8], "September");
    EXPECT_EQ(CurrentLangue()->monthNames2[11], "December");
}

// A pack in a double-byte code page: its texts are GBK bytes; the table cuts them at whole
// characters, and the name arrays are cut the same way.
const std::string kChineseSunday = EncodeUtf8Lossy("P星期日星期", 936);   // 11 bytes
// Fits its field whole, but the day abbreviation takes 3 bytes at most, so only the first
// character gets there.
const std::string kChineseSun = EncodeUtf8Lossy("日日", 936);             // 4 bytes, capacity 5
// Fits the 15 bytes of TxtJanuary; the 9-byte month name has room for four of the six characters,
// 8 bytes.
const std::string kChineseJanuary = EncodeUtf8Lossy("一月一月一月", 936); // 12 bytes
const std::string kChineseJanuary2 = EncodeUtf8Lossy("一月", 936);
const std::string kChineseSet = EncodeUtf8Lossy("口令", 936);
// The single-byte P shifts the two-byte characters to odd offsets, so the even limit of 20 falls
// inside the tenth one. The cut must step back to 1 + 9 * 2 = 19 bytes.
const std::string kChineseCodeP = EncodeUtf8Lossy("P编码编码编码编码编码", 936); // 21 bytes, capacity 20
// The two halves of the password hint carry the quotes, so that the text of TxtSet can be put
// between them.
const std::string kChineseHintBefore = EncodeUtf8Lossy("输入 '", 936);
const std::string kChineseHintAfter = EncodeUtf8Lossy("'  可更改口令", 936);
void FillTestChinese(TLangueTable& table) {
    // Built on the first call, when the strings above are already initialised, and static so that
    // the pack can go on referring to it.
    static const TLanguePackText texts[] = {
        {TxtSunday, kChineseSunday},     {TxtSun, kChineseSun}, {TxtJanuary, kChineseJanuary},
        {TxtJanuary2, kChineseJanuary2}, {TxtSet, kChineseSet}, {TxtCodeP, kChineseCodeP},
    };
    // Gives no text for TxtBlank3 and none for the day and month arrays: the test expects those to
    // follow from TxtSet with the hints and from the day and month fields.
    static const TLanguePack pack = {.unit = "test",
                                     .filler = &FillTestChinese,
                                     .code = 20,
                                     .codePage = 936,
                                     .texts = texts,
                                     .hintBefore = kChineseHintBefore,
                                     .hintAfter = kChineseHintAfter};
    ApplyLanguePack(pack, table);
}

TEST_F(LangueSwitch, DoubleBytePackCutsWholeCharacters) {
    // English goes in first, so the fields that the small test pack does not list have a known
    // text.
    uint8_t code = 1;
    Select(code);
    packs_.push_back({20, &FillTestChinese});
    code = 20;
    Select(code);

    // The field keeps all 11 bytes, below its capacity of 15; only the copy in the day names is
    // shortened.
    EXPECT_EQ(CurrentLangue()->TxtSunday.length(), 11);
    EXPECT_EQ(CurrentDateNames()->days[0], EncodeUtf8Lossy("P星期日", 936));    // 8 would split the fourth character
    EXPECT_EQ(CurrentLangue()->dayAbbrev[0], EncodeUtf8Lossy("日", 936));       // 3 would split the second character
    EXPECT_EQ(CurrentDateNames()->months[0], EncodeUtf8Lossy("一月一月", 936)); // 9 would split
    EXPECT_EQ(CurrentLangue()->monthNames2[0], EncodeUtf8Lossy("一月", 936));
    EXPECT_EQ(CurrentLangue()->TxtCodeP, EncodeUtf8Lossy("P编码编码编码编码编", 936)); // 19 bytes
    EXPECT_EQ(CurrentLangue()->TxtBlank3, EncodeUtf8Lossy("输入 '口令'  可更改口令", 936));
    // Untouched by this pack: the English text stays.
    EXPECT_EQ(CurrentLangue()->TxtMonday, "Monday");
    // The day names come from the table as it stands after the switch, so a pack that gives only
    // Sunday leaves the other days in the earlier language.
    EXPECT_EQ(CurrentDateNames()->days[1], "Monday");
}

TEST_F(LangueSwitch, RunningAPackTwiceLeavesTheSameTable) {
    uint8_t code = 31;
    Select(code);
    auto first = std::make_unique<TLangueTable>(*CurrentLangue());
    // The second run starts from a table that already holds the texts of code 31, so a filler that
    // appended to a field instead of replacing it would show here.
    Select(code);
    for (size_t i = 0; i < kLangueFieldCount; ++i) {
        auto f = static_cast<TLangueField>(i);
        EXPECT_EQ(GetLangueText(*first, f), GetLangueText(*CurrentLangue(), f)) << LangueFieldInfo(f).name;
    }
}

} // namespace
} // namespace korv
