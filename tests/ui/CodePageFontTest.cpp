// The faces of the double-byte code pages (fonts-noto-cjk): every character of every text of the
// Chinese and Japanese packs is in the face its code page is shown in and in the fixed-pitch face
// it is printed in, so none is drawn as a box; in the fixed-pitch face a double-byte character is
// as wide as two single-byte ones. The main program's font takes the face of the station's code
// page after its own.
#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "ui/QtText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace korv {
namespace {

class CodePageFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "ui_tests";
            static char* argv[] = {arg0, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    void TearDown() override {
        InstallLangue(std::make_shared<TLangueTable>());
        InitCodePage(kDefaultCodePage);
        ui::UseStationCodePageFont();
    }
};

TEST_F(CodePageFontTest, EveryCharacterOfTheDoubleBytePacksIsInItsFaces) {
    struct Case {
        uint8_t code;
        int codePage;
    } cases[] = {{20, 936}, {21, 932}, {32, 950}};
    for (const Case& c : cases) {
        for (const QString& family : {ui::CodePageFontFamily(c.codePage), ui::CodePageMonoFamily(c.codePage)}) {
            const QFont font(family);
            ASSERT_EQ(QFontInfo(font).family(), family) << "not installed: " << family.toStdString();
            const QFontMetricsF metrics(font);
            const TLanguePack* pack = FindLanguePack(c.code);
            ASSERT_NE(pack, nullptr);
            int characters = 0;
            for (const auto& text : pack->texts) {
                const QString shown = QString::fromStdString(DecodeToUtf8Lossy(text.bytes, c.codePage));
                for (const char32_t u : shown.toUcs4()) {
                    if (u == '\r' || u == '\n')
                        continue;
                    ++characters;
                    EXPECT_TRUE(metrics.inFontUcs4(u))
                        << family.toStdString() << " lacks U+" << std::hex << static_cast<uint32_t>(u) << " of "
                        << LangueFieldInfo(text.field).name;
                }
            }
            EXPECT_GT(characters, 5000) << family.toStdString();
        }
        const QFontMetricsF mono(QFont(ui::CodePageMonoFamily(c.codePage)));
        EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QString::fromUtf8("警")), 2 * mono.horizontalAdvance("A"))
            << c.codePage;
    }
}

TEST_F(CodePageFontTest, TheApplicationFontFollowsTheStationsCodePage) {
    const QStringList own = QGuiApplication::font().families();
    ASSERT_FALSE(own.isEmpty());
    struct Case {
        int codePage;
        const char* added; // nullptr: the application's own families alone
    } cases[] = {{932, "Noto Sans CJK JP"},
                 {950, "Noto Sans CJK TC"},
                 {1252, nullptr},
                 {936, "Noto Sans CJK SC"},
                 {1251, nullptr}};
    for (const Case& c : cases) {
        ASSERT_TRUE(InitCodePage(c.codePage));
        ui::UseStationCodePageFont();
        QStringList want = own;
        if (c.added)
            want.append(c.added);
        EXPECT_EQ(QGuiApplication::font().families(), want) << c.codePage;
    }
}

} // namespace
} // namespace korv
