// The figures of one invoice: service prices (with their increase), sub-total, the two taxes and the
// total. Sums are binary64 as the billing keeps them; every printed amount goes through
// korv::FormatAmount, and each tax is rounded to the cent before it enters the total.
#pragma once

#include "store/accounts/Clients.h"

#include <string>
#include <string_view>

namespace korv::billing {

// Width that price and total texts are padded to on the left with blanks.
inline constexpr int kPaddedAmountWidth = 12;

// `text` preceded by blanks until it is at least 12 characters long; longer texts are unchanged.
std::string PadAmount(std::string_view text);

// The price of a service line after its increase: a percentage (Price x (Increase / 100 + 1)) when
// IncreaseIsPercent is set, otherwise an amount added.
double IncreasedPrice(const TServiceLine& line);

struct TTaxFigures {
    double subTotal = 0; // unrounded sum of the prices
    double tax1 = 0;     // rounded to the cent
    double tax2 = 0;     // rounded to the cent
    double total = 0;    // unrounded; rounded only when written
};

// Taxes of a sub-total: tax 1 on the sub-total; tax 2 on the sub-total, or on sub-total plus tax 1
// when `tax2OnTax1`.
TTaxFigures ComputeTaxes(double subTotal, double tax1Percent, double tax2Percent, bool tax2OnTax1);

// The value of an amount's printed text (its cents as a double): what a tax enters the total as.
double CentsValue(double amount);

} // namespace korv::billing
