// The page plan of the printed armed and disarmed lists: paper in whole millimetres, lines per page
// between the margins, pages, the rows of each page and where the columns start.
#include "console/GridPrintPlan.h"

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(GridPrintPlan, PaperIsTakenInWholeMillimetres) {
    struct Case {
        int pixels, dpi, tenths;
    };
    const Case cases[] = {
        {5100, 600, 2150}, // Letter width: 215.9 mm
        {6600, 600, 2790}, // Letter height: 279.4 mm
        {1200, 1200, 250}, // 25.4 mm
        {0, 600, 0},       {6600, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WholeMillimetreTenths(c.pixels, c.dpi), c.tenths) << c.pixels << " at " << c.dpi;
}

TEST(GridPrintPlan, TwentyFiveRowsOnLetterMakeOnePage) {
    const TGridPrintPlan plan = PlanGridPrint(2150, 2790, 25, {79, 90, 290}, "Page ");
    // (2790 - 110 - 150) div 36: the last line stays above the counter.
    EXPECT_EQ(plan.linesPerPage, 70);
    EXPECT_EQ(plan.pageCount, 1);
    ASSERT_EQ(plan.pages.size(), 1u);
    EXPECT_EQ(plan.pages[0].counter, "Page : 1 / 1");
    ASSERT_EQ(plan.pages[0].lines.size(), 25u);
    EXPECT_EQ(plan.pages[0].lines[0].row, 0); // the heading first
    EXPECT_EQ(plan.pages[0].lines[0].top, 110);
    EXPECT_EQ(plan.pages[0].lines[24].row, 24);
    EXPECT_EQ(plan.pages[0].lines[24].top, 110 + 24 * 36);
    EXPECT_EQ(plan.columnLeft, (std::vector<int>{0, 237, 507}));
}

TEST(GridPrintPlan, RowsFlowOverPagesAndEveryRowIsPrintedOnce) {
    struct Case {
        int height, rows, linesPerPage, pages;
    };
    const Case cases[] = {
        {2790, 1, 70, 1},                                      // heading only
        {2790, 0, 70, 1},                                      // no rows at all: still a page
        {2790, 70, 70, 1},                                     // exactly full
        {2790, 71, 70, 2}, {2790, 200, 70, 3}, {296, 3, 1, 3}, // room for one line
        {295, 3, 1, 3},                                        // no room for a line: still one a page
        {100, 2, 1, 2},                                        // shorter than the margins
        {0, 2, 1, 2},                                          // no height at all
        {-50, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const TGridPrintPlan plan = PlanGridPrint(2150, c.height, c.rows, {100}, "Page ");
        EXPECT_EQ(plan.linesPerPage, c.linesPerPage) << c.height;
        EXPECT_EQ(plan.pageCount, c.pages) << c.height << " " << c.rows;
        ASSERT_EQ(static_cast<int>(plan.pages.size()), c.pages);
        int next = 0;
        for (const TGridPrintPage& page : plan.pages) {
            EXPECT_EQ(page.counter, "Page : " + std::to_string(page.number) + " / " + std::to_string(c.pages));
            for (const TGridPrintLine& line : page.lines)
                EXPECT_EQ(line.row, next++);
        }
        EXPECT_EQ(next, std::max(c.rows, 0)) << c.height << " " << c.rows;
    }
}

} // namespace
} // namespace korv
