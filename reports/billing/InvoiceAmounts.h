// The figures of one invoice in whole cents: service prices (with their increase), sub-total, the
// two taxes and the total. Each tax is rounded to the cent, half away from zero, before it enters
// the total; texts come from korv::FormatCents.
#pragma once

#include "store/accounts/Clients.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv::billing {

// Width that price and total texts are padded to on the left with blanks.
inline constexpr int kPaddedAmountWidth = 12;

// `text` preceded by blanks until it is at least 12 characters long; longer texts are unchanged.
std::string PadAmount(std::string_view text);

// The price of a service line after its increase, in cents: a percentage (Price x (Increase / 100
// + 1)) when IncreaseIsPercent is set, otherwise an amount added.
int64_t IncreasedPrice(const TServiceLine& line);

struct TTaxFigures {
    int64_t subTotal = 0; // the sum of the prices
    int64_t tax1 = 0;
    int64_t tax2 = 0;
    int64_t total = 0;
};

// Taxes of a sub-total: tax 1 on the sub-total; tax 2 on the sub-total, or on sub-total plus tax 1
// when `tax2OnTax1`.
TTaxFigures ComputeTaxes(int64_t subTotal, double tax1Percent, double tax2Percent, bool tax2OnTax1);

} // namespace korv::billing
