// Invoice figures and texts: the worked example, the rounding of printed amounts, the blocks that
// close up, the journal line.
#include "reports/billing/Invoice.h"
#include "reports/billing/InvoiceAmounts.h"
#include "store/base/Money.h"

#include <gtest/gtest.h>

#include <map>

namespace korv::billing {
namespace {

// A map gives lookup by label name. Reading a name that is not there through [] yields an empty
// text, so an expectation of "" holds both for an empty label and for one the invoice does not
// have.
std::map<std::string, std::string> Texts(const TInvoice& inv) {
    return {inv.texts.begin(), inv.texts.end()};
}

// One row of the table: amounts go in as cents and percentages, and the results are compared as
// printed text, so a row tests the rounding and the formatting together.
struct TaxCase {
    int64_t subTotal; // cents
    double tax1, tax2;
    // When true, the second tax is taken on the subtotal plus the already rounded first tax. For
    // 1550 cents at 5 and 7.5 that is 7.5 % of 1628 = 122.1, so 1.22; when false it is 7.5 % of
    // 1550 = 116.25, so 1.16.
    bool onTax1;
    const char *t1, *t2, *total;
};

// Invoice figures against hand computations: each tax is the exact decimal percentage of the cents,
// half a cent away from zero, rounded before it enters the total.
TEST(InvoiceFigures, TaxesAgainstHandResults) {
    // The last row has a percentage that no double holds exactly. 9.975 % of 123456789012 is
    // 12314814703.947 cents, rounded to 12314814704; 5 % of the sum 135771603716 is 6788580185.8,
    // rounded to 6788580186.
    const TaxCase cases[] = {
        {1550, 5, 7.5, true, "0.78", "1.22", "17.50"},  // 0.775 rounds up; 7.5 % of 16.28 = 1.221
        {1550, 5, 7.5, false, "0.78", "1.16", "17.44"}, // 7.5 % of 15.50 = 1.1625
        {1550, 0, 0, true, "0.00", "0.00", "15.50"},
        {1550, 5, 0, false, "0.78", "0.00", "16.28"},
        {1500, 7.5, 0, false, "1.13", "0.00", "16.13"},        // 1.125, never the even 1.12
        {10, 5, 5, false, "0.01", "0.01", "0.12"},             // two taxes of 0.005 each
        {100, 7.5, 0, false, "0.08", "0.00", "1.08"},          // 0.075
        {230, 5, 0, false, "0.12", "0.00", "2.42"},            // 0.115
        {2500 + 490, 5, 7.5, true, "1.50", "2.36", "33.76"},   // 1.495; 7.5 % of 31.40 = 2.355
        {1666675, 6, 0, false, "1000.01", "0.00", "17666.76"}, // 1000.005
        {0, 5, 7.5, true, "0.00", "0.00", "0.00"},             // nothing billed
        {-1500, 7.5, 5, true, "-1.13", "-0.81", "-16.94"},     // a credit: -0.80625 after -16.13
        {-230, 5, 0, false, "-0.12", "0.00", "-2.42"},         // -0.115 goes down
        {123456789012, 9.975, 5, true, "123148147.04", "67885801.86", "1425601839.02"}, // large
    };
    // The rows carry no names, so each failure message streams the inputs to tell which row it
    // came from.
    for (const TaxCase& c : cases) {
        const TTaxFigures f = ComputeTaxes(c.subTotal, c.tax1, c.tax2, c.onTax1);
        EXPECT_EQ(f.subTotal, c.subTotal);
        EXPECT_EQ(FormatCents(f.tax1), c.t1) << c.subTotal << " " << c.tax1 << "/" << c.tax2 << "/" << c.onTax1;
        EXPECT_EQ(FormatCents(f.tax2), c.t2) << c.subTotal << " " << c.tax1 << "/" << c.tax2 << "/" << c.onTax1;
        EXPECT_EQ(FormatCents(f.total), c.total) << c.subTotal << " " << c.tax1 << "/" << c.tax2 << "/" << c.onTax1;
        // The total is the sum of the rounded parts, so the printed figures add up. 10 cents with
        // two taxes of half a cent give 10 + 1 + 1 = 12, where rounding only the final sum would
        // give 11.
        EXPECT_EQ(f.total, f.subTotal + f.tax1 + f.tax2);
    }
}

TEST(InvoiceFigures, RoundingTableOfPrintedAmounts) {
    // Halves go away from zero on the decimal value as written. The double for 2.675 lies slightly
    // below it, so plain printf rounding would give 2.67. A negative amount that rounds to
    // nothing, such as -0.004, prints without a minus sign.
    const std::pair<double, const char*> table[] = {
        {1.125, "1.13"},  {0.775, "0.78"},    {1.1625, "1.16"},
        {1.221, "1.22"},  {2.675, "2.68"}, // as typed, not the double just below it

        {0.005, "0.01"},  {0.004999, "0.00"}, {-1.125, "-1.13"},
        {-0.004, "0.00"}, {17.5, "17.50"},    {1234567.891, "1234567.89"},
        {0, "0.00"},      {206.0, "206.00"},  {1e9, "1000000000.00"},
    };
    for (const auto& [value, text] : table)
        EXPECT_EQ(FormatAmount(value), text) << value;
}

TEST(InvoiceFigures, PaddingAndIncrease) {
    // Amounts are filled on the left to 12 characters: "9.50" gets eight spaces and "123456789.00"
    // fits exactly. A longer text comes back whole, because cutting it would print a wrong amount.
    EXPECT_EQ(PadAmount("9.50"), "        9.50");
    EXPECT_EQ(PadAmount("123456789.00"), "123456789.00");
    EXPECT_EQ(PadAmount("1234567890.00"), "1234567890.00");
    TServiceLine s;
    s.Price = 200.00;
    // The same 3 is a percentage or an amount depending on IncreaseIsPercent: 200.00 x 1.03 =
    // 206.00 against 200.00 + 3 = 203.00.
    s.Increase = 3;
    s.IncreaseIsPercent = 1;
    EXPECT_EQ(FormatCents(IncreasedPrice(s)), "206.00");
    s.IncreaseIsPercent = 0;
    EXPECT_EQ(FormatCents(IncreasedPrice(s)), "203.00");
    // Raised: 20.50 x 1.025 = 21.0125, 1.15 x 1.07 = 1.2305, 0.10 x 1.05 = 0.105 (half a cent up).
    s.IncreaseIsPercent = 1;
    s.Price = 20.50;
    s.Increase = 2.5;
    EXPECT_EQ(FormatCents(IncreasedPrice(s)), "21.01");
    s.Price = 1.15;
    s.Increase = 7;
    EXPECT_EQ(FormatCents(IncreasedPrice(s)), "1.23");
    s.Price = 0.10;
    s.Increase = 5;
    EXPECT_EQ(FormatCents(IncreasedPrice(s)), "0.11"); // 0.105
}

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillLangueAng(texts);
        // These three captions are set after the table is filled, so the texts expected below do
        // not depend on the wording the table brings.
        texts.TxtMEME = "SAME";
        texts.TxtTAXE = "TAX 1";
        texts.TxtTAXE2 = "TAX 2";
        config.Tax1Percent = 5;
        config.Tax2Percent = 7.5;
        config.CompanyName = "Vigil Alarms";
        config.CompanyCity = "Portsmouth";
        // The record is cleared before any field is set; clearing it later would wipe the values
        // given here.
        ClearClient(account);
        account.AccountingNumber = "C77";
        account.BillingName = "Jane Roe";
        account.BillingAddress3 = "Unit 4";
        account.ClientName = "Roe Bakery";
        account.ClientAddress1 = "3 Mill Lane";
        account.ClientZip = "PO1 2AB";
        account.Services[0].ServiceText = "Monitoring";
        account.Services[0].Price = 10.00;
        account.Services[0].GlNumber = 4100;
        account.Services[2].ServiceText = "Keys";
        account.Services[2].Price = 5.50;
        account.Services[2].GlNumber = 4200;
        options.date = TDateRec{2026, 12, 15, 2};
        options.description = "Annual monitoring";
    }
    TLangueTable texts;
    TCompanyConfig config;
    TClientRecord account;
    TInvoiceOptions options;
};

TEST_F(ComposeTest, WorkedExampleEndToEnd) {
    // The number is handed in by the caller and composing only prints it, so the same account can
    // be composed repeatedly without touching a counter.
    const TInvoice inv = ComposeInvoice(account, config, texts, options, 42, "Portsmouth");
    auto t = Texts(inv);
    EXPECT_EQ(t["DInvoiceNumberLabel"], "42");
    EXPECT_EQ(t["DDateLabel"], "2026/12/15");
    EXPECT_EQ(t["DSubTotalLabel"], "       15.50");
    EXPECT_EQ(t["DTaxLabel1"], "        0.78");
    EXPECT_EQ(t["DTaxLabel2"], "        1.22");
    EXPECT_EQ(t["DTotalLabel"], "       17.50");
    // Lines 1 and 3 close up into the first two labels.
    EXPECT_EQ(t["DServicesLabel1"], "Monitoring");
    EXPECT_EQ(t["DServicesLabel2"], "Keys");
    EXPECT_EQ(t["DServicesLabel3"], "");
    EXPECT_EQ(t["DPriceLabel1"], "       10.00");
    EXPECT_EQ(t["DPriceLabel2"], "        5.50");
    // Blocks close up: the billing address's third line is its second label.
    EXPECT_EQ(t["DBillingAddressLabel1"], "Jane Roe");
    EXPECT_EQ(t["DBillingAddressLabel2"], "Unit 4");
    EXPECT_EQ(t["DProtectedAddressLabel1"], "Roe Bakery");
    EXPECT_EQ(t["DProtectedAddressLabel2"], "3 Mill Lane");
    EXPECT_EQ(t["DProtectedAddressLabel3"], "Portsmouth");
    EXPECT_EQ(t["DProtectedAddressLabel4"], "PO1 2AB");
    EXPECT_EQ(t["DCieAddressLabel1"], "Vigil Alarms");
    EXPECT_EQ(t["DCieAddressLabel2"], "Portsmouth");
    EXPECT_EQ(t["DCustomerNumberLabel"], "C77");
    EXPECT_EQ(t["DDescriptionLabel"], "Annual monitoring");
    EXPECT_EQ(t["DTermeLabel"], "");

    // The journal line as its 16 fields give it (0xFE between fields; line 2 empty).
    const std::string sep = "\xFE";
    // Date, number and accounting number come first, then a price and ledger account for each of
    // the five service lines, then both taxes and the total: 3 + 10 + 3 fields. Service lines keep
    // their place here, unlike the printed labels, so "Keys" fills fields 7 and 8 counted from 0.
    // Service prices are unpadded, while taxes and total keep their padding.
    EXPECT_EQ(inv.journalLine, "2026/12/15" + sep + "42" + sep + "C77" + sep + "10.00" + sep + "4100" + sep + sep +
                                   sep + "5.50" + sep + "4200" + sep + sep + sep + sep + sep + "        0.78" + sep +
                                   "        1.22" + sep + "       17.50");

    config.Tax2OnTax1 = 0;
    auto u = Texts(ComposeInvoice(account, config, texts, options, 43, ""));
    EXPECT_EQ(u["DTaxLabel2"], "        1.16");
    EXPECT_EQ(u["DTotalLabel"], "       17.44");
}

TEST_F(ComposeTest, LineWithoutLedgerAccountPrintsButLeavesItsJournalFieldsEmpty) {
    // A ledger number of -1 stands for no account. The price still counts in the subtotal, 10.00 +
    // 5.50.
    account.Services[2].GlNumber = -1;
    const TInvoice inv = ComposeInvoice(account, config, texts, options, 7, "");
    EXPECT_EQ(Texts(inv)["DPriceLabel2"], "        5.50");
    EXPECT_EQ(Texts(inv)["DSubTotalLabel"], "       15.50");
    std::vector<std::string> fields;
    std::string f;
    // The extra separator at the end makes the loop push the last field too: 15 separators in the
    // line plus this one give 16 fields.
    for (char c : inv.journalLine + '\xFE') {
        if (c == '\xFE') {
            fields.push_back(f);
            f.clear();
        } else {
            f += c;
        }
    }
    ASSERT_EQ(fields.size(), 16u);
    EXPECT_EQ(fields[7], "");
    EXPECT_EQ(fields[8], "");
}

TEST_F(ComposeTest, SameAddressesAndCompanyOffAndTaxNumbers) {
    account.ClientAddress1 = "";
    account.BillingAddress1 = ""; // two empty texts are equal
    // Switching off the name empties all six company labels, including the city.
    config.PrintCompanyName = 0;
    config.Tax1Number = "R-1";
    config.Tax2Number = "Q-2";
    auto t = Texts(ComposeInvoice(account, config, texts, options, 1, "Portsmouth"));
    EXPECT_EQ(t["DProtectedAddressLabel1"], "");
    EXPECT_EQ(t["DProtectedAddressLabel2"], "SAME");
    EXPECT_EQ(t["DProtectedAddressLabel3"], "");
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(t["DCieAddressLabel" + std::to_string(k)], "") << k;
    EXPECT_EQ(t["DTaxNumberLabel"], "TAX 1 # R-1  TAX 2 # Q-2");
    // Without a first number its caption and the two joining spaces go as well, so the text starts
    // at the second tax.
    config.Tax1Number = "";
    EXPECT_EQ(Texts(ComposeInvoice(account, config, texts, options, 1, ""))["DTaxNumberLabel"], "TAX 2 # Q-2");
}

TEST_F(ComposeTest, IncreaseRaisesTheCopysPricesOnlyWhenAsked) {
    account.Services[0].Price = 200.00;
    account.Services[0].Increase = 3;
    account.Services[0].IncreaseIsPercent = 1;
    // Composing may write to the record it is given, so the test works on a copy and keeps the
    // original prices for the last case.
    TClientRecord copy = account;
    EXPECT_EQ(Texts(ComposeInvoice(copy, config, texts, options, 1, ""))["DPriceLabel1"], "      200.00");
    EXPECT_EQ(copy.Services[0].Price, 200.00);
    options.applyIncrease = true;
    EXPECT_EQ(Texts(ComposeInvoice(copy, config, texts, options, 1, ""))["DPriceLabel1"], "      206.00");
    EXPECT_EQ(copy.Services[0].Price, 206.00);
    // The copy now holds the raised 206.00; without this reset the fixed increase would give
    // 209.00 instead of 203.00.
    copy = account;
    copy.Services[0].IncreaseIsPercent = 0;
    EXPECT_EQ(Texts(ComposeInvoice(copy, config, texts, options, 1, ""))["DPriceLabel1"], "      203.00");
}

} // namespace
} // namespace korv::billing
