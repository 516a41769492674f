// Typed text the station's code page cannot hold is refused as it is typed, the characters named in
// the station's language: stored, it would have become "?".
#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"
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
        {12, "Склад é", QValidator::Invalid, "é", ""},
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

} // namespace
} // namespace korv::ui
