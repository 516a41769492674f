// The designer without widgets: dragging over the scrolled grid, the layout files it opens and
// saves, and the sheet exported as text and HTML.
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "reports/billing/InvoiceDesign.h"
#include "reports/billing/InvoiceExport.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace korv::billing {
namespace {

TEST(LayoutDrag, SnappingRoundsAtHalfACell) {
    const std::tuple<int, int, int> cases[] = {
        // value, step, snapped
        {0, 9, 0},  {4, 9, 0},   {5, 9, 9},    {13, 9, 9},   {14, 9, 18},  {-4, 9, 0},  {-5, 9, -9},
        {8, 17, 0}, {9, 17, 17}, {51, 17, 51}, {59, 17, 51}, {60, 17, 68}, {-8, 17, 0}, {-9, 17, -17},
    };
    for (const auto& [value, step, snapped] : cases)
        EXPECT_EQ(SnapToStep(value, step), snapped) << value << " by " << step;
    EXPECT_EQ(SnapScroll(54, 1000), 51); // the scroll bar's 3 steps of 18 pixels are 3 rows and a bit
    EXPECT_EQ(SnapScroll(60, 1000), 68);
    EXPECT_EQ(SnapScroll(60, 62), 51); // the bar ends before the next row: the row above
}

TEST(LayoutDrag, CellUnderTheLabelCountsTheScroll) {
    struct Case {
        TPoint label;
        int scroll;
        TCell cell;
    };
    const Case cases[] = {
        {{ColumnX(1), RowY(1)}, 0, {1, 1}},
        {{ColumnX(80), RowY(60)}, 0, {80, 60}},
        {{ColumnX(12), 9}, 51, {12, 4}},          // the top visible row scrolled by three rows
        {{ColumnX(12), 9 + 17 * 5}, 51, {12, 9}}, // five rows lower
        {{ColumnX(90), RowY(3)}, 0, {80, 3}},     // past the right edge: the last column
        {{ColumnX(5), RowY(70)}, 0, {5, 60}},     // below the last row
        {{ColumnX(5), RowY(59)}, 17 * 10, {5, 60}},
        {{-40, -30}, 0, {1, 1}}, // left of and above the page
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellUnderLabel(c.label, c.scroll), c.cell)
            << c.label.x << "," << c.label.y << " scrolled " << c.scroll;
    EXPECT_EQ(CellText({ColumnX(90), RowY(3)}, 0), "90,3"); // the coordinate label shows where the mouse is
}

TEST(LayoutDrag, PressAndReleaseWithoutMovementKeepsTheCell) {
    for (const TCell cell : {TCell{1, 1}, TCell{7, 20}, TCell{80, 60}}) {
        const TPoint label{ColumnX(cell.column), RowY(cell.row)};
        for (const TPoint inside : {TPoint{0, 0}, TPoint{5, 3}, TPoint{40, 16}}) {
            const TPoint cursor{label.x + inside.x, label.y + inside.y};
            const TPoint grab = GrabOffset(cursor, label);
            EXPECT_EQ(DraggedLabelTopLeft(cursor, grab), label);
            // Moved by a cell and a bit: one cell on.
            const TPoint moved = DraggedLabelTopLeft({cursor.x + 11, cursor.y + 19}, grab);
            EXPECT_EQ(moved, (TPoint{label.x + 9, label.y + 17}));
        }
    }
}

TEST(LayoutDesign, DropsKeepEachElementInOneCell) {
    TLayoutDesign d;
    d.Drop(12, {3, 4});
    d.Drop(12, {10, 2}); // moved: the first cell is emptied
    EXPECT_EQ(d.grid()[LayoutCell(3, 4)], 0);
    EXPECT_EQ(d.grid()[LayoutCell(10, 2)], 12);
    d.Drop(24, {10, 2}); // on another element's cell: that one leaves the layout
    TCell cell;
    EXPECT_FALSE(d.CellOf(12, &cell));
    ASSERT_TRUE(d.CellOf(24, &cell));
    EXPECT_EQ(cell, (TCell{10, 2}));
    d.Drop(36, {200, -5}); // outside: clipped, never beyond the 4800 bytes
    EXPECT_EQ(d.grid()[LayoutCell(80, 1)], 36);
    d.Drop(27, {1, 1}); // not an element
    d.Drop(0, {1, 2});
    EXPECT_EQ(d.grid()[LayoutCell(1, 1)], 0);
    d.Remove(24);
    EXPECT_FALSE(d.CellOf(24, &cell));
    EXPECT_EQ(std::count(d.grid().begin(), d.grid().end(), 0), kLayoutSize - 1);
}

TEST(LayoutDesign, ExtensionRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"/l/CIE", "/l/CIE.INV"},   {"/l/CIE.INV", "/l/CIE.INV"}, {"/l/CIE.txt", "/l/CIE.txt"},
        {"/l/CIE.", "/l/CIE..INV"}, {"/l/ab.c.d", "/l/ab.c.d"},   {"/l/CIE.inv2", "/l/CIE.inv2.INV"},
        {"ab", "ab.INV"},
    };
    for (const auto& [name, saved] : cases)
        EXPECT_EQ(WithLayoutExtension(name), saved) << name;
}

class LayoutDesignFiles : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        platform::SetStationFolder(root_ + "/station");
    }
    void TearDown() override {
        platform::SetStationFolder(std::nullopt);
        TempDataRoot::TearDown();
    }
};

TEST_F(LayoutDesignFiles, OpenAndSaveRoundTripEveryByte) {
    // Every byte value somewhere, ids that are no element among them, and the logo.
    std::string bytes(kLayoutSize, '\0');
    for (int i = 0; i < kLayoutSize; ++i)
        bytes[i] = static_cast<char>((i * 37) % 7 == 0 ? i % 256 : 0);
    bytes[LayoutCell(4, 6)] = static_cast<char>(kLogoElement);
    WriteDataFile("ODD.INV", bytes);
    const std::string odd = platform::DataPath("ODD.INV");
    ASSERT_TRUE(WriteLogoCompanion(odd, root_ + "/logo.jpg").ok());

    TLayoutDesign d;
    ASSERT_TRUE(d.Open(odd).ok());
    EXPECT_EQ(d.fileName(), odd);
    EXPECT_EQ(d.logoPath(), root_ + "/logo.jpg");
    const std::string copy = root_ + "/copy";
    ASSERT_TRUE(d.Save(copy).ok());
    EXPECT_EQ(d.fileName(), copy + ".INV");
    EXPECT_EQ(test::ReadFileBytes(copy + ".INV"), bytes);
    std::string logo;
    ASSERT_TRUE(ReadLogoCompanion(copy + ".INV", &logo).ok());
    EXPECT_EQ(logo, root_ + "/logo.jpg");

    // The bytes that are no element place nothing: the page is the one of the elements alone.
    TInvoiceLayout elementsOnly = d.grid();
    for (uint8_t& cell : elementsOnly)
        if (!FindLayoutElement(cell))
            cell = 0;
    TInvoicePage page, expected;
    PlaceLayout(d.grid(), d.logoPath(), page);
    PlaceLayout(elementsOnly, d.logoPath(), expected);
    ASSERT_EQ(page.labels().size(), expected.labels().size());
    for (size_t i = 0; i < page.labels().size(); ++i) {
        const TPageLabel &a = page.labels()[i], &b = expected.labels()[i];
        EXPECT_TRUE(a.on == b.on && a.x == b.x && a.y == b.y) << a.name;
    }
    EXPECT_TRUE(page.logo().on);
    EXPECT_EQ(page.logo().path, root_ + "/logo.jpg");
}

TEST_F(LayoutDesignFiles, RefusedFilesChangeNothing) {
    TLayoutDesign d;
    d.Drop(1, {2, 3});
    const std::string mine = root_ + "/mine.INV";
    ASSERT_TRUE(d.Save(mine).ok());
    WriteDataFile("SHORT.INV", std::string(4799, '\x01'));
    EXPECT_FALSE(d.Open(platform::DataPath("SHORT.INV")).ok());
    EXPECT_FALSE(d.Open(root_ + "/missing.INV").ok());
    EXPECT_EQ(d.fileName(), mine);
    EXPECT_EQ(d.grid()[LayoutCell(2, 3)], 1);

    // A save that cannot replace the file leaves the design naming the old one.
    ASSERT_TRUE(platform::MakeFolders(root_ + "/taken.INV") == 0);
    EXPECT_FALSE(d.Save(root_ + "/taken.INV").ok());
    EXPECT_EQ(d.fileName(), mine);
    EXPECT_EQ(test::ReadFileBytes(mine).size(), 4800u);
}

// A layout another station holds for update is waited for, never renamed over meanwhile: the save
// completes once it is free; a wait given up writes neither the layout nor its companion.
TEST_F(LayoutDesignFiles, ASaveWaitsForALayoutAnotherStationHolds) {
    class Waits final : public platform::WaitReporter {
    public:
        explicit Waits(bool keep) : keep_(keep) {}
        bool KeepWaiting(const platform::WaitInfo&) override {
            if (!told_.exchange(true))
                reported.set_value();
            return keep_;
        }
        int64_t FirstReportMillis(platform::WaitInfo::Reason) const override { return 0; }
        void ShowReindexPanel(int, int) override {}
        void StepReindexPanel(int) override {}
        void CloseReindexPanel() override {}
        std::promise<void> reported;

    private:
        const bool keep_;
        std::atomic<bool> told_{false};
    };
    const std::string path = root_ + "/held.INV";
    TLayoutDesign before;
    before.Drop(1, {2, 3});
    ASSERT_TRUE(before.Save(path).ok());
    const std::string layoutBefore = test::ReadFileBytes(path);
    const std::string companionBefore = test::ReadFileBytes(path + ".INP");
    TLayoutDesign d;
    d.Drop(10, {5, 5});
    d.SetLogoPath(root_ + "/logo.jpg");
    for (const bool keepWaiting : {false, true}) {
        SCOPED_TRACE(keepWaiting ? "waited for" : "given up");
        platform::FileHandle other;
        ASSERT_EQ(platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, false, &other),
                  0);
        Waits waits(keepWaiting);
        std::future<void> reported = waits.reported.get_future();
        Status saved;
        std::thread saver([&] {
            const platform::ScopedWaitReporter reports(waits);
            saved = d.Save(path);
        });
        const bool waited = reported.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        EXPECT_EQ(test::ReadFileBytes(path), layoutBefore);
        EXPECT_EQ(test::ReadFileBytes(path + ".INP"), companionBefore);
        other.Close();
        saver.join();
        ASSERT_TRUE(waited) << "the save does not wait";
        if (keepWaiting) {
            ASSERT_TRUE(saved.ok()) << saved.message();
            EXPECT_EQ(test::ReadFileBytes(path)[LayoutCell(5, 5)], 10);
            std::string logo;
            ASSERT_TRUE(ReadLogoCompanion(path, &logo).ok());
            EXPECT_EQ(logo, root_ + "/logo.jpg");
        } else {
            EXPECT_TRUE(saved.IsBusy()) << saved.message();
            EXPECT_EQ(test::ReadFileBytes(path), layoutBefore);
            EXPECT_EQ(test::ReadFileBytes(path + ".INP"), companionBefore);
        }
    }
}

TEST_F(LayoutDesignFiles, PreviewCopyGoesToTheStationFolder) {
    TLayoutDesign d;
    d.Drop(10, {5, 5});
    ASSERT_TRUE(d.SaveAsPreview().ok());
    EXPECT_EQ(d.fileName(), root_ + "/station/dummy.dum");
    EXPECT_EQ(test::ReadFileBytes(root_ + "/station/dummy.dum")[LayoutCell(5, 5)], 10);
    EXPECT_EQ(test::ReadFileBytes(root_ + "/station/dummy.dum.INP").substr(0, 5), "{\\rtf");
}

TEST(InvoiceExport, TextAndHtmlPlaceTheLabels) {
    TInvoicePage page;
    page.SetCaption("SInvoiceLabel", "Invoice");
    page.SetCaption("DTotalLabel", "17.50");
    page.SetCaption("DDescriptionLabel", "Caf\xE9 <alarm> & more");
    TInvoiceLayout g{};
    g[LayoutCell(2, 1)] = 1;   // x 40, y 9: column 4, line 0
    g[LayoutCell(10, 3)] = 24; // x 112, y 43: column 12 (+5 to the right in 10 columns), line 2
    g[LayoutCell(1, 2)] = 25;  // x 31, y 26: column 3, line 1
    PlaceLayout(g, "", page);
    EXPECT_EQ(InvoicePageText(page), "    Invoice\r\n"
                                     "   Caf\xE9 <alarm> & more\r\n"
                                     "                 17.50\r\n");
    const std::string html = InvoicePageHtml(page, 1252);
    EXPECT_NE(html.find("<meta charset=\"windows-1252\">"), std::string::npos);
    EXPECT_NE(html.find("style=\"left: 40px; top: 9px;\">Invoice</div>"), std::string::npos) << html;
    EXPECT_NE(html.find("<div class=\"l amount\" style=\"left: 112px; top: 43px;\">17.50</div>"), std::string::npos);
    EXPECT_NE(html.find(">Caf\xE9 &lt;alarm&gt; &amp; more</div>"), std::string::npos);
    EXPECT_EQ(html.find("SClientLabel"), std::string::npos);
    EXPECT_NE(InvoicePageHtml(page, 936).find("charset=\"gbk\""), std::string::npos);
}

} // namespace
} // namespace korv::billing
