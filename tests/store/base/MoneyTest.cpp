#include "store/base/Money.h"

#include <gtest/gtest.h>

#include <limits>

namespace korv {
namespace {

// A stored amount counts as the decimal that was typed (the shortest that reads back as the double),
// never as the binary value just below or above it.
TEST(FormatAmountTest, HalfGoesAwayFromZeroOnTheDecimalValue) {
    struct Case {
        double amount;
        const char* printed;
    };
    const Case cases[] = {
        {0.125, "0.13"},         // exactly half: away from zero
        {-1.125, "-1.13"},       // the same below zero
        {15.00 * 0.075, "1.13"}, // 7.5 % of 15.00
        {1.005, "1.01"},         // the double is 1.00499999..., typed as 1.005
        {2.675, "2.68"},         // the double is 2.67499999..., typed as 2.675
        {17.50, "17.50"},
        {0.0, "0.00"},
        {-0.001, "0.00"},  // never "-0.00"
        {-0.005, "-0.01"}, // half, below zero
        {0.004999, "0.00"},
        {0.1 + 0.2, "0.30"},
        {1234567.895, "1234567.90"},
        {99.995, "100.00"}, // carries into the units
        {1.115, "1.12"},    // 1.11499999... in binary
        {1e-300, "0.00"},
        {12345678901234.5, "12345678901234.50"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAmount(c.amount), c.printed) << c.amount;
}

TEST(FormatAmountTest, OddValuesStayPrintable) {
    EXPECT_EQ(FormatAmount(std::numeric_limits<double>::quiet_NaN()), "0.00");
    EXPECT_EQ(RoundToCents(std::numeric_limits<double>::infinity()), 9'000'000'000'000'000'000LL);
    EXPECT_EQ(RoundToCents(-1.125), -113);
}

TEST(FormatAmountTest, CentsTexts) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0.00"},
        {5, "0.05"},
        {-5, "-0.05"},
        {100001, "1000.01"},
        {-9'000'000'000'000'000'000LL, "-90000000000000000.00"},
    };
    for (const auto& [cents, text] : cases) {
        EXPECT_EQ(FormatCents(cents), text) << cents;
        EXPECT_EQ(RoundToCents(CentsToAmount(cents)), cents) << cents;
    }
}

// Percentages of whole cents against hand results: half a cent goes away from zero, whatever the
// binary form of the rate.
TEST(PercentOfCentsTest, HandResults) {
    struct Case {
        int64_t cents;
        double percent;
        int64_t part;   // percent % of cents
        int64_t raised; // cents x (1 + percent / 100)
    };
    const Case cases[] = {
        {100, 7.5, 8, 108},                                        // 7.5 of 1.00 = 0.075
        {230, 5, 12, 242},                                         // 0.115
        {1666675, 6, 100001, 1766676},                             // 1000.005 of 16,666.75
        {1500, 7.5, 113, 1613},                                    // 1.125
        {-1500, 7.5, -113, -1613},                                 // below zero the half goes down
        {0, 7.5, 0, 0},                                            // nothing of nothing
        {12345, 0, 0, 12345},                                      // no rate
        {1000, -10, -100, 900},                                    // a rebate
        {1, 50, 1, 2},                                             // 0.005
        {3, 9.975, 0, 3},                                          // 0.0029925
        {1234567890123456, 7.5, 92592591759259, 1327160481882715}, // 92,592,591,759,259.2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentOfCents(c.cents, c.percent), c.part) << c.cents << " at " << c.percent;
        EXPECT_EQ(RaiseByPercent(c.cents, c.percent), c.raised) << c.cents << " at " << c.percent;
    }
    // Every half cent below 10,000.00 at rates whose binary form is inexact goes up, as by hand:
    // cents x rate / 100 is an exact fraction of whole numbers here.
    const std::pair<double, std::pair<int64_t, int64_t>> rates[] = {
        {7.5, {75, 1000}}, {5, {5, 100}}, {6, {6, 100}}, {9.975, {9975, 100000}}, {14.975, {14975, 100000}}};
    for (const auto& [rate, fraction] : rates) {
        const auto [num, den] = fraction;
        int wrong = 0;
        for (int64_t cents = 1; cents <= 1'000'000; ++cents) {
            const int64_t twice = 2 * cents * num;
            if (twice % den != 0 || (twice / den) % 2 == 0)
                continue; // not exactly half a cent
            wrong += PercentOfCents(cents, rate) != (cents * num + den / 2) / den ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << rate;
    }
}

TEST(PercentOfCentsTest, ExtremesAreClampedNotWrapped) {
    EXPECT_EQ(RoundToCents(9e20), 9'000'000'000'000'000'000LL);
    EXPECT_EQ(PercentOfCents(9'000'000'000'000'000'000LL, 1000), 9'000'000'000'000'000'000LL);
    EXPECT_EQ(AddCents(9'000'000'000'000'000'000LL, 1), 9'000'000'000'000'000'000LL);
    EXPECT_EQ(MultiplyCents(-9'000'000'000'000'000'000LL, 255), -9'000'000'000'000'000'000LL);
    EXPECT_EQ(PercentOfCents(100, std::numeric_limits<double>::quiet_NaN()), 0);
}

} // namespace
} // namespace korv
