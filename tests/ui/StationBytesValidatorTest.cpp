// Typed text the station's code page cannot hold is refused as it is typed, the characters named in
// the station's language: stored, it would have become "?".
#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"
#include "store/text/TypedText.h"
#include "ui/QtText.h"

#include <gtest/gtest.h>

namespace korv::ui {
namespace {

class StationBytesValidatorTest : public ::testing::Test {
protected:
    void TearDown() override { LoadLangueAng(); }
};

TEST_F(StationBytesValidatorTest, RefusesCharactersTheCodePageLacksNamingThemInTheStationsLanguage) {
    struct Case {
        uint8_t language; // its pack sets the code page
        const char* typed;
        QValidator::State state;
        const char* named; // in the refusal, empty when none is told
        const char* wording;
    } cases[] = {
        {1, "Café", QValidator::Acceptable, "", ""},
        {1, "Dépôt 中", QValidator::Invalid, "中", "cannot be stored"},
        {2, "Entrepôt 中央", QValidator::Invalid, "中央", "ne peuvent pas"},
        {12, "Склад é", QValidator::Invalid, "é", "нельзя сохранить"},
        {21, "倉庫 é", QValidator::Invalid, "é", "保存できません"},
        {12, "Склад", QValidator::Acceptable, "", ""},
        {1, "twelve bytes", QValidator::Acceptable, "", ""},
        {1, "thirteen byte", QValidator::Invalid, "", ""}, // longer than the field
    };
    for (const Case& c : cases) {
        uint8_t code = c.language;
        SelectLangue(code, LangueFillers());
        QString told;
        StationBytesValidator v(12, nullptr, [&told](const QString& text) { told = text; });
        QString input = QString::fromUtf8(c.typed);
        int position = 0;
        EXPECT_EQ(v.validate(input, position), c.state) << c.typed;
        EXPECT_EQ(told.isEmpty(), std::string_view(c.named).empty()) << c.typed;
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.named))) << c.typed;
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.wording))) << told.toStdString();
    }
}

// Every pack tells both refusals in its own language, within its code page (what the pack's encoding
// keeps comes back whole), and a text too long names its field's capacity.
TEST_F(StationBytesValidatorTest, EveryPackTellsTheRefusalsInItsLanguage) {
    TLangueTable english;
    FillLangueAng(english);
    for (const TLanguePack& pack : LanguePacks()) {
        SCOPED_TRACE(pack.unit);
        uint8_t code = pack.code;
        SelectLangue(code, LangueFillers());
        const auto texts = CurrentLangue();
        const std::string notHeld = StationToUtf8(texts->TxtCharactersNotHeld);
        const std::string tooLong = StationToUtf8(texts->TxtMoreThanFieldHolds);
        EXPECT_EQ(Utf8ToStation(notHeld), texts->TxtCharactersNotHeld);
        EXPECT_EQ(notHeld.find('?'), std::string::npos);
        const bool englishPack = pack.code == 1 || std::string_view(pack.unit) == "LangueUK";
        EXPECT_EQ(texts->TxtCharactersNotHeld == english.TxtCharactersNotHeld, englishPack) << notHeld;
        EXPECT_EQ(texts->TxtMoreThanFieldHolds == english.TxtMoreThanFieldHolds, englishPack) << tooLong;
        EXPECT_NE(MoreThanFieldMessage("Name", 40).find("40"), std::string::npos);
    }
}

} // namespace
} // namespace korv::ui
