// Invoices printed to PDF and read back with pdftotext: the amounts and the number in the text, the
// labels at their 96-dpi positions (points = pixels x 0.75).
#include "reports/billing/BillingRun.h"
#include "reports/forms/InvoiceRenderer.h"
#include "tests/reports/billing/BillingFixture.h"
#include "tests/reports/forms/PdfWords.h"
#include "tests/util/GuiApplication.h"

#include <QPdfWriter>

#include <gtest/gtest.h>

#include <string>

namespace korv::test {
namespace {

class InvoicePdfTest : public BillingFixture {
protected:
    void SetUp() override {
        EnsureGuiApplication("invoice_pdf");
        BillingFixture::SetUp();
        pdf_ = root_ + "/invoices.pdf";
    }
    std::string pdf_;
};

TEST_F(InvoicePdfTest, AmountsNumberAndPositions) {
    Store(MakeAccount("100"));
    Store(MakeAccount("101"));
    billing::TBillingSelection sel;
    ASSERT_TRUE(billing::ResolveAccountRange("", "", &sel.first, &sel.last).ok());
    {
        QPdfWriter writer(QString::fromStdString(pdf_));
        forms::PrepareInvoiceDevice(writer);
        forms::TDeviceInvoicePrinter printer(writer);
        billing::TBillingSums sums;
        ASSERT_TRUE(billing::RunInvoices(sel, context_, options_, printer, &sums).ok());
        EXPECT_EQ(printer.pages(), 2);
        ASSERT_TRUE(printer.Finish());
    }
    const std::string text = Pdftotext({"-layout", pdf_, "-"});
    for (const char* expected : {"1001", "1002", "15.50", "0.78", "1.22", "17.50", "Monitoring", "10.00", "5.50",
                                 "Vigil Alarms", "C100", "C101", "TAX 1 # R-100", "2026/12/15", "Invoice"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << "two pages";

    const std::string bbox = Pdftotext({"-bbox", pdf_, "-"});
    // The customer number is placed at column 60, row 8: x = 9 * 60 + 22 = 562, y = 17 * 8 - 8 = 128.
    const WordBox customer = FindWord(bbox, "C100");
    EXPECT_NEAR(customer.xMin, 562 * 0.75, 1.5) << bbox.substr(0, 2000);
    EXPECT_NEAR(customer.yMin, 128 * 0.75, 3.5);
    // The total is right-aligned in 90 pixels from column 62, row 32: it ends at 580 + 90 = 670.
    const WordBox total = FindWord(bbox, "17.50");
    EXPECT_NEAR(total.xMax, 670 * 0.75, 1.5);
    EXPECT_NEAR(total.yMin, (17 * 32 - 8) * 0.75, 3.5);
    // Second page: the second account's own number.
    EXPECT_NEAR(FindWord(bbox, "C101", 1).xMin, 562 * 0.75, 1.5);
}

} // namespace
} // namespace korv::test
