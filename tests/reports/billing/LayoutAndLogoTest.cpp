// The layout grid and its files, the page's labels, and the logo resize rules.
#include "platform/Paths.h"
#include "reports/billing/InvoiceLayout.h"
#include "reports/billing/LogoResize.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

namespace korv::billing {
namespace {

TEST(InvoiceLayout, CellsAndPlacing) {
    // Columns and rows count from 1 and the cells run down each column: (column - 1) x 60 + row -
    // 1. So (80, 60) is 79 x 60 + 59 = 4799, the last cell.
    EXPECT_EQ(LayoutCell(1, 1), 0);
    EXPECT_EQ(LayoutCell(2, 1), 60);
    EXPECT_EQ(LayoutCell(80, 60), 4799);
    TInvoiceLayout g{};
    g[LayoutCell(3, 5)] = 20;  // prices: five labels 17 pixels apart
    g[LayoutCell(1, 1)] = 12;  // invoice number ...
    g[LayoutCell(10, 2)] = 12; // ... twice: the later cell column by column decides
    g[LayoutCell(4, 4)] = 30;  // not an element
    TInvoicePage page;
    PlaceLayout(g, "", page);
    const TPageLabel* p1 = page.Find("DPriceLabel1");
    const TPageLabel* p5 = page.Find("DPriceLabel5");
    ASSERT_TRUE(p1 && p5);
    EXPECT_TRUE(p1->on && p5->on);
    // A column is 9 pixels wide and a row 17 high, with fixed offsets: column 3, row 5 gives x =
    // 49 and y = 77, and the fifth price label is at 77 + 68 = 145.
    EXPECT_EQ(p1->x, 9 * 3 + 22);
    EXPECT_EQ(p1->y, 17 * 5 - 8);
    EXPECT_EQ(p5->y, 17 * 5 - 8 + 4 * 17);
    EXPECT_EQ(p1->align, LabelAlign::RightFixed);
    EXPECT_EQ(page.Find("DInvoiceNumberLabel")->x, 9 * 10 + 22);
    EXPECT_FALSE(page.Find("DTotalLabel")->on);
    EXPECT_FALSE(page.logo().on);
    // The page has all its labels whether the layout places them or not; an unplaced one such as
    // DTotalLabel can be found but is off.
    EXPECT_EQ(page.labels().size(), 57u);
    EXPECT_EQ(page.Caption("SSeparator3"), std::string(98, '_'));
    page.SwitchOff();
    EXPECT_FALSE(page.Find("DPriceLabel1")->on);
}

TEST(InvoiceLayout, CaptionsFollowTheTexts) {
    TLangueTable t;
    FillLangueAng(t);
    TInvoicePage page;
    LoadReportLabels(page, t);
    EXPECT_EQ(page.Caption("SInvoiceLabel"), "Invoice");
    EXPECT_EQ(page.Caption("STaxLabel2"), "Tax2");
    // Data labels carry a bracketed placeholder until an invoice supplies their text.
    EXPECT_EQ(page.Caption("DPriceLabel4"), "[Price Column]");
    EXPECT_EQ(page.Caption("DMessageLabel2"), "[Message]");
}

class LayoutFiles : public test::TempDataRoot {};

TEST_F(LayoutFiles, DefaultLayoutIsWrittenOnceAndShortFilesAreRefused) {
    TInvoiceLayout g{};
    std::string path;
    ASSERT_TRUE(OpenDefaultInvoiceLayout(&g, &path).ok());
    EXPECT_EQ(g, DefaultInvoiceLayout());
    // One byte for each of the 80 x 60 cells.
    EXPECT_EQ(test::ReadFileBytes(path).size(), 4800u);
    TInvoiceLayout mine{};
    mine[LayoutCell(5, 5)] = 1;
    ASSERT_TRUE(WriteInvoiceLayout(path, mine).ok());
    ASSERT_TRUE(OpenDefaultInvoiceLayout(&g, &path).ok());
    EXPECT_EQ(g, mine); // an existing layout is never replaced
    // One byte short of a full grid. It has to be refused, since the missing cell would have no
    // value.
    WriteDataFile("SHORT.INV", std::string(4799, '\0'));
    EXPECT_FALSE(ReadInvoiceLayout(platform::DataPath("SHORT.INV"), &g).ok());
    EXPECT_FALSE(ReadInvoiceLayout(platform::DataPath("MISSING.INV"), &g).ok());
}

TEST_F(LayoutFiles, CompanionRoundTripAndPlainText) {
    const std::string layout = platform::DataPath("CIE.INV");
    // Braces and the backslash are control characters in RTF, and \xE9 is outside ASCII, so this
    // path only comes back intact if writing and reading agree on the escaping.
    const std::string logo = root_ + "/logos/{odd} caf\xE9\\name.jpg";
    ASSERT_TRUE(WriteLogoCompanion(layout, logo).ok());
    EXPECT_EQ(test::ReadFileBytes(layout + ".INP").substr(0, 5), "{\\rtf");
    std::string read;
    ASSERT_TRUE(ReadLogoCompanion(layout, &read).ok());
    EXPECT_EQ(read, logo);
    EXPECT_EQ(CompanionText("/srv/logo.jpg\r\n"), "/srv/logo.jpg");
    // The font table's "Arial" must not end up in the path, and the closing \par must not leave a
    // line end on it.
    EXPECT_EQ(CompanionText("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 /a/b.bmp\\par\r\n}"), "/a/b.bmp");
    EXPECT_EQ(CompanionText(""), "");
}

TEST(LogoResize, TargetNames) {
    // The last four characters count as the extension and are put back after "(strech)". Only a
    // .jpg or .bmp ending is first removed from the name, which is why "x.png" keeps its own and
    // gets a second one.
    const std::pair<const char*, const char*> cases[] = {
        {"/logos/CIE.jpg", "/logos/CIE(strech).jpg"},
        {"/logos/CIE.JPG", "/logos/CIE(strech).JPG"},
        {"/a.bmp/pics/CIE.bmp", "/a/pics/CIE(strech).bmp"}, // ".bmp" inside a folder name goes too
        {"", "(strech)"},                                   // shorter than four characters: no read outside
        {"ab", "ab(strech)ab"},
        {"x.png", "x.png(strech).png"},
    };
    for (const auto& [source, target] : cases)
        EXPECT_EQ(StretchTargetName(source), target) << source;
    EXPECT_EQ(LogoKindOf("a.Jpg"), LogoKind::Jpeg);
    EXPECT_EQ(LogoKindOf("a.BMP"), LogoKind::Bitmap);
    EXPECT_EQ(LogoKindOf("a.png"), LogoKind::Other);
    EXPECT_EQ(LogoKindOf("bmp"), LogoKind::Other);
}

TEST(LogoResize, LinkedFieldsKeepTheProportions) {
    TLogoSizeFields f;
    f.SetSource(400, 200);
    EXPECT_EQ(f.width(), 400);
    EXPECT_EQ(f.height(), 200);
    EXPECT_EQ(f.percent(), 100);

    f.SetPercent(50);
    EXPECT_EQ(f.width(), 200);
    EXPECT_EQ(f.height(), 100);

    TLogoSizeFields g;
    g.SetSource(400, 200);
    // The new height sets the scale, 150 / 200 = 75 %, and the width follows as 75 % of 400.
    g.SetHeight(150);
    EXPECT_EQ(g.width(), 300);
    EXPECT_EQ(g.percent(), 75);

    TLogoSizeFields h;
    h.SetSource(400, 200);
    h.SetWidth(300);
    EXPECT_EQ(h.height(), 150);
    EXPECT_EQ(h.percent(), 75);
    // The second width is measured against the source's 400 and not the 300 shown before, so
    // repeated edits do not pile up rounding: 200 / 400 = 50 %.
    h.SetWidth(200);
    EXPECT_EQ(h.height(), 100);
    EXPECT_EQ(h.percent(), 50);
    EXPECT_TRUE(h.targetStale());

    // A percentage whose width rounds to the one shown changes nothing else.
    TLogoSizeFields k;
    // The percentage must stay at 104 and not be worked back from the width shown, which would
    // turn it into 100.
    k.SetSource(10, 10);
    k.SetPercent(104); // 10.4 -> 10
    EXPECT_EQ(k.width(), 10);
    EXPECT_EQ(k.height(), 10);
    EXPECT_EQ(k.percent(), 104);

    TLogoSizeFields none; // no source measured: the rules do nothing
    none.SetWidth(300);
    // 600 is the height the object starts with. With no source size there is no proportion to
    // apply, so setting the width leaves it alone.
    EXPECT_EQ(none.height(), 600);
    EXPECT_EQ(SizeText(0, 0), "(? , ?)");
    EXPECT_EQ(SizeText(300, 150), "(300 , 150)");
}

} // namespace
} // namespace korv::billing
