#include "console/GridPrintPlan.h"

#include <algorithm>

namespace korv {

int WholeMillimetreTenths(int devicePixels, int dotsPerInch) {
    if (dotsPerInch <= 0 || devicePixels <= 0)
        return 0;
    // Integer arithmetic: 25.4 mm an inch, truncated to whole millimetres.
    const long long mm = static_cast<long long>(devicePixels) * 254 / (static_cast<long long>(dotsPerInch) * 10);
    return static_cast<int>(mm * 10);
}

TGridPrintPlan PlanGridPrint(int pageWidth, int pageHeight, int rowCount, const std::vector<int>& columnWidths,
                             std::string_view pageWord) {
    TGridPrintPlan plan;
    plan.pageWidth = std::max(pageWidth, 0);
    plan.pageHeight = std::max(pageHeight, 0);
    rowCount = std::max(rowCount, 0);
    // The lines end above the page counter: counted between the margins alone, the last line of a
    // full page would be printed under the counter. A paper too short for one line would give no
    // line at all, and the page count a division by zero: one line a page keeps every row on paper.
    plan.linesPerPage =
        std::max(1, (plan.pageHeight - kGridPrintFirstLine - kGridPrintFooterAboveBottom) / kGridPrintLineHeight);
    plan.pageCount = std::max(1, (rowCount + plan.linesPerPage - 1) / plan.linesPerPage);
    int left = 0;
    for (int w : columnWidths) {
        plan.columnLeft.push_back(left);
        left += std::max(w, 0) * kGridPrintColumnScale;
    }
    for (int i = 1; i <= plan.pageCount; ++i) {
        TGridPrintPage page;
        page.number = i;
        page.counter = std::string(pageWord) + ": " + std::to_string(i) + " / " + std::to_string(plan.pageCount);
        for (int k = 1; k <= plan.linesPerPage; ++k) {
            const int row = (i - 1) * plan.linesPerPage + k - 1;
            if (row >= rowCount)
                break;
            page.lines.push_back({row, kGridPrintFirstLine + (k - 1) * kGridPrintLineHeight});
        }
        plan.pages.push_back(std::move(page));
    }
    return plan;
}

} // namespace korv
