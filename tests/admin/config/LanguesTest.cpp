// The language choice: the button a stored code selects, and a confirmation that stores only the
// language byte and switches the station's texts (English when a language has no texts yet).
#include "admin/config/Langues.h"
#include "languages/LanguePacks.h"
#include "platform/Paths.h"
#include "store/config/Config.h"
#include "store/config/ConfigUpdate.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace korv::admin {
namespace {

// Gives the position of the button with this caption, so the cases can name a language instead of
// an index. An unknown caption gives -1, so a caption whose result is cast to size_t to index
// LangueChoices() has to exist.
int ChoiceOf(const char* caption) {
    const auto choices = LangueChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (std::string_view(choices[i].caption) == caption)
            return static_cast<int>(i);
    return -1;
}

TEST(LangueChoice, ButtonsTopToBottomWithTheirCodes) {
    std::vector<std::pair<std::string, int>> shown;
    for (const TLangueChoice& c : LangueChoices())
        shown.emplace_back(c.caption, c.code);
    // The order counts as well as the pairs, and it does not follow the codes: Espanol with 4
    // comes before Portugues with 3.
    const std::vector<std::pair<std::string, int>> expected = {
        {"English", 1},  {"Francais", 2},  {"Espanol", 4},  {"Portugues", 3}, {"Chinese", 20},
        {"Deutsch", 13}, {"Japanese", 21}, {"Turc", 5},     {"Russian", 12},  {"Greek", 6},
        {"Arabic", 33},  {"Italiano", 34}, {"Swedish", 36}, {"Farsi", 37}};
    EXPECT_EQ(shown, expected);
}

TEST(LangueChoice, TheStoredCodeSelectsItsButton) {
    // The button selected before the dialog opens, index 12 here. It must not be English: code 35
    // from the menu has to give index 12 and from the language button index 0, and only a
    // different last selection tells the two apart.
    const int last = ChoiceOf("Swedish");
    struct Case {
        int code;
        TLangueOpening opening;
        const char* selected;
    } cases[] = {
        {13, TLangueOpening::MenuItem, "Deutsch"},
        {32, TLangueOpening::MenuItem, "Chinese"},       // traditional Chinese shows as Chinese
        {31, TLangueOpening::MenuItem, "English"},       // British English has no button
        {99, TLangueOpening::LanguageButton, "English"}, // a new record
        {200, TLangueOpening::MenuItem, "English"},
        {35, TLangueOpening::LanguageButton, "English"}, // the button takes the edition's code as English
        {35, TLangueOpening::MenuItem, "Swedish"},       // F2 keeps the last selection
        {37, TLangueOpening::LanguageButton, "Farsi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LangueChoiceFor(static_cast<uint8_t>(c.code), last, c.opening), ChoiceOf(c.selected)) << c.code;
}

// The texts behind CurrentLangue() outlive a single test, so the fixture loads English before and
// after each one; a test that ends in German would otherwise change what the next one reads.
class LanguesTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        TCompanyConfig c;
        // Runs after the base class has set up the data root, because the company files are read
        // and later compared there.
        ASSERT_TRUE(LoadCompanyConfigAtStart(&c).ok());
    }
    void TearDown() override {
        LoadLangueAng();
        TempDataRoot::TearDown();
    }
};

TEST_F(LanguesTest, ChoosingGermanStoresOnlyTheLanguageByteAndSwitchesTheTexts) {
    // Another station saved settings since this page read the record: they stay.
    TCompanyConfig other;
    ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &other).ok());
    other.CompanyName = "Guard Co";
    other.BuzzerInterval = 22;
    ASSERT_TRUE(WriteCompanyConfig(other, kCompanyFile, false).ok());
    // Taken after the other station's write, so the comparison below shows what the language
    // choice alone changed.
    const std::string before = ReadDataFile("KVCIE.DTA");

    TLangueApplied applied;
    TCompanyConfig saved;
    ASSERT_TRUE(ApplyLangueChoice(ChoiceOf("Deutsch"), LangueFillers(), &applied, &saved).ok());
    EXPECT_EQ(applied.code, 13);
    EXPECT_FALSE(applied.fellBack);

    const std::string after = ReadDataFile("KVCIE.DTA");
    ASSERT_EQ(after.size(), size_t(kCompanyConfigSize));
    EXPECT_EQ(static_cast<uint8_t>(after[406]), 13);
    // The expected record is the earlier one with byte 406 set to 13. Any other setting written
    // back from an older copy, such as the name or the buzzer interval, would show as a
    // difference.
    std::string expected = before;
    expected[406] = 13;
    EXPECT_EQ(after, expected) << "only the language byte changes";
    EXPECT_EQ(ReadDataFile("KVCONFIG.DTA"), after);
    // The record handed back carries the other station's name, so it comes from what was stored at
    // that moment and not from an earlier reading.
    EXPECT_EQ(saved.CompanyName.str(), "Guard Co");

    EXPECT_EQ(CurrentLangue()->TxtExit.str(), "Beenden");
    // A restart reads the code and comes up in German.
    LoadLangueAng();
    TCompanyConfig reread;
    ASSERT_TRUE(LoadCompanyConfigAtStart(&reread).ok());
    // The English texts were loaded again just before, so "Beenden" can only come back through the
    // code 13 read from the file.
    SelectLangue(reread.LanguageCode, LangueFillers());
    EXPECT_EQ(reread.LanguageCode, 13);
    EXPECT_EQ(CurrentLangue()->TxtExit.str(), "Beenden");
}

TEST_F(LanguesTest, AnotherStationsLanguageChosenMeanwhileIsNamedAndKept) {
    struct Case {
        const char* name;
        const char* theirs; // stored by another station after the dialog showed English
        const char* mine;
        bool refused;
    } cases[] = {
        {"a third language", "Francais", "Deutsch", true},
        {"the same language", "Deutsch", "Deutsch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts English back before each case, since the case before leaves its own language
        // stored: after the first one the record holds Francais.
        ASSERT_TRUE(UpdateCompanyConfig(
                        [](TCompanyConfig* cfg) {
                            cfg->LanguageCode = kLangueEnglish;
                            return Status::OK();
                        },
                        false)
                        .ok());
        const uint8_t theirs = LangueChoices()[static_cast<size_t>(ChoiceOf(c.theirs))].code;
        TCompanyConfig other;
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &other).ok());
        other.LanguageCode = theirs;
        other.CompanyName = "Guard Co";
        ASSERT_TRUE(WriteCompanyConfig(other, kCompanyFile, false).ok());
        const std::string before = ReadDataFile("KVCIE.DTA");

        uint8_t code = 0;
        // The second argument is the language the dialog showed, English in both cases. With
        // Francais stored meanwhile and Deutsch chosen, the store is refused and code becomes 2;
        // with Deutsch both stored and chosen there is no conflict, and code is 13.
        const Status s = StoreLangueChoice(ChoiceOf(c.mine), kLangueEnglish, &code, nullptr);
        if (c.refused) {
            EXPECT_TRUE(s.IsRefused()) << s.message();
            EXPECT_NE(s.message().find(CurrentLangue()->TxtLanguage.str() + ": \"" + c.theirs + "\""),
                      std::string::npos)
                << s.message();
            EXPECT_EQ(ReadDataFile("KVCIE.DTA"), before) << "nothing written";
            EXPECT_EQ(code, theirs) << "the dialog is given the stored language to show";
        } else {
            EXPECT_TRUE(s.ok()) << s.message();
            EXPECT_EQ(code, theirs);
        }
        TCompanyConfig now;
        ASSERT_TRUE(ReadCompanyConfig(kCompanyFile, &now).ok());
        EXPECT_EQ(now.CompanyName.str(), "Guard Co");
        // Holds for both outcomes: a refusal leaves the other station's language, and an accepted
        // choice is that same language.
        EXPECT_EQ(now.LanguageCode, theirs);
    }
}

TEST_F(LanguesTest, ALanguageWithoutTextsFallsBackToEnglishAndSaysSo) {
    // This program's packs without the German one.
    std::vector<TLangueFillerEntry> packs;
    // Copies each entry but code 13, so German keeps its button and its code but has no texts to
    // load.
    for (const TLangueFillerEntry& e : LangueFillers())
        if (e.code != 13)
            packs.push_back(e);
    TLangueApplied applied;
    // Missing texts are no error: the call succeeds, and only fellBack tells the caller to show
    // the notice.
    ASSERT_TRUE(ApplyLangueChoice(ChoiceOf("Deutsch"), packs, &applied, nullptr).ok());
    EXPECT_TRUE(applied.fellBack);
    EXPECT_EQ(applied.code, 13) << "the choice is stored all the same";
    EXPECT_EQ(static_cast<uint8_t>(ReadDataFile("KVCIE.DTA")[406]), 13);
    EXPECT_EQ(CurrentLangue()->TxtExit.str(), "Exit");
    EXPECT_NE(FallbackNotice(LangueChoices()[static_cast<size_t>(ChoiceOf("Deutsch"))]).find("Deutsch"),
              std::string::npos);

    // The same applied object is used again, so a successful switch has to set fellBack back to
    // false and not just leave it alone.
    ASSERT_TRUE(ApplyLangueChoice(ChoiceOf("English"), packs, &applied, nullptr).ok());
    EXPECT_FALSE(applied.fellBack);
    EXPECT_EQ(static_cast<uint8_t>(ReadDataFile("KVCIE.DTA")[406]), 1);
}

TEST_F(LanguesTest, NothingChangesWhenTheRecordCannotBeWritten) {
    // Both files have to be there to be removed, hence the check for 0; with them gone the store
    // has no record to update.
    ASSERT_EQ(::remove(platform::DataPath(kCompanyFile).c_str()), 0);
    ASSERT_EQ(::remove(platform::DataPath(kWorkingConfigFile).c_str()), 0);
    TLangueApplied applied;
    EXPECT_FALSE(ApplyLangueChoice(ChoiceOf("Deutsch"), LangueFillers(), &applied, nullptr).ok());
    // The texts change only once the choice is stored, so a failed store leaves the station in
    // English.
    EXPECT_EQ(CurrentLangue()->TxtExit.str(), "Exit");
    EXPECT_FALSE(ApplyLangueChoice(-1, LangueFillers(), &applied, nullptr).ok());
}

} // namespace
} // namespace korv::admin
