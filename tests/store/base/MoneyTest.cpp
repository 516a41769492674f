#include "store/base/Money.h"

#include <gtest/gtest.h>

#include <limits>

namespace korv {
namespace {

TEST(FormatAmountTest, HalfGoesAwayFromZeroOnTheExactValue) {
    struct Case {
        double amount;
        const char* printed;
    };
    const Case cases[] = {
        {0.125, "0.13"},         // exactly half: away from zero
        {-1.125, "-1.13"},       // the same below zero
        {15.00 * 0.075, "1.13"}, // 7.5 % of 15.00
        {1.005, "1.00"},         // the double is 1.00499999...
        {2.675, "2.67"},         // the double is 2.67499999...
        {17.50, "17.50"},        {0.0, "0.00"},
        {-0.001, "0.00"},                                     // never "-0.00"
        {-0.005, "-0.01"},                                    // -0.005000000000000000104...
        {0.1 + 0.2, "0.30"},     {1234567.895, "1234567.90"}, // the double is ...8950000000186...
        {99.995, "100.00"},                                   // 99.99500000000000454...: carries into the units
        {1e-300, "0.00"},        {12345678901234.5, "12345678901234.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAmount(c.amount), c.printed) << c.amount;
}

TEST(FormatAmountTest, OddValuesStayPrintable) {
    EXPECT_EQ(FormatAmount(std::numeric_limits<double>::quiet_NaN()), "0.00");
    EXPECT_EQ(RoundToCents(std::numeric_limits<double>::infinity()), 9'000'000'000'000'000'000LL);
    EXPECT_EQ(RoundToCents(-1.125), -113);
}

} // namespace
} // namespace korv
